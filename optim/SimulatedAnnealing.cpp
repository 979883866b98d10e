// Simulated annealing: one configuration, moved at random trial after trial; a
// move is kept when it lowers the cost, or by the Metropolis rule at the current
// temperature. The schedules set the temperature and move amplitude every 300
// trials.
#include <cmath>
#include <iostream>
#include <string>

#include "optim/Chronometer.h"
#include "optim/MonteCarloObj.h"

namespace Quillmar {

namespace {
// Attempts count their trials from 1 and the test is for a remainder of 1, so updates come before
// trials 1, 301, 601 and so on.
constexpr long kTrialsPerScheduleUpdate = 300;
// Also the divisor of the acceptance percentage, since the count it divides covers the trials
// between two reports.
constexpr long kTrialsPerProgressReport = 3000;
// Made once: a run started again and again (inside a move) allocates nothing.
const std::string kBestParSetName = "MonteCarloObj:Best parameters";
const std::string kLastParSetName = "MonteCarloObj:Last parameters";
const std::string kReserveParSetName;
}  // namespace

// State of one run. BeginAnnealingAttempt resets the three counters below for a restart but leaves
// nbTrialDone alone: mCurrentTrial goes back to 1 at each attempt and could not bound the run.
struct MonteCarloObj::AnnealingRun {
  Chronometer chronometer;
  long nbAcceptedSinceReport = 0;
  long nbAcceptedSinceScheduleUpdate = 0;
  long nbTrialSinceBest = 0;
  // Trials of every attempt so far: restarts share the trials asked for.
  long nbTrialDone = 0;
};

void MonteCarloObj::RunSimulatedAnnealing(long& nbSteps, long nbTrial, bool silent, float finalCost) {
  if (!silent) {
    mConsole << "Starting Simulated Annealing Optimization" << std::endl;
    DisplayReport();
  }
  // The sets must exist before BeginAnnealingAttempt, which saves the starting configuration into
  // the best and last ones.
  mBestParSetIndex = mRefParList.CreateRefParSet(kBestParSetName);
  mLastParSetIndex = mRefParList.CreateRefParSet(kLastParSetName);
  mReserveParSetIndex = mRefParList.CreateRefParSet(kReserveParSetName);
  AnnealingRun run;
  BeginAnnealingAttempt(run);
  while (run.nbTrialDone < nbTrial) {
    if (mCurrentTrial % kTrialsPerScheduleUpdate == 1) UpdateAnnealingSchedules(run, nbTrial);
    const int moveCode = AnnealingTrial(run, silent);
    if (mCurrentTrial % kTrialsPerProgressReport == 0) ReportAnnealingProgress(run, silent);
    ++mCurrentTrial;
    ++run.nbTrialDone;
    --nbSteps;
    // Tested after the trial is counted, so nbSteps is right when the run ends early. A best cost
    // equal to finalCost does not stop it.
    if (mBestCost < finalCost || mStopRequested) {
      if (!silent) mConsole << std::endl << std::endl << "Refinement Stopped." << std::endl;
      break;
    }
    // A limit of 0 turns this off. With a limit of 100 and a new best at trial 500, the count
    // reaches 101 at trial 601 and the run goes back. It comes before the retry test, which
    // therefore sees the cost of the restored best configuration.
    if (mMaxNbTrialSinceBest > 0 && run.nbTrialSinceBest > mMaxNbTrialSinceBest) GoBackToBestConfig(run, silent);
    // mCurrentTrial has already moved on, so a setting of 1000 lets 1000 trials finish before the
    // first possible restart. The last condition avoids randomizing when no trials remain to use
    // the new start.
    if (mNbTrialRetry > 0 && mCurrentCost > mMinCostRetry && mCurrentTrial > mNbTrialRetry &&
        run.nbTrialDone < nbTrial) {
      if (!silent)
        mConsole << mCurrentTrial << " trials done and still above" << mMinCostRetry << "Randomizing and restarting"
                  << std::endl;
      // The new attempt starts afresh, but the best of the earlier ones is kept.
      KeepBestOfAttempt();
      // Has to follow KeepBestOfAttempt and precede BeginAnnealingAttempt, which overwrites the
      // best cost and the best set with the new starting point.
      RandomizeStartingConfig();
      BeginAnnealingAttempt(run);
      continue;
    }
    ++run.nbTrialSinceBest;
    // Here the model and the last set hold the same configuration, whether the trial was accepted,
    // rejected or followed by a return to the best.
    SaveBestConfigIfDue(run.chronometer, moveCode, mLastParSetIndex);
  }
  RestoreBestOfRun();
  // Computed anew because the model now holds the restored configuration, not the one of the last
  // trial.
  mCurrentCost = GetOverallCost();
  if (!silent) {
    DisplayReport();
    run.chronometer.Print(mConsole);
  }
}

// Takes the model's present configuration as the start: it becomes both the current and the best
// one, whatever its cost.
void MonteCarloObj::BeginAnnealingAttempt(AnnealingRun& run) {
  mCurrentCost = mBestCost = GetOverallCost();
  mRefParList.SaveRefParSet(mBestParSetIndex);
  mRefParList.SaveRefParSet(mLastParSetIndex);
  run.nbAcceptedSinceReport = 0;
  run.nbAcceptedSinceScheduleUpdate = 0;
  run.nbTrialSinceBest = 0;
  // The geometric mean of the limits: 1 and 100 give 10. A smart schedule adjusts from this value,
  // while the others replace it before the first trial.
  mTemperature = static_cast<float>(std::sqrt(static_cast<double>(mTemperatureMin) * mTemperatureMax));
  mMutationAmplitude = static_cast<float>(std::sqrt(static_cast<double>(mMutationAmplitudeMin) * mMutationAmplitudeMax));
  run.chronometer.Start();
  mCurrentTrial = 1;
}

void MonteCarloObj::UpdateAnnealingSchedules(AnnealingRun& run, long nbTrial) {
  const int temperatureSchedule = mTemperatureScheduleOption.GetChoice();
  if (temperatureSchedule == kScheduleSmart)
    mTemperature = SmartAnnealingTemperature(mTemperature, run.nbAcceptedSinceScheduleUpdate, mTemperatureMin,
                                             mTemperatureMax);
  else
    mTemperature = AnnealingScheduleValue(temperatureSchedule, mTemperatureMin, mTemperatureMax, mCurrentTrial, nbTrial);
  const int amplitudeSchedule = mAmplitudeScheduleOption.GetChoice();
  if (amplitudeSchedule == kScheduleSmart)
    mMutationAmplitude = SmartAnnealingAmplitude(mMutationAmplitude, run.nbAcceptedSinceScheduleUpdate,
                                                 mMutationAmplitudeMin, mMutationAmplitudeMax);
  else
    mMutationAmplitude = AnnealingScheduleValue(amplitudeSchedule, mMutationAmplitudeMin, mMutationAmplitudeMax,
                                                mCurrentTrial, nbTrial);
  // Cleared once both schedules have been set, as each may read the count.
  run.nbAcceptedSinceScheduleUpdate = 0;
}

// Keeps the rule that the last set holds the configuration whose cost is mCurrentCost; on return
// the model matches it too. With a current cost of 12 and a best of 10, a trial at 11 is accepted
// and one at 9 is a new best. An equal or higher cost is left to the Metropolis test.
int MonteCarloObj::AnnealingTrial(AnnealingRun& run, bool silent) {
  NewConfiguration();
  const float cost = GetOverallCost();
  int moveCode = kMoveRejected;
  if (cost < mCurrentCost) {
    moveCode = kMoveAccepted;
    mCurrentCost = cost;
    mRefParList.SaveRefParSet(mLastParSetIndex);
    // Testing inside this branch is enough: the best cost is at most the current one, so a new
    // best must also beat the current cost.
    if (mCurrentCost < mBestCost) {
      moveCode = kMoveNewBest;
      mBestCost = mCurrentCost;
      StoreRestrainedValues();
      mRefParList.SaveRefParSet(mBestParSetIndex);
      if (!silent)
        mConsole << "Trial :" << mCurrentTrial << " Temp=" << mTemperature << " Mutation Ampl.: " << mMutationAmplitude
                  << " NEW Best Cost=" << mBestCost << std::endl;
      run.nbTrialSinceBest = 0;
      UpdateDisplay();
    }
  } else if (MetropolisAccepts(cost - mCurrentCost, mTemperature)) {
    moveCode = kMoveAccepted;
    mCurrentCost = cost;
    mRefParList.SaveRefParSet(mLastParSetIndex);
  }
  if (moveCode != kMoveRejected) {
    ++run.nbAcceptedSinceReport;
    ++run.nbAcceptedSinceScheduleUpdate;
  }
  WriteHistoryRecord(mCurrentTrial, 0, moveCode, cost);
  // Undone only after the history record is written, so the record is made while the model still
  // holds the configuration that gave this cost.
  if (moveCode == kMoveRejected) mRefParList.RestoreRefParSet(mLastParSetIndex);
  return moveCode;
}

// With 750 accepted moves since the last report it prints 25%. The count restarts in a silent run
// as well.
void MonteCarloObj::ReportAnnealingProgress(AnnealingRun& run, bool silent) {
  if (!silent)
    mConsole << "Trial :" << mCurrentTrial << " Temp=" << mTemperature << " Mutation Ampl.: " << mMutationAmplitude
              << " Best Cost=" << mBestCost << " Current Cost=" << mCurrentCost << " Accepting "
              << run.nbAcceptedSinceReport * 100 / kTrialsPerProgressReport << "% moves" << std::endl;
  run.nbAcceptedSinceReport = 0;
  if (mWX != nullptr) mWX->RefreshTrialCount();
}

void MonteCarloObj::GoBackToBestConfig(AnnealingRun& run, bool silent) {
  if (!silent)
    mConsole << run.nbTrialSinceBest << " trials since best configuration. Going back to Best config." << std::endl;
  mRefParList.RestoreRefParSet(mBestParSetIndex);
  mCurrentCost = mBestCost;
  // Without this save, the next rejected trial would bring back the configuration just abandoned,
  // while mCurrentCost described the best one.
  mRefParList.SaveRefParSet(mLastParSetIndex);
  run.nbTrialSinceBest = 0;
}

}  // namespace Quillmar
