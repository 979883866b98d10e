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
#include "PbSO4.h"

using namespace Quillmar;

namespace {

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
  const unsigned int seed = argc > 1 ? static_cast<unsigned int>(std::strtoul(argv[1], nullptr, 10)) : 1u;
  long nbTrial = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000000;

  try {
    std::unique_ptr<Crystal> model = pbso4::MakeCrystal();
    Crystal& crystal = *model;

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
    QuillmarSeedRandomForRepeatableRun(seed);
    crystal.RandomizeConfiguration();
    std::cout << "Random start: R = " << data.GetCostFunctionValue(0) << std::endl;

    optimizer.Optimize(nbTrial, false, 0.01f);

    const float r = data.GetCostFunctionValue(0);
    std::cout << std::fixed << std::setprecision(4) << std::endl << "Final R = " << r << std::endl;
    const std::vector<float> distances = pbso4::DistancesToTrueSites(crystal);
    const bool solved = examples::ReportSolution(pbso4::SiteNames(), distances, 0.2f, r < 0.05f);
    examples::SaveSolution(crystal, "PbSO4-single-crystal-solution");
    return solved ? 0 : 1;
  } catch (const QuillmarException&) {
    return 2;
  } catch (int) {
    return 2;
  }
}
