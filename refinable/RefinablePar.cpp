#include "refinable/RefinablePar.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "refinable/QuillmarException.h"
#include "refinable/XMLCrystTag.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

Restraint::Restraint(const RefParType* type, float min, float max, bool hasMin, bool hasMax, float sigma,
                     bool restrainLimits, bool restrainToValue)
    : mType(type),
      mMin(min),
      mMax(max),
      mHasMin(hasMin),
      mHasMax(hasMax),
      mSigma(sigma),
      mRestrainLimits(restrainLimits),
      mRestrainToValue(restrainToValue) {}

// The cost is the squared distance outside the limits in units of mSigma: with minimum 1, sigma 2
// and value -3 the excess is 2 and the cost 4. The negated test sends a NaN into the first branch
// when there is a minimum, so its cost is NaN, not 0.
float Restraint::GetLimitCost() const {
  if (!mRestrainLimits || (!mHasMin && !mHasMax)) return 0;
  const float value = GetValue();
  if (mHasMin && !(value >= mMin)) {
    const float excess = (mMin - value) / mSigma;
    return excess * excess;
  }
  if (mHasMax && value > mMax) {
    const float excess = (value - mMax) / mSigma;
    return excess * excess;
  }
  return 0;
}

float Restraint::GetValueCost() const {
  if (!mRestrainToValue) return 0;
  const float distance = (GetValue() - mRestrainedValue) / mSigma;
  return distance * distance;
}

// The value at the time of the call becomes the target, so set the parameter first.
void Restraint::SetRestrainToValue(bool restrain) {
  mRestrainToValue = restrain;
  mRestrainedValue = GetValue();
}

// One flag switches both limits on or off. The range also sets sigma and the step: limits 0 and 50
// give a sigma of 50 and a step of 0.5.
RefinablePar::RefinablePar(const std::string& name, float* value, float min, float max, const RefParType* type,
                           int derivStepModel, bool hasLimits, bool isFixed, bool isUsed, bool isPeriodic,
                           float displayScale, float period)
    : Restraint(type, min, max, hasLimits, hasLimits, max - min, false, false),
      mName(name),
      mValue(value),
      mHasLimits(hasLimits),
      mIsFixed(isFixed),
      mIsUsed(isUsed),
      mIsPeriodic(isPeriodic),
      mPeriod(period),
      mGlobalOptimStep((max - min) * 0.01f),
      mDerivStep(1e-5f),
      mDerivStepModel(derivStepModel),
      mDisplayScale(displayScale) {}

// The copy works on the same float and the same clock as the original, but starts without a window
// field, because each field belongs to one parameter.
RefinablePar::RefinablePar(const RefinablePar& other)
    : Restraint(other),
      mName(other.mName),
      mValue(other.mValue),
      mHasLimits(other.mHasLimits),
      mIsFixed(other.mIsFixed),
      mIsUsed(other.mIsUsed),
      mIsPeriodic(other.mIsPeriodic),
      mPeriod(other.mPeriod),
      mGlobalOptimStep(other.mGlobalOptimStep),
      mDerivStep(other.mDerivStep),
      mDerivStepModel(other.mDerivStepModel),
      mDisplayScale(other.mDisplayScale),
      mHasAssignedClock(other.mHasAssignedClock),
      mClock(other.mClock),
      mWXField(nullptr) {}

RefinablePar& RefinablePar::operator=(const RefinablePar& other) {
  if (this == &other) return *this;
  CopyAttributes(other);
  mValue = other.mValue;
  mHasAssignedClock = other.mHasAssignedClock;
  mClock = other.mClock;
  return *this;  // the field stays this parameter's own
}

RefinablePar::~RefinablePar() { WXDelete(); }

void RefinablePar::CopyAttributes(const RefinablePar& other) {
  Restraint::operator=(other);
  mName = other.mName;
  mHasLimits = other.mHasLimits;
  mIsFixed = other.mIsFixed;
  mIsUsed = other.mIsUsed;
  mIsPeriodic = other.mIsPeriodic;
  mPeriod = other.mPeriod;
  mGlobalOptimStep = other.mGlobalOptimStep;
  mDerivStep = other.mDerivStep;
  mDerivStepModel = other.mDerivStepModel;
  mDisplayScale = other.mDisplayScale;
}

void RefinablePar::ApplyLimitRule() {
  if (mHasLimits) {
    ClampToLimits();
    return;
  }
  float& value = *mValue;
  if (mIsPeriodic) {
    if (value > mPeriod) value -= mPeriod;
    if (!(value >= 0)) value += mPeriod;
  }
}

void RefinablePar::ClampToLimits() {
  float& value = *mValue;
  if (!(value <= mMax)) value = mMax;  // also catches a NaN
  if (mMin > value) value = mMin;
}

// Clicks even when the value is unchanged, which is why RestoreRefParSet compares first.
void RefinablePar::SetValue(float value) {
  Click();
  *mValue = value;
  ApplyLimitRule();
}

void RefinablePar::SetDisplayValue(float value) {
  Click();
  *mValue = value / mDisplayScale;
  ApplyLimitRule();
}

void RefinablePar::Mutate(float delta) {
  if (mIsFixed) return;
  Click();
  *mValue += delta;
  ApplyLimitRule();
}

void RefinablePar::MutateTo(float value) {
  if (mIsFixed) return;
  Click();
  *mValue = value;
  ApplyLimitRule();
}

void RefinablePar::RestoreDisplayValue(float value) {
  Click();
  *mValue = value / mDisplayScale;
  if (mHasLimits) ClampToLimits();
}

void RefinablePar::SetDisplayMin(float min) {
  mMin = min / mDisplayScale;
  Click();
}

void RefinablePar::SetDisplayMax(float max) {
  mMax = max / mDisplayScale;
  Click();
}

// All three flags change together: ApplyLimitRule reads mHasLimits, while GetLimitCost reads
// mHasMin and mHasMax.
void RefinablePar::SetIsLimited(bool limited) {
  mHasLimits = limited;
  mHasMin = limited;
  mHasMax = limited;
  Click();
}

// The arguments are offsets, not fractions: a value of 2 with -0.5 and 0.5 gets the limits 1.5 and
// 2.5.
void RefinablePar::SetLimitsRelative(float min, float max) {
  mMin = *mValue + min;
  mMax = *mValue + max;
  SetIsLimited(true);
}

void RefinablePar::SetIsUsed(bool used) {
  mIsUsed = used;
  Click();
}

void RefinablePar::SetIsPeriodic(bool periodic, float period) {
  mIsPeriodic = periodic;
  mPeriod = period;
  Click();
}

// Model 0 gives a constant step, any other a step in proportion to the value: 1e-5 at 200 gives
// 0.002. The fallback keeps GetLSQDeriv from dividing by zero when the value is 0. A negative
// value gives a negative step, whose sign cancels in the central difference.
float RefinablePar::GetDerivStep() const {
  if (mDerivStepModel == 0) return mDerivStep;
  const float step = mDerivStep * *mValue;
  return step == 0 ? 1e-8f : step;
}

void RefinablePar::SetDerivStep(float step) {
  Click();
  mDerivStep = step;
}

// Only the address is kept, so the clock must outlive this parameter and its copies.
void RefinablePar::AssignClock(RefinableObjClock& clock) {
  mClock = &clock;
  mHasAssignedClock = true;
}

void RefinablePar::Click() {
  if (mHasAssignedClock) mClock->Click();
}

void RefinablePar::Print() const { Print(std::cout); }

void RefinablePar::Print(std::ostream& os) const {
  os << mName << " : " << GetDisplayValue() << " Fixed:" << mIsFixed << " Periodic:" << mIsPeriodic
     << " Limited:" << mHasLimits << " Min:" << GetDisplayMin() << " Max:" << GetDisplayMax()
     << " Step:" << mGlobalOptimStep << std::endl;
}

ModelWindow* RefinablePar::WXCreate(ModelWindow* parent) {
  if (mWXField != nullptr)
    throw QuillmarException("RefinablePar::WXCreate():" + mName + " WXFieldRefPar already exists !");
  WindowFactory* factory = GetWindowFactory();
  if (factory == nullptr) return nullptr;
  mWXField = factory->CreateParField(parent, *this);
  return mWXField;
}

void RefinablePar::WXDelete() {
  if (mWXField == nullptr) return;
  ModelWindow* field = mWXField;
  mWXField = nullptr;
  field->DestroyFromModel();
}

void RefinablePar::XMLOutput(std::ostream& os, const std::string& name, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("Par");
  tag.AddAttribute("Refined", mIsFixed ? "0" : "1");
  tag.AddAttribute("Limited", mHasLimits ? "1" : "0");
  // As precise as the value: a value on its limit stays there when read back.
  tag.AddAttribute("Min", XMLFloatText(GetDisplayMin(), os.precision()));
  tag.AddAttribute("Max", XMLFloatText(GetDisplayMax(), os.precision()));
  tag.AddAttribute("Name", name);
  os << tag << GetDisplayValue();
  tag.SetIsEndTag(true);
  os << tag;
}

void RefinablePar::XMLOutput(std::ostream& os, int indent) const { XMLOutput(os, mName, indent); }

void RefinablePar::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  if (const std::string fault = XMLParAttributeFault(openingTag, mName); !fault.empty())
    throw QuillmarException("RefinablePar::XMLInput(): " + fault + ", at line " + std::to_string(XMLLineOf(is)));
  XMLInputAttributes(openingTag);
  float value;
  if (!(is >> value))
    throw QuillmarException("RefinablePar::XMLInput(): the value of <Par Name=\"" + mName + "\"> is not a number, at line " +
                            std::to_string(XMLLineOf(is)));
  SetDisplayValue(value);
  XMLCrystTag endTag(is);
}

void RefinablePar::XMLInputAttributes(const XMLCrystTag& openingTag) {
  for (unsigned int i = 0; i < openingTag.GetNbAttribute(); ++i) {
    const std::string& attribute = openingTag.GetAttributeName(i);
    const std::string& text = openingTag.GetAttributeValue(i);
    if (attribute == "Refined") SetIsFixed(XMLAttributeToLong(text) == 0);
    else if (attribute == "Limited") SetIsLimited(XMLAttributeToLong(text) != 0);
    else if (attribute == "Min") SetDisplayMin(XMLAttributeToFloat(text));
    else if (attribute == "Max") SetDisplayMax(XMLAttributeToFloat(text));
    else if (attribute == "Periodic") SetIsPeriodic(XMLAttributeToLong(text) != 0, 1);
  }
}

}  // namespace Quillmar
