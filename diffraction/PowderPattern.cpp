/*
 * Keeps a calculated powder pattern equal to the scaled sum of its components over the leading
 * grid points that the sin(theta)/lambda limit allows. Components are added first and then receive
 * the limit through Prepare; a request for the pattern lets each component recompute, updates the
 * used count and sums again only if something changed. That decision rests on clocks: setters and
 * refinable parameters click theirs, and the sum is stale unless its own clock is strictly later.
 * The calculated arrays, the used count and their clocks are mutable, so const getters can refresh
 * them.
 */
#include "diffraction/PowderPattern.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "diffraction/AgreementSums.h"
#include "diffraction/ScatteringData.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

// The registry is allocated once and never deleted, so patterns destroyed during program exit can
// still deregister from it.
ObjRegistry<PowderPattern>& GlobalPowderPatternRegistry() {
  static auto* registry = new ObjRegistry<PowderPattern>("List of all PowderPattern objects");
  return *registry;
}

// The scale table gets its full size here, before any parameter exists, because each scale
// parameter keeps a pointer to its entry.
PowderPattern::PowderPattern() : mScaleFactor(kMaxNbComponent) {
  mScaleFactor = 1.0f;
  mSubObjRegistry.SetName("SubObjRegistry for a PowderPattern object");
  AddSubRefObj(mRadiation);
  InitRefParList();
  gPowderPatternRegistry->Register(*this);
  gTopRefinableObjRegistry->Register(*this);
}

// Each component is detached from this pattern while both still exist; only then does DeleteAll
// destroy the components, which the pattern owns.
PowderPattern::~PowderPattern() {
  ReleaseMemberSubObjects({&mRadiation});
  for (long i = 0; i < mPowderPatternComponentRegistry.GetNb(); ++i) {
    PowderPatternComponent& component = mPowderPatternComponentRegistry.GetObj(i);
    component.DeRegisterClient(*this);
    RemoveSubRefObj(component);
  }
  mPowderPatternComponentRegistry.DeleteAll();
  gPowderPatternRegistry->DeRegister(*this);
  gTopRefinableObjRegistry->DeRegister(*this);
}

const std::string& PowderPattern::GetClassName() const {
  static const std::string name = "PowderPattern";
  return name;
}

void PowderPattern::InitRefParList() {
  const char* names[] = {"2Theta0", "2ThetaDispl", "2ThetaTransp"};
  float* values[] = {&m2ThetaZero, &m2ThetaDisplacement, &m2ThetaTransparency};
  // The limits are in radians, about 2.9 degrees either way; 57.29578 converts a value to degrees
  // for the user. The clock assigned below is the one components read through GetClock2ThetaCorr.
  for (int i = 0; i < 3; ++i) {
    RefinablePar par(names[i], values[i], -0.05f, 0.05f, gpRefParTypeScattDataCorrPos, 0, true, true, true, false,
                     57.29578f);
    par.SetDerivStep(1e-6f);
    par.AssignClock(mClockPowderPattern2ThetaCorr);
    AddPar(par);
  }
}

void PowderPattern::AddPowderPatternComponent(PowderPatternComponent& component) {
  // The count before registration becomes the component's index, shared by the registry and the
  // scale table. The limit is tested before anything is modified, so a refused component leaves
  // the pattern unchanged.
  const long index = mPowderPatternComponentRegistry.GetNb();
  if (index >= kMaxNbComponent) {
    throw QuillmarException("PowderPattern::AddPowderPatternComponent(): a pattern holds at most " +
                            std::to_string(kMaxNbComponent) + " components, cannot add " + component.GetName());
  }
  component.SetParentPowderPattern(*this);
  AddSubRefObj(component);
  component.RegisterClient(*this);
  mClockPowderPatternCalc.Reset();
  mPowderPatternComponentRegistry.Register(component);
  mScaleFactor(index) = 1.0f;
  mClockScaleFactor.Click();
  // A component that is not scalable still occupies its entry in the scale table, which keeps
  // later indices aligned, but it gets no parameter and is summed with factor 1.
  if (!component.IsScalable()) return;
  // Scales are fitted in closed form by the cost functions, never moved at random.
  RefinablePar scale("Scale_" + component.GetName(), &mScaleFactor(index), 1e-10f, 1e10f, gpRefParTypeScaleFactor,
                     1, false, true, true, false, 1);
  scale.SetDerivStep(1e-4f);
  scale.AssignClock(mClockScaleFactor);
  AddPar(scale);
}

void PowderPattern::SetScaleFactor(const long i, const float scale) {
  mScaleFactor(i) = scale;
  mClockScaleFactor.Click();
}

void PowderPattern::SetPowderPatternPar(const float tthMin, const float tthStep, const long nbPoint) {
  m2ThetaMin = tthMin;
  m2ThetaStep = tthStep;
  // A negative count becomes 0; cast directly to unsigned it would turn into a huge number of
  // points.
  mNbPoint = static_cast<unsigned long>(std::max(nbPoint, 0L));
  mClockPowderPatternPar.Click();
}

void PowderPattern::SetRadiationType(const int radiationType) { mRadiation.SetRadiationType(radiationType); }

void PowderPattern::SetWavelength(const float wavelength) { mRadiation.SetWavelength(wavelength); }

void PowderPattern::SetWavelength(const std::string& tubeOrLine, const float alpha2Alpha1Ratio) {
  mRadiation.SetWavelength(tubeOrLine, alpha2Alpha1Ratio);
}

float PowderPattern::GetWavelength() const { return mRadiation.GetWavelength()(0); }

float PowderPattern::Get2ThetaCorr(const float tth) const {
  return static_cast<float>(tth + m2ThetaZero + m2ThetaDisplacement / std::cos(tth / 2) +
                            m2ThetaTransparency * std::sin(tth));
}

// An angle far off the grid (a step that is tiny or not a number, a correction
// that is not finite) gives an index far outside it, never one that the cast
// to long cannot hold; no grid has more than ten million points.
long PowderPattern::Get2ThetaCorrPixel(const float tth) const {
  // Without corrections, a grid starting at 0.1 with step 0.001 puts the angle 0.1505 at position
  // 50.5, hence index 50. Truncation toward zero also gives index 0 for positions between -1 and
  // 0.
  return SaturatedGridIndex((static_cast<double>(Get2ThetaCorr(tth)) - m2ThetaMin) / m2ThetaStep);
}

long PowderPattern::SaturatedGridIndex(const double position) {
  constexpr double kFarOutside = 1e12;
  if (!(position > -kFarOutside)) return -static_cast<long>(kFarOutside);  // not a number, too: outside
  if (position > kFarOutside) return static_cast<long>(kFarOutside);
  return static_cast<long>(position);
}

void PowderPattern::AddExcludedRegion(const float min2Theta, const float max2Theta) {
  const long nb = mExcludedRegionMin2Theta.GetSize();
  CrystVector<float> mins(nb + 1), maxs(nb + 1);
  for (long i = 0; i < nb; ++i) {
    mins(i) = mExcludedRegionMin2Theta(i);
    maxs(i) = mExcludedRegionMax2Theta(i);
  }
  mins(nb) = min2Theta;
  maxs(nb) = max2Theta;
  // Both bounds are reordered by the same permutation, so each pair stays together: adding (0.2,
  // 0.3) to (0.5, 0.6) gives the order 1, 0. Overlapping regions are kept as separate entries.
  const CrystVector<long> order = SortIndex(mins);
  mExcludedRegionMin2Theta.Resize(nb + 1);
  mExcludedRegionMax2Theta.Resize(nb + 1);
  for (long i = 0; i <= nb; ++i) {
    mExcludedRegionMin2Theta(i) = mins(order(i));
    mExcludedRegionMax2Theta(i) = maxs(order(i));
  }
  // The R factors and the integration intervals must see the new region.
  mClockExcludedRegions.Click();
}

// Only stores the limit: the used count follows at the next CalcNbPointUsed, and the components
// receive the value in Prepare.
void PowderPattern::SetMaxSinThetaOvLambda(const float max) { mMaxSinThetaOvLambda = max; }

bool PowderPattern::HasUsableGrid() const { return mNbPoint > 0 && m2ThetaStep > 0 && std::isfinite(m2ThetaStep); }

void PowderPattern::CalcNbPointUsed() const {
  unsigned long nbUsed = 0;
  if (HasUsableGrid()) {
    // By Bragg's law s is sin(theta) at the limit. From 1 upward no angle reaches it and every
    // point is used, as with wavelength 1.5 and limit 10. With limit 0.4, s is 0.6 and 2theta
    // about 1.287, so an uncorrected grid starting at 0.1 with step 0.001 uses 1187 points.
    const float s = GetWavelength() * mMaxSinThetaOvLambda;
    if (std::fabs(std::trunc(s)) >= 1) {
      nbUsed = mNbPoint;
    } else {
      // A limit below the first point uses no point at all.
      const long pixel = Get2ThetaCorrPixel(static_cast<float>(2 * std::asin(s)));
      nbUsed = static_cast<unsigned long>(std::clamp(pixel, 0L, static_cast<long>(mNbPoint)));
    }
  }
  // The clock moves only when the count does; clicking it on each call would make the sum look
  // stale every time.
  if (nbUsed == mNbPointUsed) return;
  mNbPointUsed = nbUsed;
  mClockNbPointUsed.Click();
}

void PowderPattern::Prepare() {
  for (long i = 0; i < mPowderPatternComponentRegistry.GetNb(); ++i) {
    PowderPatternComponent& component = mPowderPatternComponentRegistry.GetObj(i);
    // The limit must reach the component before its own Prepare, which may depend on it.
    component.SetMaxSinThetaOvLambda(mMaxSinThetaOvLambda);
    component.Prepare();
  }
}

const CrystVector<float>& PowderPattern::GetPowderPatternCalc() const {
  CalcPowderPattern();
  return mPowderPatternCalc;
}

namespace {

// Sizes v to n; when that changed its size, or when the points past `used` are
// to be cleared, they are zeroed (the points below `used` are written next).
void SizeForSum(CrystVector<float>& v, const long n, const long used, const bool clearTail) {
  const bool resized = v.GetSize() != n;
  v.Resize(n);
  if (resized || clearTail) std::fill(v.GetData() + used, v.GetData() + n, 0.0f);
}

// target(i) = (or +=) factor * source(i) over i < used; a source shorter than
// that contributes nothing past its end.
void AccumulateComponent(CrystVector<float>& target, const CrystVector<float>& source, const float factor,
                         const long used, const bool assign) {
  const long nb = std::min(used, source.GetSize());
  float* const out = target.GetData();
  if (assign) {
    SetScaled(out, source.GetData(), factor, nb);
    // On assignment the target still holds the previous sum, so points the source does not reach
    // must be zeroed: with 100 used points and a source of 80, points 80 to 99 become 0.
    std::fill(out + nb, out + used, 0.0f);
  } else {
    AddScaled(out, source.GetData(), factor, nb);
  }
}

}  // namespace

void PowderPattern::CalcPowderPattern() const {
  const long n = static_cast<long>(mNbPoint);
  const long nbComponent = mPowderPatternComponentRegistry.GetNb();
  if (nbComponent == 0) {
    mPowderPatternCalc.Resize(n);
    mPowderPatternCalc = 0.0f;
    mPowderPatternBackgroundCalc.Resize(0);
    return;
  }
  // Components go first so that their clocks are settled before IsUpToDate compares them with that
  // of the sum.
  for (long j = 0; j < nbComponent; ++j) mPowderPatternComponentRegistry.GetObj(j).CalcPowderPattern();
  // A changed limit or 2theta correction moves the used count without any
  // component changing: the sum must follow it.
  CalcNbPointUsed();
  if (IsUpToDate()) return;
  SumComponents();
}

void PowderPattern::SumComponents() const {
  const long n = static_cast<long>(mNbPoint);
  const long nbComponent = mPowderPatternComponentRegistry.GetNb();
  const long used = static_cast<long>(mNbPointUsed);
  // During a refinement the points past the used count may keep old values, which saves clearing
  // them at every trial; readers must then stay below GetNbPointUsed.
  const bool clearTail = !mIsBeingRefined;
  SizeForSum(mPowderPatternCalc, n, used, clearTail);
  bool hasBackground = false;
  for (long j = 0; j < nbComponent; ++j) {
    const PowderPatternComponent& component = mPowderPatternComponentRegistry.GetObj(j);
    const CrystVector<float>& values = component.GetLastPowderPatternCalc();
    const float scale = component.IsScalable() ? mScaleFactor(j) : 1.0f;
    // The first component overwrites and the others add, so the used points need no clearing
    // beforehand. A phase value of 10 at scale 2 plus a background of 5 gives 25, while the
    // background sum holds 5.
    AccumulateComponent(mPowderPatternCalc, values, scale, used, j == 0);
    if (component.IsScalable()) continue;
    if (!hasBackground) SizeForSum(mPowderPatternBackgroundCalc, n, used, clearTail);
    AccumulateComponent(mPowderPatternBackgroundCalc, values, 1.0f, used, !hasBackground);
    hasBackground = true;
  }
  if (!hasBackground) mPowderPatternBackgroundCalc.Resize(0);
  // Clicked last, so that the sum becomes later than every clock it was built from.
  mClockPowderPatternCalc.Click();
}

bool PowderPattern::IsUpToDate() const {
  if (mPowderPatternCalc.GetSize() != static_cast<long>(mNbPoint)) return false;
  // The comparison is strict: a clock equal to that of the sum counts as a change.
  if (!(mClockPowderPatternCalc > mClockScaleFactor) || !(mClockPowderPatternCalc > mClockNbPointUsed)) return false;
  for (long j = 0; j < mPowderPatternComponentRegistry.GetNb(); ++j)
    if (!(mClockPowderPatternCalc > mPowderPatternComponentRegistry.GetObj(j).GetClockPowderPatternCalc()))
      return false;
  return true;
}

void PowderPattern::GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                                 unsigned int& firstGroup) const {
  // Scales move together, the 2theta corrections together.
  long scaleGroup = -1, otherGroup = -1;
  for (long i = 0; i < obj.GetNbPar(); ++i) {
    for (long j = 0; j < GetNbPar(); ++j) {
      // Parameters are matched by address, not by name; entries of obj that do not belong to this
      // pattern keep their groupIndex.
      if (&obj.GetPar(i) != &GetPar(j)) continue;
      const bool isScale = GetPar(j).GetType()->IsDescendantFromOrSameAs(gpRefParTypeScaleFactor);
      long& group = isScale ? scaleGroup : otherGroup;
      // A group number is taken only when its first parameter turns up. With firstGroup 3 and the
      // parameters scale, 2Theta0, scale, the groups are 3, 4, 3 and firstGroup leaves as 5.
      if (group < 0) group = firstGroup++;
      groupIndex(i) = static_cast<unsigned int>(group);
    }
  }
}

}  // namespace Quillmar
