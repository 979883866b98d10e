// One powder trial of an organic-sized case: 17 atoms in P 21/c, a Cu
// K-alpha1/K-alpha2 pattern from 5 to 60 degrees in 5,500 points, about 400
// reflections. An atom moves, then the pattern's best-scale Rw is asked for.
//
// BM_PowderTrial reports trials per second. BM_PowderTrialSteps runs the same
// trial with each step called on its own and reports where the time goes, in
// microseconds per trial: structure factors, intensities (|F|^2 x
// multiplicity x corrections), profile sum (the phase's pattern), and the
// pattern's scale fit, scaled sum and R. Both run with exact phases and, as
// during an optimisation, with approximations (tabulated phases, half window),
// for the default width (FWHM 0.31 degrees) and a laboratory one (0.1 degrees).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "refinable/RandomGenerator.h"
#include "tests/diffraction/PowderPhaseFixtures.h"

namespace {

struct OrganicPowderCase {
  std::unique_ptr<Quillmar::Crystal> crystal;
  std::unique_ptr<fixture::PowderSetup> setup;

  OrganicPowderCase(bool approximations, bool laboratoryWidth) {
    crystal = fixture::MakeOrganic();
    setup = std::make_unique<fixture::PowderSetup>(*crystal, 5, 0.01f, 5500);
    Quillmar::PowderPattern& pattern = *setup->pattern;
    pattern.SetWavelength("Cu", 0.5f);
    if (laboratoryWidth)
      for (long i = 0; i < setup->phase->GetNbPar(); ++i)
        if (setup->phase->GetPar(i).GetName() == "W") setup->phase->GetPar(i).SetValue(3e-6f);
    fixture::Quietly([&] {
      setup->phase->Prepare();
      // The observed pattern: the calculated one of a slightly other structure.
      CrystVector<float> observed = pattern.GetPowderPatternCalc();
      observed *= 1e-4f;
      pattern.SetPowderPatternObs(observed);
      pattern.SetWeightToInvSigma2(0.001f);
      pattern.BeginOptimization(approximations);
      Trial(0);
    });
  }
  ~OrganicPowderCase() { setup->pattern->EndOptimization(); }

  void MoveAtom(long n) const {
    crystal->GetScatterer(n % 17).SetX(Quillmar::QuillmarUniformRandom());
  }
  float Trial(long n) const {
    MoveAtom(n);
    return setup->pattern->GetCostFunctionValue(1);
  }
};

void SetCounters(benchmark::State& state, const OrganicPowderCase& c) {
  const Quillmar::PowderPatternDiffraction& phase = *c.setup->phase;
  state.counters["reflections"] = static_cast<double>(phase.GetNbRefl());
  state.counters["profile_points"] = static_cast<double>(2 * phase.GetProfileHalfWidth() + 1);
}

void BM_PowderTrial(benchmark::State& state) {
  OrganicPowderCase c(state.range(0) != 0, state.range(1) != 0);
  long n = 1;
  for (auto _ : state) benchmark::DoNotOptimize(c.Trial(n++));
  state.SetItemsProcessed(state.iterations());
  SetCounters(state, c);
}

void BM_PowderTrialSteps(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  OrganicPowderCase c(state.range(0) != 0, state.range(1) != 0);
  const Quillmar::PowderPatternDiffraction& phase = *c.setup->phase;
  Quillmar::PowderPattern& pattern = *c.setup->pattern;
  double structureFactors = 0, intensities = 0, profileSum = 0, scaleFitAndR = 0;
  long n = 1;
  for (auto _ : state) {
    c.MoveAtom(n++);
    const auto t0 = Clock::now();
    phase.CalcStructFactor();
    const auto t1 = Clock::now();
    phase.CalcIhkl();
    const auto t2 = Clock::now();
    phase.CalcPowderPattern();
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(pattern.GetCostFunctionValue(1));
    const auto t4 = Clock::now();
    structureFactors += std::chrono::duration<double, std::micro>(t1 - t0).count();
    intensities += std::chrono::duration<double, std::micro>(t2 - t1).count();
    profileSum += std::chrono::duration<double, std::micro>(t3 - t2).count();
    scaleFitAndR += std::chrono::duration<double, std::micro>(t4 - t3).count();
  }
  const double trials = static_cast<double>(state.iterations());
  state.counters["structure_factors_us"] = structureFactors / trials;
  state.counters["intensities_us"] = intensities / trials;
  state.counters["profile_sum_us"] = profileSum / trials;
  state.counters["scale_fit_and_R_us"] = scaleFitAndR / trials;
  SetCounters(state, c);
}

// Arguments: approximations (0, 1), laboratory width (0, 1).
void CaseArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"approx", "lab_width"});
  for (int approximations : {0, 1})
    for (int laboratory : {0, 1}) b->Args({approximations, laboratory});
}

}  // namespace

BENCHMARK(BM_PowderTrial)->Apply(CaseArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowderTrialSteps)->Apply(CaseArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
