#ifndef QUILLMAR_REFINABLE_REFINABLEPAR_H
#define QUILLMAR_REFINABLE_REFINABLEPAR_H

#include <iosfwd>
#include <string>

#include "refinable/RefParType.h"
#include "refinable/RefinableObjClock.h"
#include "refinable/WindowFactory.h"

namespace Quillmar {

class XMLCrystTag;

// Optional penalties for leaving the limits of a quantity or moving away from a
// stored value. The base of every refinable parameter.
class Restraint {
 public:
  Restraint(const RefParType* type, float min, float max, bool hasMin, bool hasMax, float sigma,
            bool restrainLimits, bool restrainToValue);
  Restraint(const Restraint&) = default;
  Restraint& operator=(const Restraint&) = default;
  virtual ~Restraint() = default;

  virtual float GetValue() const = 0;
  virtual float GetLimitCost() const;
  float GetValueCost() const;

  void SetSigma(float sigma) { mSigma = sigma; }
  void SetRestrainToValue(bool restrain);
  void StoreRestrainedValue() { mRestrainedValue = GetValue(); }

 protected:
  const RefParType* mType;
  float mMin, mMax;
  bool mHasMin, mHasMax;
  float mSigma;
  bool mRestrainLimits;
  bool mRestrainToValue;
  float mRestrainedValue = 0;
};

// A named view of one float that lives in a model object: how the optimiser may
// move it (fixed, limits or period, move size, derivative step), how people see
// it (display scale), which clock of the owner it clicks, and its window field.
// A copy stands for the same float and clicks the same clock, but has no field:
// only the parameter that made a field owns and destroys it.
class RefinablePar : public Restraint {
 public:
  RefinablePar(const std::string& name, float* value, float min, float max, const RefParType* type,
               int derivStepModel = 0, bool hasLimits = true, bool isFixed = false, bool isUsed = true,
               bool isPeriodic = false, float displayScale = 1, float period = 1);
  RefinablePar(const RefinablePar& other);
  RefinablePar& operator=(const RefinablePar& other);
  ~RefinablePar() override;

  // Everything but the value pointer, the clock and the field.
  void CopyAttributes(const RefinablePar& other);

  float GetValue() const override { return *mValue; }
  const float* GetPointer() const { return mValue; }
  void SetValue(float value);
  float GetDisplayValue() const { return *mValue * mDisplayScale; }
  void SetDisplayValue(float value);
  // The value a saved document holds, in display units. The limits apply; the
  // period does not: a periodic value means the same whatever whole periods
  // it carries, and kept as saved it is saved again as it stood.
  void RestoreDisplayValue(float value);
  void Mutate(float delta);
  void MutateTo(float value);

  float GetMin() const { return mMin; }
  float GetMax() const { return mMax; }
  float GetDisplayMin() const { return mMin * mDisplayScale; }
  float GetDisplayMax() const { return mMax * mDisplayScale; }
  void SetDisplayMin(float min);
  void SetDisplayMax(float max);
  bool IsLimited() const { return mHasLimits; }
  void SetIsLimited(bool limited);
  void SetLimitsRelative(float min, float max);
  bool IsFixed() const { return mIsFixed; }
  void SetIsFixed(bool fixed) { mIsFixed = fixed; }
  bool IsUsed() const { return mIsUsed; }
  void SetIsUsed(bool used);
  bool IsPeriodic() const { return mIsPeriodic; }
  void SetIsPeriodic(bool periodic, float period = 1);
  float GetPeriod() const { return mPeriod; }
  float GetGlobalOptimStep() const { return mGlobalOptimStep; }
  void SetGlobalOptimStep(float step) { mGlobalOptimStep = step; }
  float GetDerivStep() const;
  void SetDerivStep(float step);
  float GetDisplayScale() const { return mDisplayScale; }
  const RefParType* GetType() const { return mType; }
  std::string GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }

  void AssignClock(RefinableObjClock& clock);
  bool HasAssignedClock() const { return mHasAssignedClock; }
  void Click();
  void Print() const;
  void Print(std::ostream& os) const;

  ModelWindow* WXCreate(ModelWindow* parent);
  ModelWindow* WXGet() const { return mWXField; }
  void WXDelete();
  void WXNotifyDelete() { mWXField = nullptr; }

  // The XML element <Par Refined=.. Limited=.. Min=.. Max=.. Name=..>value</Par>.
  void XMLOutput(std::ostream& os, const std::string& name, int indent = 0) const;
  void XMLOutput(std::ostream& os, int indent = 0) const;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag);
  // Only what the opening tag of a <Par> element sets: the flags and limits it
  // carries, in their order; what it leaves out stays as it is.
  void XMLInputAttributes(const XMLCrystTag& openingTag);

 private:
  void ApplyLimitRule();
  void ClampToLimits();

  std::string mName;
  float* mValue;
  bool mHasLimits;
  bool mIsFixed;
  bool mIsUsed;
  bool mIsPeriodic;
  float mPeriod;
  float mGlobalOptimStep;
  float mDerivStep;
  int mDerivStepModel;
  float mDisplayScale;
  bool mHasAssignedClock = false;
  RefinableObjClock* mClock = nullptr;
  ModelWindow* mWXField = nullptr;
};

}  // namespace Quillmar

#endif
