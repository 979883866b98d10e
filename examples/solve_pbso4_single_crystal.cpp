// Solves PbSO4 (anglesite, Pnma) from single-crystal intensities simulated from
// its known structure: the five atoms start at random positions and parallel
// tempering moves them until the calculated intensities match. At the end the
// program prints R and, for each atom, how far it landed from its true site,
// allowing for the symmetry of the group and its eight choices of origin.
//
//   solve_pbso4_single_crystal [seed] [trials]
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"

using namespace Quillmar;

namespace {

struct Site {
  const char* name;
  const char* element;
  float x, y, z;
};

// The known structure (the atoms of the PbSO4 CIF in the shared real data).
const Site kTrueSites[] = {
    {"Pb", "Pb", 0.188f, 0.25f, 0.167f}, {"S", "S", 0.063f, 0.25f, 0.686f},   {"O1", "O", -0.095f, 0.25f, 0.600f},
    {"O2", "O", 0.181f, 0.25f, 0.543f},  {"O3", "O", 0.085f, 0.026f, 0.806f},
};

float Wrapped(float d) { return d - std::round(d); }

// Distance in Angstrom from fractional point p to the nearest lattice copy of q.
float CellDistance(const Crystal& crystal, float px, float py, float pz, float qx, float qy, float qz) {
  float dx = Wrapped(px - qx), dy = Wrapped(py - qy), dz = Wrapped(pz - qz);
  crystal.FractionalToCartesian(dx, dy, dz);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The distance of each true site to the nearest symmetric copy of a found atom
// of the same element, for the origin shift that fits best overall.
std::vector<float> DistancesToTrueSites(const Crystal& crystal) {
  std::vector<float> best(std::size(kTrueSites), std::numeric_limits<float>::max());
  float bestTotal = std::numeric_limits<float>::max();
  for (int shift = 0; shift < 8; ++shift) {
    const float ox = (shift & 1) * 0.5f, oy = (shift >> 1 & 1) * 0.5f, oz = (shift >> 2 & 1) * 0.5f;
    std::vector<float> distances;
    float total = 0;
    for (const Site& site : kTrueSites) {
      float nearest = std::numeric_limits<float>::max();
      for (long i = 0; i < crystal.GetScattererCount(); ++i) {
        const Scatterer& atom = crystal.GetScatterer(i);
        if (std::string(atom.GetName()).rfind(site.element, 0) != 0) continue;
        const CrystMatrix<float> copies =
            crystal.GetSpaceGroup().ListSymmetricPositions(atom.GetX(), atom.GetY(), atom.GetZ());
        for (long c = 0; c < copies.GetNbRows(); ++c)
          nearest = std::min(nearest, CellDistance(crystal, copies(c, 0) + ox, copies(c, 1) + oy, copies(c, 2) + oz,
                                                   site.x, site.y, site.z));
      }
      distances.push_back(nearest);
      total += nearest;
    }
    if (total < bestTotal) bestTotal = total, best = distances;
  }
  return best;
}

// Observed data taken from the current structure: intensities with counting sigmas.
void SimulateObservedData(DiffractionDataSingleCrystal& data) {
  const long n = data.GetNbRefl();
  CrystVector<long> h(n), k(n), l(n);
  for (long i = 0; i < n; ++i) {
    h(i) = static_cast<long>(data.GetH()(i));
    k(i) = static_cast<long>(data.GetK()(i));
    l(i) = static_cast<long>(data.GetL()(i));
  }
  CrystVector<float> iobs(data.GetIcalc()), sigma(n);
  for (long i = 0; i < n; ++i) sigma(i) = std::sqrt(iobs(i)) + 1e-3f;
  data.SetHklIobsSigma(h, k, l, iobs, sigma);
  data.SetWeightToInvSigma2(1e-4f);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned int seed = argc > 1 ? static_cast<unsigned int>(std::strtoul(argv[1], nullptr, 10)) : 1234u;
  long nbTrial = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000000;
  const float right = static_cast<float>(M_PI / 2);

  try {
    Crystal crystal(8.480f, 5.398f, 6.958f, right, right, right, "Pnma");
    crystal.SetName("PbSO4");
    for (const Site& site : kTrueSites) {
      auto* power = new ScatteringPowerAtom(site.element + std::string("_power_") + site.name, site.element, 0.8f);
      crystal.AddScatteringPower(power);
      crystal.AddScatterer(new Atom(site.x, site.y, site.z, site.name, power));
    }

    DiffractionDataSingleCrystal data(crystal);
    data.SetName("PbSO4 simulated data");
    data.SetWavelength(0.71073f);
    data.GenHKLFullSpace(static_cast<float>(25 * M_PI / 180), true);
    SimulateObservedData(data);
    std::cout << data.GetNbRefl() << " simulated reflections up to sin(theta)/lambda = "
              << data.GetSinThetaOvLambda()(data.GetNbRefl() - 1) << std::endl;

    MonteCarloObj optimizer("PbSO4 single-crystal solution");
    optimizer.AddRefinableObj(crystal);
    optimizer.AddCostFunction(data, 0, 1.0f);
    QuillmarSeedRandom(seed);
    crystal.RandomizeConfiguration();
    std::cout << "Random start: R = " << data.GetCostFunctionValue(0) << std::endl;

    optimizer.Optimize(nbTrial, false, 0.01f);

    const float r = data.GetCostFunctionValue(0);
    std::cout << std::fixed << std::setprecision(4) << std::endl << "Final R = " << r << std::endl;
    const std::vector<float> distances = DistancesToTrueSites(crystal);
    bool solved = r < 0.05f;
    for (std::size_t i = 0; i < distances.size(); ++i) {
      std::cout << "  " << std::setw(3) << kTrueSites[i].name << ": " << distances[i] << " A from its true site"
                << std::endl;
      solved = solved && distances[i] < 0.2f;
    }
    std::cout << (solved ? "Solved." : "Not solved.") << std::endl;
    return solved ? 0 : 1;
  } catch (const QuillmarException&) {
    return 2;
  } catch (int) {
    return 2;
  }
}
