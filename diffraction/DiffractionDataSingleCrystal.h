#ifndef QUILLMAR_DIFFRACTION_DIFFRACTIONDATASINGLECRYSTAL_H
#define QUILLMAR_DIFFRACTION_DIFFRACTIONDATASINGLECRYSTAL_H

#include <string>

#include "diffraction/AgreementSums.h"
#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"

namespace Quillmar {

// One single-crystal data set: the reflection list of a crystal with observed
// intensities, their sigmas and weights, the calculated intensities |F|^2 times
// a scale factor, and its own radiation. It offers the optimiser the
// unweighted and the weighted R factor, each after a closed-form scale fit; for
// twinned crystals the factors can compare sums over groups of reflections of
// (nearly) equal sin(theta)/lambda instead of single reflections.
//
// The observed, sigma and weight vectors always have one entry per reflection:
// a list made before any data exist (or grown later) gets zero intensities and
// zero weights.
class DiffractionDataSingleCrystal : public ScatteringData {
 public:
  DiffractionDataSingleCrystal();
  explicit DiffractionDataSingleCrystal(Crystal& crystal);
  DiffractionDataSingleCrystal(const DiffractionDataSingleCrystal& old);
  ~DiffractionDataSingleCrystal() override;

  DiffractionDataSingleCrystal* CreateCopy() const override;
  const std::string& GetClassName() const override;
  const Radiation& GetRadiation() const override { return mRadiation; }
  Radiation& GetRadiation() { return mRadiation; }

  void SetHKL(const CrystVector<float>& h, const CrystVector<float>& k, const CrystVector<float>& l) override;
  CrystVector<long> SortReflectionByTheta(float maxTheta = -1) override;

  // ---- Observed and calculated data ----
  const CrystVector<float>& GetIcalc() const;
  const CrystVector<float>& GetIobs() const { return mIobs; }
  const CrystVector<float>& GetSigma() const { return mSigma; }
  const CrystVector<float>& GetWeight() const { return mWeight; }
  void SetIobs(const CrystVector<float>& iobs);
  void SetWeight(const CrystVector<float>& weight);
  void SetHklIobsSigma(const CrystVector<long>& h, const CrystVector<long>& k, const CrystVector<long>& l,
                       const CrystVector<float>& iobs, const CrystVector<float>& sigma);
  bool HasObservedData() const { return mHasObservedData; }
  void SetSigmaToSqrtIobs();
  void SetWeightToInvSigma2(float minRelativeSigma);
  float GetScaleFactor() const { return mScaleFactor; }
  void SetScaleFactor(float scale);

  void SetWavelength(float wavelength);
  void SetWavelength(const std::string& tubeOrLine, float alpha2Alpha1Ratio = 0.5f);
  void SetRadiationType(int radiationType);
  void SetUseOnlyLowAngleData(bool useOnlyLowAngle, float angle = 0);

  // 0 "None", 1 "Sum metrically equivalent reflections".
  RefObjOpt& GetTwinningOption() { return mTwinningOption; }
  long GetNbGroup() const;

  // ---- Agreement factors and scale fits (on the current Icalc) ----
  float R() const;
  float Rw() const;
  float Chi2() const;
  void FitScaleFactorForR();
  void FitScaleFactorForRw();
  float GetBestRFactor();

  // ---- Cost and least-squares functions ----
  unsigned int GetNbCostFunction() const override;
  const std::string& GetCostFunctionName(unsigned int id) const override;
  const std::string& GetCostFunctionDescription(unsigned int id) const override;
  float GetCostFunctionValue(unsigned int id) override;
  unsigned int GetNbLSQFunction() const override;
  const CrystVector<float>& GetLSQCalc(unsigned int id) const override;
  const CrystVector<float>& GetLSQObs(unsigned int id) const override;
  const CrystVector<float>& GetLSQWeight(unsigned int id) const override;

  // ---- XML ----
  // The element <DiffractionDataSingleCrystal Name=".." Crystal="..">: the
  // radiation, Global Biso, the twinning option, the sin(theta)/lambda limit
  // and the reflection list with Iobs, sigma and weight.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;
  // ---- Files and listings ----
  // Free-format records h k l Iobs (sigma = sqrt(Iobs)), at most nbRefl of
  // them, one or several whole records a line; reading stops early at the end
  // of the file or at a 0 0 0 record. Indices are whole numbers within
  // -1000 to 1000, values fit a float. The third argument is not used.
  // Nothing changes unless the whole file reads right.
  void ImportHklIobs(const std::string& fileName, int nbRefl, int nbLinesToSkip = 0);
  // The same with records h k l Iobs sigma, after skipping nbLinesToSkip lines.
  void ImportHklIobsSigma(const std::string& fileName, int nbRefl, int nbLinesToSkip = 0);
  void PrintObsData() const;
  void PrintObsCalcData() const;
  void SaveHKLIobsIcalc(const std::string& fileName) const;

 private:
  struct Records;
  // What is wrong with the indices h, k, l of a reflection read from a file or
  // a document ("(h k l) are not whole numbers", "... not within -1000 to
  // 1000"), or "".
  static std::string MillerIndexFault(const double* hkl);
  struct AgreementTerms {
    const float* calc;
    const float* obs;
    const float* weight;
    long count;
  };

  void InitOptions();
  void InitRefParList();
  // Sum w (calc - obs)^2 and sum w obs^2 over the current terms, and the two
  // sums of the scale fit, sum w calc obs and sum w calc^2 (w = 1 unweighted).
  ResidualSums SumResidualTerms(bool weighted) const;
  ProjectionSums SumScaleTerms(bool weighted) const;
  void RegisterEverywhere();
  void KeepObservedVectorsSized();
  void CalcIcalc() const;
  void BuildGroups() const;
  bool GroupsAreCurrent() const;
  AgreementTerms CurrentTerms() const;
  void ScaleBy(float factor);
  void RequireObservedData(const char* message) const;
  Records ReadRecords(const std::string& fileName, int nbRefl, int nbLinesToSkip, int nbColumn,
                      const std::string& caller) const;
  void StoreImported(const Records& records, const std::string& what);

  bool mHasObservedData = false;
  CrystVector<float> mIobs, mSigma, mWeight;
  mutable CrystVector<float> mIcalc;
  float mScaleFactor = 1;
  mutable RefinableObjClock mClockIcalc;
  RefinableObjClock mClockScaleFactor;
  RefObjOpt mTwinningOption;
  mutable CrystVector<float> mIobsGrouped, mIcalcGrouped, mWeightGrouped;
  mutable CrystVector<long> mGroupEnd;
  mutable long mNbGroup = 0;
  mutable RefinableObjClock mClockGroups;
  Radiation mRadiation;
};

ObjRegistry<DiffractionDataSingleCrystal>& GlobalDiffractionDataSingleCrystalRegistry();
// "Global DiffractionDataSingleCrystal Registry".
inline constexpr FirstUse<ObjRegistry<DiffractionDataSingleCrystal>, &GlobalDiffractionDataSingleCrystalRegistry>
    gDiffractionDataSingleCrystalRegistry{};

}  // namespace Quillmar

#endif
