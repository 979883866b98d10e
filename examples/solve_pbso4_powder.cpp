// Solves PbSO4 (anglesite, Pnma) from a powder pattern simulated from its known
// structure with Cu K-alpha1/K-alpha2, a background and pseudo-Voigt profiles:
// the five atoms start at random positions and parallel tempering moves them
// until the calculated pattern matches. At the end the program prints Rwp and,
// for each atom, how far it landed from its true site (allowing for the
// symmetry of the group and its eight choices of origin).
//
// Then the known structure is computed against the two real PbSO4 patterns of
// the Rietveld round robin (X-rays, and neutrons from D1A at 1.909 Angstrom),
// with a background and a profile set by hand, to show the physics: the Rwp
// printed there is that of an unrefined model, not a fit.
//
//   solve_pbso4_powder [seed] [trials] [shared real-data folder]
#include <algorithm>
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
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"
#include "PbSO4.h"
#include "PowderExample.h"

using namespace Quillmar;
using namespace powder_example;

namespace {

// The known structure against a real pattern: prints Rwp with a background and
// a profile set by hand (the best of a few profile widths).
void CompareWithRealPattern(const std::string& title, Crystal& crystal, PowderModel& model,
                            const std::vector<Profile>& profiles) {
  model.pattern->Prepare();
  model.EstimateBackground(20);
  float best = std::numeric_limits<float>::max();
  std::size_t bestProfile = 0;
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    SetProfile(*model.phase, profiles[p]);
    const float rwp = model.Rwp();
    if (rwp < best) best = rwp, bestProfile = p;
  }
  SetProfile(*model.phase, profiles[bestProfile]);
  std::cout << title << ": " << model.pattern->GetNbPoint() << " points, known structure of " << crystal.GetName()
            << " with a hand-set background and profile (W = " << std::scientific << std::setprecision(1)
            << profiles[bestProfile].w << " rad^2): Rwp = " << std::fixed << std::setprecision(4) << model.Rwp()
            << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned int seed = argc > 1 ? static_cast<unsigned int>(std::strtoul(argv[1], nullptr, 10)) : 1234u;
  long nbTrial = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000000;
  const std::string realData = argc > 3 ? argv[3] : "../shared/realdata";

  try {
    // ---- The simulated pattern, and its solution from random atoms ----
    auto crystal = pbso4::MakeCrystal();
    PowderModel simulated(*crystal, "PbSO4 pattern");
    simulated.pattern->SetWavelength("Cu", 0.5f);
    simulated.pattern->SetPowderPatternPar(10 * kDegree, 0.02f * kDegree, 4500);
    simulated.SetBackground({{10, 300}, {40, 200}, {70, 150}, {100, 130}});
    SetProfile(*simulated.phase, {2e-6f, -1e-6f, 3e-6f, 0.5f, 0});
    simulated.pattern->Prepare();  // the phase makes its reflection list for the grid
    CrystVector<float> observed(simulated.pattern->GetPowderPatternCalc());
    simulated.pattern->SetPowderPatternObs(observed);

    MonteCarloObj optimizer("PbSO4 powder solution");
    optimizer.AddRefinableObj(*crystal);
    optimizer.AddCostFunction(*simulated.pattern, 1, 1.0f);
    QuillmarSeedRandomForRepeatableRun(seed);
    crystal->RandomizeConfiguration();
    std::cout << "Random start: Rwp = " << simulated.Rwp() << std::endl;

    optimizer.Optimize(nbTrial, false, 0.02f);

    const float rwp = simulated.Rwp();
    std::cout << std::fixed << std::setprecision(4) << std::endl << "Final Rwp = " << rwp << std::endl;
    const std::vector<float> distances = pbso4::DistancesToTrueSites(*crystal);
    const bool solved = examples::ReportSolution(pbso4::SiteNames(), distances, 0.3f, rwp < 0.1f);
    examples::SaveSolution(*crystal, "PbSO4-powder-solution");
    std::cout << std::endl;

    // ---- The real round-robin patterns with the known structure ----
    auto known = pbso4::MakeCrystal();
    std::vector<Profile> widths;
    for (float w : {1e-6f, 3e-6f, 1e-5f, 3e-5f, 1e-4f}) widths.push_back({0, 0, w, 0.5f, 0});

    PowderModel xray(*known, "PbSO4 pattern");
    xray.pattern->SetWavelength("Cu", 0.5f);
    xray.pattern->ImportPowderPatternFullprof(realData + "/cfml_pbsox.dat");
    CompareWithRealPattern("X-rays (cfml_pbsox.dat, Cu K-alpha1/2)", *known, xray, widths);

    PowderModel neutrons(*known, "PbSO4 pattern");
    neutrons.pattern->SetRadiationType(RAD_NEUTRON);
    neutrons.pattern->SetWavelength(1.909f);
    neutrons.pattern->ImportPowderPattern2ThetaObsSigma(realData + "/edl_examples_old_D1A_ILL.xye", 1);
    CompareWithRealPattern("Neutrons (edl_examples_old_D1A_ILL.xye, D1A 1.909 A)", *known, neutrons, widths);
    return solved ? 0 : 1;
  } catch (const QuillmarException&) {
    return 2;
  } catch (int) {
    return 2;
  }
}
