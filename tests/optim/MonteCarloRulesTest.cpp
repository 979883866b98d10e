// GCC 12 under the sanitizers sees uninitialised members inside <regex>, wrongly.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <regex>

#include "TestObjects.h"
#include "optim/Chronometer.h"
#include "optim/MonteCarloObj.h"

using namespace Quillmar;
using optimtest::ScriptedDraws;

// The expected values are worked out in double precision from the formulas. The constant schedule
// stays at the minimum, and only the exponential one depends on the maximum. At t=1 Boltzmann
// gives about 0.00997 and Cauchy gives 1, so neither starts at tMax=2.
TEST(MonteCarloRulesTest, AnnealingSchedulesFollowTheirFormulas) {
  const float tMin = 0.001f, tMax = 2;
  const long n = 1000;
  // The smart rules look at 300 trials at a time, so the schedule is sampled at trial 1 and every
  // 300 trials after it.
  for (long t : {1L, 301L, 601L, 901L}) {
    const double td = static_cast<double>(t);
    EXPECT_FLOAT_EQ(AnnealingScheduleValue(kScheduleConstant, tMin, tMax, t, n), tMin);
    EXPECT_FLOAT_EQ(AnnealingScheduleValue(kScheduleBoltzmann, tMin, tMax, t, n), tMin * std::log(1000.0) / std::log(td + 1));
    EXPECT_FLOAT_EQ(AnnealingScheduleValue(kScheduleCauchy, tMin, tMax, t, n), 1000.0 * tMin / td);
    EXPECT_FLOAT_EQ(AnnealingScheduleValue(kScheduleExponential, tMin, tMax, t, n), tMax * std::pow(tMin / tMax, td / 1000));
  }
  // The default amplitude bounds at the four updates of a 1000-trial run.
  EXPECT_FLOAT_EQ(AnnealingScheduleValue(kScheduleExponential, 0.125f, 8, 601, 1000), 8 * std::pow(0.125 / 8, 0.601));
}

// Few acceptances raise the temperature by half and halve the amplitude; many divide the
// temperature by 1.5 and double the amplitude. The counts 29 and 91 sit just outside the band in
// which nothing changes.
TEST(MonteCarloRulesTest, SmartAnnealingReactsToTheAcceptanceOfTheLast300Trials) {
  struct Case {
    long nbAccepted;
    double temperatureFactor, amplitudeFactor;
  };
  // 30 and 90 accepted are rates of exactly 0.1 and 0.3: neither rule applies.
  for (const Case& c : {Case{0, 1.5, 0.5}, Case{29, 1.5, 0.5}, Case{30, 1, 1}, Case{90, 1, 1}, Case{91, 2.0 / 3, 2},
                        Case{100, 2.0 / 3, 2}, Case{300, 2.0 / 3, 2}}) {
    SCOPED_TRACE(c.nbAccepted);
    // The starting values here lie far enough from their bounds for the bare factor to show.
    EXPECT_FLOAT_EQ(SmartAnnealingTemperature(0.01f, c.nbAccepted, 1e-6f, 1), 0.01 * c.temperatureFactor);
    EXPECT_FLOAT_EQ(SmartAnnealingAmplitude(1, c.nbAccepted, 0.125f, 8), c.amplitudeFactor);
  }
  // Now the bounds take over: 0.9 * 1.5 = 1.35 is cut to 1, 0.2 / 2 = 0.1 is raised to 0.125, and
  // 6 * 2 = 12 is cut to 8.
  EXPECT_FLOAT_EQ(SmartAnnealingTemperature(0.9f, 0, 1e-6f, 1), 1);
  EXPECT_FLOAT_EQ(SmartAnnealingAmplitude(0.2f, 0, 0.125f, 8), 0.125f);
  EXPECT_FLOAT_EQ(SmartAnnealingAmplitude(6, 200, 0.125f, 8), 8);
}

TEST(MonteCarloRulesTest, TemperingWorldsFollowTheirFormulasAndStayFinite) {
  const float tMin = 1e-6f, tMax = 1, aMin = 0.125f, aMax = 8;
  // World 0 is left out because ln(1) = 0 and i = 0 would divide by zero; it has its own checks at
  // the end.
  for (int i = 1; i < 30; ++i) {
    SCOPED_TRACE(i);
    // The two Boltzmann formulas differ in their constant, ln 30 for the temperature and ln 29 for
    // the amplitude. In world 29 the temperature is therefore exactly tMin, while the amplitude is
    // about 0.1238, slightly below aMin.
    EXPECT_FLOAT_EQ(TemperingWorldTemperature(kScheduleBoltzmann, i, tMin, tMax), tMin * std::log(30.0) / std::log(i + 1.0));
    EXPECT_FLOAT_EQ(TemperingWorldAmplitude(kScheduleBoltzmann, i, aMin, aMax), aMin * std::log(29.0) / std::log(i + 1.0));
    EXPECT_FLOAT_EQ(TemperingWorldAmplitude(kScheduleCauchy, i, aMin, aMax), aMin * 29.0 / i);
  }
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    // Dividing by i + 1 keeps world 0 finite, at 30 * tMin = 3e-5, which is far from tMax.
    EXPECT_FLOAT_EQ(TemperingWorldTemperature(kScheduleCauchy, i, tMin, tMax), tMin * 30.0 / (i + 1));
    EXPECT_FLOAT_EQ(TemperingWorldTemperature(kScheduleExponential, i, tMin, tMax), std::pow(10.0, -6.0 * i / 29));
    EXPECT_FLOAT_EQ(TemperingWorldAmplitude(kScheduleExponential, i, aMin, aMax), 8 * std::pow(0.125 / 8, i / 29.0));
    // Both choices give every world the geometric mean of the bounds: sqrt(1e-6 * 1) = 0.001 for
    // the temperature and sqrt(0.125 * 8) = 1 for the amplitude.
    for (int schedule : {kScheduleConstant, kScheduleSmart}) {
      EXPECT_FLOAT_EQ(TemperingWorldTemperature(schedule, i, tMin, tMax), 0.001f);
      EXPECT_FLOAT_EQ(TemperingWorldAmplitude(schedule, i, aMin, aMax), 1);
    }
  }
  EXPECT_FLOAT_EQ(TemperingWorldTemperature(kScheduleExponential, 29, tMin, tMax), tMin);
  // Where the formula divides by zero, world 0 takes the maximum.
  EXPECT_EQ(TemperingWorldTemperature(kScheduleBoltzmann, 0, tMin, tMax), tMax);
  EXPECT_EQ(TemperingWorldAmplitude(kScheduleBoltzmann, 0, aMin, aMax), aMax);
  EXPECT_EQ(TemperingWorldAmplitude(kScheduleCauchy, 0, aMin, aMax), aMax);
}

// The rate is given in accepted moves per thousand. The temperature factor grows in steps as the
// rate leaves the band from 100 to 300, up to 6 or down to 1/6, whereas the amplitude is only
// halved or doubled.
TEST(MonteCarloRulesTest, SmartTemperingReactsToAWorldsAcceptanceRate) {
  struct Case {
    long perMille;
    double temperatureFactor, amplitudeFactor;
  };
  // Pairs such as 39 and 40, 99 and 100, or 300 and 301 stand on either side of a limit. A rate
  // above 1000 is still answered, with the strongest cooling.
  for (const Case& c : {Case{5, 6, 0.5}, Case{10, 3, 0.5}, Case{39, 3, 0.5}, Case{40, 1.5, 0.5}, Case{99, 1.5, 0.5},
                        Case{100, 1, 1}, Case{300, 1, 1}, Case{301, 2.0 / 3, 2}, Case{801, 1.0 / 3, 2},
                        Case{951, 1.0 / 6, 2}, Case{1200, 1.0 / 6, 2}}) {
    SCOPED_TRACE(c.perMille);
    EXPECT_FLOAT_EQ(SmartTemperingTemperature(0.01f, c.perMille, 1e-6f, 1), 0.01 * c.temperatureFactor);
    EXPECT_FLOAT_EQ(SmartTemperingAmplitude(2, c.perMille, 0.125f, 8), 2 * c.amplitudeFactor);
  }
  // The bounds apply here too: 2e-6 / 6 is raised to 1e-6, and 0.5 * 6 = 3 is cut to 1.
  EXPECT_FLOAT_EQ(SmartTemperingTemperature(2e-6f, 1200, 1e-6f, 1), 1e-6f);
  EXPECT_FLOAT_EQ(SmartTemperingTemperature(0.5f, 0, 1e-6f, 1), 1);
}

TEST(MonteCarloRulesTest, MetropolisAcceptsWhenTheLogOfTheDrawIsBelowMinusRiseOverTemperature) {
  // u = (r + 1) / 32767: r = 32766 gives u = 1, ln u = 0.
  struct Case {
    int draw;
    float rise, temperature;
    bool accepted;
  };
  const int half = 16383;  // u = 0.5, ln u = -0.6931
  // With u = 0.5 a rise of 0.69 passes since -0.69 is above -0.6931, and 0.70 does not; at
  // temperature 10 the limit is ten times higher. Draw 0 gives ln u = -10.397, the largest rise
  // that can pass. The comparison is strict, so ln u = 0 refuses even a rise of 0. In the last
  // case the formula alone would accept, as -1 / -1 = 1 is above ln u, yet a negative temperature
  // must refuse.
  for (const Case& c : {Case{half, 0.69f, 1, true}, Case{half, 0.70f, 1, false}, Case{half, 6.9f, 10, true},
                        Case{half, 7.0f, 10, false}, Case{0, 10.3f, 1, true}, Case{0, 10.5f, 1, false},
                        Case{32765, 0, 1, true}, Case{32766, 0, 1, false}, Case{32767, 0, 1, false},
                        Case{0, 0, 0, false}, Case{0, 1, -1, false}}) {
    SCOPED_TRACE(testing::Message() << c.draw << " " << c.rise << " " << c.temperature);
    // The scripted draw replaces the random generator's number, so it must be in place before the
    // decision is taken.
    ScriptedDraws draws({c.draw});
    EXPECT_EQ(MetropolisAccepts(c.rise, c.temperature), c.accepted);
  }
}

TEST(MonteCarloRulesTest, WorldsExchangeWhenTheColderIsWorseOrByChance) {
  struct Case {
    int draw;
    float colderCost, hotterCost;
    bool exchanged;
  };
  // The first case exchanges even with the draw 32767, which refuses a zero rise in the Metropolis
  // test. Equal costs depend on the draw: 32765 exchanges and 32766 does not. A hotter world that
  // is worse by 0.69 still passes at u = 0.5, but not by 0.70.
  for (const Case& c : {Case{32767, 5, 1, true}, Case{16383, 1, 1, true}, Case{32765, 1, 1, true},
                        Case{32766, 1, 1, false}, Case{16383, 1, 1.69f, true}, Case{16383, 1, 1.70f, false}}) {
    SCOPED_TRACE(testing::Message() << c.draw << " " << c.colderCost << " " << c.hotterCost);
    ScriptedDraws draws({c.draw});
    EXPECT_EQ(WorldExchangeAccepts(c.colderCost, c.hotterCost, 1), c.exchanged);
  }
}

TEST(MonteCarloRulesTest, BestConfigSaveIsDueByTheChoiceOfTheOption) {
  struct Case {
    int choice;
    double seconds;
    long previous;
    int moveCode;
    bool due;
  };
  // Choice 0 never saves, and choices 1 to 3 save by elapsed time whatever the move was. The time
  // must exceed the interval: with a previous save at 100, 3700 is exactly 3600 seconds later and
  // not yet due, but 3701 is. Choice 4 ignores time and asks for a new best.
  for (const Case& c : {Case{0, 1e6, 0, kMoveNewBest, false}, Case{1, 86400, 0, kMoveNewBest, false},
                        Case{1, 86401, 0, kMoveRejected, true}, Case{2, 3700, 100, kMoveAccepted, false},
                        Case{2, 3701, 100, kMoveAccepted, true}, Case{3, 600.5, 0, kMoveRejected, true},
                        Case{3, 599, 0, kMoveRejected, false}, Case{4, 0, 0, kMoveNewBest, true},
                        Case{4, 1e6, 0, kMoveAccepted, false}}) {
    SCOPED_TRACE(testing::Message() << c.choice << " " << c.seconds);
    EXPECT_EQ(BestConfigSaveIsDue(c.choice, c.seconds, c.previous, c.moveCode), c.due);
  }
}

TEST(MonteCarloRulesTest, BestConfigFileNameHoldsTheNameTheTimeAndTheCost) {
  const std::string name = BestConfigFileName("Change Me!", 0.25f);
  // Date and time vary from run to run, so only their digit pattern is matched; the cost has six
  // decimals.
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(Change Me!\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-Cost-0\.250000\.xml)")))
      << name;
}

// A name read from a document or typed in a window must not send a save into
// another folder or hide it; a huge or non-finite cost still makes a whole name.
TEST(MonteCarloRulesTest, BestConfigFileNamesStayInTheWorkingFolder) {
  struct Case {
    std::string name, safe;
  };
  // Slashes, backslashes and control characters become underscores, and so does a leading dot,
  // while later dots stay. The length 7 is given explicitly because the string would otherwise end
  // at its embedded null.
  for (const Case& c : {Case{"Change Me!", "Change Me!"}, Case{"../../etc/x", "_._.._etc_x"},
                        Case{"/abs", "_abs"}, Case{"a\\b", "a_b"}, Case{".hidden", "_hidden"},
                        Case{std::string("nul\0in\n", 7), "nul_in_"}, Case{"", ""}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SafeFileNamePart(c.name), c.safe);
    const std::string name = BestConfigFileName(c.name, 1);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // file name begins with the cleaned name.
    EXPECT_EQ(name.rfind(c.safe, 0), 0u) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
  }
  // Fixed notation writes a cost this large with 38 digits before the point, and the extension
  // must still follow whole.
  const std::string huge = BestConfigFileName("x", 1e38f);
  EXPECT_NE(huge.find("-Cost-99999996802856924650656260769173209088.000000.xml"), std::string::npos) << huge;
  EXPECT_NE(BestConfigFileName("x", std::numeric_limits<float>::infinity()).find("-Cost-inf.xml"), std::string::npos);
  EXPECT_NE(BestConfigFileName("x", std::nanf("")).find("-Cost-nan.xml"), std::string::npos);
}

TEST(MonteCarloRulesTest, ChronometerPrintsTwoDecimalsAndLeavesTheStreamAsItWas) {
  Chronometer chronometer;
  const double seconds = chronometer.Seconds();
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 100);
  // std::cout is shared by the tests in the program, so its format is set to the default first.
  // The 1.5 written after Print would come out as 1.50 if the two decimals had stayed on the
  // stream.
  std::cout.unsetf(std::ios::floatfield);
  std::cout.precision(6);
  testing::internal::CaptureStdout();
  chronometer.Print();
  std::cout << 1.5 << std::endl;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex("Elapsed time : \\d+\\.\\d\\d s\\.\n1\\.5\n"))) << out;
}
