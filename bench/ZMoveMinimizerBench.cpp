// The cost of what a flexible molecule does now and then instead of its
// ordinary move: the move minimiser's internal annealing after a large turn of
// one torsion of a 30-atom chain (100 and 500 trials, the shortest and the
// longest run a move asks for), and the average molecule move with those
// conformation-keeping moves among the ordinary ones. And the orientational
// average that the global scattering power computes once per reflection list.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "crystal/GlobalScatteringPower.h"
#include "crystal/ZMoveMinimizer.h"
#include "crystal/ZScatterer.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "refinable/RandomGenerator.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/diffraction/DiffractionFixtures.h"

namespace {

using namespace Quillmar;

struct Chain {
  std::unique_ptr<Crystal> crystal;
  ZScatterer* molecule;
  explicit Chain(int nbAtom) {
    crystal = fixture::MakeCrystal(15, 16, 17, fixture::kRightAngle, 1.8f, fixture::kRightAngle, "P 21/c");
    molecule = &fixture::AddMolecule(*crystal, fixture::CarbonChain(nbAtom), "Chain", 0.3f, 0.4f, 0.5f, 0.2f, 0.4f,
                                     0.6f);
    molecule->PrepareForRefinement();
  }
};

void BM_MinimiserRunAfterALargeTurn(benchmark::State& state) {
  Chain chain(30);
  ZScatterer& molecule = *chain.molecule;
  ZMoveMinimizer minimizer(molecule);
  for (long i = 0; i < molecule.GetNbPar(); ++i) minimizer.AddPar(molecule.GetPar(i));
  // Free as a move that keeps every atom but the turned one does: the
  // neighbours' conformation, the orientation and the position.
  minimizer.FixAllPar();
  for (long par : {0L, 1L, 2L, 4L, 5L, 6L})
    minimizer.GetPar(par).SetIsFixed(false);
  for (long atom = 13; atom <= 17; ++atom)
    for (long k = 0; k < 3; ++k) minimizer.GetPar(7 + 4 * atom + k).SetIsFixed(false);
  const long nbTrial = state.range(0);
  QuillmarSeedRandom(5);
  for (auto _ : state) {
    state.PauseTiming();
    minimizer.SaveReferenceCoordinates();
    molecule.GetZDihedralAnglePar(15)->Mutate(2.0f);
    state.ResumeTiming();
    minimizer.MinimizeChange(nbTrial);
    benchmark::DoNotOptimize(minimizer.GetCostFunctionValue(0));
  }
  state.counters["trials_per_s"] =
      benchmark::Counter(static_cast<double>(nbTrial) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_MoleculeMoveWithConformationKeepingMoves(benchmark::State& state) {
  Chain chain(30);
  ZScatterer& molecule = *chain.molecule;
  QuillmarSeedRandom(7);
  for (auto _ : state) {
    molecule.BeginGlobalOptRandomMove();
    molecule.GlobalOptRandomMove(1);
    benchmark::DoNotOptimize(chain.crystal->GetScatteringComponentList()(29).mX);
  }
}

void BM_GlobalScatteringFactor(benchmark::State& state) {
  Chain chain(static_cast<int>(state.range(0)));
  fixture::Quietly([&] { chain.molecule->SetUseGlobalScatteringPower(true); });
  const ScatteringPower& power = *chain.molecule->GetScatteringComponentList()(0).mpScattPow;
  std::unique_ptr<DiffractionDataSingleCrystal> data;
  fixture::Quietly([&] {
    data = std::make_unique<DiffractionDataSingleCrystal>(*chain.crystal);
    data->GenHKLFullSpace(0.4f, true);
  });
  for (auto _ : state) benchmark::DoNotOptimize(power.GetScatteringFactor(*data));
  state.counters["reflections"] = static_cast<double>(data->GetNbRefl());
}

}  // namespace

BENCHMARK(BM_MinimiserRunAfterALargeTurn)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoleculeMoveWithConformationKeepingMoves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlobalScatteringFactor)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
