// Costs of the numeric containers on the paths the optimiser repeats: sorting a
// reflection list by angle, resizing result vectors before every computation,
// inverting a cell matrix and evaluating the anti-bump spline.
#include <benchmark/benchmark.h>

#include "numeric/CrystMatrix.h"
#include "numeric/CrystVector.h"
#include "numeric/CubicSpline.h"

static void BM_SortIndexOfReflectionAngles(benchmark::State& state) {
  CrystVector<float> angles(state.range(0));
  // Many equal angles, as symmetry-equivalent reflections give.
  for (long i = 0; i < angles.GetSize(); ++i) angles(i) = static_cast<float>((i * 7919) % angles.GetSize() / 3);
  for (auto _ : state) benchmark::DoNotOptimize(SortIndex(angles));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortIndexOfReflectionAngles)->Arg(1000)->Arg(100000);

static void BM_ResizeToTheCurrentSizeThenFill(benchmark::State& state) {
  CrystVector<float> result(state.range(0));
  for (auto _ : state) {
    result.Resize(state.range(0));
    result = 0;
    benchmark::DoNotOptimize(result.GetData());
  }
}
BENCHMARK(BM_ResizeToTheCurrentSizeThenFill)->Arg(10000);

static void BM_InvertCellMatrix(benchmark::State& state) {
  CrystMatrix<float> cell(3, 3);
  cell = 5.43f, 0.1f, -1.2f, 0, 7.9f, 0.3f, 0, 0, 10.04f;
  for (auto _ : state) benchmark::DoNotOptimize(InvertMatrix(cell));
}
BENCHMARK(BM_InvertCellMatrix);

static void BM_AntiBumpSplineEvaluation(benchmark::State& state) {
  CrystVector<float> x(5), y(5);
  for (long i = 0; i < 5; ++i) {
    x(i) = 0.5f * static_cast<float>(i + 1);
    y(i) = static_cast<float>((4 - i) * (4 - i));
  }
  const CubicSpline spline(x, y, -10, 0);
  float distance = 0;
  for (auto _ : state) {
    distance += 0.001f;
    if (distance > 3) distance = 0;
    benchmark::DoNotOptimize(spline(distance));
  }
}
BENCHMARK(BM_AntiBumpSplineEvaluation);

BENCHMARK_MAIN();
