// A Z-matrix molecule of 30 atoms in P 21/c, moved as the optimiser moves it:
// every free parameter (position, orientation, bond lengths, angles,
// dihedrals) shifted at random, and one move in fifty a conformation-keeping
// move with its internal annealing instead.
//
// BM_MoleculeRebuild: one dihedral changed, the coordinates and components
// rebuilt (30 and 120 atoms: the construction is linear in the atoms).
// BM_MoleculeMove: the move, the rebuild of the molecule's Cartesian
// coordinates and components, and of the crystal's component list.
// BM_MoleculePowderTrial: the same move, then a cost function (Rw) of a Cu
// K-alpha1/K-alpha2 pattern from 5 to 60 degrees in 5,500 points recomputes
// the phase's structure factors, intensities and profile sum, the scale fit
// and R; exact and with the approximations an optimisation allows.
#include <benchmark/benchmark.h>

#include <memory>

#include "crystal/ZScatterer.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/diffraction/PowderPhaseFixtures.h"

namespace {

constexpr int kNbAtom = 30;

struct MovingMolecule {
  std::unique_ptr<Quillmar::Crystal> crystal;
  Quillmar::ZScatterer& molecule;

  explicit MovingMolecule(int nbAtom = kNbAtom)
      : crystal(fixture::MakeMoleculeCrystal(nbAtom)),
        molecule(dynamic_cast<Quillmar::ZScatterer&>(crystal->GetScatterer(0))) {
    molecule.PrepareForRefinement();
  }
  float Components() const { return crystal->GetScatteringComponentList()(molecule.GetNbZAtom() - 1).mX; }
  float Move() const {
    molecule.BeginGlobalOptRandomMove();
    molecule.GlobalOptRandomMove(1);
    return Components();
  }
};

// One dihedral turned, then the coordinates and components rebuilt: the cost
// of the construction alone, for molecules of 30 and 120 atoms.
void BM_MoleculeRebuild(benchmark::State& state) {
  MovingMolecule m(static_cast<int>(state.range(0)));
  Quillmar::RefinablePar& dihedral = *m.molecule.GetZDihedralAnglePar(5);
  float value = 0;
  for (auto _ : state) {
    dihedral.SetValue(value += 0.01f);
    benchmark::DoNotOptimize(m.Components());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MoleculeMove(benchmark::State& state) {
  MovingMolecule m;
  for (auto _ : state) benchmark::DoNotOptimize(m.Move());
  state.SetItemsProcessed(state.iterations());
  state.counters["free_parameters"] = static_cast<double>(m.molecule.GetNbParNotFixed());
}

void BM_MoleculePowderTrial(benchmark::State& state) {
  MovingMolecule m;
  fixture::PowderSetup setup(*m.crystal, 5, 0.01f, 5500);
  Quillmar::PowderPattern& pattern = *setup.pattern;
  pattern.SetWavelength("Cu", 0.5f);
  fixture::Quietly([&] {
    setup.phase->Prepare();
    // The observed pattern: the calculated one of the starting structure.
    pattern.SetPowderPatternObs(pattern.GetPowderPatternCalc());
    pattern.SetWeightToInvSigma2(0.001f);
    pattern.BeginOptimization(state.range(0) != 0);
  });
  for (auto _ : state) {
    m.Move();
    benchmark::DoNotOptimize(pattern.GetCostFunctionValue(1));
  }
  pattern.EndOptimization();
  state.SetItemsProcessed(state.iterations());
  state.counters["reflections"] = static_cast<double>(setup.phase->GetNbRefl());
}

}  // namespace

BENCHMARK(BM_MoleculeRebuild)->ArgName("atoms")->Arg(30)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoleculeMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoleculePowderTrial)->ArgName("approx")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
