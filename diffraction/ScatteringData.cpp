/*
 * Holds a crystal's reflection list and works out which cached parts of its structure factors are
 * out of date. Indices enter through SetHKL or GenHKLFullSpace, and each step that reorders or
 * shortens the list ends in PrepareHKLArrays, which rebuilds the per-index arrays and clicks
 * mClockHkl. Angles follow on demand in CalcSinThetaLambda, which compares clocks first. Sorting
 * has to precede grouping and the count of used reflections, since both stop at the first
 * reflection past a limit. PrepareScatteringComponents computes no factors: it compares the
 * component list and the clocks with the previous state and sets the mMustRecalc marks.
 */
#include "diffraction/ScatteringData.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <iostream>

#include "diffraction/PhaseSums.h"
#include "diffraction/Radiation.h"
#include "numeric/FormatVertVector.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Reflections closer than this in theta (radians) are compared for equivalence.
constexpr float kEquivalentThetaWindow = 0.002f;


// The sign score that picks a group's representative: about +1 per positive
// index, 0 per zero and slightly below -1 per negative one, summed then truncated.
int SignScore(float h, float k, float l) {
  // The 0.001 avoids 0/0 for a zero index and makes a positive index count slightly less than 1,
  // so truncation lowers positive sums: (1,1,1) sums to 2.997 and scores 2, (1,0,0) scores 0,
  // (-1,0,0) sums to -1.001 and scores -1.
  return static_cast<int>(h / std::fabs(h + 0.001f) + k / std::fabs(k + 0.001f) + l / std::fabs(l + 0.001f));
}

// A strict order: the higher sign score wins, then the larger h, k and l in turn. (1,0,0) and
// (0,1,0) both score 0, so (1,0,0) wins on h. Identical indices return false and leave the
// representative in place.
bool ReplacesRepresentative(float h, float k, float l, float hRep, float kRep, float lRep) {
  const int score = SignScore(h, k, l), scoreRep = SignScore(hRep, kRep, lRep);
  if (score != scoreRep) return score > scoreRep;
  if (h != hRep) return h > hRep;
  if (k != kRep) return k > kRep;
  return l > lRep;
}

// Exact comparison on purpose of change detection: the smallest move of a coordinate counts as a
// change, and scattering powers are compared by address, not by content. Changes inside a power
// are found through its clock in RebuildPowerIndex.
bool SameComponent(const ScatteringComponent& a, const ScatteringComponent& b) {
  return a.mX == b.mX && a.mY == b.mY && a.mZ == b.mZ && a.mOccupancy == b.mOccupancy &&
         a.mDynPopCorr == b.mDynPopCorr && a.mpScattPow == b.mpScattPow;
}

}  // namespace

// ---- Parameter types ----------------------------------------------------------

RefParType& RefParTypeScattData() {
  // The function-local static is made on the first call and the same object is returned from then
  // on, so a type can be used during static initialisation in whatever order the source files are
  // initialised. The functions below work the same way.
  static RefParType& type = MakeRefParType(gpRefParTypeQuillmar, "Scattering Data");
  return type;
}
RefParType& RefParTypeScaleFactor() {
  static RefParType& type = MakeRefParType(gpRefParTypeQuillmar, "Scale Factor");
  return type;
}
RefParType& RefParTypeScattDataProfile() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattData, "Profile");
  return type;
}
RefParType& RefParTypeScattDataProfileType() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattDataProfile, "Type");
  return type;
}
RefParType& RefParTypeScattDataProfileWidth() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattDataProfile, "Width");
  return type;
}
RefParType& RefParTypeScattDataProfileAsym() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattDataProfile, "Asymmetry");
  return type;
}
RefParType& RefParTypeScattDataCorr() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattData, "Correction");
  return type;
}
RefParType& RefParTypeScattDataCorrInt() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattDataCorr, "Intensities");
  return type;
}
RefParType& RefParTypeScattDataCorrIntAbsorp() {
  // The parent passed here fixes the place in the tree: Scattering Data, then Correction, then
  // Intensities, then Absorption. Changing a parent moves the type and its descendants to another
  // branch.
  static RefParType& type = MakeRefParType(gpRefParTypeScattDataCorrInt, "Absorption");
  return type;
}
RefParType& RefParTypeScattDataCorrIntPolar() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattDataCorrInt, "Polarization");
  return type;
}
RefParType& RefParTypeScattDataCorrIntExtinc() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattDataCorrInt, "Extinction");
  return type;
}
RefParType& RefParTypeScattDataCorrPos() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattDataCorr, "Reflections Positions");
  return type;
}
RefParType& RefParTypeScattDataBackground() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattData, "Background");
  return type;
}
RefParType& RefParTypeRadiation() {
  static RefParType& type = MakeRefParType(gpRefParTypeQuillmar, "Radiation");
  return type;
}
RefParType& RefParTypeRadiationWavelength() {
  static RefParType& type = MakeRefParType(gpRefParTypeRadiation, "Wavelength");
  return type;
}

// ---- Construction -------------------------------------------------------------

ScatteringData::ScatteringData() { InitGlobalBisoParameter(); }

// The base is default-constructed, so the old object's parameters are not taken over and the
// global Biso parameter is made anew below. mMultiplicity is copied before SetHKL runs, which lets
// SetHKL keep the values instead of filling in ones.
ScatteringData::ScatteringData(const ScatteringData& old)
    : RefinableObj(),
      mMultiplicity(old.mMultiplicity),
      mpCrystal(old.mpCrystal),
      mGlobalBiso(old.mGlobalBiso),
      mUseApproximations(old.mUseApproximations),
      mClockHkl(old.mClockHkl),
      mIgnoreImagScattFact(old.mIgnoreImagScattFact),
      mMaxSinThetaOvLambda(old.mMaxSinThetaOvLambda) {
  // Virtual calls made during construction resolve to this class, so neither an override of SetHKL
  // nor one of PrepareHKLArrays runs here; a derived class has to set up its own per-reflection
  // data.
  SetHKL(old.mH, old.mK, old.mL);
  InitGlobalBisoParameter();
}

ScatteringData::~ScatteringData() = default;

// The parameter is given the address of this object's mGlobalBiso, which is why each constructor
// has to call this for its own object. Its clock is mClockGlobalBiso, kept apart from the clocks
// of the other inputs.
void ScatteringData::InitGlobalBisoParameter() {
  RefinablePar par("Global Biso", &mGlobalBiso, -1, 1, gpRefParTypeScattPowTemperatureIso, 0, true, true, true, false,
                   1);
  par.SetDerivStep(1e-4f);
  par.AssignClock(mClockGlobalBiso);
  AddPar(par);
}

// ---- Reflection list ------------------------------------------------------------

void ScatteringData::SetHKL(const CrystVector<float>& h, const CrystVector<float>& k, const CrystVector<float>& l) {
  // The length is taken from h alone; k and l must have at least as many entries, because
  // PrepareHKLArrays reads all three up to mNbRefl.
  mNbRefl = h.GetSize();
  mH = h;
  mK = k;
  mL = l;
  // Kept when already of the right length; never shorter than the list, since
  // the powder intensities read one multiplicity per reflection.
  const long previous = mMultiplicity.GetSize();
  // Going from 3 to 5 reflections keeps the first three multiplicities and sets entries 3 and 4 to
  // 1. When the list shrinks, the loop below does not run and the leading values stay.
  mMultiplicity.ResizeAndPreserve(mNbRefl);
  for (long i = previous; i < mNbRefl; ++i) mMultiplicity(i) = 1;
  mClockHkl.Click();
  PrepareHKLArrays();
}

// Has to run after every change of mNbRefl, mH, mK or mL: the integer, 2-pi and table arrays are
// all derived from them, and hot loops read those arrays without checking them against the list.
void ScatteringData::PrepareHKLArrays() {
  mFhklCalcReal.Resize(mNbRefl);
  mFhklCalcImag.Resize(mNbRefl);
  mFhklCalcSq.Resize(mNbRefl);
  mIntH.Resize(mNbRefl), mIntK.Resize(mNbRefl), mIntL.Resize(mNbRefl);
  m2PiH.Resize(mNbRefl), m2PiK.Resize(mNbRefl), m2PiL.Resize(mNbRefl);
  mTableH.Resize(mNbRefl), mTableK.Resize(mNbRefl), mTableL.Resize(mNbRefl);
  // The tabulated phases are reduced modulo the table length; reducing each
  // index once here keeps every product of the hot loop small.
  for (long i = 0; i < mNbRefl; ++i) {
    // The cast truncates towards zero, so the indices are expected to be whole numbers already;
    // 1.9999 would become 1 here while m2PiH would still use 1.9999.
    mIntH(i) = static_cast<long>(mH(i));
    mIntK(i) = static_cast<long>(mK(i));
    mIntL(i) = static_cast<long>(mL(i));
    m2PiH(i) = mH(i) * kTwoPi;
    m2PiK(i) = mK(i) * kTwoPi;
    m2PiL(i) = mL(i) * kTwoPi;
    mTableH(i) = ReduceIndexForTables(mIntH(i));
    mTableK(i) = ReduceIndexForTables(mIntK(i));
    mTableL(i) = ReduceIndexForTables(mIntL(i));
  }
  mLargestSinglePrecisionPosition =
      LargestSinglePrecisionPosition(mTableH.GetData(), mTableK.GetData(), mTableL.GetData(), mNbRefl);
  // Provisional until the next count. The click below makes the angles stale, and once they are
  // recomputed they are newer than mClockNbReflCounted, which forces
  // GetNbReflBelowMaxSinThetaOvLambda to count again.
  mNbReflUsed = mNbRefl;
  mClockHkl.Click();
}

void ScatteringData::GenHKLFullSpace(float maxTheta, bool useMultiplicity) {
  PrintUserMessage("Generating Full HKL list...");
  // Written as a negated comparison so that a NaN wavelength is rejected too.
  if (!(GetRadiation().GetWavelength()(0) > 0.01f))
    throw QuillmarException(
        "ScatteringData::GenHKLFullSpace()       no wavelength assigned yet to this ScatteringData object.");
  if (mpCrystal == nullptr)
    throw QuillmarException(
        "ScatteringData::GenHKLFullSpace()       no crystal assigned yet to this ScatteringData object.");

  // By Bragg's law 1/d = 2 sin(theta)/lambda, and an index cannot exceed cell edge / d, which
  // gives the bounds below with 1 added as margin. With an edge of 5 and s = 0.5, hMax is 2*5*0.5
  // + 1 = 6, so h runs over 13 values; three such edges give 13^3 = 2197 candidates.
  const float s = std::sin(maxTheta) / GetRadiation().GetWavelength()(0);
  const long hMax = static_cast<long>(2 * mpCrystal->LatticePar(0) * s + 1);
  const long kMax = static_cast<long>(2 * mpCrystal->LatticePar(1) * s + 1);
  const long lMax = static_cast<long>(2 * mpCrystal->LatticePar(2) * s + 1);
  const long count = (2 * hMax + 1) * (2 * kMax + 1) * (2 * lMax + 1);
  CrystVector<float> h(count), k(count), l(count);
  long i = 0;
  // Runs from high to low indices. The sort keeps the order of reflections at equal angle, so
  // among those the ones with larger h, then k, then l come first.
  for (long hh = hMax; hh >= -hMax; --hh)
    for (long kk = kMax; kk >= -kMax; --kk)
      for (long ll = lMax; ll >= -lMax; --ll, ++i) {
        h(i) = static_cast<float>(hh);
        k(i) = static_cast<float>(kk);
        l(i) = static_cast<float>(ll);
      }
  SetHKL(h, k, l);
  // The box of candidates is larger than the sphere; this cuts it to maxTheta, drops (0,0,0) and
  // leaves the list in the ascending order that grouping relies on.
  SortReflectionByTheta(maxTheta);

  if (useMultiplicity) {
    GroupEquivalentReflections();
  } else {
    // SetHKL keeps multiplicities from an earlier list, which may hold the group sizes of a
    // previous generation, so they are all overwritten here.
    mMultiplicity.Resize(mNbRefl);
    mMultiplicity = 1;
  }
  // Done last, through KeepReflections, so that each surviving reflection takes its multiplicity
  // along.
  RemoveSystematicAbsences();
  mClockHkl.Click();
  char text[100];
  std::snprintf(text, sizeof text, "Generating Full HKL list...Done (kept %d reflections)", static_cast<int>(mNbRefl));
  PrintUserMessage(text);
}

// Needs a list sorted by angle. Each unassigned reflection opens a group and collects later
// equivalents within the theta window. Where the six reflections of type (1,0,0) are equivalent,
// the group gets multiplicity 6 and is represented by (1,0,0): the negative ones score lower and h
// decides among the other three.
void ScatteringData::GroupEquivalentReflections() {
  const SpaceGroup& spaceGroup = mpCrystal->GetSpaceGroup();
  CalcSinThetaLambda();
  CrystVector<bool> assigned(mNbRefl);
  assigned = false;
  CrystVector<long> representative(mNbRefl);
  CrystVector<int> multiplicity(mNbRefl);
  long nbGroup = 0;
  for (long j = 0; j < mNbRefl; ++j) {
    if (assigned(j)) continue;
    long rep = j;
    int size = 1;
    assigned(j) = true;
    const float thetaJ = mTheta(j);
    // The window is measured from the group's first member, not from its current representative,
    // so it does not drift when rep changes. Ascending theta allows the loop to stop at the first
    // reflection outside it.
    for (long l = j + 1; l < mNbRefl && std::fabs(thetaJ - mTheta(l)) < kEquivalentThetaWindow; ++l) {
      const int equivalence = spaceGroup.AreReflectionsEquivalent(mH(rep), mK(rep), mL(rep), mH(l), mK(l), mL(l));
      // A result of 2 counts only while f'' is ignored; with f'' in use such pairs stay separate
      // reflections.
      if (equivalence == 1 || (equivalence == 2 && mIgnoreImagScattFact)) {
        ++size;
        assigned(l) = true;
        if (ReplacesRepresentative(mH(l), mK(l), mL(l), mH(rep), mK(rep), mL(rep))) rep = l;
      }
    }
    representative(nbGroup) = rep;
    multiplicity(nbGroup) = size;
    ++nbGroup;
  }
  CrystVector<float> h(nbGroup), k(nbGroup), l(nbGroup);
  mMultiplicity.Resize(nbGroup);
  // Groups keep the order of their first members. The copies go through local arrays because mH,
  // mK and mL are still being read by old position.
  for (long g = 0; g < nbGroup; ++g) {
    h(g) = mH(representative(g)), k(g) = mK(representative(g)), l(g) = mL(representative(g));
    mMultiplicity(g) = multiplicity(g);
  }
  mNbRefl = nbGroup;
  mH = h, mK = k, mL = l;
  PrepareHKLArrays();
}

void ScatteringData::RemoveSystematicAbsences() {
  const SpaceGroup& spaceGroup = mpCrystal->GetSpaceGroup();
  // Sized for the case where nothing is absent; only the first nbKept entries are filled and read.
  CrystVector<long> kept(mNbRefl);
  long nbKept = 0;
  for (long i = 0; i < mNbRefl; ++i)
    if (!spaceGroup.IsSystematicallyAbsent(mH(i), mK(i), mL(i))) kept(nbKept++) = i;
  KeepReflections(kept, nbKept);
}

// The list becomes reflections kept(0 .. nbKept-1), in that order, each with
// its multiplicity when the list has one per reflection.
void ScatteringData::KeepReflections(const CrystVector<long>& kept, long nbKept) {
  CrystVector<float> h(nbKept), k(nbKept), l(nbKept);
  // Has to be decided before mNbRefl changes, since it compares the multiplicities with the old
  // length. A vector of another length is passed on unchanged.
  const bool carryMultiplicity = mMultiplicity.GetSize() == mNbRefl;
  CrystVector<int> multiplicity(carryMultiplicity ? nbKept : mMultiplicity.GetSize());
  if (!carryMultiplicity) multiplicity = mMultiplicity;
  for (long i = 0; i < nbKept; ++i) {
    // Through the integer copies, so that the indices stay whole numbers.
    h(i) = static_cast<float>(mIntH(kept(i)));
    k(i) = static_cast<float>(mIntK(kept(i)));
    l(i) = static_cast<float>(mIntL(kept(i)));
    if (carryMultiplicity) multiplicity(i) = mMultiplicity(kept(i));
  }
  mNbRefl = nbKept;
  mH = h, mK = k, mL = l;
  mMultiplicity = multiplicity;
  PrepareHKLArrays();
}

// With sin(theta)/lambda of {0.3, 0, 0.1} the sorted positions are {1, 2, 0}; the zero entry is
// dropped and {2, 0} is returned. A maxTheta equivalent to 0.2 shortens that to {2}. An empty list
// makes the first call throw, so sorted(0) exists below.
CrystVector<long> ScatteringData::SortReflectionByTheta(float maxTheta) {
  CalcSinThetaLambda();
  // Reflections at one angle keep their order, so that a list read back from
  // a file (or sorted twice) comes out as it went in.
  CrystVector<long> sorted(mNbRefl);
  std::iota(sorted.begin(), sorted.end(), 0L);
  // std::sort does not keep the order of equal elements by itself; the comparison of positions on
  // a tie does that.
  std::sort(sorted.begin(), sorted.end(), [&](long a, long b) {
    const float sa = mSinThetaOvLambda(a), sb = mSinThetaOvLambda(b);
    return sa < sb || (sa == sb && a < b);
  });
  // (0,0,0) is no reflection: it sorts first and is dropped.
  const long first = mSinThetaOvLambda(sorted(0)) == 0 ? 1 : 0;
  long nbKept = mNbRefl - first;
  CrystVector<long> order(nbKept);
  for (long i = 0; i < nbKept; ++i) order(i) = sorted(i + first);
  KeepReflections(order, nbKept);
  // KeepReflections has clicked mClockHkl, so this recomputes the angles in the new order; the cut
  // below reads them by new position.
  CalcSinThetaLambda();

  if (maxTheta > 0) {
    // The cut is made in sin(theta)/lambda, the sorted quantity, and is strict: a reflection
    // exactly at the limit is dropped.
    const float sMax = std::sin(maxTheta) / GetRadiation().GetWavelength()(0);
    long n = 0;
    while (n < mNbRefl && mSinThetaOvLambda(n) < sMax) ++n;
    if (n < mNbRefl) {
      CrystVector<long> leading(n);
      for (long i = 0; i < n; ++i) leading(i) = i;
      KeepReflections(leading, n);
      // The second cut uses positions in the list already sorted, so it takes leading entries only
      // and shortening order by the same amount keeps it matched to the list.
      order.ResizeAndPreserve(n);
    }
  }
  return order;
}

void ScatteringData::SetCrystal(Crystal& crystal) {
  // The old crystal has to be released while mpCrystal still points to it. Only a pointer is
  // stored, so the crystal must stay alive as long as this list uses it.
  if (mpCrystal != nullptr && mpCrystal != &crystal) {
    RemoveSubRefObj(*mpCrystal);
    mpCrystal->DeRegisterClient(*this);
  }
  mpCrystal = &crystal;
  AddSubRefObj(crystal);
  crystal.RegisterClient(*this);
  ResetCrystalCaches();
}

// Everything computed from a crystal: a new crystal may have older clocks than
// these caches, so they are made older than anything.
void ScatteringData::ResetCrystalCaches() {
  mClockGeomFhkl.Reset();
  mClockFhkl.Reset();
  mClockFhklSq.Reset();
  mClockTheta.Reset();
  mClockScattFactor.Reset();
  mClockTempFactor.Reset();
  mClockResonant.Reset();
  mClockGlobalTempFactor.Reset();
  mClockSymmetryFactors.Reset();
  mLastComponentList.Clear();
  // Points into the previous crystal; PrepareScatteringComponents sets it again from the new one.
  mpComponentList = nullptr;
  mMustRecalcResonant = mMustRecalcTempFactor = mMustRecalcScattFactor = true;
  mMustRecalcGeom = mMustRecombine = true;
}

void ScatteringData::BeginOptimization(bool allowApproximations, bool enableRestraints) {
  // The comparison has to come before the assignment below. When the setting is unchanged the
  // cached sums stay valid and are kept.
  if (allowApproximations != mUseApproximations) {
    mClockGeomFhkl.Reset();
    mClockFhkl.Reset();
  }
  mUseApproximations = allowApproximations;
  RefinableObj::BeginOptimization(allowApproximations, enableRestraints);
}

void ScatteringData::EndOptimization() {
  // Sums made with approximations are discarded so that later requests are exact; after an exact
  // run the caches stay.
  if (mUseApproximations) {
    mClockGeomFhkl.Reset();
    mClockFhkl.Reset();
  }
  mUseApproximations = false;
  RefinableObj::EndOptimization();
}

// No clock is clicked: the next count notices that the limit differs from
// mCountedMaxSinThetaOvLambda.
void ScatteringData::SetMaxSinThetaOvLambda(float max) { mMaxSinThetaOvLambda = max; }

void ScatteringData::SetIsIgnoringImagScattFact(bool ignore) {
  // Takes effect on the structure factors at the next calculation, but a list already grouped
  // keeps its groups until it is generated again.
  mIgnoreImagScattFact = ignore;
  mClockFhkl.Reset();
  mClockGeomFhkl.Reset();
}

int ScatteringData::GetRadiationType() const { return GetRadiation().GetRadiationType(); }

const CrystVector<float>& ScatteringData::GetWavelength() const { return GetRadiation().GetWavelength(); }

// ---- Angles -------------------------------------------------------------------

void ScatteringData::CalcSinThetaLambda() const {
  if (mpCrystal == nullptr)
    throw QuillmarException(
        "ScatteringData::CalcSinThetaLambda()       Cannot compute sin(theta)/lambda : there is no crystal affected "
        "to this       ScatteringData object yet.");
  if (mNbRefl == 0)
    throw QuillmarException(
        "ScatteringData::CalcSinThetaLambda()       Cannot compute sin(theta)/lambda : there are no reflections !");
  const Radiation& radiation = GetRadiation();
  // The angles depend on the wavelength, the indices and the lattice, and are reused only if newer
  // than all three. mClockTheta is clicked at the very end, so a call that throws leaves them
  // marked as stale.
  if (mClockTheta > radiation.GetClockWavelength() && mClockTheta > mClockHkl &&
      mClockTheta > mpCrystal->GetClockLatticePar())
    return;

  const CrystMatrix<float>& b = mpCrystal->GetBMatrix();
  mX.Resize(mNbRefl), mY.Resize(mNbRefl), mZ.Resize(mNbRefl);
  mSinThetaOvLambda.Resize(mNbRefl);
  for (long i = 0; i < mNbRefl; ++i) {
    // The B matrix turns the indices into an orthonormal reciprocal vector of length 1/d, and half
    // that length is sin(theta)/lambda. A length of 0.2 gives 0.1, and with a wavelength of 1.5
    // sin(theta) is 0.15.
    mX(i) = b(0, 0) * mH(i) + b(0, 1) * mK(i) + b(0, 2) * mL(i);
    mY(i) = b(1, 0) * mH(i) + b(1, 1) * mK(i) + b(1, 2) * mL(i);
    mZ(i) = b(2, 0) * mH(i) + b(2, 1) * mK(i) + b(2, 2) * mL(i);
    mSinThetaOvLambda(i) = 0.5f * std::sqrt(mX(i) * mX(i) + mY(i) * mY(i) + mZ(i) * mZ(i));
  }
  // Only the first wavelength of the radiation enters the angles.
  const float wavelength = radiation.GetWavelength()(0);
  if (!(wavelength > 0)) {
    std::cout << "Wavelength not given in ScatteringData::CalcSinThetaLambda() !" << std::endl;
    throw 0;
  }
  mTheta.Resize(mNbRefl);
  for (long i = 0; i < mNbRefl; ++i) {
    const float sinTheta = wavelength * mSinThetaOvLambda(i);
    // Beyond the sphere of reflection: every angle cut removes it.
    mTheta(i) = sinTheta > 1 ? 3.1415927f : std::asin(sinTheta);
  }
  mClockTheta.Click();
}

// Like the getters below, this returns a reference to the cache itself, whose contents change when
// the angles are next recomputed.
const CrystVector<float>& ScatteringData::GetReflX() const {
  CalcSinThetaLambda();
  return mX;
}
const CrystVector<float>& ScatteringData::GetReflY() const {
  CalcSinThetaLambda();
  return mY;
}
const CrystVector<float>& ScatteringData::GetReflZ() const {
  CalcSinThetaLambda();
  return mZ;
}
const CrystVector<float>& ScatteringData::GetSinThetaOvLambda() const {
  CalcSinThetaLambda();
  return mSinThetaOvLambda;
}
const CrystVector<float>& ScatteringData::GetTheta() const {
  CalcSinThetaLambda();
  return mTheta;
}

// Counts the leading run, so the list has to be in ascending order of angle. With {0.1, 0.2, 0.3}
// and a limit of 0.2 the result is 2, the limit itself being included.
long ScatteringData::GetNbReflBelowMaxSinThetaOvLambda() const {
  CalcSinThetaLambda();
  // Asked several times per trial: count again only for new angles or a new limit.
  if (mClockNbReflCounted > mClockTheta && mCountedMaxSinThetaOvLambda == mMaxSinThetaOvLambda) return mNbReflUsed;
  mCountedMaxSinThetaOvLambda = mMaxSinThetaOvLambda;
  mClockNbReflCounted.Click();
  long count = 0;
  while (count < mNbRefl && mSinThetaOvLambda(count) <= mMaxSinThetaOvLambda) ++count;
  // The clock moves only if the number changes, so a new limit that admits the same reflections
  // does not cause the geometric sums to be redone.
  if (count != mNbReflUsed) {
    mNbReflUsed = count;
    mClockNbReflUsed.Click();
  }
  return mNbReflUsed;
}

// ---- Components and the per-power index -------------------------------------------

void ScatteringData::PrepareScatteringComponents() const {
  if (mpCrystal == nullptr)
    throw QuillmarException(
        "ScatteringData::PrepareScatteringComponents(): there is no crystal affected to this ScatteringData object "
        "yet.");
  // Order matters from here on: the comparison and the index both read this pointer, and the list
  // is saved as the last one only after it has been compared.
  mpComponentList = &mpCrystal->GetScatteringComponentList();
  CompareWithLastComponentList();
  RebuildPowerIndex();
  CheckCacheClocks();
  mLastComponentList = *mpComponentList;
  // May click mClockNbReflUsed, so it has to precede the comparison of that clock with the
  // geometric sums.
  GetNbReflBelowMaxSinThetaOvLambda();
  if (mClockGeomFhkl < mClockNbReflUsed) mMustRecalcGeom = true;
}

void ScatteringData::CompareWithLastComponentList() const {
  const ScatteringComponentList& list = *mpComponentList;
  if (list.GetNbComponent() != mLastComponentList.GetNbComponent()) {
    mMustRecalcGeom = true;
    return;
  }
  for (int i = 0; i < list.GetNbComponent(); ++i) {
    const ScatteringComponent& now = list(i);
    const ScatteringComponent& before = mLastComponentList(i);
    if (SameComponent(now, before)) continue;
    // A moved atom affects only the geometric sums, while a new occupancy or power also asks for
    // recombination. The loop goes on after the first difference because a later component may
    // need that second mark.
    mMustRecalcGeom = true;
    if (now.mOccupancy != before.mOccupancy || now.mpScattPow != before.mpScattPow) mMustRecombine = true;
  }
}

// Maps sparse global power indices to dense local numbers. Components with global indices 2, 5 and
// 2 give size 6, two powers, mPowerIndex(2) = 0, mPowerIndex(5) = 1 and mPowerGlobalIndex = {2,
// 5}. Unused entries also hold 0, so look up only indices that occur in the list. Components
// without a scattering power are skipped.
void ScatteringData::RebuildPowerIndex() const {
  const ScatteringComponentList& list = *mpComponentList;
  // Keeps the last index for the comparison below and reuses the older buffer for the new one.
  std::swap(mPowerIndex, mPreviousPowerIndex);
  long size = 0;
  for (int i = 0; i < list.GetNbComponent(); ++i)
    if (list(i).mpScattPow != nullptr) size = std::max(size, list(i).mpScattPow->GetGlobalIndex() + 1);
  // First a mark of the indices in use, then their local numbers in ascending order.
  mPowerIndex.Resize(size);
  mPowerIndex = 0;
  for (int i = 0; i < list.GetNbComponent(); ++i)
    if (list(i).mpScattPow != nullptr) mPowerIndex(list(i).mpScattPow->GetGlobalIndex()) = 1;
  long nbPower = 0;
  for (long g = 0; g < size; ++g) nbPower += mPowerIndex(g);
  mNbPower = nbPower;
  mPowerGlobalIndex.Resize(nbPower);
  long local = 0;
  for (long g = 0; g < size; ++g) {
    if (mPowerIndex(g) == 0) continue;
    mPowerIndex(g) = local;
    mPowerGlobalIndex(local++) = g;
  }

  const auto markPerPowerQuantities = [this] {
    mMustRecalcResonant = mMustRecalcTempFactor = mMustRecalcScattFactor = true;
  };
  if (mPowerIndex.GetSize() != mPreviousPowerIndex.GetSize()) {
    markPerPowerQuantities();
  } else if (MaxDifference(mPowerIndex, mPreviousPowerIndex) > 0) {
    std::cout << "->Contents of index has changed!" << std::endl;
    markPerPowerQuantities();
  } else {
    // With the index unchanged, a power may still have been modified itself; one clock newer than
    // the scattering factors marks the quantities of all powers.
    for (long p = 0; p < mNbPower; ++p)
      if (GetScatteringPower(mPowerGlobalIndex(p)).GetClock() > mClockScattFactor) markPerPowerQuantities();
  }
  // One geometric sum per power in use: a new number of powers needs new arrays
  // even when the range of global indices stays the same.
  if (static_cast<long>(mGeomFhklRealPerPower.size()) != mNbPower) {
    mGeomFhklRealPerPower.assign(mNbPower, CrystVector<float>());
    mGeomFhklImagPerPower.assign(mNbPower, CrystVector<float>());
    mMustRecalcGeom = true;
  }
}

// Only sets marks and clears none, so marks left by the component comparison survive.
void ScatteringData::CheckCacheClocks() const {
  const Radiation& radiation = GetRadiation();
  const RefinableObjClock& wavelength = radiation.GetClockWavelength();
  const RefinableObjClock& lattice = mpCrystal->GetClockLatticePar();
  // Both per-power factors are tabulated per reflection as functions of sin(theta)/lambda, so new
  // indices or a new lattice invalidate them.
  if (mClockScattFactor < wavelength || mClockScattFactor < mClockHkl || mClockScattFactor < lattice)
    mMustRecalcScattFactor = true;
  if (mClockTempFactor < wavelength || mClockTempFactor < mClockHkl || mClockTempFactor < lattice)
    mMustRecalcTempFactor = true;
  if (mClockScattFactor < radiation.GetClockRadiation() || mClockResonant < radiation.GetClockRadiation())
    mMustRecalcResonant = mMustRecalcScattFactor = true;
  // f' and f'' depend on the wavelength.
  if (mClockResonant < wavelength) mMustRecalcResonant = mMustRecalcScattFactor = true;
  // This also catches a clock that was reset, for example by SetIsIgnoringImagScattFact, because a
  // reset clock is older than mClockHkl.
  if (mClockFhkl < mClockHkl) mMustRecalcGeom = true;
  // A new space group moves every symmetric copy, though no component moved.
  if (mClockGeomFhkl < mpCrystal->GetSpaceGroup().GetClock()) mMustRecalcGeom = true;
}

}  // namespace Quillmar
