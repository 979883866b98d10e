#ifndef QUILLMAR_EXAMPLES_POWDEREXAMPLE_H
#define QUILLMAR_EXAMPLES_POWDEREXAMPLE_H

// What the powder examples share: a pattern made of a background and one
// crystalline phase, its profile, and parameters looked up by name.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crystal/Crystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refinable/QuillmarException.h"

namespace powder_example {

using namespace Quillmar;

constexpr float kDegree = static_cast<float>(M_PI / 180);

// Profile of the simulated pattern and starting profile for the real ones:
// FWHM^2 = U tan^2(theta) + V tan(theta) + W (radians^2), pseudo-Voigt mixing
// Eta0 + Eta1 * 2theta.
struct Profile {
  float u, v, w, eta0, eta1;
};

inline RefinablePar& ParNamed(RefinableObj& object, const std::string& name) {
  for (long i = 0; i < object.GetNbPar(); ++i)
    if (object.GetPar(i).GetName() == name) return object.GetPar(i);
  throw Quillmar::QuillmarException("no parameter " + name + " in " + object.GetName());
}

inline void SetProfile(PowderPatternDiffraction& phase, const Profile& profile) {
  ParNamed(phase, "U").SetValue(profile.u);
  ParNamed(phase, "V").SetValue(profile.v);
  ParNamed(phase, "W").SetValue(profile.w);
  ParNamed(phase, "Eta0").SetValue(profile.eta0);
  ParNamed(phase, "Eta1").SetValue(profile.eta1);
}

// A pattern holding a background and one phase of `crystal`.
struct PowderModel {
  std::unique_ptr<PowderPattern> pattern = std::make_unique<PowderPattern>();
  PowderPatternBackground* background = new PowderPatternBackground;
  PowderPatternDiffraction* phase = new PowderPatternDiffraction;

  PowderModel(Crystal& crystal, const std::string& name) {
    pattern->SetName(name);
    phase->SetCrystal(crystal);
    pattern->AddPowderPatternComponent(*background);
    pattern->AddPowderPatternComponent(*phase);
  }
  void SetBackground(const std::vector<std::pair<float, float>>& points) {
    CrystVector<float> tth(static_cast<long>(points.size())), intensity(static_cast<long>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
      tth(static_cast<long>(i)) = points[i].first * kDegree;
      intensity(static_cast<long>(i)) = points[i].second;
    }
    background->SetInterpolationPoints(tth, intensity);
  }
  // A background read off the observed pattern: the low tenth of the points
  // in each of `nbWindow` windows.
  void EstimateBackground(int nbWindow) {
    const CrystVector<float>& obs = pattern->GetPowderPatternObs();
    const long n = obs.GetSize();
    std::vector<std::pair<float, float>> points;
    for (int w = 0; w < nbWindow; ++w) {
      const long first = n * w / nbWindow, last = n * (w + 1) / nbWindow;
      std::vector<float> values(obs.GetData() + first, obs.GetData() + last);
      std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size()) / 10, values.end());
      const float tth = (pattern->Get2ThetaMin() + pattern->Get2ThetaStep() * (first + last) / 2.0f) / kDegree;
      points.emplace_back(tth, values[values.size() / 10]);
    }
    SetBackground(points);
  }
  float Rwp() { return pattern->GetCostFunctionValue(1); }
};

}  // namespace powder_example

#endif
