#ifndef QUILLMAR_NUMERIC_FORMATVERTVECTOR_H
#define QUILLMAR_NUMERIC_FORMATVERTVECTOR_H

#include <algorithm>
#include <array>
#include <initializer_list>
#include <ostream>

#include "numeric/CrystVector.h"
#include "numeric/FormatFloat.h"

// Five vectors of equal length written side by side, one row per element, each
// element as a FormatFloat of (width, precision). The vectors are not copied:
// they must outlive the output.
template <class T>
class FormatVertVector {
 public:
  FormatVertVector(const CrystVector<T>& v0, const CrystVector<T>& v1, const CrystVector<T>& v2,
                   const CrystVector<T>& v3, const CrystVector<T>& v4, const int width, const int precision)
      : mVectors{&v0, &v1, &v2, &v3, &v4}, mWidth(width), mPrecision(precision) {}

  friend std::ostream& operator<<(std::ostream& os, const FormatVertVector& f) {
    for (long i = 0; i < f.mVectors[0]->GetSize(); ++i) {
      for (int v = 0; v < f.mNbVectors; ++v)
        os << FormatFloat(static_cast<float>((*f.mVectors[v])(i)), f.mWidth, f.mPrecision);
      os << '\n';
    }
    return os;
  }

 private:
  std::array<const CrystVector<T>*, 5> mVectors;
  int mNbVectors = 5;
  int mWidth;
  int mPrecision;
};

// A reflection list: integer h, k, l columns followed by float columns, one row
// per reflection. The indices are stored as floats and written truncated towards
// zero, right-adjusted in (width - precision) characters, so that they line up
// with the integer part of the float columns. The vectors are not copied.
template <class T>
class FormatVertVectorHKLFloats {
 public:
  using Vector = CrystVector<T>;

  FormatVertVectorHKLFloats(const Vector& h, const Vector& k, const Vector& l, const Vector& v0, const Vector& v1,
                            const Vector& v2, const int width, const int precision)
      : FormatVertVectorHKLFloats({&h, &k, &l, &v0, &v1, &v2}, width, precision) {}
  FormatVertVectorHKLFloats(const Vector& h, const Vector& k, const Vector& l, const Vector& v0, const Vector& v1,
                            const Vector& v2, const Vector& v3, const Vector& v4, const int width, const int precision)
      : FormatVertVectorHKLFloats({&h, &k, &l, &v0, &v1, &v2, &v3, &v4}, width, precision) {}
  FormatVertVectorHKLFloats(const Vector& h, const Vector& k, const Vector& l, const Vector& v0, const Vector& v1,
                            const Vector& v2, const Vector& v3, const Vector& v4, const Vector& v5,
                            const int width, const int precision)
      : FormatVertVectorHKLFloats({&h, &k, &l, &v0, &v1, &v2, &v3, &v4, &v5}, width, precision) {}
  FormatVertVectorHKLFloats(const Vector& h, const Vector& k, const Vector& l, const Vector& v0, const Vector& v1,
                            const Vector& v2, const Vector& v3, const Vector& v4, const Vector& v5,
                            const Vector& v6, const Vector& v7, const Vector& v8, const int width,
                            const int precision)
      : FormatVertVectorHKLFloats({&h, &k, &l, &v0, &v1, &v2, &v3, &v4, &v5, &v6, &v7, &v8}, width, precision) {}

  friend std::ostream& operator<<(std::ostream& os, const FormatVertVectorHKLFloats& f) {
    for (long i = 0; i < f.mVectors[0]->GetSize(); ++i) {
      for (int v = 0; v < 3; ++v) {
        os.setf(std::ios::right, std::ios::adjustfield);
        os.width(f.mWidth - f.mPrecision);
        os << static_cast<long>((*f.mVectors[v])(i)) << ' ';
      }
      for (int v = 3; v < f.mNbVectors; ++v)
        os << FormatFloat(static_cast<float>((*f.mVectors[v])(i)), f.mWidth, f.mPrecision);
      os << '\n';
    }
    return os;
  }

 private:
  FormatVertVectorHKLFloats(std::initializer_list<const Vector*> vectors, const int width, const int precision)
      : mNbVectors(static_cast<int>(vectors.size())), mWidth(width), mPrecision(precision) {
    mVectors.fill(nullptr);
    std::copy(vectors.begin(), vectors.end(), mVectors.begin());
  }

  std::array<const Vector*, 20> mVectors;
  int mNbVectors;
  int mWidth;
  int mPrecision;
};

#endif
