#include "diffraction/ScatteringCorr.h"

#include <cmath>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"

namespace Quillmar {

ScatteringCorr::ScatteringCorr(const ScatteringData& data) : mpData(&data) {}

ScatteringCorr::~ScatteringCorr() = default;

const CrystVector<float>& ScatteringCorr::GetCorr() const {
  CalcCorr();
  return mCorr;
}

bool ScatteringCorr::IsNewerThanTheta() const {
  mpData->GetTheta();  // the angles first, so that their clock is current
  return mClockCorrCalc > mpData->GetClockTheta();
}

namespace {

// Fills `corr` with factor(theta) for every reflection of the list.
template <class Factor>
void FillFromTheta(const ScatteringData& data, CrystVector<float>& corr, Factor factor) {
  const CrystVector<float>& theta = data.GetTheta();
  const long n = data.GetNbRefl();
  corr.Resize(n);
  for (long i = 0; i < n; ++i) corr(i) = factor(theta(i));
}

}  // namespace

// ---- Lorentz ----------------------------------------------------------------

LorentzCorr::~LorentzCorr() = default;

const std::string& LorentzCorr::GetName() const { return GetClassName(); }

const std::string& LorentzCorr::GetClassName() const {
  static const std::string name = "LorentzCorr";
  return name;
}

void LorentzCorr::CalcCorr() const {
  if (IsNewerThanTheta()) return;
  FillFromTheta(*mpData, mCorr, [](float theta) { return 1 / std::sin(2 * theta); });
  mClockCorrCalc.Click();
}

// ---- Polarisation -------------------------------------------------------------

PolarizationCorr::~PolarizationCorr() = default;

const std::string& PolarizationCorr::GetName() const { return GetClassName(); }

const std::string& PolarizationCorr::GetClassName() const {
  static const std::string name = "PolarizationCorr";
  return name;
}

void PolarizationCorr::CalcCorr() const {
  const float f = mpData->GetRadiation().GetLinearPolarRate();
  const float a = (1 - f) / (1 + f);
  // "Not above" rather than "below": a fully polarised beam (A = 0) would
  // otherwise be recomputed at every request.
  if (IsNewerThanTheta() && std::fabs(mPolarAfactor - a) <= 1e-4f * mPolarAfactor) return;
  mPolarAfactor = a;
  // The scattered wave keeps the share of the beam polarised perpendicular to
  // the scattering plane whole and reduces the parallel share by cos(2 theta).
  FillFromTheta(*mpData, mCorr, [a](float theta) {
    const float cos2Theta = std::cos(2 * theta);
    return (1 + a * cos2Theta * cos2Theta) / (1 + a);
  });
  mClockCorrCalc.Click();
}

// ---- Slit aperture --------------------------------------------------------------

PowderSlitApertureCorr::~PowderSlitApertureCorr() = default;

const std::string& PowderSlitApertureCorr::GetName() const { return GetClassName(); }

const std::string& PowderSlitApertureCorr::GetClassName() const {
  static const std::string name = "PowderSlitApertureCorr";
  return name;
}

void PowderSlitApertureCorr::CalcCorr() const {
  if (IsNewerThanTheta()) return;
  FillFromTheta(*mpData, mCorr, [](float theta) { return 1 / std::sin(theta); });
  mClockCorrCalc.Click();
}

}  // namespace Quillmar
