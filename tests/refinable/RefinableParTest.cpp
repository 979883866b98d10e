/*
 * Checks RefinablePar, a handle on a float that lives elsewhere, and RefObjOpt, a choice among
 * named options. Most parameter tests use the fixture's float and clock, so the effect of a call
 * is seen in the float itself and a change in the clock. The field tests install a fake window
 * factory and read its log to see when a field is made or destroyed. The factory is declared
 * before the parameters there, because a dying parameter still writes to that log through its
 * field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FakeWindows.h"
#include "refinable/QuillmarException.h"
#include "refinable/RefObjOpt.h"
#include "refinable/RefinablePar.h"

using namespace Quillmar;

namespace {

// A parameter over a float of the fixture, clicking the fixture's clock.
struct ParFixture : ::testing::Test {
  float value = 0;
  RefinableObjClock clock;
  // The result refers to the fixture's value, so two parameters made here share one float. The
  // constructor takes scale before period, the reverse of the order here.
  RefinablePar MakePar(float min, float max, bool limited, bool periodic, float period = 1, float scale = 1) {
    RefinablePar par("x", &value, min, max, gpRefParTypeQuillmar, 0, limited, false, true, periodic, scale, period);
    par.AssignClock(clock);
    return par;
  }
};

struct LimitCase {
  bool limited;
  bool periodic;
  float set;
  float expected;
};

}  // namespace

TEST_F(ParFixture, LimitRuleClampsWrapsOnceOrLeavesAlone) {
  // With the range 0 to 1 and period 1, wrapping shifts by one period at most: 2.5 becomes 1.5,
  // still out of range. Exactly 1 is not wrapped to 0. When both flags are set the limits win, so
  // 5 becomes 1.
  const LimitCase cases[] = {
      {false, true, 1.2f, 0.2f},  {false, true, 2.5f, 1.5f},  {false, true, -0.3f, 0.7f},
      {false, true, 1.0f, 1.0f},  {true, false, 5.0f, 1.0f},  {true, false, -1.0f, 0.0f},
      {true, true, 5.0f, 1.0f},   {true, true, -1.0f, 0.0f},  {false, false, -42.0f, -42.0f},
  };
  for (const LimitCase& c : cases) {
    RefinablePar par = MakePar(0, 1, c.limited, c.periodic);
    par.SetValue(c.set);
    EXPECT_FLOAT_EQ(value, c.expected) << "limited " << c.limited << " periodic " << c.periodic << " set " << c.set;
  }
  RefinablePar limited = MakePar(0, 1, true, false);
  limited.SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(value, 1.0f) << "a NaN is not <= max, so it takes the maximum";
  // The result 2 depends on the order of the checks: 1.5 is first cut to the maximum 1, then
  // raised to the minimum 2. The other way round would end at 1.
  RefinablePar inverted = MakePar(2, 1, true, false);
  inverted.SetValue(1.5f);
  EXPECT_EQ(value, 2.0f) << "with min > max the value ends at min";
}

TEST_F(ParFixture, FixedParameterIgnoresMutationButNotSetValue) {
  RefinablePar par = MakePar(0, 10, true, false);
  par.SetValue(3);
  par.SetIsFixed(true);
  const RefinableObjClock before = clock;
  par.Mutate(1);
  par.MutateTo(7);
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(clock > before);
  par.SetValue(4);
  EXPECT_EQ(value, 4);
  EXPECT_TRUE(clock > before);
}

TEST_F(ParFixture, NewParameterDefaultsFollowItsRange) {
  RefinablePar par = MakePar(0, 10, true, false);
  // The step is a hundredth of the range 0 to 10.
  EXPECT_FLOAT_EQ(par.GetGlobalOptimStep(), 0.1f);
  EXPECT_FLOAT_EQ(par.GetDerivStep(), 1e-5f);
  par.SetValue(12);  // sigma = max - min = 10 scales the limit cost, which is off by default
  EXPECT_EQ(par.GetLimitCost(), 0.0f);
  EXPECT_EQ(par.GetValueCost(), 0.0f);
}

TEST_F(ParFixture, DisplayLimitsAreStoredInInternalUnitsWithoutClamping) {
  const float degrees = 180 / static_cast<float>(M_PI);
  RefinablePar par = MakePar(0, 3, true, false, 1, degrees);
  par.SetValue(0);
  // 90 is divided by the scale and stored as pi/2. The value 0 is now below the minimum, but
  // setting a limit does not touch it.
  par.SetDisplayMin(90);
  EXPECT_FLOAT_EQ(par.GetMin(), static_cast<float>(M_PI / 2));
  EXPECT_EQ(value, 0.0f) << "the value waits for its next change to be clamped";
  // 45 degrees is about 0.785, below the minimum of about 1.571, so the value is clamped and reads
  // back as 90.
  par.SetDisplayValue(45);
  EXPECT_FLOAT_EQ(value, static_cast<float>(M_PI / 2));
  EXPECT_FLOAT_EQ(par.GetDisplayValue(), 90.0f);
}

// The 1 after the type makes the derivative step relative to the value: 2 gives 2 times 1e-5. At 0
// that would be 0, leaving no difference to divide by, so 1e-8 is used.
TEST_F(ParFixture, RelativeDerivativeStepHasAFloor) {
  RefinablePar par("x", &value, 0, 10, gpRefParTypeQuillmar, 1, true, false, true, false, 1, 1);
  value = 0;
  EXPECT_EQ(par.GetDerivStep(), 1e-8f);
  value = 2;
  EXPECT_FLOAT_EQ(par.GetDerivStep(), 2e-5f);
}

TEST_F(ParFixture, ValueRestraintCostsTheSquaredDistanceInSigmas) {
  RefinablePar par = MakePar(0, 1, true, false);
  par.SetValue(0.3f);
  // The target is the value at this moment, 0.3, so this must come before the move to 0.5. The
  // distance 0.2 is then two sigmas, which costs 4.
  par.SetRestrainToValue(true);
  par.SetSigma(0.1f);
  par.SetValue(0.5f);
  EXPECT_NEAR(par.GetValueCost(), 4.0f, 1e-4);
}

TEST_F(ParFixture, RelativeLimitsAreSetAroundTheCurrentValue) {
  RefinablePar par = MakePar(0, 1, false, false);
  par.SetValue(5);
  // Both arguments are signed offsets, so the lower one is negative: 5 - 0.5 and 5 + 0.25. The
  // call also switches the limits on.
  par.SetLimitsRelative(-0.5f, 0.25f);
  EXPECT_TRUE(par.IsLimited());
  EXPECT_FLOAT_EQ(par.GetMin(), 4.5f);
  EXPECT_FLOAT_EQ(par.GetMax(), 5.25f);
}

TEST_F(ParFixture, PrintListsTheParameterOnOneLine) {
  RefinablePar par = MakePar(0, 1, true, true);
  par.SetValue(0.25f);
  testing::internal::CaptureStdout();
  par.Print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "x : 0.25 Fixed:0 Periodic:1 Limited:1 Min:0 Max:1 Step:0.01\n");
}

TEST_F(ParFixture, CopyStandsForTheSameFloatButNeverTakesTheField) {
  fake::ScopedFactory windows;
  RefinablePar original = MakePar(0, 1, true, false);
  ASSERT_NE(original.WXCreate(nullptr), nullptr);
  {
    // A copy shares the float but starts without a field, and so does the target of an assignment.
    // Otherwise the end of this block would destroy a field that the original still uses.
    RefinablePar copy(original);
    EXPECT_EQ(copy.WXGet(), nullptr);
    copy.SetValue(0.5f);
    EXPECT_EQ(original.GetValue(), 0.5f);
    RefinablePar assigned = MakePar(0, 1, true, false);
    assigned = original;
    EXPECT_EQ(assigned.WXGet(), nullptr);
  }
  // The copies died without touching the original's field.
  EXPECT_EQ(std::count(windows.factory.log.begin(), windows.factory.log.end(), "destroy field x"), 0);
  EXPECT_NE(original.WXGet(), nullptr);
}

TEST_F(ParFixture, ASecondFieldIsRefusedAndADestroyedParameterDestroysItsField) {
  fake::ScopedFactory windows;
  {
    RefinablePar par = MakePar(0, 1, true, false);
    ModelWindow* field = par.WXCreate(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_THROW(par.WXCreate(nullptr), QuillmarException);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("RefinablePar::WXCreate():x WXFieldRefPar already exists !"),
              std::string::npos);
    // The refused second call must leave the first field in place, as the parameter still has to
    // destroy it.
    EXPECT_EQ(par.WXGet(), field);
  }
  EXPECT_EQ(windows.factory.log.back(), "destroy field x");
}

TEST(RefinableParWithoutWindows, WXCreateMakesNothing) {
  float v = 0;
  RefinablePar par("x", &v, 0, 1, gpRefParTypeQuillmar);
  // No factory is installed here, so null is the normal answer and not an error.
  EXPECT_EQ(par.WXCreate(nullptr), nullptr);
  EXPECT_EQ(par.WXGet(), nullptr);
}

TEST(RefObjOptTest, ClockClicksOnlyWhenTheChoiceChangesAndOutOfRangeIsRefused) {
  static const std::string name = "Radiation";
  static const std::string choices[] = {"Neutron", "X-Ray", "Electron"};
  RefObjOpt option;
  option.Init(3, &name, choices);
  EXPECT_EQ(option.GetChoice(), 0);
  const RefinableObjClock start = option.GetClock();
  // Choosing 0 again changes nothing and must not click, or dependent objects would recalculate
  // for no reason.
  option.SetChoice(0);
  EXPECT_FALSE(option.GetClock() > start);
  option.SetChoice(2);
  EXPECT_TRUE(option.GetClock() > start);
  EXPECT_EQ(option.GetChoiceName(option.GetChoice()), "Electron");
  testing::internal::CaptureStdout();
  // With three choices the valid range is 0 to 2, so 3 and -1 are the nearest values outside it.
  // Both are refused before anything is stored, so the choice stays 2.
  EXPECT_THROW(option.SetChoice(3), QuillmarException);
  EXPECT_THROW(option.SetChoice(-1), QuillmarException);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(option.GetChoice(), 2);
}
