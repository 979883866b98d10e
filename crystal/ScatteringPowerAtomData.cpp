// The reflection-list forms of the atomic scattering power: each hands the
// list's radiation type, sin(theta)/lambda and wavelength to the computation
// of ScatteringPowerAtom.
#include "crystal/ScatteringPowerAtom.h"

#include "diffraction/ScatteringData.h"

namespace Quillmar {

namespace {

CrystMatrix<float> OneByOne(float value) {
  CrystMatrix<float> matrix(1, 1);
  matrix(0, 0) = value;
  return matrix;
}

}  // namespace

CrystVector<float> ScatteringPowerAtom::GetScatteringFactor(const ScatteringData& data) const {
  return ScatteringFactors(data.GetSinThetaOvLambda(), data.GetRadiationType());
}

CrystVector<float> ScatteringPowerAtom::GetTemperatureFactor(const ScatteringData& data) const {
  return TemperatureFactors(data.GetSinThetaOvLambda());
}

CrystMatrix<float> ScatteringPowerAtom::GetResonantRealPart(const ScatteringData& data) const {
  float fPrime = 0, fSecond = 0;
  ResonantTerms(data.GetRadiationType(), data.GetWavelength()(0), fPrime, fSecond);
  return OneByOne(fPrime);
}

CrystMatrix<float> ScatteringPowerAtom::GetResonantImagPart(const ScatteringData& data) const {
  float fPrime = 0, fSecond = 0;
  ResonantTerms(data.GetRadiationType(), data.GetWavelength()(0), fPrime, fSecond);
  return OneByOne(fSecond);
}

}  // namespace Quillmar
