// What both algorithms share: the start and end of a run, errors, stops, the
// trial counter and the periodic best-configuration save.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "TestObjects.h"
#include "optim/Chronometer.h"
#include "optim/MonteCarloObj.h"
#include "refinable/QuillmarException.h"

using namespace Quillmar;
using namespace optimtest;

namespace {

const int kAlgorithms[] = {kSimulatedAnnealing, kParallelTempering};

std::string AlgorithmName(int algorithm) { return algorithm == kSimulatedAnnealing ? "annealing" : "tempering"; }

}  // namespace

TEST(RunControlTest, ARunThatFailsStillEndsCleanlyAndPassesTheErrorOn) {
  for (int algorithm : kAlgorithms) {
    // An int has no relation to QuillmarException, so the clean-up must work for whatever is
    // thrown and pass it on with its type unchanged.
    for (bool throwInteger : {false, true}) {
      SCOPED_TRACE(AlgorithmName(algorithm) + (throwInteger ? " int" : " exception"));
      Bowl bowl;
      OneObjectRun run;
      run.Refine(bowl);
      run.optimizer.GetAlgorithmOption().SetChoice(algorithm);
      run.optimizer.GetSaveParameterEvolutionOption().SetChoice(3);
      // The object throws when its evaluation count equals 700, well inside the 100000 trials, so
      // the run already has a best configuration and a history to put in order.
      bowl.throwAtEvaluation = 700;
      bowl.throwInteger = throwInteger;
      long nbSteps = 100000;
      if (throwInteger)
        EXPECT_THROW(RunCapturingOutput(run.optimizer, nbSteps, true), int);
      else
        EXPECT_THROW(RunCapturingOutput(run.optimizer, nbSteps, true), QuillmarException);
      EXPECT_FALSE(run.optimizer.IsOptimizing());
      EXPECT_FALSE(bowl.IsBeingRefined());
      // Calling `cost` directly bypasses GetCostFunctionValue, so this check neither advances the
      // evaluation count nor throws.
      EXPECT_FLOAT_EQ(bowl.cost(bowl, 0), run.optimizer.GetBestCost()) << "the best configuration is in place";
      EXPECT_LT(run.optimizer.GetBestCost(), bowl.cost(bowl, 0) + 1);
      // The history was closed: every record reached the file whole.
      std::ifstream file("GlobalOptim_history.out");
      std::stringstream text;
      text << file.rdbuf();
      EXPECT_GT(Lines(text.str()).size(), 100u);
      EXPECT_EQ(text.str().back(), '\n');
      // The optimiser runs again normally.
      bowl.throwAtEvaluation = -1;
      // The count only rises, so it can't meet -1 again. 300 trials are one whole tempering pass,
      // which lets both algorithms end at exactly 0.
      nbSteps = 300;
      RunCapturingOutput(run.optimizer, nbSteps, true);
      EXPECT_EQ(nbSteps, 0);
    }
  }
}

TEST(RunControlTest, ARunRefusesBoundsThatAreNotPositiveOrOutOfOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float tMax, tMin, aMax, aMin;
  };
  // The values are tMax, tMin, aMax, aMin, and each case spoils one pair while the other stays
  // valid. NaN has its own cases because every ordered comparison with it is false, so a test such
  // as min > max would let it through.
  for (const Case& c : {Case{1, 0, 8, 0.125f}, Case{1, -1, 8, 0.125f}, Case{1, 2, 8, 0.125f}, Case{1, nan, 8, 0.125f},
                        Case{1, 0.1f, 8, 0}, Case{1, 0.1f, 8, 9}, Case{1, 0.1f, 8, -0.5f}, Case{1, 0.1f, nan, 1}}) {
    SCOPED_TRACE(testing::Message() << c.tMax << " " << c.tMin << " " << c.aMax << " " << c.aMin);
    Bowl bowl;
    OneObjectRun run;
    run.Refine(bowl);
    // The getters return references, so the bad values go straight in and it is Optimize that has
    // to refuse them.
    run.optimizer.GetTemperatureMax() = c.tMax;
    run.optimizer.GetTemperatureMin() = c.tMin;
    run.optimizer.GetMutationAmplitudeMax() = c.aMax;
    run.optimizer.GetMutationAmplitudeMin() = c.aMin;
    long nbSteps = 100;
    EXPECT_THROW(RunCapturingOutput(run.optimizer, nbSteps, true), QuillmarException);
    // The refusal comes before the first move, and the caller's trial count is left untouched.
    EXPECT_EQ(bowl.nbMove, 0);
    EXPECT_EQ(nbSteps, 100);
    EXPECT_FALSE(run.optimizer.IsOptimizing());
    EXPECT_FALSE(bowl.IsBeingRefined());
  }
}

TEST(RunControlTest, TheTrialCountEndsAtZeroAndTemperingRunsWholePasses) {
  struct Case {
    int algorithm;
    long asked, done;
  };
  // A tempering pass is 300 trials and is not cut short: 1000 asked gives four passes, 1200
  // trials, and 301 gives two, 600. Annealing does exactly the number asked, and none for a
  // negative one.
  for (const Case& c : {Case{kSimulatedAnnealing, 1000, 1000}, Case{kParallelTempering, 1000, 1200},
                        Case{kParallelTempering, 300, 300}, Case{kParallelTempering, 301, 600},
                        Case{kParallelTempering, 0, 0}, Case{kSimulatedAnnealing, -5, 0}}) {
    SCOPED_TRACE(testing::Message() << AlgorithmName(c.algorithm) << " " << c.asked);
    Bowl bowl;
    OneObjectRun run;
    run.Refine(bowl);
    run.optimizer.GetAlgorithmOption().SetChoice(c.algorithm);
    long nbSteps = c.asked;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    EXPECT_EQ(bowl.nbMove, c.done);
    // This comes to 0 in each case: 1000 - 1200 is raised to 0, and so is -5 - 0.
    EXPECT_EQ(nbSteps, std::max(0L, c.asked - c.done));
  }
}

TEST(RunControlTest, AStopAskedForWhileIdleDoesNotStopTheNextRun) {
  Bowl bowl;
  OneObjectRun run;
  run.Refine(bowl);
  run.optimizer.RequestStop();
  long nbSteps = 600;
  // 600 trials are two full passes of the default algorithm, tempering, so a stop that carried
  // over would show as a lower count.
  RunCapturingOutput(run.optimizer, nbSteps, true);
  EXPECT_EQ(bowl.nbMove, 600);
}

namespace {

// Lets a test leave a stop request behind, as one that arrives while a run ends.
class LateStopOptimizer : public MonteCarloObj {
 public:
  LateStopOptimizer() : MonteCarloObj("late stop") {}
  // Sets the flag directly because RequestStop has no effect on the next run when called while
  // idle, as the test above shows.
  void LeaveStopRequest() { mStopRequested = true; }
};

}  // namespace

TEST(RunControlTest, AStopLeftFromThePreviousRunIsClearedWhenARunStarts) {
  for (int algorithm : kAlgorithms) {
    SCOPED_TRACE(AlgorithmName(algorithm));
    Bowl bowl;
    LateStopOptimizer optimizer;
    optimizer.AddRefinableObj(bowl);
    optimizer.AddCostFunction(bowl, 0, 1);
    optimizer.GetAlgorithmOption().SetChoice(algorithm);
    optimizer.LeaveStopRequest();
    // A multiple of 300, so that the same exact count holds for annealing and tempering.
    long nbSteps = 900;
    RunCapturingOutput(optimizer, nbSteps, true);
    EXPECT_EQ(bowl.nbMove, 900);
  }
}

TEST(RunControlTest, AStopFromAnotherThreadEndsTheRunWithinOneTrialOrOnePass) {
  struct Case {
    int algorithm;
    long maxTrialsAfterStop;
  };
  for (const Case& c : {Case{kSimulatedAnnealing, 1}, Case{kParallelTempering, 300}}) {
    SCOPED_TRACE(AlgorithmName(c.algorithm));
    Bowl bowl;
    OneObjectRun run;
    run.Refine(bowl);
    run.optimizer.GetAlgorithmOption().SetChoice(c.algorithm);
    // Far more trials than the test could wait for, so the stop is what ends the run; the number
    // still fits a 32-bit long.
    long nbSteps = 1000000000;
    std::thread runner([&] { RunCapturingOutput(run.optimizer, nbSteps, true); });
    while (!run.optimizer.IsOptimizing() || bowl.nbMove < 1000) std::this_thread::yield();
    run.optimizer.RequestStop();
    // Read after the request, so moves made before the stop was set are not held against the run.
    // What remains is the trial under way for annealing, or the rest of a pass of up to 300 for
    // tempering.
    const long movesAtStop = bowl.nbMove;
    runner.join();
    EXPECT_LE(bowl.nbMove - movesAtStop, c.maxTrialsAfterStop);
    EXPECT_FALSE(run.optimizer.IsOptimizing());
    // Read only after the join, since the runner thread writes nbSteps through a reference. The
    // remainder must account for every move made.
    EXPECT_EQ(nbSteps, 1000000000 - bowl.nbMove);
  }
}

TEST(RunControlTest, AStopAskedForOnceARunIsAnnouncedEndsItEvenBeforeItBegins) {
  struct Case {
    int algorithm;
    long maxTrials;
  };
  for (const Case& c : {Case{kSimulatedAnnealing, 1}, Case{kParallelTempering, 300}}) {
    SCOPED_TRACE(AlgorithmName(c.algorithm));
    Bowl bowl;
    OneObjectRun run;
    run.Refine(bowl);
    run.optimizer.GetAlgorithmOption().SetChoice(c.algorithm);
    // A stop left over is not one for the run announced after it.
    run.optimizer.AnnounceRun();
    run.optimizer.RequestStop();
    // The second announcement discards the stop given to the first, so all 900 trials are done.
    run.optimizer.AnnounceRun();
    long nbSteps = 900;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    EXPECT_EQ(bowl.nbMove, 900);
    // Asked for before the run has begun, as a Stop pressed just after Run.
    bowl.nbMove = 0;
    // Here the stop follows the announcement, so it belongs to the coming run. That run still
    // makes at least one trial, and at most one for annealing or one pass for tempering.
    run.optimizer.AnnounceRun();
    run.optimizer.RequestStop();
    nbSteps = 1000000000;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    EXPECT_GE(bowl.nbMove, 1);
    EXPECT_LE(bowl.nbMove, c.maxTrials);
    // The run took the announcement over: a stop asked for while idle again
    // does not reach the next run.
    run.optimizer.RequestStop();
    // The move count is reset before each run because the bowl keeps adding to it across runs.
    bowl.nbMove = 0;
    nbSteps = 600;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    EXPECT_EQ(bowl.nbMove, 600);
    // Withdrawn without a run, the announcement leaves no stop behind.
    run.optimizer.AnnounceRun();
    // Withdrawing returns the optimiser to idle, so the request that follows is dropped as in the
    // idle test.
    run.optimizer.WithdrawRunAnnouncement();
    run.optimizer.RequestStop();
    bowl.nbMove = 0;
    nbSteps = 600;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    EXPECT_EQ(bowl.nbMove, 600);
  }
}

namespace {

// RecordSave receives just a file name, so what it inspects reaches it through these globals.
// gSavedBowl must be set before the hook is installed, as it is used without a null check; a null
// gSavingOptimizer merely leaves the best costs unrecorded.
std::vector<std::string> gSavedFiles;
std::vector<float> gCostsWhenSaved;
std::vector<float> gBestCostsWhenSaved;
Bowl* gSavedBowl = nullptr;
const MonteCarloObj* gSavingOptimizer = nullptr;
void RecordSave(const std::string& fileName) {
  gSavedFiles.push_back(fileName);
  // The cost is worked out from the values the bowl holds at that moment, which shows which
  // configuration is in place during the save.
  gCostsWhenSaved.push_back(gSavedBowl->cost(*gSavedBowl, 0));
  if (gSavingOptimizer != nullptr) gBestCostsWhenSaved.push_back(gSavingOptimizer->GetBestCost());
}

// A run's clock that moves on by 100 s at every reading.
double gFakeSeconds = 0;
// The step is added before returning, so after a reset to 0 the first reading is 100 and the next
// 200.
double HundredSecondsPerReading() { return gFakeSeconds += 100; }

}  // namespace

TEST(RunControlTest, EveryNewBestIsSavedThroughTheHookWhenTheOptionAsks) {
  // The hook is shared by the whole program, so the one found here is put back at the end.
  const BestConfigSaveFunction documentSave = GetBestConfigSaveHook();
  for (int algorithm : kAlgorithms) {
    for (int choice : {0, 4}) {
      SCOPED_TRACE(AlgorithmName(algorithm) + " " + std::to_string(choice));
      Bowl bowl;
      OneObjectRun run("Saver");
      run.Refine(bowl);
      run.optimizer.GetAlgorithmOption().SetChoice(algorithm);
      run.optimizer.GetSaveBestConfigOption().SetChoice(choice);
      gSavedFiles.clear();
      gCostsWhenSaved.clear();
      gSavedBowl = &bowl;
      SetBestConfigSaveHook(&RecordSave);
      long nbSteps = 600;
      // Not silent, because the printed lines are counted below.
      const std::string out = RunCapturingOutput(run.optimizer, nbSteps, false);
      SetBestConfigSaveHook(nullptr);
      // Annealing's periodic progress lines also start with "Trial :", but they come every 3000
      // trials. With 600 trials, each line counted is a new best.
      const long nbNewBest = CountLinesStartingWith(out, algorithm == kSimulatedAnnealing ? "Trial :" : "->Trial :");
      if (choice == 0) {
        EXPECT_TRUE(gSavedFiles.empty());
        continue;
      }
      ASSERT_EQ(static_cast<long>(gSavedFiles.size()), nbNewBest);
      ASSERT_GT(nbNewBest, 2);
      // Each save must see the new best already in place, so the costs fall strictly from one save
      // to the next.
      for (std::size_t i = 1; i < gCostsWhenSaved.size(); ++i) EXPECT_LT(gCostsWhenSaved[i], gCostsWhenSaved[i - 1]);
      char last[64];
      // The file name carries the cost with six decimals, so 0.25 gives "-Cost-0.250000.xml".
      std::snprintf(last, sizeof(last), "-Cost-%f.xml", gCostsWhenSaved.back());
      EXPECT_EQ(gSavedFiles.back().rfind("Saver", 0), 0u);
      EXPECT_NE(gSavedFiles.back().find(last), std::string::npos) << gSavedFiles.back();
    }
  }
  // With no hook installed a run saves nothing and runs as usual.
  Bowl bowl;
  OneObjectRun run;
  run.Refine(bowl);
  run.optimizer.GetSaveBestConfigOption().SetChoice(4);
  long nbSteps = 300;
  RunCapturingOutput(run.optimizer, nbSteps, true);
  EXPECT_EQ(bowl.nbMove, 300);
  SetBestConfigSaveHook(documentSave);
}

// Once a day, an hour or ten minutes: the document then holds the best
// configuration, and the run goes on from its own, exactly as if no save had
// been made (same seed, same moves, same end).
TEST(RunControlTest, TimedSavesWriteTheBestConfigurationAndLeaveTheRunAsItWas) {
  const BestConfigSaveFunction documentSave = GetBestConfigSaveHook();
  struct Case {
    int choice;
    double interval;
  };
  for (int algorithm : kAlgorithms) {
    for (const Case& c : {Case{1, 86400}, Case{2, 3600}, Case{3, 600}}) {
      SCOPED_TRACE(AlgorithmName(algorithm) + " choice " + std::to_string(c.choice));
      // The bowl belongs to the caller, so its final values can be compared once the optimiser
      // inside is gone. Apart from the save choice, both calls do the same thing.
      const auto runOnce = [&](int choice, Bowl& bowl) {
        OneObjectRun run("Timed");
        run.Refine(bowl);
        run.optimizer.GetAlgorithmOption().SetChoice(algorithm);
        run.optimizer.GetSaveBestConfigOption().SetChoice(choice);
        gSavedFiles.clear();
        gCostsWhenSaved.clear();
        gBestCostsWhenSaved.clear();
        gSavedBowl = &bowl;
        gSavingOptimizer = &run.optimizer;
        gFakeSeconds = 0;
        SetBestConfigSaveHook(&RecordSave);
        Chronometer::ReplaceElapsedTimeSourceForTests(&HundredSecondsPerReading);
        // Seeded right before the run so that both runs draw the same numbers; an extra draw made
        // by a save would shift all the later moves.
        QuillmarSeedRandom(11);
        long nbSteps = 3000;
        RunCapturingOutput(run.optimizer, nbSteps, true);
        Chronometer::ReplaceElapsedTimeSourceForTests(nullptr);
        SetBestConfigSaveHook(documentSave);
        // Cleared because the optimiser it points to is destroyed when this lambda returns.
        gSavingOptimizer = nullptr;
        return run.optimizer.GetBestCost();
      };
      Bowl unsaved;
      const float unsavedBest = runOnce(0, unsaved);
      EXPECT_TRUE(gSavedFiles.empty());
      Bowl saved;
      const float savedBest = runOnce(c.choice, saved);
      // About one save per interval of the fake clock, and at least one.
      ASSERT_GE(static_cast<double>(gSavedFiles.size()), std::max(1.0, 0.5 * gFakeSeconds / c.interval - 1));
      // gFakeSeconds holds the length of the saving run, as each run resets it. Had it reached
      // 300000 s with an interval of 3600 s, between 41 and 84 saves would be accepted.
      EXPECT_LE(static_cast<double>(gSavedFiles.size()), gFakeSeconds / c.interval + 1);
      // The configuration in place during a timed save must be the best one, not the one the run
      // is currently at.
      for (std::size_t i = 0; i < gSavedFiles.size(); ++i) EXPECT_FLOAT_EQ(gCostsWhenSaved[i], gBestCostsWhenSaved[i]);
      EXPECT_EQ(savedBest, unsavedBest);
      // Compared exactly: if a save left the best configuration in place instead of the run's own,
      // the later moves would start elsewhere and the end values would differ.
      for (long p = 0; p < 3; ++p) EXPECT_EQ(saved.Value(p), unsaved.Value(p)) << p;
    }
  }
}
