#ifndef QUILLMAR_OPTIM_MONTECARLOOBJ_H
#define QUILLMAR_OPTIM_MONTECARLOOBJ_H

#include <fstream>
#include <iosfwd>
#include <string>

#include "optim/OptimizationObj.h"
#include "refinable/RefObjOpt.h"

class Chronometer;

namespace Quillmar {

// Choices of the options "Algorithm", "Temperature Schedule" and
// "Displacement Amplitude Schedule".
enum AlgorithmChoice { kSimulatedAnnealing = 0, kParallelTempering = 1 };
enum ScheduleChoice { kScheduleConstant = 0, kScheduleBoltzmann = 1, kScheduleCauchy = 2, kScheduleExponential = 3, kScheduleSmart = 4 };
// The outcome of one trial, as the parameter history records it.
enum MoveCode { kMoveRejected = 0, kMoveAccepted = 1, kMoveNewBest = 2 };

// The Metropolis rule for a move that raises the cost by costRise >= 0: accepted
// when ln(u) < -costRise / temperature, u = (r + 1) / 32767 for a fresh draw r.
// A temperature that is not positive accepts nothing.
bool MetropolisAccepts(float costRise, float temperature);
// The exchange between a world and its hotter neighbour: taken when
// ln(u) < (colderCost - hotterCost) / colderTemperature, u drawn as above.
bool WorldExchangeAccepts(float colderCost, float hotterCost, float colderTemperature);

// Simulated annealing: the value of a Constant, Boltzmann, Cauchy or Exponential
// schedule at `trial` of a run of `nbTrial` trials.
float AnnealingScheduleValue(int schedule, float minValue, float maxValue, long trial, long nbTrial);
// "Smart" annealing schedules, from the number of moves accepted out of the last 300.
float SmartAnnealingTemperature(float temperature, long nbAccepted, float minValue, float maxValue);
float SmartAnnealingAmplitude(float amplitude, long nbAccepted, float minValue, float maxValue);

// Parallel tempering: the start temperature and amplitude of world 0 (hottest) to
// 29 (coldest). Where a formula has no finite value for world 0 it gives the maximum.
float TemperingWorldTemperature(int schedule, int world, float minValue, float maxValue);
float TemperingWorldAmplitude(int schedule, int world, float minValue, float maxValue);
// "Smart" tempering schedules, from a world's acceptance rate in thousandths.
float SmartTemperingTemperature(float temperature, long acceptedPerMille, float minValue, float maxValue);
float SmartTemperingAmplitude(float amplitude, long acceptedPerMille, float minValue, float maxValue);

// Whether the choice of "Save Best Config Regularly" asks for a save after a
// trial with `moveCode`, `seconds` into the run, the previous save having been
// at `previousSaveSeconds`.
bool BestConfigSaveIsDue(int saveChoice, double seconds, long previousSaveSeconds, int moveCode);
// The optimiser's name made safe as a file name, the UTC time as
// %Y-%m-%d_%H-%M-%S, "-Cost-" with the cost in %f, and ".xml".
std::string BestConfigFileName(const std::string& optimizerName, float cost);
// A name (loaded from a document, typed by a user) as part of a file name in the
// working folder: every '/', '\\', control character and a leading '.' become
// '_', so that it can name no other folder and no hidden file.
std::string SafeFileNamePart(const std::string& name);
// The periodic saves of a run's best configuration go through this hook, which
// holds the whole-document save (SaveEnvironmentXML) from the start; with a
// null hook a run saves nothing. The hook receives the file name and may throw:
// a save that fails is reported once per run, and the run goes on.
using BestConfigSaveFunction = void (*)(const std::string& fileName);
void SetBestConfigSaveHook(BestConfigSaveFunction hook);
BestConfigSaveFunction GetBestConfigSaveHook();

// The Monte-Carlo optimiser: random moves of the free parameters of the refined
// objects, each accepted or undone by the Metropolis rule, under temperature and
// move-amplitude schedules, by simulated annealing or by parallel tempering
// (30 worlds at their own temperatures, exchanging configurations). A run ends
// on the best configuration it found.
class MonteCarloObj : public OptimizationObj {
 public:
  static constexpr int kNbWorld = 30;
  static constexpr int kNbTrialPerWorld = 10;

  // A registered optimiser with the default settings; seeds the generator.
  explicit MonteCarloObj(const std::string& name);
  // A literal name must not be taken for the flag of the constructor below.
  explicit MonteCarloObj(const char* name) : MonteCarloObj(std::string(name)) {}
  // For optimisers that objects use inside their own computations: cooler
  // bounds, unregistered when internalUseOnly is true, and no reseeding of the
  // generator (such optimisers are made in the middle of other runs).
  explicit MonteCarloObj(bool internalUseOnly);
  ~MonteCarloObj() override;

  void Optimize(long& nbSteps, bool silent = false, float finalCost = 0) override;
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;
  const std::string& GetClassName() const override;
  void InitOptions() override;
  OptimizationWindow* WXCreate(ModelWindow* parent) override;
  OptimizationWindow* WXGet() const override { return mWX; }
  void WXDelete() override;
  void WXNotifyDelete() override { mWX = nullptr; }
  // One trial's move: every refined object and sub-object moves once.
  virtual void NewConfiguration();

  void SetAlgorithmSimulatedAnnealing(int temperatureSchedule, float temperatureMax, float temperatureMin,
                                      int amplitudeSchedule, float mutationAmplitudeMax, float mutationAmplitudeMin,
                                      long nbTrialRetry = 0, float minCostRetry = 0, long maxNbTrialSinceBest = 0);

  RefObjOpt& GetAlgorithmOption() { return mAlgorithmOption; }
  RefObjOpt& GetTemperatureScheduleOption() { return mTemperatureScheduleOption; }
  RefObjOpt& GetAmplitudeScheduleOption() { return mAmplitudeScheduleOption; }
  RefObjOpt& GetSaveParameterEvolutionOption() { return mSaveParameterEvolutionOption; }
  // The bounds are edited in place by the optimiser's window.
  float& GetTemperatureMax() { return mTemperatureMax; }
  float& GetTemperatureMin() { return mTemperatureMin; }
  float& GetMutationAmplitudeMax() { return mMutationAmplitudeMax; }
  float& GetMutationAmplitudeMin() { return mMutationAmplitudeMin; }
  float GetCurrentCost() const { return mCurrentCost; }
  float GetTemperature() const { return mTemperature; }
  float GetMutationAmplitude() const { return mMutationAmplitude; }
  const std::string& GetHistoryFileName() const { return mHistoryFileName; }
  // Why the temperature or amplitude bounds cannot run (a minimum not above 0
  // or above its maximum), or an empty text when they can. A run refuses them.
  std::string ScheduleBoundsFault() const;

 private:
  struct AnnealingRun;
  struct TemperingRun;

  void SetUpOptions();
  void CheckScheduleBounds() const;
  // The steps every run begins and ends with.
  void BeginRun(bool silent);
  void EndRun(long& nbSteps);
  void AbandonRun(long& nbSteps);

  // The best configuration of earlier attempts of a run that restarted from a
  // random configuration, and the choice of the run's final configuration.
  void KeepBestOfAttempt();
  void RestoreBestOfRun();

  void OpenHistory();
  void WriteHistoryRecord(long trial, int world, int moveCode, float cost);
  void CloseHistory();
  void SaveBestConfigIfDue(Chronometer& chronometer, int moveCode, long scratchParSet);
  // Once a run, through the message hook and on standard output.
  void ReportFailedBestConfigSave(const std::string& fileName);

  void RunSimulatedAnnealing(long& nbSteps, long nbTrial, bool silent, float finalCost);
  void BeginAnnealingAttempt(AnnealingRun& run);
  void UpdateAnnealingSchedules(AnnealingRun& run, long nbTrial);
  int AnnealingTrial(AnnealingRun& run, bool silent);
  void ReportAnnealingProgress(AnnealingRun& run, bool silent);
  void GoBackToBestConfig(AnnealingRun& run, bool silent);

  void RunParallelTempering(long& nbSteps, long nbTrial, bool silent, float finalCost);
  void SetUpWorlds(TemperingRun& run, bool silent);
  void PrintGeneGroups();
  void TemperingTrial(TemperingRun& run, int world, long& nbSteps, bool silent);
  void ExchangeWorlds(TemperingRun& run);
  void ReportTemperingProgress(TemperingRun& run, bool silent);
  void AdaptWorldSchedules(TemperingRun& run);
  void RevertOrRestartWorlds(TemperingRun& run, bool silent);
  void FinishTempering(TemperingRun& run, bool silent);

  RefObjOpt mAlgorithmOption;
  float mCurrentCost = -1;
  RefObjOpt mSaveParameterEvolutionOption;
  std::string mHistoryFileName = "GlobalOptim_history.out";
  long mLastParSetIndex = -1;
  float mTemperature = 0;
  float mTemperatureMax = 1;
  float mTemperatureMin = 0.000001f;
  RefObjOpt mTemperatureScheduleOption;
  float mMutationAmplitude = 1;
  float mMutationAmplitudeMax = 8;
  float mMutationAmplitudeMin = 0.125f;
  RefObjOpt mAmplitudeScheduleOption;
  long mNbTrialRetry = 0;
  float mMinCostRetry = 0;
  long mMaxNbTrialSinceBest = 0;
  OptimizationWindow* mWX = nullptr;

  // Run bookkeeping.
  std::ofstream mHistoryFile;
  long mPreviousBestConfigSaveSeconds = 0;
  bool mBestConfigSaveFailureReported = false;
  long mReserveParSetIndex = -1;
  bool mReserveHoldsConfig = false;
  float mReserveCost = 0;
};

}  // namespace Quillmar

#endif
