#ifndef QUILLMAR_DIFFRACTION_POWDERPATTERNDIFFRACTION_H
#define QUILLMAR_DIFFRACTION_POWDERPATTERNDIFFRACTION_H

#include <string>

#include "diffraction/PowderPatternComponent.h"
#include "diffraction/ScatteringCorr.h"
#include "diffraction/ScatteringData.h"
#include "diffraction/TextureMarchDollase.h"
#include "numeric/CrystMatrix.h"
#include "numeric/CrystVector.h"
#include "refinable/RefObjOpt.h"

namespace Quillmar {

class PowderPattern;

// Peak shapes of unit area for a full width at half maximum `fwhm`, sampled at
// the distances `x` from the peak (radians of 2theta).
CrystVector<float> PowderProfileGauss(const CrystVector<float>& x, float fwhm);
CrystVector<float> PowderProfileLorentz(const CrystVector<float>& x, float fwhm);

// The contribution of one crystal phase to a powder pattern. Its reflections
// are a ScatteringData of one crystal; each reflection's integrated intensity
// |F|^2 x multiplicity x corrections is spread over the parent's 2theta grid
// with a peak profile whose width follows
//   FWHM(theta) = sqrt(U theta^2 + V theta + W)   (theta the Bragg angle),
// Gaussian, Lorentzian or pseudo-Voigt with eta = Eta0 + Eta1 x 2theta.
//
// Each line of the spectrum (one, or a tube's K-alpha1 and K-alpha2) of each
// reflection has its own profile row, sampled at the distances of the grid
// points from that line's corrected 2theta, so peaks sit at their true
// positions between grid points, whatever the zero shift, displacement and
// transparency.
//
// Every trial of an optimisation that moves atoms ends here, so each step is a
// cache behind its clocks: a trial recomputes the structure factors, the
// intensities and the sum of the profiles, nothing else, and allocates nothing.
// The profile rows, the grouping of reflections that fall on one another and
// the spans each group adds are rebuilt only when the widths, the angles, the
// grid, the 2theta corrections or the spectrum change.
class PowderPatternDiffraction : public PowderPatternComponent, public ScatteringData {
 public:
  PowderPatternDiffraction();
  ~PowderPatternDiffraction() override;

  // A new phase with the same profile type and profile values, nothing else:
  // no crystal, reflections, profile parameters or registered option.
  PowderPatternDiffraction* CreateCopy() const override;
  const std::string& GetClassName() const override;
  void SetParentPowderPattern(PowderPattern& parent) override;
  const CrystVector<float>& GetPowderPatternCalc() const override;
  // Every reflection up to half the parent's last 2theta, one per set of
  // equivalent reflections with the set's size as multiplicity.
  void GenHKLFullSpace();
  using ScatteringData::GenHKLFullSpace;
  void GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                    unsigned int& firstGroup) const override;
  void BeginOptimization(bool allowApproximations = false, bool enableRestraints = false) override;
  void EndOptimization() override;
  // The parent's radiation; a phase without a parent has none
  // (QuillmarException).
  const Radiation& GetRadiation() const override;
  void CalcPowderPattern() const override;
  void CalcIhkl() const;
  // Regenerates the reflections when the space group, the cell, the
  // wavelength or the parent's 2theta range changed since the last list.
  void Prepare() override;
  void GetBraggLimits(const CrystVector<long>*& min, const CrystVector<long>*& max) const override;
  void SetMaxSinThetaOvLambda(float max) override;

  const CrystVector<float>& GetIhkl() const { return mIhkl; }
  // One row per line of each reflection: row r for a single wavelength, rows
  // 2r and 2r + 1 for a tube's K-alpha1 and K-alpha2.
  const CrystMatrix<float>& GetReflProfile() const { return mReflProfile; }
  long GetProfileHalfWidth() const { return mProfileHalfWidth; }
  // FWHM in radians of 2theta at the Bragg angle theta, never below 1e-5.
  float Fwhm(float theta) const;
  RefObjOpt& GetProfileTypeOption() { return mOptProfileType; }
  // The element <PowderPatternCrystal Name=".." Crystal=".." IgnoreImagScattFact="..">:
  // the profile, Global Biso and the texture.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;
  const TextureMarchDollase& GetTexture() const { return mCorrTextureMarchDollase; }
  TextureMarchDollase& GetTexture() { return mCorrTextureMarchDollase; }

 protected:
  void InitOptions();

 private:
  struct CopyTag {};
  // The bare phase of CreateCopy.
  PowderPatternDiffraction(const PowderPatternDiffraction& old, CopyTag);
  void BindCorrectionsAndTexture();

  const PowderPattern& Parent() const;
  void CalcIntensityCorr() const;
  void CalcPowderReflProfile() const;
  // The lines of the radiation's spectrum: their number, shares and offsets.
  void SetSpectrumLines() const;
  void FillProfileRow(float* values, float theta, float delta) const;
  // The grid point of a line of a reflection at theta, and the distance
  // (radians) of the line's corrected 2theta past it.
  long LinePlacement(float theta, int line, float& delta) const;
  // Groups the used reflections and builds the spans a trial adds.
  void CalcPeakPlacements() const;
  void GroupReflections() const;
  bool IsMergedGroup(long g) const;
  float GroupTheta(long g) const;
  const float* GroupRow(long g, int line) const;
  void BuildPeakSpans() const;

  RefinableObjClock mClockProfilePar;
  mutable RefinableObjClock mClockIntensityCorr;
  mutable RefinableObjClock mClockProfile;
  mutable RefinableObjClock mClockIhkl;
  RefObjOpt mOptProfileType;
  float mProfileWidthFactor = 5.0f;
  float mU = 0, mV = 0, mW = 3e-5f;
  float mEta0 = 0.5f, mEta1 = 0;
  mutable CrystVector<float> mIntensityCorr;
  LorentzCorr mCorrLorentz;
  PolarizationCorr mCorrPolar;
  PowderSlitApertureCorr mCorrSlitAperture;
  TextureMarchDollase mCorrTextureMarchDollase;
  mutable CrystVector<float> mIhkl;
  mutable CrystMatrix<float> mReflProfile;
  mutable long mProfileHalfWidth = 0;
  mutable CrystVector<long> mIntegrationMin, mIntegrationMax;

  // The lines of the spectrum: line j has the wavelength mLineWavelengthRatio[j]
  // times the mean one the angles were computed with, so it lies at
  // asin(ratio x sin(theta)), and it takes the share mLineShare[j] of a
  // reflection's intensity.
  // Its profile row (row r x mNbLine + j of the table) is centred on grid point
  // mLinePixel(r, j), the point index of the line's corrected 2theta.
  mutable int mNbLine = 1;
  mutable float mLineShare[2] = {1, 0};
  mutable double mLineWavelengthRatio[2] = {1, 1};
  mutable CrystMatrix<long> mLinePixel;
  float LineTheta(float theta, int line) const;
  // Groups of reflections drawn as one peak: group g takes the used
  // reflections mGroupFirst(g) .. mGroupFirst(g+1) - 1, whose intensities it
  // sums, and draws them at their mean angle, line j centred on grid point
  // mGroupPixel(g, j). The lines of group g make the spans mSpanFirst(g) ..
  // mSpanFirst(g+1) - 1: span i holds mSpanLength(i) values from
  // mSpanValues(mSpanOffset(i)), to be added, times the group's intensity,
  // from grid point mSpanPixel(i) on.
  mutable long mNbGroup = 0;
  mutable CrystVector<long> mGroupFirst;
  mutable CrystMatrix<long> mGroupPixel;
  mutable CrystVector<long> mSpanFirst, mSpanPixel, mSpanLength, mSpanOffset;
  mutable CrystVector<float> mSpanValues;
  mutable RefinableObjClock mClockPeakPlacement;
  // Scratch of the profile rows: the distances of a row's grid points from its
  // reflection, the Lorentzian part of a pseudo-Voigt row, and the row of a
  // merged group.
  mutable CrystVector<float> mProfileX, mProfileLorentz, mGroupProfile;
};

}  // namespace Quillmar

#endif
