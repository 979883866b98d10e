#ifndef QUILLMAR_REFINABLE_REFINABLEOBJ_H
#define QUILLMAR_REFINABLE_REFINABLEOBJ_H

#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <atomic>
#include <string>
#include <vector>

#include "numeric/CrystVector.h"
#include "refinable/FirstUse.h"
#include "refinable/ObjRegistry.h"
#include "refinable/RefObjOpt.h"
#include "refinable/RefinablePar.h"
#include "refinable/WindowFactory.h"

namespace Quillmar {

class XMLCrystTag;

// The base of every object the optimiser can change or that takes part in a
// cost function: crystals, scatterers, scattering powers, data sets, powder
// components, and the optimiser's own combined parameter list. It holds the
// parameters, options, sub-objects (optimised together with this object),
// clients (objects computing with it), saved parameter sets, a master clock and
// the object's window.
class RefinableObj {
 public:
  RefinableObj();
  // Auxiliary objects made with internalUseOnly stay out of the global registry.
  explicit RefinableObj(bool internalUseOnly);
  RefinableObj(const RefinableObj&) = delete;
  RefinableObj& operator=(const RefinableObj&) = delete;

  // Virtual operations, in their fixed order.
  virtual ~RefinableObj();
  virtual const std::string& GetClassName() const;
  virtual const std::string& GetName() const;
  virtual void SetName(const std::string& name);
  // The listing of the used parameters, on the standard output.
  virtual void Print() const;
  virtual void RegisterClient(RefinableObj& client) const;
  virtual void DeRegisterClient(RefinableObj& client) const;
  virtual void BeginOptimization(bool allowApproximations = false, bool enableRestraints = false);
  virtual void EndOptimization();
  virtual void RandomizeConfiguration();
  virtual void GlobalOptRandomMove(float mutationAmplitude);
  virtual unsigned int GetNbCostFunction() const;
  virtual const std::string& GetCostFunctionName(unsigned int id) const;
  virtual const std::string& GetCostFunctionDescription(unsigned int id) const;
  virtual float GetCostFunctionValue(unsigned int id);
  virtual unsigned int GetNbLSQFunction() const;
  virtual const CrystVector<float>& GetLSQCalc(unsigned int id) const;
  virtual const CrystVector<float>& GetLSQObs(unsigned int id) const;
  virtual const CrystVector<float>& GetLSQWeight(unsigned int id) const;
  virtual const CrystVector<float>& GetLSQDeriv(unsigned int id, RefinablePar& par);
  virtual void XMLOutput(std::ostream& os, int indent = 0) const;
  virtual void XMLInput(std::istream& is, const XMLCrystTag& tag);
  virtual void UpdateDisplay() const;
  virtual void GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                            unsigned int& firstGroup) const;
  virtual float GetRestraintCost() const;
  virtual float GetValueRestraintCost() const;
  virtual void StoreRestrainedValues();
  virtual void Prepare();
  virtual ModelWindow* WXCreate(ModelWindow* parent);

  // Parameters.
  long GetNbPar() const { return static_cast<long>(mRefPar.size()); }
  long GetMaxNbPar() const { return mMaxNbRefPar; }
  RefinablePar& GetPar(long index) { return *mRefPar[index]; }
  const RefinablePar& GetPar(long index) const { return *mRefPar[index]; }
  // An int index (a literal 0 among them) is an index, not a null address.
  RefinablePar& GetPar(int index) { return *mRefPar[index]; }
  const RefinablePar& GetPar(int index) const { return *mRefPar[index]; }
  RefinablePar* GetPar(const float* value);
  const RefinablePar* GetPar(const float* value) const;
  long FindPar(const float* value) const;
  // Print()'s listing, on `os`: the number format it sets stays on `os`.
  void PrintTo(std::ostream& os) const;
  void AddPar(const RefinablePar& par);
  void AddPar(RefinablePar* par);
  void AddPar(RefinableObj& other);
  void ResetParList();
  void SetDeleteRefParInDestructor(bool deleteThem) { mDeleteRefParInDestructor = deleteThem; }
  const RefinableObjClock& GetClockMaster() const { return mClockMaster; }

  // Free parameters, as of the last PrepareForRefinement.
  void PrepareForRefinement();
  long GetNbParNotFixed() const { return mNbRefParNotFixed; }
  RefinablePar& GetParNotFixed(long i) { return *mRefPar[mRefParNotFixedIndex(i)]; }
  const RefinablePar& GetParNotFixed(long i) const { return *mRefPar[mRefParNotFixedIndex(i)]; }

  // Applied to this object, then to every sub-object, recursively.
  void FixAllPar();
  void UnFixAllPar();
  void SetParIsFixed(const RefParType* type, bool fixed);
  void SetLimitsRelative(const RefParType* type, float min, float max);
  void SetGlobalOptimStep(const RefParType* type, float step);

  // Saved parameter sets.
  long CreateRefParSet(const std::string& name);
  void SaveRefParSet(long index);
  void RestoreRefParSet(long index);
  const CrystVector<float>& GetRefParSet(long index) const;
  const std::string& GetRefParSetName(long index) const;
  void EraseAllRefParSet();

  // Sub-objects, clients and options.
  void AddSubRefObj(RefinableObj& object);
  void RemoveSubRefObj(RefinableObj& object);
  ObjRegistry<RefinableObj>& GetSubObjRegistry() { return mSubObjRegistry; }
  const ObjRegistry<RefinableObj>& GetSubObjRegistry() const { return mSubObjRegistry; }
  const ObjRegistry<RefinableObj>& GetClientRegistry() const { return mClientRegistry; }
  void AddOption(RefObjOpt& option);
  long GetNbOption() const { return mOptionRegistry.GetNb(); }
  RefObjOpt& GetOption(long i) { return mOptionRegistry.GetObj(i); }
  const RefObjOpt& GetOption(long i) const { return mOptionRegistry.GetObj(i); }

  // Optimisation bookkeeping.
  void BeginGlobalOptRandomMove();
  bool IsBeingRefined() const { return mIsBeingRefined; }

  ModelWindow* WXGet() const { return mpWXCrystObj; }
  void WXDelete();
  void WXNotifyDelete() { mpWXCrystObj = nullptr; }

 protected:
  // For a class whose members are also its sub-objects (a pattern's radiation, a
  // phase's texture): call first thing in its destructor, so that the window is
  // gone and the members are out of the sub-object registry before they die.
  void ReleaseMemberSubObjects(std::initializer_list<RefinableObj*> members);

  std::string mName;
  std::vector<RefinablePar*> mRefPar;
  long mMaxNbRefPar = 100;
  std::vector<Restraint*> mRestraints;
  long mNbRefParNotFixed = -1;
  CrystVector<long> mRefParNotFixedIndex;
  // Set and cleared by the optimisation thread, read by windows on the GUI thread.
  std::atomic<bool> mIsBeingRefined{false};
  ObjRegistry<RefinableObj> mSubObjRegistry{"Registry for sub-objects"};
  mutable ObjRegistry<RefinableObj> mClientRegistry{"Registry for Clients"};
  ObjRegistry<RefObjOpt> mOptionRegistry;
  bool mDeleteRefParInDestructor = true;
  RefinableObjClock mClockMaster;
  bool mRandomMoveIsDone = false;
  CrystVector<float> mLSQDeriv;
  ModelWindow* mpWXCrystObj = nullptr;

 private:
  struct SavedSet {
    std::string name;
    CrystVector<float> values;
  };
  static constexpr long kNbSavedSetSlots = 1000;
  static constexpr long kNbSavedSetSlotsGrown = 1110;

  void DestroyOwnedParameters();
  void GrowParListIfFull();

  bool mIsRegisteredGlobally;
  // The objects that hold this one as a sub-object. A sub-object that dies
  // first leaves their registries, so that none keeps a dangling pointer.
  std::vector<RefinableObj*> mParents;
  // Slot i holds saved set i, null when free. Made on the first set, so that the
  // many objects that never save a set cost nothing for it.
  std::vector<std::unique_ptr<SavedSet>> mSavedSets;
  // Erased sets, kept for the next ones.
  std::vector<std::unique_ptr<SavedSet>> mSpareSets;
};

// Gives every parameter of `obj` that is one of `owner`'s parameters one and the
// same new group number: for objects whose parameters move together.
void GetGeneGroupAllInOne(const RefinableObj& owner, const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                          unsigned int& firstGroup);

// Raises `clock` to the newest parameter-list clock in the tree of every object
// of the registry: tells whether any parameter list in the tree changed.
void GetRefParListClock(const ObjRegistry<RefinableObj>& registry, RefinableObjClock& clock);
// Raises `clock` to the newest membership clock in the tree.
void GetSubRefObjListClock(const ObjRegistry<RefinableObj>& registry, RefinableObjClock& clock);
// Registers the object, then its sub-objects, depth first.
void RefObjRegisterRecursive(RefinableObj& object, ObjRegistry<RefinableObj>& registry);

ObjRegistry<RefinableObj>& GlobalRefinableObjRegistry();
ObjRegistry<RefinableObj>& GlobalTopRefinableObjRegistry();

// "Global RefinableObj registry": every refinable object but internal ones.
inline constexpr FirstUse<ObjRegistry<RefinableObj>, &GlobalRefinableObjRegistry> gRefinableObjRegistry{};
// "Global Top RefinableObj registry": crystals, data sets and powder patterns.
inline constexpr FirstUse<ObjRegistry<RefinableObj>, &GlobalTopRefinableObjRegistry> gTopRefinableObjRegistry{};

}  // namespace Quillmar

#endif
