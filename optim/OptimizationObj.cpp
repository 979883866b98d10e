/*
 * Keeps the object lists, the parameter list and the cost sum that a derived optimiser's run works
 * on. AddRefinableObj and AddCostFunction say what to move and what to minimise; PrepareRefParList
 * then derives the recursive object list and, from it, the combined parameter list, rebuilding
 * either one when the clocks show it is out of date. GetOverallCost and the reports read the
 * recursive list as it stands, so the lists must be prepared before a run evaluates costs.
 * RequestStop and AnnounceRun reach a run on another thread through atomic flags.
 */
#include "optim/OptimizationObj.h"

#include <iostream>

#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"

namespace Quillmar {

ObjRegistry<OptimizationObj>& GlobalOptimizationObjRegistry() {
  // Built at the first call and not deleted, so an optimiser destroyed while the program exits can
  // still deregister itself.
  static auto* registry = new ObjRegistry<OptimizationObj>("List of all Optimization objects");
  return *registry;
}

namespace {

const std::string kSaveBestConfigName = "Save Best Config Regularly";
// InitOptions passes the length of this array as a literal 5: adding or removing a choice means
// changing both.
const std::string kSaveBestConfigChoices[] = {"No", "Every day", "Every hour", "Every 10mn",
                                              "Every new best config (a lot ! Not Recommended !)"};

}  // namespace

// The combined list is internal: it stays out of the global registry, so that no
// look-up by name (an XML reference, a choice dialog) can take it for a model object.
OptimizationObj::OptimizationObj(const std::string& name)
    : mRefParList(true),
      mName(name),
      mRefinedObjRegistry("OptimizationObj: " + name + " RefinableObj registry"),
      mRecursiveRefObjRegistry("OptimizationObj: " + name + " recursive RefinableObj registry"),
      mCostFunctionId(kMaxNbCostFunction),
      mCostFunctionWeight(kMaxNbCostFunction) {
  // The parameters belong to the refined objects; if this list deleted them as well, they would be
  // freed twice.
  mRefParList.SetDeleteRefParInDestructor(false);
  mCostFunctionId = 0;
  mCostFunctionWeight = 0;
}

OptimizationObj::~OptimizationObj() { gOptimizationObjRegistry->DeRegister(*this); }

const std::string& OptimizationObj::GetClassName() const {
  static const std::string name = "OptimizationObj";
  return name;
}

void OptimizationObj::Print() const { XMLOutput(std::cout, 0); }

void OptimizationObj::InitOptions() { mSaveBestConfigOption.Init(5, &kSaveBestConfigName, kSaveBestConfigChoices); }

// Refreshes the optimiser's window, if it has one, then the objects added directly; sub-objects
// are left to their parents.
void OptimizationObj::UpdateDisplay() const {
  if (OptimizationWindow* window = WXGet()) window->PullFromModel();
  for (long i = 0; i < mRefinedObjRegistry.GetNb(); ++i) mRefinedObjRegistry.GetObj(i).UpdateDisplay();
}

void OptimizationObj::SetParIsFixed(const RefParType* type, bool fixed) {
  // Without this, a sub-object that joined the tree since the last rebuild would be passed over.
  BuildRecursiveRefObjList();
  for (long i = 0; i < mRecursiveRefObjRegistry.GetNb(); ++i)
    mRecursiveRefObjRegistry.GetObj(i).SetParIsFixed(type, fixed);
}

void OptimizationObj::RequestStop() {
  // The announcement is read first: a run clears it only after it has set its
  // running mark, so one of the two is seen while the run is on its way.
  if (mRunAnnounced.load() || mIsOptimizing.load()) mStopRequested.store(true);
}

void OptimizationObj::AnnounceRun() {
  // A stop left from an earlier run is not one for the run announced.
  mStopRequested.store(false);
  // Set after the stop flag is cleared: in the other order, a stop asked for between the two
  // stores would be accepted and then wiped.
  mRunAnnounced.store(true);
}

void OptimizationObj::StoreRestrainedValues() {
  for (long i = 0; i < mRecursiveRefObjRegistry.GetNb(); ++i) mRecursiveRefObjRegistry.GetObj(i).StoreRestrainedValues();
}

void OptimizationObj::SeedRandomGenerator() { QuillmarSeedRandomFromClock(); }

// ---- Refined objects and cost functions ------------------------------------

void OptimizationObj::AddRefinableObj(RefinableObj& object) {
  // Catches up with pending changes first. The registration further down moves the recursive
  // list's clock forward, after which an earlier change in the tree would look as if it had been
  // taken in.
  BuildRecursiveRefObjList();
  mRefinedObjRegistry.Register(object);
  RefObjRegisterRecursive(object, mRecursiveRefObjRegistry);
  if (OptimizationWindow* window = WXGet()) window->AddObjectRow(object);
}

void OptimizationObj::CheckRoomForCostFunctions(unsigned long nbMore) const {
  // With 19 functions held, one more gives 20 and passes; with 20 held, it gives 21 and throws.
  if (mNbCostFunction + nbMore > mMaxNbCostFunction)
    throw QuillmarException("OptimizationObj::AddCostFunction(): optimizer \"" + mName + "\" holds " +
                            std::to_string(mNbCostFunction) + " cost functions and can take no more than " +
                            std::to_string(mMaxNbCostFunction));
}

void OptimizationObj::CheckCostFunctionId(const RefinableObj& object, long functionId) const {
  // Valid ids run from 0 to the object's count minus one, so an object without cost functions
  // refuses any id. The count is cast to long to keep the comparison signed.
  if (functionId < 0 || functionId >= static_cast<long>(object.GetNbCostFunction()))
    throw QuillmarException("OptimizationObj::AddCostFunction(): " + object.GetClassName() + " \"" +
                            object.GetName() + "\" has no cost function " + std::to_string(functionId));
}

void OptimizationObj::AddCostFunction(RefinableObj& object, long functionId, float weight) {
  // Both checks come before the first write, so a refused function leaves the arrays and the count
  // as they were.
  CheckRoomForCostFunctions(1);
  CheckCostFunctionId(object, functionId);
  const long slot = static_cast<long>(mNbCostFunction);
  mCostFunctionObj[slot] = &object;
  mCostFunctionId(slot) = static_cast<int>(functionId);
  mCostFunctionWeight(slot) = weight;
  ++mNbCostFunction;
  // Lets the object prepare what its cost functions need.
  object.BeginOptimization(false, false);
  object.EndOptimization();
  if (OptimizationWindow* window = WXGet()) window->AddCostFunctionRow(object, functionId);
}

// Adds the weighted cost functions and the unweighted restraint costs. For example, values 4 and
// 10 with weights 0.5 and 0, plus a restraint cost of 0.25, give 2.25. A function whose weight is
// zero or negative is not evaluated at all, which saves its computing time.
float OptimizationObj::GetOverallCost() {
  float cost = 0;
  for (unsigned long i = 0; i < mNbCostFunction; ++i) {
    const long slot = static_cast<long>(i);
    if (mCostFunctionWeight(slot) > 0)
      cost += mCostFunctionObj[i]->GetCostFunctionValue(static_cast<unsigned int>(mCostFunctionId(slot))) *
              mCostFunctionWeight(slot);
  }
  for (long i = 0; i < mRecursiveRefObjRegistry.GetNb(); ++i) cost += mRecursiveRefObjRegistry.GetObj(i).GetRestraintCost();
  return cost;
}

// Evaluates the functions afresh and prints their values before weighting, including those that
// GetOverallCost skips for their weight.
void OptimizationObj::PrintCostFunctionLines() {
  for (unsigned long i = 0; i < mNbCostFunction; ++i) {
    RefinableObj& object = *mCostFunctionObj[i];
    const auto id = static_cast<unsigned int>(mCostFunctionId(static_cast<long>(i)));
    mConsole << object.GetClassName() << ":" << object.GetName() << ":" << object.GetCostFunctionName(id) << "="
              << object.GetCostFunctionValue(id) << ", weight=" << mCostFunctionWeight(static_cast<long>(i))
              << std::endl;
  }
}

void OptimizationObj::DisplayReport() {
  PrintCostFunctionLines();
  for (long i = 0; i < mRecursiveRefObjRegistry.GetNb(); ++i) {
    const RefinableObj& object = mRecursiveRefObjRegistry.GetObj(i);
    const float restraintCost = object.GetRestraintCost();
    // Keeps objects with no restraint cost, or a negligible one, out of the report.
    if (restraintCost > 0.00001f)
      mConsole << object.GetClassName() << ":" << object.GetName() << ": RestraintCost=" << restraintCost << std::endl;
  }
}

// ---- Object and parameter lists --------------------------------------------

void OptimizationObj::BuildRecursiveRefObjList() {
  RefinableObjClock membership;
  GetSubRefObjListClock(mRefinedObjRegistry, membership);
  // Returns when the tree has not changed since the list was last altered, which keeps repeated
  // calls cheap. Otherwise the list is emptied and refilled, so that sub-objects that have left
  // the tree disappear from it.
  if (!(membership > mRecursiveRefObjRegistry.GetRegistryClock())) return;
  mRecursiveRefObjRegistry.DeRegisterAll();
  for (long i = 0; i < mRefinedObjRegistry.GetNb(); ++i)
    RefObjRegisterRecursive(mRefinedObjRegistry.GetObj(i), mRecursiveRefObjRegistry);
}

void OptimizationObj::PrepareRefParList() {
  BuildRecursiveRefObjList();
  // An object that joined the list since the last rebuild may carry a parameter
  // list older than the combined one: its arrival counts as a change too.
  RefinableObjClock parameterLists = mRecursiveRefObjRegistry.GetRegistryClock();
  GetRefParListClock(mRecursiveRefObjRegistry, parameterLists);
  // The combined list is remade whole, in the order of the recursive list, if an object or a
  // parameter list is newer than it is.
  if (parameterLists > mRefParList.GetClockMaster()) {
    mRefParList.ResetParList();
    for (long i = 0; i < mRecursiveRefObjRegistry.GetNb(); ++i) mRefParList.AddPar(mRecursiveRefObjRegistry.GetObj(i));
  }
  // Outside the test above: this preparation runs at each call, rebuilt list or not, for the
  // combined list first and then for the objects.
  mRefParList.PrepareForRefinement();
  for (long i = 0; i < mRecursiveRefObjRegistry.GetNb(); ++i) mRecursiveRefObjRegistry.GetObj(i).PrepareForRefinement();
}

// Changes the model only: costs and saved sets still describe the earlier configuration until the
// caller refreshes them. Limits are tested first, so a parameter both limited and periodic is
// drawn within its limits: from 2 to 6, a random 0.25 gives 3. A periodic one without limits is
// shifted from its present value, and one with neither keeps its value.
void OptimizationObj::RandomizeStartingConfig() {
  PrepareRefParList();
  for (long i = 0; i < mRefParList.GetNbParNotFixed(); ++i) {
    RefinablePar& par = mRefParList.GetParNotFixed(i);
    if (par.IsLimited())
      par.MutateTo(par.GetMin() + QuillmarUniformRandom() * (par.GetMax() - par.GetMin()));
    else if (par.IsPeriodic())
      par.Mutate(QuillmarUniformRandom() * par.GetPeriod());
  }
}

}  // namespace Quillmar
