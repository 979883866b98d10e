/*
 * Keeps a list of parameters and a graph of sub-objects, and carries most operations, such as
 * fixing, random moves and preparation, down that graph by recursion. Sub-objects and parents
 * point at each other, and both sides are changed together so that either may be destroyed first.
 * Random moves work on an index of free parameters that PrepareForRefinement() builds, so it must
 * be rebuilt after parameters are added, fixed or freed. Saved sets hold values by list position
 * and let a caller undo a trial. The cost and least-squares methods are defaults for derived
 * classes to replace.
 */
#include "refinable/RefinableObj.h"

#include <iostream>
#include <sstream>

#include "numeric/FormatFloat.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"

namespace Quillmar {

// Allocated once and never deleted, so an object destroyed during program exit can still
// deregister itself.
ObjRegistry<RefinableObj>& GlobalRefinableObjRegistry() {
  static auto* registry = new ObjRegistry<RefinableObj>("Global RefinableObj registry");
  return *registry;
}

ObjRegistry<RefinableObj>& GlobalTopRefinableObjRegistry() {
  static auto* registry = new ObjRegistry<RefinableObj>("Global Top RefinableObj registry");
  return *registry;
}

RefinableObj::RefinableObj() : RefinableObj(false) {}

// Registration happens while only this base part exists; the derived class's constructor has yet
// to run.
RefinableObj::RefinableObj(bool internalUseOnly) : mIsRegisteredGlobally(!internalUseOnly) {
  mRefPar.reserve(static_cast<std::size_t>(mMaxNbRefPar));
  if (mIsRegisteredGlobally) gRefinableObjRegistry->Register(*this);
}

RefinableObj::~RefinableObj() {
  DestroyOwnedParameters();
  mSavedSets.clear();
  if (mIsRegisteredGlobally) gRefinableObjRegistry->DeRegister(*this);
  // Goes to each parent's registry directly: RemoveSubRefObj() would erase from mParents while
  // this loop walks it.
  for (RefinableObj* parent : mParents) parent->mSubObjRegistry.DeRegister(*this);
  // Sub-objects are unlinked, not deleted. Without this, a sub-object that lives longer would
  // reach into this dead object's registry from its own destructor.
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) {
    RefinableObj& subObject = mSubObjRegistry.GetObj(i);
    subObject.DeRegisterClient(*this);
    std::erase(subObject.mParents, this);
  }
  WXDelete();
}

// Lets a derived class unlink its member sub-objects and close the window while those members
// still exist; by the time ~RefinableObj() runs they are already destroyed. Null entries are
// skipped and nothing but the window is destroyed.
void RefinableObj::ReleaseMemberSubObjects(std::initializer_list<RefinableObj*> members) {
  WXDelete();
  for (RefinableObj* member : members) {
    if (member == nullptr) continue;
    member->DeRegisterClient(*this);
    RemoveSubRefObj(*member);
  }
}

void RefinableObj::DestroyOwnedParameters() {
  // One flag decides for the whole list, so it must be off when the list borrows parameters from
  // another object, or they would be deleted twice.
  if (mDeleteRefParInDestructor)
    for (RefinablePar* par : mRefPar) delete par;
  mRefPar.clear();
}

const std::string& RefinableObj::GetClassName() const {
  static const std::string name = "RefinableObj";
  return name;
}

const std::string& RefinableObj::GetName() const { return mName; }

void RefinableObj::SetName(const std::string& name) {
  mName = name;
  mSubObjRegistry.SetName("Registry for sub-objects of " + name);
}

void RefinableObj::Print() const {
  // Written whole from a stream of its own: the number formats the listing sets
  // stay in it, and never reach the console of another run printing meanwhile.
  std::ostringstream text;
  PrintTo(text);
  std::cout << text.str() << std::flush;
}

void RefinableObj::PrintTo(std::ostream& text) const {
  text << "Refinable Object:" << mName << ", with " << GetNbPar() << " parameters" << std::endl;
  for (long i = 0; i < GetNbPar(); ++i) {
    const RefinablePar& par = GetPar(i);
    // Unused parameters are skipped but still counted, so the printed numbers are true list
    // positions and may have gaps.
    if (!par.IsUsed()) continue;
    text << "#" << i << "#" << par.GetName() << ": " << FormatFloat(par.GetDisplayValue(), 18, 12) << " ";
    if (par.IsFixed()) {
      text << "Fixed";
    } else if (par.IsLimited()) {
      text << "Limited (" << par.GetDisplayMin() << "," << par.GetDisplayMax() << ")";
      if (par.IsPeriodic()) text << ",Periodic";
    }
    if (par.HasAssignedClock()) text << std::endl;
  }
}

// Registering twice leaves one entry, so a single DeRegisterClient() undoes any number of
// registrations.
void RefinableObj::RegisterClient(RefinableObj& client) const { mClientRegistry.Register(client); }

void RefinableObj::DeRegisterClient(RefinableObj& client) const { mClientRegistry.DeRegister(client); }

// ---- Parameters ---------------------------------------------------------

RefinablePar* RefinableObj::GetPar(const float* value) {
  // The key is the address of the value, not the value itself. An unknown address prints the
  // parameter list and gives null, which the caller must check.
  const long position = FindPar(value);
  if (position >= 0) return mRefPar[position];
  std::cout << "RefinableObj::GetPar(*f):Cannot find parameter :" << value << std::endl;
  Print();
  return nullptr;
}

const RefinablePar* RefinableObj::GetPar(const float* value) const {
  // The cast only shares the lookup: the other overload calls nothing but const methods.
  return const_cast<RefinableObj*>(this)->GetPar(value);
}

long RefinableObj::FindPar(const float* value) const {
  long found = -1;
  // The walk goes on after a match to detect a second one. With the same address at positions 2
  // and 5, it finds 5, reports the duplicate at 2 and still returns 5. No match gives -1.
  for (long i = GetNbPar() - 1; i >= 0; --i) {
    if (mRefPar[i]->GetPointer() != value) continue;
    if (found >= 0) {
      std::cout << "RefinableObj::FindPar(*f) : "
                << "found duplicate refinable variable name ! This *cannot* be !!" << value << std::endl;
      break;
    }
    found = i;
  }
  return found;
}

void RefinableObj::GrowParListIfFull() {
  if (GetNbPar() < mMaxNbRefPar) return;
  // The capacity grows in steps of 100: with 300 parameters at a limit of 300, the next one raises
  // the limit to 400.
  mMaxNbRefPar += 100;
  mRefPar.reserve(static_cast<std::size_t>(mMaxNbRefPar));
}

void RefinableObj::AddPar(const RefinablePar& par) { AddPar(new RefinablePar(par)); }

// Stores the pointer itself without looking for duplicates. The new parameter stays out of the
// free index until the next PrepareForRefinement().
void RefinableObj::AddPar(RefinablePar* par) {
  GrowParListIfFull();
  mRefPar.push_back(par);
  mClockMaster.Click();
}

// Shares the other object's parameters rather than copying them, so a change made through either
// object is seen by both.
void RefinableObj::AddPar(RefinableObj& other) {
  for (long i = 0; i < other.GetNbPar(); ++i) AddPar(&other.GetPar(i));
}

void RefinableObj::ResetParList() {
  DestroyOwnedParameters();
  mRefPar.reserve(static_cast<std::size_t>(mMaxNbRefPar));
  // -1 means that no free index exists; loops that run up to this count then do nothing.
  mNbRefParNotFixed = -1;
  // Saved values are matched by position, so they mean nothing for a new list.
  EraseAllRefParSet();
  mClockMaster.Click();
}

void RefinableObj::PrepareForRefinement() {
  // Sized for every parameter, so that freeing or fixing some between runs
  // needs no new storage.
  mRefParNotFixedIndex.Resize(GetNbPar());
  // Packs the positions of the free, used parameters at the front of the index. Of five parameters
  // with number 1 fixed and number 3 unused, it holds 0, 2, 4 and the count is 3.
  long nbFree = 0;
  for (long i = 0; i < GetNbPar(); ++i)
    if (!mRefPar[i]->IsFixed() && mRefPar[i]->IsUsed()) mRefParNotFixedIndex(nbFree++) = i;
  mNbRefParNotFixed = nbFree;
}

// ---- Fixing, limits and steps over the tree -------------------------------

void RefinableObj::FixAllPar() {
  for (RefinablePar* par : mRefPar) par->SetIsFixed(true);
  // The recursion has no guard against cycles, so an object must never be a sub-object of itself,
  // even indirectly. One shared by two parents is merely visited twice.
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).FixAllPar();
}

void RefinableObj::UnFixAllPar() {
  for (RefinablePar* par : mRefPar) par->SetIsFixed(false);
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).UnFixAllPar();
}

// Naming a type also reaches the types below it in the type tree. Sub-objects are visited even
// when nothing matches here, since they may hold matching parameters of their own.
void RefinableObj::SetParIsFixed(const RefParType* type, bool fixed) {
  for (RefinablePar* par : mRefPar)
    if (par->GetType()->IsDescendantFromOrSameAs(type)) par->SetIsFixed(fixed);
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).SetParIsFixed(type, fixed);
}

void RefinableObj::SetLimitsRelative(const RefParType* type, float min, float max) {
  for (RefinablePar* par : mRefPar)
    if (par->GetType()->IsDescendantFromOrSameAs(type)) par->SetLimitsRelative(min, max);
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).SetLimitsRelative(type, min, max);
}

void RefinableObj::SetGlobalOptimStep(const RefParType* type, float step) {
  for (RefinablePar* par : mRefPar)
    if (par->GetType()->IsDescendantFromOrSameAs(type)) par->SetGlobalOptimStep(step);
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).SetGlobalOptimStep(type, step);
}

// ---- Saved parameter sets -------------------------------------------------

long RefinableObj::CreateRefParSet(const std::string& name) {
  // The slot table is made at the first save; an empty slot is a null pointer.
  if (mSavedSets.empty()) mSavedSets.resize(kNbSavedSetSlots);
  long slot = -1;
  // The lowest empty slot is taken, so after EraseAllRefParSet() numbering starts again at 0 and
  // an index kept from before may name a newer set.
  for (long i = 0; i < kNbSavedSetSlots && slot < 0; ++i)
    if (!mSavedSets[i]) slot = i;
  if (slot < 0) {
    // All the ordinary slots are taken: the newest set goes to slot 1000,
    // replacing the one it held.
    if (static_cast<long>(mSavedSets.size()) < kNbSavedSetSlotsGrown) mSavedSets.resize(kNbSavedSetSlotsGrown);
    slot = kNbSavedSetSlots;
  }
  // A set erased earlier is taken again with its storage: an optimiser that
  // runs again and again (as one inside a move) then allocates nothing.
  if (mSpareSets.empty()) {
    mSavedSets[slot] = std::make_unique<SavedSet>();
  } else {
    mSavedSets[slot] = std::move(mSpareSets.back());
    mSpareSets.pop_back();
  }
  mSavedSets[slot]->name = name;
  // Overwrites whatever values a reused set still held, and sizes it to the present parameter
  // list.
  SaveRefParSet(slot);
  return slot;
}

void RefinableObj::SaveRefParSet(long index) {
  if (index < 0 || index >= static_cast<long>(mSavedSets.size()) || !mSavedSets[index]) {
    std::cout << "RefinableObj::SaveRefParSet(long): Unknown saved set !" << std::endl;
    // This throws an int, not a QuillmarException: no crash save is made, and a handler for
    // QuillmarException does not catch it.
    throw 0;
  }
  CrystVector<float>& values = mSavedSets[index]->values;
  values.Resize(GetNbPar());
  // Fixed and unused parameters are stored too, so that position i in the set is always parameter
  // i of the list.
  for (long i = 0; i < GetNbPar(); ++i) values(i) = mRefPar[i]->GetValue();
}

void RefinableObj::RestoreRefParSet(long index) {
  if (index < 0 || index >= static_cast<long>(mSavedSets.size()) || !mSavedSets[index]) {
    std::cout << "RefinableObj::RestoreRefParSet(long): Unknown saved set !" << std::endl;
    throw 0;
  }
  // The list must keep its order between saving and restoring. A parameter that has been fixed
  // since the save keeps its present value, although the set holds an older one.
  const CrystVector<float>& values = mSavedSets[index]->values;
  // Parameters added since the set was saved keep their values.
  const long nb = std::min(GetNbPar(), values.GetSize());
  for (long i = 0; i < nb; ++i) {
    RefinablePar& par = *mRefPar[i];
    // An unchanged value is not set again: its clock would make every result
    // that depends on it be recomputed, on every rejected trial.
    if (!par.IsFixed() && par.IsUsed() && !(par.GetValue() == values(i))) par.SetValue(values(i));
  }
}

const CrystVector<float>& RefinableObj::GetRefParSet(long index) const {
  if (index < 0 || index >= static_cast<long>(mSavedSets.size()) || !mSavedSets[index]) {
    std::cout << "RefinableObj::GetRefParSet(long): Unknown saved set !" << std::endl;
    throw 0;
  }
  // A reference to the set itself: saving again under this index changes what the caller sees.
  return mSavedSets[index]->values;
}

const std::string& RefinableObj::GetRefParSetName(long index) const {
  if (index < 0 || index >= static_cast<long>(mSavedSets.size()) || !mSavedSets[index]) {
    std::cout << "RefinableObj::GetRefParSetName(long): Unknown saved set !" << std::endl;
    throw 0;
  }
  return mSavedSets[index]->name;
}

void RefinableObj::EraseAllRefParSet() {
  // Moving a set out leaves its slot null, which is what marks the slot as free and its index as
  // unknown.
  for (auto& set : mSavedSets)
    if (set) mSpareSets.push_back(std::move(set));
}

// ---- Sub-objects, clients and options -------------------------------------

void RefinableObj::AddSubRefObj(RefinableObj& object) {
  // Register() would ignore a duplicate, but mParents would not; the test keeps exactly one link
  // on each side.
  if (mSubObjRegistry.Find(object) >= 0) return;
  mSubObjRegistry.Register(object);
  object.mParents.push_back(this);
}

void RefinableObj::RemoveSubRefObj(RefinableObj& object) {
  if (mSubObjRegistry.Find(object) < 0) return;
  mSubObjRegistry.DeRegister(object);
  std::erase(object.mParents, this);
}

void RefinableObj::AddOption(RefObjOpt& option) { mOptionRegistry.Register(option); }

// ---- Window ---------------------------------------------------------------

void RefinableObj::WXDelete() {
  if (mpWXCrystObj == nullptr) return;
  ModelWindow* window = mpWXCrystObj;
  // Cleared before the window is destroyed, so that a call coming back here during the destruction
  // finds nothing left to destroy.
  mpWXCrystObj = nullptr;
  window->DestroyFromModel();
}

ModelWindow* RefinableObj::WXCreate(ModelWindow* parent) {
  WindowFactory* factory = GetWindowFactory();
  if (factory == nullptr) return nullptr;
  mpWXCrystObj = factory->CreateObjectWindow(parent, *this);
  return mpWXCrystObj;
}

void RefinableObj::UpdateDisplay() const {
  if (mpWXCrystObj != nullptr) mpWXCrystObj->PullFromModel();
}

// ---- Optimisation interface -----------------------------------------------

void RefinableObj::BeginOptimization(bool allowApproximations, bool) {
  mIsBeingRefined = true;
  // Prepare() recurses by itself, and each sub-object calls it again when its own turn comes. With
  // these base versions an object two levels down is prepared three times, so an override must
  // bear repeated calls.
  Prepare();
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i)
    mSubObjRegistry.GetObj(i).BeginOptimization(allowApproximations, false);
  if (mpWXCrystObj != nullptr) mpWXCrystObj->EnableFromModel(false);
}

void RefinableObj::EndOptimization() {
  mIsBeingRefined = false;
  // The window shows the final values before it is enabled again.
  UpdateDisplay();
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).EndOptimization();
  if (mpWXCrystObj != nullptr) mpWXCrystObj->EnableFromModel(true);
}

void RefinableObj::RandomizeConfiguration() {
  SeedRandomFromClockOnFirstRandomStart();
  // Rebuilds the free index, as parameters may have been fixed or freed since the last run.
  PrepareForRefinement();
  for (long i = 0; i < mNbRefParNotFixed; ++i) {
    RefinablePar& par = GetParNotFixed(i);
    // With limits 2 and 6, a draw of 0.25 gives 3; without limits but with a period of 360, it
    // gives 90. A parameter with neither has no range to draw from and keeps its value.
    if (par.IsLimited())
      par.MutateTo(par.GetMin() + QuillmarUniformRandom() * (par.GetMax() - par.GetMin()));
    else if (par.IsPeriodic())
      par.MutateTo(par.GetPeriod() * QuillmarUniformRandom());
  }
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).RandomizeConfiguration();
}

void RefinableObj::GlobalOptRandomMove(float mutationAmplitude) {
  // An object reached through several parents moves once per trial. BeginGlobalOptRandomMove()
  // must clear the mark before each trial, or nothing moves.
  if (mRandomMoveIsDone) return;
  for (long i = 0; i < mNbRefParNotFixed; ++i) {
    RefinablePar& par = GetParNotFixed(i);
    // The draw is mapped from [0, 1] to [-1, 1], then scaled. With step 0.2, amplitude 0.5 and a
    // draw of 0.75, the parameter is asked to move by 0.05; the most it can be asked is 0.1 either
    // way.
    par.Mutate(par.GetGlobalOptimStep() * 2 * (QuillmarUniformRandom() - 0.5f) * mutationAmplitude);
  }
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).GlobalOptRandomMove(mutationAmplitude);
  mRandomMoveIsDone = true;
}

void RefinableObj::BeginGlobalOptRandomMove() {
  mRandomMoveIsDone = false;
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).BeginGlobalOptRandomMove();
}

// With a count of 0 there is no valid index, so the three methods below throw for every argument.
// A class that raises the count must override them as well.
unsigned int RefinableObj::GetNbCostFunction() const { return 0; }

const std::string& RefinableObj::GetCostFunctionName(unsigned int) const {
  std::cout << "RefinableObj::GetCostFunctionName(): Not Found !" << std::endl;
  throw 0;
}

const std::string& RefinableObj::GetCostFunctionDescription(unsigned int) const {
  std::cout << "RefinableObj::GetCostFunctionDescription(): Not Found !" << std::endl;
  throw 0;
}

float RefinableObj::GetCostFunctionValue(unsigned int) {
  std::cout << "RefinableObj::GetCostFunctionValue(): no cost functions !" << std::endl;
  throw 0;
}

unsigned int RefinableObj::GetNbLSQFunction() const { return 0; }

const CrystVector<float>& RefinableObj::GetLSQCalc(unsigned int) const {
  // Making this exception also prints the message and runs the crash save, unlike the int thrown
  // by the cost function defaults.
  throw QuillmarException("Error: called RefinableObj::GetLSQCalc()");
}

const CrystVector<float>& RefinableObj::GetLSQObs(unsigned int) const {
  throw QuillmarException("Error: called RefinableObj::GetLSQObs()");
}

const CrystVector<float>& RefinableObj::GetLSQWeight(unsigned int) const {
  throw QuillmarException("Error: called RefinableObj::GetLSQWeight()");
}

// Central difference: the pattern one step above minus the pattern one step below, over twice the
// step. For a calculated value x * x at x = 3 with step 0.5, that is (12.25 - 6.25) / 1 = 6. The
// result lives in a member that the next call overwrites.
const CrystVector<float>& RefinableObj::GetLSQDeriv(unsigned int id, RefinablePar& par) {
  // The parameter is put back to its exact starting value at the end: undoing
  // the steps by mutation would not return it there next to a limit.
  const float start = par.GetValue();
  par.Mutate(par.GetDerivStep());
  // Copied, because the next GetLSQCalc() may reuse the vector it returns.
  mLSQDeriv = GetLSQCalc(id);
  par.Mutate(-2 * par.GetDerivStep());
  mLSQDeriv -= GetLSQCalc(id);
  const float step = par.GetDerivStep();
  par.MutateTo(start);
  mLSQDeriv /= 2 * step;
  return mLSQDeriv;
}

void RefinableObj::XMLOutput(std::ostream&, int) const {}

void RefinableObj::XMLInput(std::istream&, const XMLCrystTag&) {}

void RefinableObj::GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                                unsigned int& firstGroup) const {
  // Gives each parameter of `obj` that this object also lists, matched by address, a group of its
  // own. If `obj` holds A, B, C, this object holds A and C, and firstGroup is 4, then A gets 4, C
  // gets 5 and firstGroup ends at 6. Other entries are left alone, so groupIndex must already have
  // the size of obj's list.
  for (long i = 0; i < obj.GetNbPar(); ++i)
    for (long j = 0; j < GetNbPar(); ++j)
      if (&obj.GetPar(i) == &GetPar(j)) groupIndex(i) = firstGroup++;
}

float RefinableObj::GetRestraintCost() const { return 0; }

float RefinableObj::GetValueRestraintCost() const { return 0; }

void RefinableObj::StoreRestrainedValues() {
  // Covers this object alone; sub-objects are not visited.
  for (Restraint* restraint : mRestraints) restraint->StoreRestrainedValue();
  for (RefinablePar* par : mRefPar) par->StoreRestrainedValue();
}

void RefinableObj::Prepare() {
  for (long i = 0; i < mSubObjRegistry.GetNb(); ++i) mSubObjRegistry.GetObj(i).Prepare();
}

// ---- Helpers over object trees -------------------------------------------

void GetGeneGroupAllInOne(const RefinableObj& owner, const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                          unsigned int& firstGroup) {
  // All shared parameters get one group, whose number is taken at the first match: in the example
  // of GetGeneGroup(), A and C both get 4 and firstGroup ends at 5. Without a match no number is
  // used up.
  long group = -1;
  for (long i = 0; i < obj.GetNbPar(); ++i)
    for (long j = 0; j < owner.GetNbPar(); ++j)
      if (&obj.GetPar(i) == &owner.GetPar(j)) {
        if (group < 0) group = firstGroup++;
        groupIndex(i) = static_cast<unsigned int>(group);
      }
}

// Raises `clock` to the latest master clock in the tree and never lowers it, so the caller's
// starting value counts as well.
void GetRefParListClock(const ObjRegistry<RefinableObj>& registry, RefinableObjClock& clock) {
  for (long i = 0; i < registry.GetNb(); ++i) {
    const RefinableObj& object = registry.GetObj(i);
    if (object.GetClockMaster() > clock) clock = object.GetClockMaster();
    GetRefParListClock(object.GetSubObjRegistry(), clock);
  }
}

// Looks at the registries' own clocks, which tell of objects added or removed, not of changed
// parameter values.
void GetSubRefObjListClock(const ObjRegistry<RefinableObj>& registry, RefinableObjClock& clock) {
  if (registry.GetRegistryClock() > clock) clock = registry.GetRegistryClock();
  for (long i = 0; i < registry.GetNb(); ++i) GetSubRefObjListClock(registry.GetObj(i).GetSubObjRegistry(), clock);
}

void RefObjRegisterRecursive(RefinableObj& object, ObjRegistry<RefinableObj>& registry) {
  // A parent is listed before its sub-objects, and Register() drops repeats, so a shared
  // sub-object appears once.
  registry.Register(object);
  ObjRegistry<RefinableObj>& subObjects = object.GetSubObjRegistry();
  for (long i = 0; i < subObjects.GetNb(); ++i) RefObjRegisterRecursive(subObjects.GetObj(i), registry);
}

}  // namespace Quillmar
