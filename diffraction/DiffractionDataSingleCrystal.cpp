/*
 * Keeps the observed side of a crystal's reflection list in step with that list and compares it
 * with calculated intensities scaled from |F|^2. Setters change the stored vectors and click or
 * reset clocks; CalcIcalc() compares clocks and recalculates only what is out of date. With
 * twinning on, BuildGroups() cuts the list into runs of close sin(theta)/lambda and sums each run.
 * CurrentTerms() hands single reflections or groups to the sums of AgreementSums, from which R
 * factors, Chi2 and scale fits are formed. Code that changes data the groups read must reset
 * mClockGroups, or old sums stay in use.
 */
#include "diffraction/DiffractionDataSingleCrystal.h"

#include <cmath>
#include <iostream>

#include "crystal/Crystal.h"
#include "diffraction/ObservedWeights.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

const std::string kTwinningName = "Twinning correction";
// The position in this array is the choice number: the code tests GetChoice() == 1 for the summed
// mode, so the order must not change.
const std::string kTwinningChoices[] = {"None", "Sum metrically equivalent reflections"};

// The groups of reflections whose sin(theta)/lambda lie within this of the
// group's first reflection are summed together under the twinning correction.
constexpr float kGroupWidth = 0.0001f;

// Entry i becomes the old entry order(i); entries beyond the old vector are 0.
void Reorder(CrystVector<float>& values, const CrystVector<long>& order) {
  // Built aside, because writing in place would overwrite entries still to be read. With values
  // {5, 6, 7} and order {2, 0} the result is {7, 5}: it takes the length of order.
  CrystVector<float> reordered(order.GetSize());
  for (long i = 0; i < order.GetSize(); ++i)
    reordered(i) = order(i) < values.GetSize() ? values(order(i)) : 0.0f;
  values = std::move(reordered);
}

}  // namespace

// Made on the first call and not deleted here, so data sets destroyed at program exit can still
// deregister from it.
ObjRegistry<DiffractionDataSingleCrystal>& GlobalDiffractionDataSingleCrystalRegistry() {
  static auto* registry = new ObjRegistry<DiffractionDataSingleCrystal>("Global DiffractionDataSingleCrystal Registry");
  return *registry;
}

// ---- Construction ---------------------------------------------------------------

DiffractionDataSingleCrystal::DiffractionDataSingleCrystal() {
  InitRefParList();
  InitOptions();
  RegisterEverywhere();
}

DiffractionDataSingleCrystal::DiffractionDataSingleCrystal(Crystal& crystal) {
  InitRefParList();
  SetCrystal(crystal);
  InitOptions();
  RegisterEverywhere();
}

// RefinableObj() is named because a virtual base is built by the most derived class. Clocks and
// grouped sums are not taken over from the old object; the copy starts with its own.
DiffractionDataSingleCrystal::DiffractionDataSingleCrystal(const DiffractionDataSingleCrystal& old)
    : RefinableObj(),
      ScatteringData(old),
      mHasObservedData(old.mHasObservedData),
      mIobs(old.mIobs),
      mSigma(old.mSigma),
      mWeight(old.mWeight),
      mIcalc(old.mIcalc),
      mScaleFactor(old.mScaleFactor),
      mRadiation(old.mRadiation) {
  // The option is set up and added for this object first; only then can the old choice be put into
  // it.
  InitOptions();
  mTwinningOption.SetChoice(old.mTwinningOption.GetChoice());
  RegisterEverywhere();
}

// Undoes RegisterEverywhere(), so neither registry keeps a reference to a destroyed data set.
DiffractionDataSingleCrystal::~DiffractionDataSingleCrystal() {
  gDiffractionDataSingleCrystalRegistry->DeRegister(*this);
  gTopRefinableObjRegistry->DeRegister(*this);
}

void DiffractionDataSingleCrystal::InitRefParList() {
  std::cout << "DiffractionDataSingleCrystal::InitRefParList():no parameters !" << std::endl;
}

void DiffractionDataSingleCrystal::InitOptions() {
  mTwinningOption.Init(2, &kTwinningName, kTwinningChoices);
  AddOption(mTwinningOption);
}

void DiffractionDataSingleCrystal::RegisterEverywhere() {
  gDiffractionDataSingleCrystalRegistry->Register(*this);
  gTopRefinableObjRegistry->Register(*this);
}

// Allocated with new; deleting the copy is left to the caller.
DiffractionDataSingleCrystal* DiffractionDataSingleCrystal::CreateCopy() const {
  return new DiffractionDataSingleCrystal(*this);
}

const std::string& DiffractionDataSingleCrystal::GetClassName() const {
  static const std::string name = "DiffractionDataSingleCrystal";
  return name;
}

// ---- Reflection list ---------------------------------------------------------------

void DiffractionDataSingleCrystal::KeepObservedVectorsSized() {
  // New entries are zero: no intensity, no weight.
  mIobs.ResizeAndPreserve(mNbRefl);
  mSigma.ResizeAndPreserve(mNbRefl);
  mWeight.ResizeAndPreserve(mNbRefl);
}

void DiffractionDataSingleCrystal::SetHKL(const CrystVector<float>& h, const CrystVector<float>& k,
                                          const CrystVector<float>& l) {
  // The base class takes the list first, since the observed vectors are then sized by mNbRefl.
  // Only their lengths are adjusted: no value is matched to its h, k, l.
  ScatteringData::SetHKL(h, k, l);
  KeepObservedVectorsSized();
}

CrystVector<long> DiffractionDataSingleCrystal::SortReflectionByTheta(float maxTheta) {
  CrystVector<long> order = ScatteringData::SortReflectionByTheta(maxTheta);
  // The observed vectors follow the order returned by the base class, so that index i means the
  // same reflection in them as in mH, mK and mL. If that order is shorter than the list was, they
  // shrink with it.
  Reorder(mIobs, order);
  Reorder(mSigma, order);
  Reorder(mWeight, order);
  mClockGroups.Reset();
  return order;
}

// ---- Observed data -------------------------------------------------------------------

void DiffractionDataSingleCrystal::SetIobs(const CrystVector<float>& iobs) {
  // A vector of another length than the list is accepted: KeepObservedVectorsSized() brings it to
  // mNbRefl entries.
  mIobs = iobs;
  KeepObservedVectorsSized();
  mClockGroups.Reset();  // the grouped sums read the observed intensities
}

// The groups need no reset here: their weights are made from the sigmas, not from mWeight.
void DiffractionDataSingleCrystal::SetWeight(const CrystVector<float>& weight) {
  mWeight = weight;
  KeepObservedVectorsSized();
}

void DiffractionDataSingleCrystal::SetHklIobsSigma(const CrystVector<long>& h, const CrystVector<long>& k,
                                                   const CrystVector<long>& l, const CrystVector<float>& iobs,
                                                   const CrystVector<float>& sigma) {
  // h sets the length of the list, so k and l must have at least as many entries.
  mNbRefl = h.GetSize();
  mH.Resize(mNbRefl);
  mK.Resize(mNbRefl);
  mL.Resize(mNbRefl);
  for (long i = 0; i < mNbRefl; ++i) {
    mH(i) = static_cast<float>(h(i));
    mK(i) = static_cast<float>(k(i));
    mL(i) = static_cast<float>(l(i));
  }
  mIobs = iobs;
  mSigma = sigma;
  // The weights start at zero, and until they are set every weighted sum is 0, so Rw() returns 0
  // through the guard in RFactor().
  mWeight.Resize(mNbRefl);
  mWeight = 0.0f;
  KeepObservedVectorsSized();
  mMultiplicity.Resize(mNbRefl);
  mMultiplicity = 1;
  // The list's clock is clicked after the new indices are stored and before the arrays that depend
  // on them are prepared.
  mClockHkl.Click();
  PrepareHKLArrays();
  CalcSinThetaLambda();
  mHasObservedData = true;
  mClockGroups.Reset();
  UserMessageHook("Changed HKL list, with " + std::to_string(mNbRefl) + " reflections");
}

void DiffractionDataSingleCrystal::SetSigmaToSqrtIobs() {
  mSigma.Resize(mIobs.GetSize());
  // The absolute value keeps a negative intensity from giving NaN: 100 gives 10 and -4 gives 2.
  for (long i = 0; i < mIobs.GetSize(); ++i) mSigma(i) = std::sqrt(std::abs(mIobs(i)));
  // The grouped weights are made from the sigmas, so they have to be rebuilt.
  if (mTwinningOption.GetChoice() == 1) mClockGroups.Reset();
}

// Weak sigmas are left out, not floored. With a largest sigma of 50 and minRelativeSigma 0.001 the
// threshold is 0.05: a sigma of 0.02 gets weight 0, while 2 gets the weight of variance 4. The
// test for sigma > 0 still excludes zeros when the threshold is 0. Squaring in double keeps a
// sigma of 1e20 from overflowing float.
void DiffractionDataSingleCrystal::SetWeightToInvSigma2(float minRelativeSigma) {
  mWeight.Resize(mSigma.GetSize());
  if (mSigma.GetSize() == 0) return;
  const float threshold = mSigma.MaxAbs() * minRelativeSigma;
  for (long i = 0; i < mSigma.GetSize(); ++i)
    mWeight(i) = mSigma(i) >= threshold && mSigma(i) > 0 ? WeightFromVariance(double{mSigma(i)} * mSigma(i)) : 0.0f;
  if (mTwinningOption.GetChoice() == 1) mClockGroups.Reset();
}

void DiffractionDataSingleCrystal::SetScaleFactor(float scale) {
  mScaleFactor = scale;
  // Makes the stored intensities older than the scale, so the next CalcIcalc() forms them again.
  mClockScaleFactor.Click();
}

void DiffractionDataSingleCrystal::SetWavelength(float wavelength) { mRadiation.SetWavelength(wavelength); }

void DiffractionDataSingleCrystal::SetWavelength(const std::string& tubeOrLine, float alpha2Alpha1Ratio) {
  mRadiation.SetWavelength(tubeOrLine, alpha2Alpha1Ratio);
}

void DiffractionDataSingleCrystal::SetRadiationType(int radiationType) { mRadiation.SetRadiationType(radiationType); }

void DiffractionDataSingleCrystal::SetUseOnlyLowAngleData(bool, float) {
  throw QuillmarException(
      "DiffractionDataSingleCrystal::SetUseOnlyLowAngleData() : not yet implemented for "
      "DiffractionDataSingleCrystal.");
}

// ---- Calculated intensities and twinning groups ---------------------------------------

const CrystVector<float>& DiffractionDataSingleCrystal::GetIcalc() const {
  // The reference returned is to the stored vector, which later scale fits multiply in place.
  CalcIcalc();
  return mIcalc;
}

void DiffractionDataSingleCrystal::CalcIcalc() const {
  // Fetched before the clocks are compared, so that any update made by this call is seen by the
  // test below.
  const CrystVector<float>& fSquared = GetFhklCalcSq();
  const bool twinning = mTwinningOption.GetChoice() == 1;
  if (mClockIcalc > GetClockFhklSq() && mClockIcalc > mClockScaleFactor && (!twinning || GroupsAreCurrent())) return;
  mIcalc.Resize(mNbRefl);
  const long nbCalculated = std::min(mNbRefl, fSquared.GetSize());
  for (long i = 0; i < nbCalculated; ++i) mIcalc(i) = fSquared(i) * mScaleFactor;
  // Reflections without a calculated |F|^2 get 0, so mIcalc has one entry for each reflection of
  // the list.
  for (long i = nbCalculated; i < mNbRefl; ++i) mIcalc(i) = 0;
  if (twinning) {
    // Has to come before the summing: it sets the group ends and sizes mIcalcGrouped.
    BuildGroups();
    long first = 0;
    for (long g = 0; g < mNbGroup; ++g) {
      float sum = 0;
      // Each group runs from the end of the previous one up to its own end, exclusive: ends {2, 5}
      // sum entries 0-1 and 2-4.
      for (long i = first; i < mGroupEnd(g); ++i) sum += mIcalc(i);
      mIcalcGrouped(g) = sum;
      first = mGroupEnd(g);
    }
  }
  // Clicked last, because BuildGroups() resets this clock whenever it rebuilds.
  mClockIcalc.Click();
}

// Observed intensities and sigmas have no clock in this test; whatever changes them resets
// mClockGroups instead.
bool DiffractionDataSingleCrystal::GroupsAreCurrent() const {
  // The groups depend on the list, the angles, how many reflections are used
  // and the option itself.
  return mClockGroups > mClockHkl && mClockGroups > GetClockTheta() &&
         mClockGroups > GetClockNbReflBelowMaxSinThetaOvLambda() && mClockGroups > mTwinningOption.GetClock();
}

void DiffractionDataSingleCrystal::BuildGroups() const {
  // Both values are fetched before the test, so that updates they cause count as changes to the
  // groups.
  const CrystVector<float>& s = GetSinThetaOvLambda();
  const long nbUsed = GetNbReflBelowMaxSinThetaOvLambda();
  if (GroupsAreCurrent()) return;
  mGroupEnd.Resize(std::max(nbUsed, 1L));
  mNbGroup = 0;
  if (nbUsed > 0) {
    // The limit is set by the first reflection of a group, not by its neighbour, so a group cannot
    // drift wider than kGroupWidth. This relies on s rising along the list. For s = 0.10000,
    // 0.10008, 0.10012 the first limit is 0.1001: the third value starts a new group and the ends
    // are {2, 3}.
    float limit = s(0) + kGroupWidth;
    for (long j = 1; j < nbUsed; ++j) {
      if (s(j) > limit) {
        mGroupEnd(mNbGroup++) = j;
        limit = s(j) + kGroupWidth;
      }
    }
    // The last group has no successor to close it, so it ends at the number of reflections used.
    mGroupEnd(mNbGroup++) = nbUsed;
  }
  mIobsGrouped.Resize(mNbGroup);
  mIcalcGrouped.Resize(mNbGroup);
  mWeightGrouped.Resize(mNbGroup);
  long first = 0;
  for (long g = 0; g < mNbGroup; ++g) {
    // Intensities add and so do variances: sigmas 3 and 4 give variance 25 and weight 0.04. A
    // group without any sigma gets weight 0.
    float iobs = 0, variance = 0;
    for (long i = first; i < mGroupEnd(g); ++i) {
      iobs += mIobs(i);
      variance += mSigma(i) * mSigma(i);
    }
    mIobsGrouped(g) = iobs;
    mWeightGrouped(g) = variance > 0 ? 1 / variance : 0.0f;
    first = mGroupEnd(g);
  }
  mClockGroups.Click();
  mClockIcalc.Reset();  // the grouped calculated sums follow the new groups
}

long DiffractionDataSingleCrystal::GetNbGroup() const {
  // Groups are built whatever the twinning option says, so the count is also available with
  // "None".
  BuildGroups();
  return mNbGroup;
}

// ---- Agreement factors ------------------------------------------------------------------

void DiffractionDataSingleCrystal::RequireObservedData(const char* message) const {
  if (!mHasObservedData) throw QuillmarException(message);
}

// The pointers lead into member vectors, so the terms must be used before anything resizes those.
DiffractionDataSingleCrystal::AgreementTerms DiffractionDataSingleCrystal::CurrentTerms() const {
  CalcIcalc();  // the factors always compare the current structure (nothing is done when it is current)
  if (mTwinningOption.GetChoice() == 1)
    return {mIcalcGrouped.GetData(), mIobsGrouped.GetData(), mWeightGrouped.GetData(), mNbGroup};
  // Reflections beyond the sin(theta)/lambda limit are left out, and no vector is read past its
  // end.
  const long count = std::min({GetNbReflBelowMaxSinThetaOvLambda(), mIcalc.GetSize(), mIobs.GetSize()});
  return {mIcalc.GetData(), mIobs.GetData(), mWeight.GetData(), count};
}

ResidualSums DiffractionDataSingleCrystal::SumResidualTerms(const bool weighted) const {
  const AgreementTerms t = CurrentTerms();
  // A null weight makes SumResiduals() count every term with weight 1.
  return SumResiduals(t.calc, t.obs, weighted ? t.weight : nullptr, t.count);
}

ProjectionSums DiffractionDataSingleCrystal::SumScaleTerms(const bool weighted) const {
  const AgreementTerms t = CurrentTerms();
  return SumProjections(t.calc, t.obs, nullptr, weighted ? t.weight : nullptr, t.count);
}

float DiffractionDataSingleCrystal::R() const {
  RequireObservedData("DiffractionData::R() Cannot compute R !          There is no observed data !");
  return SumResidualTerms(false).RFactor();
}

float DiffractionDataSingleCrystal::Rw() const {
  RequireObservedData("DiffractionData::Rw() Cannot compute Rw !          There is no observed data !");
  return SumResidualTerms(true).RFactor();
}

float DiffractionDataSingleCrystal::Chi2() const {
  RequireObservedData("DiffractionData::Chi2() Cannot compute Chi^2 !          There is no observed data !");
  // This is the plain weighted sum, not divided by the number of reflections: calc 12, obs 10 and
  // weight 0.25 add 1.
  return static_cast<float>(SumResidualTerms(true).Residual());
}

void DiffractionDataSingleCrystal::ScaleBy(float factor) {
  // A fit with nothing to fit (no calculated intensity, no weight) gives no
  // usable factor: the previous scale stays.
  if (!std::isfinite(factor) || !(factor > 0)) return;
  // The new scale is applied to the stored intensities directly, which saves recalculating them
  // from |F|^2. Grouped sums are linear in the scale and take the same factor.
  mScaleFactor *= factor;
  mClockScaleFactor.Click();
  for (long i = 0; i < mIcalc.GetSize(); ++i) mIcalc(i) *= factor;
  if (mTwinningOption.GetChoice() == 1)
    for (long g = 0; g < mIcalcGrouped.GetSize(); ++g) mIcalcGrouped(g) *= factor;
  // Must follow the click of mClockScaleFactor; the other way round, CalcIcalc() would take the
  // intensities for outdated.
  mClockIcalc.Click();
}

void DiffractionDataSingleCrystal::FitScaleFactorForR() {
  RequireObservedData("DiffractionData::FitScaleFactorForR() Cannot compute R          or scale factor: there is no "
                      "observed data !");
  // The factor that minimises sum (factor * calc - obs)^2 is cross / square. For calc {1, 2} and
  // obs {2, 4} that is 10 / 5 = 2. With all calc at 0 it is 0/0, which ScaleBy() ignores.
  const ProjectionSums sums = SumScaleTerms(false);
  ScaleBy(static_cast<float>(sums.Cross() / sums.Square()));
}

void DiffractionDataSingleCrystal::FitScaleFactorForRw() {
  RequireObservedData("DiffractionData::FitScaleFactorForRw() Cannot compute Rw          or scale factor: there is "
                      "no observed data !");
  const ProjectionSums sums = SumScaleTerms(true);
  ScaleBy(static_cast<float>(sums.Cross() / sums.Square()));
}

float DiffractionDataSingleCrystal::GetBestRFactor() {
  RequireObservedData("DiffractionData::GetBestRFactor() Cannot compute R          or scale factor: there is no "
                      "observed data !");
  // The scale factor found here stays set after the call.
  FitScaleFactorForR();
  return R();
}

// ---- Cost and least-squares functions ------------------------------------------------------

unsigned int DiffractionDataSingleCrystal::GetNbCostFunction() const { return 2; }

const std::string& DiffractionDataSingleCrystal::GetCostFunctionName(unsigned int id) const {
  static const std::string names[] = {"Best R()", "Best Rw()"};
  if (id < 2) return names[id];
  std::cout << "DiffractionDataSingleCrystal::GetCostFunctionName(): Not Found !" << std::endl;
  // An unknown id throws the int 0, which a handler for QuillmarException does not catch.
  throw 0;
}

const std::string& DiffractionDataSingleCrystal::GetCostFunctionDescription(unsigned int id) const {
  static const std::string descriptions[] = {"Crystallographic, unweighted R-factor with best scale",
                                             "Crystallographic, weigthed R-factor with best scale"};
  if (id < 2) return descriptions[id];
  std::cout << "DiffractionDataSingleCrystal::GetCostFunctionDescription(): Not Found !" << std::endl;
  throw 0;
}

// Not a read-only query: each evaluation refits the scale factor and leaves it changed. The ids
// follow the order of the names, 0 unweighted and 1 weighted.
float DiffractionDataSingleCrystal::GetCostFunctionValue(unsigned int id) {
  if (id >= 2) {
    std::cout << "DiffractionDataSingleCrystal::GetCostFunctionValue(): Not Found !" << std::endl;
    throw 0;
  }
  CalcIcalc();
  if (id == 0) {
    FitScaleFactorForR();
    return R();
  }
  FitScaleFactorForRw();
  return Rw();
}

unsigned int DiffractionDataSingleCrystal::GetNbLSQFunction() const { return 1; }

// The least-squares vectors are those of single reflections, also when the twinning option makes
// R() and Rw() compare groups.
const CrystVector<float>& DiffractionDataSingleCrystal::GetLSQCalc(unsigned int) const { return GetIcalc(); }

const CrystVector<float>& DiffractionDataSingleCrystal::GetLSQObs(unsigned int) const { return mIobs; }

const CrystVector<float>& DiffractionDataSingleCrystal::GetLSQWeight(unsigned int) const { return mWeight; }

}  // namespace Quillmar
