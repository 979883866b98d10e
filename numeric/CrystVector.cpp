#include "numeric/CrystVector.h"

#include <cstdlib>

// The element types whose whole interface is used; compiling them here keeps
// every operation checked even where the callers use only a few.
template class CrystVector<float>;
template class CrystVector<long>;
template class CrystVector<int>;

namespace {

template <class Function>
CrystVector<float> ApplyInDouble(const CrystVector<float>& vector, Function function) {
  CrystVector<float> result(vector.GetSize());
  const float* in = vector.GetData();
  float* out = result.GetData();
  for (long i = 0; i < vector.GetSize(); ++i) out[i] = static_cast<float>(function(static_cast<double>(in[i])));
  return result;
}

// Quicksort of v[first..last] (inclusive, first <= last) around the middle
// value, applying every exchange to the index list too. Both scans are bounded
// by the range: with ordered values they stop inside it anyway, but a NaN
// compares false with everything and would otherwise carry a scan off the
// array. Of the two parts left by a partition the smaller is sorted by
// recursion and the larger by the loop, which keeps the stack shallow; the parts
// are disjoint, so the order in which they are sorted changes nothing.
template <class T>
void QuickSortWithIndex(T* v, long* index, long first, long last) {
  while (first < last) {
    const T pivot = v[(first + last) / 2];
    long i = first;
    long j = last;
    do {
      while (i < last && !(v[i] >= pivot)) ++i;
      while (j > first && v[j] > pivot) --j;
      if (i <= j) {
        std::swap(v[i], v[j]);
        std::swap(index[i], index[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    const bool leftPartIsSmaller = (j - first) < (last - i);
    if (leftPartIsSmaller) {
      if (first < j) QuickSortWithIndex(v, index, first, j);
      first = i;
    } else {
      if (i < last) QuickSortWithIndex(v, index, i, last);
      last = j;
    }
  }
}

template <class T>
CrystVector<long> SortIndexOf(const CrystVector<T>& values) {
  const long n = values.GetSize();
  CrystVector<long> index(n);
  for (long i = 0; i < n; ++i) index(i) = i;
  if (n < 1) return index;
  CrystVector<T> sorted(values);
  QuickSortWithIndex(sorted.GetData(), index.GetData(), 0, n - 1);
  return index;
}

}  // namespace

CrystVector<float> cos(const CrystVector<float>& vector) {
  return ApplyInDouble(vector, [](double x) { return std::cos(x); });
}
CrystVector<float> sin(const CrystVector<float>& vector) {
  return ApplyInDouble(vector, [](double x) { return std::sin(x); });
}
CrystVector<float> sqrt(const CrystVector<float>& vector) {
  return ApplyInDouble(vector, [](double x) { return std::sqrt(x); });
}

CrystVector<long> SortIndex(const CrystVector<float>& values) { return SortIndexOf(values); }
CrystVector<long> SortIndex(const CrystVector<long>& values) { return SortIndexOf(values); }

long MaxDifference(const CrystVector<long>& a, const CrystVector<long>& b) {
  long largest = 0;
  for (long i = 0; i < a.GetSize(); ++i) largest = std::max(largest, std::labs(a(i) - b(i)));
  return largest;
}
