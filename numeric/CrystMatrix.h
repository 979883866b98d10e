#ifndef QUILLMAR_NUMERIC_CRYSTMATRIX_H
#define QUILLMAR_NUMERIC_CRYSTMATRIX_H

#include <algorithm>
#include <utility>

// A two-dimensional numeric array stored row by row in one flat block: element
// (row, col) is GetData()[row * GetNbCols() + col]. No bounds checks; elements
// made by the sized constructor or by Resize() start at zero.
//
// Assigning a value starts the comma initialiser:
//   m = 0;                           // every element set to 0
//   m = 1, 0, 0,  0, 1, 0,  0, 0, 1; // a 3 x 3 matrix filled row by row
template <class T>
class CrystMatrix {
 public:
  class ListInitializer;

  // What `m = value` returns. If a comma follows, the list is written into the
  // matrix in storage order; if none does, the matrix is filled with the value
  // when this object goes away at the end of the statement.
  class ListInitializerSwitch {
   public:
    ListInitializerSwitch(T* first, const T value, const long nbElement)
        : mCursor(first), mValue(value), mNbElement(nbElement), mFillAll(true) {}
    ListInitializerSwitch(const ListInitializerSwitch&) = delete;
    ListInitializerSwitch& operator=(const ListInitializerSwitch&) = delete;
    ~ListInitializerSwitch() {
      if (mFillAll) std::fill(mCursor, mCursor + std::max(mNbElement, 0L), mValue);
    }
    ListInitializer operator,(const T second) {
      mFillAll = false;
      mCursor[0] = mValue;
      mCursor[1] = second;
      return ListInitializer(mCursor + 2);
    }

   private:
    T* mCursor;
    T mValue;
    long mNbElement;
    bool mFillAll;
  };

  // The rest of a comma list; the list is trusted to fit in the matrix.
  class ListInitializer {
   public:
    explicit ListInitializer(T* cursor) : mCursor(cursor) {}
    ListInitializer operator,(const T next) {
      *mCursor = next;
      return ListInitializer(mCursor + 1);
    }

   private:
    T* mCursor;
  };

  CrystMatrix() = default;
  CrystMatrix(const long nbRows, const long nbCols) { Allocate(nbRows, nbCols); }
  CrystMatrix(const CrystMatrix& other) {
    Allocate(other.mNbRow, other.mNbCol);
    std::copy(other.mData, other.mData + Count(), mData);
  }
  CrystMatrix(CrystMatrix&& other) noexcept
      : mData(std::exchange(other.mData, nullptr)),
        mNbElement(std::exchange(other.mNbElement, 0)),
        mNbCol(std::exchange(other.mNbCol, 0)),
        mNbRow(std::exchange(other.mNbRow, 0)) {}
  ~CrystMatrix() { delete[] mData; }

  // Takes the other's shape, reallocating only when the element count differs.
  CrystMatrix& operator=(const CrystMatrix& other) {
    if (this == &other) return *this;
    Resize(other.mNbRow, other.mNbCol);
    std::copy(other.mData, other.mData + Count(), mData);
    return *this;
  }
  CrystMatrix& operator=(CrystMatrix&& other) noexcept {
    std::swap(mData, other.mData);
    std::swap(mNbElement, other.mNbElement);
    std::swap(mNbCol, other.mNbCol);
    std::swap(mNbRow, other.mNbRow);
    return *this;
  }
  ListInitializerSwitch operator=(const T value) { return ListInitializerSwitch(mData, value, mNbElement); }

  long GetSize() const { return mNbElement; }
  long GetNbRows() const { return mNbRow; }
  long GetNbCols() const { return mNbCol; }
  T* GetData() { return mData; }
  const T* GetData() const { return mData; }

  T operator()(const long row, const long col) const { return mData[row * mNbCol + col]; }
  T& operator()(const long row, const long col) { return mData[row * mNbCol + col]; }
  // Element i in storage order.
  T operator()(const long i) const { return mData[i]; }
  T& operator()(const long i) { return mData[i]; }

  // When the element count is unchanged the elements stay and are read in the
  // new shape; otherwise the new elements start at zero.
  void Resize(const long nbRows, const long nbCols) {
    mNbRow = nbRows;
    mNbCol = nbCols;
    if (nbRows * nbCols == mNbElement) return;
    delete[] mData;
    mData = nullptr;
    Allocate(nbRows, nbCols);
  }
  // Keeps the first min(old, new) elements in storage order: when the column
  // count changes, positions in two dimensions are not kept.
  void ResizeAndPreserve(const long nbRows, const long nbCols) {
    mNbRow = nbRows;
    mNbCol = nbCols;
    if (nbRows * nbCols == mNbElement) return;
    T* const old = mData;
    const long kept = std::max(std::min(mNbElement, nbRows * nbCols), 0L);
    mData = nullptr;
    Allocate(nbRows, nbCols);
    std::copy(old, old + kept, mData);
    delete[] old;
  }

  CrystMatrix& operator+=(const T scalar) {
    for (long i = 0; i < mNbElement; ++i) mData[i] += scalar;
    return *this;
  }

  void SwapRows(const long a, const long b) {
    if (a == b) return;
    std::swap_ranges(mData + a * mNbCol, mData + (a + 1) * mNbCol, mData + b * mNbCol);
  }

 private:
  long Count() const { return std::max(mNbElement, 0L); }
  // Expects mData to be free; allocates nothing for a count of zero or less.
  void Allocate(const long nbRows, const long nbCols) {
    mNbRow = nbRows;
    mNbCol = nbCols;
    mNbElement = nbRows * nbCols;
    // Zeroed, so that an element nobody wrote can never carry garbage into a result.
    if (mNbElement > 0) mData = new T[mNbElement]();
  }

  T* mData = nullptr;
  long mNbElement = 0;
  long mNbCol = 0;
  long mNbRow = 0;
};

// a x b, with a's column count equal to b's row count (trusted). Each element is
// accumulated in k order with the running sum held in float.
CrystMatrix<float> MatrixProduct(const CrystMatrix<float>& a, const CrystMatrix<float>& b);

// The inverse by Gauss-Jordan elimination with partial pivoting. A matrix that
// is not square or is smaller than 2 x 2 is reported on standard output and the
// int 0 is thrown; when no pivot of magnitude 1e-8 or more is left in a column,
// that column index is thrown as a long. Callers catch these integers.
CrystMatrix<float> InvertMatrix(const CrystMatrix<float>& m);

#endif
