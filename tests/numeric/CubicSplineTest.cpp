/*
 * Checks a clamped cubic spline, built from abscissae, ordinates and the slopes at both ends,
 * against curves known in closed form: a straight line, a cubic and the Hermite cubic on one
 * interval. It also fixes what the spline returns outside its points and which point sets the
 * constructor refuses. Each test fills its CrystVector arguments through MakeVector and then calls
 * the spline like a function.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numeric/CubicSpline.h"
#include "refinable/QuillmarException.h"

namespace {

CrystVector<float> MakeVector(const std::vector<float>& values) {
  CrystVector<float> v(static_cast<long>(values.size()));
  for (long i = 0; i < v.GetSize(); ++i) v(i) = values[i];
  return v;
}

}  // namespace

TEST(CubicSplineTest, ReproducesAStraightLine) {
  const CubicSpline line(MakeVector({0, 1, 2}), MakeVector({0, 1, 2}), 1, 1);
  EXPECT_EQ(line(0.5f), 0.5f);
  EXPECT_EQ(line(1.5f), 1.5f);
  EXPECT_EQ(line(1.f), 1.f);
}

// The clamped spline is unique, so given a cubic's exact end slopes it must
// return that cubic everywhere between the points, however they are spaced.
TEST(CubicSplineTest, ReproducesACubicWithItsEndSlopes) {
  const auto f = [](float x) { return x * x * x - 2 * x * x + 0.5f * x + 1; };
  const auto slope = [](float x) { return 3 * x * x - 4 * x + 0.5f; };
  const std::vector<float> xs = {0, 0.5f, 1.5f, 2, 3};
  std::vector<float> ys;
  for (float x : xs) ys.push_back(f(x));
  const CubicSpline spline(MakeVector(xs), MakeVector(ys), slope(0), slope(3));
  // The step is a power of two, so x adds up without rounding and the loop stops just before 3,
  // after 48 values.
  for (float x = 0; x < 3; x += 0.0625f) EXPECT_NEAR(spline(x), f(x), 2e-5f) << "x=" << x;
}

TEST(CubicSplineTest, WithTwoPointsIsTheCubicThatMeetsBothEndSlopes) {
  struct Case {
    float x0, x1, y0, y1, slope0, slope1;
  };
  for (const Case& c : {Case{0, 1, 0, 0, 1, -1}, Case{1, 3, 2, -1, 0, 4}, Case{-2, -1.5f, 1, 1, 0, 0}}) {
    const CubicSpline spline(MakeVector({c.x0, c.x1}), MakeVector({c.y0, c.y1}), c.slope0, c.slope1);
    // Slopes are per unit of x while the basis runs over t, so each slope is multiplied by h: on
    // [1, 3] a slope of 4 enters as 8.
    const float h = c.x1 - c.x0;
    for (float t = 0; t < 1; t += 0.125f) {
      // Cubic Hermite basis on [x0, x1].
      const float hermite = (2 * t * t * t - 3 * t * t + 1) * c.y0 + (t * t * t - 2 * t * t + t) * h * c.slope0 +
                            (-2 * t * t * t + 3 * t * t) * c.y1 + (t * t * t - t * t) * h * c.slope1;
      EXPECT_NEAR(spline(c.x0 + t * h), hermite, 1e-5f) << "x0=" << c.x0 << " t=" << t;
    }
  }
  // With both ordinates 0 and slopes 1 and -1 the cubic reduces to t - t*t, which is 0.25 halfway.
  const CubicSpline bump(MakeVector({0, 1}), MakeVector({0, 0}), 1, -1);
  EXPECT_FLOAT_EQ(bump(0.5f), 0.25f);
}

TEST(CubicSplineTest, IsHeldAtTheEndValuesOutsideThePoints) {
  // The steep end slopes would betray any extrapolation: following the slope 50 from x=1 down to
  // -100 would give -5040, not 10.
  const CubicSpline spline(MakeVector({1, 2, 4}), MakeVector({10, 3, 7}), 50, -50);
  EXPECT_EQ(spline(0.999f), 10);
  EXPECT_EQ(spline(-100), 10);
  EXPECT_EQ(spline(4), 7);
  EXPECT_EQ(spline(1e6f), 7);
  EXPECT_EQ(spline(1), 10);
  EXPECT_EQ(spline(2), 3) << "an inner point gives its own ordinate";
}

TEST(CubicSplineTest, RefusesPointSetsItCannotInterpolate) {
  struct Case {
    const char* what;
    std::vector<float> x, y;
  };
  const std::vector<Case> cases = {{"one point", {1}, {2}},
                                   {"no point", {}, {}},
                                   {"lengths differ", {1, 2, 3}, {1, 2}},
                                   {"repeated abscissa", {1, 2, 2}, {1, 2, 3}},
                                   {"decreasing abscissae", {3, 2, 1}, {1, 2, 3}}};
  for (const Case& c : cases) {
    // The message is looked for on standard output, so capturing must start before the constructor
    // runs. It is ended in each pass because gtest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    EXPECT_THROW(CubicSpline(MakeVector(c.x), MakeVector(c.y), 0, 0), Quillmar::QuillmarException) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  Message: CubicSpline::CubicSpline():"), std::string::npos) << c.what << ": " << out;
  }
}
