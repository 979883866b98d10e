/*
 * Checks how a powder pattern background is interpolated from its points, and what happens to its
 * points, parameters and cached curve when it is edited, fed from a file or given bad input. The
 * tests that compute a curve put the background on a small grid in which index i stands for i
 * degrees, so expected values can be read off as straight-line arithmetic. Points are set or
 * imported first, then the curve is requested, which brings it up to date. The refusal tests
 * compare the state afterwards with the state before the throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "diffraction/PowderPatternBackground.h"
#include "diffraction/ScatteringData.h"
#include "refinable/QuillmarException.h"
#include "tests/diffraction/PowderPatternFixtures.h"
#include "tests/support/TestPaths.h"

using namespace Quillmar;
using fixture::kDegToRad;
using fixture::Vector;

namespace {

std::string WriteFile(const std::string& name, const std::string& text) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file, so a caller can import it at once. Binary mode keeps the line ends exactly as given.
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

// A pattern from 0 to 30 degrees by 1 degree holding one background.
struct BackgroundOnGrid {
  BackgroundOnGrid() : background(new PowderPatternBackground) {
    // 31 points, not 30, because both 0 and 30 degrees are on the grid.
    pattern.SetPowderPatternPar(0, 1 * kDegToRad, 31);
    pattern.AddPowderPatternComponent(*background);
  }
  void SetPoints(std::initializer_list<float> degrees, std::initializer_list<float> intensities) {
    CrystVector<float> tth = Vector(degrees);
    // SetInterpolationPoints takes radians; tests that call it directly must convert for
    // themselves.
    tth *= kDegToRad;
    background->SetInterpolationPoints(tth, Vector(intensities));
  }
  PowderPattern pattern;
  PowderPatternBackground* background;
};

TEST(PowderPatternBackground, NewBackgroundIsLinearEmptyAndNeverScaled) {
  PowderPatternBackground background;
  EXPECT_EQ(background.GetClassName(), "PowderPatternBackground");
  EXPECT_EQ(background.GetInterpolationModel(), PowderPatternBackground::kLinear);
  EXPECT_EQ(background.GetNbBackgroundPoint(), 0);
  EXPECT_EQ(background.GetMaxSinThetaOvLambda(), 10);
  EXPECT_FALSE(background.IsScalable());
  CrystVector<long> dummy;
  // Both pointers start non-null, so finding nullptr afterwards proves that GetBraggLimits wrote
  // to them.
  const CrystVector<long>* min = &dummy;
  const CrystVector<long>* max = &dummy;
  background.GetBraggLimits(min, max);
  EXPECT_EQ(min, nullptr);
  EXPECT_EQ(max, nullptr);
}

// The two points give a slope of 10 per degree, so the line must run from 0 at 0 degrees to 300 at
// 30.
TEST(PowderPatternBackground, LinearSegmentsExtendBeyondTheEndPoints) {
  BackgroundOnGrid grid;
  grid.SetPoints({10, 20}, {100, 200});
  const CrystVector<float>& values = grid.background->GetPowderPatternCalc();
  ASSERT_EQ(values.GetSize(), 31);
  for (long i = 0; i <= 30; ++i) EXPECT_NEAR(values(i), 10.0f * i, 1e-3) << i;
}

// The spike of 500 lies wholly between 10 and 11 degrees. Grid point 11 must use the segment from
// 10.8 to 30; staying on an earlier segment would give a value far from 0.
TEST(PowderPatternBackground, SegmentsFollowPointsCloserThanTheGridStep) {
  BackgroundOnGrid grid;
  // 10.2, 10.5 and 10.8 all lie between two grid points.
  grid.SetPoints({0, 10.2f, 10.5f, 10.8f, 30}, {0, 0, 500, 0, 0});
  const CrystVector<float>& values = grid.background->GetPowderPatternCalc();
  EXPECT_NEAR(values(10), 0, 1e-3);
  EXPECT_NEAR(values(11), 0, 1e-3);
  EXPECT_NEAR(values(20), 0, 1e-3);
}

TEST(PowderPatternBackground, NoPointGivesZeroAndOnePointAConstant) {
  BackgroundOnGrid grid;
  // Computing the empty curve first also makes the single point below prove that a new point
  // replaces a cached result.
  EXPECT_EQ(grid.background->GetPowderPatternCalc().GetSize(), 31);
  EXPECT_EQ(grid.background->GetPowderPatternCalc().MaxAbs(), 0);
  grid.SetPoints({12}, {42});
  for (const float v : grid.background->GetPowderPatternCalc()) EXPECT_EQ(v, 42);
}

TEST(PowderPatternBackground, PointsAreSortedAndTwoAtOneAngleAreRefused) {
  BackgroundOnGrid grid;
  grid.SetPoints({20, 10}, {200, 100});
  EXPECT_NEAR(grid.background->GetBackgroundPoint2Theta()(0), 10 * kDegToRad, 1e-7);
  EXPECT_EQ(grid.background->GetBackgroundPointIntensity()(0), 100);
  EXPECT_NEAR(grid.background->GetPowderPatternCalc()(30), 300, 1e-3);

  // A copy taken after the valid points were set, so any later tick can only come from the refused
  // calls.
  const RefinableObjClock before = grid.background->GetClockBackgroundPoint();
  testing::internal::CaptureStdout();
  // The equal angles are not neighbours in the input, so comparing adjacent values before sorting
  // would miss them. The next two calls cover unequal lengths and an angle that is not a number.
  EXPECT_THROW(grid.SetPoints({10, 15, 10}, {1, 2, 3}), QuillmarException);
  EXPECT_THROW(grid.background->SetInterpolationPoints(Vector({0.1f, 0.2f}), Vector({1})), QuillmarException);
  EXPECT_THROW(grid.background->SetInterpolationPoints(Vector({0.1f, std::nanf("")}), Vector({1, 2})),
               QuillmarException);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(grid.background->GetNbBackgroundPoint(), 2);
  EXPECT_EQ(grid.background->GetNbPar(), 2);
  EXPECT_FALSE(grid.background->GetClockBackgroundPoint() > before);
}

// Eleven points take the index in the parameter name to two digits.
TEST(PowderPatternBackground, EachPointIsAFixedBackgroundParameter) {
  BackgroundOnGrid grid;
  grid.SetPoints({0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  ASSERT_EQ(grid.background->GetNbPar(), 11);
  const RefinablePar& eleventh = grid.background->GetPar(10);
  EXPECT_EQ(eleventh.GetName(), "Background_Point_10");
  // The parameter points at the stored intensity itself, so setting it changes the background's
  // own data.
  EXPECT_EQ(eleventh.GetPointer(), grid.background->GetBackgroundPointIntensity().GetData() + 10);
  EXPECT_EQ(eleventh.GetType(), &gpRefParTypeScattDataBackground.get());
  EXPECT_TRUE(eleventh.IsFixed());
  EXPECT_FALSE(eleventh.IsLimited());
  EXPECT_EQ(eleventh.GetMin(), 0);
  EXPECT_EQ(eleventh.GetMax(), 1000);
  // Moving a point recomputes the background.
  grid.background->GetPar(10).SetValue(41);
  EXPECT_NEAR(grid.background->GetPowderPatternCalc()(30), 41, 1e-3);
}

TEST(PowderPatternBackground, RecomputedWhenTheGridChanges) {
  BackgroundOnGrid grid;
  grid.SetPoints({10, 20}, {100, 200});
  // Fills the cache on the 31-point grid first; a stale curve would then show by its size.
  grid.background->CalcPowderPattern();
  grid.pattern.SetPowderPatternPar(5 * kDegToRad, 2 * kDegToRad, 3);
  const CrystVector<float>& values = grid.background->GetPowderPatternCalc();
  ASSERT_EQ(values.GetSize(), 3);
  // The new grid holds 5, 7 and 9 degrees, and 9 x 10 = 90.
  EXPECT_NEAR(values(2), 90, 1e-3);
}

TEST(PowderPatternBackground, SplinePassesThroughThePointsAndExtendsStraight) {
  BackgroundOnGrid grid;
  grid.SetPoints({5, 10, 20, 25}, {50, 80, 60, 90});
  grid.background->SetInterpolationModel(PowderPatternBackground::kSpline);
  const CrystVector<float>& values = grid.background->GetPowderPatternCalc();
  EXPECT_NEAR(values(5), 50, 1e-2);
  EXPECT_NEAR(values(10), 80, 1e-2);
  EXPECT_NEAR(values(20), 60, 1e-2);
  EXPECT_NEAR(values(25), 90, 1e-2);
  // Not the straight line between 10 and 20 degrees.
  EXPECT_GT(std::fabs(values(12) - 76), 1);
  // Beyond the ends, the end segments' lines: slopes 6 and 6 per degree.
  EXPECT_NEAR(values(0), 20, 1e-2);
  EXPECT_NEAR(values(30), 120, 1e-2);
  // The model is already the spline, not the default, so the last check tells an untouched setting
  // from one reset to linear.
  testing::internal::CaptureStdout();
  EXPECT_THROW(grid.background->SetInterpolationModel(2), QuillmarException);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(grid.background->GetInterpolationModel(), PowderPatternBackground::kSpline);
}

TEST(PowderPatternBackground, ImportReadsARealFileAndReplacesEverything) {
  BackgroundOnGrid grid;
  // Old points and the spline model are set so that leftovers would show: appending would give 65
  // points instead of 62.
  grid.SetPoints({1, 2, 3}, {4, 5, 6});
  grid.background->SetInterpolationModel(PowderPatternBackground::kSpline);
  testing::internal::CaptureStdout();
  grid.background->ImportUserBackground(RealDataFile("winplotr_Al2O3_background.bgr"));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Imported 62 background points"), std::string::npos);
  EXPECT_EQ(grid.background->GetNbBackgroundPoint(), 62);
  EXPECT_EQ(grid.background->GetNbPar(), 62);
  EXPECT_EQ(grid.background->GetPar(61).GetName(), "Background_Point_61");
  EXPECT_EQ(grid.background->GetInterpolationModel(), PowderPatternBackground::kLinear);

  // Going from 62 points to 2 shows that surplus parameters are removed. Angles in the file are in
  // degrees, so the curve again reaches 300 at 30.
  WriteFile("two.bgr", "10 100\n20 200\n");
  testing::internal::CaptureStdout();
  grid.background->ImportUserBackground("two.bgr");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(grid.background->GetNbPar(), 2);
  EXPECT_NEAR(grid.background->GetPowderPatternCalc()(30), 300, 1e-3);
}

TEST(PowderPatternBackground, BadFileIsRefusedAndTheBackgroundStaysAsItWas) {
  BackgroundOnGrid grid;
  grid.SetPoints({10, 20}, {100, 200});
  // The bad line follows a good one, so an import that stored points while reading would leave the
  // background half replaced.
  WriteFile("text.bgr", "10 100\n20 abc\n30 300\n");
  for (const char* file : {"text.bgr", "missing.bgr"}) {
    SCOPED_TRACE(file);
    testing::internal::CaptureStdout();
    EXPECT_THROW(grid.background->ImportUserBackground(file), QuillmarException);
    // The printed message must name the file that was refused.
    EXPECT_NE(testing::internal::GetCapturedStdout().find(file), std::string::npos);
    EXPECT_EQ(grid.background->GetNbBackgroundPoint(), 2);
    EXPECT_EQ(grid.background->GetNbPar(), 2);
    EXPECT_NEAR(grid.background->GetPowderPatternCalc()(30), 300, 1e-3);
  }
}

}  // namespace
