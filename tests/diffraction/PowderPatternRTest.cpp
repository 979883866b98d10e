#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "tests/diffraction/PowderPatternFixtures.h"

using namespace Quillmar;
using fixture::AddPhase;
using fixture::Indices;
using fixture::kDegToRad;
using fixture::MakePattern;
using fixture::Peak;
using fixture::Vector;

namespace {

// The last valid index is 199, and the clipped interval cases below have it written into their
// expected bounds, so this length cannot change without them.
constexpr long kN = 200;

// Sums over the points a predicate selects, in double, for comparison.
struct Sums {
  // Given a single phase c, the scale that minimises the sum of (scale * c - o)^2 is co / cc. R is
  // then sqrt(dd / oo) and Rw is sqrt(wdd / woo).
  double co = 0, cc = 0, oo = 0, dd = 0, wdd = 0, woo = 0;
};
// Call this after the fit: dd and wdd read the calculated pattern with the scales it has at that
// moment, while co and cc depend only on c, the data and the background.
Sums SumsOver(const PowderPattern& pattern, const CrystVector<float>& c, const std::function<bool(long)>& selected,
              const CrystVector<float>* background = nullptr) {
  Sums s;
  const CrystVector<float>& o = pattern.GetPowderPatternObs();
  const CrystVector<float>& w = pattern.GetPowderPatternWeight();
  const CrystVector<float>& calc = pattern.GetPowderPatternCalc();
  for (long i = 0; i < o.GetSize(); ++i) {
    if (!selected(i)) continue;
    // The background is taken out of the cross term only. The sums oo and woo keep the full
    // observed values, as the denominators of the R factors do.
    const double target = o(i) - (background ? (*background)(i) : 0);
    s.co += c(i) * target;
    s.cc += c(i) * c(i);
    s.oo += o(i) * o(i);
    s.dd += (calc(i) - o(i)) * (calc(i) - o(i));
    s.wdd += w(i) * (calc(i) - o(i)) * (calc(i) - o(i));
    s.woo += w(i) * o(i) * o(i);
  }
  return s;
}

const auto kAll = [](long) { return true; };

// Observed: three peaks and a slope, noisy enough that no scale fits exactly.
CrystVector<float> Observed() {
  CrystVector<float> obs(kN);
  // The offset of 5 and the squared sine keep each observed value at 5 or more, so no point has a
  // zero count.
  for (long i = 0; i < kN; ++i) obs(i) = 5 + 0.02f * i + 3 * std::sin(0.7f * i) * std::sin(0.7f * i);
  obs += Peak(kN, 40, 3, 700);
  obs += Peak(kN, 120, 4, 300);
  return obs;
}

// The first two peaks sit on the observed ones with height ratios 700 / 100 = 7 and 300 / 50 = 6,
// and the third has no observed counterpart. The best scale is therefore a compromise and R stays
// above zero.
CrystVector<float> PhasePattern() {
  CrystVector<float> c = Peak(kN, 40, 3, 100);
  c += Peak(kN, 120, 4, 50);
  c += Peak(kN, 160, 2, 20);
  return c;
}

TEST(PowderPatternR, BestScaleForROverThePointsAndRIsThenSmallest) {
  auto pattern = MakePattern(10, 0.05f, Observed());
  const CrystVector<float> c = PhasePattern();
  AddPhase(*pattern, "phase", c);
  pattern->FitScaleFactorForR();
  const Sums s = SumsOver(*pattern, c, kAll);
  // The tolerance is relative, one part in 10000 of the expected scale.
  EXPECT_NEAR(pattern->GetScaleFactor(0), s.co / s.cc, 1e-4 * s.co / s.cc);
  const float best = pattern->R();
  EXPECT_NEAR(best, std::sqrt(s.dd / s.oo), 1e-5);
  // Kept before the loop because SetScaleFactor overwrites it. Both trial scales, 1 % below and 1
  // % above, are taken from the fitted value, and a minimum must lie between them.
  const float scale = pattern->GetScaleFactor(0);
  for (const float factor : {0.99f, 1.01f}) {
    pattern->SetScaleFactor(0, scale * factor);
    EXPECT_GT(pattern->R(), best);
  }
}

TEST(PowderPatternR, BestScaleForRwUsesTheWeights) {
  auto pattern = MakePattern(10, 0.05f, Observed());
  const CrystVector<float> c = PhasePattern();
  AddPhase(*pattern, "phase", c);
  pattern->FitScaleFactorForRw();
  // SumsOver leaves co and cc unweighted, so the weighted cross and square sums of this fit are
  // taken here.
  double cwo = 0, cwc = 0;
  for (long i = 0; i < kN; ++i) {
    cwo += pattern->GetPowderPatternWeight()(i) * c(i) * pattern->GetPowderPatternObs()(i);
    cwc += pattern->GetPowderPatternWeight()(i) * c(i) * c(i);
  }
  EXPECT_NEAR(pattern->GetScaleFactor(0), cwo / cwc, 1e-4 * cwo / cwc);
  const Sums s = SumsOver(*pattern, c, kAll);
  EXPECT_NEAR(pattern->Rw(), std::sqrt(s.wdd / s.woo), 1e-5);
}

TEST(PowderPatternR, BackgroundIsTakenOutOfTheFitButNotOutOfR) {
  auto pattern = MakePattern(10, 0.05f, Observed());
  CrystVector<float> background(kN);
  for (long i = 0; i < kN; ++i) background(i) = 5 + 0.02f * i;
  // Added as not scalable, so it takes index 0 but no part in the fit as an unknown. The phase's
  // scale is hence read at index 1.
  AddPhase(*pattern, "background", background, false);
  const CrystVector<float> c = PhasePattern();
  AddPhase(*pattern, "phase", c);
  pattern->FitScaleFactorForR();
  const Sums s = SumsOver(*pattern, c, kAll, &background);
  EXPECT_NEAR(pattern->GetScaleFactor(1), s.co / s.cc, 1e-4 * s.co / s.cc);
  EXPECT_NEAR(pattern->R(), std::sqrt(s.dd / s.oo), 1e-5);
}

TEST(PowderPatternR, FittedPatternIsCorrectedInPlaceAsARecomputationWouldGiveIt) {
  auto pattern = MakePattern(10, 0.05f, Observed());
  CrystVector<float> flat(kN);
  flat = 3;
  AddPhase(*pattern, "background", flat, false);
  AddPhase(*pattern, "a", Peak(kN, 40, 3, 100));
  AddPhase(*pattern, "b", Peak(kN, 120, 4, 50));
  pattern->GetCostFunctionValue(0);
  // A copy is needed here: with a reference, as used for the second reading, the pattern would be
  // compared with itself and the test could not fail.
  const CrystVector<float> corrected = pattern->GetPowderPatternCalc();
  // Summing again with the fitted scales gives the same pattern.
  pattern->SetScaleFactor(1, pattern->GetScaleFactor(1));
  const CrystVector<float>& summed = pattern->GetPowderPatternCalc();
  // The 1 in the tolerance keeps it from vanishing where the pattern is small. On the flat
  // background of 3 it allows 0.004.
  for (long i = 0; i < kN; ++i) EXPECT_NEAR(corrected(i), summed(i), 1e-3 * (1 + summed(i)));
}

// A new phase starts at scale 1, where its pattern may reach 5e8 counts
// against observed peaks of a few thousand over a background of 200. Whatever
// the scale a fit starts from, the pattern it leaves is the background plus the
// phase at the fitted scale, to the rounding of that sum, and every cost
// function gives the value it gives when it starts at the fitted scale.
TEST(PowderPatternR, AFitFromAFarScaleLeavesThePatternAFreshSumWouldGive) {
  // The phase peak reaches 100 * 5e6 = 5e8, where neighbouring floats are 32 apart. At scale 1 a
  // background of 220 under that peak can be off by up to 16 once added in float, and merely
  // subtracting the excess phase afterwards would leave that error in the pattern.
  CrystVector<float> phase = PhasePattern();
  phase *= 5e6f;
  CrystVector<float> background(kN), obs = Observed();
  for (long i = 0; i < kN; ++i) background(i) = 200 + 0.5f * static_cast<float>(i);
  obs *= 10;
  obs += background;
  struct Fit {
    float cost, scale;
    double worstDeviation;  // of the pattern from the fresh sum, in roundings of that sum
  };
  // Each call builds its own pattern, so nothing cached by one fit can help or disturb the next.
  const auto fitFrom = [&](unsigned int id, float startingScale) {
    auto pattern = MakePattern(10, 0.05f, obs);
    AddPhase(*pattern, "background", background, false);
    AddPhase(*pattern, "phase", phase).SetLimits(Indices({25, 100, 150}), Indices({55, 140, 170}));
    pattern->SetScaleFactor(1, startingScale);
    // Braced initialisers are evaluated from left to right, so the cost function has run its fit
    // before the scale is read. Swapping the first two members would record the starting scale
    // instead.
    Fit fit{pattern->GetCostFunctionValue(id), pattern->GetScaleFactor(1), 0};
    const CrystVector<float>& calc = pattern->GetPowderPatternCalc();
    for (long i = 0; i < kN; ++i) {
      // Both terms are widened to double before the sum, so the reference carries no float
      // rounding of its own. It is at least 200 everywhere, which makes the division below well
      // defined.
      const double fresh = double{background(i)} + double{fit.scale} * phase(i);
      fit.worstDeviation = std::max(fit.worstDeviation, std::fabs(calc(i) - fresh) / (FLT_EPSILON * fresh));
    }
    return fit;
  };
  for (unsigned int id = 0; id < 4; ++id) {
    SCOPED_TRACE(id);
    const float fitted = fitFrom(id, 1).scale;
    // Makes sure the starting scale 1 is at least 10000 times too large. Without that gap the
    // starts below would not test a far scale.
    ASSERT_LT(fitted, 1e-4f);
    // Starting at the scale already fitted leaves almost nothing to correct, so this run gives the
    // values the far starts have to match.
    const Fit reference = fitFrom(id, fitted);
    EXPECT_LE(reference.worstDeviation, 4);
    for (const float start : {1.0f, 1e-3f, 1e3f}) {
      const Fit fit = fitFrom(id, start);
      EXPECT_NEAR(fit.cost, reference.cost, 1e-6f) << "start " << start;
      EXPECT_LE(fit.worstDeviation, 4) << "start " << start;
    }
  }
}

TEST(PowderPatternR, TwoPhasesAreFittedTogether) {
  const CrystVector<float> a = Peak(kN, 40, 3, 100);
  CrystVector<float> b = Peak(kN, 120, 4, 50);
  b += Peak(kN, 45, 3, 30);  // overlaps a, so the two scales are coupled
  CrystVector<float> obs(kN);
  // An exact combination without noise, so the true scales are 2 and 3 and the cost can come down
  // to nearly zero.
  for (long i = 0; i < kN; ++i) obs(i) = 2 * a(i) + 3 * b(i);
  for (int id = 0; id < 4; ++id) {
    SCOPED_TRACE(id);
    auto pattern = MakePattern(10, 0.05f, obs);
    fixture::StandInPhase& phaseA = AddPhase(*pattern, "a", a);
    fixture::StandInPhase& phaseB = AddPhase(*pattern, "b", b);
    // Two unknown scales need at least two interval sums. The ranges 20 to 60 and 30 to 60
    // overlap, and under the halving rule tested further down they become 20 to 45 and 46 to 60,
    // which with 100 to 140 makes three.
    phaseA.SetLimits(Indices({20}), Indices({60}));
    phaseB.SetLimits(Indices({30, 100}), Indices({60, 140}));
    EXPECT_LT(pattern->GetCostFunctionValue(id), 0.01f);
    EXPECT_NEAR(pattern->GetScaleFactor(0), 2, 0.02);
    EXPECT_NEAR(pattern->GetScaleFactor(1), 3, 0.02);
  }
}

TEST(PowderPatternR, FitsThatCannotGiveAScaleKeepThePreviousOnes) {
  for (int id = 0; id < 4; ++id) {
    SCOPED_TRACE(id);
    // No scalable component: nothing to fit.
    auto backgroundOnly = MakePattern(10, 0.05f, Observed());
    AddPhase(*backgroundOnly, "background", PhasePattern(), false);
    EXPECT_NO_THROW(backgroundOnly->GetCostFunctionValue(id));

    // Two identical phases: a singular system.
    auto twins = MakePattern(10, 0.05f, Observed());
    fixture::StandInPhase& a = AddPhase(*twins, "a", PhasePattern());
    fixture::StandInPhase& b = AddPhase(*twins, "b", PhasePattern());
    a.SetLimits(Indices({20, 100}), Indices({60, 140}));
    b.SetLimits(Indices({20, 100}), Indices({60, 140}));
    // Two different values, neither of them 1, show that each scale is kept and that the two are
    // not reset, averaged or swapped.
    twins->SetScaleFactor(0, 2);
    twins->SetScaleFactor(1, 3);
    EXPECT_NO_THROW(twins->GetCostFunctionValue(id));
    EXPECT_EQ(twins->GetScaleFactor(0), 2);
    EXPECT_EQ(twins->GetScaleFactor(1), 3);

    // A phase that is all zero, and one anticorrelated with the data.
    for (const float sign : {0.0f, -1.0f}) {
      // With sign 0 the sum of squares is zero and the scale would be 0 / 0. With sign -1 the
      // cross term is negative and so is the best scale. In both cases the fit is dropped and 7
      // stays.
      CrystVector<float> c = PhasePattern();
      c *= sign;
      auto pattern = MakePattern(10, 0.05f, Observed());
      AddPhase(*pattern, "phase", c).SetLimits(Indices({20}), Indices({60}));
      pattern->SetScaleFactor(0, 7);
      const float cost = pattern->GetCostFunctionValue(id);
      // The cost is still worked out, with the kept scale, and must not become a NaN or an
      // infinity.
      EXPECT_TRUE(std::isfinite(cost));
      EXPECT_EQ(pattern->GetScaleFactor(0), 7);
    }
  }
}

TEST(PowderPatternR, ExcludedRegionsLeaveTheirPointsOut) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> regions;  // degrees
    std::function<bool(long)> selected;            // point i at 5 + 0.05 i degrees
  };
  // The bound 6.025 degrees lies 20.5 steps from 5 and 7.975 lies 59.5 steps away. Both round
  // down, so points 20 to 59 are left out and point 60 is used again. In the nested case the end
  // of the inner region must not let points of the outer one back in, and in the overlapping case
  // shared points must be skipped once.
  const std::vector<Case> cases = {
      // bounds half-way between points, so that rounding cannot move them
      {"from 0 to 10 degrees", {{0, 9.975f}}, [](long i) { return i >= 100; }},
      {"wholly past the points", {{20, 30}}, kAll},
      {"nested", {{6.025f, 7.975f}, {6.525f, 7.025f}}, [](long i) { return i < 20 || i >= 60; }},
      {"overlapping", {{6.025f, 7.025f}, {6.525f, 7.975f}}, [](long i) { return i < 20 || i >= 60; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pattern = MakePattern(5, 0.05f, Observed());
    const CrystVector<float> phase = PhasePattern();
    AddPhase(*pattern, "phase", phase);
    for (const auto& [min, max] : c.regions) pattern->AddExcludedRegion(min * kDegToRad, max * kDegToRad);
    pattern->FitScaleFactorForR();
    const Sums s = SumsOver(*pattern, phase, c.selected);
    EXPECT_NEAR(pattern->GetScaleFactor(0), s.co / s.cc, 1e-4 * s.co / s.cc);
    EXPECT_NEAR(pattern->R(), std::sqrt(s.dd / s.oo), 1e-5);
    const Sums w = SumsOver(*pattern, phase, c.selected);
    EXPECT_NEAR(pattern->Rw(), std::sqrt(w.wdd / w.woo), 1e-5);
  }
}

TEST(PowderPatternR, RFollowsTheUsedPointsAndANewRegion) {
  auto pattern = MakePattern(5, 0.05f, Observed());
  const CrystVector<float> phase = PhasePattern();
  AddPhase(*pattern, "phase", phase);
  // Runs a fit before the region exists, so that whatever R keeps from this evaluation has to be
  // brought up to date afterwards. The scale is not fitted again in this test.
  pattern->GetCostFunctionValue(0);
  pattern->AddExcludedRegion(6.025f * kDegToRad, 7.975f * kDegToRad);
  const Sums s = SumsOver(*pattern, phase, [](long i) { return i < 20 || i >= 60; });
  EXPECT_NEAR(pattern->R(), std::sqrt(s.dd / s.oo), 1e-5);
  pattern->SetWavelength(1.0f);
  // With a wavelength of 1 the limit is just the sine of half the diffraction angle. The angle of
  // 9.025 degrees is 80.5 steps from 5, which gives 80 used points, 0 to 79, on top of the region
  // already set.
  pattern->SetMaxSinThetaOvLambda(std::sin(9.025f * kDegToRad / 2));  // points below 9.025 degrees
  const Sums used = SumsOver(*pattern, phase, [](long i) { return i < 20 || (i >= 60 && i < 80); });
  EXPECT_NEAR(pattern->R(), std::sqrt(used.dd / used.oo), 1e-5);
}

// ---- Integration intervals

struct IntervalCase {
  // Shown by SCOPED_TRACE when a case fails.
  const char* what;
  std::vector<long> min, max;                    // from the phases
  std::vector<std::pair<float, float>> regions;  // in points, turned into angles
  // Both bounds are inclusive, and the intervals come out in ascending order whatever order the
  // phase gave them in.
  std::vector<long> mergedMin, mergedMax;
};

TEST(PowderPatternR, IntervalsAreMergedClippedAndCutByRegions) {
  // Ranges 90 to 110 and 100 to 120 share 100 to 110, so the first ends at the middle, 105, and
  // the second starts at 106. With 12 to 14 inside 10 to 40 the first ends at (12 + 40) / 2 = 26
  // and the second, now 27 to 14, is empty and dropped. Clipping comes before splitting: 150 to
  // 210 and 195 to 260 are first cut at 199, so they part at (195 + 199) / 2 = 197.
  const std::vector<IntervalCase> cases = {
      {"overlap split halfway", {100, 10}, {110, 30}, {}, {10, 100}, {30, 110}},
      {"overlap of 100 to 110", {90, 100}, {110, 120}, {}, {90, 106}, {105, 120}},
      {"touching intervals share a point", {10, 20}, {20, 30}, {}, {10, 20}, {20, 30}},
      {"swallowed interval", {10, 12}, {40, 14}, {}, {10}, {26}},
      {"clipped to the points", {-5, 150, 195}, {3, 210, 260}, {}, {0, 150, 198}, {3, 197, 199}},
      {"wholly outside", {-20, 200}, {-1, 220}, {}, {}, {}},
      {"inside a region", {10, 50}, {20, 60}, {{45, 65}}, {10}, {20}},
      {"crossing the lower bound", {10, 50}, {20, 60}, {{55, 65}}, {10, 50}, {20, 55}},
      {"crossing the upper bound", {10, 50}, {20, 60}, {{45, 55}}, {10, 55}, {20, 60}},
      {"covering the region", {10, 50}, {20, 60}, {{52, 55}}, {10, 50}, {20, 60}},
      {"two regions", {10, 30, 50}, {20, 40, 60}, {{5, 15}, {45, 55}}, {15, 30, 55}, {20, 40, 60}},
  };
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(c.what);
    CrystVector<float> obs(kN);
    // With every count equal to 1, the integrated observed value of an interval is its number of
    // points, which checks the summation together with the bounds.
    obs = 1;
    auto pattern = MakePattern(10, 0.05f, obs);
    CrystVector<long> min(static_cast<long>(c.min.size())), max(static_cast<long>(c.max.size()));
    for (std::size_t k = 0; k < c.min.size(); ++k) {
      min(k) = c.min[k];
      max(k) = c.max[k];
    }
    AddPhase(*pattern, "phase", obs).SetLimits(min, max);
    // The half step keeps rounding from moving a bound to the next point. An interval that crosses
    // a region keeps the region's edge point, so 50 to 60 against 55 to 65 becomes 50 to 55, while
    // one that holds a whole region is left uncut.
    for (const auto& [a, b] : c.regions)
      pattern->AddExcludedRegion((10 + (a + 0.5f) * 0.05f) * kDegToRad, (10 + (b + 0.5f) * 0.05f) * kDegToRad);
    pattern->PrepareIntegratedRfactor();
    const CrystVector<long>& mergedMin = pattern->GetIntegratedPatternMin();
    const CrystVector<long>& mergedMax = pattern->GetIntegratedPatternMax();
    // Must stop the test on a mismatch, because the loop indexes the merged vectors by the
    // expected length.
    ASSERT_EQ(mergedMin.GetSize(), static_cast<long>(c.mergedMin.size()));
    for (std::size_t k = 0; k < c.mergedMin.size(); ++k) {
      EXPECT_EQ(mergedMin(k), c.mergedMin[k]) << k;
      EXPECT_EQ(mergedMax(k), c.mergedMax[k]) << k;
      EXPECT_EQ(pattern->GetIntegratedObs()(k), c.mergedMax[k] - c.mergedMin[k] + 1);
    }
  }
}

TEST(PowderPatternR, IntervalsAreRebuiltWhenTheirInputsChange) {
  CrystVector<float> obs(kN);
  obs = 1;
  auto pattern = MakePattern(10, 0.05f, obs);
  fixture::StandInPhase& phase = AddPhase(*pattern, "phase", obs);
  phase.SetLimits(Indices({10, 50}), Indices({20, 60}));
  pattern->PrepareIntegratedRfactor();
  ASSERT_EQ(pattern->GetIntegratedPatternMin().GetSize(), 2);
  // A copy of the clock, which stays at this moment while the pattern's own clock may move on. A
  // second preparation with unchanged inputs must not click it.
  const RefinableObjClock prepared = pattern->GetClockIntegratedFactorsPrep();
  pattern->PrepareIntegratedRfactor();
  EXPECT_FALSE(pattern->GetClockIntegratedFactorsPrep() > prepared);

  // A new excluded region.
  pattern->AddExcludedRegion((10 + 45 * 0.05f) * kDegToRad, (10 + 65 * 0.05f) * kDegToRad);
  // The region runs from about point 45 to 65 and swallows the interval 50 to 60, which leaves
  // only 10 to 20.
  pattern->PrepareIntegratedRfactor();
  EXPECT_EQ(pattern->GetIntegratedPatternMin().GetSize(), 1);
  // New limits of the phase.
  phase.SetLimits(Indices({100}), Indices({120}));
  pattern->PrepareIntegratedRfactor();
  EXPECT_EQ(pattern->GetIntegratedPatternMin()(0), 100);
  // Fewer used points.
  pattern->SetWavelength(1.0f);
  // The limit falls 110.5 steps from the start, so 110 points are used and the last one is 109.
  // The interval 100 to 120 is clipped there.
  pattern->SetMaxSinThetaOvLambda(std::sin((10 + 110.5f * 0.05f) * kDegToRad / 2));
  pattern->PrepareIntegratedRfactor();
  EXPECT_EQ(pattern->GetIntegratedPatternMax()(0), 109);
}

TEST(PowderPatternR, IntegratedWeightsUseTheFlooredSigmas) {
  auto pattern = MakePattern(10, 0.05f, Vector({0, 4, 10000, 100, 100, 0, 0}));
  // The intervals are points 0 to 1, 3 to 4 and 5 to 6. The count of 10000 at point 2 lies in none
  // of them, so its variance appears in none of the expected weights.
  AddPhase(*pattern, "phase", Vector({1, 1, 1, 1, 1, 1, 1})).SetLimits(Indices({0, 3, 5}), Indices({1, 4, 6}));
  pattern->PrepareIntegratedRfactor();
  const CrystVector<float>& w = pattern->GetIntegratedWeight();
  ASSERT_EQ(w.GetSize(), 3);
  // Sigmas 0 and 2, floored at 0.1.
  EXPECT_FLOAT_EQ(w(0), 1 / (0.01f + 4));
  // Each weight is the inverse of the summed variances: two counts of 100 have sigma 10 each,
  // which gives 1 / (100 + 100).
  EXPECT_FLOAT_EQ(w(1), 1 / 200.0f);
  EXPECT_FLOAT_EQ(w(2), 1 / 0.02f);
  EXPECT_EQ(pattern->GetIntegratedObs()(1), 200);

  // No sigma at all: each point weighs 1, as the point weights do.
  auto noSigma = MakePattern(10, 0.05f, Vector({0, 0, 0}));
  AddPhase(*noSigma, "phase", Vector({1, 1, 1})).SetLimits(Indices({0}), Indices({2}));
  noSigma->PrepareIntegratedRfactor();
  EXPECT_FLOAT_EQ(noSigma->GetIntegratedWeight()(0), 1 / 3.0f);
}

// Counts so small that the inverse of their variance overflows a float, and an
// excluded region reaching far past the grid: every weight stays finite and the
// region's end is an index far outside the grid, not an overflow.
TEST(PowderPatternR, TinySigmasAndRegionsFarOffTheGridStayFinite) {
  // The variance equals the count, and 1 / 1e-40 = 1e40 is beyond the largest float, about 3.4e38.
  auto pattern = MakePattern(10, 0.05f, Vector({1e-40f, 1e-40f, 1e-40f}));
  AddPhase(*pattern, "phase", Vector({1, 1, 1})).SetLimits(Indices({0}), Indices({2}));
  pattern->PrepareIntegratedRfactor();
  ASSERT_EQ(pattern->GetIntegratedWeight().GetSize(), 1);
  EXPECT_TRUE(std::isfinite(pattern->GetIntegratedWeight()(0)));
  EXPECT_GT(pattern->GetIntegratedWeight()(0), 0);
  // The start is 1.2 steps into the grid, so the first point is still used. The end, in radians,
  // is about 1e33 steps away, far more than a long can hold, and has to be bounded before it
  // becomes an index.
  pattern->AddExcludedRegion(10.06f * kDegToRad, 1e30f);
  EXPECT_TRUE(std::isfinite(pattern->GetCostFunctionValue(1)));
}

TEST(PowderPatternR, IntegratedFitsAndFactorsUseTheIntervalSums) {
  CrystVector<float> background(kN);
  background = 4;
  const CrystVector<float> c = PhasePattern();
  const std::vector<long> min = {25, 100, 150}, max = {55, 140, 170};
  for (const bool weighted : {false, true}) {
    SCOPED_TRACE(weighted);
    auto pattern = MakePattern(10, 0.05f, Observed());
    AddPhase(*pattern, "background", background, false);
    AddPhase(*pattern, "phase", c).SetLimits(Indices({25, 100, 150}), Indices({55, 140, 170}));
    // Evaluated before the sums below, since they read the calculated pattern that this fit leaves
    // behind.
    const float cost = pattern->GetCostFunctionValue(weighted ? 3 : 2);
    double ao = 0, aa = 0;
    std::vector<double> calcSums, obsSums, weights;
    for (std::size_t k = 0; k < min.size(); ++k) {
      double a = 0, o = 0, g = 0, variance = 0, calc = 0;
      for (long i = min[k]; i <= max[k]; ++i) {
        a += c(i);
        o += pattern->GetPowderPatternObs()(i);
        g += background(i);
        variance += pattern->GetPowderPatternObsSigma()(i) * pattern->GetPowderPatternObsSigma()(i);
        calc += pattern->GetPowderPatternCalc()(i);
      }
      const double w = weighted ? 1 / variance : 1;
      // The background sum g is taken from the observed sum for the scale only. The denominator
      // further down uses the full observed sums, just as in the point by point case.
      ao += w * a * (o - g);
      aa += w * a * a;
      calcSums.push_back(calc);
      obsSums.push_back(o);
      weights.push_back(w);
    }
    EXPECT_NEAR(pattern->GetScaleFactor(1), ao / aa, 1e-4 * ao / aa);
    double num = 0, den = 0;
    for (std::size_t k = 0; k < min.size(); ++k) {
      num += weights[k] * (calcSums[k] - obsSums[k]) * (calcSums[k] - obsSums[k]);
      den += weights[k] * obsSums[k] * obsSums[k];
    }
    EXPECT_NEAR(cost, std::sqrt(num / den), 1e-5);
    // Asking for the factor directly must give the cost again from the pattern already fitted.
    EXPECT_FLOAT_EQ(weighted ? pattern->IntegratedRw() : pattern->IntegratedR(), cost);
  }
}

// Bringing a phase up to date walks all its caches: a cost function does it
// once per evaluation and then reads the values it has.
TEST(PowderPatternR, ACostEvaluationBringsEachComponentUpToDateOnce) {
  auto pattern = MakePattern(10, 0.05f, Observed());
  CrystVector<float> background(kN);
  background = 4;
  fixture::StandInPhase& flat = AddPhase(*pattern, "background", background, false);
  fixture::StandInPhase& phase = AddPhase(*pattern, "phase", PhasePattern());
  phase.SetLimits(Indices({25, 100}), Indices({55, 140}));
  pattern->AddExcludedRegion(12 * kDegToRad, 13 * kDegToRad);
  for (unsigned int id = 0; id < 4; ++id) {
    SCOPED_TRACE(id);
    // A first evaluation settles everything that depends on the limits, the region and the choice
    // of cost function, so that the counts below belong to one ordinary repeat.
    pattern->GetCostFunctionValue(id);
    phase.SetPattern(PhasePattern());
    const int before = phase.mNbCalc, backgroundBefore = flat.mNbCalc;
    pattern->GetCostFunctionValue(id);
    EXPECT_EQ(phase.mNbCalc - before, 1);
    EXPECT_EQ(flat.mNbCalc - backgroundBefore, 1);
  }
}

TEST(PowderPatternR, CostFunctionsAndTheLeastSquaresInterface) {
  auto pattern = MakePattern(10, 0.05f, Observed());
  AddPhase(*pattern, "phase", PhasePattern());
  ASSERT_EQ(pattern->GetNbCostFunction(), 4u);
  // Names and descriptions are compared character by character, spacing and spelling included.
  const char* names[] = {"Best R", "Best Rw", "Best R, integrated", "Best Rw,integrated"};
  const char* descriptions[] = {"unweighted R-factor (best scale)", "weigthed R-factor (best scale)",
                                "unweighted R-factor (best scale), integrated",
                                "weigthed R-factor (best scale), integrated"};
  for (unsigned int id = 0; id < 4; ++id) {
    EXPECT_EQ(pattern->GetCostFunctionName(id), names[id]);
    EXPECT_EQ(pattern->GetCostFunctionDescription(id), descriptions[id]);
  }
  const float cost = pattern->GetCostFunctionValue(1);
  EXPECT_FLOAT_EQ(cost, pattern->Rw());
  const std::vector<std::pair<std::function<void()>, std::string>> outOfRange = {
      {[&] { pattern->GetCostFunctionValue(4); }, "RefinableObj::GetCostFunctionValue(): Not Found !"},
      {[&] { pattern->GetCostFunctionName(4); }, "RefinableObj::GetCostFunctionName(): Not Found !"},
      {[&] { pattern->GetCostFunctionDescription(4); }, "RefinableObj::GetCostFunctionDescription(): Not Found !"},
  };
  for (const auto& [call, message] : outOfRange) {
    // The capture starts before the call because the message is printed on the way to the throw.
    // EXPECT_THROW catches the int, so the captured text is always collected before the next
    // round.
    testing::internal::CaptureStdout();
    EXPECT_THROW(call(), int);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(message), std::string::npos);
  }
  EXPECT_EQ(pattern->GetNbLSQFunction(), 1u);
  // Addresses are compared, not values: the least squares interface must return the pattern's own
  // vectors and not copies of them.
  EXPECT_EQ(&pattern->GetLSQCalc(0), &pattern->GetPowderPatternCalc());
  EXPECT_EQ(&pattern->GetLSQObs(0), &pattern->GetPowderPatternObs());
  EXPECT_EQ(&pattern->GetLSQWeight(0), &pattern->GetPowderPatternWeight());
}

// ---- A million points

// The oracle: the best scale and the R factors of one phase over a background,
// every sum taken in double from the pattern's own float data.
struct LargeCase {
  static constexpr long kNbPoint = 1000000;
  static constexpr long kExcludedFirst = 500000, kExcludedLast = 500999;
  std::unique_ptr<PowderPattern> pattern;
  CrystVector<float> phase, background;

  LargeCase() : phase(kNbPoint), background(kNbPoint) {
    CrystVector<float> obs(kNbPoint);
    for (long i = 0; i < kNbPoint; ++i) {
      const float x = static_cast<float>(i);
      // Squared here and once more in the phase, this gives a fourth power of the sine: narrow
      // peaks between 10 and 3010 with low stretches between them. The index itself is exact in a
      // float up to 2^24, well above a million.
      const float peaks = std::sin(0.0137f * x) * std::sin(0.0137f * x);
      phase(i) = 10 + 3000 * peaks * peaks;
      background(i) = 200 - 1e-4f * x;
      // Observed: 2.5 x the phase over the background, off by up to 10 %.
      obs(i) = background(i) + 2.5f * phase(i) * (1 + 0.1f * std::sin(0.71f * x));
    }
    pattern = MakePattern(10, 1e-4f, obs);
    AddPhase(*pattern, "background", background, false);
    AddPhase(*pattern, "phase", phase);
    // Points kExcludedFirst .. kExcludedLast, bounds half-way between points.
    pattern->AddExcludedRegion((10 + (kExcludedFirst + 0.5) * 1e-4) * kDegToRad,
                               (10 + (kExcludedLast + 0.5) * 1e-4) * kDegToRad);
  }
  static bool Selected(long i) { return i < kExcludedFirst || i > kExcludedLast; }

  // Scale, then R, over the points, as the cost functions 0 and 1 give them.
  std::pair<double, double> PointFit(bool weighted) const {
    const CrystVector<float>& o = pattern->GetPowderPatternObs();
    const CrystVector<float>& w = pattern->GetPowderPatternWeight();
    // Double is needed for these totals. The sum of squares reaches about 2.5e12, where
    // neighbouring floats are 262144 apart, so a float total would lose a term such as 100^2 =
    // 10000 completely.
    double cross = 0, square = 0;
    for (long i = 0; i < kNbPoint; ++i) {
      if (!Selected(i)) continue;
      const double wi = weighted ? w(i) : 1;
      cross += wi * phase(i) * (o(i) - static_cast<double>(background(i)));
      square += wi * phase(i) * static_cast<double>(phase(i));
    }
    const double scale = cross / square;
    double num = 0, den = 0;
    for (long i = 0; i < kNbPoint; ++i) {
      if (!Selected(i)) continue;
      const double wi = weighted ? w(i) : 1;
      // Uses the scale found here rather than the pattern's calculated values, so the expected
      // factor does not depend on the fit being tested.
      const double d = scale * phase(i) + background(i) - o(i);
      num += wi * d * d;
      den += wi * o(i) * static_cast<double>(o(i));
    }
    return {scale, std::sqrt(num / den)};
  }

  // The same over intervals of 81 points every 100 (the phase's limits); the
  // ten inside the excluded region are dropped.
  static constexpr long kNbInterval = kNbPoint / 100;
  void SetIntervals() {
    CrystVector<long> min(kNbInterval), max(kNbInterval);
    for (long k = 0; k < kNbInterval; ++k) {
      // Neighbouring intervals are 19 points apart and the last one ends at 999990, so none is
      // split or clipped and IntervalFit can use the same bounds unchanged.
      min(k) = 100 * k + 10;
      max(k) = 100 * k + 90;
    }
    static_cast<fixture::StandInPhase&>(pattern->GetPowderPatternComponent(1)).SetLimits(min, max);
  }
  std::pair<double, double> IntervalFit(bool weighted) const {
    const CrystVector<float>& o = pattern->GetPowderPatternObs();
    const CrystVector<float>& sigma = pattern->GetPowderPatternObsSigma();
    std::vector<double> a, obs, g, w;
    for (long k = 0; k < kNbInterval; ++k) {
      // Looking at the two ends is enough, as no interval straddles the region: number 4999 ends
      // at 499990, numbers 5000 to 5009 lie inside, and number 5010 starts at 501010.
      if (!Selected(100 * k + 10) || !Selected(100 * k + 90)) continue;
      double ak = 0, ok = 0, gk = 0, variance = 0;
      for (long i = 100 * k + 10; i <= 100 * k + 90; ++i) {
        ak += phase(i);
        ok += o(i);
        gk += background(i);
        variance += sigma(i) * static_cast<double>(sigma(i));
      }
      // The four vectors grow together, so one index refers to the same interval in all of them.
      a.push_back(ak), obs.push_back(ok), g.push_back(gk), w.push_back(weighted ? 1 / variance : 1);
    }
    double cross = 0, square = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
      cross += w[k] * a[k] * (obs[k] - g[k]);
      square += w[k] * a[k] * a[k];
    }
    const double scale = cross / square;
    double num = 0, den = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
      const double d = scale * a[k] + g[k] - obs[k];
      num += w[k] * d * d;
      den += w[k] * obs[k] * obs[k];
    }
    return {scale, std::sqrt(num / den)};
  }
};

TEST(PowderPatternR, AMillionPointsAreFittedAndComparedToFloatPrecision) {
  LargeCase c;
  c.SetIntervals();
  for (unsigned int id = 0; id < 4; ++id) {
    SCOPED_TRACE(c.pattern->GetCostFunctionName(id));
    const bool weighted = id % 2 == 1;
    const auto [scale, r] = id < 2 ? c.PointFit(weighted) : c.IntervalFit(weighted);
    // Puts the scale back so that each cost function has to find it from 1, not from the result of
    // the one before.
    c.pattern->SetScaleFactor(1, 1);
    const float cost = c.pattern->GetCostFunctionValue(id);
    // One part in a million is about eight float roundings, so even a small loss of precision in
    // the summation fails here.
    EXPECT_NEAR(c.pattern->GetScaleFactor(1), scale, 1e-6 * scale);
    EXPECT_NEAR(cost, r, 1e-5 * r);
    // The factor asked for on its own reads the fitted pattern alike.
    const float again = id == 0 ? c.pattern->R() : id == 1 ? c.pattern->Rw() : id == 2 ? c.pattern->IntegratedR()
                                                                                        : c.pattern->IntegratedRw();
    EXPECT_FLOAT_EQ(again, cost);
  }
}

}  // namespace
