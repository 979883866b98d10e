// Agreement of a powder pattern with its observed data: R and Rw over the
// selected points or over merged reflection intervals, the closed-form scale
// fits that make each smallest, and the cost functions built on them. One of
// these runs after every trial of an optimisation: nothing here allocates once
// the work vectors have their size.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "diffraction/AgreementSums.h"
#include "diffraction/ObservedWeights.h"
#include "diffraction/PowderPattern.h"

namespace Quillmar {

namespace {

// Sigmas are floored at this fraction of the largest, as the weights are.
constexpr float kMinRelativeSigma = 0.001f;
// A pivot smaller than this fraction of the largest normal-matrix element is
// taken as zero: the components cannot be told apart.
constexpr float kSingularPivot = 1e-6f;
// A fitted scale within this factor of the previous one corrects the calculated
// pattern in place: the corrected values then differ from a fresh sum by a few
// roundings of their own size.
constexpr float kLargestInPlaceScaleRatio = 1.25f;

// The normal equations of the scales of p components, row(a) giving the values
// of component a: M(a,b) = sum w c_a c_b and B(a) = sum w c_a (o - g), from
// sum(x, y, g) = {sum w x (y - g), sum w x^2} over the terms fitted.
template <class Row, class Sum>
void FillNormalEquations(CrystMatrix<float>& normal, CrystMatrix<float>& rhs, const long p, const float* obs,
                         const float* background, const Row& row, const Sum& sum) {
  for (long a = 0; a < p; ++a) {
    const ProjectionSums own = sum(row(a), obs, background);
    normal(a, a) = static_cast<float>(own.Square());
    rhs(a) = static_cast<float>(own.Cross());
    for (long b = a + 1; b < p; ++b) {
      const float coupling = static_cast<float>(sum(row(a), row(b), nullptr).Cross());
      normal(a, b) = coupling;
      normal(b, a) = coupling;
    }
  }
}

// Solves the p x p system held augmented in `work` (p rows of p + 1 columns),
// the solution into x. False, and x untouched, for a singular system.
bool SolveAugmented(CrystMatrix<float>& work, const long p, float* x) {
  float largest = 0;
  for (long i = 0; i < p * (p + 1); ++i) largest = std::max(largest, std::fabs(work(i)));
  if (!(largest > 0) || !std::isfinite(largest)) return false;
  for (long col = 0; col < p; ++col) {
    long pivot = col;
    for (long row = col + 1; row < p; ++row)
      if (std::fabs(work(row, col)) > std::fabs(work(pivot, col))) pivot = row;
    if (!(std::fabs(work(pivot, col)) > kSingularPivot * largest)) return false;
    for (long k = 0; k <= p; ++k) std::swap(work(col, k), work(pivot, k));
    for (long row = 0; row < p; ++row) {
      if (row == col) continue;
      const float factor = work(row, col) / work(col, col);
      for (long k = col; k <= p; ++k) work(row, k) -= factor * work(col, k);
    }
  }
  for (long a = 0; a < p; ++a) x[a] = work(a, p) / work(a, a);
  return true;
}

}  // namespace

// ---- Selected points ---------------------------------------------------------

long PowderPattern::NbComparablePoint() const {
  long nb = static_cast<long>(mNbPointUsed);
  nb = std::min(nb, mPowderPatternObs.GetSize());
  nb = std::min(nb, mPowderPatternObsSigma.GetSize());
  nb = std::min(nb, mPowderPatternWeight.GetSize());
  for (long j = 0; j < mPowderPatternComponentRegistry.GetNb(); ++j)
    nb = std::min(nb, mPowderPatternComponentRegistry.GetObj(j).GetLastPowderPatternCalc().GetSize());
  return std::max(nb, 0L);
}

void PowderPattern::UpdateSelectedPoints() const {
  const long limit = NbComparablePoint();
  if (limit == mSelectedPointLimit && mClockSelectedPoints > mClockExcludedRegions &&
      mClockSelectedPoints > mClockPowderPatternPar)
    return;
  const long nbRegion = mExcludedRegionMin2Theta.GetSize();
  mSelectedPointRanges.Resize(2 * (nbRegion + 1));
  long nbRange = 0;
  long cursor = 0;  // first point not yet placed in a range or a region
  // Regions are sorted by lower bound, so one pass builds the gaps of their union.
  for (long r = 0; r < nbRegion && cursor < limit; ++r) {
    const long lo = SaturatedGridIndex(std::floor((double{mExcludedRegionMin2Theta(r)} - m2ThetaMin) / m2ThetaStep));
    const long hi = SaturatedGridIndex(std::ceil((double{mExcludedRegionMax2Theta(r)} - m2ThetaMin) / m2ThetaStep));
    if (lo > cursor) {
      mSelectedPointRanges(2 * nbRange) = cursor;
      mSelectedPointRanges(2 * nbRange + 1) = std::min(lo, limit);
      ++nbRange;
    }
    cursor = std::max(cursor, hi);
  }
  if (cursor < limit) {
    mSelectedPointRanges(2 * nbRange) = cursor;
    mSelectedPointRanges(2 * nbRange + 1) = limit;
    ++nbRange;
  }
  mNbSelectedPointRange = nbRange;
  mSelectedPointLimit = limit;
  mClockSelectedPoints.Click();
}

// ---- R factors -----------------------------------------------------------------

float PowderPattern::R() const {
  CalcPowderPattern();
  return RFromPoints(false);
}

float PowderPattern::Rw() const {
  CalcPowderPattern();
  return RFromPoints(true);
}

float PowderPattern::RFromPoints(const bool weighted) const {
  UpdateSelectedPoints();
  const float* const c = mPowderPatternCalc.GetData();
  const float* const o = mPowderPatternObs.GetData();
  const float* const w = weighted ? mPowderPatternWeight.GetData() : nullptr;
  ResidualSums sums;
  for (long r = 0; r < mNbSelectedPointRange; ++r) {
    const long first = mSelectedPointRanges(2 * r), end = mSelectedPointRanges(2 * r + 1);
    sums += SumResiduals(c + first, o + first, w ? w + first : nullptr, end - first);
  }
  return sums.RFactor();
}

void PowderPattern::SumOverIntervals(const CrystVector<float>& v, float* sums) const {
  const float* const x = v.GetData();
  for (long k = 0; k < mIntegratedPatternMin.GetSize(); ++k) {
    double sum = 0;
    for (long i = mIntegratedPatternMin(k); i <= mIntegratedPatternMax(k); ++i) sum += x[i];
    sums[k] = static_cast<float>(sum);
  }
}

float PowderPattern::IntegratedR() const {
  CalcPowderPattern();
  PrepareIntegratedRfactor();
  return RFromIntervals(false);
}

float PowderPattern::IntegratedRw() const {
  CalcPowderPattern();
  PrepareIntegratedRfactor();
  return RFromIntervals(true);
}

float PowderPattern::RFromIntervals(const bool weighted) const {
  const long nb = mIntegratedPatternMin.GetSize();
  mIntegratedCalc.Resize(nb);
  SumOverIntervals(mPowderPatternCalc, mIntegratedCalc.GetData());
  return SumResiduals(mIntegratedCalc.GetData(), mIntegratedObs.GetData(),
                      weighted ? mIntegratedWeight.GetData() : nullptr, nb)
      .RFactor();
}

// ---- Integration intervals ---------------------------------------------------

bool PowderPattern::IntegrationIntervalsAreStale() const {
  bool stale = false;
  for (long j = 0; j < mPowderPatternComponentRegistry.GetNb(); ++j) {
    const PowderPatternComponent& component = mPowderPatternComponentRegistry.GetObj(j);
    const CrystVector<long>* min = nullptr;
    const CrystVector<long>* max = nullptr;
    component.GetBraggLimits(min, max);
    if (component.GetClockBraggLimits() > mClockIntegratedFactorsPrep) stale = true;
  }
  CalcNbPointUsed();
  // The regions are cut out at their corrected positions.
  return stale || mClockNbPointUsed > mClockIntegratedFactorsPrep ||
         mClockExcludedRegions > mClockIntegratedFactorsPrep ||
         mClockPowderPattern2ThetaCorr > mClockIntegratedFactorsPrep;
}

// Intervals are clipped to the used points; those wholly outside are dropped.
void PowderPattern::ClipIntegrationIntervals(CrystVector<long>& first, CrystVector<long>& last,
                                             CrystVector<bool>& dropped, const long nbUsed) const {
  for (long j = 0; j < first.GetSize(); ++j) {
    if (first(j) < 0) first(j) = 0;
    if (last(j) >= nbUsed) last(j) = nbUsed - 1;
    dropped(j) = first(j) >= nbUsed || last(j) < 0;
  }
}

// Overlapping intervals are split halfway; an interval swallowed by the one
// before it is dropped.
void PowderPattern::MergeIntegrationIntervals(CrystVector<long>& first, CrystVector<long>& last,
                                              CrystVector<bool>& dropped) const {
  const long nb = first.GetSize();
  for (long j = 0; j + 1 < nb; ++j) {
    if (dropped(j)) continue;
    if (last(j) >= first(j + 1)) last(j) = (last(j) + first(j + 1)) / 2;
    for (long k = 1; j + k < nb && first(j + k) < last(j); ++k) {
      first(j + k) = last(j) + 1;
      if (first(j + k) > last(j + k)) dropped(j + k) = true;
    }
    if (first(j) > last(j)) dropped(j) = true;
  }
}

namespace {

// Removes the dropped intervals, keeping the order; none is marked afterwards.
void CompactIntervals(CrystVector<long>& first, CrystVector<long>& last, CrystVector<bool>& dropped) {
  long kept = 0;
  for (long i = 0; i < first.GetSize(); ++i) {
    if (dropped(i)) continue;
    first(kept) = first(i);
    last(kept) = last(i);
    ++kept;
  }
  first.ResizeAndPreserve(kept);
  last.ResizeAndPreserve(kept);
  dropped.Resize(kept);
  dropped = false;
}

}  // namespace

// Each excluded region, at its corrected position, removes the intervals inside
// it and trims those that cross one of its bounds.
void PowderPattern::CutExcludedRegionsFromIntervals(CrystVector<long>& first, CrystVector<long>& last,
                                                    CrystVector<bool>& dropped) const {
  const long nb = first.GetSize();
  if (nb == 0) return;
  long current = 0;
  for (long r = 0; r < mExcludedRegionMin2Theta.GetSize(); ++r) {
    const long a = Get2ThetaCorrPixel(mExcludedRegionMin2Theta(r));
    const long b = Get2ThetaCorrPixel(mExcludedRegionMax2Theta(r));
    while (current > 0 && last(current) >= a) --current;
    while (last(current) < a)
      if (++current == nb) return;
    while (first(current) < b) {
      if (first(current) > a && last(current) < b)
        dropped(current) = true;
      else if (first(current) < a && last(current) < b)
        last(current) = a;
      else if (first(current) > a && last(current) > b)
        first(current) = b;
      if (current == nb - 1) break;
      ++current;
    }
  }
}

void PowderPattern::PrepareIntegratedRfactor() const {
  if (!IntegrationIntervalsAreStale()) return;
  // The intervals are clipped to the points the components have computed.
  CalcPowderPattern();
  long nb = 0;
  for (long j = 0; j < mPowderPatternComponentRegistry.GetNb(); ++j) {
    const CrystVector<long>* min = nullptr;
    const CrystVector<long>* max = nullptr;
    mPowderPatternComponentRegistry.GetObj(j).GetBraggLimits(min, max);
    if (min != nullptr && max != nullptr) nb += std::min(min->GetSize(), max->GetSize());
  }
  CrystVector<long> firstUnsorted(nb), lastUnsorted(nb);
  long k = 0;
  for (long j = 0; j < mPowderPatternComponentRegistry.GetNb(); ++j) {
    const CrystVector<long>* min = nullptr;
    const CrystVector<long>* max = nullptr;
    mPowderPatternComponentRegistry.GetObj(j).GetBraggLimits(min, max);
    if (min == nullptr || max == nullptr) continue;
    for (long i = 0; i < std::min(min->GetSize(), max->GetSize()); ++i, ++k) {
      firstUnsorted(k) = (*min)(i);
      lastUnsorted(k) = (*max)(i);
    }
  }
  const CrystVector<long> order = SortIndex(firstUnsorted);
  CrystVector<long> first(nb), last(nb);
  for (long i = 0; i < nb; ++i) {
    first(i) = firstUnsorted(order(i));
    last(i) = lastUnsorted(order(i));
  }
  CrystVector<bool> dropped(nb);
  ClipIntegrationIntervals(first, last, dropped, NbComparablePoint());
  CompactIntervals(first, last, dropped);
  MergeIntegrationIntervals(first, last, dropped);
  CompactIntervals(first, last, dropped);
  CutExcludedRegionsFromIntervals(first, last, dropped);
  CompactIntervals(first, last, dropped);
  const long nbKept = first.GetSize();
  mIntegratedPatternMin = std::move(first);
  mIntegratedPatternMax = std::move(last);
  mIntegratedObs.Resize(nbKept);
  SumOverIntervals(mPowderPatternObs, mIntegratedObs.GetData());
  // The weights use the same floored sigmas as the point weights; with no sigma
  // at all every point weighs 1, so each interval weighs 1 / its point count.
  float largestSigma = 0;
  for (const float s : mPowderPatternObsSigma) largestSigma = std::max(largestSigma, std::fabs(s));
  const float floor = kMinRelativeSigma * largestSigma;
  mIntegratedWeight.Resize(nbKept);
  for (long i = 0; i < nbKept; ++i) {
    double variance = 0;
    for (long p = mIntegratedPatternMin(i); p <= mIntegratedPatternMax(i); ++p) {
      const double s = largestSigma > 0 ? std::max(std::fabs(mPowderPatternObsSigma(p)), floor) : 1.0f;
      variance += s * s;
    }
    // Sigmas so small that the inverse overflows must not weigh infinitely.
    mIntegratedWeight(i) = WeightFromVariance(variance);
  }
  mClockIntegratedFactorsPrep.Click();
}

// ---- Scale fits ----------------------------------------------------------------

long PowderPattern::ListScalableComponents() {
  long p = 0;
  for (long j = 0; j < mPowderPatternComponentRegistry.GetNb(); ++j)
    if (mPowderPatternComponentRegistry.GetObj(j).IsScalable()) ++p;
  mScalableComponentIndex.Resize(p);
  for (long j = 0, a = 0; j < mPowderPatternComponentRegistry.GetNb(); ++j)
    if (mPowderPatternComponentRegistry.GetObj(j).IsScalable()) mScalableComponentIndex(a++) = static_cast<int>(j);
  mFitScaleFactorM.Resize(p, p);
  mFitScaleFactorB.Resize(p, 1);
  mFitScaleFactorX.Resize(p, 1);
  return p;
}

// The normal equations over the selected points, the background (when there is
// one) taken out of the observed values rather than refitted.
void PowderPattern::BuildPointNormalEquations(const bool weighted) {
  UpdateSelectedPoints();
  const float* const w = weighted ? mPowderPatternWeight.GetData() : nullptr;
  const bool hasBackground = mPowderPatternBackgroundCalc.GetSize() > 1;
  const auto row = [this](long a) {
    return mPowderPatternComponentRegistry.GetObj(mScalableComponentIndex(a)).GetLastPowderPatternCalc().GetData();
  };
  const auto sum = [&](const float* x, const float* y, const float* g) {
    ProjectionSums sums;
    for (long r = 0; r < mNbSelectedPointRange; ++r) {
      const long first = mSelectedPointRanges(2 * r), end = mSelectedPointRanges(2 * r + 1);
      sums += SumProjections(x + first, y + first, g ? g + first : nullptr, w ? w + first : nullptr, end - first);
    }
    return sums;
  };
  FillNormalEquations(mFitScaleFactorM, mFitScaleFactorB, mScalableComponentIndex.GetSize(),
                      mPowderPatternObs.GetData(), hasBackground ? mPowderPatternBackgroundCalc.GetData() : nullptr,
                      row, sum);
}

// The same over the merged intervals, with each component's interval sums.
void PowderPattern::BuildIntegratedNormalEquations(const bool weighted) {
  const long p = mScalableComponentIndex.GetSize();
  const long nb = mIntegratedPatternMin.GetSize();
  mIntegratedComponentCalc.Resize(p, nb);
  for (long a = 0; a < p; ++a)
    SumOverIntervals(mPowderPatternComponentRegistry.GetObj(mScalableComponentIndex(a)).GetLastPowderPatternCalc(),
                     mIntegratedComponentCalc.GetData() + a * nb);
  const bool hasBackground = mPowderPatternBackgroundCalc.GetSize() > 1;
  if (hasBackground) {
    mIntegratedBackground.Resize(nb);
    SumOverIntervals(mPowderPatternBackgroundCalc, mIntegratedBackground.GetData());
  }
  const float* const w = weighted ? mIntegratedWeight.GetData() : nullptr;
  const auto row = [&](long a) { return mIntegratedComponentCalc.GetData() + a * nb; };
  const auto sum = [&](const float* x, const float* y, const float* g) { return SumProjections(x, y, g, w, nb); };
  FillNormalEquations(mFitScaleFactorM, mFitScaleFactorB, p, mIntegratedObs.GetData(),
                      hasBackground ? mIntegratedBackground.GetData() : nullptr, row, sum);
}

// Solves the normal equations and moves each scale there. A singular system
// keeps every scale; a fitted scale that is not a positive number keeps its own.
//
// From one trial to the next the scales barely move, and the calculated pattern
// is corrected in place, calc += (new - old) x component, rather than summed
// again. That keeps the pattern to its own rounding only while the old one was
// about as large as the new: a phase added at scale 1 may reach 5e8 counts
// where the fitted one has 1e4, and the pattern corrected from it would come in
// steps of 32 counts, its background and peak shapes lost. A scale that moves
// by more than a small factor has the pattern summed afresh.
void PowderPattern::ApplyFittedScales() {
  const long p = mScalableComponentIndex.GetSize();
  if (p == 1) {
    mFitScaleFactorX(0) = mFitScaleFactorB(0) / mFitScaleFactorM(0, 0);
  } else {
    mFitScaleFactorWork.Resize(p, p + 1);
    for (long a = 0; a < p; ++a) {
      for (long b = 0; b < p; ++b) mFitScaleFactorWork(a, b) = mFitScaleFactorM(a, b);
      mFitScaleFactorWork(a, p) = mFitScaleFactorB(a);
    }
    if (!SolveAugmented(mFitScaleFactorWork, p, mFitScaleFactorX.GetData())) return;
  }
  const auto accepted = [this](long a) {
    const float fitted = mFitScaleFactorX(a);
    return fitted > 0 && std::isfinite(fitted);
  };
  bool correctInPlace = true;
  for (long a = 0; a < p; ++a) {
    if (!accepted(a)) continue;
    const float ratio = mFitScaleFactorX(a) / mScaleFactor(mScalableComponentIndex(a));
    if (!(ratio <= kLargestInPlaceScaleRatio && ratio >= 1 / kLargestInPlaceScaleRatio)) correctInPlace = false;
  }
  const long used = std::min(static_cast<long>(mNbPointUsed), mPowderPatternCalc.GetSize());
  float* const calc = mPowderPatternCalc.GetData();
  for (long a = 0; a < p; ++a) {
    if (!accepted(a)) continue;
    const long j = mScalableComponentIndex(a);
    const float fitted = mFitScaleFactorX(a);
    if (correctInPlace) {
      const CrystVector<float>& component = mPowderPatternComponentRegistry.GetObj(j).GetLastPowderPatternCalc();
      AddScaled(calc, component.GetData(), fitted - mScaleFactor(j), std::min(used, component.GetSize()));
    }
    mScaleFactor(j) = fitted;
  }
  mClockScaleFactor.Click();
  if (correctInPlace)
    mClockPowderPatternCalc.Click();
  else
    SumComponents();
}

void PowderPattern::FitScaleFactorForR() { FitScaleFactors(false, false); }

void PowderPattern::FitScaleFactorForRw() { FitScaleFactors(false, true); }

void PowderPattern::FitScaleFactorForIntegratedR() { FitScaleFactors(true, false); }

void PowderPattern::FitScaleFactorForIntegratedRw() { FitScaleFactors(true, true); }

void PowderPattern::FitScaleFactors(const bool integrated, const bool weighted) {
  CalcPowderPattern();
  if (integrated) PrepareIntegratedRfactor();
  if (ListScalableComponents() == 0) return;
  if (integrated)
    BuildIntegratedNormalEquations(weighted);
  else
    BuildPointNormalEquations(weighted);
  ApplyFittedScales();
}

// ---- Cost functions and least squares ----------------------------------------

namespace {

const std::string& CostFunctionName(const unsigned int id) {
  static const std::string names[] = {"Best R", "Best Rw", "Best R, integrated", "Best Rw,integrated"};
  return names[id];
}

const std::string& CostFunctionDescription(const unsigned int id) {
  static const std::string descriptions[] = {
      "unweighted R-factor (best scale)", "weigthed R-factor (best scale)",
      "unweighted R-factor (best scale), integrated", "weigthed R-factor (best scale), integrated"};
  return descriptions[id];
}

}  // namespace

unsigned int PowderPattern::GetNbCostFunction() const { return 4; }

const std::string& PowderPattern::GetCostFunctionName(const unsigned int id) const {
  if (id >= 4) return RefinableObj::GetCostFunctionName(id);
  return CostFunctionName(id);
}

const std::string& PowderPattern::GetCostFunctionDescription(const unsigned int id) const {
  if (id >= 4) return RefinableObj::GetCostFunctionDescription(id);
  return CostFunctionDescription(id);
}

float PowderPattern::GetCostFunctionValue(const unsigned int id) {
  switch (id) {
    // Each fit leaves the pattern computed and corrected: R reads it as it is.
    case 0:
      FitScaleFactorForR();
      return RFromPoints(false);
    case 1:
      FitScaleFactorForRw();
      return RFromPoints(true);
    case 2:
      FitScaleFactorForIntegratedR();
      return RFromIntervals(false);
    case 3:
      FitScaleFactorForIntegratedRw();
      return RFromIntervals(true);
    default:
      std::cout << "RefinableObj::GetCostFunctionValue(): Not Found !" << std::endl;
      throw 0;
  }
}

unsigned int PowderPattern::GetNbLSQFunction() const { return 1; }

const CrystVector<float>& PowderPattern::GetLSQCalc(unsigned int) const { return GetPowderPatternCalc(); }

const CrystVector<float>& PowderPattern::GetLSQObs(unsigned int) const { return mPowderPatternObs; }

const CrystVector<float>& PowderPattern::GetLSQWeight(unsigned int) const { return mPowderPatternWeight; }

}  // namespace Quillmar
