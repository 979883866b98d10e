// A small structure solved from its own simulated single-crystal data: the
// whole road of an optimisation, from random atoms to the right R factor.
#include <gtest/gtest.h>

#include "SingleCrystalFixtures.h"
#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"

using namespace Quillmar;
using namespace fixture;

TEST(SingleCrystalSolve, ThreeAtomsInP21cFromTheirOwnData) {
  auto crystal = MakeCrystal(5.1f, 6.3f, 7.2f, "P 21/c", {{"Zn", 0.21f, 0.13f, 0.32f}, {"S", 0.62f, 0.41f, 0.17f},
                                                          {"O", 0.37f, 0.78f, 0.91f}}, 1.75f);
  auto data = MakeData(*crystal);
  Captured([&] { data->GenHKLFullSpace(0.5f, true); });  // theta up to 28.6 degrees
  ASSERT_GT(data->GetNbRefl(), 50);

  // Observed intensities from the true structure.
  CrystVector<float> iobs(data->GetIcalc()), sigma(data->GetNbRefl());
  for (long i = 0; i < sigma.GetSize(); ++i) sigma(i) = std::sqrt(iobs(i)) + 1e-3f;
  ObserveOnCurrentList(*data, iobs, sigma);

  std::unique_ptr<MonteCarloObj> optimizer;
  Captured([&] { optimizer = std::make_unique<MonteCarloObj>("solve"); });
  optimizer->AddRefinableObj(*crystal);
  optimizer->AddCostFunction(*data, 0, 1.0f);
  QuillmarSeedRandom(20261221);
  crystal->RandomizeConfiguration();
  EXPECT_GT(data->GetCostFunctionValue(0), 0.2f) << "the random start is far from the answer";

  long nbTrial = 200000;
  Captured([&] { optimizer->Optimize(nbTrial, true, 0.01f); });
  EXPECT_LT(data->GetCostFunctionValue(0), 0.05f);
}
