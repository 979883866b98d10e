// The crystalline phase of a powder pattern: profile shapes and areas, peak
// positions, the tube doublet, grouping, clipping, Bragg limits, and the inputs
// that make each cached step recompute.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "diffraction/Radiation.h"
#include "refinable/QuillmarException.h"
#include "tests/diffraction/PowderDirectSum.h"
#include "tests/diffraction/PowderPhaseFixtures.h"

namespace {

using fixture::kDegree;
using fixture::PowderSetup;
using fixture::Quietly;
using Quillmar::PowderPatternDiffraction;
using Quillmar::QuillmarException;

constexpr double kPi = 3.14159265358979;

Quillmar::RefinablePar& Par(Quillmar::RefinableObj& object, const std::string& name) {
  for (long i = 0; i < object.GetNbPar(); ++i)
    if (object.GetPar(i).GetName() == name) return object.GetPar(i);
  throw std::runtime_error("no parameter " + name);
}

// Widths in radians^2.
void SetProfile(PowderPatternDiffraction& phase, int type, float u, float v, float w, float eta0 = 0.5f,
                float eta1 = 0) {
  phase.GetProfileTypeOption().SetChoice(type);
  Par(phase, "U").SetValue(u);
  Par(phase, "V").SetValue(v);
  Par(phase, "W").SetValue(w);
  Par(phase, "Eta0").SetValue(eta0);
  Par(phase, "Eta1").SetValue(eta1);
}

// Sets an explicit reflection list (multiplicities 1).
void SetList(PowderPatternDiffraction& phase, std::initializer_list<std::array<float, 3>> reflections) {
  const long n = static_cast<long>(reflections.size());
  CrystVector<float> h(n), k(n), l(n);
  long i = 0;
  for (const auto& r : reflections) h(i) = r[0], k(i) = r[1], l(i) = r[2], ++i;
  phase.SetHKL(h, k, l);
}

// Centroid (radians) and area of the pattern between two 2theta (degrees).
struct Peak {
  double centre = 0, area = 0;
};
Peak Integrate(const PowderSetup& setup, double fromDegree, double toDegree) {
  const CrystVector<float>& calc = setup.Calc();
  double sum = 0, moment = 0;
  for (long i = 0; i < calc.GetSize(); ++i) {
    const double tth = setup.TwoTheta(i);
    if (tth < fromDegree * kDegree || tth > toDegree * kDegree) continue;
    sum += calc(i);
    moment += calc(i) * tth;
  }
  return {moment / sum, sum * setup.pattern->Get2ThetaStep()};
}

double BraggTwoTheta(double d, double wavelength) { return 2 * std::asin(wavelength / (2 * d)); }

// ---- Profile functions ------------------------------------------------------------

TEST(PowderProfile, UnitAreaAndHalfMaximumAtHalfWidth) {
  const float h = 0.004f;
  const long n = 200001;
  const double dx = 1000.0 * h / (n - 1);  // +-500 FWHM
  CrystVector<float> x(n);
  for (long i = 0; i < n; ++i) x(i) = static_cast<float>((i - n / 2) * dx);
  const CrystVector<float> gauss = Quillmar::PowderProfileGauss(x, h);
  const CrystVector<float> lorentz = Quillmar::PowderProfileLorentz(x, h);
  double gaussArea = 0, lorentzArea = 0;
  for (long i = 0; i < n; ++i) gaussArea += gauss(i) * dx, lorentzArea += lorentz(i) * dx;
  EXPECT_NEAR(gaussArea, 1, 1e-5);
  // A Lorentzian keeps (2/pi) atan(2 L/H) of its area within +-L.
  EXPECT_NEAR(lorentzArea, 2 / kPi * std::atan(1000.0), 1e-5);

  CrystVector<float> halfWidth(2);
  halfWidth(0) = 0, halfWidth(1) = h / 2;
  EXPECT_NEAR(Quillmar::PowderProfileGauss(halfWidth, h)(1), Quillmar::PowderProfileGauss(halfWidth, h)(0) / 2, 1e-3);
  EXPECT_NEAR(Quillmar::PowderProfileLorentz(halfWidth, h)(1), Quillmar::PowderProfileLorentz(halfWidth, h)(0) / 2,
              1e-3);
}

// ---- The phase on a pattern ----------------------------------------------------------

class Phase : public testing::Test {
 protected:
  void SetUp() override { crystal = fixture::MakeRockSalt(); }
  std::unique_ptr<Quillmar::Crystal> crystal;
};

TEST_F(Phase, ConstructedAsTheTablesSay) {
  PowderSetup setup(*crystal, 10, 0.02f, 4000);
  PowderPatternDiffraction& phase = *setup.phase;
  EXPECT_EQ(phase.GetClassName(), "PowderPatternDiffraction");
  EXPECT_TRUE(phase.IsScalable());
  EXPECT_TRUE(phase.IsIgnoringImagScattFact());
  EXPECT_EQ(phase.GetProfileTypeOption().GetChoice(), 2);
  EXPECT_EQ(phase.GetProfileTypeOption().GetName(), "Profile Type");
  EXPECT_EQ(phase.GetProfileTypeOption().GetChoiceName(1), "Lorentzian");
  EXPECT_FLOAT_EQ(Par(phase, "W").GetValue(), 3e-5f);
  EXPECT_FLOAT_EQ(Par(phase, "Eta0").GetValue(), 0.5f);
  EXPECT_NEAR(Par(phase, "U").GetDisplayMax(), 1, 1e-5);  // one square degree
  EXPECT_FLOAT_EQ(Par(phase, "W").GetMin(), 0);
  EXPECT_TRUE(Par(phase, "V").IsFixed());
  EXPECT_GE(phase.GetSubObjRegistry().Find(phase.GetTexture()), 0);
  // Reflections up to half of the last 2theta, 10 + 4000 x 0.02 = 90 degrees.
  const float maxTheta = phase.GetTheta()(phase.GetNbRefl() - 1);
  EXPECT_LT(maxTheta, 45 * kDegree);
  EXPECT_GT(maxTheta, 40 * kDegree);
  // Sorted by angle, one per set of equivalents: (100), (110), (111)... The
  // centring leaves the first two at zero intensity.
  const float expected[3][4] = {{1, 0, 0, 6}, {1, 1, 0, 12}, {1, 1, 1, 8}};
  for (long r = 0; r < 3; ++r) {
    const float h = phase.GetH()(r), k = phase.GetK()(r), l = phase.GetL()(r);
    EXPECT_EQ(h * h + k * k + l * l, expected[r][0] + expected[r][1] + expected[r][2]) << r;
    EXPECT_EQ(phase.GetMultiplicity()(r), expected[r][3]) << r;
  }
}

TEST_F(Phase, ACopyCarriesOnlyTheProfile) {
  PowderSetup setup(*crystal, 10, 0.02f, 4000);
  SetProfile(*setup.phase, 1, 1e-5f, -2e-5f, 4e-5f, 0.3f, 0.1f);
  std::unique_ptr<PowderPatternDiffraction> copy(setup.phase->CreateCopy());
  EXPECT_EQ(copy->GetProfileTypeOption().GetChoice(), 1);
  EXPECT_FALSE(copy->HasCrystal());
  EXPECT_EQ(copy->GetNbRefl(), 0);
  EXPECT_EQ(copy->GetNbOption(), 0);
  EXPECT_FLOAT_EQ(copy->Fwhm(0.5f), setup.phase->Fwhm(0.5f));
}

TEST_F(Phase, ProfileTypeOutOfRangeIsRefused) {
  PowderSetup setup(*crystal, 10, 0.02f, 4000);
  for (int type : {-1, 3, 4, 7}) EXPECT_THROW(setup.phase->GetProfileTypeOption().SetChoice(type), QuillmarException);
  EXPECT_EQ(setup.phase->GetProfileTypeOption().GetChoice(), 2);
}

// With a constant width every row spans the same multiple of its FWHM, so its
// area is the share of the shape within +-5 FWHM.
TEST_F(Phase, ProfileRowsHaveUnitArea) {
  struct Case {
    int type;
    float eta0;
    double area;
  };
  const double lorentzShare = 2 / kPi * std::atan(10.0);
  const Case cases[] = {{0, 0, 1}, {1, 0, lorentzShare}, {2, 0.3f, 0.7 + 0.3 * lorentzShare}, {2, 0, 1}, {2, 1, lorentzShare}};
  PowderSetup setup(*crystal, 10, 0.01f, 8000);
  const float step = setup.pattern->Get2ThetaStep();
  for (const Case& c : cases) {
    SetProfile(*setup.phase, c.type, 0, 0, 4e-6f, c.eta0, 0);
    setup.Calc();
    const CrystMatrix<float>& rows = setup.phase->GetReflProfile();
    ASSERT_EQ(setup.phase->GetProfileHalfWidth(), static_cast<long>(5 * std::sqrt(4e-6f) / step));
    for (long r = 0; r < rows.GetNbRows(); ++r) {
      double area = 0;
      for (long k = 0; k < rows.GetNbCols(); ++k) area += rows(r, k) * step;
      EXPECT_NEAR(area, c.area, 2e-3) << "type " << c.type << " eta0 " << c.eta0 << " row " << r;
    }
  }
}

// A pseudo-Voigt of eta = 0 or 1 is its Gaussian or Lorentzian parent; eta
// follows 2theta with Eta1.
TEST_F(Phase, PseudoVoigtMixesItsParents) {
  PowderSetup setup(*crystal, 10, 0.02f, 4000);
  const auto rows = [&](int type, float eta0, float eta1) {
    SetProfile(*setup.phase, type, 1e-6f, 0, 1e-5f, eta0, eta1);
    setup.Calc();
    return CrystMatrix<float>(setup.phase->GetReflProfile());
  };
  const CrystMatrix<float> gauss = rows(0, 0, 0), lorentz = rows(1, 0, 0);
  const CrystMatrix<float> asGauss = rows(2, 0, 0), asLorentz = rows(2, 1, 0), mixed = rows(2, 0.2f, 0.3f);
  const CrystVector<float>& theta = setup.phase->GetTheta();
  for (long r = 0; r < gauss.GetNbRows(); ++r)
    for (long k = 0; k < gauss.GetNbCols(); ++k) {
      EXPECT_FLOAT_EQ(asGauss(r, k), gauss(r, k));
      EXPECT_FLOAT_EQ(asLorentz(r, k), lorentz(r, k));
      const float eta = 0.2f + 0.3f * 2 * theta(r);
      EXPECT_NEAR(mixed(r, k), (1 - eta) * gauss(r, k) + eta * lorentz(r, k), 1e-4 * gauss(r, 0) + 1e-5);
    }
}

// Gaussian peaks of a single wavelength: centred on Bragg's law, each of area
// Ihkl (unit-area profiles).
TEST_F(Phase, PeaksSitAtBraggAnglesWithTheirIntensity) {
  PowderSetup setup(*crystal, 20, 0.005f, 12000);
  SetProfile(*setup.phase, 0, 0, 0, 1e-6f);  // FWHM 0.057 degrees
  setup.Calc();
  const PowderPatternDiffraction& phase = *setup.phase;
  long checked = 0;
  for (long r = 0; r < phase.GetNbRefl() && checked < 5; ++r) {
    if (phase.GetIhkl()(r) < 1e-3 * phase.GetIhkl().Max()) continue;  // absent by centring
    ++checked;
    const double d = 5.64 / std::sqrt(phase.GetH()(r) * phase.GetH()(r) + phase.GetK()(r) * phase.GetK()(r) +
                                       phase.GetL()(r) * phase.GetL()(r));
    const double tth = BraggTwoTheta(d, 1.5406);
    const Peak peak = Integrate(setup, tth / kDegree - 0.5, tth / kDegree + 0.5);
    EXPECT_NEAR(peak.centre, tth, 1e-5) << r;
    EXPECT_NEAR(peak.area, phase.GetIhkl()(r), 1e-3 * phase.GetIhkl()(r)) << r;
  }
  EXPECT_EQ(checked, 5);
}

TEST_F(Phase, IntensityIsStructureFactorTimesMultiplicityTimesCorrections) {
  PowderSetup setup(*crystal, 20, 0.02f, 4000);
  PowderPatternDiffraction& phase = *setup.phase;
  setup.pattern->GetRadiation().GetLinearPolarRate() = 0.4f;
  phase.CalcIhkl();
  const CrystVector<float>& theta = phase.GetTheta();
  const CrystVector<float>& fsq = phase.GetFhklCalcSq();
  const double a = 0.6 / 1.4;
  for (long r = 0; r < phase.GetNbRefl(); ++r) {
    const double t = theta(r), c = std::cos(2 * t);
    const double corr = 1 / std::sin(2 * t) / std::sin(t) * (1 + a * c * c) / (1 + a);
    EXPECT_NEAR(phase.GetIhkl()(r), fsq(r) * phase.GetMultiplicity()(r) * corr, 1e-4 * phase.GetIhkl()(r)) << r;
  }
}

// Cu K-alpha1/K-alpha2 with ratio 0.5: two lines where Bragg's law puts each
// wavelength, holding 2/3 and 1/3 of the intensity.
TEST_F(Phase, TubeDoubletSplitsEachPeak) {
  PowderSetup setup(*crystal, 60, 0.002f, 15000);  // 60 to 90 degrees
  setup.pattern->SetWavelength("Cu", 0.5f);
  SetProfile(*setup.phase, 0, 0, 0, 1e-7f);  // FWHM 0.018 degrees
  setup.Calc();
  const PowderPatternDiffraction& phase = *setup.phase;
  const Quillmar::Radiation& radiation = setup.pattern->GetRadiation();
  const double delta = radiation.GetXRayTubeDeltaLambda();
  const double alpha1 = radiation.GetWavelength()(0) - delta * 0.5 / 1.5, alpha2 = alpha1 + delta;
  long checked = 0;
  for (long r = 0; r < phase.GetNbRefl(); ++r) {
    const double h = phase.GetH()(r), k = phase.GetK()(r), l = phase.GetL()(r);
    const double d = 5.64 / std::sqrt(h * h + k * k + l * l);
    const double tth1 = BraggTwoTheta(d, alpha1) / kDegree, tth2 = BraggTwoTheta(d, alpha2) / kDegree;
    if (tth1 < 61 || tth2 > 89 || phase.GetIhkl()(r) < 1e-3 * phase.GetIhkl().Max()) continue;
    ASSERT_GT(tth2 - tth1, 0.15);
    const double middle = (tth1 + tth2) / 2;
    const Peak first = Integrate(setup, tth1 - 0.1, middle), second = Integrate(setup, middle, tth2 + 0.1);
    // The lines follow Bragg's law to first order in the wavelength difference.
    EXPECT_NEAR(first.centre / kDegree, tth1, 0.004) << r;
    EXPECT_NEAR(second.centre / kDegree, tth2, 0.004) << r;
    EXPECT_NEAR(first.area, phase.GetIhkl()(r) * 2 / 3, 2e-3 * phase.GetIhkl()(r)) << r;
    EXPECT_NEAR(second.area, phase.GetIhkl()(r) / 3, 2e-3 * phase.GetIhkl()(r)) << r;
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

// ---- Every line at its own corrected position ----------------------------------------

struct PlacementCase {
  const char* what;
  bool tube;
  float zeroInSteps, displacement, transparency;  // the zero shift in grid steps, the others in radians
  bool approximations;
  float tthMin = 20;  // degrees, 4000 points of 0.02 degrees
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.what; }

class LinePlacement : public Phase, public testing::WithParamInterface<PlacementCase> {};

// Gaussian lines about five steps wide, so that a line drawn a fraction of a
// step off shows: against the sum of every line at its exact corrected 2theta.
TEST_P(LinePlacement, AgreesWithTheDirectSum) {
  const PlacementCase& c = GetParam();
  PowderSetup setup(*crystal, c.tthMin, 0.02f, 4000);
  Quillmar::PowderPattern& pattern = *setup.pattern;
  PowderPatternDiffraction& phase = *setup.phase;
  if (c.tube) pattern.SetWavelength("Cu", 0.5f);
  SetProfile(phase, 0, 1e-6f, 0, 3e-6f);  // FWHM 0.10 to 0.11 degrees
  Par(pattern, "2Theta0").SetValue(c.zeroInSteps * pattern.Get2ThetaStep());
  Par(pattern, "2ThetaDispl").SetValue(c.displacement);
  Par(pattern, "2ThetaTransp").SetValue(c.transparency);
  Quietly([&] { phase.BeginOptimization(c.approximations); });
  const CrystVector<float>& calc = setup.Calc();

  const Quillmar::Radiation& radiation = pattern.GetRadiation();
  const fixture::DirectSpectrum spectrum{c.tube, radiation.GetWavelength()(0), radiation.GetXRayTubeDeltaLambda(),
                                         radiation.GetXRayTubeAlpha2Alpha1Ratio()};
  const fixture::DirectCorrections corrections{pattern.Get2ThetaZero(), pattern.Get2ThetaDisplacement(),
                                               pattern.Get2ThetaTransparency()};
  std::vector<fixture::DirectReflection> reflections;
  for (long r = 0; r < phase.GetNbReflBelowMaxSinThetaOvLambda(); ++r) {
    const double h = phase.GetH()(r), k = phase.GetK()(r), l = phase.GetL()(r);
    const double theta = std::asin(spectrum.wavelength * std::sqrt(h * h + k * k + l * l) / (2 * double{5.64f}));
    reflections.push_back({theta, phase.GetIhkl()(r)});
  }
  ASSERT_GT(reflections.size(), 10u);
  const fixture::DirectProfile gauss{0, 1e-6f, 0, 3e-6f};
  const std::vector<double> reference =
      fixture::DirectPowderSum({pattern.Get2ThetaMin(), pattern.Get2ThetaStep(), static_cast<long>(pattern.GetNbPoint())},
                               corrections, spectrum, gauss, reflections);
  EXPECT_LT(fixture::DirectRwp(calc, reference), 1e-3) << c.what;
  phase.EndOptimization();
}

INSTANTIATE_TEST_SUITE_P(
    Corrections, LinePlacement,
    testing::Values(PlacementCase{"one line, zero shift of a third of a step", false, 1 / 3.0f, 0, 0, false},
                    PlacementCase{"tube, no correction", true, 0, 0, 0, false},
                    PlacementCase{"tube, zero shift of a third of a step", true, 1 / 3.0f, 0, 0, false},
                    PlacementCase{"tube, zero shift of minus a third of a step", true, -1 / 3.0f, 0, 0, false},
                    PlacementCase{"tube, displacement and transparency", true, 0, 1.3e-4f, -2.1e-4f, false},
                    PlacementCase{"tube, all three, half window", true, 0.4f, -1e-4f, 1.5e-4f, true},
                    PlacementCase{"tube, 80 to 160 degrees", true, 0, 0, 0, false, 80}));

// A zero shift smaller than the grid step still moves every peak by itself.
TEST_F(Phase, AZeroShiftOfAThirdOfAStepMovesEveryPeak) {
  PowderSetup setup(*crystal, 20, 0.02f, 4000);
  PowderPatternDiffraction& phase = *setup.phase;
  SetProfile(phase, 0, 0, 0, 3e-6f);
  const float shift = setup.pattern->Get2ThetaStep() / 3;
  setup.Calc();
  long checked = 0;
  for (long r = 0; r < phase.GetNbRefl(); ++r) {
    if (phase.GetIhkl()(r) < 1e-3 * phase.GetIhkl().Max()) continue;
    const double tth = 2 * phase.GetTheta()(r) / kDegree;
    Par(*setup.pattern, "2Theta0").SetValue(0);
    const Peak unshifted = Integrate(setup, tth - 0.5, tth + 0.5);
    Par(*setup.pattern, "2Theta0").SetValue(shift);
    const Peak shifted = Integrate(setup, tth - 0.5, tth + 0.5);
    EXPECT_NEAR(shifted.centre - unshifted.centre, shift, 0.01 * shift) << r;
    EXPECT_NEAR(shifted.area, unshifted.area, 1e-4 * unshifted.area) << r;
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

// ---- Reflections that fall on one another ------------------------------------------

// (100) and (010) of a cell with b a little longer than a, an iron atom at the
// origin and an oxygen at x = 1/2: intensities about 1 : 3.6, so that a peak
// drawn at the first reflection's angle, or at an intensity-weighted mean, would
// not pass for one drawn at the plain mean. The pair is `separation` apart in
// 2theta, as a fraction of the FWHM or of the step. A pattern first drawn with
// another width must group its reflections again for the new one.
struct CloseCase {
  const char* name;
  float step;           // degrees
  float w;              // radians^2: FWHM sqrt(w)
  double separation;    // in 2theta, as a fraction of the larger of the FWHM and the step
  bool tube;
  bool drawnAsOne;
  float firstW = 0;     // radians^2: the width of a first drawing, if any
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ClosePair : public testing::TestWithParam<CloseCase> {};

// Merged pairs are one peak of the summed intensity at the mean angle; others
// are two peaks, each at its own angle: both against the direct sum.
TEST_P(ClosePair, IsOnePeakAtTheMeanOnlyWellWithinItsWidth) {
  const CloseCase& c = GetParam();
  constexpr double kA = 5, kWavelength = 1.5406;
  const double theta0 = std::asin(kWavelength / (2 * kA));
  const double width = std::max(std::sqrt(double{c.w}), c.step * double{kDegree});
  // d(theta) = -tan(theta) db / b for the (010) reflection.
  const double b = kA * (1 + c.separation * width / (2 * std::tan(theta0)));
  const float cell[6] = {static_cast<float>(kA), static_cast<float>(b), 7, 1.5707964f, 1.5707964f, 1.5707964f};
  auto crystal = fixture::MakeAtomCrystal(cell, "P1", {{"Fe", 0, 0, 0}, {"O", 0.5f, 0, 0}});
  PowderSetup setup(*crystal, 16, c.step, static_cast<long>(4 / c.step), kWavelength);  // 16 to 20 degrees
  if (c.tube) setup.pattern->SetWavelength("Cu", 0.5f);
  SetList(*setup.phase, {{0, 1, 0}, {1, 0, 0}});  // in order of angle, as the phase draws them
  if (c.firstW > 0) {
    SetProfile(*setup.phase, 0, 0, 0, c.firstW);
    setup.Calc();
  }
  SetProfile(*setup.phase, 0, 0, 0, c.w);
  const CrystVector<float>& calc = setup.Calc();
  const PowderPatternDiffraction& phase = *setup.phase;

  const Quillmar::Radiation& radiation = setup.pattern->GetRadiation();
  const fixture::DirectSpectrum spectrum{c.tube, radiation.GetWavelength()(0), radiation.GetXRayTubeDeltaLambda(),
                                         radiation.GetXRayTubeAlpha2Alpha1Ratio()};
  const double theta[2] = {std::asin(spectrum.wavelength / (2 * kA)),
                           std::asin(spectrum.wavelength / (2 * double{cell[1]}))};
  ASSERT_NEAR(2 * (theta[0] - theta[1]) / width, c.separation, 0.02 * c.separation);
  const long first = phase.GetH()(0) == 1 ? 0 : 1;  // the index of (100) in the phase's list
  const double intensity[2] = {phase.GetIhkl()(first), phase.GetIhkl()(1 - first)};
  ASSERT_GT(intensity[1], 3 * intensity[0]);
  std::vector<fixture::DirectReflection> peaks;
  if (c.drawnAsOne)
    peaks = {{(theta[0] + theta[1]) / 2, intensity[0] + intensity[1]}};
  else
    peaks = {{theta[0], intensity[0]}, {theta[1], intensity[1]}};
  const fixture::DirectProfile gauss{0, 0, 0, c.w};
  const std::vector<double> reference =
      fixture::DirectPowderSum({setup.pattern->Get2ThetaMin(), setup.pattern->Get2ThetaStep(),
                                static_cast<long>(setup.pattern->GetNbPoint())},
                               {}, spectrum, gauss, peaks);
  double largest = 0, worst = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    largest = std::max(largest, reference[i]);
    worst = std::max(worst, std::fabs(calc(static_cast<long>(i)) - reference[i]));
  }
  // The phase's angles are floats: a peak may sit a few roundings of its 2theta,
  // 4e-8 rad, off, which changes its values by up to 1.43 x 4e-8 / FWHM of its
  // height. A peak drawn at the wrong place is ten times further off.
  EXPECT_LT(worst, 2 * 1.43 * 4e-8 / std::sqrt(double{c.w}) * largest);
}

INSTANTIATE_TEST_SUITE_P(
    Separations, ClosePair,
    testing::Values(CloseCase{"HalfAPercentOfTheWidth", 0.005f, 1e-6f, 0.005, false, true},
                    CloseCase{"TwoPercentOfTheWidth", 0.005f, 1e-6f, 0.02, false, false},
                    CloseCase{"TenPercentOfTheWidth", 0.005f, 1e-6f, 0.1, false, false},
                    CloseCase{"TubeHalfAPercentOfTheWidth", 0.005f, 1e-6f, 0.005, true, true},
                    CloseCase{"TubeTwoPercentOfTheWidth", 0.005f, 1e-6f, 0.02, true, false},
                    CloseCase{"NarrowerThanTheStepHalfAPercentOfTheStep", 0.02f, 1e-8f, 0.005, false, true},
                    CloseCase{"NarrowerThanTheStepTwoPercentOfTheStep", 0.02f, 1e-8f, 0.02, false, false},
                    CloseCase{"OneUntilTheWidthNarrows", 0.005f, 1e-8f, 0.05, false, false, 1e-6f},
                    CloseCase{"TwoUntilTheWidthGrows", 0.005f, 1e-6f, 0.005, false, true, 1e-8f}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// A synchrotron pattern of a monoclinic sugar-sized cell (P 21, 0.7 Angstrom,
// 3 to 27 degrees, FWHM 0.02 degrees, ten points per FWHM) holds many pairs of
// reflections 0.005 to 0.02 degrees apart, a quarter of a FWHM to one: each is
// drawn at its own position. Against the direct sum of every reflection, its
// angle from the cell.
TEST(SynchrotronPattern, CloseReflectionsAreEachAtTheirOwnPosition) {
  constexpr double kWavelength = 0.69968, kBeta = 109.75 * kPi / 180;
  const double cellLengths[3] = {7.94, 21.59, 4.82};
  const float cell[6] = {7.94f, 21.59f, 4.82f, 1.5707964f, static_cast<float>(kBeta), 1.5707964f};
  auto crystal = fixture::MakeAtomCrystal(
      cell, "P21", {{"C", 0.12f, 0.05f, 0.31f}, {"C", 0.27f, 0.11f, 0.42f}, {"C", 0.41f, 0.17f, 0.21f},
                    {"C", 0.56f, 0.21f, 0.66f}, {"O", 0.08f, 0.27f, 0.83f}, {"O", 0.71f, 0.33f, 0.12f},
                    {"O", 0.35f, 0.39f, 0.57f}, {"O", 0.93f, 0.45f, 0.74f}});
  const float fwhm = 0.02f * kDegree;
  for (const bool approximations : {false, true}) {
    SCOPED_TRACE(approximations ? "with approximations" : "exact");
    PowderSetup setup(*crystal, 3, 0.002f, 12000, static_cast<float>(kWavelength));
    PowderPatternDiffraction& phase = *setup.phase;
    SetProfile(phase, 0, 0, 0, fwhm * fwhm);
    Quietly([&] { phase.BeginOptimization(approximations); });
    const CrystVector<float>& calc = setup.Calc();

    std::vector<fixture::DirectReflection> reflections;
    const double sinBeta = std::sin(kBeta), cosBeta = std::cos(kBeta);
    for (long r = 0; r < phase.GetNbReflBelowMaxSinThetaOvLambda(); ++r) {
      const double h = phase.GetH()(r), k = phase.GetK()(r), l = phase.GetL()(r);
      const double a = cellLengths[0], b = cellLengths[1], c = cellLengths[2];
      const double inverseD2 =
          (h * h / (a * a) + l * l / (c * c) - 2 * h * l * cosBeta / (a * c)) / (sinBeta * sinBeta) + k * k / (b * b);
      reflections.push_back({std::asin(kWavelength * std::sqrt(inverseD2) / 2), phase.GetIhkl()(r)});
    }
    ASSERT_GT(reflections.size(), 200u);
    long nbClosePair = 0;
    for (size_t r = 0; r + 1 < reflections.size(); ++r) {
      const double apart = 2 * (reflections[r + 1].theta - reflections[r].theta) / kDegree;
      if (apart >= 0.005 && apart <= 0.02) ++nbClosePair;
    }
    ASSERT_GE(nbClosePair, 20);
    const std::vector<double> reference = fixture::DirectPowderSum(
        {setup.pattern->Get2ThetaMin(), setup.pattern->Get2ThetaStep(), static_cast<long>(setup.pattern->GetNbPoint())},
        {}, {false, kWavelength}, {0, 0, 0, double{fwhm} * fwhm}, reflections);
    EXPECT_LT(fixture::DirectRwp(calc, reference), 1e-3);
    phase.EndOptimization();
  }
}

// Grids that start later or end earlier hold the same values where they
// overlap the full one: a window clipped at the first point keeps its
// alignment, one clipped at the last point keeps its left part, and a
// reflection whose window starts past the last point adds nothing.
TEST_F(Phase, WindowsAreClippedAtBothEnds) {
  PowderSetup full(*crystal, 24, 0.01f, 3000);   // 24 to 54 degrees
  PowderSetup late(*crystal, 27, 0.01f, 2700);   // 27 to 54: (111) at 27.36 is cut
  PowderSetup early(*crystal, 24, 0.01f, 2050);  // 24 to 44.5: (220) at 45.5 cut, (311) at 53.9 beyond
  // Peaks are sampled at the grid's own positions: the late grid starts on a
  // point of the full one, not 2.7e-8 rad away from it as 27 degrees would.
  late.pattern->SetPowderPatternPar(full.TwoTheta(300), full.pattern->Get2ThetaStep(), 2700);
  for (PowderSetup* s : {&full, &late, &early}) {
    SetProfile(*s->phase, 2, 0, 0, 3e-5f);  // constant width: one window for all three grids
    SetList(*s->phase, {{1, 1, 1}, {2, 0, 0}, {2, 2, 0}, {3, 1, 1}});
  }
  ASSERT_EQ(full.phase->GetProfileHalfWidth(), late.phase->GetProfileHalfWidth());
  ASSERT_EQ(full.phase->GetProfileHalfWidth(), early.phase->GetProfileHalfWidth());
  const CrystVector<float>& f = full.Calc();
  const CrystVector<float>& l = late.Calc();
  const CrystVector<float>& e = early.Calc();
  for (long i = 0; i < l.GetSize(); ++i) ASSERT_NEAR(l(i), f(i + 300), 1e-6 * f.Max()) << i;
  for (long i = 0; i < e.GetSize(); ++i) ASSERT_NEAR(e(i), f(i), 1e-6 * f.Max()) << i;
  EXPECT_GT(e(e.GetSize() - 1), 0);
}

// With U = V = W = 0 the width is its floor, 1e-5 rad: a single column whose
// value is the profile at the reflection's offset from its grid point.
TEST_F(Phase, VanishingWidthGivesOnePointPeaks) {
  PowderSetup setup(*crystal, 20, 0.02f, 4000);
  SetProfile(*setup.phase, 1, 0, 0, 0);  // a Gaussian that narrow vanishes at any offset
  const CrystVector<float>& calc = setup.Calc();
  EXPECT_EQ(setup.phase->GetProfileHalfWidth(), 0);
  EXPECT_FLOAT_EQ(setup.phase->Fwhm(0.3f), 1e-5f);
  long nonZero = 0;
  for (long i = 0; i < calc.GetSize(); ++i) {
    ASSERT_TRUE(std::isfinite(calc(i)));
    nonZero += calc(i) != 0;
  }
  EXPECT_GT(nonZero, 5);
  EXPECT_LE(nonZero, setup.phase->GetNbRefl());
}

TEST_F(Phase, ApproximationsHalveTheWindow) {
  PowderSetup setup(*crystal, 20, 0.01f, 6000);
  SetProfile(*setup.phase, 2, 0, 0, 4e-6f);
  setup.Calc();
  const long whole = setup.phase->GetProfileHalfWidth();
  Quietly([&] { setup.phase->BeginOptimization(true); });
  setup.Calc();
  EXPECT_EQ(setup.phase->GetProfileHalfWidth(), static_cast<long>(2.5 * std::sqrt(4e-6f) / (0.01f * kDegree)));
  EXPECT_LT(setup.phase->GetProfileHalfWidth(), whole);
  Quietly([&] { setup.phase->EndOptimization(); });
  setup.Calc();
  EXPECT_EQ(setup.phase->GetProfileHalfWidth(), whole);
}

// Each interval spans +-2 FWHM about the corrected position; with no width the
// floor of the profiles is used, so the bounds stay defined.
TEST_F(Phase, BraggLimitsSpanTwoWidthsEachSide) {
  PowderSetup setup(*crystal, 20, 0.01f, 6000);
  Par(*setup.pattern, "2Theta0").SetValue(0.002f);
  struct Case {
    float u, v, w;
  };
  for (const Case& c : {Case{1e-5f, -2e-6f, 4e-6f}, Case{0, 0, 0}, Case{-1e-4f, 0, 0}}) {
    SetProfile(*setup.phase, 2, c.u, c.v, c.w);
    const CrystVector<long>*min = nullptr, *max = nullptr;
    Quietly([&] { setup.phase->GetBraggLimits(min, max); });
    ASSERT_NE(min, nullptr);
    ASSERT_EQ(min->GetSize(), setup.phase->GetNbRefl());
    ASSERT_EQ(max->GetSize(), setup.phase->GetNbRefl());
    for (long r = 0; r < setup.phase->GetNbRefl(); ++r) {
      const float theta = setup.phase->GetTheta()(r);
      const float h = std::sqrt(std::max(c.u * theta * theta + c.v * theta + c.w, 1e-10f));
      EXPECT_EQ((*min)(r), setup.pattern->Get2ThetaCorrPixel(2 * theta - 2 * h)) << r;
      EXPECT_EQ((*max)(r), setup.pattern->Get2ThetaCorrPixel(2 * theta + 2 * h)) << r;
      EXPECT_LE((*min)(r), (*max)(r));
    }
  }
}

// With a tube the interval reaches from K-alpha1 - 2 FWHM to K-alpha2 + 2 FWHM,
// each line placed by Bragg's law at its own wavelength: at high angles the
// K-alpha2 line lies further from the mean position than two widths.
TEST_F(Phase, BraggLimitsOfATubeHoldBothLines) {
  PowderSetup setup(*crystal, 80, 0.01f, 8000);  // 80 to 160 degrees
  setup.pattern->SetWavelength("Cu", 0.5f);
  SetProfile(*setup.phase, 2, 0, 0, 1e-7f);  // FWHM 0.018 degree
  const CrystVector<long>*min = nullptr, *max = nullptr;
  Quietly([&] { setup.phase->GetBraggLimits(min, max); });
  const Quillmar::Radiation& radiation = setup.pattern->GetRadiation();
  const double mean = radiation.GetWavelength()(0), ratio = radiation.GetXRayTubeAlpha2Alpha1Ratio();
  const double alpha1 = mean - radiation.GetXRayTubeDeltaLambda() * ratio / (1 + ratio);
  const double alpha2 = alpha1 + radiation.GetXRayTubeDeltaLambda();
  const float h = std::sqrt(1e-7f);
  long outsideTheMeanInterval = 0;
  for (long r = 0; r < setup.phase->GetNbRefl(); ++r) {
    const double sine = std::sin(double{setup.phase->GetTheta()(r)});
    if (alpha2 / mean * sine >= 1) continue;
    const float tth1 = static_cast<float>(2 * std::asin(alpha1 / mean * sine));
    const float tth2 = static_cast<float>(2 * std::asin(alpha2 / mean * sine));
    EXPECT_EQ((*min)(r), setup.pattern->Get2ThetaCorrPixel(tth1 - 2 * h)) << r;
    EXPECT_EQ((*max)(r), setup.pattern->Get2ThetaCorrPixel(tth2 + 2 * h)) << r;
    outsideTheMeanInterval += tth2 > 2 * setup.phase->GetTheta()(r) + 2 * h;
  }
  EXPECT_GT(outsideTheMeanInterval, 5);
}

TEST_F(Phase, AnEmptyGridGivesAnEmptyPattern) {
  PowderSetup setup(*crystal, 20, 0.02f, 4000);
  setup.Calc();
  setup.pattern->SetPowderPatternPar(20 * kDegree, 0, 4000);
  EXPECT_EQ(setup.Calc().GetSize(), 4000);
  EXPECT_FLOAT_EQ(setup.Calc().Max(), 0);
  setup.pattern->SetPowderPatternPar(20 * kDegree, 0.02f * kDegree, 0);
  EXPECT_EQ(setup.Calc().GetSize(), 0);
  const CrystVector<long>*min = nullptr, *max = nullptr;
  Quietly([&] { setup.phase->GetBraggLimits(min, max); });
  EXPECT_EQ(min->GetSize(), setup.phase->GetNbRefl());
}

TEST_F(Phase, RepeatedRequestsRecomputeNothing) {
  PowderSetup setup(*crystal, 20, 0.02f, 4000);
  setup.Calc();
  const Quillmar::RefinableObjClock clock = setup.phase->GetClockPowderPatternCalc();
  setup.Calc();
  EXPECT_FALSE(setup.phase->GetClockPowderPatternCalc() > clock);
  crystal->GetScatterer(1).SetX(0.49f);
  setup.Calc();
  EXPECT_TRUE(setup.phase->GetClockPowderPatternCalc() > clock);
}

TEST_F(Phase, WithoutAParentThereIsNoRadiation) {
  PowderPatternDiffraction phase;
  EXPECT_THROW(phase.GetRadiation(), QuillmarException);
  phase.SetCrystal(*crystal);
  EXPECT_NO_THROW(phase.Prepare());
}

// ---- Each input of a cache, changed alone, against a computation from scratch ----

struct Settings {
  int radiationType = 1;
  bool tube = false;  // the tube's data are set
  int spectrum = 0;   // the option, written last
  float ratio = 0.5f;
  float deltaLambda = 0;  // 0: the tube's own
  float tthMax = 70;
  int texturePhases = 0;
  float zeroShift = 0;
};

class PhaseCaches : public Phase {
 protected:
  static void Apply(PowderSetup& setup, const Settings& s) {
    Quillmar::Radiation& radiation = setup.pattern->GetRadiation();
    // The tube data written in place, as the window fields do: the mean
    // wavelength stays that of the ratio 0.5.
    if (s.tube) {
      setup.pattern->SetWavelength("Cu", 0.5f);
      if (s.ratio != 0.5f) radiation.GetXRayTubeAlpha2Alpha1Ratio() = s.ratio;
      if (s.deltaLambda != 0) radiation.GetXRayTubeDeltaLambda() = s.deltaLambda;
    }
    radiation.GetWavelengthTypeOption().SetChoice(s.spectrum);
    setup.pattern->SetRadiationType(s.radiationType);
    setup.pattern->SetPowderPatternPar(20 * kDegree, 0.01f * kDegree, static_cast<long>((s.tthMax - 20) / 0.01f));
    Par(*setup.pattern, "2Theta0").SetValue(s.zeroShift);
    for (int p = 0; p < s.texturePhases; ++p)
      Quietly([&] { setup.phase->GetTexture().AddPhase(0.5f, 0.6f, 1, 1, 0); });
  }
  // A new pattern and phase built with the settings from the start.
  CrystVector<float> Fresh(const Settings& s) {
    PowderSetup setup(*crystal, 20, 0.01f, 5000);
    Apply(setup, s);
    Quietly([&] { setup.phase->Prepare(); });
    return setup.Calc();
  }
  static void ExpectSame(const CrystVector<float>& cached, const CrystVector<float>& fresh, const char* what) {
    ASSERT_EQ(cached.GetSize(), fresh.GetSize()) << what;
    const float scale = fresh.Max();
    ASSERT_GT(scale, 0) << what;
    for (long i = 0; i < fresh.GetSize(); ++i) ASSERT_NEAR(cached(i), fresh(i), 1e-5 * scale) << what << " " << i;
  }
};

TEST_F(PhaseCaches, EachInputChangedAloneGivesTheFreshResult) {
  PowderSetup setup(*crystal, 20, 0.01f, 5000);
  Settings s;
  Apply(setup, s);
  Quietly([&] { setup.phase->Prepare(); });
  const auto step = [&](const char* what, const auto& change) {
    change();
    Quietly([&] { setup.phase->Prepare(); });
    const CrystVector<float> cached = setup.Calc();
    ExpectSame(cached, Fresh(s), what);
  };
  Quillmar::Radiation& radiation = setup.pattern->GetRadiation();
  step("start", [] {});
  step("neutrons", [&] { setup.pattern->SetRadiationType(s.radiationType = 0); });
  step("X-rays", [&] { setup.pattern->SetRadiationType(s.radiationType = 1); });
  step("tube", [&] {
    s.tube = true;
    s.spectrum = 1;
    setup.pattern->SetWavelength("Cu", 0.5f);
  });
  step("zero shift", [&] { Par(*setup.pattern, "2Theta0").SetValue(s.zeroShift = 0.01f * kDegree / 3); });
  step("ratio", [&] { radiation.GetXRayTubeAlpha2Alpha1Ratio() = s.ratio = 0.3f; });
  step("wavelength difference", [&] { radiation.GetXRayTubeDeltaLambda() = s.deltaLambda = 0.01f; });
  step("one line", [&] {
    s.spectrum = 0;
    radiation.GetWavelengthTypeOption().SetChoice(0);
  });
  step("range", [&] {
    s.tthMax = 100;
    setup.pattern->SetPowderPatternPar(20 * kDegree, 0.01f * kDegree, 8000);
  });
  step("texture", [&] {
    s.texturePhases = 1;
    Quietly([&] { setup.phase->GetTexture().AddPhase(0.5f, 0.6f, 1, 1, 0); });
  });
}

// Back to monochromatic by the spectrum option alone:
// the placements of the lines must follow without any other clock moving.
TEST_F(PhaseCaches, SpectrumOptionAloneChangesThePattern) {
  PowderSetup setup(*crystal, 20, 0.01f, 5000);
  setup.pattern->SetWavelength("Cu", 0.5f);
  SetProfile(*setup.phase, 0, 0, 0, 1e-7f);  // lines narrower than their distance
  const CrystVector<float> tube = setup.Calc();
  setup.pattern->GetRadiation().GetWavelengthTypeOption().SetChoice(0);
  const CrystVector<float> mono = setup.Calc();
  float difference = 0;
  for (long i = 0; i < tube.GetSize(); ++i) difference = std::max(difference, std::fabs(tube(i) - mono(i)));
  EXPECT_GT(difference, 0.1f * mono.Max());
}

}  // namespace
