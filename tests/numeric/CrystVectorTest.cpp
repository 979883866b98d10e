/*
 * Checks the vector container, its arithmetic and reductions, and the index sort. Values go in
 * through MakeVector and come back through ToStd, so that whole vectors can be compared at once.
 * Rounding is part of what is tested: sums run in the element type, while cosine and sine are
 * worked out in double and then rounded. The sort returns positions and leaves its argument alone,
 * and its order among equal values is fixed case by case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

#include "numeric/CrystVector.h"

namespace {

// Storage addresses are compared as numbers: the old block may have been freed.
template <class T>
std::uintptr_t Address(const T* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

// A braced list gives the compiler nothing to deduce T from, so such calls name the type; a
// std::vector argument needs no type.
template <class T>
CrystVector<T> MakeVector(const std::vector<T>& values) {
  CrystVector<T> v(static_cast<long>(values.size()));
  for (long i = 0; i < v.GetSize(); ++i) v(i) = values[i];
  return v;
}

// An empty vector has a null pointer and size 0, which gives an empty result.
template <class T>
std::vector<T> ToStd(const CrystVector<T>& v) {
  return std::vector<T>(v.GetData(), v.GetData() + v.GetSize());
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(CrystVectorTest, CopiesAreDeepAndAssignmentTakesTheOtherSize) {
  CrystVector<float> a = MakeVector<float>({1, 2, 3});
  CrystVector<float> copy(a);
  // Starts longer than the source, so the assignment has to change the size from 7 to 3.
  CrystVector<float> assigned(7);
  assigned = a;
  // Changed after both copies were made, so shared storage would show a 10 in them.
  a(0) = 10;
  EXPECT_EQ(ToStd(copy), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(ToStd(assigned), (std::vector<float>{1, 2, 3}));

  CrystVector<float> empty;
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetData(), nullptr);
  assigned = empty;
  EXPECT_EQ(assigned.GetSize(), 0);
}

TEST(CrystVectorTest, AssigningAValueFillsWithoutChangingTheSize) {
  CrystVector<long> v(4);
  v = 7;
  EXPECT_EQ(ToStd(v), (std::vector<long>{7, 7, 7, 7}));
  CrystVector<bool> flags(3);
  flags = true;
  EXPECT_EQ(ToStd(flags), (std::vector<bool>{true, true, true}));
}

TEST(CrystVectorTest, ResizeToTheSameSizeKeepsStorageAndContents) {
  CrystVector<float> v = MakeVector<float>({4, 5, 6});
  const std::uintptr_t before = Address(v.GetData());
  v.Resize(3);
  EXPECT_EQ(Address(v.GetData()), before);
  EXPECT_EQ(ToStd(v), (std::vector<float>{4, 5, 6}));
  // Size 0 releases the block and leaves a null pointer, and the vector can still be resized
  // afterwards.
  v.Resize(0);
  EXPECT_EQ(v.GetSize(), 0);
  EXPECT_EQ(v.GetData(), nullptr);
  v.Resize(2);
  EXPECT_EQ(v.GetSize(), 2);
}

TEST(CrystVectorTest, ResizeAndPreserveKeepsTheLeadingElements) {
  CrystVector<int> v = MakeVector<int>({1, 2, 3, 4, 5});
  v.ResizeAndPreserve(3);
  EXPECT_EQ(ToStd(v), (std::vector<int>{1, 2, 3}));
  // Only the first three are compared below, as the elements gained have no promised value.
  v.ResizeAndPreserve(5);
  ASSERT_EQ(v.GetSize(), 5);
  EXPECT_EQ(std::vector<int>(v.GetData(), v.GetData() + 3), (std::vector<int>{1, 2, 3}));
  const std::uintptr_t before = Address(v.GetData());
  v.ResizeAndPreserve(5);
  EXPECT_EQ(Address(v.GetData()), before);

  // Growing from size 0 is the case with no old elements to carry over.
  CrystVector<bool> flags(0);
  flags.ResizeAndPreserve(2);
  flags(0) = true;
  flags(1) = false;
  flags.ResizeAndPreserve(1);
  EXPECT_EQ(ToStd(flags), (std::vector<bool>{true}));
}

TEST(CrystVectorTest, ElementWiseArithmeticUsesTheFirstSizeElementsOfTheOther) {
  CrystVector<float> v = MakeVector<float>({1, 2, 3});
  const CrystVector<float> longer = MakeVector<float>({10, 20, 30, 40});
  // The fourth element of the longer vector is ignored, and the size of v stays 3.
  v += longer;
  EXPECT_EQ(ToStd(v), (std::vector<float>{11, 22, 33}));
  v -= longer;
  EXPECT_EQ(ToStd(v), (std::vector<float>{1, 2, 3}));
  v *= longer;
  EXPECT_EQ(ToStd(v), (std::vector<float>{10, 40, 90}));
  // From 10, 40, 90 the steps give 1, 4, 9, then 2, 5, 10, then 4, 10, 20.
  v /= 10.f;
  v += 1.f;
  v *= 2.f;
  EXPECT_EQ(ToStd(v), (std::vector<float>{4, 10, 20}));

  CrystVector<long> indices = MakeVector<long>({1, -2});
  indices *= 3;
  EXPECT_EQ(ToStd(indices), (std::vector<long>{3, -6}));
}

TEST(CrystVectorTest, SumRoundsTheRunningValueToTheElementType) {
  // 1e8 + 1 is 1e8 in float: a sum kept in double would reach 100000008.
  EXPECT_EQ(MakeVector<float>({1e8f, 1, 1, 1, 1, 1, 1, 1, 1}).Sum(), 1e8f);
  // The same ones first add up exactly before meeting the large value.
  EXPECT_EQ(MakeVector<float>({1, 1, 1, 1, 1, 1, 1, 1, 1e8f}).Sum(), 100000008.f);
  // An empty vector sums to zero.
  EXPECT_EQ(CrystVector<float>().Sum(), 0.f);
  EXPECT_EQ(MakeVector<long>({3, -1, 5}).Sum(), 7);
}

TEST(CrystVectorTest, MinAndMaxKeepTheFirstOfEqualExtremes) {
  EXPECT_EQ(MakeVector<float>({2, 1, 1}).Min(), 1.f);
  EXPECT_EQ(MakeVector<float>({1, 3, 3}).Max(), 3.f);
  // Signed zeros compare equal, so which one is returned shows which was kept.
  EXPECT_FALSE(std::signbit(MakeVector<float>({0.f, -0.f}).Min()));
  EXPECT_TRUE(std::signbit(MakeVector<float>({-0.f, 0.f}).Max()));
  // The result is the magnitude 7, not the element -7.
  EXPECT_EQ(MakeVector<float>({-1, 4, -7}).MaxAbs(), 7.f);
  EXPECT_EQ(MakeVector<long>({5, -2, 9}).Min(), -2);
}

TEST(CrystVectorTest, MathFunctionsWorkElementByElement) {
  const CrystVector<float> angles = MakeVector<float>({0.f, 0.5f, -2.f});
  const CrystVector<float> c = cos(angles);
  const CrystVector<float> s = sin(angles);
  ASSERT_EQ(c.GetSize(), 3);
  for (long i = 0; i < 3; ++i) {
    // Compared exactly, so the expected value must be rounded the same way: computed in double,
    // then cast. The float overload of std::cos could differ in the last bit.
    EXPECT_EQ(c(i), static_cast<float>(std::cos(static_cast<double>(angles(i)))));
    EXPECT_EQ(s(i), static_cast<float>(std::sin(static_cast<double>(angles(i)))));
  }
  EXPECT_EQ(ToStd(sqrt(MakeVector<float>({4, 2.25f}))), (std::vector<float>{2, 1.5f}));
  EXPECT_EQ(cos(CrystVector<float>()).GetSize(), 0);
}

TEST(CrystVectorTest, StreamOutputWritesOneElementPerLine) {
  std::ostringstream os;
  os << MakeVector<long>({3, -4}) << MakeVector<bool>({true, false});
  // Bools print as 1 and 0, and the last element also ends with a newline.
  EXPECT_EQ(os.str(), "3\n-4\n1\n0\n");
}

// expected[k] is the position in values of the element that belongs at rank k. For 3, 1, 2 this is
// 1, 2, 0: the 1 sits at position 1, the 2 at position 2 and the 3 at position 0.
struct SortCase {
  const char* name;
  std::vector<float> values;
  std::vector<long> expected;
};

// GoogleTest finds this by argument type and prints the case name on failure, in place of the raw
// bytes of the struct.
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class SortIndexTest : public ::testing::TestWithParam<SortCase> {};

// The tie orders were traced by hand through the quicksort: equal values are not
// kept in input order, and the reflection lists depend on the exact order.
TEST_P(SortIndexTest, GivesTheQuicksortPermutation) {
  const SortCase& c = GetParam();
  const CrystVector<float> values = MakeVector(c.values);
  EXPECT_EQ(ToStd(SortIndex(values)), c.expected);
  EXPECT_EQ(ToStd(values), c.values) << "the argument must not change";

  // The case values are all whole numbers, so the conversion loses nothing and the same
  // permutation is expected.
  std::vector<long> asLong(c.values.begin(), c.values.end());
  EXPECT_EQ(ToStd(SortIndex(MakeVector(asLong))), c.expected) << "long overload";
}

// In alternatingTies the ones come out as positions 3, 1 and the twos as 4, 0, 2, which a stable
// sort would not give. The case names become test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortIndexTest,
    ::testing::Values(SortCase{"three", {3, 1, 2}, {1, 2, 0}}, SortCase{"single", {5}, {0}},
                      SortCase{"empty", {}, {}}, SortCase{"alternatingTies", {2, 1, 2, 1, 2}, {3, 1, 4, 0, 2}},
                      SortCase{"allEqual", {7, 7, 7, 7}, {2, 3, 0, 1}},
                      SortCase{"descending", {5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0}},
                      SortCase{"alreadySorted", {-3, 0, 8, 9}, {0, 1, 2, 3}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(SortIndexTest, ALargeShuffledVectorIsSorted) {
  CrystVector<float> values(2000);
  // 7919 shares no factor with 2000, so the remainders run through 0 to 1999 once each. The
  // integer division by 4 then gives each of 0 to 499 four times, so there are many ties.
  for (long i = 0; i < values.GetSize(); ++i) values(i) = static_cast<float>((i * 7919) % 2000 / 4);
  const CrystVector<long> index = SortIndex(values);
  std::vector<long> seen = ToStd(index);
  std::sort(seen.begin(), seen.end());
  // Once sorted, the positions must be exactly 0 to 1999: none lost and none repeated.
  for (long i = 0; i < values.GetSize(); ++i) ASSERT_EQ(seen[i], i);
  for (long k = 1; k < index.GetSize(); ++k) ASSERT_LE(values(index(k - 1)), values(index(k)));
}

// A NaN compares false with everything: neither scan may leave the array, and
// the result must still be a permutation of the positions.
TEST(SortIndexTest, NaNValuesStayInsideTheArray) {
  // The NaNs stand alone, fill the array, or sit at the start, middle and end, where a scan could
  // run past either bound.
  const std::vector<std::vector<float>> inputs = {
      {kNaN}, {kNaN, kNaN, kNaN}, {1, kNaN, 2}, {3, 2, kNaN, 1, 0}, {kNaN, 5, 4, kNaN, 1, 2, kNaN}};
  for (const auto& input : inputs) {
    // Only the set of positions is checked, since no order is defined among NaNs.
    std::vector<long> permutation = ToStd(SortIndex(MakeVector(input)));
    std::sort(permutation.begin(), permutation.end());
    std::vector<long> positions(input.size());
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<long>(i);
    EXPECT_EQ(permutation, positions) << "input of size " << input.size();
  }
}

TEST(CrystVectorTest, MaxDifferenceIsZeroOnlyForEqualIndexLists) {
  EXPECT_EQ(MaxDifference(MakeVector<long>({1, 5, 3}), MakeVector<long>({1, 5, 3})), 0);
  // The differences are 3, 0 and 6. The last pair, 3 and -3, shows that signs are not dropped
  // before subtracting.
  EXPECT_EQ(MaxDifference(MakeVector<long>({1, 5, 3}), MakeVector<long>({4, 5, -3})), 6);
  // Two empty lists count as equal.
  EXPECT_EQ(MaxDifference(CrystVector<long>(), CrystVector<long>()), 0);
}
