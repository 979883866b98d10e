/*
 * Checks the matrix container, the product and the inverse on small matrices whose results can be
 * worked out by hand. Contents are mostly compared as a flat list in storage order, which is row
 * by row, so a change of shape shows up apart from a change of elements. Where storage must be
 * reused, the block's address is compared before and after. The inverse reports failure by the
 * type it throws: a long carries the column without a pivot, and the int 0 means the shape was
 * refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "numeric/CrystMatrix.h"

namespace {

// Storage addresses are compared as numbers: the old block may have been freed.
template <class T>
std::uintptr_t Address(const T* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

// Copies the elements out in storage order. An empty matrix has a null pointer and size 0, which
// gives an empty vector.
template <class T>
std::vector<T> Elements(const CrystMatrix<T>& m) {
  return std::vector<T>(m.GetData(), m.GetData() + m.GetSize());
}

// The list must hold at least n * n values, as it is read without a check.
CrystMatrix<float> Square(const std::vector<float>& rowByRow, const long n) {
  CrystMatrix<float> m(n, n);
  for (long i = 0; i < m.GetSize(); ++i) m(i) = rowByRow[i];
  return m;
}

}  // namespace

TEST(CrystMatrixTest, ElementsAreStoredRowByRow) {
  CrystMatrix<long> m(2, 3);
  for (long i = 0; i < 6; ++i) m(i) = i;
  EXPECT_EQ(m.GetSize(), 6);
  EXPECT_EQ(m.GetNbRows(), 2);
  EXPECT_EQ(m.GetNbCols(), 3);
  // Row 1 starts after the three elements of row 0, so (1, 0) is element 3 and (1, 2) is element
  // 5.
  EXPECT_EQ(m(1, 0), 3);
  EXPECT_EQ(m(0, 2), 2);
  m(1, 2) = 42;
  EXPECT_EQ(m.GetData()[5], 42);
}

TEST(CrystMatrixTest, ASingleValueFillsAndACommaListFillsRowByRow) {
  CrystMatrix<float> m(2, 2);
  m = 5;
  EXPECT_EQ(Elements(m), (std::vector<float>{5, 5, 5, 5}));
  // Assignment binds tighter than the comma, so this is (m = 1), 2, 3, 4: the result of the
  // assignment has to take the later values in turn.
  m = 1, 2, 3, 4;
  EXPECT_EQ(m(0, 0), 1);
  EXPECT_EQ(m(0, 1), 2);
  EXPECT_EQ(m(1, 0), 3);
  EXPECT_EQ(m(1, 1), 4);

  CrystMatrix<long> rotation(3, 3);
  rotation = 0, -1, 0, 1, 0, 0, 0, 0, 1;
  EXPECT_EQ(Elements(rotation), (std::vector<long>{0, -1, 0, 1, 0, 0, 0, 0, 1}));

  // A two-value list writes only the first two elements.
  CrystMatrix<int> pair(1, 3);
  pair = 9;
  // The 9 must survive, so the first value of a list may not fill the matrix before the comma is
  // seen; filling at once would leave 7, 8, 7.
  pair = 7, 8;
  EXPECT_EQ(Elements(pair), (std::vector<int>{7, 8, 9}));

  CrystMatrix<bool> flags;
  flags.Resize(1, 3);
  flags = true, false, true;
  EXPECT_EQ(Elements(flags), (std::vector<bool>{true, false, true}));
  flags = false;
  EXPECT_EQ(Elements(flags), (std::vector<bool>{false, false, false}));
}

TEST(CrystMatrixTest, CopiesAreDeepAndAssignmentReallocatesOnlyForANewCount) {
  CrystMatrix<float> a(2, 3);
  a = 1, 2, 3, 4, 5, 6;
  CrystMatrix<float> copy(a);
  // The shape differs from that of a, but both hold six elements, so the assignment must keep the
  // block and change only the dimensions.
  CrystMatrix<float> target(3, 2);
  const std::uintptr_t storage = Address(target.GetData());
  target = a;
  // Overwriting the source shows that neither copy shares its storage.
  a = 0;
  EXPECT_EQ(Address(target.GetData()), storage);
  EXPECT_EQ(target.GetNbRows(), 2);
  EXPECT_EQ(target.GetNbCols(), 3);
  EXPECT_EQ(Elements(target), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Elements(copy), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(CrystMatrixTest, ResizeWithTheSameCountKeepsTheElementsInStorageOrder) {
  CrystMatrix<float> m(2, 3);
  m = 1, 2, 3, 4, 5, 6;
  const std::uintptr_t storage = Address(m.GetData());
  // The elements stay put and only the row length changes: (1, 0) was 4 with three columns and is
  // 3 with two.
  m.Resize(3, 2);
  EXPECT_EQ(Address(m.GetData()), storage);
  EXPECT_EQ(m.GetNbRows(), 3);
  EXPECT_EQ(m.GetNbCols(), 2);
  EXPECT_EQ(m(1, 0), 3);
  EXPECT_EQ(m(2, 1), 6);
  m.Resize(0, 0);
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.GetData(), nullptr);
}

TEST(CrystMatrixTest, ResizeAndPreserveKeepsTheLeadingElementsInStorageOrder) {
  CrystMatrix<float> m(2, 3);
  m = 1, 2, 3, 4, 5, 6;
  m.ResizeAndPreserve(2, 2);
  EXPECT_EQ(Elements(m), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(m(1, 0), 3) << "rows are not kept in two dimensions when the column count changes";
  // The two elements gained by growing have no promised value, so only the first four are
  // compared.
  m.ResizeAndPreserve(3, 2);
  ASSERT_EQ(m.GetSize(), 6);
  EXPECT_EQ(std::vector<float>(m.GetData(), m.GetData() + 4), (std::vector<float>{1, 2, 3, 4}));
}

TEST(CrystMatrixTest, SwapRowsAndScalarAddition) {
  CrystMatrix<long> m(3, 2);
  m = 1, 2, 3, 4, 5, 6;
  m.SwapRows(0, 2);
  EXPECT_EQ(Elements(m), (std::vector<long>{5, 6, 3, 4, 1, 2}));
  // Swapping a row with itself must leave it intact.
  m.SwapRows(1, 1);
  EXPECT_EQ(Elements(m), (std::vector<long>{5, 6, 3, 4, 1, 2}));
  m += 10;
  EXPECT_EQ(Elements(m), (std::vector<long>{15, 16, 13, 14, 11, 12}));
}

TEST(MatrixProductTest, TakesTheRowsOfTheFirstAndTheColumnsOfTheSecond) {
  CrystMatrix<float> a(2, 3);
  a = 1, 2, 3, 4, 5, 6;
  CrystMatrix<float> b(3, 1);
  b = 1, 0, -1;
  // The first row gives 1*1 + 2*0 + 3*(-1) = -2, the second 4 - 6 = -2.
  const CrystMatrix<float> p = MatrixProduct(a, b);
  ASSERT_EQ(p.GetNbRows(), 2);
  ASSERT_EQ(p.GetNbCols(), 1);
  EXPECT_EQ(p(0, 0), -2);
  EXPECT_EQ(p(1, 0), -2);
}

TEST(MatrixProductTest, AccumulatesInFloat) {
  CrystMatrix<float> row(1, 5);
  // Floats near 1e8 are 8 apart. The large value comes first so that each 1 meets it separately.
  row = 1e8f, 1, 1, 1, 1;
  CrystMatrix<float> ones(5, 1);
  ones = 1;
  // Each 1 is lost against 1e8 in float; a double sum would keep 1e8 + 4.
  EXPECT_EQ(MatrixProduct(row, ones)(0, 0), 1e8f);
}

TEST(InvertMatrixTest, TwoByTwoInverseIsExact) {
  // The determinant is 4*6 - 7*2 = 10, so the inverse is 6, -7, -2, 4 divided by 10.
  const CrystMatrix<float> inverse = InvertMatrix(Square({4, 7, 2, 6}, 2));
  EXPECT_FLOAT_EQ(inverse(0, 0), 0.6f);
  EXPECT_FLOAT_EQ(inverse(0, 1), -0.7f);
  EXPECT_FLOAT_EQ(inverse(1, 0), -0.2f);
  EXPECT_FLOAT_EQ(inverse(1, 1), 0.4f);
}

TEST(InvertMatrixTest, AZeroFirstPivotNeedsARowExchange) {
  // This matrix is its own inverse. Without an exchange the first step would divide by zero.
  const CrystMatrix<float> exchange = Square({0, 1, 1, 0}, 2);
  EXPECT_EQ(Elements(InvertMatrix(exchange)), Elements(exchange));
}

TEST(InvertMatrixTest, ProductWithTheOriginalIsTheIdentity) {
  const std::vector<std::vector<float>> matrices = {
      {2, 1, 1, 1, 3, 2, 1, 0, 0},                  // pivots need exchanges
      {5.43f, 0, 0, 0, 5.43f, 0, 0, 0, 5.43f},      // a cubic cell
      {3.2f, 0, -1.1f, 0, 7.9f, 0, 0, 0, 10.04f}};  // a monoclinic-like cell
  for (const auto& elements : matrices) {
    const CrystMatrix<float> m = Square(elements, 3);
    const CrystMatrix<float> product = MatrixProduct(m, InvertMatrix(m));
    for (long i = 0; i < 3; ++i)
      for (long j = 0; j < 3; ++j) EXPECT_NEAR(product(i, j), i == j ? 1.f : 0.f, 1e-5f) << i << "," << j;
  }
}

TEST(InvertMatrixTest, ASingularMatrixThrowsTheColumnAsALong) {
  // Eliminating column 0 leaves 0 in column 1 of the other row, so 1 is the column reported.
  EXPECT_THROW(InvertMatrix(Square({1, 2, 2, 4}, 2)), long);
  try {
    InvertMatrix(Square({1, 2, 2, 4}, 2));
  } catch (long column) {
    EXPECT_EQ(column, 1);
  }
  try {
    InvertMatrix(Square({1, 0, 0, 0, 1, 0, 0, 0, 0}, 3));
    ADD_FAILURE() << "no throw";
  } catch (long column) {
    EXPECT_EQ(column, 2);
  }
}

TEST(InvertMatrixTest, TooSmallOrNonSquareMatricesReportAndThrowTheIntZero) {
  // The 1 by 1 matrix is refused for its size alone, whatever it holds.
  const std::vector<CrystMatrix<float>> refused = {CrystMatrix<float>(1, 1), CrystMatrix<float>(2, 3),
                                                   CrystMatrix<float>()};
  for (const CrystMatrix<float>& m : refused) {
    testing::internal::CaptureStdout();
    try {
      InvertMatrix(m);
      ADD_FAILURE() << "no throw";
    } catch (int code) {
      EXPECT_EQ(code, 0);
    } catch (...) {
      ADD_FAILURE() << "not an int";
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Matrix inversion: Cannot invert matrix !\n");
  }
}
