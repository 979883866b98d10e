// Trials per second of both Monte-Carlo algorithms on a cheap cost (a smooth bowl
// of three parameters), and the optimiser's own share of each trial: the time of
// a run per trial less that of the cost and of the objects' random moves alone.
// "allocs_per_run" counts heap allocations of a whole run: it stays the same
// whatever the number of trials, the trial path allocating nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>

#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"
#include "refinable/RefinableObj.h"

namespace {

std::atomic<long> gNbAllocation{0};

}  // namespace

// Every allocation of the program is counted; the replaced operators pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++gNbAllocation;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace Quillmar;

class CheapBowl : public RefinableObj {
 public:
  CheapBowl() {
    SetName("bowl");
    for (int i = 0; i < 3; ++i) {
      RefinablePar par("p" + std::to_string(i), &mValues[i], -2, 3, gpRefParTypeQuillmar);
      par.AssignClock(mValueClock);
      AddPar(par);
    }
  }
  unsigned int GetNbCostFunction() const override { return 1; }
  const std::string& GetCostFunctionName(unsigned int) const override { return mCostName; }
  const std::string& GetCostFunctionDescription(unsigned int) const override { return mCostName; }
  float GetCostFunctionValue(unsigned int) override {
    float sum = 0;
    for (int i = 0; i < 3; ++i) sum += (mValues[i] - 0.5f * i) * (mValues[i] - 0.5f * i);
    return sum;
  }

 private:
  float mValues[3] = {-1, 2, 0};
  RefinableObjClock mValueClock;
  std::string mCostName = "Bowl";
};

// Seconds per trial spent in the cost and the objects' own moves, without the optimiser.
double CostAndMoveSecondsPerTrial() {
  static const double seconds = [] {
    CheapBowl bowl;
    bowl.PrepareForRefinement();
    constexpr long kNb = 2000000;
    float sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < kNb; ++i) {
      bowl.BeginGlobalOptRandomMove();
      bowl.GlobalOptRandomMove(0.01f);
      sink += bowl.GetCostFunctionValue(0);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(sink);
    return elapsed.count() / kNb;
  }();
  return seconds;
}

void RunAlgorithm(benchmark::State& state, int algorithm) {
  const long nbTrialPerRun = state.range(0);
  CheapBowl bowl;
  MonteCarloObj optimizer("bench");
  optimizer.AddRefinableObj(bowl);
  optimizer.AddCostFunction(bowl, 0, 1);
  optimizer.GetAlgorithmOption().SetChoice(algorithm);
  QuillmarSeedRandom(1);
  long nbTrialDone = 0;
  long nbAllocation = 0;
  double runSeconds = 0;
  std::cout.setstate(std::ios::failbit);  // tempering prints its worlds even when silent
  for (auto _ : state) {
    long nbSteps = nbTrialPerRun;
    const long allocationsBefore = gNbAllocation;
    const auto start = std::chrono::steady_clock::now();
    optimizer.Optimize(nbSteps, true, -1);
    runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    nbAllocation = gNbAllocation - allocationsBefore;
    nbTrialDone += optimizer.GetCurrentTrial();
  }
  std::cout.clear();
  state.SetItemsProcessed(nbTrialDone);
  const double nsPerTrial = runSeconds / static_cast<double>(nbTrialDone) * 1e9;
  const double costAndMoveNs = CostAndMoveSecondsPerTrial() * 1e9;
  state.counters["trials_per_s"] = benchmark::Counter(static_cast<double>(nbTrialDone), benchmark::Counter::kIsRate);
  state.counters["ns_per_trial"] = nsPerTrial;
  state.counters["cost_and_move_ns"] = costAndMoveNs;
  state.counters["overhead_ns_per_trial"] = nsPerTrial - costAndMoveNs;
  state.counters["allocs_per_run"] = static_cast<double>(nbAllocation);
}

void BM_SimulatedAnnealing(benchmark::State& state) { RunAlgorithm(state, kSimulatedAnnealing); }
void BM_ParallelTempering(benchmark::State& state) { RunAlgorithm(state, kParallelTempering); }

}  // namespace

BENCHMARK(BM_SimulatedAnnealing)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelTempering)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
