#ifndef QUILLMAR_DIFFRACTION_POWDERPATTERN_H
#define QUILLMAR_DIFFRACTION_POWDERPATTERN_H

#include <iosfwd>
#include <string>

#include "diffraction/PowderPatternComponent.h"
#include "diffraction/PowderPatternFiles.h"
#include "diffraction/Radiation.h"
#include "numeric/CrystMatrix.h"
#include "numeric/CrystVector.h"
#include "refinable/FirstUse.h"
#include "refinable/ObjRegistry.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

// One powder diffraction data set: a regular 2theta grid with observed
// intensities, their sigmas and weights, the radiation, and the components
// (crystalline phases and backgrounds) whose scaled sum is the calculated
// pattern. Three refinable 2theta corrections (zero shift, sample displacement,
// transparency) move the positions the phases compute; a maximum sin(theta)/lambda
// limits the leading points used; excluded regions leave points out of the R
// factors. All angles are radians inside; files and windows use degrees.
//
// The cost functions (best-scale R and Rw, point-wise or integrated over
// reflection intervals) are what the optimiser evaluates after every trial:
// they fit the scales in closed form and correct the calculated pattern in place,
// or sum it afresh when a scale moved by a large factor.
class PowderPattern : public RefinableObj {
 public:
  // A pattern holds at most this many components: the scale parameters point
  // into a scale table that must never be reallocated.
  static constexpr long kMaxNbComponent = 20;

  PowderPattern();
  PowderPattern(const PowderPattern&) = delete;
  PowderPattern& operator=(const PowderPattern&) = delete;
  ~PowderPattern() override;

  const std::string& GetClassName() const override;

  // Components and their scales. The pattern owns every component added.
  // A component beyond kMaxNbComponent raises QuillmarException.
  void AddPowderPatternComponent(PowderPatternComponent& component);
  long GetNbPowderPatternComponent() const { return mPowderPatternComponentRegistry.GetNb(); }
  const PowderPatternComponent& GetPowderPatternComponent(long i) const {
    return mPowderPatternComponentRegistry.GetObj(i);
  }
  PowderPatternComponent& GetPowderPatternComponent(long i) { return mPowderPatternComponentRegistry.GetObj(i); }
  const ObjRegistry<PowderPatternComponent>& GetPowderPatternComponentRegistry() const {
    return mPowderPatternComponentRegistry;
  }
  // Scale of component i (its index in order of addition).
  float GetScaleFactor(long i) const { return mScaleFactor(i); }
  void SetScaleFactor(long i, float scale);
  const CrystVector<float>& GetScaleFactorVector() const { return mScaleFactor; }

  // The grid: point i lies at Get2ThetaMin() + i * Get2ThetaStep() (radians).
  void SetPowderPatternPar(float tthMin, float tthStep, long nbPoint);
  unsigned long GetNbPoint() const { return mNbPoint; }
  float Get2ThetaMin() const { return m2ThetaMin; }
  float Get2ThetaStep() const { return m2ThetaStep; }
  // One step past the last point.
  float Get2ThetaMax() const { return m2ThetaMin + static_cast<float>(mNbPoint) * m2ThetaStep; }

  const CrystVector<float>& GetPowderPatternCalc() const;
  const CrystVector<float>& GetPowderPatternObs() const { return mPowderPatternObs; }
  const CrystVector<float>& GetPowderPatternObsSigma() const { return mPowderPatternObsSigma; }
  const CrystVector<float>& GetPowderPatternWeight() const { return mPowderPatternWeight; }
  // Sum of the unscaled components (backgrounds); empty when there is none.
  const CrystVector<float>& GetPowderPatternBackgroundCalc() const { return mPowderPatternBackgroundCalc; }

  // The radiation, a member that is also a sub-object.
  const Radiation& GetRadiation() const { return mRadiation; }
  Radiation& GetRadiation() { return mRadiation; }
  void SetRadiationType(int radiationType);
  void SetWavelength(float wavelength);
  void SetWavelength(const std::string& tubeOrLine, float alpha2Alpha1Ratio = 0.5f);
  float GetWavelength() const;

  // Clocks the components read.
  const RefinableObjClock& GetClockPowderPatternPar() const { return mClockPowderPatternPar; }
  const RefinableObjClock& GetClock2ThetaCorr() const { return mClockPowderPattern2ThetaCorr; }
  const RefinableObjClock& GetClockPowderPatternCalc() const { return mClockPowderPatternCalc; }
  const RefinableObjClock& GetClockScaleFactor() const { return mClockScaleFactor; }
  const RefinableObjClock& GetClockNbPointUsed() const { return mClockNbPointUsed; }
  const RefinableObjClock& GetClockIntegratedFactorsPrep() const { return mClockIntegratedFactorsPrep; }

  // 2theta corrections: the observed position of a reflection computed at tth.
  float Get2ThetaCorr(float tth) const;
  // The point index of the corrected position, truncated toward zero; may be
  // negative or past the last point: callers clip.
  long Get2ThetaCorrPixel(float tth) const;
  // A fractional grid position as a point index; positions far off the grid
  // (or not a number) give an index far outside it, never an overflow.
  static long SaturatedGridIndex(double position);
  float Get2ThetaZero() const { return m2ThetaZero; }
  float Get2ThetaDisplacement() const { return m2ThetaDisplacement; }
  float Get2ThetaTransparency() const { return m2ThetaTransparency; }

  // Excluded regions (radians), kept sorted by lower bound.
  void AddExcludedRegion(float min2Theta, float max2Theta);
  const CrystVector<float>& GetExcludedRegionMin2Theta() const { return mExcludedRegionMin2Theta; }
  const CrystVector<float>& GetExcludedRegionMax2Theta() const { return mExcludedRegionMax2Theta; }

  // Used points: the leading points below the sin(theta)/lambda limit.
  virtual void SetMaxSinThetaOvLambda(float max);
  float GetMaxSinThetaOvLambda() const { return mMaxSinThetaOvLambda; }
  void CalcNbPointUsed() const;
  unsigned long GetNbPointUsed() const { return mNbPointUsed; }

  void CalcPowderPattern() const;
  void Prepare() override;
  void GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                    unsigned int& firstGroup) const override;

  // The element <PowderPattern Name="..">: the 2theta corrections, the
  // radiation, the limit, every component with its scale, the observed data
  // and the excluded regions. Reading adds the components and replaces the
  // rest only once the whole element was read.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;

  // Observed data. Each reader parses the whole file before the pattern is
  // touched; a file that cannot be read right raises QuillmarException naming
  // it and leaves the pattern as it was.
  void ImportPowderPatternFullprof(const std::string& fileName);
  void ImportPowderPatternPSI_DMC(const std::string& fileName);
  void ImportPowderPatternILL_D1AD2B(const std::string& fileName);
  void ImportPowderPatternXdd(const std::string& fileName);
  void ImportPowderPatternSietronicsCPI(const std::string& fileName);
  void ImportPowderPattern2ThetaObsSigma(const std::string& fileName, long nbSkip = 0);
  void ImportPowderPattern2ThetaObs(const std::string& fileName, long nbSkip = 0);
  // Replaces the observed intensities on the existing grid; sigma = sqrt(|obs|).
  void SetPowderPatternObs(const CrystVector<float>& obs);
  void SetSigmaToSqrtIobs();
  void SetWeightToInvSigma2(float minRelativeSigma);
  // The table 2theta (degrees), observed, sigma, calculated, weight.
  void PrintObsCalcData(std::ostream& os) const;

  // Agreement factors over the used points outside the excluded regions.
  float R() const;
  float Rw() const;
  // The same over the merged reflection intervals of the phases.
  float IntegratedR() const;
  float IntegratedRw() const;
  // Closed-form least-squares scales of the scalable components (backgrounds
  // taken out of the observed values), each making its R factor smallest.
  void FitScaleFactorForR();
  void FitScaleFactorForRw();
  void FitScaleFactorForIntegratedR();
  void FitScaleFactorForIntegratedRw();
  void PrepareIntegratedRfactor() const;
  const CrystVector<long>& GetIntegratedPatternMin() const { return mIntegratedPatternMin; }
  const CrystVector<long>& GetIntegratedPatternMax() const { return mIntegratedPatternMax; }
  const CrystVector<float>& GetIntegratedObs() const { return mIntegratedObs; }
  const CrystVector<float>& GetIntegratedWeight() const { return mIntegratedWeight; }

  // Cost functions: 0 "Best R", 1 "Best Rw", 2 "Best R, integrated",
  // 3 "Best Rw,integrated".
  unsigned int GetNbCostFunction() const override;
  const std::string& GetCostFunctionName(unsigned int id) const override;
  const std::string& GetCostFunctionDescription(unsigned int id) const override;
  float GetCostFunctionValue(unsigned int id) override;
  // One least-squares function: the calculated pattern against the observed one.
  unsigned int GetNbLSQFunction() const override;
  const CrystVector<float>& GetLSQCalc(unsigned int id) const override;
  const CrystVector<float>& GetLSQObs(unsigned int id) const override;
  const CrystVector<float>& GetLSQWeight(unsigned int id) const override;

 protected:
  virtual void InitRefParList();

 private:
  // A grid with points and a positive step; on any other nothing is computed.
  bool HasUsableGrid() const;
  // Whether the calculated pattern already holds the current scaled sum.
  bool IsUpToDate() const;
  // The calculated pattern (and the background sum) summed afresh from the
  // components' last patterns at the current scales, over the used points.
  void SumComponents() const;
  // Observed data from a reader, committed in one step.
  void CommitObservedData(ObservedPowderData&& data);
  // Observed data on a new grid, with the calculated pattern emptied and the
  // integration intervals to be rebuilt.
  void ReplaceObservedData(float twoThetaMin, float step, CrystVector<float>&& obs, CrystVector<float>&& sigma,
                           CrystVector<float>&& weight);
  // "<what> powder pattern: n points, 2theta=first -> last, step=..." to the user.
  void SendGridMessage(const char* what) const;
  // The leading points that can be compared: used, with observed data, and
  // computed by every component at its last CalcPowderPattern.
  long NbComparablePoint() const;
  void UpdateSelectedPoints() const;
  bool IntegrationIntervalsAreStale() const;
  void ClipIntegrationIntervals(CrystVector<long>& first, CrystVector<long>& last, CrystVector<bool>& dropped,
                                long nbUsed) const;
  void MergeIntegrationIntervals(CrystVector<long>& first, CrystVector<long>& last,
                                 CrystVector<bool>& dropped) const;
  void CutExcludedRegionsFromIntervals(CrystVector<long>& first, CrystVector<long>& last,
                                       CrystVector<bool>& dropped) const;
  // R or Rw of the pattern as it stands: callers bring it up to date first.
  float RFromPoints(bool weighted) const;
  float RFromIntervals(bool weighted) const;
  void FitScaleFactors(bool integrated, bool weighted);
  // Both fits: the scalable components in order, their normal equations built
  // by the caller, then solved into the scales.
  long ListScalableComponents();
  void BuildPointNormalEquations(bool weighted);
  void BuildIntegratedNormalEquations(bool weighted);
  void ApplyFittedScales();
  // The sum of v over each merged interval.
  void SumOverIntervals(const CrystVector<float>& v, float* sums) const;

  mutable CrystVector<float> mPowderPatternCalc;
  mutable CrystVector<float> mPowderPatternBackgroundCalc;
  CrystVector<float> mPowderPatternObs;
  CrystVector<float> mPowderPatternObsSigma;
  CrystVector<float> mPowderPatternWeight;
  float m2ThetaMin = 0;
  float m2ThetaStep = 0;
  unsigned long mNbPoint = 0;
  Radiation mRadiation;
  RefinableObjClock mClockPowderPatternPar;
  mutable RefinableObjClock mClockPowderPatternCalc;
  RefinableObjClock mClockPowderPattern2ThetaCorr;
  RefinableObjClock mClockScaleFactor;
  CrystVector<float> mExcludedRegionMin2Theta;
  CrystVector<float> mExcludedRegionMax2Theta;
  float m2ThetaZero = 0;
  float m2ThetaDisplacement = 0;
  float m2ThetaTransparency = 0;
  ObjRegistry<PowderPatternComponent> mPowderPatternComponentRegistry{"Powder Pattern Components"};
  CrystVector<float> mScaleFactor;
  CrystVector<int> mScalableComponentIndex;
  CrystMatrix<float> mFitScaleFactorM;
  CrystMatrix<float> mFitScaleFactorB;
  CrystMatrix<float> mFitScaleFactorX;
  mutable CrystVector<long> mIntegratedPatternMin;
  mutable CrystVector<long> mIntegratedPatternMax;
  mutable CrystVector<float> mIntegratedObs;
  mutable CrystVector<float> mIntegratedWeight;
  mutable RefinableObjClock mClockIntegratedFactorsPrep;
  float mMaxSinThetaOvLambda = 10;
  mutable unsigned long mNbPointUsed = 0;
  mutable RefinableObjClock mClockNbPointUsed;

  // Work data of the hot path, sized once and then reused.
  // The points the R factors and point-wise fits visit: the used points that
  // have observed data, less the excluded regions, as [begin, end) pairs.
  mutable CrystVector<long> mSelectedPointRanges;
  mutable long mNbSelectedPointRange = 0;
  mutable long mSelectedPointLimit = -1;
  mutable RefinableObjClock mClockSelectedPoints;
  RefinableObjClock mClockExcludedRegions;
  // Interval sums of the calculated pattern, of the background and of each
  // scalable component (one row each).
  mutable CrystVector<float> mIntegratedCalc;
  CrystVector<float> mIntegratedBackground;
  CrystMatrix<float> mIntegratedComponentCalc;
  // The normal equations, augmented, as the elimination works on them.
  CrystMatrix<float> mFitScaleFactorWork;
};

ObjRegistry<PowderPattern>& GlobalPowderPatternRegistry();
// "List of all PowderPattern objects".
inline constexpr FirstUse<ObjRegistry<PowderPattern>, &GlobalPowderPatternRegistry> gPowderPatternRegistry{};

}  // namespace Quillmar

#endif
