/*
 * Compares, character by character, the text that the Format helpers write to a stream: single
 * floats, fixed-width strings, and tables built from parallel vectors. Written sends a helper into
 * a new stream and returns the text, and MakeVector supplies the columns. One test uses a stream
 * of its own instead, to see which settings stay behind after a float is written.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "numeric/FormatFloat.h"
#include "numeric/FormatString.h"
#include "numeric/FormatVertVector.h"

namespace {

CrystVector<float> MakeVector(const std::vector<float>& values) {
  CrystVector<float> v(static_cast<long>(values.size()));
  for (long i = 0; i < v.GetSize(); ++i) v(i) = values[i];
  return v;
}

// A new stream for each call keeps the precision and notation left by one helper out of the next
// result.
template <class Formatted>
std::string Written(const Formatted& f) {
  std::ostringstream os;
  os << f;
  return os.str();
}

struct FloatCase {
  float value;
  int width, precision;
  const char* expected;
};

}  // namespace

TEST(FormatFloatTest, RightAdjustsInTheFieldThenWritesOneBlank) {
  const FloatCase cases[] = {
      {1.5f, 10, 3, "     1.500 "},   // five blanks: the field is ten characters
      {-0.25f, 8, 2, "   -0.25 "},
      {123456.f, 4, 2, "123456.00 "},  // too wide: written whole, not cut
      {0.f, 4, 0, "  0. "},            // the decimal point is always shown
      {2.f, 3, 1, "2.0 "},
      {-1.f / 3, 9, 5, " -0.33333 "},
  };
  for (const FloatCase& c : cases)
    EXPECT_EQ(Written(FormatFloat(c.value, c.width, c.precision)), c.expected) << c.value;
}

TEST(FormatFloatTest, LeavesFixedNotationTheDecimalPointAndThePrecisionOnTheStream) {
  std::ostringstream os;
  // The plain 2.f comes out as 2.000 because fixed notation and three decimals persist, while the
  // integer 7 is unaffected. The width applies to a single output and is back to 0 afterwards.
  os << FormatFloat(1.5f, 10, 3) << 2.f << '|' << 7 << '|';
  EXPECT_EQ(os.str(), "     1.500 2.000|7|");
  EXPECT_EQ(os.width(), 0);
  EXPECT_EQ(os.precision(), 3);
}

TEST(FormatStringTest, CutsOrPadsToTheWidth) {
  // Padding goes on the right and, unlike with FormatFloat, no blank follows the field: a width of
  // 0 writes nothing at all.
  const struct {
    const char* text;
    unsigned int width;
    const char* expected;
  } cases[] = {{"Fe1", 5, "Fe1  "}, {"Oxygen12", 4, "Oxyg"}, {"Oxygen12", 0, ""}, {"O1", 2, "O1"}, {"", 3, "   "}};
  for (const auto& c : cases) EXPECT_EQ(Written(FormatString(c.text, c.width)), c.expected) << c.text;
}

TEST(FormatVertVectorTest, WritesFiveColumnsOfFormattedFloats) {
  // -0.125 lies exactly between two values of two decimals and is expected as -0.12; 1e-3 is too
  // small to show and becomes 0.00.
  const CrystVector<float> a = MakeVector({1, -2}), b = MakeVector({0.5f, 10}), c = MakeVector({3, 4}),
                           d = MakeVector({-0.125f, 0}), e = MakeVector({100, 1e-3f});
  EXPECT_EQ(Written(FormatVertVector<float>(a, b, c, d, e, 7, 2)),
            "   1.00    0.50    3.00   -0.12  100.00 \n"
            "  -2.00   10.00    4.00    0.00    0.00 \n");
  const CrystVector<float> empty;
  EXPECT_EQ(Written(FormatVertVector<float>(empty, empty, empty, empty, empty, 7, 2)), "");
}

TEST(FormatVertVectorHKLFloatsTest, WritesTruncatedIndicesThenFloatColumns) {
  // Indices are cut towards zero, not rounded: 2.9 gives 2 and -2.9 gives -2. Their field is the
  // width less the precision, here 12 - 4 = 8 characters, followed by a blank.
  const CrystVector<float> h = MakeVector({-1, 2.9f}), k = MakeVector({0, -2.9f}), l = MakeVector({12, 3});
  const CrystVector<float> f = MakeVector({1.5f, -0.25f});
  EXPECT_EQ(Written(FormatVertVectorHKLFloats<float>(h, k, l, f, f, f, 12, 4)),
            "      -1        0       12       1.5000       1.5000       1.5000 \n"
            "       2       -2        3      -0.2500      -0.2500      -0.2500 \n");
}

TEST(FormatVertVectorHKLFloatsTest, EachConstructorWritesAllItsColumns) {
  const CrystVector<float> one = MakeVector({1});
  const CrystVector<float>& v = one;
  const std::string index = "  1 ";
  const std::string value = " 1.0 ";
  // Builds one expected line: three index columns, then the given number of float columns. With
  // width 4 and precision 1 an index takes 4 - 1 = 3 characters and a float 4, each with its
  // blank.
  const auto row = [&](int nbFloats) {
    std::string expected = index + index + index;
    for (int i = 0; i < nbFloats; ++i) expected += value;
    return expected + "\n";
  };
  // The number of vectors selects the constructor. The first three are always the indices, so 6,
  // 8, 9 and 12 vectors leave 3, 5, 6 and 9 float columns.
  EXPECT_EQ(Written(FormatVertVectorHKLFloats<float>(v, v, v, v, v, v, 4, 1)), row(3));
  EXPECT_EQ(Written(FormatVertVectorHKLFloats<float>(v, v, v, v, v, v, v, v, 4, 1)), row(5));
  EXPECT_EQ(Written(FormatVertVectorHKLFloats<float>(v, v, v, v, v, v, v, v, v, 4, 1)), row(6));
  EXPECT_EQ(Written(FormatVertVectorHKLFloats<float>(v, v, v, v, v, v, v, v, v, v, v, v, 4, 1)), row(9));
}
