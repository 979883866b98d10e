/*
 * Checks RefinableObj through two small models: Holder, whose parameters point into an array of
 * its own, and LinearModel, which has a least-squares function with a known derivative. The tests
 * build trees of such objects, then change, fix, save, restore or randomize parameters through one
 * object and look at the floats, the clocks and the registries of the others. Object lifetimes are
 * set by inner scopes, since destructors must take an object out of the registries that refer to
 * it. Random tests spend the one-off seeding from the clock before they set their own seed, or
 * else a fixed seed would be overridden.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <memory>
#include <vector>

#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"
#include "refinable/RefinableObj.h"

using namespace Quillmar;

namespace {

// An object with `n` floats of its own as parameters, each clicking its master clock.
class Holder : public RefinableObj {
 public:
  // The internal flag goes straight to the base class and keeps the object out of the global
  // registry.
  explicit Holder(int n, const std::string& name = "holder", bool internal = false)
      : RefinableObj(internal) {
    SetName(name);
    for (int i = 0; i < n; ++i) AddValue(i, gpRefParTypeQuillmar);
  }
  // The index picks both the float in mValues and the name, so AddValue(1, ...) gives p1 over the
  // second float whatever the parameter's position in the list. It must stay below 256, the size
  // of the array.
  void AddValue(int i, const RefParType* type, bool limited = false, float min = 0, float max = 1,
                bool periodic = false, float period = 1) {
    RefinablePar par("p" + std::to_string(i), &mValues[i], min, max, type, 0, limited, false, true, periodic, 1,
                     period);
    // The clock is assigned before the parameter is handed over, because the local par ends with
    // this call. From then on a changed value clicks the object's master clock.
    par.AssignClock(mClockMaster);
    AddPar(par);
  }
  float& Value(int i) { return mValues[i]; }
  void Rebuild(const std::vector<std::pair<float, float>>& limits, const RefParType* type) {
    ResetParList();
    for (std::size_t i = 0; i < limits.size(); ++i)
      AddValue(static_cast<int>(i), type, true, limits[i].first, limits[i].second);
  }

 private:
  std::array<float, 256> mValues{};  // stable addresses for the parameters
};

}  // namespace

TEST(RefinableObjTest, NewObjectIsEmptyAndGloballyRegisteredUnlessInternal) {
  Holder object(0, "fresh");
  EXPECT_EQ(object.GetNbPar(), 0);
  // The count of free parameters is -1 until PrepareForRefinement has run, which tells "not
  // prepared" apart from "none free".
  EXPECT_EQ(object.GetNbParNotFixed(), -1);
  EXPECT_GE(gRefinableObjRegistry->Find(object), 0);
  EXPECT_EQ(gRefinableObjRegistry->GetName(), "Global RefinableObj registry");
  EXPECT_EQ(gTopRefinableObjRegistry->GetName(), "Global Top RefinableObj registry");
  Holder internal(0, "internal", true);
  EXPECT_EQ(gRefinableObjRegistry->Find(internal), -1);
  {
    Holder doomed(0, "doomed");
  }
  // Both lookups run after doomed is gone, because a removal can move other objects to new
  // indices. An index remembered from before the block could be stale.
  EXPECT_EQ(gRefinableObjRegistry->Find("fresh"), gRefinableObjRegistry->Find(object));
}

TEST(RefinableObjTest, ParameterArrayGrowsInStepsOfAHundred) {
  // One parameter more than a full step of 100 forces a second step, so the room is 200 and not
  // 101.
  Holder object(101);
  EXPECT_EQ(object.GetMaxNbPar(), 200);
  EXPECT_EQ(object.GetPar(100).GetName(), "p100");
  // A parameter can be found by the address of the float it stands for, which is why those floats
  // must not move.
  EXPECT_EQ(object.GetPar(&object.Value(57)), &object.GetPar(57));
  EXPECT_EQ(object.FindPar(&object.Value(3)), 3);
  float stranger = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(object.GetPar(&stranger), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("RefinableObj::GetPar(*f):Cannot find parameter :"),
            std::string::npos);
}

TEST(RefinableObjTest, FreeParametersSkipFixedAndUnusedOnes) {
  Holder object(3);
  object.GetPar(1).SetIsFixed(true);
  object.GetPar(2).SetIsUsed(false);
  // The free list is built here from the current flags. Parameter 1 is fixed and 2 is unused, so
  // free index 0 means parameter 0 and there is no free index 1.
  object.PrepareForRefinement();
  ASSERT_EQ(object.GetNbParNotFixed(), 1);
  EXPECT_EQ(&object.GetParNotFixed(0), &object.GetPar(0));
}

TEST(RefinableObjTest, SavedSetRestoresFreeParametersOnly) {
  Holder object(3);
  for (int i = 0; i < 3; ++i) object.Value(i) = 0.1f * (i + 1);
  const long set = object.CreateRefParSet("start");
  // The values go from 0.1, 0.2, 0.3 to 1.1, 1.2, 1.3. Fixing parameter 1 has to come after this
  // step, since a fixed parameter ignores Mutate and would still hold its saved 0.2.
  for (int i = 0; i < 3; ++i) object.GetPar(i).Mutate(1);
  object.GetPar(1).SetIsFixed(true);
  object.RestoreRefParSet(set);
  EXPECT_FLOAT_EQ(object.Value(0), 0.1f);
  EXPECT_FLOAT_EQ(object.Value(1), 1.2f) << "fixed in between: keeps its current value";
  EXPECT_FLOAT_EQ(object.Value(2), 0.3f);
  EXPECT_EQ(object.GetRefParSetName(set), "start");
  EXPECT_EQ(object.GetRefParSet(set).GetSize(), 3);
}

TEST(RefinableObjTest, SavedSetSlotsAreTakenFromTheFrontAndTheOverflowSharesSlotThousand) {
  Holder object(1);
  EXPECT_EQ(object.CreateRefParSet("a"), 0);
  EXPECT_EQ(object.CreateRefParSet("b"), 1);
  EXPECT_EQ(object.CreateRefParSet("c"), 2);
  object.EraseAllRefParSet();
  EXPECT_EQ(object.CreateRefParSet("again"), 0);
  // Together with "again" in slot 0 this fills slots 0 to 999. The next two sets both get 1000,
  // and the second overwrites the name and the value 5 of the first with "newest" and 6.
  for (int i = 1; i < 1000; ++i) object.CreateRefParSet("fill");
  object.Value(0) = 5;
  EXPECT_EQ(object.CreateRefParSet("overflow"), 1000);
  object.Value(0) = 6;
  EXPECT_EQ(object.CreateRefParSet("newest"), 1000);
  EXPECT_EQ(object.GetRefParSetName(1000), "newest");
  EXPECT_EQ(object.GetRefParSet(1000)(0), 6);
}

TEST(RefinableObjTest, UnknownSavedSetThrowsTheIntegerZero) {
  Holder object(1);
  testing::internal::CaptureStdout();
  // EXPECT_THROW would check the type of what is thrown but not its value, so the integer is
  // caught by hand.
  try {
    object.SaveRefParSet(7);
    FAIL() << "expected a thrown integer";
  } catch (int code) {
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "RefinableObj::SaveRefParSet(long): Unknown saved set !\n");
}

TEST(RefinableObjTest, SetNameRenamesTheSubObjectRegistry) {
  Holder object(0);
  object.SetName("Cell");
  EXPECT_EQ(object.GetSubObjRegistry().GetName(), "Registry for sub-objects of Cell");
}

TEST(RefinableObjTest, FixingByTypeReachesTheWholeTreeAndNothingElse) {
  RefParType cell(gpRefParTypeQuillmar, "Unit Cell");
  // Length is a child type of Unit Cell, while Other is its sibling. A call for Unit Cell thus
  // reaches parameters of both Unit Cell and Length, but not those of Other.
  RefParType length(&cell, "Length");
  RefParType other(gpRefParTypeQuillmar, "Other");
  Holder parent(0), child(0), grandChild(0);
  parent.AddValue(0, &length);
  parent.AddValue(1, &other);
  child.AddValue(0, &cell);
  grandChild.AddValue(0, &length);
  grandChild.AddValue(1, &other);
  parent.AddSubRefObj(child);
  child.AddSubRefObj(grandChild);

  // One call on the parent goes down two levels of sub-objects. At each level the type decides, so
  // parameter 0 is fixed in all three objects and the Other parameters stay free.
  parent.SetParIsFixed(&cell, true);
  EXPECT_TRUE(parent.GetPar(0).IsFixed());
  EXPECT_FALSE(parent.GetPar(1).IsFixed());
  EXPECT_TRUE(child.GetPar(0).IsFixed());
  EXPECT_TRUE(grandChild.GetPar(0).IsFixed());
  EXPECT_FALSE(grandChild.GetPar(1).IsFixed());

  parent.SetGlobalOptimStep(&other, 0.5f);
  EXPECT_EQ(grandChild.GetPar(1).GetGlobalOptimStep(), 0.5f);
  parent.UnFixAllPar();
  EXPECT_FALSE(grandChild.GetPar(0).IsFixed());
  parent.FixAllPar();
  EXPECT_TRUE(grandChild.GetPar(1).IsFixed());
}

TEST(RefinableObjTest, DestroyedObjectLeavesTheClientListsOfItsSubObjects) {
  Holder part(0, "part");
  {
    Holder owner(0, "owner");
    owner.AddSubRefObj(part);
    // Being a client is registered separately from owning a sub-object. The owner's destructor has
    // to undo this entry, or the part, which lives longer, would keep a reference to a dead
    // object.
    part.RegisterClient(owner);
    EXPECT_EQ(part.GetClientRegistry().GetNb(), 1);
  }
  EXPECT_EQ(part.GetClientRegistry().GetNb(), 0);
}

TEST(RefinableObjTest, TreeHelpersListObjectsAndRaiseClocks) {
  Holder root(1, "root"), a(1, "a"), b(1, "b");
  root.AddSubRefObj(a);
  a.AddSubRefObj(b);
  ObjRegistry<RefinableObj> all("all");
  // The root itself is listed too and comes before what lies below it: root, a, b.
  RefObjRegisterRecursive(root, all);
  ASSERT_EQ(all.GetNb(), 3);
  EXPECT_EQ(all.GetObj(2).GetName(), "b");

  ObjRegistry<RefinableObj> top("top");
  top.Register(root);
  RefinableObjClock parClock, listClock;
  GetRefParListClock(top, parClock);
  GetSubRefObjListClock(top, listClock);
  b.AddValue(1, gpRefParTypeQuillmar);  // clicks b's master clock
  // The second clock starts as a copy of the first, so it can end up later only if the walk from
  // root through a to b finds the new click.
  RefinableObjClock parClockAfter = parClock;
  GetRefParListClock(top, parClockAfter);
  EXPECT_TRUE(parClockAfter > parClock);
  Holder c(0, "c");
  b.AddSubRefObj(c);
  RefinableObjClock listClockAfter = listClock;
  GetSubRefObjListClock(top, listClockAfter);
  EXPECT_TRUE(listClockAfter > listClock);
}

TEST(RefinableObjTest, RandomStartDrawsInsideLimitsAndPeriodsAndLeavesOthers) {
  Holder object(0);
  object.AddValue(0, gpRefParTypeQuillmar, true, 2, 4);
  // Without limits but with a period, the value is drawn from 0 to 2 pi. The range 0 to 1 given
  // here as minimum and maximum does not bound it.
  object.AddValue(1, gpRefParTypeQuillmar, false, 0, 1, true, static_cast<float>(2 * M_PI));
  object.AddValue(2, gpRefParTypeQuillmar);
  object.Value(2) = 17;
  Holder child(0);
  child.AddValue(0, gpRefParTypeQuillmar, true, -1, 1);
  // 5 lies outside the child's limits, so it can pass the final check only if the random start of
  // the parent has reached the child.
  child.Value(0) = 5;
  object.AddSubRefObj(child);
  object.RandomizeConfiguration();  // the first one seeds from the clock
  QuillmarSeedRandom(42);
  float lowest = 10, highest = -10;
  for (int i = 0; i < 2000; ++i) {
    object.RandomizeConfiguration();
    EXPECT_GE(object.Value(0), 2);
    EXPECT_LE(object.Value(0), 4);
    EXPECT_GE(object.Value(1), 0);
    EXPECT_LE(object.Value(1), static_cast<float>(2 * M_PI));
    lowest = std::min(lowest, object.Value(0));
    highest = std::max(highest, object.Value(0));
  }
  // The margin of 0.01 is 1/200 of the range 2 to 4. Even draws would all miss it in 2000 tries
  // with a chance of about 0.00005, and the fixed seed makes the outcome repeatable.
  EXPECT_LT(lowest, 2.01f);
  EXPECT_GT(highest, 3.99f);
  EXPECT_EQ(object.Value(2), 17) << "neither limited nor periodic: keeps its value";
  EXPECT_LE(std::abs(child.Value(0)), 1.0f) << "sub-objects get a random start too";
}

TEST(RefinableObjTest, SeededRandomStartIsRepeatable) {
  auto start = [](unsigned seed) {
    Holder object(0);
    for (int i = 0; i < 5; ++i) object.AddValue(i, gpRefParTypeQuillmar, true, 0, 10);
    QuillmarSeedRandom(seed);
    object.RandomizeConfiguration();
    std::vector<float> values;
    for (int i = 0; i < 5; ++i) values.push_back(object.Value(i));
    return values;
  };
  SeedRandomFromClockOnFirstRandomStart();  // spend the one-off clock seeding
  EXPECT_EQ(start(3), start(3));
  EXPECT_NE(start(3), start(4));
}

TEST(RefinableObjTest, RandomMoveIsBoundedAndHappensOncePerTrialEvenWithTwoParents) {
  Holder first(0), second(0), shared(0);
  // The limits are far wider than the step, so clamping cannot hide a move that is too large.
  shared.AddValue(0, gpRefParTypeQuillmar, true, -100, 100);
  shared.GetPar(0).SetGlobalOptimStep(0.1f);
  first.AddSubRefObj(shared);
  second.AddSubRefObj(shared);
  // The moves work on the list of free parameters, so it has to be built once before the trials.
  shared.PrepareForRefinement();
  QuillmarSeedRandom(5);
  for (int trial = 0; trial < 500; ++trial) {
    // Starting each trial from 0 makes the value afterwards equal to the size of that one move.
    // With step 0.1 and amplitude 1 it may be at most 0.1, plus a little for rounding.
    shared.Value(0) = 0;
    // Both parents announce the trial before either one moves. The first move that reaches the
    // shared object uses this up, so the second finds nothing left to do. Announcing second only
    // after first has moved would allow another move in the same trial.
    first.BeginGlobalOptRandomMove();
    second.BeginGlobalOptRandomMove();
    first.GlobalOptRandomMove(1);
    const float afterFirst = shared.Value(0);
    second.GlobalOptRandomMove(1);
    EXPECT_EQ(shared.Value(0), afterFirst) << "reached twice, moved once";
    EXPECT_LE(std::abs(afterFirst), 0.1f + 1e-6f);
  }
  first.GlobalOptRandomMove(1);  // no BeginGlobalOptRandomMove in between: nothing moves
  EXPECT_EQ(shared.Value(0), shared.Value(0));
  const float before = shared.Value(0);
  first.GlobalOptRandomMove(1);
  EXPECT_EQ(shared.Value(0), before);
}

TEST(RefinableObjTest, MoveBeforeAnyPreparationMovesNothing) {
  // The free parameter count is still -1 here and no trial was announced, so the move must cope
  // with both.
  Holder object(2);
  object.Value(0) = 0.5f;
  object.GlobalOptRandomMove(1);
  EXPECT_EQ(object.Value(0), 0.5f);
}

TEST(RefinableObjTest, CostAndLeastSquaresDefaultsReportTheirErrors) {
  Holder object(0);
  EXPECT_EQ(object.GetNbCostFunction(), 0u);
  EXPECT_EQ(object.GetNbLSQFunction(), 0u);
  // These three report an error by printing a bare message and throwing the integer 0. The calls
  // in the second table raise a QuillmarException instead, which prints its message among other
  // text, hence the search there rather than an exact comparison.
  const struct {
    std::function<void()> call;
    const char* message;
  } throwsZero[] = {
      {[&] { object.GetCostFunctionName(0); }, "RefinableObj::GetCostFunctionName(): Not Found !\n"},
      {[&] { object.GetCostFunctionDescription(0); }, "RefinableObj::GetCostFunctionDescription(): Not Found !\n"},
      {[&] { object.GetCostFunctionValue(0); }, "RefinableObj::GetCostFunctionValue(): no cost functions !\n"},
  };
  for (const auto& c : throwsZero) {
    testing::internal::CaptureStdout();
    try {
      c.call();
      ADD_FAILURE() << "expected the integer 0 for " << c.message;
    } catch (int code) {
      EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
  const struct {
    std::function<void()> call;
    const char* message;
  } raises[] = {
      {[&] { object.GetLSQCalc(0); }, "Error: called RefinableObj::GetLSQCalc()"},
      {[&] { object.GetLSQObs(0); }, "Error: called RefinableObj::GetLSQObs()"},
      {[&] { object.GetLSQWeight(0); }, "Error: called RefinableObj::GetLSQWeight()"},
  };
  for (const auto& c : raises) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(c.call(), QuillmarException);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string("  Message: ") + c.message), std::string::npos);
  }
}

namespace {

// calc(i) = slope * x * (i + 1): its derivative by x is slope * (i + 1).
class LinearModel : public RefinableObj {
 public:
  // The parameter points at mX, which already holds 0.5 when this body runs. Its limits 0 and 1
  // matter to the derivative test, which puts mX right on the upper one.
  LinearModel() {
    RefinablePar par("x", &mX, 0, 1, gpRefParTypeQuillmar, 0, true);
    par.AssignClock(mClockMaster);
    AddPar(par);
    mCalc.Resize(4);
  }
  unsigned int GetNbLSQFunction() const override { return 1; }
  // Each call refills the same buffer from the current mX and returns a reference to it. Whoever
  // needs the results for two values of x must copy the first before asking for the second.
  const CrystVector<float>& GetLSQCalc(unsigned int) const override {
    for (long i = 0; i < 4; ++i) mCalc(i) = 3.0f * mX * static_cast<float>(i + 1);
    return mCalc;
  }
  float mX = 0.5f;

 private:
  mutable CrystVector<float> mCalc;
};

}  // namespace

TEST(RefinableObjTest, LeastSquaresDerivativeOfALinearFunctionAndExactReturn) {
  LinearModel model;
  model.GetPar(0).SetDerivStep(1e-3f);
  const CrystVector<float>& derivative = model.GetLSQDeriv(0, model.GetPar(0));
  // The expected values are 3, 6, 9 and 12. The tolerance grows along with them, because the
  // rounding error of a difference of floats grows with the size of the values.
  for (long i = 0; i < 4; ++i) EXPECT_NEAR(derivative(i), 3.0f * (i + 1), 1e-2 * (i + 1));
  // The exact comparison is meant: the derivative shifts x to evaluate the function, and must put
  // back the stored value rather than step back to it, which could leave a rounding error.
  EXPECT_EQ(model.mX, 0.5f);

  // Next to the upper limit the steps are clamped; the value still comes back.
  model.mX = 1.0f;
  model.GetLSQDeriv(0, model.GetPar(0));
  EXPECT_EQ(model.mX, 1.0f);

  model.GetPar(0).SetIsFixed(true);
  const CrystVector<float>& fixedDerivative = model.GetLSQDeriv(0, model.GetPar(0));
  for (long i = 0; i < 4; ++i) EXPECT_EQ(fixedDerivative(i), 0.0f);
}

TEST(RefinableObjTest, DefaultGeneGroupsGiveEachOwnParameterItsOwnGroup) {
  Holder a(2), b(1);
  RefinableObj combined;
  // The combined object only borrows the parameters of a and b, which destroy them themselves.
  // Without this call they would be deleted twice.
  combined.SetDeleteRefParInDestructor(false);
  combined.AddPar(a);
  combined.AddPar(b);
  CrystVector<unsigned int> groups(3);
  groups = 0u;
  unsigned int next = 1;
  // The combined list is a's two parameters, then b's one at index 2. As b is asked first, index 2
  // gets group 1; a then gives indices 0 and 1 the groups 2 and 3, and next ends at 4.
  b.GetGeneGroup(combined, groups, next);
  a.GetGeneGroup(combined, groups, next);
  EXPECT_EQ(groups(2), 1u);
  EXPECT_EQ(groups(0), 2u);
  EXPECT_EQ(groups(1), 3u);
  EXPECT_EQ(next, 4u);
}

TEST(RefinableObjTest, PrintListsUsedParametersWithTheirState) {
  Holder object(0, "Cell");
  object.AddValue(0, gpRefParTypeQuillmar, true, 0, 1, true);
  object.AddValue(1, gpRefParTypeQuillmar);
  // 0.25 has an exact binary form, so the twelve printed decimals are the same on every platform.
  object.Value(0) = 0.25f;
  object.GetPar(1).SetIsFixed(true);
  std::ostringstream expected;
  testing::internal::CaptureStdout();
  object.Print();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Refinable Object:Cell, with 2 parameters\n"
            "#0#p0:     0.250000000000  Limited (0.000000000000,1.000000000000),Periodic\n"
            "#1#p1:     0.000000000000  Fixed\n");
  std::cout.copyfmt(std::ios(nullptr));  // leave the stream's defaults for other tests
}

TEST(RefinableObjTest, ASubObjectThatDiesFirstLeavesItsParentsRegistries) {
  Holder first(0, "first"), second(0, "second");
  {
    // The part is declared inside the block, after both parents, so it dies while they still refer
    // to it. It has to leave the registries of both, not just the one it joined first.
    Holder part(0, "part");
    first.AddSubRefObj(part);
    second.AddSubRefObj(part);
    first.AddSubRefObj(part);  // once only
    EXPECT_EQ(first.GetSubObjRegistry().GetNb(), 1);
  }
  EXPECT_EQ(first.GetSubObjRegistry().GetNb(), 0);
  EXPECT_EQ(second.GetSubObjRegistry().GetNb(), 0);
  first.BeginOptimization();  // would walk a dead sub-object otherwise
  first.EndOptimization();
}

TEST(RefinableObjTest, RestoringASetClicksOnlyTheParametersItChanges) {
  Holder object(2);
  object.Value(0) = 0.25f;
  object.Value(1) = 0.5f;
  const long set = object.CreateRefParSet("start");
  const RefinableObjClock before = object.GetClockMaster();
  // The saved values equal the current ones, so nothing is written and the clock stands still.
  // This spares dependent objects a recalculation.
  object.RestoreRefParSet(set);
  EXPECT_FALSE(object.GetClockMaster() > before) << "nothing changed, nothing to recompute";
  // Only parameter 1 moves, from 0.5 to 0.6, so the click after the next restore comes from
  // putting that one back.
  object.GetPar(1).Mutate(0.1f);
  const RefinableObjClock moved = object.GetClockMaster();
  object.RestoreRefParSet(set);
  EXPECT_TRUE(object.GetClockMaster() > moved);
  EXPECT_EQ(object.Value(1), 0.5f);
}
