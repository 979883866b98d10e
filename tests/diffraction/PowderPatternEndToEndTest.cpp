// The pattern with a real crystalline phase and a background: a pattern
// simulated from a known scale gives that scale back under every cost function.
#include <gtest/gtest.h>

#include "diffraction/PowderPatternBackground.h"
#include "tests/diffraction/PowderPatternFixtures.h"
#include "tests/diffraction/PowderPhaseFixtures.h"

namespace {

TEST(PowderPatternWithPhase, EveryCostFunctionFindsTheScaleOfASimulatedPattern) {
  auto crystal = fixture::MakeRockSalt();
  fixture::PowderSetup setup(*crystal, 10, 0.02f, 4000);
  auto* background = new Quillmar::PowderPatternBackground;
  setup.pattern->AddPowderPatternComponent(*background);
  background->SetInterpolationPoints(fixture::Vector({0.2f, 1.5f}), fixture::Vector({40, 10}));
  setup.pattern->SetScaleFactor(0, 2.5f);
  CrystVector<float> obs = setup.pattern->GetPowderPatternCalc();
  fixture::Silently([&] { setup.pattern->SetPowderPatternObs(obs); });
  setup.pattern->AddExcludedRegion(40 * fixture::kDegree, 45 * fixture::kDegree);
  for (unsigned int id = 0; id < 4; ++id) {
    SCOPED_TRACE(id);
    setup.pattern->SetScaleFactor(0, 1);
    EXPECT_LT(setup.pattern->GetCostFunctionValue(id), 1e-4f);
    EXPECT_NEAR(setup.pattern->GetScaleFactor(0), 2.5f, 1e-3f);
  }
  // The phase's reflections give the integration intervals.
  EXPECT_GT(setup.pattern->GetIntegratedPatternMin().GetSize(), 5);
}

}  // namespace
