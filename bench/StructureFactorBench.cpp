// The structure-factor path of one optimiser trial: one atom moves, then |F|^2
// of every used reflection is asked for. Reported per trial and per term
// (component x symmetry operation summed x used reflection), exact and
// tabulated, for three structure sizes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/ScatteringPowerAtom.h"
#include "refinable/RandomGenerator.h"
#include "tests/diffraction/DiffractionFixtures.h"

namespace {

using fixture::kRightAngle;

struct BenchStructure {
  std::unique_ptr<Quillmar::Crystal> crystal;
  std::vector<Quillmar::Atom*> atoms;
  fixture::TestScatteringData data;
  long nbTerm = 0;

  BenchStructure(const char* group, int nbAtom, long nbReflection, bool approximations) {
    crystal = fixture::MakeCrystal(10.5f, 11.2f, 12.7f, kRightAngle, 1.75f, kRightAngle, group);
    const char* names[3] = {"C", "N", "O"};
    Quillmar::ScatteringPowerAtom* powers[3];
    for (int p = 0; p < 3; ++p) {
      powers[p] = new Quillmar::ScatteringPowerAtom(names[p], names[p], 1.0f);
      crystal->AddScatteringPower(powers[p]);
    }
    Quillmar::QuillmarSeedRandom(3);
    for (int a = 0; a < nbAtom; ++a) {
      atoms.push_back(new Quillmar::Atom(Quillmar::QuillmarUniformRandom(), Quillmar::QuillmarUniformRandom(),
                                         Quillmar::QuillmarUniformRandom(), "A" + std::to_string(a), powers[a % 3]));
      crystal->AddScatterer(atoms.back());
    }
    data.SetCrystal(*crystal);
    data.GetRadiation().SetWavelength(0.71f);
    // The unique reflections up to the smallest angle that gives enough of
    // them, then exactly the wanted number, the lowest-angle ones.
    float maxTheta = 0.1f;
    do {
      maxTheta *= 1.05f;
      fixture::Quietly([&] { data.GenHKLFullSpace(maxTheta, true); });
    } while (data.GetNbRefl() < nbReflection);
    data.SetMaxSinThetaOvLambda(data.GetSinThetaOvLambda()(nbReflection - 1));
    const long used = data.GetNbReflBelowMaxSinThetaOvLambda();
    fixture::Quietly([&] {
      data.BeginOptimization(approximations);
      data.GetFhklCalcSq();
    });
    nbTerm = nbAtom * crystal->GetSpaceGroup().GetGroupRecord().nOperations * used;
  }

  float Trial(long n) {
    atoms[n % atoms.size()]->SetX(Quillmar::QuillmarUniformRandom());
    return data.GetFhklCalcSq()(0);
  }
};

void RunTrials(benchmark::State& state, const char* group, bool approximations) {
  BenchStructure structure(group, static_cast<int>(state.range(0)), state.range(1), approximations);
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(structure.Trial(n++));
  state.SetItemsProcessed(state.iterations());  // trials per second
  state.counters["ns_per_term"] = benchmark::Counter(
      static_cast<double>(structure.nbTerm) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["terms"] = static_cast<double>(structure.nbTerm);
}

void BM_TrialP21cExact(benchmark::State& state) { RunTrials(state, "P 21/c", false); }
void BM_TrialP21cTabulated(benchmark::State& state) { RunTrials(state, "P 21/c", true); }
void BM_TrialP1Exact(benchmark::State& state) { RunTrials(state, "P1", false); }
void BM_TrialP1Tabulated(benchmark::State& state) { RunTrials(state, "P1", true); }

}  // namespace

BENCHMARK(BM_TrialP21cExact)->Args({17, 400})->Args({40, 1300});
BENCHMARK(BM_TrialP21cTabulated)->Args({17, 400})->Args({40, 1300});
BENCHMARK(BM_TrialP1Exact)->Args({20, 1500});
BENCHMARK(BM_TrialP1Tabulated)->Args({20, 1500});

BENCHMARK_MAIN();
