#ifndef QUILLMAR_DIFFRACTION_OBSERVEDWEIGHTS_H
#define QUILLMAR_DIFFRACTION_OBSERVEDWEIGHTS_H

#include "numeric/CrystVector.h"

namespace Quillmar {

// The weights that imports give observed values (powder points and
// single-crystal reflections). Every weight is finite and not negative,
// however small the sigmas or intensities of a file: an infinite weight would
// make every agreement factor of the data set infinite or not a number.

// sigma(i) = sqrt(|obs(i)|).
CrystVector<float> SigmaFromObs(const CrystVector<float>& obs);

// 1 / variance, held to the largest float where the inverse is larger (a
// variance of 0 gives the largest float). variance must not be negative.
float WeightFromVariance(double variance);

// weight(i) = 1 / max(|sigma(i)|, f)^2 with the floor f = minRelativeSigma times
// the largest |sigma|, so that no point outweighs the noisiest one by more than
// 1/minRelativeSigma^2. When every sigma is 0 there is nothing to weigh by and
// every weight is 1. minRelativeSigma must be above 0.
CrystVector<float> WeightsFromSigma(const CrystVector<float>& sigma, float minRelativeSigma);

}  // namespace Quillmar

#endif
