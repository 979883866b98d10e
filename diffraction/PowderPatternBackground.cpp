/*
 * Computes a background curve on the parent pattern's 2theta grid by interpolating a sorted set of
 * points, and makes each point's intensity a refinable parameter. Points enter through
 * SetInterpolationPoints, which the file import also uses; the parameters hold addresses inside
 * the intensity vector, so points and parameters are replaced together. CalcPowderPattern compares
 * clocks and rebuilds the curve when the points, the model or the grid have changed. The parent
 * must be set first, since it supplies the grid.
 */
#include "diffraction/PowderPatternBackground.h"

#include <cmath>
#include <cstdio>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternFiles.h"
#include "diffraction/ScatteringData.h"
#include "numeric/CubicSpline.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

PowderPatternBackground::PowderPatternBackground() = default;

PowderPatternBackground::~PowderPatternBackground() = default;

const std::string& PowderPatternBackground::GetClassName() const {
  static const std::string name = "PowderPatternBackground";
  return name;
}

void PowderPatternBackground::SetParentPowderPattern(PowderPattern& parent) { mpParentPowderPattern = &parent; }

const CrystVector<float>& PowderPatternBackground::GetPowderPatternCalc() const {
  CalcPowderPattern();
  return mPowderPatternCalc;
}

void PowderPatternBackground::GetBraggLimits(const CrystVector<long>*& min, const CrystVector<long>*& max) const {
  min = nullptr;
  max = nullptr;
}

// The limit is only stored: the curve still covers the whole grid, whatever its value.
void PowderPatternBackground::SetMaxSinThetaOvLambda(const float max) { mMaxSinThetaOvLambda = max; }

void PowderPatternBackground::Prepare() {}

void PowderPatternBackground::GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                                           unsigned int& firstGroup) const {
  GetGeneGroupAllInOne(*this, obj, groupIndex, firstGroup);
}

void PowderPatternBackground::SetInterpolationModel(const int model) {
  if (model != kLinear && model != kSpline)
    throw QuillmarException("PowderPatternBackground::SetInterpolationModel(): unknown interpolation model " +
                            std::to_string(model) + " for " + GetName());
  mInterpolationModel = model;
  // The model shares the clock of the points, so the next CalcPowderPattern recomputes the curve.
  mClockBackgroundPoint.Click();
}

void PowderPatternBackground::ImportUserBackground(const std::string& fileName) {
  const BackgroundPoints points = ReadBackgroundPoints(fileName);
  SetInterpolationPoints(points.twoTheta, points.intensity);
  // SetInterpolationPoints can still throw, for instance on a repeated 2theta, so the model
  // changes only once the points are accepted. Its click of the clock covers this change too, as
  // no curve is computed in between.
  mInterpolationModel = kLinear;
  char message[64];
  std::snprintf(message, sizeof message, "Imported %ld background points", mNbBackgroundPoint);
  UserMessageHook(message);
  UpdateDisplay();
}

void PowderPatternBackground::SetInterpolationPoints(const CrystVector<float>& twoTheta,
                                                     const CrystVector<float>& intensity) {
  // The checks and the sort work on locals, so an exception leaves the old points and parameters
  // in place.
  const long nb = twoTheta.GetSize();
  if (intensity.GetSize() != nb)
    throw QuillmarException("PowderPatternBackground::SetInterpolationPoints(): " + std::to_string(nb) +
                            " 2theta values but " + std::to_string(intensity.GetSize()) + " intensities for " +
                            GetName());
  for (long i = 0; i < nb; ++i)
    if (!std::isfinite(twoTheta(i)) || !std::isfinite(intensity(i)))
      throw QuillmarException("PowderPatternBackground::SetInterpolationPoints(): point " + std::to_string(i) +
                              " is not a finite number in " + GetName());
  // The interpolation walks the points in increasing 2theta.
  const CrystVector<long> order = SortIndex(twoTheta);
  CrystVector<float> sortedTwoTheta(nb), sortedIntensity(nb);
  // With 2theta 0.5, 0.2, 0.3 the order is 1, 2, 0. Equal angles end up adjacent, so comparing
  // with the predecessor finds every duplicate; one let through would give a segment of zero width
  // and a division by zero.
  for (long i = 0; i < nb; ++i) {
    sortedTwoTheta(i) = twoTheta(order(i));
    sortedIntensity(i) = intensity(order(i));
    if (i > 0 && sortedTwoTheta(i) == sortedTwoTheta(i - 1))
      throw QuillmarException("PowderPatternBackground::SetInterpolationPoints(): two points at 2theta=" +
                              std::to_string(sortedTwoTheta(i) * 57.29577951308232) + " in " + GetName());
  }
  // The parameters point into the intensity vector: drop them before it moves.
  ResetParList();
  mNbBackgroundPoint = nb;
  mBackgroundPoint2Theta = std::move(sortedTwoTheta);
  mBackgroundPointIntensity = std::move(sortedIntensity);
  // Each parameter keeps the address of its intensity, so they are created only after the vector
  // has its final storage.
  CreateParameters();
  mClockBackgroundPoint.Click();
}

// Parameter numbers follow increasing 2theta, not the order in which the points were given.
void PowderPatternBackground::CreateParameters() {
  for (long i = 0; i < mNbBackgroundPoint; ++i) {
    RefinablePar par("Background_Point_" + std::to_string(i), &mBackgroundPointIntensity(i), 0, 1000,
                     gpRefParTypeScattDataBackground, 1, false, true, true, false, 1);
    par.SetDerivStep(0.001f);
    // Ties the parameter to the clock that CalcPowderPattern compares, so that a refined intensity
    // can make the curve out of date.
    par.AssignClock(mClockBackgroundPoint);
    AddPar(par);
  }
}

void PowderPatternBackground::CalcPowderPattern() const {
  if (mpParentPowderPattern == nullptr) return;
  const PowderPattern& parent = *mpParentPowderPattern;
  const long nb = static_cast<long>(parent.GetNbPoint());
  // The cached curve is kept only when strictly newer than both the points and the grid; equal
  // clocks count as stale.
  if (mClockPowderPatternCalc > mClockBackgroundPoint && mClockPowderPatternCalc > parent.GetClockPowderPatternPar() &&
      mPowderPatternCalc.GetSize() == nb)
    return;
  mPowderPatternCalc.Resize(nb);
  if (mNbBackgroundPoint == 0) {
    mPowderPatternCalc = 0.0f;
  } else if (mNbBackgroundPoint == 1) {
    // A single point gives a constant level. Both interpolators read the points at index 0 and 1,
    // so they need at least two.
    mPowderPatternCalc = mBackgroundPointIntensity(0);
  } else if (mInterpolationModel == kSpline && mNbBackgroundPoint > 2) {
    InterpolateSpline(parent.Get2ThetaMin(), parent.Get2ThetaStep(), nb);
  } else {
    // Two points under the spline model also come here: with both end slopes equal to that of the
    // only segment, the cubic would be the same straight line.
    InterpolateLinear(parent.Get2ThetaMin(), parent.Get2ThetaStep(), nb);
  }
  mClockPowderPatternCalc.Click();
}

// Straight segments between the points, the end segments extended beyond the
// first and last point. The uncorrected grid is used: the 2theta corrections
// move reflections, not the background.
void PowderPatternBackground::InterpolateLinear(const float tthMin, const float step, const long nb) const {
  const float* const tth = mBackgroundPoint2Theta.GetData();
  const float* const y = mBackgroundPointIntensity.GetData();
  const long last = mNbBackgroundPoint - 1;
  // Index of the right end of the current segment. It starts at 1 so that grid positions before
  // the first point use the first segment, stops at the last point, and only moves forward, which
  // relies on x increasing with i.
  long j = 1;
  for (long i = 0; i < nb; ++i) {
    const float x = tthMin + static_cast<float>(i) * step;
    // Several points may lie within one step of the grid.
    while (x >= tth[j] && j < last) ++j;
    const float x0 = tth[j - 1], x1 = tth[j];
    // Between (0.2, 10) and (0.4, 20), x = 0.25 gives (10 * 0.15 + 20 * 0.05) / 0.2 = 12.5. Past
    // the end, x = 0.5 makes the first weight negative and gives (-1 + 6) / 0.2 = 25, on the
    // extended line.
    mPowderPatternCalc(i) = (y[j - 1] * (x1 - x) + y[j] * (x - x0)) / (x1 - x0);
  }
}

// A cubic spline through the points, its end slopes those of the end segments;
// beyond the first and last point the end segments are extended, as for Linear.
void PowderPatternBackground::InterpolateSpline(const float tthMin, const float step, const long nb) const {
  const float* const tth = mBackgroundPoint2Theta.GetData();
  const float* const y = mBackgroundPointIntensity.GetData();
  const long last = mNbBackgroundPoint - 1;
  // The end slopes serve both as the spline's boundary conditions and as the slopes of the lines
  // outside the points, so the curve passes each end without a kink.
  const float slopeFirst = (y[1] - y[0]) / (tth[1] - tth[0]);
  const float slopeLast = (y[last] - y[last - 1]) / (tth[last] - tth[last - 1]);
  const CubicSpline spline(mBackgroundPoint2Theta, mBackgroundPointIntensity, slopeFirst, slopeLast);
  for (long i = 0; i < nb; ++i) {
    const float x = tthMin + static_cast<float>(i) * step;
    if (x < tth[0])
      mPowderPatternCalc(i) = y[0] + slopeFirst * (x - tth[0]);
    else if (x > tth[last])
      mPowderPatternCalc(i) = y[last] + slopeLast * (x - tth[last]);
    else
      mPowderPatternCalc(i) = spline(x);
  }
}

}  // namespace Quillmar
