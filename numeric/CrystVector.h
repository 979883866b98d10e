#ifndef QUILLMAR_NUMERIC_CRYSTVECTOR_H
#define QUILLMAR_NUMERIC_CRYSTVECTOR_H

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>

// A one-dimensional numeric array: a flat block of elements with no bounds
// checks, so that inner loops (structure factors, profiles, scale fits) can run
// on the raw pointer from GetData(). Elements made by the sized constructor or
// by Resize() hold zeros (callers must not rely on any value); resizing to the current size does nothing,
// so callers may resize their result vectors before every computation for free.
template <class T>
class CrystVector {
 public:
  CrystVector() = default;
  explicit CrystVector(long nbElement) { Allocate(nbElement); }
  CrystVector(const CrystVector& other) {
    Allocate(other.mNbElement);
    std::copy(other.mData, other.mData + std::max(other.mNbElement, 0L), mData);
  }
  CrystVector(CrystVector&& other) noexcept
      : mData(std::exchange(other.mData, nullptr)), mNbElement(std::exchange(other.mNbElement, 0)) {}
  ~CrystVector() { delete[] mData; }

  CrystVector& operator=(const CrystVector& other) {
    if (this == &other) return *this;
    Resize(other.mNbElement);
    std::copy(other.mData, other.mData + std::max(other.mNbElement, 0L), mData);
    return *this;
  }
  CrystVector& operator=(CrystVector&& other) noexcept {
    std::swap(mData, other.mData);
    std::swap(mNbElement, other.mNbElement);
    return *this;
  }
  // Sets every element; the size is unchanged.
  CrystVector& operator=(const T value) {
    std::fill(mData, mData + std::max(mNbElement, 0L), value);
    return *this;
  }

  long GetSize() const { return mNbElement; }
  T* GetData() { return mData; }
  const T* GetData() const { return mData; }

  T operator()(const long i) const { return mData[i]; }
  T& operator()(const long i) { return mData[i]; }

  // Contents are not preserved unless the size is unchanged.
  void Resize(const long nbElement) {
    if (nbElement == mNbElement) return;
    delete[] mData;
    mData = nullptr;
    Allocate(nbElement);
  }
  // Keeps the first min(old, new) elements; any new ones start at zero.
  void ResizeAndPreserve(const long nbElement) {
    if (nbElement == mNbElement) return;
    T* const old = mData;
    const long kept = std::max(std::min(mNbElement, nbElement), 0L);
    mData = nullptr;
    Allocate(nbElement);
    std::copy(old, old + kept, mData);
    delete[] old;
  }

  CrystVector& operator*=(const T scalar) {
    for (T& x : *this) x *= scalar;
    return *this;
  }
  CrystVector& operator/=(const T scalar) {
    for (T& x : *this) x /= scalar;
    return *this;
  }
  CrystVector& operator+=(const T scalar) {
    for (T& x : *this) x += scalar;
    return *this;
  }
  // With another vector, element i of each: the other must be at least as long.
  CrystVector& operator*=(const CrystVector& other) {
    for (long i = 0; i < mNbElement; ++i) mData[i] *= other.mData[i];
    return *this;
  }
  CrystVector& operator+=(const CrystVector& other) {
    for (long i = 0; i < mNbElement; ++i) mData[i] += other.mData[i];
    return *this;
  }
  CrystVector& operator-=(const CrystVector& other) {
    for (long i = 0; i < mNbElement; ++i) mData[i] -= other.mData[i];
    return *this;
  }

  // Added in order with the running sum held in T, so a float sum rounds at
  // every step exactly as the agreement factors expect.
  T Sum() const {
    T sum = 0;
    for (const T x : *this) sum += x;
    return sum;
  }
  // Min, Max and MaxAbs need at least one element. Only a strictly smaller
  // (larger) element replaces the current one: the first of equal extremes stays.
  T Min() const {
    T smallest = mData[0];
    for (const T x : *this)
      if (x < smallest) smallest = x;
    return smallest;
  }
  T Max() const {
    T largest = mData[0];
    for (const T x : *this)
      if (x > largest) largest = x;
    return largest;
  }
  float MaxAbs() const {
    float largest = std::fabs(static_cast<float>(mData[0]));
    for (const T x : *this) {
      const float magnitude = std::fabs(static_cast<float>(x));
      if (magnitude > largest) largest = magnitude;
    }
    return largest;
  }

  T* begin() { return mData; }
  T* end() { return mData + std::max(mNbElement, 0L); }
  const T* begin() const { return mData; }
  const T* end() const { return mData + std::max(mNbElement, 0L); }

 private:
  // Expects mData to be free; allocates nothing for a count of zero or less.
  void Allocate(const long nbElement) {
    mNbElement = nbElement;
    // Zeroed, so that an element nobody wrote can never carry garbage into a result.
    if (nbElement > 0) mData = new T[nbElement]();
  }

  T* mData = nullptr;
  long mNbElement = 0;
};

// One element per line, each flushed (bool elements as 1 or 0).
template <class T>
std::ostream& operator<<(std::ostream& os, const CrystVector<T>& vector) {
  for (const T x : vector) os << x << std::endl;
  return os;
}

// Element by element, computed in double and rounded to float.
CrystVector<float> cos(const CrystVector<float>& vector);
CrystVector<float> sin(const CrystVector<float>& vector);
CrystVector<float> sqrt(const CrystVector<float>& vector);

// The permutation that puts the values in ascending order: element k is the
// position, in the argument, of the k-th smallest value. Equal values come out
// in the order of the quicksort used here (not a stable order); reflection lists
// sorted by angle inherit that order, so the algorithm must not be swapped for
// another sort.
CrystVector<long> SortIndex(const CrystVector<float>& values);
CrystVector<long> SortIndex(const CrystVector<long>& values);

// The largest |a(i) - b(i)| over the size of a (0 for an empty a): zero exactly
// when two index lists are equal.
long MaxDifference(const CrystVector<long>& a, const CrystVector<long>& b);

#endif
