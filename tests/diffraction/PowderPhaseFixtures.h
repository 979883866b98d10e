#ifndef QUILLMAR_TESTS_POWDERPHASEFIXTURES_H
#define QUILLMAR_TESTS_POWDERPHASEFIXTURES_H

// Crystals of real atoms and a powder pattern holding one crystalline phase of
// them, for the phase tests, the allocation test and the phase benchmark.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "tests/diffraction/DiffractionFixtures.h"
#include "tests/diffraction/PowderPatternFixtures.h"

namespace fixture {

constexpr float kDegree = 0.017453293f;

// The older name of Quietly, kept for the tests that call it.
template <class Call>
void Silently(const Call& call) {
  Quietly(call);
}

struct AtomSite {
  const char* element;
  float x, y, z;
};

inline std::unique_ptr<Quillmar::Crystal> MakeAtomCrystal(const float cell[6], const std::string& group,
                                                          const std::vector<AtomSite>& sites) {
  std::unique_ptr<Quillmar::Crystal> crystal;
  Quietly([&] {
    crystal = std::make_unique<Quillmar::Crystal>(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], group);
  });
  crystal->SetDynamicalOccupancyCorrection(0);
  std::vector<std::pair<std::string, Quillmar::ScatteringPowerAtom*>> powers;
  for (const AtomSite& site : sites) {
    Quillmar::ScatteringPowerAtom* power = nullptr;
    for (auto& known : powers)
      if (known.first == site.element) power = known.second;
    if (power == nullptr) {
      power = new Quillmar::ScatteringPowerAtom(site.element, site.element, 1.0f);
      crystal->AddScatteringPower(power);
      powers.emplace_back(site.element, power);
    }
    const std::string name = site.element + std::to_string(crystal->GetScattererCount());
    crystal->AddScatterer(new Quillmar::Atom(site.x, site.y, site.z, name, power));
  }
  return crystal;
}

// Rock salt, a = 5.64 Angstrom: well separated reflections.
inline std::unique_ptr<Quillmar::Crystal> MakeRockSalt() {
  const float cell[6] = {5.64f, 5.64f, 5.64f, 1.5707964f, 1.5707964f, 1.5707964f};
  return MakeAtomCrystal(cell, "Fm-3m", {{"Na", 0, 0, 0}, {"Cl", 0.5f, 0.5f, 0.5f}});
}

// An organic-sized molecule crystal: 17 atoms in P 21/c, about 400 reflections
// between 5 and 60 degrees with copper radiation.
inline std::unique_ptr<Quillmar::Crystal> MakeOrganic() {
  const float cell[6] = {9.0f, 11.0f, 14.5f, 1.5707964f, 100 * kDegree, 1.5707964f};
  std::vector<AtomSite> sites;
  for (int i = 0; i < 17; ++i) {
    const char* element = i < 12 ? "C" : (i < 15 ? "O" : "N");
    sites.push_back({element, 0.05f + 0.053f * i, 0.11f + 0.037f * ((i * 7) % 17), 0.08f + 0.029f * ((i * 5) % 17)});
  }
  return MakeAtomCrystal(cell, "P21/c", sites);
}

// A pattern that owns one phase of `crystal`, on the grid tthMin + i step
// (degrees), with Cu K-alpha1 unless told otherwise.
struct PowderSetup {
  std::unique_ptr<Quillmar::PowderPattern> pattern;
  Quillmar::PowderPatternDiffraction* phase = nullptr;

  PowderSetup(Quillmar::Crystal& crystal, float tthMinDegree, float stepDegree, long nbPoint,
              float wavelength = 1.5406f) {
    pattern = std::make_unique<Quillmar::PowderPattern>();
    pattern->SetWavelength(wavelength);
    pattern->SetPowderPatternPar(tthMinDegree * kDegree, stepDegree * kDegree, nbPoint);
    phase = new Quillmar::PowderPatternDiffraction;
    phase->SetCrystal(crystal);
    pattern->AddPowderPatternComponent(*phase);
    Quietly([&] { phase->Prepare(); });
  }
  const CrystVector<float>& Calc() const { return phase->GetPowderPatternCalc(); }
  float TwoTheta(long point) const {
    return pattern->Get2ThetaMin() + static_cast<float>(point) * pattern->Get2ThetaStep();
  }
};

// A pattern with something of everything a document holds: a tube, a zero
// shift, a background with a free and fixed points, a textured phase of
// `crystal`, an excluded region and observed data near the calculated ones.
inline std::unique_ptr<Quillmar::PowderPattern> MakeSamplePowderPattern(Quillmar::Crystal& crystal, long nbPoint) {
  auto pattern = std::make_unique<Quillmar::PowderPattern>();
  Quietly([&] {
    pattern->SetName("pattern <A>");
    pattern->SetWavelength("Cu", 0.45f);
    pattern->SetPowderPatternPar(8 * kDegree, 0.25f * kDegree, nbPoint);
    pattern->GetPar(0L).SetValue(0.01f * kDegree);
    auto* background = new Quillmar::PowderPatternBackground;
    background->SetName("background");
    background->SetInterpolationPoints(Vector({8 * kDegree, 30 * kDegree, 60 * kDegree}), Vector({40, 25, 10}));
    background->GetPar(1L).SetIsFixed(false);
    pattern->AddPowderPatternComponent(*background);
    auto* phase = new Quillmar::PowderPatternDiffraction;
    phase->SetName("phase");
    phase->SetCrystal(crystal);
    phase->GetTexture().AddPhase(0.3f, 0.8f, 1, 0, 1);
    pattern->AddPowderPatternComponent(*phase);
    pattern->AddExcludedRegion(20 * kDegree, 22 * kDegree);
    pattern->Prepare();
    CrystVector<float> obs(pattern->GetPowderPatternCalc());
    for (long i = 0; i < obs.GetSize(); ++i) obs(i) = 1.1f * obs(i) + 3 + static_cast<float>(i % 7);
    pattern->SetPowderPatternObs(obs);
  });
  return pattern;
}

}  // namespace fixture

#endif
