// Lorentz, polarisation and slit-aperture factors against their formulas, and
// the rules that decide when each is recomputed.
#include <gtest/gtest.h>

#include <cmath>

#include "diffraction/ScatteringCorr.h"
#include "tests/diffraction/DiffractionFixtures.h"

namespace {

using fixture::kRightAngle;

// A cubic cell of 5 Angstrom with a wavelength of 5 sqrt(2): (1,0,0) diffracts
// at theta = 45 degrees exactly; (1,1,0) and (1,1,1) lie beyond the sphere.
// The other reflections give angles spread over the pattern.
class IntensityCorrection : public testing::Test {
 protected:
  void SetUp() override {
    crystal = fixture::MakeCrystal(5, 5, 5, kRightAngle, kRightAngle, kRightAngle, "P1");
    data.SetCrystal(*crystal);
    CrystVector<float> h(4), k(4), l(4);
    const float hkl[4][3] = {{1, 0, 0}, {0.25f, 0, 0}, {0.5f, 0.25f, 0}, {0.6f, 0.4f, 0.2f}};
    for (int i = 0; i < 4; ++i) h(i) = hkl[i][0], k(i) = hkl[i][1], l(i) = hkl[i][2];
    data.SetHKL(h, k, l);
    data.GetRadiation().SetWavelength(5 * std::sqrt(2.0f));
  }
  std::unique_ptr<Quillmar::Crystal> crystal;
  fixture::TestScatteringData data;
};

TEST_F(IntensityCorrection, FactorsAtFortyFiveDegrees) {
  Quillmar::LorentzCorr lorentz(data);
  Quillmar::PolarizationCorr polar(data);
  Quillmar::PowderSlitApertureCorr slit(data);
  ASSERT_NEAR(data.GetTheta()(0), kRightAngle / 2, 1e-6);
  EXPECT_NEAR(lorentz.GetCorr()(0), 1, 1e-6);
  EXPECT_NEAR(slit.GetCorr()(0), std::sqrt(2.0), 1e-6);
  // Unpolarised beam: (1 + cos^2 90)/2.
  EXPECT_NEAR(polar.GetCorr()(0), 0.5, 1e-6);
  EXPECT_EQ(lorentz.GetClassName(), "LorentzCorr");
  EXPECT_EQ(polar.GetName(), "PolarizationCorr");
  EXPECT_EQ(slit.GetName(), "PowderSlitApertureCorr");
}

TEST_F(IntensityCorrection, EveryReflectionFollowsItsFormula) {
  Quillmar::LorentzCorr lorentz(data);
  Quillmar::PolarizationCorr polar(data);
  Quillmar::PowderSlitApertureCorr slit(data);
  data.GetRadiation().GetLinearPolarRate() = 0.3f;
  const float a = 0.7f / 1.3f;
  const CrystVector<float>& theta = data.GetTheta();
  ASSERT_EQ(lorentz.GetCorr().GetSize(), 4);
  ASSERT_EQ(polar.GetCorr().GetSize(), 4);
  ASSERT_EQ(slit.GetCorr().GetSize(), 4);
  for (long i = 0; i < 4; ++i) {
    const double t = theta(i), c = std::cos(2 * t);
    EXPECT_NEAR(lorentz.GetCorr()(i), 1 / std::sin(2 * t), 1e-5 / std::sin(2 * t)) << i;
    EXPECT_NEAR(slit.GetCorr()(i), 1 / std::sin(t), 1e-5 / std::sin(t)) << i;
    EXPECT_NEAR(polar.GetCorr()(i), (1 + a * c * c) / (1 + a), 1e-6) << i;
  }
  // A fully polarised beam gives 1 everywhere.
  data.GetRadiation().GetLinearPolarRate() = 1;
  for (long i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(polar.GetCorr()(i), 1) << i;
}

TEST_F(IntensityCorrection, RecomputedWhenTheAnglesChangeOnly) {
  Quillmar::LorentzCorr lorentz(data);
  Quillmar::PowderSlitApertureCorr slit(data);
  lorentz.GetCorr();
  slit.GetCorr();
  const Quillmar::RefinableObjClock lorentzClock = lorentz.GetClockCorr(), slitClock = slit.GetClockCorr();
  lorentz.GetCorr();
  slit.GetCorr();
  EXPECT_FALSE(lorentz.GetClockCorr() > lorentzClock);
  EXPECT_FALSE(slit.GetClockCorr() > slitClock);

  data.GetRadiation().SetWavelength(4);
  const float theta = data.GetTheta()(0);
  EXPECT_NEAR(lorentz.GetCorr()(0), 1 / std::sin(2 * theta), 1e-5);
  EXPECT_NEAR(slit.GetCorr()(0), 1 / std::sin(theta), 1e-5);
  EXPECT_TRUE(lorentz.GetClockCorr() > lorentzClock);
}

TEST_F(IntensityCorrection, PolarisationFollowsTheRateOfTheBeam) {
  Quillmar::PolarizationCorr polar(data);
  const float theta = data.GetTheta()(3);
  const auto expected = [&](float rate) {
    const float a = (1 - rate) / (1 + rate), c = std::cos(2 * theta);
    return (1 + a * c * c) / (1 + a);
  };
  for (float rate : {0.5f, 0.2f, 0.5f}) {
    data.GetRadiation().GetLinearPolarRate() = rate;
    EXPECT_NEAR(polar.GetCorr()(3), expected(rate), 1e-6) << rate;
  }
  // A change of A below 1e-4 of its value is not worth a new vector.
  const Quillmar::RefinableObjClock clock = polar.GetClockCorr();
  data.GetRadiation().GetLinearPolarRate() = 0.500001f;
  polar.GetCorr();
  EXPECT_FALSE(polar.GetClockCorr() > clock);
  // Nor is a fully polarised beam (A = 0) recomputed at every request.
  data.GetRadiation().GetLinearPolarRate() = 1;
  polar.GetCorr();
  const Quillmar::RefinableObjClock fullyPolarised = polar.GetClockCorr();
  polar.GetCorr();
  EXPECT_FALSE(polar.GetClockCorr() > fullyPolarised);
}

}  // namespace
