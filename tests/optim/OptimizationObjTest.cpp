/*
 * Exercises what an optimiser does around its search: entering the global registry, its defaults,
 * summing costs, collecting objects and parameters, random starts and keeping windows informed.
 * TestObject and Bowl stand for refined objects whose costs, restraints and parameters a test sets
 * directly. The window tests install a factory that records calls as text, and they check the
 * order of those records. The registry, the random generator and std::cout outlive a single test,
 * so tests that depend on their state set it up themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../refinable/FakeWindows.h"
#include "TestObjects.h"
#include "optim/MonteCarloObj.h"
#include "refinable/QuillmarException.h"

using namespace Quillmar;
using optimtest::Bowl;
using optimtest::TestObject;

namespace {

// Looks for an entry anywhere in the log, for cases where other entries may come before or after
// it.
bool Logged(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

}  // namespace

TEST(OptimizationObjTest, PublicOptimizersAreListedAndLeaveTheListWhenDestroyed) {
  EXPECT_EQ(gOptimizationObjRegistry->GetName(), "List of all Optimization objects");
  // Held by pointer so that it can be destroyed in the middle of the test.
  auto optimizer = std::make_unique<MonteCarloObj>("listed");
  EXPECT_GE(gOptimizationObjRegistry->Find(*optimizer), 0);
  EXPECT_EQ(&gOptimizationObjRegistry->GetObj("listed", "MonteCarloObj"), optimizer.get());
  // The flag true makes an optimiser for internal use, which stays out of the registry; false
  // gives a listed one without a name.
  MonteCarloObj internal(true);
  MonteCarloObj publicUnnamed(false);
  EXPECT_EQ(gOptimizationObjRegistry->Find(internal), -1);
  EXPECT_GE(gOptimizationObjRegistry->Find(publicUnnamed), 0);
  // Kept for comparison only and not dereferenced once the optimiser is gone.
  const OptimizationObj* address = optimizer.get();
  optimizer.reset();
  for (long i = 0; i < gOptimizationObjRegistry->GetNb(); ++i) EXPECT_NE(&gOptimizationObjRegistry->GetObj(i), address);
}

TEST(OptimizationObjTest, ConstructorsSetTheDocumentedDefaults) {
  MonteCarloObj optimizer("defaults");
  EXPECT_EQ(optimizer.GetClassName(), "MonteCarloObj");
  EXPECT_EQ(optimizer.GetAlgorithmOption().GetChoiceName(optimizer.GetAlgorithmOption().GetChoice()), "Parallel Tempering");
  EXPECT_EQ(optimizer.GetTemperatureScheduleOption().GetChoice(), kScheduleSmart);
  EXPECT_EQ(optimizer.GetAmplitudeScheduleOption().GetChoice(), kScheduleExponential);
  EXPECT_EQ(optimizer.GetSaveParameterEvolutionOption().GetName(), "Save evolution of all parameters (for tests ONLY!!!)");
  EXPECT_EQ(optimizer.GetSaveParameterEvolutionOption().GetChoice(), 0);
  EXPECT_EQ(optimizer.GetSaveBestConfigOption().GetName(), "Save Best Config Regularly");
  EXPECT_EQ(optimizer.GetSaveBestConfigOption().GetNbChoice(), 5);
  EXPECT_EQ(optimizer.GetSaveBestConfigOption().GetChoiceName(4), "Every new best config (a lot ! Not Recommended !)");
  EXPECT_EQ(optimizer.GetTemperatureMax(), 1);
  EXPECT_EQ(optimizer.GetTemperatureMin(), 0.000001f);
  EXPECT_EQ(optimizer.GetMutationAmplitudeMax(), 8);
  EXPECT_EQ(optimizer.GetMutationAmplitudeMin(), 0.125f);
  // -1 marks a cost that has not been computed yet.
  EXPECT_EQ(optimizer.GetBestCost(), -1);
  EXPECT_EQ(optimizer.GetCurrentCost(), -1);
  EXPECT_EQ(optimizer.GetHistoryFileName(), "GlobalOptim_history.out");
  MonteCarloObj internal(true);
  // The internal constructor has bounds of its own, with temperatures from 0.003 to 0.03 and an
  // amplitude up to 16, but uses the same algorithm.
  EXPECT_EQ(internal.GetName(), "");
  EXPECT_EQ(internal.GetTemperatureMax(), 0.03f);
  EXPECT_EQ(internal.GetTemperatureMin(), 0.003f);
  EXPECT_EQ(internal.GetMutationAmplitudeMax(), 16);
  EXPECT_EQ(internal.GetAlgorithmOption().GetChoice(), kParallelTempering);
}

TEST(OptimizationObjTest, OnlyThePublicConstructorReseedsTheGenerator) {
  // The same seed repeats the same numbers, so an internal optimiser that drew or reseeded during
  // construction would change the next one.
  QuillmarSeedRandom(12345);
  const int expected = QuillmarRand();
  QuillmarSeedRandom(12345);
  { MonteCarloObj internal(true); }
  EXPECT_EQ(QuillmarRand(), expected);
  QuillmarSeedRandom(12345);
  // The named constructor seeds from the clock, so the seed is read both before and after it. The
  // number drawn next must match one of the two.
  const unsigned int seedBefore = SeedFromLocalClock();
  MonteCarloObj named("reseeds");
  const unsigned int seedAfter = SeedFromLocalClock();
  // Must be drawn before the generator is seeded again below, or the constructor's own sequence
  // would be lost.
  const int next = QuillmarRand();
  // The clock may have turned a second during construction.
  QuillmarSeedRandom(seedBefore);
  const int fromSeedBefore = QuillmarRand();
  QuillmarSeedRandom(seedAfter);
  const int fromSeedAfter = QuillmarRand();
  EXPECT_TRUE(next == fromSeedBefore || next == fromSeedAfter);
}

TEST(OptimizationObjTest, OverallCostSumsPositivelyWeightedFunctionsAndRestraints) {
  TestObject a("a"), b("b");
  a.nbCostFunction = 2;
  // The two functions return different costs, so mixing up their weights would show: 3 * 0.5 + 2 *
  // 2 + 0.25 = 5.75 in place of 7.25.
  a.cost = [](TestObject&, unsigned int id) { return id == 0 ? 2.0f : 3.0f; };
  b.cost = [](TestObject&, unsigned int) { return 100.0f; };
  a.restraintCost = 0.25f;
  MonteCarloObj optimizer("sum");
  EXPECT_EQ(optimizer.GetOverallCost(), 0);
  optimizer.AddRefinableObj(a);
  EXPECT_EQ(optimizer.GetOverallCost(), 0.25f);  // restraints only
  optimizer.AddCostFunction(a, 1, 2);
  optimizer.AddCostFunction(a, 0, 0.5f);
  optimizer.AddCostFunction(b, 0, 0);
  optimizer.AddCostFunction(b, 0, -1);
  // Counting starts again here so that only evaluations made by the next GetOverallCost are seen.
  b.nbCostEvaluation = 0;
  EXPECT_FLOAT_EQ(optimizer.GetOverallCost(), 3 * 2 + 2 * 0.5f + 0.25f);
  EXPECT_EQ(b.nbCostEvaluation, 0) << "functions weighted 0 or less are not evaluated";
}

TEST(OptimizationObjTest, DisplayReportListsEveryCostFunctionAndTheRestraints) {
  TestObject a("a");
  a.cost = [](TestObject&, unsigned int) { return 1.5f; };
  a.restraintCost = 0.5f;
  TestObject quiet("quiet");
  // This restraint cost is too small to be reported, so the sub-object must not appear in the
  // output.
  quiet.restraintCost = 0.000005f;
  a.AddSubRefObj(quiet);
  MonteCarloObj optimizer("report");
  optimizer.AddRefinableObj(a);
  optimizer.AddCostFunction(a, 0, 2);
  // A function of weight 0 is left out of the overall cost but is still listed in the report.
  optimizer.AddCostFunction(a, 0, 0);
  // The report prints plain numbers, so the shared stream is put back to its default format before
  // the exact comparison.
  std::cout.unsetf(std::ios::floatfield);
  std::cout.precision(6);
  testing::internal::CaptureStdout();
  optimizer.DisplayReport();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TestObject:a:Cost A=1.5, weight=2\n"
            "TestObject:a:Cost A=1.5, weight=0\n"
            "TestObject:a: RestraintCost=0.5\n");
}

TEST(OptimizationObjTest, AddCostFunctionRefusesAnUnknownIdAndATwentyFirstFunction) {
  TestObject a("a");
  a.nbCostFunction = 2;
  MonteCarloObj optimizer("full");
  // With two functions the valid ids are 0 and 1; both neighbours of that range must be refused.
  EXPECT_THROW(optimizer.AddCostFunction(a, 2, 1), QuillmarException);
  EXPECT_THROW(optimizer.AddCostFunction(a, -1, 1), QuillmarException);
  TestObject none("none");
  none.nbCostFunction = 0;
  EXPECT_THROW(optimizer.AddCostFunction(none, 0, 1), QuillmarException);
  // Refused additions leave no trace in the count.
  EXPECT_EQ(optimizer.GetNbCostFunction(), 0u);
  // The same function may be added repeatedly. The weight equals the position, so the last entry
  // can be recognised by weight 19 and id 19 % 2 = 1.
  for (int i = 0; i < 20; ++i) optimizer.AddCostFunction(a, i % 2, static_cast<float>(i));
  EXPECT_THROW(optimizer.AddCostFunction(a, 0, 1), QuillmarException);
  EXPECT_EQ(optimizer.GetNbCostFunction(), 20u);
  EXPECT_EQ(optimizer.GetCostFunctionWeight(19), 19);
  EXPECT_EQ(optimizer.GetCostFunctionId(19), 1);
}

TEST(OptimizationObjTest, EachObjectIsListedOnceHoweverItIsReached) {
  TestObject parent("parent"), child("child"), grandChild("grandchild");
  parent.AddSubRefObj(child);
  child.AddSubRefObj(grandChild);
  MonteCarloObj optimizer("lists");
  optimizer.AddRefinableObj(parent);
  // The child was already reached through its parent but not yet added by itself. It joins the
  // list of refined objects, making two, while the recursive list stays at three. Adding the
  // parent again changes neither.
  optimizer.AddRefinableObj(child);
  optimizer.AddRefinableObj(parent);
  EXPECT_EQ(optimizer.GetRefinedObjRegistry().GetNb(), 2);
  EXPECT_EQ(optimizer.GetRecursiveRefObjRegistry().GetNb(), 3);
  // A sub-object added later is found by the next rebuild.
  TestObject late("late");
  grandChild.AddSubRefObj(late);
  // The optimiser is not expected to notice the new sub-object by itself here; the list is rebuilt
  // explicitly.
  optimizer.BuildRecursiveRefObjList();
  EXPECT_EQ(optimizer.GetRecursiveRefObjRegistry().GetNb(), 4);
  EXPECT_GE(optimizer.GetRecursiveRefObjRegistry().Find(late), 0);
}

TEST(OptimizationObjTest, TheCombinedListFollowsParameterListsAndObjectsAddedLater) {
  Bowl early("early");  // made, with its parameters, before the list below is built
  TestObject first("first");
  first.AddValue("p", 0, 0, 1, true);
  MonteCarloObj optimizer("combined");
  optimizer.AddRefinableObj(first);
  optimizer.PrepareRefParList();
  EXPECT_EQ(optimizer.GetRefParList().GetNbPar(), 1);
  optimizer.AddRefinableObj(early);
  // The list must be prepared again after the change: the Bowl brings three parameters, so 1 + 3 =
  // 4.
  optimizer.PrepareRefParList();
  EXPECT_EQ(optimizer.GetRefParList().GetNbPar(), 4);
  // This parameter is added to an object whose list was already merged. Being fixed, it counts
  // among the 5 parameters but not among the 4 free ones.
  first.AddValue("q", 0, 0, 1, true).SetIsFixed(true);
  optimizer.PrepareRefParList();
  EXPECT_EQ(optimizer.GetRefParList().GetNbPar(), 5);
  EXPECT_EQ(optimizer.GetRefParList().GetNbParNotFixed(), 4);
  EXPECT_EQ(first.GetNbParNotFixed(), 1);
}

TEST(OptimizationObjTest, SetParIsFixedReachesEverySubObject) {
  Bowl parent("parent"), child("child");
  parent.AddSubRefObj(child);
  MonteCarloObj optimizer("fixing");
  optimizer.AddRefinableObj(parent);
  // Only the parent was added, so the child's parameters are reached through the recursive list of
  // objects.
  optimizer.SetParIsFixed(gpRefParTypeQuillmar, true);
  for (long i = 0; i < 3; ++i) {
    EXPECT_TRUE(parent.GetPar(i).IsFixed());
    EXPECT_TRUE(child.GetPar(i).IsFixed());
  }
}

TEST(OptimizationObjTest, RandomStartDrawsLimitedShiftsPeriodicAndLeavesTheRest) {
  TestObject object("random");
  // Starts at 0.5, outside its limits of 2 and 3, so the first random start must already bring it
  // inside.
  object.AddValue("limited", 0.5f, 2, 3, true);
  // Has a period of 1 but no limits; it is shifted and must stay within 0 and 1.
  object.AddValue("periodic", 0.25f, 0, 1, false, true, 1);
  object.AddValue("free", 42, 0, 1, false);
  object.AddValue("fixed", 2.5f, 2, 3, true).SetIsFixed(true);
  MonteCarloObj optimizer("randomizer");
  optimizer.AddRefinableObj(object);
  QuillmarSeedRandom(7);
  bool periodicMoved = false;
  for (int i = 0; i < 50; ++i) {
    const float periodicBefore = object.Value(1);
    optimizer.RandomizeStartingConfig();
    EXPECT_GE(object.Value(0), 2);
    EXPECT_LE(object.Value(0), 3);
    EXPECT_GE(object.Value(1), 0);
    EXPECT_LE(object.Value(1), 1);
    // One shift could happen to leave the value as it was, so it is enough that some pass moves
    // it.
    periodicMoved = periodicMoved || object.Value(1) != periodicBefore;
    EXPECT_EQ(object.Value(2), 42);
    EXPECT_EQ(object.Value(3), 2.5f);
  }
  EXPECT_TRUE(periodicMoved);
}

TEST(OptimizationObjTest, SetNameRenamesTheOptimizerButNotItsRegistries) {
  MonteCarloObj optimizer("before");
  optimizer.SetName("after");
  EXPECT_EQ(optimizer.GetName(), "after");
  // The registries were named when the optimiser was built, and renaming it does not reach them.
  EXPECT_EQ(optimizer.GetRefinedObjRegistry().GetName(), "OptimizationObj: before RefinableObj registry");
  EXPECT_EQ(optimizer.GetRecursiveRefObjRegistry().GetName(), "OptimizationObj: before recursive RefinableObj registry");
}

TEST(OptimizationObjTest, WithoutAFactoryTheOptimizerHasNoWindow) {
  // The test makes sense only while no window factory is installed, so it stops here otherwise.
  ASSERT_EQ(GetWindowFactory(), nullptr);
  MonteCarloObj optimizer("windowless");
  EXPECT_EQ(optimizer.WXCreate(nullptr), nullptr);
  EXPECT_EQ(optimizer.WXGet(), nullptr);
  // Must simply return when there is no window to refresh.
  optimizer.UpdateDisplay();
}

TEST(OptimizationObjTest, TheOptimizerTellsItsWindowAboutRowsAndDisplayUpdates) {
  fake::ScopedFactory windows;
  auto& log = windows.factory.log;
  TestObject a("a");
  // The object needs a window of its own for its part of the calls to appear in the log.
  a.WXCreate(nullptr);
  {
    MonteCarloObj optimizer("watched");
    EXPECT_NE(optimizer.WXCreate(nullptr), nullptr);
    EXPECT_EQ(log.back(), "create optimizer watched");
    optimizer.AddRefinableObj(a);
    EXPECT_EQ(log.back(), "add object row to optimizer watched: a");
    // Emptying the log lets the next comparison cover the whole effect of a single call, including
    // its order.
    log.clear();
    optimizer.AddCostFunction(a, 0, 1);
    // The object gets ready for its cost function, its window going off and on again.
    EXPECT_EQ(log, (std::vector<std::string>{"disable a", "pull a", "enable a",
                                             "add cost function row to optimizer watched: a 0"}));
    log.clear();
    optimizer.UpdateDisplay();
    // The optimiser's window is refreshed first, followed by that of its object.
    EXPECT_EQ(log, (std::vector<std::string>{"pull optimizer watched", "pull a"}));
  }
  EXPECT_EQ(log.back(), "destroy optimizer watched");
}

TEST(OptimizationObjTest, TheRegistryWindowHoldsTheOptimizersWindows) {
  fake::ScopedFactory windows;
  auto& log = windows.factory.log;
  auto optimizer = std::make_unique<MonteCarloObj>("in registry");
  // The optimiser was listed before this window existed, so creating it must also create windows
  // for the entries already there.
  gOptimizationObjRegistry->WXCreate(nullptr);
  EXPECT_NE(optimizer->WXGet(), nullptr);
  EXPECT_TRUE(Logged(log, "add to registry List of all Optimization objects: optimizer in registry"));
  optimizer.reset();  // the registry window lets the optimiser's window go while the optimiser is whole
  EXPECT_TRUE(Logged(log, "remove from registry List of all Optimization objects: optimizer in registry"));
  // The registry outlives this test, so its window is removed while the factory that made it is
  // still installed.
  gOptimizationObjRegistry->WXDelete();
}
