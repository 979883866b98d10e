// The sums behind every R factor and scale fit, against the same sums taken
// term by term in double: for every length around the vector steps (the
// padded last step included) and for a million terms, where sums added in
// float lose their third digit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diffraction/AgreementSums.h"

using namespace Quillmar;

namespace {

// Values of the size and spread of a powder pattern: a few to a few thousand
// counts, not correlated with each other.
std::vector<float> Values(long n, float base, float spread, float frequency) {
  std::vector<float> v(n);
  for (long i = 0; i < n; ++i) {
    const float s = std::sin(frequency * static_cast<float>(i));
    v[i] = base + spread * s * s;
  }
  return v;
}

struct DoubleSums {
  double residual = 0, observed = 0, cross = 0, square = 0;
};

DoubleSums SumInDouble(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>* g,
                       const std::vector<float>* w, long n) {
  DoubleSums s;
  for (long i = 0; i < n; ++i) {
    const double wi = w ? (*w)[i] : 1.0, xi = x[i], yi = y[i], target = yi - (g ? (*g)[i] : 0.0f);
    s.residual += wi * (xi - yi) * (xi - yi);
    s.observed += wi * yi * yi;
    s.cross += wi * xi * target;
    s.square += wi * xi * xi;
  }
  return s;
}

void ExpectRelativelyNear(double value, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(value, expected, tolerance * std::fabs(expected)) << what;
}

TEST(AgreementSums, MatchTheSumsInDoubleForEveryLengthAndForm) {
  const long lengths[] = {0, 1, 7, 15, 16, 17, 31, 127, 128, 129, 1000, 1000003};
  const long longest = 1000003;
  const std::vector<float> calc = Values(longest, 40, 3000, 0.0137f);
  const std::vector<float> obs = Values(longest, 50, 2800, 0.0139f);
  const std::vector<float> background = Values(longest, 20, 10, 0.0003f);
  const std::vector<float> weight = Values(longest, 0.01f, 0.5f, 0.71f);
  for (const long n : lengths) {
    for (const bool weighted : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << " terms" << (weighted ? ", weighted" : ""));
      const std::vector<float>* w = weighted ? &weight : nullptr;
      const float* wData = weighted ? weight.data() : nullptr;
      // A million terms keep seven digits; the short sums keep float precision.
      const double tolerance = n > 1000 ? 1e-6 : 3e-7;
      const DoubleSums expected = SumInDouble(calc, obs, &background, w, n);
      const ResidualSums r = SumResiduals(calc.data(), obs.data(), wData, n);
      ExpectRelativelyNear(r.Residual(), expected.residual, tolerance, "residual");
      ExpectRelativelyNear(r.Observed(), expected.observed, tolerance, "observed");
      const ProjectionSums p = SumProjections(calc.data(), obs.data(), background.data(), wData, n);
      ExpectRelativelyNear(p.Cross(), expected.cross, tolerance, "cross, background taken out");
      ExpectRelativelyNear(p.Square(), expected.square, tolerance, "square");
      const DoubleSums plain = SumInDouble(calc, obs, nullptr, w, n);
      const ProjectionSums q = SumProjections(calc.data(), obs.data(), nullptr, wData, n);
      ExpectRelativelyNear(q.Cross(), plain.cross, tolerance, "cross");
      ExpectRelativelyNear(q.Square(), plain.square, tolerance, "square without background");
    }
  }
}

TEST(AgreementSums, ReadNothingPastTheLastTerm) {
  // Values past the end are poison that would show in every sum; without them
  // the vectors end at the last term, where the sanitizer build sees any read.
  for (const long n : {1L, 5L, 16L, 21L}) {
    for (const long slack : {0L, 32L}) {
      SCOPED_TRACE(testing::Message() << n << " terms, " << slack << " after them");
      std::vector<float> x(n + slack, 1e30f), y(n + slack, 1e30f), w(n + slack, 1e30f);
      for (long i = 0; i < n; ++i) x[i] = 2, y[i] = 1, w[i] = 3;
      const ResidualSums r = SumResiduals(x.data(), y.data(), w.data(), n);
      EXPECT_EQ(r.Residual(), 3.0 * n);
      EXPECT_EQ(r.Observed(), 3.0 * n);
      const ProjectionSums p = SumProjections(x.data(), y.data(), y.data(), w.data(), n);
      EXPECT_EQ(p.Cross(), 0.0);
      EXPECT_EQ(p.Square(), 12.0 * n);
    }
  }
}

TEST(AgreementSums, ScaledCopiesAndCorrections) {
  const long n = 37;
  const std::vector<float> in = Values(n, 1, 5, 0.3f);
  std::vector<float> out(n + 1, -7);
  SetScaled(out.data(), in.data(), 2.5f, n);
  for (long i = 0; i < n; ++i) EXPECT_EQ(out[i], 2.5f * in[i]) << i;
  AddScaled(out.data(), in.data(), -0.5f, n);
  for (long i = 0; i < n; ++i) EXPECT_EQ(out[i], 2.5f * in[i] + -0.5f * in[i]) << i;
  EXPECT_EQ(out[n], -7);
}

}  // namespace
