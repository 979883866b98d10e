#ifndef QUILLMAR_TESTS_POWDERPATTERNFIXTURES_H
#define QUILLMAR_TESTS_POWDERPATTERNFIXTURES_H

// Stand-ins for the powder pattern tests: a scalable component whose pattern
// and integration intervals the test writes by hand, and small builders of
// patterns and profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "numeric/CrystVector.h"

namespace fixture {

inline constexpr float kDegToRad = 0.017453292519943295f;

// A phase as the pattern sees it: scalable, with a calculated pattern and
// Bragg limits set by the test. Each change clicks the matching clock.
class StandInPhase : public Quillmar::PowderPatternComponent {
 public:
  explicit StandInPhase(const std::string& name, bool scalable = true) {
    SetName(name);
    mIsScalable = scalable;
  }
  void SetParentPowderPattern(Quillmar::PowderPattern& parent) override { mpParentPowderPattern = &parent; }
  const CrystVector<float>& GetPowderPatternCalc() const override {
    CalcPowderPattern();
    return mPowderPatternCalc;
  }
  void CalcPowderPattern() const override { ++mNbCalc; }
  void GetBraggLimits(const CrystVector<long>*& min, const CrystVector<long>*& max) const override {
    min = mHasLimits ? &mMin : nullptr;
    max = mHasLimits ? &mMax : nullptr;
  }
  void SetMaxSinThetaOvLambda(float max) override { mMaxSinThetaOvLambda = max; }
  void Prepare() override { ++mNbPrepare; }

  void SetPattern(const CrystVector<float>& values) {
    mPowderPatternCalc = values;
    mClockPowderPatternCalc.Click();
  }
  void SetLimits(const CrystVector<long>& min, const CrystVector<long>& max) {
    mMin = min;
    mMax = max;
    mHasLimits = true;
    mClockBraggLimits.Click();
  }

  mutable int mNbCalc = 0;
  int mNbPrepare = 0;
  float mMaxSinThetaOvLambda = 0;

 private:
  bool mHasLimits = false;
  CrystVector<long> mMin, mMax;
};

inline CrystVector<float> Vector(std::initializer_list<float> values) {
  CrystVector<float> v(static_cast<long>(values.size()));
  long i = 0;
  for (const float x : values) v(i++) = x;
  return v;
}

inline CrystVector<long> Indices(std::initializer_list<long> values) {
  CrystVector<long> v(static_cast<long>(values.size()));
  long i = 0;
  for (const long x : values) v(i++) = x;
  return v;
}

// A Gaussian peak of the given height and width (points) at point `centre` on n points.
inline CrystVector<float> Peak(long n, float centre, float width, float height = 100) {
  CrystVector<float> v(n);
  for (long i = 0; i < n; ++i) v(i) = height * std::exp(-0.5f * (i - centre) * (i - centre) / (width * width));
  return v;
}

// A pattern of n points from min by step (degrees) with observed values obs.
inline std::unique_ptr<Quillmar::PowderPattern> MakePattern(float minDeg, float stepDeg, const CrystVector<float>& obs) {
  auto pattern = std::make_unique<Quillmar::PowderPattern>();
  pattern->SetPowderPatternPar(minDeg * kDegToRad, stepDeg * kDegToRad, obs.GetSize());
  testing::internal::CaptureStdout();
  pattern->SetPowderPatternObs(obs);
  testing::internal::GetCapturedStdout();
  return pattern;
}

// The stand-in, added to the pattern (which then owns it).
inline StandInPhase& AddPhase(Quillmar::PowderPattern& pattern, const std::string& name,
                              const CrystVector<float>& values, bool scalable = true) {
  auto* phase = new StandInPhase(name, scalable);
  phase->SetPattern(values);
  pattern.AddPowderPatternComponent(*phase);
  return *phase;
}

}  // namespace fixture

#endif
