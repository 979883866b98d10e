#ifndef QUILLMAR_OPTIM_OPTIMIZATIONOBJ_H
#define QUILLMAR_OPTIM_OPTIMIZATIONOBJ_H

#include <atomic>
#include <iosfwd>
#include <string>

#include "numeric/CrystVector.h"
#include "optim/RunConsole.h"
#include "refinable/FirstUse.h"
#include "refinable/ObjRegistry.h"
#include "refinable/RefObjOpt.h"
#include "refinable/RefinableObj.h"
#include "refinable/WindowFactory.h"

namespace Quillmar {

class XMLCrystTag;

// The base of every global optimiser. It gathers what an optimisation works on:
// the refined objects (whose free parameters are moved), the tree of their
// sub-objects, one combined list of all their parameters, and up to 20 weighted
// cost functions taken from any refinable objects, whose weighted sum (plus the
// restraint costs) is the overall cost that a run minimises. It owns neither the
// refined objects nor the cost-function objects.
class OptimizationObj {
 public:
  static constexpr unsigned long kMaxNbCostFunction = 20;

  explicit OptimizationObj(const std::string& name);
  OptimizationObj(const OptimizationObj&) = delete;
  OptimizationObj& operator=(const OptimizationObj&) = delete;

  // Virtual operations, in their fixed order.
  virtual ~OptimizationObj();
  // Every free limited parameter drawn uniformly within its limits, every free
  // periodic one shifted by a uniform fraction of its period.
  virtual void RandomizeStartingConfig();
  // One run. `nbSteps` is counted down once per trial; `silent` keeps the run
  // quiet; the run ends early once the best cost falls below `finalCost`.
  virtual void Optimize(long& nbSteps, bool silent = false, float finalCost = 0) = 0;
  virtual void DisplayReport();
  virtual void XMLOutput(std::ostream& os, int indent = 0) const = 0;
  virtual void XMLInput(std::istream& is, const XMLCrystTag& openingTag) = 0;
  virtual const std::string& GetClassName() const;
  virtual void Print() const;
  virtual void InitOptions();
  virtual void UpdateDisplay() const;
  virtual OptimizationWindow* WXCreate(ModelWindow* parent) = 0;
  virtual OptimizationWindow* WXGet() const = 0;
  virtual void WXDelete() = 0;
  virtual void WXNotifyDelete() = 0;

  void SetParIsFixed(const RefParType* type, bool fixed);
  float GetOverallCost();
  // Honoured while a run is going on, or once a run has been announced; may be
  // called from another thread.
  void RequestStop();
  // A caller that starts a run on another thread announces it first: from then
  // on a stop asked for ends that run, even one asked before the run has begun.
  // The run takes the announcement over as it begins; the caller withdraws it
  // once `Optimize` has returned (or when it does not call it after all).
  void AnnounceRun();
  void WithdrawRunAnnouncement() { mRunAnnounced.store(false); }
  void AddRefinableObj(RefinableObj& object);
  // Refuses (QuillmarException) a function id the object does not offer and a
  // cost function beyond the 20 an optimiser holds.
  void AddCostFunction(RefinableObj& object, long functionId, float weight);
  const std::string& GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }
  bool IsOptimizing() const { return mIsOptimizing.load(); }
  void StoreRestrainedValues();
  // Brings the recursive object list and the combined parameter list up to date.
  void PrepareRefParList();
  void BuildRecursiveRefObjList();
  // Seeds the process-wide generator from the local time (minute * 60 + second).
  void SeedRandomGenerator();

  unsigned long GetNbCostFunction() const { return mNbCostFunction; }
  RefinableObj& GetCostFunctionObj(unsigned long i) const { return *mCostFunctionObj[i]; }
  int GetCostFunctionId(unsigned long i) const { return mCostFunctionId(static_cast<long>(i)); }
  // The optimiser's window edits the weights in place.
  float& GetCostFunctionWeight(unsigned long i) { return mCostFunctionWeight(static_cast<long>(i)); }
  float GetCostFunctionWeight(unsigned long i) const { return mCostFunctionWeight(static_cast<long>(i)); }
  const ObjRegistry<RefinableObj>& GetRefinedObjRegistry() const { return mRefinedObjRegistry; }
  const ObjRegistry<RefinableObj>& GetRecursiveRefObjRegistry() const { return mRecursiveRefObjRegistry; }
  const RefinableObj& GetRefParList() const { return mRefParList; }
  RefObjOpt& GetSaveBestConfigOption() { return mSaveBestConfigOption; }
  long GetCurrentTrial() const { return mCurrentTrial; }
  float GetBestCost() const { return mBestCost; }

 protected:
  // "Cost function name=value, weight=w" lines, one per cost function.
  void PrintCostFunctionLines();
  // Raise QuillmarException when `nbMore` cost functions do not fit, or when the
  // object offers no function `functionId`.
  void CheckRoomForCostFunctions(unsigned long nbMore) const;
  void CheckCostFunctionId(const RefinableObj& object, long functionId) const;

  // Holds pointers to the parameters of every object of the recursive list,
  // owned by those objects; its saved sets hold the configurations of a run.
  RefinableObj mRefParList;
  std::string mName;
  long mCurrentTrial = 0;
  float mBestCost = -1;
  long mBestParSetIndex = -1;
  // Shared with the thread that asks a run to stop.
  std::atomic<bool> mIsOptimizing{false};
  std::atomic<bool> mStopRequested{false};
  // A run is about to begin on another thread (AnnounceRun).
  std::atomic<bool> mRunAnnounced{false};
  ObjRegistry<RefinableObj> mRefinedObjRegistry;
  ObjRegistry<RefinableObj> mRecursiveRefObjRegistry;
  unsigned long mNbCostFunction = 0;
  unsigned long mMaxNbCostFunction = kMaxNbCostFunction;
  RefinableObj* mCostFunctionObj[kMaxNbCostFunction] = {};
  CrystVector<int> mCostFunctionId;
  CrystVector<float> mCostFunctionWeight;
  RefObjOpt mSaveBestConfigOption;
  // What the runs and the reports print, in a format of the optimiser's own.
  RunConsole mConsole;
};

ObjRegistry<OptimizationObj>& GlobalOptimizationObjRegistry();

// "List of all Optimization objects": every optimiser but internal ones.
inline constexpr FirstUse<ObjRegistry<OptimizationObj>, &GlobalOptimizationObjRegistry> gOptimizationObjRegistry{};

}  // namespace Quillmar

#endif
