// One single-crystal trial as the optimiser runs it: an atom moves, then the
// cost function "Best Rw()" recomputes the structure factors, the intensities,
// the scale fit and Rw. Reported as trials per second, exact and tabulated.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "refinable/RandomGenerator.h"

namespace {

using namespace Quillmar;

constexpr float kRight = static_cast<float>(M_PI / 2);

// Runs `call` with standard output thrown away (the set-up reports its steps).
void Quietly(const std::function<void()>& call) {
  // The swap changes only where the text goes: it is still formatted, into memory. The old buffer
  // goes back after the call because `sink` ends with this function and cout must not keep
  // pointing into it.
  std::ostringstream sink;
  std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
  call();
  std::cout.rdbuf(previous);
}

// `data` is built on `*crystal` and declared after it, so it is destroyed first. `atoms` holds
// plain pointers to the atoms handed to the crystal, kept so that a trial can reach one by index.
struct SingleCrystalTrial {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<DiffractionDataSingleCrystal> data;
  std::vector<Atom*> atoms;

  SingleCrystalTrial(const char* group, int nbAtom, long nbReflection, bool approximations) {
    Quietly([&] {
      crystal = std::make_unique<Crystal>(10.5f, 11.2f, 12.7f, kRight, 1.75f, kRight, group);
      const char* names[3] = {"C", "N", "O"};
      ScatteringPowerAtom* powers[3];
      for (int p = 0; p < 3; ++p) {
        powers[p] = new ScatteringPowerAtom(names[p], names[p], 1.0f);
        crystal->AddScatteringPower(powers[p]);
      }
      // A fixed seed makes the random sequence, for the positions here and the later moves, repeat
      // from one run to the next.
      QuillmarSeedRandom(3);
      for (int a = 0; a < nbAtom; ++a) {
        // The three elements take turns: 17 atoms give 6 C, 6 N and 5 O.
        atoms.push_back(new Atom(QuillmarUniformRandom(), QuillmarUniformRandom(), QuillmarUniformRandom(),
                                 "A" + std::to_string(a), powers[a % 3]));
        crystal->AddScatterer(atoms.back());
      }
      data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
      data->SetWavelength(0.71f);
      // The angle limit grows by 5% a pass, the first list being made at 0.105, until the list is
      // long enough. The result can exceed `nbReflection`, which is why the benchmark reports the
      // real count.
      float maxTheta = 0.1f;
      do {
        maxTheta *= 1.05f;
        data->GenHKLFullSpace(maxTheta, true);
      } while (data->GetNbRefl() < nbReflection);
      const long n = data->GetNbRefl();
      CrystVector<long> h(n), k(n), l(n);
      for (long i = 0; i < n; ++i)
        h(i) = static_cast<long>(data->GetH()(i)), k(i) = static_cast<long>(data->GetK()(i)),
        l(i) = static_cast<long>(data->GetL()(i));
      // The starting structure's own intensities serve as the observed ones, so the moves lead
      // away from a matching model. Sigma is the intensity plus 1: an intensity of 0 gets 1 and
      // one of 99 gets 100, which keeps a zero intensity from having a zero sigma.
      CrystVector<float> iobs(data->GetIcalc()), sigma(iobs);
      sigma += 1.0f;
      data->SetHklIobsSigma(h, k, l, iobs, sigma);
      data->SetWeightToInvSigma2(1e-4f);
      data->BeginOptimization(approximations);
      // The value is dropped: this first evaluation puts any work done only once into the set-up
      // instead of the first timed trial.
      data->GetCostFunctionValue(1);
    });
  }
  float Trial() {
    // The x coordinate is replaced, not shifted, and no move is undone, so each trial starts from
    // the structure the last one left. The cast to an unsigned type before the remainder keeps the
    // index within `atoms`.
    atoms[static_cast<std::size_t>(QuillmarRand()) % atoms.size()]->SetX(QuillmarUniformRandom());
    return data->GetCostFunctionValue(1);
  }
};

// The first benchmark argument is the number of atoms, the second the least number of reflections.
// The whole set-up runs before the timed loop.
void RunTrials(benchmark::State& state, const char* group, bool approximations) {
  SingleCrystalTrial trial(group, static_cast<int>(state.range(0)), state.range(1), approximations);
  for (auto _ : state) benchmark::DoNotOptimize(trial.Trial());
  state.SetItemsProcessed(state.iterations());
  state.counters["reflections"] = static_cast<double>(trial.data->GetNbRefl());
}

void BM_SingleCrystalTrialP21cExact(benchmark::State& state) { RunTrials(state, "P 21/c", false); }
void BM_SingleCrystalTrialP21cTabulated(benchmark::State& state) { RunTrials(state, "P 21/c", true); }
void BM_SingleCrystalTrialP1Exact(benchmark::State& state) { RunTrials(state, "P1", false); }
void BM_SingleCrystalTrialP1Tabulated(benchmark::State& state) { RunTrials(state, "P1", true); }

}  // namespace

BENCHMARK(BM_SingleCrystalTrialP21cExact)->Args({17, 400})->Args({40, 1300});
BENCHMARK(BM_SingleCrystalTrialP21cTabulated)->Args({17, 400})->Args({40, 1300});
BENCHMARK(BM_SingleCrystalTrialP1Exact)->Args({20, 1500});
BENCHMARK(BM_SingleCrystalTrialP1Tabulated)->Args({20, 1500});

BENCHMARK_MAIN();
