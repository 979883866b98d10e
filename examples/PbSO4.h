#ifndef QUILLMAR_EXAMPLES_PBSO4_H
#define QUILLMAR_EXAMPLES_PBSO4_H

// PbSO4 (anglesite, Pnma) for the worked examples: the known structure, and
// how far the atoms of a solution lie from it.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "ExampleSupport.h"

namespace pbso4 {

struct Site {
  const char* name;
  const char* element;
  float x, y, z;
};

// The atoms of the PbSO4 CIF in the shared real data.
inline const Site kTrueSites[] = {
    {"Pb", "Pb", 0.188f, 0.25f, 0.167f}, {"S", "S", 0.063f, 0.25f, 0.686f},   {"O1", "O", -0.095f, 0.25f, 0.600f},
    {"O2", "O", 0.181f, 0.25f, 0.543f},  {"O3", "O", 0.085f, 0.026f, 0.806f},
};

inline std::vector<std::string> SiteNames() {
  std::vector<std::string> names;
  for (const Site& site : kTrueSites) names.push_back(site.name);
  return names;
}

inline std::unique_ptr<Quillmar::Crystal> MakeCrystal() {
  const float right = static_cast<float>(M_PI / 2);
  auto crystal = std::make_unique<Quillmar::Crystal>(8.480f, 5.398f, 6.958f, right, right, right, "Pnma");
  crystal->SetName("PbSO4");
  for (const Site& site : kTrueSites) {
    auto* power =
        new Quillmar::ScatteringPowerAtom(site.element + std::string("_power_") + site.name, site.element, 0.8f);
    crystal->AddScatteringPower(power);
    crystal->AddScatterer(new Quillmar::Atom(site.x, site.y, site.z, site.name, power));
  }
  return crystal;
}

// The distance of each true site to the nearest symmetric copy of a found atom
// of the same element, for the origin shift (one of the eight of Pnma) that
// fits best overall.
inline std::vector<float> DistancesToTrueSites(const Quillmar::Crystal& crystal) {
  std::vector<float> best(std::size(kTrueSites), std::numeric_limits<float>::max());
  float bestTotal = std::numeric_limits<float>::max();
  for (int shift = 0; shift < 8; ++shift) {
    const float ox = (shift & 1) * 0.5f, oy = (shift >> 1 & 1) * 0.5f, oz = (shift >> 2 & 1) * 0.5f;
    std::vector<float> distances;
    float total = 0;
    for (const Site& site : kTrueSites) {
      float nearest = std::numeric_limits<float>::max();
      for (long i = 0; i < crystal.GetScattererCount(); ++i) {
        const Quillmar::Scatterer& atom = crystal.GetScatterer(i);
        if (std::string(atom.GetName()).rfind(site.element, 0) != 0) continue;
        const CrystMatrix<float> copies =
            crystal.GetSpaceGroup().ListSymmetricPositions(atom.GetX(), atom.GetY(), atom.GetZ());
        for (long c = 0; c < copies.GetNbRows(); ++c)
          nearest = std::min(nearest, examples::CellDistance(crystal, copies(c, 0) + ox, copies(c, 1) + oy, copies(c, 2) + oz,
                                                   site.x, site.y, site.z));
      }
      distances.push_back(nearest);
      total += nearest;
    }
    if (total < bestTotal) bestTotal = total, best = distances;
  }
  return best;
}

}  // namespace pbso4

#endif
