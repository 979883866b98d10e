// A small structure solved from its own simulated powder pattern: random atoms,
// parallel tempering, and the weighted profile R factor at the end.
#include <gtest/gtest.h>

#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"
#include "tests/diffraction/PowderPhaseFixtures.h"

using namespace Quillmar;
using namespace fixture;

TEST(PowderSolve, ThreeAtomsInP21cFromTheirOwnPattern) {
  const float cell[6] = {5.1f, 6.3f, 7.2f, 1.5707964f, 1.75f, 1.5707964f};
  auto crystal = MakeAtomCrystal(cell, "P 21/c", {{"Zn", 0.21f, 0.13f, 0.32f}, {"S", 0.62f, 0.41f, 0.17f},
                                                  {"O", 0.37f, 0.78f, 0.91f}});
  PowderSetup setup(*crystal, 10, 0.04f, 1250);
  // Observed = the true structure's pattern.
  CrystVector<float> observed;
  Silently([&] { observed = setup.pattern->GetPowderPatternCalc(); });
  Silently([&] { setup.pattern->SetPowderPatternObs(observed); });

  std::unique_ptr<MonteCarloObj> optimizer;
  Silently([&] { optimizer = std::make_unique<MonteCarloObj>("powder solve"); });
  optimizer->AddRefinableObj(*crystal);
  optimizer->AddCostFunction(*setup.pattern, 1, 1.0f);
  QuillmarSeedRandom(20261222);
  crystal->RandomizeConfiguration();
  float start = 0;
  Silently([&] { start = setup.pattern->GetCostFunctionValue(1); });
  EXPECT_GT(start, 0.2f) << "the random start is far from the answer";

  long nbTrial = 200000;
  Silently([&] { optimizer->Optimize(nbTrial, true, 0.02f); });
  float final = 1;
  Silently([&] { final = setup.pattern->GetCostFunctionValue(1); });
  EXPECT_LT(final, 0.1f);
}
