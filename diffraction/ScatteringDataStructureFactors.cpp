// The structure factors of a reflection list: per scattering power a geometric
// sum over its components and the symmetry operations, times the power's
// scattering factor (with f'), temperature factor and f'', summed over powers
// and times the global temperature factor.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "diffraction/PhaseSums.h"
#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "diffraction/TabulatedTrigonometry.h"
#include "numeric/FormatVertVector.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// Translations in the group record are whole numbers of twelfths of a cell edge, so 6 stands for
// 1/2 and 8 for 2/3.
constexpr float kTwelfth = 1.0f / 12;
// Positions are quantised to 1/10000 of the cell edge for the tables.
constexpr float kTablePositionScale = 10000;

// The translations of the obverse R-centred lattice in twelfths, (2/3,1/3,1/3)
// and (1/3,2/3,2/3): for these alone the centring sum is 1 + 2 cos(2 pi (h-k-l)/3).
bool IsObverseRhombohedralCentring(const SpaceGroupOperationsRecord& record) {
  if (record.nLatticeTranslations != 3) return false;
  // The two vectors may come in either order, so each entry is tested against both; entry 0 is not
  // looked at.
  bool first = false, second = false;
  for (int t = 1; t < 3; ++t) {
    const int* v = record.latticeTranslations[t];
    first = first || (v[0] == 8 && v[1] == 4 && v[2] == 4);
    second = second || (v[0] == 4 && v[1] == 8 && v[2] == 8);
  }
  return first && second;
}

// A power may give more values than there are reflections but not fewer: Recombine reads the
// vectors through raw pointers without a bounds check, so a short one has to be stopped here.
void CheckPerReflectionSize(const CrystVector<float>& values, long nbRefl, const ScatteringPower& power,
                            const char* what) {
  if (values.GetSize() < nbRefl)
    throw QuillmarException(std::string("ScatteringData: the ") + what + " of the scattering power " +
                            power.GetName() + " has " + std::to_string(values.GetSize()) + " values for " +
                            std::to_string(nbRefl) + " reflections");
}

// Sizes a per-reflection sum to the list and clears what the coming sum writes
// and what the previous one wrote; everything beyond is zero already, so a
// trial does not pay for the reflections above the angle limit.
void ClearSum(CrystVector<float>& sum, long nbRefl, long nbUsed, long nbWrittenBefore) {
  // A vector of another size is zeroed in full. Otherwise the larger of the two counts is cleared:
  // with 100 reflections, 60 written last time and 40 used now, entries 0 to 59 become zero, so
  // nothing stale stays in 40 to 59.
  if (sum.GetSize() != nbRefl) {
    sum.Resize(nbRefl);
    sum = 0;
    return;
  }
  std::fill(sum.begin(), sum.begin() + std::min(std::max(nbUsed, nbWrittenBefore), nbRefl), 0.0f);
}

}  // namespace

// One call is enough for both tables, since asking for the cosines builds the sines with them.
void ScatteringData::BuildSineCosineTables() { TabulatedCosines(); }

const CrystVector<float>& ScatteringData::GetFhklCalcSq() const {
  CalcStructFactor();
  // The squares have their own clock, so repeated requests cost no new loop until Recombine clicks
  // mClockFhkl again.
  if (mClockFhklSq > mClockFhkl) return mFhklCalcSq;
  for (long i = 0; i < mNbReflUsed; ++i)
    mFhklCalcSq(i) = mFhklCalcReal(i) * mFhklCalcReal(i) + mFhklCalcImag(i) * mFhklCalcImag(i);
  mClockFhklSq.Click();
  return mFhklCalcSq;
}

const CrystVector<float>& ScatteringData::GetFhklCalcReal() const {
  CalcStructFactor();
  return mFhklCalcReal;
}

const CrystVector<float>& ScatteringData::GetFhklCalcImag() const {
  CalcStructFactor();
  return mFhklCalcImag;
}

// Updates the geometric sums first, then the factors per power, then combines them. Geometry and
// factors are cached separately, so a trial that only moves atoms reuses the scattering and
// temperature factors and pays for the geometric sum and the recombination alone.
void ScatteringData::CalcStructFactor() const {
  PrepareScatteringComponents();
  CalcSinThetaLambda();
  if (mMustRecalcGeom) {
    const ScatteringComponentList& list = *mpComponentList;
    mComponentPower.Resize(list.GetNbComponent());
    // Maps each component to the slot of its power in the per-power vectors; -1 marks a component
    // without a power, which the geometric sum skips.
    for (int i = 0; i < list.GetNbComponent(); ++i)
      mComponentPower(i) = list(i).mpScattPow == nullptr ? -1 : mPowerIndex(list(i).mpScattPow->GetGlobalIndex());
    CalcGeomStructFactor(list, mpCrystal->GetSpaceGroup(), mComponentPower, mGeomFhklRealPerPower,
                         mGeomFhklImagPerPower, mUseApproximations);
    mMustRecombine = true;
  }
  CalcScattFactor();
  CalcResonantScattFactor();
  CalcTemperatureFactor();
  CalcGlobalTemperatureFactor();
  // The global factor raises no flag when it is recomputed, so its clock is compared with that of
  // the last structure factors instead.
  if (mClockGlobalTempFactor > mClockFhkl) mMustRecombine = true;
  if (mMustRecombine) Recombine();
}

// Each power adds (g + i h) t (f + i f''), where f already contains f'. With g = 2, h = 0, t = 1,
// f = 10 and f'' = 1 it adds 20 to the real and 2 to the imaginary part, so a purely real
// geometric sum still gets an imaginary part from f''.
void ScatteringData::Recombine() const {
  ClearSum(mFhklCalcReal, mNbRefl, mNbReflUsed, mNbReflWrittenFhkl);
  ClearSum(mFhklCalcImag, mNbRefl, mNbReflUsed, mNbReflWrittenFhkl);
  // Updated only after both sums are cleared, because both need the count of the previous run.
  mNbReflWrittenFhkl = mNbReflUsed;
  float* const re = mFhklCalcReal.GetData();
  float* const im = mFhklCalcImag.GetData();
  for (long p = 0; p < mNbPower; ++p) {
    const float* const g = mGeomFhklRealPerPower[p].GetData();
    const float* const h = mGeomFhklImagPerPower[p].GetData();
    const float* const f = mScattFactorPerPower[p].GetData();
    const float* const t = mTempFactorPerPower[p].GetData();
    const float fSecond = mResonantImag(p);
    if (mIgnoreImagScattFact) {
      for (long i = 0; i < mNbReflUsed; ++i) {
        re[i] += g[i] * t[i] * f[i];
        im[i] += h[i] * t[i] * f[i];
      }
    } else {
      for (long i = 0; i < mNbReflUsed; ++i) {
        re[i] += g[i] * t[i] * f[i] - h[i] * t[i] * fSecond;
        im[i] += h[i] * t[i] * f[i] + g[i] * t[i] * fSecond;
      }
    }
  }
  mMustRecombine = false;
  // The geometry flag falls here rather than right after the geometric sum, so an exception from
  // one of the factor steps leaves it set and the next call starts again from the geometry.
  mMustRecalcGeom = false;
  CalcGlobalTemperatureFactor();
  if (mGlobalTempFactor.GetSize() > 0)
    for (long i = 0; i < mNbReflUsed; ++i) {
      re[i] *= mGlobalTempFactor(i);
      im[i] *= mGlobalTempFactor(i);
    }
  // Clicked after the global factor is up to date, so that this clock is the newer one; otherwise
  // CalcStructFactor would recombine at its next call.
  mClockFhkl.Click();
}

void ScatteringData::CalcScattFactor() const {
  if (!mMustRecalcScattFactor) return;
  // f' is added into the stored factor below, so the resonant terms must be current first. f''
  // stays apart because Recombine mixes it with the other part of the geometric sum.
  CalcResonantScattFactor();
  mScattFactorPerPower.assign(mNbPower, CrystVector<float>());
  for (long p = 0; p < mNbPower; ++p) {
    const ScatteringPower& power = GetScatteringPower(mPowerGlobalIndex(p));
    CrystVector<float> factor = power.GetScatteringFactor(*this);
    CheckPerReflectionSize(factor, mNbRefl, power, "scattering factor");
    factor += mResonantReal(p);
    mScattFactorPerPower[p] = std::move(factor);
  }
  mMustRecalcScattFactor = false;
  mMustRecombine = true;
  mClockScattFactor.Click();
}

// One flag covers the factors of all powers, so they are rebuilt together. Slot p is led back to
// its power through mPowerGlobalIndex, which keeps the order the same as in the geometric sums.
void ScatteringData::CalcTemperatureFactor() const {
  if (!mMustRecalcTempFactor) return;
  mTempFactorPerPower.assign(mNbPower, CrystVector<float>());
  for (long p = 0; p < mNbPower; ++p) {
    const ScatteringPower& power = GetScatteringPower(mPowerGlobalIndex(p));
    CrystVector<float> factor = power.GetTemperatureFactor(*this);
    CheckPerReflectionSize(factor, mNbRefl, power, "temperature factor");
    mTempFactorPerPower[p] = std::move(factor);
  }
  mMustRecalcTempFactor = false;
  mMustRecombine = true;
  mClockTempFactor.Click();
}

void ScatteringData::CalcResonantScattFactor() const {
  if (!mMustRecalcResonant) return;
  mResonantReal.Resize(mNbPower);
  mResonantImag.Resize(mNbPower);
  if (GetRadiation().GetWavelength()(0) == 0) {
    mResonantReal = 0;
    mResonantImag = 0;
    return;
  }
  // A power contributes one f' and one f'' for the whole list, the first element of each matrix;
  // an empty matrix counts as 0.
  for (long p = 0; p < mNbPower; ++p) {
    const ScatteringPower& power = GetScatteringPower(mPowerGlobalIndex(p));
    const CrystMatrix<float> fPrime = power.GetResonantRealPart(*this);
    const CrystMatrix<float> fSecond = power.GetResonantImagPart(*this);
    mResonantReal(p) = fPrime.GetSize() > 0 ? fPrime(0) : 0;
    mResonantImag(p) = fSecond.GetSize() > 0 ? fSecond(0) : 0;
  }
  mMustRecalcResonant = false;
  mMustRecombine = true;
  mClockResonant.Click();
}

void ScatteringData::CalcGlobalTemperatureFactor() const {
  CalcSinThetaLambda();
  // Only the used reflections get a value below, so a change of their number makes the factor
  // stale just as a new B or new angles do. For B = 2 and sin(theta)/lambda = 0.5 the value is
  // exp(-0.5), about 0.61.
  if (mClockGlobalTempFactor > mClockGlobalBiso && mClockGlobalTempFactor > mClockTheta &&
      mClockGlobalTempFactor > mClockNbReflUsed)
    return;
  mGlobalTempFactor.Resize(mNbRefl);
  GetNbReflBelowMaxSinThetaOvLambda();
  for (long i = 0; i < mNbReflUsed; ++i)
    mGlobalTempFactor(i) = std::exp(-mGlobalBiso * mSinThetaOvLambda(i) * mSinThetaOvLambda(i));
  mClockGlobalTempFactor.Click();
}

// The centring sum of every reflection and the phase that moves an inversion
// centre away from the origin back to it: they depend only on the list and the
// group, so a trial reuses them.
void ScatteringData::CalcSymmetryFactors(const SpaceGroup& spaceGroup) const {
  // The factors are filled for the whole list and not just its used part, which is why the angle
  // limit is not among the clocks compared here.
  if (mClockSymmetryFactors > mClockHkl && mClockSymmetryFactors > spaceGroup.GetClock()) return;
  const SpaceGroupOperationsRecord& record = spaceGroup.GetGroupRecord();
  const int nbTranslation = spaceGroup.GetNbLatticeTranslations();
  mCentringFactor.Resize(mNbRefl);
  mCentringFactor = 1;
  if (nbTranslation > 1) {
    const int number = spaceGroup.GetSpaceGroupNumber();
    if (number >= 143 && number <= 167 && IsObverseRhombohedralCentring(record)) {
      // Both translations give the same cosine, since 2h + k + l = 3h - (h - k - l) and h + 2k +
      // 2l = 3(k + l) + (h - k - l), and their sines cancel. So (1,0,0) gets 1 + 2 cos(120
      // degrees) = 0 and is absent, while (1,1,0) gets 3.
      for (long i = 0; i < mNbRefl; ++i) mCentringFactor(i) += 2 * std::cos((m2PiH(i) - m2PiK(i) - m2PiL(i)) / 3);
    } else {
      // Cosines suffice: every centring translation has its inverse in the set, up to whole cells,
      // so the sines cancel at whole indices. The loop starts at 1 because the zero translation is
      // the 1 already stored.
      const CrystMatrix<float> translations = spaceGroup.ListLatticeTranslations();
      for (int t = 1; t < nbTranslation; ++t)
        for (long i = 0; i < mNbRefl; ++i)
          mCentringFactor(i) += std::cos(m2PiH(i) * translations(t, 0) + m2PiK(i) * translations(t, 1) +
                                         m2PiL(i) * translations(t, 2));
    }
  }
  mInversionShiftCos.Resize(mNbRefl);
  mInversionShiftSin.Resize(mNbRefl);
  // The centre lies at half the translation that goes with the inversion, hence 24 instead of 12:
  // a component of 6 puts it at 1/4.
  const int* inversion = record.inversionTranslation;
  for (long i = 0; i < mNbRefl; ++i) {
    const float delta = m2PiH(i) * inversion[0] / 24.0f + m2PiK(i) * inversion[1] / 24.0f +
                        m2PiL(i) * inversion[2] / 24.0f;
    mInversionShiftCos(i) = std::cos(delta);
    mInversionShiftSin(i) = std::sin(delta);
  }
  mClockSymmetryFactors.Click();
}

void ScatteringData::CalcGeomStructFactor(const ScatteringComponentList& components, const SpaceGroup& spaceGroup,
                                          const CrystVector<long>& powerOfComponent,
                                          std::vector<CrystVector<float>>& real,
                                          std::vector<CrystVector<float>>& imag, bool useApproximations) const {
  if (useApproximations && !AreTrigTablesBuilt()) BuildSineCosineTables();
  CalcSymmetryFactors(spaceGroup);
  const SpaceGroupOperationsRecord& record = spaceGroup.GetGroupRecord();
  const bool centric = spaceGroup.HasInversionCenter();
  const bool shiftedCentre = centric && !spaceGroup.IsInversionCenterAtOrigin();
  const long nbUsed = mNbReflUsed;

  for (std::size_t p = 0; p < real.size(); ++p) {
    ClearSum(real[p], mNbRefl, nbUsed, mNbReflWrittenGeom);
    ClearSum(imag[p], mNbRefl, nbUsed, mNbReflWrittenGeom);
  }
  // One count serves the sums of all powers, so it may change only once they are all cleared.
  mNbReflWrittenGeom = nbUsed;

  // With the inversion centre moved to the origin, every operation's copy and
  // its inverted copy give 2 cos(phase): only the proper operations are summed.
  float origin[3] = {0, 0, 0};
  // This has to be the same centre as in CalcSymmetryFactors, whose phase undoes the shift at the
  // end.
  if (shiftedCentre)
    for (int j = 0; j < 3; ++j) origin[j] = record.inversionTranslation[j] * kTwelfth * 0.5f;

  TableIndices tableIndices;
  tableIndices.h = mTableH.GetData();
  tableIndices.k = mTableK.GetData();
  tableIndices.l = mTableL.GetData();
  tableIndices.largestSinglePrecisionPosition = mLargestSinglePrecisionPosition;

  for (int c = 0; c < components.GetNbComponent(); ++c) {
    const long p = powerOfComponent(c);
    if (p < 0) continue;  // a dummy atom scatters nothing
    const ScatteringComponent& component = components(c);
    const float w = component.mOccupancy * component.mDynPopCorr;
    float* const re = real[p].GetData();
    // In a centric group the sines of a copy and its inverted copy cancel, so no imaginary sum is
    // collected.
    float* const im = centric ? nullptr : imag[p].GetData();
    for (int o = 0; o < record.nOperations; ++o) {
      const SpaceGroupRecordOperation& op = record.operations[o];
      float position[3];
      for (int j = 0; j < 3; ++j)
        position[j] = op.rotation[3 * j] * component.mX + op.rotation[3 * j + 1] * component.mY +
                      op.rotation[3 * j + 2] * component.mZ + op.translation[j] * kTwelfth - origin[j];
      // The casts drop the fraction: a position of 0.12345 enters the tabulated sum as 1234.
      if (useApproximations) {
        AddPhaseTermsTabulated(tableIndices, nbUsed, static_cast<long>(position[0] * kTablePositionScale),
                               static_cast<long>(position[1] * kTablePositionScale),
                               static_cast<long>(position[2] * kTablePositionScale), w, re, im);
      } else {
        AddPhaseTermsExact(mH.GetData(), mK.GetData(), mL.GetData(), nbUsed, position[0], position[1], position[2], w,
                           re, im);
      }
    }
  }

  // Centring shifts all copies alike, so its sum factors out and is applied once per reflection
  // instead of once per atom.
  if (spaceGroup.GetNbLatticeTranslations() > 1)
    for (std::size_t p = 0; p < real.size(); ++p)
      for (long i = 0; i < nbUsed; ++i) {
        real[p](i) *= mCentringFactor(i);
        if (!centric) imag[p](i) *= mCentringFactor(i);
      }

  if (centric)
    for (std::size_t p = 0; p < real.size(); ++p)
      for (long i = 0; i < nbUsed; ++i) {
        // Stands for the inverted copies, which the loop over the operations left out.
        real[p](i) *= 2;
        if (shiftedCentre) {
          // The imaginary part is taken first, because the next statement overwrites the real sum
          // it is derived from.
          imag[p](i) = real[p](i) * mInversionShiftSin(i);
          real[p](i) *= mInversionShiftCos(i);
        }
      }
  mClockGeomFhkl.Click();
}

void ScatteringData::PrintFhklCalc(std::ostream& os) const {
  // Called for its effect: it brings the real and imaginary parts up to date along with the
  // squares.
  GetFhklCalcSq();
  os << " Number of reflections:" << mNbRefl << std::endl;
  os << "       H        K        L     F(hkl)^2     Re(F)         Im(F)" << "        Theta       1/2d" << std::endl;
  // Converted to degrees in a copy, so that mTheta itself stays in radians.
  CrystVector<float> thetaDegrees = mTheta;
  thetaDegrees *= 57.29578f;
  os << FormatVertVectorHKLFloats<float>(mH, mK, mL, mFhklCalcSq, mFhklCalcReal, mFhklCalcImag, thetaDegrees,
                                         mSinThetaOvLambda, 12, 4);
}

}  // namespace Quillmar
