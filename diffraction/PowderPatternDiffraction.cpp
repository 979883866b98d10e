#include "diffraction/PowderPatternDiffraction.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "diffraction/PowderPattern.h"
#include "diffraction/ProcessorVariants.h"
#include "diffraction/Radiation.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

enum ProfileType { kGaussian = 0, kLorentzian = 1, kPseudoVoigt = 2 };
enum Spectrum { kMonochromatic = 0, kXRayTube = 1 };

// Reflections that fall within this fraction of the local FWHM (or of the grid
// step, when that is larger) of one another are drawn as one peak, at the mean
// of their positions. Each is then at most half that fraction of a FWHM from
// the peak that stands for it: the drawn peak is off by less than 1% of its
// height even when one member carries all the intensity, and not at all for
// members of equal intensity.
constexpr float kGroupFwhmFraction = 0.01f;
// The smallest FWHM^2 (radians^2): keeps a vanishing or undefined width finite.
constexpr float kMinFwhmSquared = 1e-10f;
// The integration interval of a reflection spans this many FWHM each side.
constexpr float kIntegrationHalfWidthInFwhm = 2;
// One square degree in square radians, and its inverse.
constexpr float kSquareDegree = 3.0461742e-4f;
constexpr float kSquareDegreesPerSquareRadian = 3282.8064f;

constexpr float kPi = 3.14159265f;

struct ProfileOptionTexts {
  std::string name{"Profile Type"};
  std::string choices[3] = {"Gaussian", "Lorentzian", "Pseudo-Voigt"};
};

const ProfileOptionTexts& ProfileTexts() {
  static const auto* texts = new ProfileOptionTexts;
  return *texts;
}

// Unit-area shapes of full width at half maximum h, written into out[0..n-1].
void FillGauss(const float* x, long n, float h, float* out) {
  const float norm = 2 / h * std::sqrt(std::log(2.0f) / kPi);
  const float decay = -4 * std::log(2.0f) / (h * h);
  for (long i = 0; i < n; ++i) out[i] = norm * std::exp(decay * x[i] * x[i]);
}

void FillLorentz(const float* x, long n, float h, float* out) {
  const float norm = 2 / (kPi * h);
  const float scale = 4 / (h * h);
  for (long i = 0; i < n; ++i) out[i] = norm / (1 + scale * x[i] * x[i]);
}

// The profile sum carries most of a trial's cost. The default optimisation
// level vectorises only loops that need no scalar remainder, so the sum asks
// for the full vectoriser and is built for the baseline processor and for one
// with AVX2 and FMA, chosen at load time.
#define QUILLMAR_PROFILE_LOOP __attribute__((optimize("O3"), always_inline)) inline
#define QUILLMAR_PROFILE_ENTRY __attribute__((optimize("O3"), QUILLMAR_PROCESSOR_VARIANTS("arch=x86-64-v3", "default")))

// Adds intensity x values[0 .. length-1] to the grid points pixel ..
// pixel + length - 1, clipped to the n points of `out`.
QUILLMAR_PROFILE_LOOP void AddSpan(float* __restrict out, long n, const float* __restrict values, long pixel,
                                   long length, float intensity) {
  const long first = std::max(0L, -pixel), end = std::min(length, n - pixel);
  float* __restrict const to = out + pixel;
  for (long k = first; k < end; ++k) to[k] += intensity * values[k];
}

struct PeakSum {
  float* out;  // n points, zeroed by the caller
  long n;
  const float* intensity;   // per reflection
  const long* groupFirst;   // nbGroup + 1 entries: the reflections of each group
  long nbGroup;
  const long* spanFirst;    // nbGroup + 1 entries: the spans of each group
  const long* spanPixel;    // per span: its first grid point,
  const long* spanLength;   // its number of points,
  const long* spanOffset;   // and where its values start in `spanValues`
  const float* spanValues;
};

// Each group's summed intensity times its spans.
QUILLMAR_PROFILE_ENTRY void SumPeaks(const PeakSum& sum) {
  for (long g = 0; g < sum.nbGroup; ++g) {
    float groupIntensity = 0;
    for (long i = sum.groupFirst[g]; i < sum.groupFirst[g + 1]; ++i) groupIntensity += sum.intensity[i];
    for (long span = sum.spanFirst[g]; span < sum.spanFirst[g + 1]; ++span)
      AddSpan(sum.out, sum.n, sum.spanValues + sum.spanOffset[span], sum.spanPixel[span], sum.spanLength[span],
              groupIntensity);
  }
}

}  // namespace

CrystVector<float> PowderProfileGauss(const CrystVector<float>& x, float fwhm) {
  CrystVector<float> profile(x.GetSize());
  FillGauss(x.GetData(), x.GetSize(), fwhm, profile.GetData());
  return profile;
}

CrystVector<float> PowderProfileLorentz(const CrystVector<float>& x, float fwhm) {
  CrystVector<float> profile(x.GetSize());
  FillLorentz(x.GetData(), x.GetSize(), fwhm, profile.GetData());
  return profile;
}

// ---- Construction ---------------------------------------------------------------

PowderPatternDiffraction::PowderPatternDiffraction()
    : RefinableObj(),
      PowderPatternComponent(),
      ScatteringData(),
      mCorrLorentz(*this),
      mCorrPolar(*this),
      mCorrSlitAperture(*this),
      mCorrTextureMarchDollase(*this) {
  mIsScalable = true;
  InitOptions();
  mOptProfileType.SetChoice(kPseudoVoigt);
  // A powder phase ignores f'': Friedel mates fall on one peak anyway.
  SetIsIgnoringImagScattFact(true);
  AddSubRefObj(mCorrTextureMarchDollase);
}

PowderPatternDiffraction::PowderPatternDiffraction(const PowderPatternDiffraction& old, CopyTag)
    : RefinableObj(),
      PowderPatternComponent(),
      ScatteringData(),
      mProfileWidthFactor(old.mProfileWidthFactor),
      mU(old.mU),
      mV(old.mV),
      mW(old.mW),
      mEta0(old.mEta0),
      mEta1(old.mEta1),
      mCorrLorentz(*this),
      mCorrPolar(*this),
      mCorrSlitAperture(*this),
      mCorrTextureMarchDollase(*this) {
  const ProfileOptionTexts& texts = ProfileTexts();
  mOptProfileType.Init(3, &texts.name, texts.choices);
  mOptProfileType.SetChoice(old.mOptProfileType.GetChoice());
}

PowderPatternDiffraction::~PowderPatternDiffraction() { ReleaseMemberSubObjects({&mCorrTextureMarchDollase}); }

PowderPatternDiffraction* PowderPatternDiffraction::CreateCopy() const {
  return new PowderPatternDiffraction(*this, CopyTag{});
}

const std::string& PowderPatternDiffraction::GetClassName() const {
  static const std::string name = "PowderPatternDiffraction";
  return name;
}

void PowderPatternDiffraction::InitOptions() {
  const ProfileOptionTexts& texts = ProfileTexts();
  mOptProfileType.Init(3, &texts.name, texts.choices);
  AddOption(mOptProfileType);

  // Widths are kept in radians^2 and shown in degrees^2.
  const auto add = [&](const char* name, float* value, float min, float max, const RefParType* type,
                       float displayScale, float derivStep) {
    RefinablePar par(name, value, min, max, type, 0, true, true, true, false, displayScale);
    par.SetDerivStep(derivStep);
    par.AssignClock(mClockProfilePar);
    AddPar(par);
  };
  const float deg2 = kSquareDegreesPerSquareRadian;
  add("U", &mU, -kSquareDegree, kSquareDegree, gpRefParTypeScattDataProfileWidth, deg2, 1e-7f);
  add("V", &mV, -kSquareDegree, kSquareDegree, gpRefParTypeScattDataProfileWidth, deg2, 1e-7f);
  add("W", &mW, 0, kSquareDegree, gpRefParTypeScattDataProfileWidth, deg2, 1e-7f);
  add("Eta0", &mEta0, 0, 1, gpRefParTypeScattDataProfileType, 1, 1e-4f);
  add("Eta1", &mEta1, -1, 1, gpRefParTypeScattDataProfileType, 1, 1e-4f);
}

// ---- Parent -----------------------------------------------------------------------

void PowderPatternDiffraction::SetParentPowderPattern(PowderPattern& parent) { mpParentPowderPattern = &parent; }

const PowderPattern& PowderPatternDiffraction::Parent() const {
  if (mpParentPowderPattern == nullptr)
    throw QuillmarException("PowderPatternDiffraction: the phase \"" + GetName() +
                            "\" belongs to no powder pattern yet");
  return *mpParentPowderPattern;
}

const Radiation& PowderPatternDiffraction::GetRadiation() const { return Parent().GetRadiation(); }

void PowderPatternDiffraction::SetMaxSinThetaOvLambda(float max) { ScatteringData::SetMaxSinThetaOvLambda(max); }

void PowderPatternDiffraction::GenHKLFullSpace() {
  ScatteringData::GenHKLFullSpace(Parent().Get2ThetaMax() / 2, true);
}

void PowderPatternDiffraction::Prepare() {
  if (mpCrystal == nullptr || mpParentPowderPattern == nullptr) return;
  const Crystal& crystal = *mpCrystal;
  if (crystal.GetSpaceGroup().GetClock() > mClockHkl || crystal.GetClockLatticePar() > mClockHkl ||
      GetRadiation().GetClockWavelength() > mClockHkl || Parent().GetClockPowderPatternPar() > mClockHkl)
    GenHKLFullSpace();
}

void PowderPatternDiffraction::GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                                            unsigned int& firstGroup) const {
  GetGeneGroupAllInOne(*this, obj, groupIndex, firstGroup);
}

void PowderPatternDiffraction::BeginOptimization(bool allowApproximations, bool enableRestraints) {
  // The profile window is halved with approximations.
  if (allowApproximations != mUseApproximations) mClockProfile.Reset();
  ScatteringData::BeginOptimization(allowApproximations, enableRestraints);
}

void PowderPatternDiffraction::EndOptimization() {
  if (mUseApproximations) mClockProfile.Reset();
  ScatteringData::EndOptimization();
}

// ---- Intensities --------------------------------------------------------------------

void PowderPatternDiffraction::CalcIntensityCorr() const {
  CalcSinThetaLambda();
  const bool isXRay = GetRadiationType() == RAD_XRAY;
  const bool hasTexture = mCorrTextureMarchDollase.GetNbPhase() > 0;
  const CrystVector<float>& lorentz = mCorrLorentz.GetCorr();
  const CrystVector<float>* polar = isXRay ? &mCorrPolar.GetCorr() : nullptr;
  const CrystVector<float>& slit = mCorrSlitAperture.GetCorr();
  const CrystVector<float>* texture = hasTexture ? &mCorrTextureMarchDollase.GetCorr() : nullptr;

  // The radiation type decides whether the polarisation takes part.
  const bool upToDate = mClockIntensityCorr > mClockTheta && mClockIntensityCorr > mCorrLorentz.GetClockCorr() &&
                        mClockIntensityCorr > mCorrSlitAperture.GetClockCorr() &&
                        mClockIntensityCorr > GetRadiation().GetClockRadiation() &&
                        (!isXRay || mClockIntensityCorr > mCorrPolar.GetClockCorr()) &&
                        (!hasTexture || mClockIntensityCorr > mCorrTextureMarchDollase.GetClockCorr());
  if (upToDate) return;

  mIntensityCorr = lorentz;
  if (polar != nullptr) mIntensityCorr *= *polar;
  mIntensityCorr *= slit;
  if (texture != nullptr) mIntensityCorr *= *texture;
  mClockIntensityCorr.Click();
}

void PowderPatternDiffraction::CalcIhkl() const {
  CalcStructFactor();
  CalcIntensityCorr();
  GetNbReflBelowMaxSinThetaOvLambda();
  if (mClockIhkl > mClockIntensityCorr && mClockIhkl > mClockFhkl && mClockIhkl > mClockNbReflUsed) return;
  mIhkl.Resize(mNbRefl);
  const float* const re = mFhklCalcReal.GetData();
  const float* const im = mFhklCalcImag.GetData();
  const float* const corr = mIntensityCorr.GetData();
  const int* const multiplicity = mMultiplicity.GetData();
  float* const intensity = mIhkl.GetData();
  for (long i = 0; i < mNbReflUsed; ++i)
    intensity[i] = (re[i] * re[i] + im[i] * im[i]) * static_cast<float>(multiplicity[i]) * corr[i];
  mClockIhkl.Click();
}

// ---- Profiles -------------------------------------------------------------------------

float PowderPatternDiffraction::Fwhm(float theta) const {
  const float squared = mU * theta * theta + mV * theta + mW;
  // Written so that a polynomial that is not a number also takes the floor.
  return std::sqrt(squared > kMinFwhmSquared ? squared : kMinFwhmSquared);
}

void PowderPatternDiffraction::CalcPowderReflProfile() const {
  CalcSinThetaLambda();
  const PowderPattern& parent = Parent();
  const Radiation& radiation = GetRadiation();
  if (mClockProfile > mClockProfilePar && mClockProfile > mOptProfileType.GetClock() && mClockProfile > mClockTheta &&
      mClockProfile > radiation.GetClockWavelength() && mClockProfile > radiation.GetClockSpectrum() &&
      mClockProfile > parent.GetClockPowderPatternPar() && mClockProfile > parent.GetClock2ThetaCorr() &&
      mClockProfile > mClockHkl)
    return;

  SetSpectrumLines();
  const long n = static_cast<long>(parent.GetNbPoint());
  const float tthMin = parent.Get2ThetaMin(), step = parent.Get2ThetaStep();
  if (n <= 0 || !(step > 0)) {
    // No grid: no window and no rows.
    mProfileHalfWidth = 0;
    mReflProfile.Resize(0, 0);
    mLinePixel.Resize(0, mNbLine);
    mClockProfile.Click();
    return;
  }
  const float thetaEnd = (static_cast<float>(n) * step + tthMin) / 2;
  const float halfWidthInFwhm = mUseApproximations ? 0.5f * mProfileWidthFactor : mProfileWidthFactor;
  mProfileHalfWidth = static_cast<long>(halfWidthInFwhm * Fwhm(thetaEnd) / step);
  const long width = 2 * mProfileHalfWidth + 1;

  mProfileX.Resize(width);
  mProfileLorentz.Resize(width);
  mReflProfile.Resize(mNbRefl * mNbLine, width);
  mLinePixel.Resize(mNbRefl, mNbLine);
  for (long i = 0; i < mNbRefl; ++i) {
    const float theta = mTheta(i);
    for (int line = 0; line < mNbLine; ++line) {
      float delta = 0;
      mLinePixel(i, line) = LinePlacement(theta, line, delta);
      FillProfileRow(mReflProfile.GetData() + (i * mNbLine + line) * width, theta, delta);
    }
  }
  mClockProfile.Click();
}

// A line's row is sampled at the distances of the grid points from the line's
// corrected position, which may lie anywhere between two of them.
long PowderPatternDiffraction::LinePlacement(float theta, int line, float& delta) const {
  const PowderPattern& parent = Parent();
  const float tth = 2 * LineTheta(theta, line);
  const long pixel = parent.Get2ThetaCorrPixel(tth);
  const double gridPoint =
      static_cast<double>(parent.Get2ThetaMin()) + static_cast<double>(pixel) * parent.Get2ThetaStep();
  delta = static_cast<float>(parent.Get2ThetaCorr(tth) - gridPoint);
  return pixel;
}

// A tube's K-alpha1 and K-alpha2 lie about the mean wavelength the angles were
// computed with: each line is placed by Bragg's law at its own wavelength
// (far from the first-order shift (d lambda / lambda) tan theta at high angles:
// 29% of a 0.02 degree step at theta = 73 degrees with copper). Any other
// spectrum is drawn as one line here; the pattern refuses it when it adds the
// peaks.
void PowderPatternDiffraction::SetSpectrumLines() const {
  const Radiation& radiation = GetRadiation();
  if (radiation.GetWavelengthType() != kXRayTube) {
    mNbLine = 1;
    mLineShare[0] = 1, mLineShare[1] = 0;
    mLineWavelengthRatio[0] = mLineWavelengthRatio[1] = 1;
    return;
  }
  const double ratio = radiation.GetXRayTubeAlpha2Alpha1Ratio();
  const double spread = radiation.GetXRayTubeDeltaLambda() / ((1 + ratio) * radiation.GetWavelength()(0));
  mNbLine = 2;
  mLineShare[0] = static_cast<float>(1 / (1 + ratio));
  mLineShare[1] = static_cast<float>(ratio / (1 + ratio));
  mLineWavelengthRatio[0] = 1 - ratio * spread;
  mLineWavelengthRatio[1] = 1 + spread;
}

// A line whose wavelength puts it beyond back-scattering is drawn at 2theta = 180.
float PowderPatternDiffraction::LineTheta(float theta, int line) const {
  if (mLineWavelengthRatio[line] == 1) return theta;
  const double sine = std::min(1.0, mLineWavelengthRatio[line] * std::sin(static_cast<double>(theta)));
  return static_cast<float>(std::asin(sine));
}

// A profile row, 2s + 1 values: the profile of a line of the reflection at
// theta at the distances of the grid points around it, o(k) - delta for
// k = -s .. s.
void PowderPatternDiffraction::FillProfileRow(float* values, float theta, float delta) const {
  const long s = mProfileHalfWidth, width = 2 * s + 1;
  const float step = Parent().Get2ThetaStep();
  float* const x = mProfileX.GetData();
  for (long k = -s; k <= s; ++k) x[k + s] = static_cast<float>(k) * step - delta;
  const float h = Fwhm(theta);
  switch (mOptProfileType.GetChoice()) {
    case kGaussian: FillGauss(x, width, h, values); break;
    case kLorentzian: FillLorentz(x, width, h, values); break;
    case kPseudoVoigt: {
      const float eta = mEta0 + mEta1 * 2 * theta;
      FillGauss(x, width, h, values);
      float* const lorentz = mProfileLorentz.GetData();
      FillLorentz(x, width, h, lorentz);
      for (long k = 0; k < width; ++k) values[k] = (1 - eta) * values[k] + eta * lorentz[k];
      break;
    }
    case 3: throw QuillmarException("PROFILE_PSEUDO_VOIGT_FINGER_COX_JEPHCOAT Not implemented");
    case 4: throw QuillmarException("PEARSON_VII Not implemented yet");
    default:
      throw QuillmarException("PowderPatternDiffraction::CalcPowderReflProfile(): unknown profile type " +
                              std::to_string(mOptProfileType.GetChoice()));
  }
}

// ---- Calculated pattern --------------------------------------------------------------------

void PowderPatternDiffraction::CalcPeakPlacements() const {
  const int spectrum = GetRadiation().GetWavelengthType();
  if (spectrum != kMonochromatic && spectrum != kXRayTube) {
    mPowderPatternCalc.Resize(static_cast<long>(Parent().GetNbPoint()));
    mPowderPatternCalc = 0;
    throw QuillmarException(
        "PowderPatternDiffraction::CalcPowderPattern():Beam must either be monochromatic or from an XRay Tube !!");
  }
  // The rows, their grid points and the lines of the spectrum are the profile
  // table's: only the used reflections are left to follow.
  if (mClockPeakPlacement > mClockProfile && mClockPeakPlacement > mClockNbReflUsed) return;
  mNbGroup = 0;
  if (mReflProfile.GetNbRows() > 0) {  // else no grid, nowhere to place a peak
    GroupReflections();
    BuildPeakSpans();
  }
  mClockPeakPlacement.Click();
}

// Each group takes the used reflections that lie, in 2theta, within a small
// fraction of the width of its first one (or of the step); the widths are the
// profile table's, so the groups follow every change of U, V, W or the grid.
// A group of one reflection is drawn with that reflection's rows, a larger one
// at the mean of its members' angles.
void PowderPatternDiffraction::GroupReflections() const {
  const float step = Parent().Get2ThetaStep();
  mGroupFirst.Resize(mNbReflUsed + 1);
  mNbGroup = 0;
  for (long c = 0; c < mNbReflUsed;) {
    mGroupFirst(mNbGroup++) = c;
    const float window = kGroupFwhmFraction * std::max(Fwhm(mTheta(c)), step);
    const float thetaLimit = mTheta(c) + window / 2;
    ++c;
    while (c < mNbReflUsed && mTheta(c) <= thetaLimit) ++c;
  }
  mGroupFirst(mNbGroup) = mNbReflUsed;

  mGroupPixel.Resize(mNbGroup, mNbLine);
  for (long g = 0; g < mNbGroup; ++g)
    for (int line = 0; line < mNbLine; ++line) {
      float delta = 0;
      mGroupPixel(g, line) =
          IsMergedGroup(g) ? LinePlacement(GroupTheta(g), line, delta) : mLinePixel(mGroupFirst(g), line);
    }
}

bool PowderPatternDiffraction::IsMergedGroup(long g) const { return mGroupFirst(g + 1) - mGroupFirst(g) > 1; }

// The plain mean, not one weighted by the intensities: those change at every
// trial, while the rows of a group must stay as they are until the widths or
// the angles change.
float PowderPatternDiffraction::GroupTheta(long g) const {
  double sum = 0;
  for (long i = mGroupFirst(g); i < mGroupFirst(g + 1); ++i) sum += mTheta(i);
  return static_cast<float>(sum / static_cast<double>(mGroupFirst(g + 1) - mGroupFirst(g)));
}

// A group's lines become spans of grid values, each row times its line's
// share; two lines whose windows overlap make one span, so that a trial adds
// each grid point of a peak once.
void PowderPatternDiffraction::BuildPeakSpans() const {
  const long s = mProfileHalfWidth, width = 2 * s + 1;
  const auto pixel = [&](long g, int line) { return mGroupPixel(g, line); };
  const auto lineDistance = [&](long g) { return mNbLine == 2 ? std::labs(pixel(g, 1) - pixel(g, 0)) : 0L; };
  const auto mergesLines = [&](long g) { return mNbLine == 2 && lineDistance(g) < width; };
  long nbSpan = 0, nbValue = 0;
  for (long g = 0; g < mNbGroup; ++g)
    if (mergesLines(g)) {
      ++nbSpan;
      nbValue += lineDistance(g) + width;
    } else {
      nbSpan += mNbLine;
      nbValue += mNbLine * width;
    }
  mSpanFirst.Resize(mNbGroup + 1);
  mSpanPixel.Resize(nbSpan), mSpanLength.Resize(nbSpan), mSpanOffset.Resize(nbSpan);
  mSpanValues.Resize(nbValue);
  mSpanValues = 0;

  long span = 0, offset = 0;
  const auto addSpan = [&](long first, long length) {
    mSpanPixel(span) = first, mSpanLength(span) = length, mSpanOffset(span) = offset;
    offset += length;
    ++span;
  };
  for (long g = 0; g < mNbGroup; ++g) {
    mSpanFirst(g) = span;
    if (mergesLines(g)) {
      addSpan(std::min(pixel(g, 0), pixel(g, 1)) - s, lineDistance(g) + width);
    } else {
      for (int line = 0; line < mNbLine; ++line) addSpan(pixel(g, line) - s, width);
    }
    for (int line = 0; line < mNbLine; ++line) {
      const float* const row = GroupRow(g, line);
      const long home = mSpanFirst(g) + (span - mSpanFirst(g) == 1 ? 0 : line);
      float* const values = mSpanValues.GetData() + mSpanOffset(home) + (pixel(g, line) - s - mSpanPixel(home));
      for (long k = 0; k < width; ++k) values[k] += mLineShare[line] * row[k];
    }
  }
  mSpanFirst(mNbGroup) = span;
}

// A lone reflection's row of the table; a merged group's row computed at its
// mean angle into the scratch row.
const float* PowderPatternDiffraction::GroupRow(long g, int line) const {
  const long width = 2 * mProfileHalfWidth + 1;
  if (!IsMergedGroup(g)) return mReflProfile.GetData() + (mGroupFirst(g) * mNbLine + line) * width;
  const float theta = GroupTheta(g);
  float delta = 0;
  LinePlacement(theta, line, delta);
  mGroupProfile.Resize(width);
  FillProfileRow(mGroupProfile.GetData(), theta, delta);
  return mGroupProfile.GetData();
}

void PowderPatternDiffraction::CalcPowderPattern() const {
  CalcIhkl();
  CalcPowderReflProfile();
  CalcPeakPlacements();
  if (mClockPowderPatternCalc > mClockIhkl && mClockPowderPatternCalc > mClockProfile &&
      mClockPowderPatternCalc > mClockPeakPlacement)
    return;

  const long n = static_cast<long>(Parent().GetNbPoint());
  mPowderPatternCalc.Resize(n);
  mPowderPatternCalc = 0;
  SumPeaks({mPowderPatternCalc.GetData(), n, mIhkl.GetData(), mGroupFirst.GetData(), mNbGroup, mSpanFirst.GetData(),
            mSpanPixel.GetData(), mSpanLength.GetData(), mSpanOffset.GetData(), mSpanValues.GetData()});
  mClockPowderPatternCalc.Click();
}

const CrystVector<float>& PowderPatternDiffraction::GetPowderPatternCalc() const {
  CalcPowderPattern();
  return mPowderPatternCalc;
}

// ---- Integration intervals ----------------------------------------------------------------------

void PowderPatternDiffraction::GetBraggLimits(const CrystVector<long>*& min, const CrystVector<long>*& max) const {
  CalcPowderReflProfile();
  if (mClockProfile > mClockBraggLimits) {
    std::cout << " Integrated R/Rw-factors up to +/- " << kIntegrationHalfWidthInFwhm << "*FWHM" << std::endl;
    const PowderPattern& parent = Parent();
    const bool hasGrid = parent.GetNbPoint() > 0 && parent.Get2ThetaStep() > 0;
    mIntegrationMin.Resize(mNbRefl);
    mIntegrationMax.Resize(mNbRefl);
    for (long i = 0; i < mNbRefl; ++i) {
      if (!hasGrid) {
        mIntegrationMin(i) = mIntegrationMax(i) = 0;
        continue;
      }
      // The same floored width as the profiles: a width that is 0 or not a
      // number would give no interval or an undefined one. The interval reaches
      // from the first line of the reflection to its last, so that a tube's
      // K-alpha2, far from the mean position at high angles, stays inside.
      const float halfWidth = kIntegrationHalfWidthInFwhm * Fwhm(mTheta(i));
      const float first = 2 * LineTheta(mTheta(i), 0), last = 2 * LineTheta(mTheta(i), mNbLine - 1);
      mIntegrationMin(i) = parent.Get2ThetaCorrPixel(first - halfWidth);
      mIntegrationMax(i) = parent.Get2ThetaCorrPixel(last + halfWidth);
    }
    mClockBraggLimits.Click();
  }
  min = &mIntegrationMin;
  max = &mIntegrationMax;
}

}  // namespace Quillmar
