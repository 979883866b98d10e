#ifndef QUILLMAR_TESTS_DIFFRACTIONFIXTURES_H
#define QUILLMAR_TESTS_DIFFRACTIONFIXTURES_H

// Stand-ins for the reflection-list tests: a concrete reflection list that owns
// its radiation, and a scattering power with a simple, known form factor whose
// resonant terms scale with the wavelength. Scatterers are the crystal tests'
// one-point scatterers.
#include <cmath>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>

#include "crystal/Crystal.h"
#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "tests/crystal/CrystalFixtures.h"
#include "tests/support/CapturedOutput.h"

namespace fixture {

class TestScatteringData : public Quillmar::ScatteringData {
 public:
  TestScatteringData() = default;
  TestScatteringData(const TestScatteringData& old) : RefinableObj(), ScatteringData(old), mRadiation(old.mRadiation) {}
  ScatteringData* CreateCopy() const override { return new TestScatteringData(*this); }
  const Quillmar::Radiation& GetRadiation() const override { return mRadiation; }
  Quillmar::Radiation& GetRadiation() { return mRadiation; }

  // Exposed for the tests of the per-power caches.
  long NbPowerInUse() const { return mNbPower; }
  std::size_t NbGeometricArrays() const { return mGeomFhklRealPerPower.size(); }

 private:
  Quillmar::Radiation mRadiation;
};

// f(s) = f0 exp(-s^2/2), T(s) = exp(-Biso s^2), f' = fPrime x lambda,
// f'' = fSecond x lambda (so that a new wavelength shows in the result).
class GaussianPower : public Quillmar::ScatteringPower {
 public:
  GaussianPower(const std::string& name, float f0, float biso, float fPrime = 0, float fSecond = 0)
      : mF0(f0), mFPrime(fPrime), mFSecond(fSecond) {
    SetName(name);
    mBiso = biso;
  }
  float ScatteringFactorAt(float s) const { return mF0 * std::exp(-0.5f * s * s); }
  float TemperatureFactorAt(float s) const { return std::exp(-mBiso * s * s); }
  float FPrime(float wavelength) const { return mFPrime * wavelength; }
  float FSecond(float wavelength) const { return mFSecond * wavelength; }

  CrystVector<float> GetScatteringFactor(const Quillmar::ScatteringData& data) const override {
    ++mNbScatteringFactorCalls;
    const CrystVector<float>& s = data.GetSinThetaOvLambda();
    CrystVector<float> f(s.GetSize());
    for (long i = 0; i < s.GetSize(); ++i) f(i) = ScatteringFactorAt(s(i));
    return f;
  }
  float GetForwardScatteringFactor(int) const override { return mF0; }
  CrystVector<float> GetTemperatureFactor(const Quillmar::ScatteringData& data) const override {
    ++mNbTemperatureFactorCalls;
    const CrystVector<float>& s = data.GetSinThetaOvLambda();
    CrystVector<float> t(s.GetSize());
    for (long i = 0; i < s.GetSize(); ++i) t(i) = TemperatureFactorAt(s(i));
    return t;
  }
  CrystMatrix<float> GetResonantRealPart(const Quillmar::ScatteringData& data) const override {
    ++mNbResonantCalls;
    CrystMatrix<float> m(1, 1);
    m(0) = FPrime(data.GetWavelength()(0));
    return m;
  }
  CrystMatrix<float> GetResonantImagPart(const Quillmar::ScatteringData& data) const override {
    CrystMatrix<float> m(1, 1);
    m(0) = FSecond(data.GetWavelength()(0));
    return m;
  }
  float GetRadius() const override { return 1; }

  void SetResonant(float fPrime, float fSecond) {
    mFPrime = fPrime, mFSecond = fSecond;
    mClock.Click();
  }

  mutable int mNbScatteringFactorCalls = 0;
  mutable int mNbTemperatureFactorCalls = 0;
  mutable int mNbResonantCalls = 0;

 protected:
  void InitRefParList() override {}

 private:
  float mF0, mFPrime, mFSecond;
};

constexpr float kRightAngle = 1.5707964f;

// Runs a call with standard output silenced, its number format restored.
template <class Call>
void Quietly(const Call& call) {
  testsupport::WithStandardOutputCaptured(call);
}

// A cost function's value as an optimiser takes it: after Prepare().
inline float PreparedCost(Quillmar::RefinableObj& object, unsigned int id) {
  float cost = 0;
  Quietly([&] {
    object.Prepare();
    cost = object.GetCostFunctionValue(id);
  });
  return cost;
}

// A crystal without the dynamical occupancy correction unless asked.
inline std::unique_ptr<Quillmar::Crystal> MakeCrystal(float a, float b, float c, float alpha, float beta, float gamma,
                                                      const std::string& group, bool occupancyCorrection = false) {
  std::unique_ptr<Quillmar::Crystal> crystal;
  Quietly([&] { crystal = std::make_unique<Quillmar::Crystal>(a, b, c, alpha, beta, gamma, group); });
  crystal->SetDynamicalOccupancyCorrection(occupancyCorrection ? 1 : 0);
  return crystal;
}

// Neutrons of 1.5 A, or the X-rays of a copper tube.
inline void UseNeutronsOrCopperTube(TestScatteringData& data, int radiationType) {
  if (radiationType == Quillmar::RAD_NEUTRON) {
    data.GetRadiation().SetRadiationType(Quillmar::RAD_NEUTRON);
    data.GetRadiation().SetWavelength(1.5f);
  } else {
    data.GetRadiation().SetWavelength("Cu", 0.5f);
  }
}

// Every (h, k, l) with |h|, |k|, |l| <= n but (0, 0, 0), in a fixed order.
inline void SetHKLBox(Quillmar::ScatteringData& data, int n) {
  const long count = (2 * n + 1) * (2 * n + 1) * (2 * n + 1) - 1;
  CrystVector<float> h(count), k(count), l(count);
  long i = 0;
  for (int a = -n; a <= n; ++a)
    for (int b = -n; b <= n; ++b)
      for (int c = -n; c <= n; ++c) {
        if (a == 0 && b == 0 && c == 0) continue;
        h(i) = static_cast<float>(a), k(i) = static_cast<float>(b), l(i) = static_cast<float>(c);
        ++i;
      }
  data.SetHKL(h, k, l);
}

}  // namespace fixture

#endif
