// Solves aminoquinoline (C9H8N2) in P 21/c from an X-ray powder pattern
// simulated from its own structure. The molecule is read from a Fenske-Hall
// Z-matrix file written by Open Babel and moves as one body: its bond lengths,
// bond angles and ring dihedrals stay as read, while its position, its
// orientation and the two torsions of its amino hydrogens are free. Parallel
// tempering starts them at random and moves them until the calculated pattern
// matches. At the end the program prints Rwp and, for each atom, how far it
// landed from its true site (allowing for the symmetry of the group and its
// eight choices of origin).
//
//   solve_molecule_powder [seed] [trials] [Fenske-Hall file]
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ExampleSupport.h"
#include "PowderExample.h"
#include "crystal/Crystal.h"
#include "crystal/ZScatterer.h"
#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"
#include "refinable/RefinablePar.h"

using namespace Quillmar;
using namespace powder_example;

namespace {

// The true structure: a cell of 833 A^3 (four molecules, 1.15 g/cm^3) and a
// position and orientation at which no two molecules come closer than 3.3 A
// between heavy atoms, 2.6 A between a hydrogen and a heavy atom and 2.2 A
// between hydrogens.
struct Placement {
  float x, y, z, phi, chi, psi;
};
constexpr Placement kTruePlacement = {0.3072f, 0.7035f, 0.2108f, 0.9505f, 2.2823f, 3.3135f};

std::unique_ptr<Crystal> MakeCrystal() {
  auto crystal = std::make_unique<Crystal>(7.6f, 10.0f, 11.2f, 90 * kDegree, 102 * kDegree, 90 * kDegree, "P21/c");
  crystal->SetName("aminoquinoline");
  return crystal;
}

ZScatterer& AddMolecule(Crystal& crystal, const std::string& fileName) {
  const Placement& p = kTruePlacement;
  auto* molecule = new ZScatterer("aminoquinoline", crystal, p.x, p.y, p.z, p.phi, p.chi, p.psi);
  crystal.AddScatterer(molecule);
  std::ifstream file(fileName);
  if (!file.is_open()) throw QuillmarException("solve_molecule_powder: cannot open " + fileName);
  molecule->ImportFenskeHallZMatrix(file, fileName);
  return *molecule;
}

// The Z-atoms of the hydrogens bonded to a nitrogen, whose dihedral angles are
// the torsions of the amino group (the ring nitrogen carries none).
std::vector<long> AminoHydrogens(const ZScatterer& molecule) {
  std::vector<long> hydrogens;
  for (long i = 3; i < molecule.GetNbZAtom(); ++i) {
    const std::string& name = molecule.GetZAtom(i).GetName();
    const std::string& bondName = molecule.GetZAtom(molecule.GetZBondAtom(i)).GetName();
    if (name[0] == 'H' && bondName[0] == 'N') hydrogens.push_back(i);
  }
  return hydrogens;
}

// Position, orientation and the given torsions free (the torsions over a whole
// turn); everything else as read.
void FreeRigidBodyAndTorsions(ZScatterer& molecule, const std::vector<long>& torsions) {
  molecule.FixAllPar();
  for (const char* name : {"x", "y", "z", "Phi", "Chi", "Psi"}) ParNamed(molecule, name).SetIsFixed(false);
  for (const long i : torsions) {
    RefinablePar& dihedral = *molecule.GetZDihedralAnglePar(i);
    dihedral.SetIsFixed(false);
    dihedral.SetIsLimited(false);
  }
}

struct Site {
  float x, y, z;
  std::string element;
};

std::vector<Site> FractionalSites(const ZScatterer& molecule) {
  const ScatteringComponentList& components = molecule.GetScatteringComponentList();
  std::vector<Site> sites;
  for (long i = 0; i < components.GetNbComponent(); ++i)
    sites.push_back({components(i).mX, components(i).mY, components(i).mZ, components(i).mpScattPow->GetSymbol()});
  return sites;
}

// The shortest distance from an atom of the molecule to an atom of another
// molecule of the crystal (another symmetric copy, or a lattice translation).
float ShortestIntermolecularDistance(const Crystal& crystal, const std::vector<Site>& sites) {
  float shortest = std::numeric_limits<float>::max();
  for (const Site& a : sites)
    for (const Site& b : sites) {
      const CrystMatrix<float> copies = crystal.GetSpaceGroup().ListSymmetricPositions(b.x, b.y, b.z);
      for (long c = 0; c < copies.GetNbRows(); ++c)
        for (int t = 0; t < 27; ++t) {
          const int tx = t / 9 - 1, ty = t / 3 % 3 - 1, tz = t % 3 - 1;
          if (c == 0 && tx == 0 && ty == 0 && tz == 0) continue;  // the same molecule
          float dx = copies(c, 0) + tx - a.x, dy = copies(c, 1) + ty - a.y, dz = copies(c, 2) + tz - a.z;
          if (c != 0) dx -= std::round(dx), dy -= std::round(dy), dz -= std::round(dz);
          crystal.FractionalToCartesian(dx, dy, dz);
          shortest = std::min(shortest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
  return shortest;
}

// The distance of each true site to the nearest atom of the same element in
// the solution (identical atoms may trade places: the two amino hydrogens give
// the same crystal either way round), for the symmetry operation and origin
// shift (one of the eight of P 21/c) that bring the whole molecule closest:
// the farthest atom decides.
std::vector<float> DistancesToTrueSites(const Crystal& crystal, const std::vector<Site>& found,
                                        const std::vector<Site>& truth) {
  std::vector<CrystMatrix<float>> copies;
  for (const Site& s : found) copies.push_back(crystal.GetSpaceGroup().ListSymmetricPositions(s.x, s.y, s.z));
  std::vector<float> best;
  float bestFarthest = std::numeric_limits<float>::max();
  for (long c = 0; c < copies[0].GetNbRows(); ++c)
    for (int shift = 0; shift < 8; ++shift) {
      const float ox = (shift & 1) * 0.5f, oy = (shift >> 1 & 1) * 0.5f, oz = (shift >> 2 & 1) * 0.5f;
      std::vector<float> distances;
      for (const Site& site : truth) {
        float nearest = std::numeric_limits<float>::max();
        for (std::size_t j = 0; j < found.size(); ++j)
          if (found[j].element == site.element)
            nearest = std::min(nearest, examples::CellDistance(crystal, copies[j](c, 0) + ox, copies[j](c, 1) + oy,
                                                               copies[j](c, 2) + oz, site.x, site.y, site.z));
        distances.push_back(nearest);
      }
      const float farthest = *std::max_element(distances.begin(), distances.end());
      if (farthest < bestFarthest) bestFarthest = farthest, best = distances;
    }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned int seed = argc > 1 ? static_cast<unsigned int>(std::strtoul(argv[1], nullptr, 10)) : 1u;
  long nbTrial = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 600000;
  const std::string fileName = argc > 3 ? argv[3] : "../shared/realdata/obabel_aminoquinoline.fh";

  try {
    auto crystal = MakeCrystal();
    ZScatterer& molecule = AddMolecule(*crystal, fileName);
    const std::vector<Site> truth = FractionalSites(molecule);
    const std::vector<long> torsions = AminoHydrogens(molecule);

    PowderModel simulated(*crystal, "aminoquinoline pattern");
    simulated.pattern->SetWavelength("Cu", 0.5f);
    simulated.pattern->SetPowderPatternPar(5 * kDegree, 0.02f * kDegree, 2500);
    simulated.SetBackground({{5, 400}, {20, 250}, {35, 180}, {55, 150}});
    SetProfile(*simulated.phase, {2e-6f, -1e-6f, 3e-6f, 0.5f, 0});
    simulated.pattern->Prepare();  // the phase makes its reflection list for the grid
    CrystVector<float> observed(simulated.pattern->GetPowderPatternCalc());
    simulated.pattern->SetPowderPatternObs(observed);

    std::cout << std::fixed << std::setprecision(4) << std::endl
              << molecule.GetNbZAtom() << " atoms read from " << fileName << "; in the true structure no atom of "
              << "another molecule is closer than " << ShortestIntermolecularDistance(*crystal, truth) << " A"
              << std::endl;

    FreeRigidBodyAndTorsions(molecule, torsions);
    MonteCarloObj optimizer("aminoquinoline powder solution");
    optimizer.AddRefinableObj(*crystal);
    optimizer.AddCostFunction(*simulated.pattern, 1, 1.0f);
    QuillmarSeedRandomForRepeatableRun(seed);
    crystal->RandomizeConfiguration();
    std::cout << "Random start: Rwp = " << simulated.Rwp() << std::endl;

    optimizer.Optimize(nbTrial, false, 0.005f);

    const float rwp = simulated.Rwp();
    std::cout << std::fixed << std::setprecision(4) << std::endl << "Final Rwp = " << rwp << std::endl;
    const std::vector<float> distances = DistancesToTrueSites(*crystal, FractionalSites(molecule), truth);
    std::vector<std::string> names;
    for (int i = 0; i < molecule.GetNbComponent(); ++i) names.push_back(molecule.GetComponentName(i));
    const bool solved = examples::ReportSolution(names, distances, 0.3f, rwp < 0.05f);
    examples::SaveSolution(*crystal, "aminoquinoline-powder-solution");
    return solved ? 0 : 1;
  } catch (const QuillmarException&) {
    return 2;
  } catch (int) {
    return 2;
  }
}
