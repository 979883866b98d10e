#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/ScatteringData.h"
#include "refinable/QuillmarException.h"
#include "tests/diffraction/PowderPatternFixtures.h"

using namespace Quillmar;
using fixture::AddPhase;
using fixture::kDegToRad;
using fixture::MakePattern;
using fixture::Vector;

namespace {

// A background component holding one constant value, as the pattern sees it.
fixture::StandInPhase& AddConstantBackground(PowderPattern& pattern, const std::string& name, long n, float value) {
  CrystVector<float> values(n);
  values = value;
  // The last argument marks the component as not scalable, so it gets no scale parameter and is
  // counted in the background sum.
  return AddPhase(pattern, name, values, false);
}

TEST(PowderPattern, NewPatternIsEmptyRegisteredAndHasItsCorrections) {
  const long nbPatterns = gPowderPatternRegistry->GetNb();
  {
    // The inner scope ends the pattern's life before the final count, which shows that its
    // destructor takes it out of the registry.
    PowderPattern pattern;
    EXPECT_EQ(gPowderPatternRegistry->GetNb(), nbPatterns + 1);
    EXPECT_GE(gTopRefinableObjRegistry->Find(pattern), 0);
    EXPECT_EQ(pattern.GetClassName(), "PowderPattern");
    EXPECT_EQ(pattern.GetNbPoint(), 0u);
    EXPECT_EQ(pattern.GetMaxSinThetaOvLambda(), 10);
    EXPECT_EQ(pattern.GetSubObjRegistry().GetName(), "SubObjRegistry for a PowderPattern object");
    EXPECT_GE(pattern.GetSubObjRegistry().Find(pattern.GetRadiation()), 0);
    for (long i = 0; i < PowderPattern::kMaxNbComponent; ++i) EXPECT_EQ(pattern.GetScaleFactor(i), 1.0f);
    // An ASSERT rather than an EXPECT, because the loop below would index past the parameters if
    // there were fewer than three.
    ASSERT_EQ(pattern.GetNbPar(), 3);
    const char* names[] = {"2Theta0", "2ThetaDispl", "2ThetaTransp"};
    for (int i = 0; i < 3; ++i) {
      const RefinablePar& par = pattern.GetPar(i);
      EXPECT_EQ(par.GetName(), names[i]);
      EXPECT_TRUE(par.IsFixed());
      EXPECT_TRUE(par.IsLimited());
      EXPECT_FLOAT_EQ(par.GetMin(), -0.05f);
      EXPECT_FLOAT_EQ(par.GetMax(), 0.05f);
      // The factor is 180/pi: values are held in radians and shown in degrees, so the limit of
      // 0.05 appears as about 2.86 degrees.
      EXPECT_FLOAT_EQ(par.GetDisplayScale(), 57.29578f);
      EXPECT_EQ(par.GetType(), &gpRefParTypeScattDataCorrPos.get());
    }
    EXPECT_EQ(pattern.GetPowderPatternCalc().GetSize(), 0);
  }
  EXPECT_EQ(gPowderPatternRegistry->GetNb(), nbPatterns);
}

TEST(PowderPattern, DestructorDeletesItsComponents) {
  const long nbComponents = gPowderPatternComponentRegistry->GetNb();
  {
    auto pattern = MakePattern(10, 1, Vector({1, 2, 3}));
    AddPhase(*pattern, "phase", Vector({1, 1, 1}));
    // The pattern takes ownership of the component passed by reference, so it must come from new
    // and must not be deleted here as well.
    pattern->AddPowderPatternComponent(*new PowderPatternBackground);
    EXPECT_EQ(gPowderPatternComponentRegistry->GetNb(), nbComponents + 2);
  }
  EXPECT_EQ(gPowderPatternComponentRegistry->GetNb(), nbComponents);
}

TEST(PowderPattern, AddingAComponentMakesItASubObjectWithAScaleWhenScalable) {
  auto pattern = MakePattern(10, 1, Vector({1, 2, 3}));
  fixture::StandInPhase& background = AddConstantBackground(*pattern, "flat", 3, 5);
  fixture::StandInPhase& phase = AddPhase(*pattern, "quartz", Vector({1, 1, 1}));
  EXPECT_EQ(phase.GetParentPowderPattern(), pattern.get());
  EXPECT_EQ(background.GetParentPowderPattern(), pattern.get());
  EXPECT_GE(pattern->GetSubObjRegistry().Find(phase), 0);
  EXPECT_GE(phase.GetClientRegistry().Find(*pattern), 0);
  ASSERT_EQ(pattern->GetNbPar(), 4);  // no scale for the background
  const RefinablePar& scale = pattern->GetPar(3);
  EXPECT_EQ(scale.GetName(), "Scale_quartz");
  // Slots follow the order of all components, not just the scalable ones. The background was added
  // first and holds slot 0 without using it, so the phase's parameter points at slot 1. It points
  // straight into the scale vector, whose storage therefore must not move while the parameter
  // exists.
  EXPECT_EQ(scale.GetPointer(), pattern->GetScaleFactorVector().GetData() + 1);
  EXPECT_EQ(scale.GetType(), &gpRefParTypeScaleFactor.get());
  EXPECT_TRUE(scale.IsFixed());
  EXPECT_FALSE(scale.IsLimited());
}

TEST(PowderPattern, TwentyFirstComponentIsRefusedAndChangesNothing) {
  auto pattern = MakePattern(10, 1, Vector({1, 2}));
  for (int i = 0; i < PowderPattern::kMaxNbComponent; ++i) AddPhase(*pattern, "p" + std::to_string(i), Vector({1, 1}));
  const long nbPar = pattern->GetNbPar();
  // A refused component stays with the caller, so a unique_ptr holds it and frees it at the end of
  // the test.
  auto extra = std::make_unique<fixture::StandInPhase>("extra");
  // Output is captured before the call because the refusal also prints a message naming the
  // component. Fetching the captured text ends the capture.
  testing::internal::CaptureStdout();
  EXPECT_THROW(pattern->AddPowderPatternComponent(*extra), QuillmarException);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("extra"), std::string::npos);
  EXPECT_EQ(pattern->GetNbPowderPatternComponent(), PowderPattern::kMaxNbComponent);
  EXPECT_EQ(pattern->GetNbPar(), nbPar);
  EXPECT_EQ(extra->GetParentPowderPattern(), nullptr);
  EXPECT_LT(pattern->GetSubObjRegistry().Find(*extra), 0);
}

TEST(PowderPattern, CalculatedPatternIsTheScaledSumAndBackgroundsAreSummedApart) {
  // No component: n zeros and no background sum.
  auto empty = MakePattern(10, 1, Vector({1, 2, 3}));
  EXPECT_EQ(empty->GetPowderPatternCalc().GetSize(), 3);
  EXPECT_EQ(empty->GetPowderPatternCalc().MaxAbs(), 0);
  EXPECT_EQ(empty->GetPowderPatternBackgroundCalc().GetSize(), 0);

  // A background added before a phase.
  auto pattern = MakePattern(10, 1, Vector({1, 2, 3}));
  AddPhase(*pattern, "bg", Vector({10, 20, 30}), false);
  AddPhase(*pattern, "phase", Vector({1, 2, 4}));
  // Index 1 is the phase, since the background took slot 0. The sums are 10 + 3*1 = 13, 20 + 3*2 =
  // 26 and 30 + 3*4 = 42.
  pattern->SetScaleFactor(1, 3);
  const CrystVector<float>& calc = pattern->GetPowderPatternCalc();
  EXPECT_EQ(calc(0), 13);
  EXPECT_EQ(calc(1), 26);
  EXPECT_EQ(calc(2), 42);
  const CrystVector<float>& background = pattern->GetPowderPatternBackgroundCalc();
  ASSERT_EQ(background.GetSize(), 3);
  EXPECT_EQ(background(2), 30);

  // Two backgrounds and no phase: both unscaled, and their sum is the pattern.
  auto twoBackgrounds = MakePattern(10, 1, Vector({1, 2, 3}));
  AddConstantBackground(*twoBackgrounds, "a", 3, 5);
  AddConstantBackground(*twoBackgrounds, "b", 3, 7);
  // If this scale were applied to the first background, each point would be 100*5 + 7 = 507
  // instead of 5 + 7 = 12.
  twoBackgrounds->SetScaleFactor(0, 100);
  for (long i = 0; i < 3; ++i) {
    EXPECT_EQ(twoBackgrounds->GetPowderPatternCalc()(i), 12);
    EXPECT_EQ(twoBackgrounds->GetPowderPatternBackgroundCalc()(i), 12);
  }
}

TEST(PowderPattern, SumIsRedoneOnlyWhenAScaleAComponentOrTheUsedCountChanged) {
  auto pattern = MakePattern(10, 1, Vector({1, 2, 3}));
  fixture::StandInPhase& phase = AddPhase(*pattern, "phase", Vector({1, 2, 3}));
  pattern->CalcPowderPattern();
  // Held by value: a reference could follow the pattern's own clock, and the comparison after the
  // second call would then prove nothing.
  const RefinableObjClock first = pattern->GetClockPowderPatternCalc();
  pattern->CalcPowderPattern();
  EXPECT_FALSE(pattern->GetClockPowderPatternCalc() > first);

  phase.SetPattern(Vector({2, 2, 2}));
  EXPECT_EQ(pattern->GetPowderPatternCalc()(0), 2);
  pattern->SetScaleFactor(0, 2);
  EXPECT_EQ(pattern->GetPowderPatternCalc()(0), 4);

  // A new component resets the clock even when it adds nothing.
  const RefinableObjClock beforeAdd = pattern->GetClockPowderPatternCalc();
  AddConstantBackground(*pattern, "zero", 3, 0);
  // The clock falls back below its earlier value, so the next calculation cannot take the old sum
  // as current.
  EXPECT_TRUE(pattern->GetClockPowderPatternCalc() < beforeAdd);
  pattern->CalcPowderPattern();
  EXPECT_TRUE(pattern->GetClockPowderPatternCalc() > beforeAdd);

  // A lower sin(theta)/lambda limit drops points without any component changing.
  pattern->SetWavelength(1.0f);
  // With a wavelength of 1 this limit is a 2theta of 11.5 degrees. On a grid starting at 10 with a
  // step of 1 that is pixel 1.5, truncated to 1, so only point 0 is used. It keeps 2*2 + 0 = 4 and
  // the others become zero.
  pattern->SetMaxSinThetaOvLambda(std::sin(11.5f * kDegToRad / 2));
  const CrystVector<float>& calc = pattern->GetPowderPatternCalc();
  EXPECT_EQ(pattern->GetNbPointUsed(), 1u);
  EXPECT_EQ(calc(0), 4);
  EXPECT_EQ(calc(1), 0);
  EXPECT_EQ(calc(2), 0);
}

TEST(PowderPattern, PointsPastTheUsedOnesAreKeptDuringARunAndZeroedOtherwise) {
  auto pattern = MakePattern(10, 1, Vector({1, 2, 3, 4}));
  fixture::StandInPhase& phase = AddPhase(*pattern, "phase", Vector({1, 1, 1, 1}));
  // Fills all four points with 1 before the limit is lowered, so that a kept value can be told
  // from a zeroed one.
  pattern->CalcPowderPattern();
  pattern->SetWavelength(1.0f);
  pattern->SetMaxSinThetaOvLambda(std::sin(11.5f * kDegToRad / 2));
  pattern->BeginOptimization();
  phase.SetPattern(Vector({5, 5, 5, 5}));
  const CrystVector<float>& during = pattern->GetPowderPatternCalc();
  EXPECT_EQ(during(0), 5);
  EXPECT_EQ(during(3), 1);  // left as it was
  pattern->EndOptimization();
  // Changing the component again forces a new sum, and it is this sum, made outside the run, that
  // clears the unused points.
  phase.SetPattern(Vector({6, 6, 6, 6}));
  EXPECT_EQ(pattern->GetPowderPatternCalc()(3), 0);
}

TEST(PowderPattern, ComponentsShorterThanTheGridAddNothingPastTheirEnd) {
  auto pattern = MakePattern(10, 1, Vector({1, 2, 3, 4}));
  // The short component comes first so that the size of the result has to come from the grid.
  // Point 1 is 2 + 1 = 3, while point 3 gets only the 1 of the full component.
  AddPhase(*pattern, "short", Vector({1, 2}));
  AddPhase(*pattern, "full", Vector({1, 1, 1, 1}));
  const CrystVector<float>& calc = pattern->GetPowderPatternCalc();
  ASSERT_EQ(calc.GetSize(), 4);
  EXPECT_EQ(calc(1), 3);
  EXPECT_EQ(calc(3), 1);
}

TEST(PowderPattern, TwoThetaCorrectionsMoveThePositions) {
  PowderPattern pattern;
  pattern.SetPowderPatternPar(10 * kDegToRad, 0.01f * kDegToRad, 10000);
  const float tth = 60 * kDegToRad;
  EXPECT_FLOAT_EQ(pattern.Get2ThetaCorr(tth), tth);
  pattern.GetPar(0).SetValue(0.01f);
  EXPECT_FLOAT_EQ(pattern.Get2ThetaCorr(tth), tth + 0.01f);
  // Each correction is set back to zero before the next is tried, so every expected value holds a
  // single term.
  pattern.GetPar(0).SetValue(0);
  const RefinableObjClock before = pattern.GetClock2ThetaCorr();
  pattern.GetPar(1).SetValue(0.01f);
  EXPECT_TRUE(pattern.GetClock2ThetaCorr() > before);
  // This term is divided by cos(theta), not cos(2theta): at 60 degrees it adds 0.01/cos(30), about
  // 0.01155. The third one is multiplied by sin(2theta) and adds about 0.00866.
  EXPECT_NEAR(pattern.Get2ThetaCorr(tth), tth + 0.01f / std::cos(30 * kDegToRad), 1e-6);
  pattern.GetPar(1).SetValue(0);
  pattern.GetPar(2).SetValue(0.01f);
  EXPECT_NEAR(pattern.Get2ThetaCorr(tth), tth + 0.01f * std::sin(tth), 1e-6);
  pattern.GetPar(2).SetValue(0);
  // Pixels truncate toward zero: up to one step below the first point is 0.
  EXPECT_EQ(pattern.Get2ThetaCorrPixel(10.015f * kDegToRad), 1);
  EXPECT_EQ(pattern.Get2ThetaCorrPixel(9.995f * kDegToRad), 0);
  EXPECT_EQ(pattern.Get2ThetaCorrPixel(9.985f * kDegToRad), -1);
  // Far off a grid of a tiny step, or with a step that is not a number: an
  // index far outside the grid, never an undefined conversion.
  pattern.SetPowderPatternPar(10 * kDegToRad, 1e-30f, 10);
  EXPECT_GT(pattern.Get2ThetaCorrPixel(tth), 1000000000L);
  EXPECT_LT(pattern.Get2ThetaCorrPixel(0), -1000000000L);
  pattern.SetPowderPatternPar(10 * kDegToRad, std::nanf(""), 10);
  // A step that is not a number gives a far negative index, so the position counts as lying before
  // the first point.
  EXPECT_LT(pattern.Get2ThetaCorrPixel(tth), -1000000000L);
}

TEST(PowderPattern, UsedPointsEndAtTheSinThetaOverLambdaLimit) {
  PowderPattern pattern;
  const long n = 13001;  // 5 to 135 degrees by 0.01
  pattern.SetPowderPatternPar(5 * kDegToRad, 0.01f * kDegToRad, n);
  pattern.SetWavelength(1.5418f);
  pattern.CalcNbPointUsed();
  // With the default limit, wavelength times limit is 15.418. No angle has a sine above 1, so
  // nothing is cut off.
  EXPECT_EQ(pattern.GetNbPointUsed(), static_cast<unsigned long>(n));  // default 10: every point

  pattern.SetMaxSinThetaOvLambda(0.5f);
  const RefinableObjClock before = pattern.GetClockNbPointUsed();
  pattern.CalcNbPointUsed();
  EXPECT_TRUE(pattern.GetClockNbPointUsed() > before);
  const float limit = 2 * std::asin(1.5418f * 0.5f);  // about 100.87 degrees
  // The count is the truncated pixel of the limit angle itself, here close to 9587.
  EXPECT_EQ(pattern.GetNbPointUsed(), static_cast<unsigned long>(pattern.Get2ThetaCorrPixel(limit)));
  EXPECT_NEAR(pattern.GetNbPointUsed(), (100.87 - 5) / 0.01, 2);

  // A limit below the first point uses nothing.
  pattern.SetMaxSinThetaOvLambda(0.01f);
  pattern.CalcNbPointUsed();
  // The limit is near 1.77 degrees, some 323 steps before the start. The negative pixel has to
  // become 0, as the count is unsigned and would otherwise wrap to a huge value.
  EXPECT_EQ(pattern.GetNbPointUsed(), 0u);
}

TEST(PowderPattern, DegenerateGridsComputeNothingAndNeverDivideByZero) {
  for (const float step : {0.0f, -0.01f, std::nanf("")}) {
    SCOPED_TRACE(step);
    PowderPattern pattern;
    pattern.SetPowderPatternPar(0.1f, step, 3);
    pattern.SetWavelength(1.5f);
    // Wavelength times limit is 0.45, below 1, so a real limit angle exists and the bad step
    // cannot be bypassed as it would be with the default limit.
    pattern.SetMaxSinThetaOvLambda(0.3f);
    AddPhase(pattern, "phase", Vector({1, 1, 1}));
    pattern.CalcNbPointUsed();
    EXPECT_EQ(pattern.GetNbPointUsed(), 0u);
    EXPECT_EQ(pattern.GetPowderPatternCalc().MaxAbs(), 0);
  }
  PowderPattern noPoints;
  AddPhase(noPoints, "phase", CrystVector<float>());
  EXPECT_EQ(noPoints.GetPowderPatternCalc().GetSize(), 0);
  EXPECT_EQ(noPoints.GetCostFunctionValue(1), 0);
  EXPECT_EQ(noPoints.GetCostFunctionValue(3), 0);
}

TEST(PowderPattern, ExcludedRegionsAreKeptSortedByTheirLowerBound) {
  PowderPattern pattern;
  pattern.AddExcludedRegion(0.5f, 0.6f);
  pattern.AddExcludedRegion(0.1f, 0.2f);
  // This region belongs between the two already stored, so both bounds have to be inserted at the
  // same place to stay paired.
  pattern.AddExcludedRegion(0.3f, 0.4f);
  ASSERT_EQ(pattern.GetExcludedRegionMin2Theta().GetSize(), 3);
  EXPECT_FLOAT_EQ(pattern.GetExcludedRegionMin2Theta()(0), 0.1f);
  EXPECT_FLOAT_EQ(pattern.GetExcludedRegionMax2Theta()(0), 0.2f);
  EXPECT_FLOAT_EQ(pattern.GetExcludedRegionMin2Theta()(2), 0.5f);
  EXPECT_FLOAT_EQ(pattern.GetExcludedRegionMax2Theta()(2), 0.6f);
}

TEST(PowderPattern, PrepareHandsTheLimitToEveryComponent) {
  auto pattern = MakePattern(10, 1, Vector({1, 2}));
  fixture::StandInPhase& a = AddPhase(*pattern, "a", Vector({1, 1}));
  fixture::StandInPhase& b = AddPhase(*pattern, "b", Vector({1, 1}), false);
  pattern->SetMaxSinThetaOvLambda(0.4f);
  EXPECT_EQ(a.mMaxSinThetaOvLambda, 0);  // only at the next Prepare
  pattern->Prepare();
  EXPECT_FLOAT_EQ(a.mMaxSinThetaOvLambda, 0.4f);
  // The background receives the limit too, although it is not scalable.
  EXPECT_FLOAT_EQ(b.mMaxSinThetaOvLambda, 0.4f);
  EXPECT_EQ(a.mNbPrepare, 1);
  EXPECT_EQ(b.mNbPrepare, 1);
}

TEST(PowderPattern, RadiationIsForwardedToItsMember) {
  PowderPattern pattern;
  pattern.SetWavelength(1.909f);
  EXPECT_FLOAT_EQ(pattern.GetWavelength(), 1.909f);
  // Set to 0 first, so that the 1 expected below must come from the call that names a tube.
  pattern.SetRadiationType(0);
  EXPECT_EQ(pattern.GetRadiation().GetRadiationType(), 0);
  pattern.SetWavelength("Cu", 0.5f);
  EXPECT_EQ(pattern.GetRadiation().GetWavelengthType(), 1);
  EXPECT_EQ(pattern.GetRadiation().GetRadiationType(), 1);
}

TEST(PowderPattern, GeneGroupsPutScalesTogetherAndCorrectionsTogether) {
  auto pattern = MakePattern(10, 1, Vector({1, 2}));
  AddPhase(*pattern, "a", Vector({1, 1}));
  AddPhase(*pattern, "b", Vector({1, 1}));
  // Parameters 3 and 4 are the scales, met first here.
  RefinableObj list(true);
  for (long i : {3L, 0L, 4L, 2L}) list.AddPar(&pattern->GetPar(i));
  // The parameters belong to the pattern, so this temporary list must not delete them.
  list.SetDeleteRefParInDestructor(false);
  CrystVector<unsigned int> groups(4);
  unsigned int first = 5;
  // Groups are written by position in the list, not by index in the pattern. The last argument is
  // both the first free number and the result: scales take 5, corrections take 6, and it comes
  // back as 7.
  pattern->GetGeneGroup(list, groups, first);
  EXPECT_EQ(groups(0), 5u);
  EXPECT_EQ(groups(2), 5u);
  EXPECT_EQ(groups(1), 6u);
  EXPECT_EQ(groups(3), 6u);
  EXPECT_EQ(first, 7u);
}

}  // namespace
