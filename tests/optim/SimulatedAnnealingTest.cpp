// GCC 12 under the sanitizers sees uninitialised members inside <regex>, wrongly.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "../refinable/FakeWindows.h"
#include "TestObjects.h"
#include "optim/MonteCarloObj.h"

using namespace Quillmar;
using namespace optimtest;

namespace {

// Simulated annealing at constant temperature and amplitude.
void SetConstantAnnealing(MonteCarloObj& optimizer, float temperature, float amplitude = 1, long nbTrialRetry = 0,
                          float minCostRetry = 0, long maxNbTrialSinceBest = 0) {
  // Giving each bound twice fixes the value whichever of the two a schedule reads. Zeros in the
  // last three arguments switch off the restarts and the returns to the best configuration.
  optimizer.SetAlgorithmSimulatedAnnealing(kScheduleConstant, temperature, temperature, kScheduleConstant, amplitude,
                                           amplitude, nbTrialRetry, minCostRetry, maxNbTrialSinceBest);
}

}  // namespace

TEST(SimulatedAnnealingTest, DefaultSchedulesSetTheAmplitudeEvery300TrialsAndStartSmartTemperatureAt1Point5) {
  Bowl bowl;
  bowl.recordAmplitudes = true;
  OneObjectRun run;
  run.Refine(bowl);
  run.optimizer.GetAlgorithmOption().SetChoice(kSimulatedAnnealing);
  long nbSteps = 1000;
  RunCapturingOutput(run.optimizer, nbSteps, true);
  ASSERT_EQ(bowl.amplitudes.size(), 1000u);
  EXPECT_EQ(nbSteps, 0);
  for (long trial = 1; trial <= 1000; ++trial) {
    // The trial at which the amplitude was last set: 1 for trials 1 to 300, 301 for 301 to 600,
    // and 901 for trial 1000. Trial 450 therefore still uses 8 * (1/64)^0.301, about 2.29.
    const long update = (trial - 1) / 300 * 300 + 1;
    ASSERT_FLOAT_EQ(bowl.amplitudes[trial - 1], 8 * std::pow(0.125 / 8, update / 1000.0)) << trial;
  }
  // The first run has counted nbSteps down to 0, so the second needs its own count. One trial
  // shows the temperature before any block of 300 trials can adjust it: 1.5 times 0.001, the
  // geometric mean of 1 and 1e-6.
  long oneTrial = 1;
  RunCapturingOutput(run.optimizer, oneTrial, true);
  EXPECT_FLOAT_EQ(run.optimizer.GetTemperature(), 0.0015f);
}

TEST(SimulatedAnnealingTest, SmartSchedulesFollowTheAcceptanceOfEach300Trials) {
  // Every third move goes down and is kept; the others climb by 1 and are refused.
  Scripted object;
  object.recordAmplitudes = true;
  // At a temperature of about 0.001 a climb of 1 has practically no chance, so exactly the 100
  // moves divisible by three are accepted in the first 300.
  object.Script([](long move, float x) { return move % 3 == 0 ? x - 0.001f : x + 1; });
  OneObjectRun run;
  run.Refine(object);
  run.optimizer.SetAlgorithmSimulatedAnnealing(kScheduleSmart, 1, 1e-6f, kScheduleSmart, 8, 0.125f);
  // Adjustments fall on trials 1 and 301, so the last trial here is the first to feel the
  // acceptance of a full block.
  long nbSteps = 301;
  RunCapturingOutput(run.optimizer, nbSteps, true);
  ASSERT_EQ(object.amplitudes.size(), 301u);
  EXPECT_FLOAT_EQ(object.amplitudes[0], 0.5f);      // nothing accepted yet at trial 1
  EXPECT_FLOAT_EQ(object.amplitudes[300], 1.0f);    // 100 of 300 accepted: doubled
  // One third accepted lowers the temperature by a factor of 1.5, from 0.0015 to 0.001.
  EXPECT_FLOAT_EQ(run.optimizer.GetTemperature(), 0.0015f * 2 / 3);
}

TEST(SimulatedAnnealingTest, ConstantSchedulesRunEveryTrialAtTheMinimum) {
  Bowl bowl;
  bowl.recordAmplitudes = true;
  OneObjectRun run;
  run.Refine(bowl);
  // The bounds are far apart, so the values below show that annealing takes the minimum, not the
  // maximum or a mean.
  run.optimizer.SetAlgorithmSimulatedAnnealing(kScheduleConstant, 1, 0.01f, kScheduleConstant, 8, 0.25f);
  long nbSteps = 700;
  RunCapturingOutput(run.optimizer, nbSteps, true);
  // Compared exactly, since the bound is to be used as it stands and not computed.
  for (float amplitude : bowl.amplitudes) ASSERT_EQ(amplitude, 0.25f);
  EXPECT_EQ(run.optimizer.GetTemperature(), 0.01f);
}

TEST(SimulatedAnnealingTest, AGoalAboveTheStartingCostStopsAfterTheFirstTrial) {
  Bowl bowl;
  OneObjectRun run;
  run.Refine(bowl);
  run.optimizer.GetAlgorithmOption().SetChoice(kSimulatedAnnealing);
  long nbSteps = 1000;
  // The goal of 1000 is already met at the start, yet one trial is made: the cost is compared with
  // the goal after a trial, not before the first.
  const std::string out = RunCapturingOutput(run.optimizer, nbSteps, false, 1000);
  EXPECT_EQ(bowl.nbMove, 1);
  EXPECT_EQ(nbSteps, 999);
  EXPECT_NE(out.find("\n\nRefinement Stopped.\n"), std::string::npos);
}

TEST(SimulatedAnnealingTest, ASilentRunPrintsNothingButRefreshesTheTrialCount) {
  // Declared before the optimizer, so the fake windows exist when WXCreate asks for them and are
  // destroyed after it.
  fake::ScopedFactory windows;
  Bowl bowl;
  OneObjectRun run("quiet");
  run.optimizer.WXCreate(nullptr);
  run.Refine(bowl);
  run.optimizer.GetAlgorithmOption().SetChoice(kSimulatedAnnealing);
  long nbSteps = 6500;
  EXPECT_EQ(RunCapturingOutput(run.optimizer, nbSteps, true), "");
  const auto& log = windows.factory.log;
  // Two refreshes in 6500 trials agree with an interval of 3000, the trial at which the next test
  // finds its progress line.
  EXPECT_EQ(std::count(log.begin(), log.end(), "refresh trial count optimizer quiet"), 2);
}

TEST(SimulatedAnnealingTest, ARunPrintsItsStartNewBestsProgressAndEnd) {
  Scripted object(5);
  // Down by 1 on the first two moves, then climbing and refused.
  object.Script([](long move, float x) { return move <= 2 ? x - 1 : x + 100; });
  OneObjectRun run;
  run.Refine(object);
  SetConstantAnnealing(run.optimizer, 0.5f, 2);
  long nbSteps = 3000;
  const std::vector<std::string> lines = Lines(RunCapturingOutput(run.optimizer, nbSteps));
  // Gives lines.size() when the text is absent, which the assertion below turns into a failure.
  const auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
  const long start = at("Starting Simulated Annealing Optimization");
  ASSERT_LT(start, static_cast<long>(lines.size()));
  const std::string number = R"(-?[0-9.]+)";
  EXPECT_TRUE(std::regex_match(lines[start + 1], std::regex("TestObject:scripted:Cost A=" + number + ", weight=" + number)));
  EXPECT_TRUE(std::regex_match(lines[start + 2], std::regex("Trial :1 Temp=" + number + " Mutation Ampl\\.: " + number +
                                                                " NEW Best Cost=4\\.0*")))
      << lines[start + 2];
  // The trailing 0* accepts any number of zeros, so the check does not depend on the number of
  // decimals printed.
  EXPECT_TRUE(std::regex_match(lines[start + 3], std::regex("Trial :2 Temp=0\\.50* Mutation Ampl\\.: 2\\.0* NEW Best Cost=3\\.0*")));
  EXPECT_TRUE(std::regex_match(lines[start + 4], std::regex("Trial :3000 Temp=0\\.50* Mutation Ampl\\.: 2\\.0* Best Cost=3\\.0* "
                                                                "Current Cost=3\\.0* Accepting 0% moves")))
      << lines[start + 4];
  EXPECT_TRUE(std::regex_match(lines[start + 5], std::regex("TestObject:scripted:Cost A=3\\.0*, weight=1\\.0*")));
  EXPECT_TRUE(std::regex_match(lines[start + 6], std::regex("Elapsed time : [0-9]+\\.[0-9][0-9] s\\.")));
  // Nothing else may be printed after the start: no third new best, no restart and no second
  // progress line.
  EXPECT_EQ(static_cast<long>(lines.size()), start + 7);
}

TEST(SimulatedAnnealingTest, FindsTheGlobalMinimumOfKnownCosts) {
  {
    Bowl bowl;
    OneObjectRun run;
    run.Refine(bowl);
    run.optimizer.SetAlgorithmSimulatedAnnealing(kScheduleExponential, 1, 0.001f, kScheduleExponential, 8, 0.125f);
    QuillmarSeedRandom(5);
    long nbSteps = 3000;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    ExpectAtBowlMinimum(bowl, run.optimizer.GetCurrentCost());
  }
  {
    // Many local minima.
    Rastrigin rastrigin;
    OneObjectRun run;
    run.Refine(rastrigin);
    // The high starting temperature lets the search leave local minima: a climb of 10 is accepted
    // with a chance of e^-1 at temperature 10, but of e^-100 at 0.1, where the run ends.
    run.optimizer.SetAlgorithmSimulatedAnnealing(kScheduleExponential, 10, 0.1f, kScheduleExponential, 8, 0.5f);
    QuillmarSeedRandom(5);
    long nbSteps = 50000;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    ExpectAtRastriginMinimum(rastrigin, run.optimizer.GetCurrentCost());
  }
}

TEST(SimulatedAnnealingTest, TooLongWithoutANewBestGoesBackToTheBest) {
  Scripted object(5);
  // One new best, then endless small climbs, all accepted at this temperature.
  object.Script([](long move, float x) { return move == 1 ? 1.0f : x + 0.001f; });
  OneObjectRun run;
  run.Refine(object);
  // The limit of 100 trials without a new best is the last argument; the two zeros before it keep
  // restarts out of this test.
  SetConstantAnnealing(run.optimizer, 1e6f, 1, 0, 0, 100);
  long nbSteps = 300;
  const std::string out = RunCapturingOutput(run.optimizer, nbSteps);
  // The best comes at trial 1, so trial 102 is the 101st without a better one and causes the first
  // return. Counting starts again there, trial 203 causes the second, and a third would need trial
  // 304.
  EXPECT_EQ(CountLinesStartingWith(out, "101 trials since best configuration. Going back to Best config."), 2);
  ASSERT_EQ(object.startsOfMoves.size(), 300u);
  EXPECT_EQ(object.startsOfMoves[102], 1.0f);  // trial 103 starts from the best again
  EXPECT_EQ(object.startsOfMoves[203], 1.0f);
  // Trial 102 still starts from the climbing configuration, so the return did not come a trial too
  // early.
  EXPECT_GT(object.startsOfMoves[101], 1.0f);
}

// Every attempt ends above the retry threshold, so the run would restart for
// ever if each attempt began the count of trials again: all attempts together
// do the trials asked for, and the best of them all is kept.
TEST(SimulatedAnnealingTest, RestartsShareTheTrialsAskedForAndKeepTheBestOfAllAttempts) {
  // Starts at 5 within limits of 0.2 and 10, so the first move lands on the lower limit and no
  // random restart can find a lower cost.
  Scripted object(5, 0.2f, 10, true);
  OneObjectRun run;
  run.Refine(object);
  MonteCarloObj& optimizer = run.optimizer;
  // The first move reaches the lowest point; every later one climbs, and the
  // climbs are accepted, so that each attempt ends above the retry threshold.
  object.Script([](long move, float x) { return move == 1 ? 0.2f : x + 1; });
  // Attempts last 50 trials and are repeated while they end above 0.5. The current cost decides,
  // not the best one: the first attempt has already seen 0.2 and is still followed by another.
  SetConstantAnnealing(optimizer, 1e6f, 1, 50, 0.5f);
  QuillmarSeedRandom(3);
  long nbSteps = 200;
  // The 200 trials make four attempts with three restarts between them. The message says 51
  // although 50 trials were made in each.
  const std::string out = RunCapturingOutput(optimizer, nbSteps);
  // Attempts of 50 trials: restarts after 50, 100 and 150, none at the end.
  EXPECT_EQ(CountLinesStartingWith(out, "51 trials done and still above0.5"), 3) << out;
  EXPECT_EQ(object.nbMove, 200);
  // The value was reached in the first attempt, so it has to survive three random restarts to be
  // put back at the end.
  EXPECT_EQ(object.Value(0), 0.2f);
  EXPECT_FLOAT_EQ(optimizer.GetBestCost(), 0.2f);
  EXPECT_FLOAT_EQ(optimizer.GetCurrentCost(), 0.2f);
  EXPECT_EQ(nbSteps, 0);
}

TEST(SimulatedAnnealingTest, TheHistoryRecordsTheTrialsTheOptionAsksFor) {
  struct Case {
    int choice;
    std::vector<int> codes;  // of the recorded trials
  };
  // Moves: new best, climb accepted (Metropolis at this temperature), new best, climb refused.
  const std::vector<float> costs = {4, 4.5f, 3, 100};
  // Code 2 marks a new best, 1 another accepted move and 0 a refused one. Choice 1 records new
  // bests, choice 2 accepted moves as well, and choice 3 all trials.
  for (const Case& c : {Case{1, {2, 2}}, Case{2, {2, 1, 2}}, Case{3, {2, 1, 2, 0}}}) {
    SCOPED_TRACE(c.choice);
    Scripted object(5);
    // A fixed parameter gets no column: the header goes from x straight to y.
    object.AddValue("fixed", 1, 0, 2, true).SetIsFixed(true);
    object.AddValue("y", 0.5f, 0, 2, true);
    object.nbCostFunction = 2;
    object.cost = [](TestObject& o, unsigned int id) { return id == 0 ? o.Value(0) : 10 + o.Value(0); };
    object.Script([&costs](long move, float) { return costs[move - 1]; });
    OneObjectRun run;
    run.optimizer.AddRefinableObj(object);
    // Function 1 is added before function 0, so the columns follow the order of adding and not the
    // ids. With weights 0.5 and 0 the overall cost is half of 10 + x, which makes the two climbs
    // 0.25 and 48.5, on either side of the 10.4 allowed below.
    run.optimizer.AddCostFunction(object, 1, 0.5f);
    run.optimizer.AddCostFunction(object, 0, 0);
    SetConstantAnnealing(run.optimizer, 1);
    run.optimizer.GetSaveParameterEvolutionOption().SetChoice(c.choice);
    ScriptedDraws draws({}, 0);  // ln u = -10.4: a climb by 0.5 is accepted, by 97 refused
    long nbSteps = 4;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    const std::vector<std::string> lines = FileLines("GlobalOptim_history.out");
    // The number of lines also shows that each run starts the file afresh, since all cases write
    // to the same name.
    ASSERT_EQ(lines.size(), c.codes.size() + 1);
    EXPECT_EQ(lines[0], "Trial World OverallCost Cost Cost x y ");
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      std::istringstream record(lines[i + 1]);
      long trial, world;
      int code;
      float overall, first, second, x, y;
      // The code stands between the world and the overall cost, though the header has no name for
      // it.
      ASSERT_TRUE(record >> trial >> world >> code >> overall >> first >> second >> x >> y) << lines[i + 1];
      std::string rest;
      // Nothing may follow y, so a value too many in the record is noticed.
      EXPECT_FALSE(record >> rest);
      EXPECT_EQ(world, 0);
      EXPECT_EQ(code, c.codes[i]);
      EXPECT_FLOAT_EQ(overall, 0.5f * (10 + x));
      EXPECT_FLOAT_EQ(first, 10 + x);  // each value under its own function id
      EXPECT_FLOAT_EQ(second, x);
      // Trials count from 1 here. In the last case trial 4 is recorded with x = 100 although the
      // move was refused and x went back to 3.
      EXPECT_FLOAT_EQ(x, costs[trial - 1]);  // the configuration tried, before any undo
      EXPECT_FLOAT_EQ(y, 0.5f);
    }
  }
}
