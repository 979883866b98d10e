#include "optim/MonteCarloObj.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <locale>

#include "optim/Chronometer.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"

namespace Quillmar {

namespace {

const std::string kAlgorithmName = "Algorithm";
// The position of a name is its choice number, so the order here must follow AlgorithmChoice, and
// that of the schedules below ScheduleChoice.
const std::string kAlgorithmChoices[] = {"Simulated Annealing", "Parallel Tempering"};
const std::string kTemperatureScheduleName = "Temperature Schedule";
const std::string kAmplitudeScheduleName = "Displacement Amplitude Schedule";
const std::string kScheduleChoices[] = {"Constant", "Boltzmann", "Cauchy", "Exponential", "Smart"};
const std::string kSaveEvolutionName = "Save evolution of all parameters (for tests ONLY!!!)";
const std::string kSaveEvolutionChoices[] = {"No (highly recommended)", "Every new best configuration",
                                             "Every accepted configuration", "Every configuration"};

std::atomic<BestConfigSaveFunction> gBestConfigSaveHook{&SaveEnvironmentXML};

// ln(u) with u = (r + 1) / 32767 for a fresh draw r: the left side of both the
// Metropolis test and the exchange test.
double LogOfUniformDraw() { return std::log((QuillmarRand() + 1.0) / QUILLMAR_RAND_MAX); }

float Clamp(double value, float minValue, float maxValue) {
  if (value < minValue) return minValue;
  if (value > maxValue) return maxValue;
  return static_cast<float>(value);
}

// Both algorithms widen the moves when many are accepted and narrow them when few are.
float SmartAmplitude(float amplitude, double acceptanceRate, float minValue, float maxValue) {
  double value = amplitude;
  // Rates from 0.1 to 0.3 leave the amplitude alone; 0.4 turns 2 into 4 and 0.05 turns 2 into 1,
  // before the clamp.
  if (acceptanceRate > 0.3) value *= 2;
  if (acceptanceRate < 0.1) value *= 0.5;
  return Clamp(value, minValue, maxValue);
}

}  // namespace

// ---- Rules of a trial ---------------------------------------------------------

bool MetropolisAccepts(float costRise, float temperature) {
  // Refuses a NaN temperature too, and draws no random number. Otherwise a rise of 0.5 at
  // temperature 1 passes when u is below exp(-0.5), about 0.61.
  if (!(temperature > 0)) return false;
  return LogOfUniformDraw() < -static_cast<double>(costRise) / temperature;
}

bool WorldExchangeAccepts(float colderCost, float hotterCost, float colderTemperature) {
  // Costs of 10 (colder) and 12 (hotter) at temperature 4 give -0.5, so u must lie below about
  // 0.61. The hotter world's own temperature plays no part.
  return LogOfUniformDraw() < (static_cast<double>(colderCost) - hotterCost) / colderTemperature;
}

// Trials must count from 1: at trial 0 Boltzmann divides by ln(1) = 0 and Cauchy by 0. Results are
// not held to maxValue: Cauchy over 1000 trials starts at 1000 * minValue. Exponential, going from
// 1 to 0.01, stands at 0.1 halfway.
float AnnealingScheduleValue(int schedule, float minValue, float maxValue, long trial, long nbTrial) {
  const double t = static_cast<double>(trial);
  const double n = static_cast<double>(nbTrial);
  switch (schedule) {
    case kScheduleBoltzmann: return static_cast<float>(minValue * std::log(n) / std::log(t + 1));
    case kScheduleCauchy: return static_cast<float>(n * minValue / t);
    case kScheduleExponential:
      return static_cast<float>(maxValue * std::pow(static_cast<double>(minValue) / maxValue, t / n));
    default: return minValue;
  }
}

// Works against the acceptance rate: 120 accepted is a rate of 0.4 and cools to two thirds, 20 is
// about 0.07 and heats by half. From 0.1 to 0.3 the temperature stays.
float SmartAnnealingTemperature(float temperature, long nbAccepted, float minValue, float maxValue) {
  const double rate = nbAccepted / 300.0;
  double value = temperature;
  if (rate > 0.3) value *= 2.0 / 3.0;
  if (rate < 0.1) value *= 1.5;
  return Clamp(value, minValue, maxValue);
}

float SmartAnnealingAmplitude(float amplitude, long nbAccepted, float minValue, float maxValue) {
  return SmartAmplitude(amplitude, nbAccepted / 300.0, minValue, maxValue);
}

float TemperingWorldTemperature(int schedule, int world, float minValue, float maxValue) {
  const double i = world;
  switch (schedule) {
    case kScheduleBoltzmann:
      return world == 0 ? maxValue : static_cast<float>(minValue * std::log(30.0) / std::log(i + 1));
    case kScheduleCauchy: return static_cast<float>(minValue * 30.0 / (i + 1));
    case kScheduleExponential:
      return static_cast<float>(maxValue * std::pow(static_cast<double>(minValue) / maxValue, i / 29));
    default: return static_cast<float>(std::sqrt(static_cast<double>(minValue) * maxValue));
  }
}

// Cauchy divides by the world number itself here, so world 0 needs the maximum too; world 1 gets
// 29 * minValue.
float TemperingWorldAmplitude(int schedule, int world, float minValue, float maxValue) {
  const double i = world;
  switch (schedule) {
    case kScheduleBoltzmann:
      return world == 0 ? maxValue : static_cast<float>(minValue * std::log(29.0) / std::log(i + 1));
    case kScheduleCauchy: return world == 0 ? maxValue : static_cast<float>(minValue * 29.0 / i);
    case kScheduleExponential:
      return static_cast<float>(maxValue * std::pow(static_cast<double>(minValue) / maxValue, i / 29));
    default: return static_cast<float>(std::sqrt(static_cast<double>(minValue) * maxValue));
  }
}

float SmartTemperingTemperature(float temperature, long acceptedPerMille, float minValue, float maxValue) {
  const double rate = acceptedPerMille / 1000.0;
  double value = temperature;
  // The factors accumulate: 960 per mille passes the first three tests and leaves a sixth of the
  // temperature (2/3 * 0.5 * 0.5), while 5 per mille passes the last three and gives six times it.
  if (rate > 0.3) value *= 2.0 / 3.0;
  if (rate > 0.8) value *= 0.5;
  if (rate > 0.95) value *= 0.5;
  if (rate < 0.1) value *= 1.5;
  if (rate < 0.04) value *= 2;
  if (rate < 0.01) value *= 2;
  return Clamp(value, minValue, maxValue);
}

float SmartTemperingAmplitude(float amplitude, long acceptedPerMille, float minValue, float maxValue) {
  return SmartAmplitude(amplitude, acceptedPerMille / 1000.0, minValue, maxValue);
}

// ---- Periodic saves of the best configuration -----------------------------------

bool BestConfigSaveIsDue(int saveChoice, double seconds, long previousSaveSeconds, int moveCode) {
  // The interval must be exceeded: with the previous save at 0, choice 3 is not due at 600 s but
  // is at 601 s.
  switch (saveChoice) {
    case 1: return seconds - previousSaveSeconds > 86400;
    case 2: return seconds - previousSaveSeconds > 3600;
    case 3: return seconds - previousSaveSeconds > 600;
    case 4: return moveCode == kMoveNewBest;
    default: return false;
  }
}

std::string SafeFileNamePart(const std::string& name) {
  std::string safe = name;
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters, would be
  // negative and get replaced like control characters.
  for (char& c : safe)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '_';
  // Runs after the separators are gone: "../a" is ".._a" by now and ends as "_._a".
  if (!safe.empty() && safe[0] == '.') safe[0] = '_';
  return safe;
}

std::string BestConfigFileName(const std::string& optimizerName, float cost) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[41];
  if (std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &utc) == 0) stamp[0] = '\0';
  // %f of a large cost has as many digits as the number: sized by a first pass.
  const double value = cost;
  std::string costText(static_cast<std::size_t>(std::snprintf(nullptr, 0, "-Cost-%f", value)), '\0');
  std::snprintf(costText.data(), costText.size() + 1, "-Cost-%f", value);
  return SafeFileNamePart(optimizerName) + stamp + costText + ".xml";
}

void SetBestConfigSaveHook(BestConfigSaveFunction hook) { gBestConfigSaveHook.store(hook); }

BestConfigSaveFunction GetBestConfigSaveHook() { return gBestConfigSaveHook.load(); }

void MonteCarloObj::SaveBestConfigIfDue(Chronometer& chronometer, int moveCode, long scratchParSet) {
  const int choice = mSaveBestConfigOption.GetChoice();
  // Reading the time costs more than a cheap trial: only the timed choices do it every trial.
  if (choice == 0 || (choice == 4 && moveCode != kMoveNewBest)) return;
  const double seconds = chronometer.Seconds();
  if (!BestConfigSaveIsDue(choice, seconds, mPreviousBestConfigSaveSeconds, moveCode)) return;
  mPreviousBestConfigSaveSeconds = static_cast<long>(seconds);
  const BestConfigSaveFunction save = GetBestConfigSaveHook();
  if (save == nullptr) return;
  // The document must hold the best configuration; the run then goes on from the
  // configuration it had, kept meanwhile in the scratch set.
  const bool detour = moveCode != kMoveNewBest;
  if (detour) {
    mRefParList.SaveRefParSet(scratchParSet);
    mRefParList.RestoreRefParSet(mBestParSetIndex);
  }
  const std::string fileName = BestConfigFileName(mName, GetOverallCost());
  try {
    save(fileName);
  } catch (...) {
    // A full disk or a removed working folder must not end hours of search:
    // the run goes on, and tries again at the next save that is due.
    ReportFailedBestConfigSave(fileName);
  }
  if (detour) mRefParList.RestoreRefParSet(scratchParSet);
}

void MonteCarloObj::ReportFailedBestConfigSave(const std::string& fileName) {
  if (mBestConfigSaveFailureReported) return;
  mBestConfigSaveFailureReported = true;
  const std::string text = "Warning: the best configuration could not be saved to " + fileName +
                           "; the run goes on, and the next periodic saves are tried again";
  std::cout << text << std::endl;
  // The default hook prints on standard output: the text is not printed twice.
  if (UserMessageHook != &PrintUserMessage) UserMessageHook(text);
}

// ---- Construction and options ----------------------------------------------------

MonteCarloObj::MonteCarloObj(const std::string& name) : OptimizationObj(name) {
  SetUpOptions();
  gOptimizationObjRegistry->Register(*this);
  SeedRandomGenerator();
}

MonteCarloObj::MonteCarloObj(bool internalUseOnly) : OptimizationObj("") {
  mTemperatureMax = 0.03f;
  mTemperatureMin = 0.003f;
  mMutationAmplitudeMax = 16;
  mMutationAmplitudeMin = 0.125f;
  SetUpOptions();
  if (!internalUseOnly) gOptimizationObjRegistry->Register(*this);
}

MonteCarloObj::~MonteCarloObj() {
  // Leave the registry while still whole: its window asks for this optimiser's
  // window when it lets the optimiser go.
  gOptimizationObjRegistry->DeRegister(*this);
  WXDelete();
}

void MonteCarloObj::SetUpOptions() {
  // Must come first, as it sets up the options whose choices are selected next.
  InitOptions();
  mAlgorithmOption.SetChoice(kParallelTempering);
  mTemperatureScheduleOption.SetChoice(kScheduleSmart);
  mAmplitudeScheduleOption.SetChoice(kScheduleExponential);
}

void MonteCarloObj::InitOptions() {
  OptimizationObj::InitOptions();
  mAlgorithmOption.Init(2, &kAlgorithmName, kAlgorithmChoices);
  mTemperatureScheduleOption.Init(5, &kTemperatureScheduleName, kScheduleChoices);
  mAmplitudeScheduleOption.Init(5, &kAmplitudeScheduleName, kScheduleChoices);
  mSaveParameterEvolutionOption.Init(4, &kSaveEvolutionName, kSaveEvolutionChoices);
}

const std::string& MonteCarloObj::GetClassName() const {
  static const std::string name = "MonteCarloObj";
  return name;
}

void MonteCarloObj::SetAlgorithmSimulatedAnnealing(int temperatureSchedule, float temperatureMax,
                                                   float temperatureMin, int amplitudeSchedule,
                                                   float mutationAmplitudeMax, float mutationAmplitudeMin,
                                                   long nbTrialRetry, float minCostRetry, long maxNbTrialSinceBest) {
  mTemperatureScheduleOption.SetChoice(temperatureSchedule);
  mAmplitudeScheduleOption.SetChoice(amplitudeSchedule);
  mAlgorithmOption.SetChoice(kSimulatedAnnealing);
  mTemperatureMax = temperatureMax;
  mTemperatureMin = temperatureMin;
  mMutationAmplitudeMax = mutationAmplitudeMax;
  mMutationAmplitudeMin = mutationAmplitudeMin;
  mNbTrialRetry = nbTrialRetry;
  mMinCostRetry = minCostRetry;
  mMaxNbTrialSinceBest = maxNbTrialSinceBest;
}

OptimizationWindow* MonteCarloObj::WXCreate(ModelWindow* parent) {
  WindowFactory* factory = GetWindowFactory();
  if (factory == nullptr) return nullptr;
  mWX = factory->CreateOptimizationWindow(parent, *this);
  return mWX;
}

void MonteCarloObj::WXDelete() {
  OptimizationWindow* window = mWX;
  if (window == nullptr) return;
  // The window first ends a run of this optimiser, whose thread reaches it
  // through WXGet() until it stops: the pointer is cleared only after that.
  window->DestroyFromModel();
  mWX = nullptr;
}

void MonteCarloObj::NewConfiguration() {
  // Every object begins its move before the first one moves; with a single loop, later objects
  // would begin after earlier ones had already moved.
  for (long i = 0; i < mRefinedObjRegistry.GetNb(); ++i) mRefinedObjRegistry.GetObj(i).BeginGlobalOptRandomMove();
  for (long i = 0; i < mRefinedObjRegistry.GetNb(); ++i) mRefinedObjRegistry.GetObj(i).GlobalOptRandomMove(mMutationAmplitude);
}

// ---- A run -----------------------------------------------------------------------

std::string MonteCarloObj::ScheduleBoundsFault() const {
  // Written so that a NaN bound is refused too.
  if (!(mTemperatureMin > 0) || !(mTemperatureMin <= mTemperatureMax))
    return "optimizer \"" + mName + "\": Temperature Min (" + std::to_string(mTemperatureMin) +
           ") must be positive and not above Temperature Max (" + std::to_string(mTemperatureMax) + ")";
  // Reached when the temperatures pass, so one fault is named at a time. These conditions also
  // keep minValue / maxValue above 0 and at most 1 for the exponential schedules.
  if (!(mMutationAmplitudeMin > 0) || !(mMutationAmplitudeMin <= mMutationAmplitudeMax))
    return "optimizer \"" + mName + "\": Amplitude Min (" + std::to_string(mMutationAmplitudeMin) +
           ") must be positive and not above Amplitude Max (" + std::to_string(mMutationAmplitudeMax) + ")";
  return "";
}

void MonteCarloObj::CheckScheduleBounds() const {
  const std::string fault = ScheduleBoundsFault();
  if (!fault.empty()) throw QuillmarException("MonteCarloObj::Optimize(): " + fault);
}

void MonteCarloObj::Optimize(long& nbSteps, bool silent, float finalCost) {
  CheckScheduleBounds();
  const long nbTrial = nbSteps;
  // Sets of an earlier run must not pass for this run's best configuration.
  mBestParSetIndex = mLastParSetIndex = mReserveParSetIndex = -1;
  mReserveHoldsConfig = false;
  // Each run prints in its own format, from the stream's defaults.
  mConsole.ResetFormat();
  if (!silent) mRefParList.PrintTo(mConsole);
  try {
    BeginRun(silent);
    if (mAlgorithmOption.GetChoice() == kSimulatedAnnealing)
      RunSimulatedAnnealing(nbSteps, nbTrial, silent, finalCost);
    else if (mAlgorithmOption.GetChoice() == kParallelTempering)
      RunParallelTempering(nbSteps, nbTrial, silent, finalCost);
  } catch (...) {
    AbandonRun(nbSteps);
    throw;
  }
  EndRun(nbSteps);
}

void MonteCarloObj::BeginRun(bool silent) {
  for (long i = 0; i < mRefinedObjRegistry.GetNb(); ++i) mRefinedObjRegistry.GetObj(i).BeginOptimization(true, false);
  PrepareRefParList();
  if (!silent) mRefParList.PrintTo(mConsole);
  mCurrentTrial = 0;
  mRefParList.EraseAllRefParSet();
  // A stop asked for as the previous run ended must not end this one; one asked
  // for since this run was announced must.
  if (!mRunAnnounced) mStopRequested = false;
  mIsOptimizing = true;
  mRunAnnounced = false;
  if (mSaveParameterEvolutionOption.GetChoice() != 0) OpenHistory();
  mPreviousBestConfigSaveSeconds = 0;
  mBestConfigSaveFailureReported = false;
  StoreRestrainedValues();
}

void MonteCarloObj::EndRun(long& nbSteps) {
  // Cleared first, so that an error while closing the history or ending an object cannot leave the
  // optimiser marked as running.
  mIsOptimizing = false;
  mStopRequested = false;
  // Tempering runs whole passes and annealing restarts count on: the caller's
  // count of trials still to go ends at 0, never below.
  if (nbSteps < 0) nbSteps = 0;
  CloseHistory();
  for (long i = 0; i < mRefinedObjRegistry.GetNb(); ++i) mRefinedObjRegistry.GetObj(i).EndOptimization();
}

// An error of a cost function or a move ends the run as cleanly as a normal end:
// the best configuration back in place, the objects out of optimisation, the
// flags cleared and the history closed. The caller then gets the original error,
// so a second one raised while cleaning up is dropped.
void MonteCarloObj::AbandonRun(long& nbSteps) {
  try {
    // While the index is still -1 there is nothing to restore. The separate try block keeps a
    // failed restore from skipping EndRun().
    if (mBestParSetIndex >= 0) RestoreBestOfRun();
  } catch (...) {
  }
  try {
    EndRun(nbSteps);
  } catch (...) {
  }
  mIsOptimizing = false;
  mStopRequested = false;
}

void MonteCarloObj::KeepBestOfAttempt() {
  // The flag tells whether mReserveCost means anything, as Optimize() resets the flag but not the
  // cost. On a tie the earlier reserve stays. Otherwise the set is copied by way of the live
  // parameters, whose current values are lost.
  if (mReserveHoldsConfig && !(mBestCost < mReserveCost)) return;
  mRefParList.RestoreRefParSet(mBestParSetIndex);
  mRefParList.SaveRefParSet(mReserveParSetIndex);
  mReserveCost = mBestCost;
  mReserveHoldsConfig = true;
}

void MonteCarloObj::RestoreBestOfRun() {
  // After attempts that ended at 12 and 15 the reserve holds 12 and wins; a tie goes to the last
  // attempt. mBestCost follows, so that it matches the parameters put back.
  if (mReserveHoldsConfig && mReserveCost < mBestCost) {
    mRefParList.RestoreRefParSet(mReserveParSetIndex);
    mBestCost = mReserveCost;
  } else {
    mRefParList.RestoreRefParSet(mBestParSetIndex);
  }
}

// ---- Parameter history -------------------------------------------------------------

void MonteCarloObj::OpenHistory() {
  mHistoryFile.close();
  // close() on a stream that is not open sets its fail bit; this drops it, along with errors of an
  // earlier run.
  mHistoryFile.clear();
  // Keeps the decimal point a '.' and the digits ungrouped, whatever the global locale.
  mHistoryFile.imbue(std::locale::classic());
  mHistoryFile.open(mHistoryFileName, std::ios::out | std::ios::trunc);
  if (!mHistoryFile) return;  // the records are lost, as the run goes on regardless
  mHistoryFile << "Trial World OverallCost ";
  for (unsigned long i = 0; i < mNbCostFunction; ++i) mHistoryFile << "Cost ";
  for (long i = 0; i < mRefParList.GetNbParNotFixed(); ++i) mHistoryFile << mRefParList.GetParNotFixed(i).GetName() << " ";
  mHistoryFile << std::endl;
}

void MonteCarloObj::WriteHistoryRecord(long trial, int world, int moveCode, float cost) {
  if (!mHistoryFile.is_open()) return;
  const int choice = mSaveParameterEvolutionOption.GetChoice();
  // Each choice takes in the one before: 1 records new bests, 2 adds the other accepted moves, 3
  // adds the rejected ones.
  const bool recorded = choice == 3 || (choice == 2 && moveCode != kMoveRejected) || (choice == 1 && moveCode == kMoveNewBest);
  if (!recorded) return;
  mHistoryFile << trial << " " << world << " " << moveCode << " " << cost << " ";
  for (unsigned long i = 0; i < mNbCostFunction; ++i)
    mHistoryFile << mCostFunctionObj[i]->GetCostFunctionValue(static_cast<unsigned int>(mCostFunctionId(static_cast<long>(i))))
                 << " ";
  for (long i = 0; i < mRefParList.GetNbParNotFixed(); ++i)
    mHistoryFile << " " << mRefParList.GetParNotFixed(i).GetDisplayValue();
  mHistoryFile << "\n";
}

void MonteCarloObj::CloseHistory() {
  if (mHistoryFile.is_open()) mHistoryFile.close();
}

}  // namespace Quillmar
