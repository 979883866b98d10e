#include "diffraction/ObservedWeights.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Quillmar {

CrystVector<float> SigmaFromObs(const CrystVector<float>& obs) {
  CrystVector<float> sigma(obs.GetSize());
  for (long i = 0; i < obs.GetSize(); ++i) sigma(i) = std::sqrt(std::fabs(obs(i)));
  return sigma;
}

float WeightFromVariance(const double variance) {
  constexpr double kLargest = FLT_MAX;
  return static_cast<float>(variance > 1 / kLargest ? 1 / variance : kLargest);
}

CrystVector<float> WeightsFromSigma(const CrystVector<float>& sigma, const float minRelativeSigma) {
  CrystVector<float> weight(sigma.GetSize());
  float largest = 0;
  for (const float s : sigma) largest = std::max(largest, std::fabs(s));
  if (largest == 0) {
    weight = 1.0f;
    return weight;
  }
  // The floor may underflow to 0 for sigmas near the smallest floats; the
  // square is taken in double so that it does not.
  const float floor = minRelativeSigma * largest;
  for (long i = 0; i < sigma.GetSize(); ++i) {
    const double s = std::max(std::fabs(sigma(i)), floor);
    weight(i) = WeightFromVariance(s * s);
  }
  return weight;
}

}  // namespace Quillmar
