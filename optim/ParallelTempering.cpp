// Parallel tempering: 30 copies of the configuration ("worlds"), world 0 the
// hottest and world 29 the coldest, each making 10 Metropolis trials in turn at
// its own temperature and move amplitude; after every pass neighbouring worlds
// may exchange configurations, so that good configurations drift towards the
// cold worlds while the hot ones keep exploring. The worlds share the one set of
// model objects: a world is entered by restoring its saved set.
#include <iostream>
#include <utility>

#include "optim/Chronometer.h"
#include "optim/MonteCarloObj.h"

namespace Quillmar {

namespace {
constexpr long kTrialsPerProgressReport = 1000;
// The counts of accepted moves since a report are scaled by this much before
// they are read as thousandths (a report comes every three or four passes).
constexpr long kAcceptedCountScale = 30;
}  // namespace

struct MonteCarloObj::TemperingRun {
  CrystVector<float> temperature{kNbWorld};
  CrystVector<float> amplitude{kNbWorld};
  CrystVector<float> cost{kNbWorld};
  // The saved set holding each world's configuration. An exchange of worlds
  // swaps two of these, which swaps their configurations without a copy.
  CrystVector<long> parSet{kNbWorld};
  CrystVector<long> nbAccepted{kNbWorld};
  long tmpParSet = -1;
  long trialOfLastBest = 0;
  int nbRevert = 0;
  bool progressReportDue = false;
  Chronometer chronometer;
};

void MonteCarloObj::RunParallelTempering(long& nbSteps, long nbTrial, bool silent, float finalCost) {
  if (!silent) mConsole << "Starting Parallel Tempering Optimization" << std::endl;
  TemperingRun run;
  SetUpWorlds(run, silent);
  run.chronometer.Start();
  while (mCurrentTrial < nbTrial) {
    for (int world = 0; world < kNbWorld; ++world) {
      mRefParList.RestoreRefParSet(run.parSet(world));
      mMutationAmplitude = run.amplitude(world);
      mTemperature = run.temperature(world);
      for (int k = 0; k < kNbTrialPerWorld; ++k) TemperingTrial(run, world, nbSteps, silent);
    }
    ExchangeWorlds(run);
    if (run.progressReportDue) ReportTemperingProgress(run, silent);
    if (mBestCost < finalCost || mStopRequested) {
      if (!silent) mConsole << std::endl << std::endl << "Refinement Stopped:" << mBestCost << std::endl;
      break;
    }
  }
  FinishTempering(run, silent);
}

void MonteCarloObj::SetUpWorlds(TemperingRun& run, bool silent) {
  const int temperatureSchedule = mTemperatureScheduleOption.GetChoice();
  const int amplitudeSchedule = mAmplitudeScheduleOption.GetChoice();
  for (int world = 0; world < kNbWorld; ++world) {
    run.temperature(world) = TemperingWorldTemperature(temperatureSchedule, world, mTemperatureMin, mTemperatureMax);
    run.amplitude(world) = TemperingWorldAmplitude(amplitudeSchedule, world, mMutationAmplitudeMin, mMutationAmplitudeMax);
  }
  // Printed even by a silent run.
  for (int world = 0; world < kNbWorld; ++world) mConsole << run.temperature(world) << std::endl;
  mConsole << std::endl;
  for (int world = 0; world < kNbWorld; ++world) mConsole << run.amplitude(world) << std::endl;
  mConsole << std::endl;

  mCurrentCost = mBestCost = GetOverallCost();
  run.cost = mCurrentCost;
  for (int world = 0; world < kNbWorld; ++world) run.parSet(world) = mRefParList.CreateRefParSet("");
  mBestParSetIndex = mRefParList.CreateRefParSet("MonteCarloObj:Best parameters");
  mLastParSetIndex = mRefParList.CreateRefParSet("MonteCarloObj:Last parameters");
  run.tmpParSet = mRefParList.CreateRefParSet("Tmp Par Set");
  mReserveParSetIndex = mRefParList.CreateRefParSet("");
  run.nbAccepted = 0;
  if (!silent) PrintGeneGroups();
}

void MonteCarloObj::PrintGeneGroups() {
  CrystVector<unsigned int> groups(mRefParList.GetNbPar());
  groups = 0;
  unsigned int nextGroup = 1;
  for (long i = 0; i < mRecursiveRefObjRegistry.GetNb(); ++i)
    mRecursiveRefObjRegistry.GetObj(i).GetGeneGroup(mRefParList, groups, nextGroup);
  for (long i = 0; i < mRefParList.GetNbPar(); ++i) {
    mConsole << "Gene Group:" << groups(i) << " :";
    mRefParList.GetPar(i).Print(mConsole);
  }
}

void MonteCarloObj::TemperingTrial(TemperingRun& run, int world, long& nbSteps, bool silent) {
  mRefParList.SaveRefParSet(mLastParSetIndex);
  NewConfiguration();
  const float cost = GetOverallCost();
  int moveCode = kMoveRejected;
  if (cost < run.cost(world)) {
    moveCode = kMoveAccepted;
    run.cost(world) = cost;
    mRefParList.SaveRefParSet(run.parSet(world));
    if (cost < mBestCost) {
      moveCode = kMoveNewBest;
      mBestCost = cost;
      StoreRestrainedValues();
      mRefParList.SaveRefParSet(mBestParSetIndex);
      if (!silent)
        mConsole << "->Trial :" << mCurrentTrial << " World=" << world << " Temp=" << run.temperature(world)
                  << " Mutation Ampl.: " << run.amplitude(world) << " NEW Best Cost=" << mBestCost << std::endl;
      run.trialOfLastBest = mCurrentTrial;
      if (!silent) DisplayReport();
      UpdateDisplay();
    }
  } else if (MetropolisAccepts(cost - run.cost(world), run.temperature(world))) {
    moveCode = kMoveAccepted;
    run.cost(world) = cost;
    mRefParList.SaveRefParSet(run.parSet(world));
  }
  if (moveCode != kMoveRejected) ++run.nbAccepted(world);
  WriteHistoryRecord(mCurrentTrial, world, moveCode, cost);
  SaveBestConfigIfDue(run.chronometer, moveCode, run.tmpParSet);
  if (moveCode == kMoveRejected) mRefParList.RestoreRefParSet(mLastParSetIndex);
  ++mCurrentTrial;
  --nbSteps;
  if (mCurrentTrial % kTrialsPerProgressReport == 0) run.progressReportDue = true;
}

void MonteCarloObj::ExchangeWorlds(TemperingRun& run) {
  // Upwards, so that one configuration can travel several worlds in one pass.
  for (int colder = 1; colder < kNbWorld; ++colder) {
    const int hotter = colder - 1;
    if (!WorldExchangeAccepts(run.cost(colder), run.cost(hotter), run.temperature(colder))) continue;
    std::swap(run.parSet(colder), run.parSet(hotter));
    std::swap(run.cost(colder), run.cost(hotter));
  }
}

void MonteCarloObj::ReportTemperingProgress(TemperingRun& run, bool silent) {
  run.progressReportDue = false;
  run.nbAccepted *= kAcceptedCountScale;
  if (!silent) {
    mConsole << "Trial :" << mCurrentTrial << " Best Cost=" << mBestCost << " ";
    run.chronometer.Print(mConsole);
    for (int world = 0; world < kNbWorld; ++world)
      mConsole << "   World :" << world << " Temp.: " << run.temperature(world)
                << " Mutation Ampl.: " << run.amplitude(world) << " Current Cost=" << run.cost(world) << " Accepting "
                << run.nbAccepted(world) * 100 / 1000 << "% moves " << std::endl;
  }
  AdaptWorldSchedules(run);
  run.nbAccepted = 0;
  if (mMaxNbTrialSinceBest > 0 && mCurrentTrial - run.trialOfLastBest > mMaxNbTrialSinceBest)
    RevertOrRestartWorlds(run, silent);
  if (mWX != nullptr) mWX->RefreshTrialCount();
}

void MonteCarloObj::AdaptWorldSchedules(TemperingRun& run) {
  if (mAmplitudeScheduleOption.GetChoice() == kScheduleSmart)
    for (int world = 0; world < kNbWorld; ++world)
      run.amplitude(world) = SmartTemperingAmplitude(run.amplitude(world), run.nbAccepted(world),
                                                     mMutationAmplitudeMin, mMutationAmplitudeMax);
  if (mTemperatureScheduleOption.GetChoice() == kScheduleSmart)
    for (int world = 0; world < kNbWorld; ++world)
      run.temperature(world) =
          SmartTemperingTemperature(run.temperature(world), run.nbAccepted(world), mTemperatureMin, mTemperatureMax);
}

// Twice the worlds go back to the best configuration; from the third time on the
// search restarts from a random configuration, the best one so far being kept.
void MonteCarloObj::RevertOrRestartWorlds(TemperingRun& run, bool silent) {
  if (run.nbRevert >= 2) {
    if (!silent)
      mConsole << std::endl
                << "More than " << mMaxNbTrialSinceBest << "trials since best!:" << " Again!!! Restart from random config"
                << std::endl;
    KeepBestOfAttempt();
    RandomizeStartingConfig();
    mCurrentCost = mBestCost = GetOverallCost();
    run.cost = mCurrentCost;
    for (int world = 0; world < kNbWorld; ++world) mRefParList.SaveRefParSet(run.parSet(world));
    mRefParList.SaveRefParSet(mBestParSetIndex);
    return;
  }
  if (!silent)
    mConsole << std::endl
              << "More than " << mMaxNbTrialSinceBest << "trials since best!:" << " reverting all worlds to best config"
              << std::endl;
  mRefParList.RestoreRefParSet(mBestParSetIndex);
  for (int world = 0; world < kNbWorld; ++world) mRefParList.SaveRefParSet(run.parSet(world));
  run.cost = mBestCost;
  run.trialOfLastBest = mCurrentTrial;
  ++run.nbRevert;
}

void MonteCarloObj::FinishTempering(TemperingRun& run, bool silent) {
  if (!silent) DisplayReport();
  RestoreBestOfRun();
  mCurrentCost = GetOverallCost();
  if (!silent) {
    PrintCostFunctionLines();
    mConsole << "Overall cost:" << mCurrentCost << "(" << mBestCost << ")" << std::endl;
    run.chronometer.Print(mConsole);
  }
  UpdateDisplay();
}

}  // namespace Quillmar
