#ifndef QUILLMAR_DIFFRACTION_SCATTERINGDATA_H
#define QUILLMAR_DIFFRACTION_SCATTERINGDATA_H

#include <iostream>
#include <vector>

#include "crystal/Crystal.h"
#include "crystal/ScatteringComponentList.h"
#include "numeric/CrystVector.h"
#include "refinable/FirstUse.h"
#include "refinable/RefParType.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

class Radiation;

// Parameter kinds of the diffraction model.
RefParType& RefParTypeScattData();
RefParType& RefParTypeScaleFactor();
RefParType& RefParTypeScattDataProfile();
RefParType& RefParTypeScattDataProfileType();
RefParType& RefParTypeScattDataProfileWidth();
RefParType& RefParTypeScattDataProfileAsym();
RefParType& RefParTypeScattDataCorr();
RefParType& RefParTypeScattDataCorrInt();
RefParType& RefParTypeScattDataCorrIntAbsorp();
RefParType& RefParTypeScattDataCorrIntPolar();
RefParType& RefParTypeScattDataCorrIntExtinc();
RefParType& RefParTypeScattDataCorrPos();
RefParType& RefParTypeScattDataBackground();
RefParType& RefParTypeRadiation();
RefParType& RefParTypeRadiationWavelength();

// "Scattering Data" and its descendants "Profile", "Correction", "Background".
inline constexpr FirstUse<RefParType, &RefParTypeScattData> gpRefParTypeScattData{};
// "Scale Factor", directly under the root.
inline constexpr FirstUse<RefParType, &RefParTypeScaleFactor> gpRefParTypeScaleFactor{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataProfile> gpRefParTypeScattDataProfile{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataProfileType> gpRefParTypeScattDataProfileType{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataProfileWidth> gpRefParTypeScattDataProfileWidth{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataProfileAsym> gpRefParTypeScattDataProfileAsym{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataCorr> gpRefParTypeScattDataCorr{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataCorrInt> gpRefParTypeScattDataCorrInt{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataCorrIntAbsorp> gpRefParTypeScattDataCorrIntAbsorp{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataCorrIntPolar> gpRefParTypeScattDataCorrIntPolar{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataCorrIntExtinc> gpRefParTypeScattDataCorrIntExtinc{};
// "Reflections Positions".
inline constexpr FirstUse<RefParType, &RefParTypeScattDataCorrPos> gpRefParTypeScattDataCorrPos{};
inline constexpr FirstUse<RefParType, &RefParTypeScattDataBackground> gpRefParTypeScattDataBackground{};
// "Radiation", directly under the root, and its child "Wavelength".
inline constexpr FirstUse<RefParType, &RefParTypeRadiation> gpRefParTypeRadiation{};
inline constexpr FirstUse<RefParType, &RefParTypeRadiationWavelength> gpRefParTypeRadiationWavelength{};

// The reflection list of one crystal seen with one radiation, and everything
// the structure factors cache per reflection and per scattering power.
//
// The optimiser asks for structure factors after every move with only a few
// inputs changed, so every derived quantity carries a clock and is recomputed
// only when an input's clock is newer, or when a "must recalc" mark set by the
// comparison of the component list says so. Quantities per scattering power are
// computed once per power, not once per atom; the list is sorted by angle so
// that every loop stops at the number of used reflections.
//
// The caches are mutable: reading angles or structure factors from a const
// list (as a scattering power does) brings them up to date.
class ScatteringData : virtual public RefinableObj {
 public:
  ScatteringData();
  // Takes the other's crystal pointer, flags, limit, global Biso, list and
  // multiplicities; every cache of the copy starts empty.
  ScatteringData(const ScatteringData& old);
  ~ScatteringData() override;

  virtual ScatteringData* CreateCopy() const = 0;

  // ---- The reflection list ----
  // The multiplicities are the caller's to set; new entries start at 1.
  virtual void SetHKL(const CrystVector<float>& h, const CrystVector<float>& k, const CrystVector<float>& l);
  // Every reflection up to maxTheta (radians), sorted by angle, (0,0,0) and
  // systematic absences removed; with useMultiplicity one reflection stands for
  // each set of equivalent ones, with the set's size as its multiplicity.
  virtual void GenHKLFullSpace(float maxTheta, bool useMultiplicity);
  virtual const Radiation& GetRadiation() const = 0;
  // Another crystal replaces the previous one, whose client this list stops
  // being; every cache that depends on the crystal is emptied.
  virtual void SetCrystal(Crystal& crystal);
  virtual void PrintFhklCalc(std::ostream& os = std::cout) const;
  // An approximation setting that differs from the current one forces the
  // structure factors to be recomputed, so that exact and tabulated results
  // never mix.
  void BeginOptimization(bool allowApproximations = false, bool enableRestraints = false) override;
  void EndOptimization() override;
  virtual void SetMaxSinThetaOvLambda(float max);
  float GetMaxSinThetaOvLambda() const { return mMaxSinThetaOvLambda; }

  const Crystal& GetCrystal() const { return *mpCrystal; }
  Crystal& GetCrystal() { return *mpCrystal; }
  bool HasCrystal() const { return mpCrystal != nullptr; }
  long GetNbRefl() const { return mNbRefl; }
  const CrystVector<float>& GetH() const { return mH; }
  const CrystVector<float>& GetK() const { return mK; }
  const CrystVector<float>& GetL() const { return mL; }
  const CrystVector<int>& GetMultiplicity() const { return mMultiplicity; }
  // Orthonormal reciprocal coordinates (1/Angstrom), sin(theta)/lambda, theta.
  const CrystVector<float>& GetReflX() const;
  const CrystVector<float>& GetReflY() const;
  const CrystVector<float>& GetReflZ() const;
  const CrystVector<float>& GetSinThetaOvLambda() const;
  const CrystVector<float>& GetTheta() const;
  const RefinableObjClock& GetClockTheta() const { return mClockTheta; }
  const RefinableObjClock& GetClockHkl() const { return mClockHkl; }
  int GetRadiationType() const;
  const CrystVector<float>& GetWavelength() const;

  // The number of leading reflections with sin(theta)/lambda not above the
  // limit; structure factors are computed for these only.
  long GetNbReflBelowMaxSinThetaOvLambda() const;
  const RefinableObjClock& GetClockNbReflBelowMaxSinThetaOvLambda() const { return mClockNbReflUsed; }

  // When set, f'' is left out and Friedel mates count as equivalent.
  void SetIsIgnoringImagScattFact(bool ignore);
  bool IsIgnoringImagScattFact() const { return mIgnoreImagScattFact; }

  // ---- Structure factors ----
  const CrystVector<float>& GetFhklCalcSq() const;
  const CrystVector<float>& GetFhklCalcReal() const;
  const CrystVector<float>& GetFhklCalcImag() const;
  const RefinableObjClock& GetClockFhkl() const { return mClockFhkl; }
  const RefinableObjClock& GetClockFhklSq() const { return mClockFhklSq; }
  // Brings every cache up to date and recombines.
  void CalcStructFactor() const;
  // Fills the process-wide tabulated cosines and sines (once; thread-safe).
  static void BuildSineCosineTables();

  virtual void PrepareHKLArrays();
  // Sorts by sin(theta)/lambda, drops (0,0,0) and, for maxTheta > 0, everything
  // above it. Entry i of the result is the former position of reflection i; a
  // derived class reorders its own per-reflection data with it.
  virtual CrystVector<long> SortReflectionByTheta(float maxTheta = -1);
  virtual void PrepareScatteringComponents() const;
  virtual void CalcSinThetaLambda() const;
  virtual void CalcResonantScattFactor() const;

 protected:
  void CalcScattFactor() const;
  void CalcTemperatureFactor() const;
  void CalcGlobalTemperatureFactor() const;
  // The phase sums per power: G_p(h) = sum over the components of power p of
  // occupancy x correction x sum over the operations of exp(2 pi i h.x).
  void CalcGeomStructFactor(const ScatteringComponentList& components, const SpaceGroup& spaceGroup,
                            const CrystVector<long>& powerOfComponent, std::vector<CrystVector<float>>& real,
                            std::vector<CrystVector<float>>& imag, bool useApproximations) const;

  long mNbRefl = 0;
  CrystVector<float> mH, mK, mL;
  CrystVector<long> mIntH, mIntK, mIntL;
  CrystVector<float> m2PiH, m2PiK, m2PiL;
  mutable CrystVector<float> mX, mY, mZ;
  CrystVector<int> mMultiplicity;
  mutable CrystVector<float> mFhklCalcReal, mFhklCalcImag, mFhklCalcSq;
  Crystal* mpCrystal = nullptr;
  float mGlobalBiso = 0;
  mutable CrystVector<float> mGlobalTempFactor;
  bool mUseApproximations = false;
  mutable CrystVector<float> mSinThetaOvLambda, mTheta;
  mutable CrystVector<float> mResonantReal, mResonantImag;
  mutable std::vector<CrystVector<float>> mTempFactorPerPower, mScattFactorPerPower;
  mutable std::vector<CrystVector<float>> mGeomFhklRealPerPower, mGeomFhklImagPerPower;

  RefinableObjClock mClockHkl;
  mutable RefinableObjClock mClockFhkl, mClockFhklSq, mClockTheta, mClockScattFactor, mClockResonant;
  mutable RefinableObjClock mClockGeomFhkl, mClockTempFactor;
  RefinableObjClock mClockGlobalBiso;
  mutable RefinableObjClock mClockGlobalTempFactor;

  mutable const ScatteringComponentList* mpComponentList = nullptr;
  mutable CrystVector<long> mPowerIndex;
  mutable CrystVector<long> mPowerGlobalIndex;
  mutable long mNbPower = 0;
  mutable ScatteringComponentList mLastComponentList;
  mutable bool mMustRecalcResonant = true, mMustRecalcTempFactor = true, mMustRecalcScattFactor = true;
  mutable bool mMustRecalcGeom = true, mMustRecombine = true;
  bool mIgnoreImagScattFact = false;
  float mMaxSinThetaOvLambda = 10;
  mutable long mNbReflUsed = 0;
  mutable RefinableObjClock mClockNbReflUsed;
  // When, and for which limit, the used reflections were last counted.
  mutable RefinableObjClock mClockNbReflCounted;
  mutable float mCountedMaxSinThetaOvLambda = -1;

 private:
  void InitGlobalBisoParameter();
  void ResetCrystalCaches();
  void CompareWithLastComponentList() const;
  void RebuildPowerIndex() const;
  void CheckCacheClocks() const;
  void Recombine() const;
  void CalcSymmetryFactors(const SpaceGroup& spaceGroup) const;
  void GroupEquivalentReflections();
  void RemoveSystematicAbsences();
  void KeepReflections(const CrystVector<long>& kept, long nbKept);

  // Scratch and caches of the hot path, kept between trials so that a trial
  // allocates nothing: the previous power index, the local power number of each
  // component, the Miller indices reduced modulo the table length (and how far
  // the tabulated sums may form their positions in single precision), and the
  // per-reflection factors of the lattice centring and of an inversion centre
  // away from the origin.
  mutable CrystVector<long> mPreviousPowerIndex;
  mutable CrystVector<long> mComponentPower;
  CrystVector<float> mTableH, mTableK, mTableL;
  long mLargestSinglePrecisionPosition = 0;
  mutable CrystVector<float> mCentringFactor;
  mutable CrystVector<float> mInversionShiftCos, mInversionShiftSin;
  mutable RefinableObjClock mClockSymmetryFactors;
  // How many leading reflections the last geometric sum and the last
  // recombination wrote.
  mutable long mNbReflWrittenGeom = 0, mNbReflWrittenFhkl = 0;
};

}  // namespace Quillmar

#endif
