#include "numeric/CrystMatrix.h"

#include <cmath>
#include <iostream>

template class CrystMatrix<float>;
template class CrystMatrix<long>;
template class CrystMatrix<int>;

CrystMatrix<float> MatrixProduct(const CrystMatrix<float>& a, const CrystMatrix<float>& b) {
  const long nbRows = a.GetNbRows();
  const long nbCols = b.GetNbCols();
  const long nbTerms = b.GetNbRows();
  CrystMatrix<float> product(nbRows, nbCols);
  for (long i = 0; i < nbRows; ++i)
    for (long j = 0; j < nbCols; ++j) {
      float sum = 0;
      for (long k = 0; k < nbTerms; ++k) sum += a(i, k) * b(k, j);
      product(i, j) = sum;
    }
  return product;
}

namespace {

// row(target) -= factor * row(source), column by column.
void SubtractRowMultiple(CrystMatrix<float>& m, const long target, const long source, const float factor) {
  for (long col = 0; col < m.GetNbCols(); ++col) m(target, col) -= factor * m(source, col);
}

void DivideRow(CrystMatrix<float>& m, const long row, const float divisor) {
  for (long col = 0; col < m.GetNbCols(); ++col) m(row, col) /= divisor;
}

CrystMatrix<float> Identity(const long n) {
  CrystMatrix<float> identity(n, n);
  identity = 0;
  for (long i = 0; i < n; ++i) identity(i, i) = 1;
  return identity;
}

// The row at or below `column` with the largest magnitude in that column; the
// first such row wins a tie. Throws the column when that magnitude is below 1e-8.
long PivotRow(const CrystMatrix<float>& a, const long column) {
  long pivot = column;
  float best = std::fabs(a(column, column));
  for (long k = column + 1; k < a.GetNbRows(); ++k) {
    const float magnitude = std::fabs(a(k, column));
    if (magnitude > best) {
      best = magnitude;
      pivot = k;
    }
  }
  if (!(best >= 1e-8)) throw column;
  return pivot;
}

}  // namespace

CrystMatrix<float> InvertMatrix(const CrystMatrix<float>& m) {
  if (m.GetNbRows() != m.GetNbCols() || m.GetNbRows() < 2) {
    std::cout << "Matrix inversion: Cannot invert matrix !" << std::endl;
    throw 0;
  }
  const long n = m.GetNbRows();
  CrystMatrix<float> r = Identity(n);
  CrystMatrix<float> a(m);

  // Forward elimination: a becomes upper triangular, r follows every row step.
  for (long i = 0; i < n; ++i) {
    const long pivot = PivotRow(a, i);
    if (pivot != i) {
      a.SwapRows(i, pivot);
      r.SwapRows(i, pivot);
    }
    for (long k = i + 1; k < n; ++k) {
      const float factor = a(k, i) / a(i, i);
      SubtractRowMultiple(r, k, i, factor);
      SubtractRowMultiple(a, k, i, factor);
    }
  }
  // Back substitution: clear above each diagonal element, then scale its row to 1.
  for (long i = 0; i < n; ++i) {
    for (long k = i - 1; k >= 0; --k) {
      const float factor = a(k, i) / a(i, i);
      SubtractRowMultiple(r, k, i, factor);
      SubtractRowMultiple(a, k, i, factor);
    }
    const float diagonal = a(i, i);
    DivideRow(r, i, diagonal);
    DivideRow(a, i, diagonal);
  }
  return r;
}
