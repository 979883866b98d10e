// A trial of the optimiser moves atoms and asks for the structure factors
// again; after the first one it must not allocate. Counted with a replaced
// global operator new, switched on only inside the measured scope.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>

#include "tests/diffraction/DiffractionFixtures.h"
#include "diffraction/PowderPatternBackground.h"
#include "tests/diffraction/PowderPatternFixtures.h"
#include "tests/diffraction/PowderPhaseFixtures.h"
#include "tests/diffraction/SingleCrystalFixtures.h"
#include "crystal/ZScatterer.h"
#include "refinable/RandomGenerator.h"
#include "tests/crystal/ZMatrixFixtures.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gNbAllocations{0};

void* CountedAllocation(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gNbAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using fixture::kRightAngle;

class CountAllocations {
 public:
  CountAllocations() {
    gNbAllocations = 0;
    gCounting = true;
  }
  ~CountAllocations() { gCounting = false; }
  long Count() const { return gNbAllocations.load(); }
};

// The allocations made by trials first .. end - 1, and the sum of their results.
template <class Trial>
long AllocationsOfTrials(const Trial& trial, int first, int end, float& sum) {
  CountAllocations counter;
  for (int n = first; n < end; ++n) sum += trial(n);
  return counter.Count();
}

struct TrialCase {
  const char* group;
  bool approximations;
  bool occupancyCorrection;
};

class TrialAllocation : public testing::TestWithParam<TrialCase> {};

TEST_P(TrialAllocation, NoTrialAfterTheFirstAllocates) {
  const TrialCase& c = GetParam();
  auto crystal = fixture::MakeCrystal(7, 8, 9, kRightAngle, 1.8f, kRightAngle, c.group, c.occupancyCorrection);
  auto* light = new fixture::GaussianPower("O", 8, 0.6f, 0.1f, 0.05f);
  auto* heavy = new fixture::GaussianPower("Fe", 26, 0.3f, -1, 2);
  crystal->AddScatteringPower(light);
  crystal->AddScatteringPower(heavy);
  std::vector<fixture::PointScatterer*> atoms;
  for (int a = 0; a < 6; ++a) {
    atoms.push_back(new fixture::PointScatterer("A" + std::to_string(a), a % 2 ? light : heavy, 0.1f * a, 0.3f,
                                                0.05f * a + 0.1f));
    crystal->AddScatterer(atoms.back());
  }
  fixture::TestScatteringData data;
  data.SetCrystal(*crystal);
  fixture::SetHKLBox(data, 4);
  fixture::Quietly([&] { data.BeginOptimization(c.approximations); });

  const auto trial = [&](int n) {
    atoms[n % atoms.size()]->SetX(0.01f * static_cast<float>(n % 97));
    atoms[(n + 3) % atoms.size()]->SetZ(0.013f * static_cast<float>(n % 89));
    return data.GetFhklCalcSq().Sum();
  };
  trial(0);
  trial(1);
  float sum = 0;
  const long count = AllocationsOfTrials(trial, 2, 50, sum);
  EXPECT_EQ(count, 0) << c.group << (c.approximations ? " tabulated" : " exact")
                      << (c.occupancyCorrection ? " with occupancy correction" : "");
  EXPECT_GT(sum, 0);
  data.EndOptimization();
}

INSTANTIATE_TEST_SUITE_P(Paths, TrialAllocation,
                         testing::Values(TrialCase{"P1", false, false}, TrialCase{"P1", true, false},
                                         TrialCase{"P 21/c", false, false}, TrialCase{"P 21/c", true, false},
                                         TrialCase{"I 41/a m d:1", true, false}, TrialCase{"C 2/c", false, false},
                                         TrialCase{"P 21/c", false, true}, TrialCase{"I 41/a m d:1", true, true}));

// A single-crystal trial: the structure factors, the intensities, the scale
// fit and Rw of a data set, with real atoms and the occupancy correction on.
TEST(TrialAllocation, SingleCrystalCostAllocatesNothingAfterTheFirstTrial) {
  auto crystal = fixture::MakeCrystal(6, 7, 8, "P 21/c", {{"Zn", 0.2f, 0.1f, 0.3f}, {"O", 0.6f, 0.4f, 0.2f}}, 1.8f);
  auto data = fixture::MakeData(*crystal);
  fixture::Captured([&] { data->GenHKLFullSpace(0.5f, true); });
  CrystVector<float> iobs(data->GetIcalc()), sigma(iobs);
  sigma += 1.0f;
  fixture::ObserveOnCurrentList(*data, iobs, sigma);
  Quillmar::Scatterer& atom = crystal->GetScatterer(0);
  const auto trial = [&](int t) {
    atom.SetX(0.2f + 0.001f * static_cast<float>(t % 50));
    return data->GetCostFunctionValue(1);
  };
  trial(0);
  trial(1);
  float sum = 0;
  EXPECT_EQ(AllocationsOfTrials(trial, 2, 50, sum), 0);
  EXPECT_GT(sum, 0);
}

// A powder trial: atoms move, the phase recomputes structure factors,
// intensities and the profile sum on a Cu tube pattern.
TEST(PowderTrialAllocation, NoTrialAfterTheFirstAllocates) {
  for (bool approximations : {false, true}) {
    auto crystal = fixture::MakeOrganic();
    fixture::PowderSetup setup(*crystal, 5, 0.01f, 5500);
    setup.pattern->SetWavelength("Cu", 0.5f);
    fixture::Quietly([&] {
      setup.phase->Prepare();
      setup.phase->BeginOptimization(approximations);
    });
    const auto trial = [&](int n) {
      crystal->GetScatterer(n % 17).SetX(0.01f * static_cast<float>(n % 97));
      return setup.phase->GetPowderPatternCalc().Sum();
    };
    trial(0);
    trial(1);
    float sum = 0;
    const long count = AllocationsOfTrials(trial, 2, 30, sum);
    EXPECT_EQ(count, 0) << (approximations ? "tabulated" : "exact");
    EXPECT_GT(sum, 0);
    setup.phase->EndOptimization();
  }
}

}  // namespace

namespace {

// A whole powder trial as the optimiser runs it: an atom moves, then a cost
// function of the pattern recomputes the phase, the sum, the scale fit and R.
// Every other trial starts the phase's scale far from the fitted one, so that
// the fit sums the pattern afresh rather than correcting it.
TEST(PowderTrialAllocation, NoCostFunctionEvaluationAfterTheFirstAllocates) {
  auto crystal = fixture::MakeOrganic();
  fixture::PowderSetup setup(*crystal, 5, 0.01f, 5500);
  auto* background = new Quillmar::PowderPatternBackground;
  setup.pattern->AddPowderPatternComponent(*background);
  background->SetInterpolationPoints(fixture::Vector({0.1f, 0.6f, 1.1f}), fixture::Vector({50, 30, 20}));
  CrystVector<float> obs = setup.pattern->GetPowderPatternCalc();
  obs *= 2;
  fixture::Silently([&] { setup.pattern->SetPowderPatternObs(obs); });
  setup.pattern->AddExcludedRegion(20 * fixture::kDegree, 21 * fixture::kDegree);
  fixture::Silently([&] { setup.pattern->BeginOptimization(); });
  for (unsigned int id = 0; id < 4; ++id) {
    const auto trial = [&](int n) {
      crystal->GetScatterer(n % 17).SetX(0.01f * static_cast<float>(n % 97));
      if (n % 2) setup.pattern->SetScaleFactor(0, 1e3f);
      return setup.pattern->GetCostFunctionValue(id);
    };
    trial(0);
    trial(1);
    float sum = 0;
    long count;
    {
      CountAllocations counter;
      for (int n = 2; n < 30; ++n) sum += trial(n);
      count = counter.Count();
    }
    EXPECT_EQ(count, 0) << "cost function " << id;
    EXPECT_GT(sum, 0);
  }
  setup.pattern->EndOptimization();
}

}  // namespace

namespace {

// A Z-matrix molecule moves as the optimiser moves it (every free parameter at
// random, now and then a conformation-keeping move with its internal
// annealing), then the crystal's components, the phase's pattern and a cost
// function of the pattern are asked again. Once the move minimiser exists,
// nothing allocates.
TEST(MoleculeTrialAllocation, NoMoveOrPowderTrialAfterTheFirstAllocates) {
  auto crystal = fixture::MakeMoleculeCrystal(30);
  auto& molecule = dynamic_cast<Quillmar::ZScatterer&>(crystal->GetScatterer(0));
  fixture::PowderSetup setup(*crystal, 5, 0.01f, 5500);
  CrystVector<float> obs = setup.pattern->GetPowderPatternCalc();
  fixture::Silently([&] {
    setup.pattern->SetPowderPatternObs(obs);
    setup.pattern->BeginOptimization(true);
  });
  molecule.PrepareForRefinement();
  const auto move = [&](int) {
    molecule.BeginGlobalOptRandomMove();
    molecule.GlobalOptRandomMove(1);
    return crystal->GetScatteringComponentList()(7).mX;
  };
  const auto powderTrial = [&](int n) {
    move(n);
    return setup.pattern->GetCostFunctionValue(1);
  };
  // The first conformation-keeping move makes the minimiser; a few hundred
  // more take it through every kind of move.
  Quillmar::QuillmarSeedRandom(99);
  for (int n = 0; n < 5000 && molecule.GetMoveMinimizer() == nullptr; ++n) move(n);
  ASSERT_NE(molecule.GetMoveMinimizer(), nullptr);
  for (int n = 0; n < 300; ++n) move(n);
  for (const auto& trial : {std::function<float(int)>(move), std::function<float(int)>(powderTrial)}) {
    trial(0);
    trial(1);
    float sum = 0;
    EXPECT_EQ(AllocationsOfTrials(trial, 2, 30, sum), 0);
    EXPECT_NE(sum, 0);
  }
  // Enough moves for about twenty conformation-keeping ones.
  float sum = 0;
  EXPECT_EQ(AllocationsOfTrials(move, 0, 1000, sum), 0);
  EXPECT_TRUE(std::isfinite(sum));
  setup.pattern->EndOptimization();
}

}  // namespace
