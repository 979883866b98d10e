#ifndef QUILLMAR_TESTS_DIRECTSUM_H
#define QUILLMAR_TESTS_DIRECTSUM_H

// The structure factor of one reflection summed directly, in double precision,
// over every equivalent position the space group lists (centring and inverted
// copies included) of every component: independent of the per-power caches,
// the centrosymmetric shortcut and the centring factors it checks.
#include <cmath>
#include <complex>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "diffraction/ScatteringData.h"

namespace fixture {

inline constexpr double kPi = 3.14159265358979;

struct Reference {
  std::complex<double> f;
  double bound;  // the largest |F| the atoms could give at this angle
};

// `factorOf(power, s)` gives (f + f' + i f'') x T of a power at sin(theta)/lambda s.
template <class FactorOf>
Reference DirectSum(const Quillmar::ScatteringData& data, const Quillmar::Crystal& crystal, long i,
                    const FactorOf& factorOf) {
  const double h = data.GetH()(i), k = data.GetK()(i), l = data.GetL()(i);
  const float s = data.GetSinThetaOvLambda()(i);
  const double globalBiso = data.GetPar(0).GetValue();
  const Quillmar::ScatteringComponentList& list = crystal.GetScatteringComponentList();
  Reference result{{0, 0}, 0};
  for (int c = 0; c < list.GetNbComponent(); ++c) {
    if (list(c).mpScattPow == nullptr) continue;
    const CrystMatrix<float> rows = crystal.GetSpaceGroup().ListSymmetricPositions(list(c).mX, list(c).mY, list(c).mZ);
    std::complex<double> geometric = 0;
    for (long r = 0; r < rows.GetNbRows(); ++r)
      geometric += std::polar(1.0, 2 * kPi * (h * rows(r, 0) + k * rows(r, 1) + l * rows(r, 2)));
    const std::complex<double> f = static_cast<double>(list(c).mOccupancy * list(c).mDynPopCorr) * factorOf(*list(c).mpScattPow, s);
    result.f += f * geometric;
    result.bound += std::abs(f) * static_cast<double>(rows.GetNbRows());
  }
  const double global = std::exp(-globalBiso * s * s);
  result.f *= global;
  result.bound *= global;
  return result;
}

// (f + f' + i f'') x T of an atomic power, from its own tables.
inline std::complex<double> AtomFactor(const Quillmar::ScatteringPower& p, float s, int radiationType, float wavelength) {
  const auto& power = dynamic_cast<const Quillmar::ScatteringPowerAtom&>(p);
  CrystVector<float> one(1);
  one(0) = s;
  float fPrime = 0, fSecond = 0;
  power.ResonantTerms(radiationType, wavelength, fPrime, fSecond);
  const std::complex<double> f(power.ScatteringFactors(one, radiationType)(0) + fPrime, fSecond);
  return f * static_cast<double>(power.TemperatureFactors(one)(0));
}

// Forbidden by a screw axis or glide plane, or by the lattice centring.
inline bool IsAbsent(const Quillmar::SpaceGroup& group, float h, float k, float l) {
  if (group.IsSystematicallyAbsent(h, k, l)) return true;
  const CrystMatrix<float> translations = group.ListLatticeTranslations();
  std::complex<double> centring = 0;
  for (long t = 0; t < translations.GetNbRows(); ++t)
    centring += std::polar(1.0, 2 * kPi * (h * translations(t, 0) + k * translations(t, 1) + l * translations(t, 2)));
  return std::abs(centring) < 1e-6;
}

inline std::complex<double> Calculated(const Quillmar::ScatteringData& data, long i) {
  return {data.GetFhklCalcReal()(i), data.GetFhklCalcImag()(i)};
}

}  // namespace fixture

#endif
