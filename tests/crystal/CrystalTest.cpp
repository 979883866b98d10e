/*
 * Tests a crystal as one working model: its cell under each space group, its component list, the
 * occupancy correction, the anti-bump cost, random moves and the ownership of what it holds. Most
 * tests build a 10 Å cubic cell through CubicP1 or MakeCrystal, add a scattering power and then
 * the scatterers that use it, change one input and read a result again. The results are recomputed
 * on reading, so the tests give no update call between a change and the next read. Scatterers sit
 * at simple fractions, so that 0.1 along an axis is 1 Å and the expected costs can be worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CrystalFixtures.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"

using namespace Quillmar;
using fixture::PointScatterer;
using fixture::TestPower;

namespace {

// pi/2 in radians, as a float; cell angles are passed and stored in radians.
constexpr float kRight = 1.5707964f;

// Runs the call with standard output captured and hands back what it printed. Google Test allows
// one capture at a time, so the call must not start its own, and an exception must not leave it,
// or the capture would stay open for the next test.
std::string Quietly(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

// A crystal made quietly (the space-group change talks to the user).
std::unique_ptr<Crystal> MakeCrystal(float a, float b, float c, float alpha, float beta, float gamma,
                                     const std::string& group) {
  // Declared outside the lambda, so that the crystal outlives the captured call.
  std::unique_ptr<Crystal> crystal;
  Quietly([&] { crystal = std::make_unique<Crystal>(a, b, c, alpha, beta, gamma, group); });
  return crystal;
}

// With the default edge of 10, a difference of 0.1 in a coordinate is a distance of 1 Å.
std::unique_ptr<Crystal> CubicP1(float a = 10) { return MakeCrystal(a, a, a, kRight, kRight, kRight, "P1"); }

}  // namespace

TEST(CrystalTest, DefaultCrystalIsTriclinicWithSixFixedCellParameters) {
  std::unique_ptr<Crystal> crystal;
  Quietly([&] { crystal = std::make_unique<Crystal>(); });
  EXPECT_EQ(crystal->GetSpaceGroup().GetSpaceGroupNumber(), 1);
  // The angles are pi/2 plus 0.1, 0.2 and 0.3, so all six values differ and a mix-up of two
  // parameters shows.
  const float expected[6] = {10, 11, 12, 1.670796f, 1.770796f, 1.870796f};
  ASSERT_EQ(crystal->GetNbPar(), 6);
  const char* names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(crystal->LatticePar(i), expected[i]);
    EXPECT_EQ(crystal->GetPar(i).GetName(), names[i]);
    EXPECT_TRUE(crystal->GetPar(i).IsFixed());
    EXPECT_TRUE(crystal->GetPar(i).IsUsed());
  }
  // Stored in radians, shown in degrees: 1.670796 rad is about 95.73 degrees.
  EXPECT_FLOAT_EQ(crystal->GetPar(3).GetDisplayValue(), 1.670796f * 57.29578f);
  EXPECT_GE(gCrystalRegistry->Find(*crystal), 0);
  EXPECT_GE(gTopRefinableObjRegistry->Find(*crystal), 0);
  EXPECT_EQ(crystal->GetNbOption(), 2);
  // Choice 1 is the occupancy correction switched on; the tests that want it off set 0.
  EXPECT_EQ(crystal->GetDynPopCorrOption().GetChoice(), 1);
  EXPECT_EQ(crystal->GetClassName(), "Crystal");
  testing::internal::CaptureStdout();
  // Index 6 is one past the last cell parameter. The capture around it keeps the message of the
  // exception out of the test log.
  EXPECT_THROW(crystal->LatticePar(6), QuillmarException);
  testing::internal::GetCapturedStdout();
}

namespace {

// What one space group makes of the stored cell: the values to be read, and which of the six
// parameters remain free.
struct ConstraintCase {
  const char* group;
  float expected[6];  // NAN: the stored value
  bool used[6];
};

}  // namespace

TEST(CrystalTest, SpaceGroupConstrainsTheCellAndChoosesTheUsedParameters) {
  // All six differ, so a value copied from another parameter can be told from the parameter's own.
  // In P4/mmm b must read 7, the value of a, though 8 was stored.
  const float stored[6] = {7, 8, 9, 1.2f, 1.3f, 1.4f};
  const float n = NAN;
  const ConstraintCase cases[] = {
      {"P1", {n, n, n, n, n, n}, {1, 1, 1, 1, 1, 1}},
      {"P 21/c", {n, n, n, kRight, n, kRight}, {1, 1, 1, 0, 1, 0}},
      {"Pnma", {n, n, n, kRight, kRight, kRight}, {1, 1, 1, 0, 0, 0}},
      {"P4/mmm", {7, 7, n, kRight, kRight, kRight}, {1, 0, 1, 0, 0, 0}},
      {"P6/mmm", {7, 7, n, kRight, kRight, 2.0943952f}, {1, 0, 1, 0, 0, 0}},
      {"R-3:H", {7, 7, n, kRight, kRight, 2.0943952f}, {1, 0, 1, 0, 0, 0}},
      {"R-3:R", {7, 7, 7, 1.2f, 1.2f, 1.2f}, {1, 0, 0, 1, 0, 0}},
      {"Fm-3m", {7, 7, 7, kRight, kRight, kRight}, {1, 0, 0, 0, 0, 0}},
  };
  for (const ConstraintCase& c : cases) {
    auto crystal = MakeCrystal(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], c.group);
    for (int i = 0; i < 6; ++i) {
      // NAN compares unequal to everything, itself included, so the marker has to be found with
      // isnan.
      const float expected = std::isnan(c.expected[i]) ? stored[i] : c.expected[i];
      EXPECT_FLOAT_EQ(crystal->LatticePar(i), expected) << c.group << " parameter " << i;
      EXPECT_EQ(crystal->GetPar(i).IsUsed(), c.used[i]) << c.group << " parameter " << i;
    }
    // Writing the constraints into the stored cell changes nothing that is read.
    crystal->ConstrainLatticePar();
    // GetValue is checked here after the constraints were written into the parameters: in P4/mmm
    // the parameter b now holds 7 itself instead of 8.
    for (int i = 0; i < 6; ++i) {
      const float expected = std::isnan(c.expected[i]) ? stored[i] : c.expected[i];
      EXPECT_FLOAT_EQ(crystal->GetPar(i).GetValue(), expected) << c.group << " stored " << i;
    }
  }
}

// The group is changed on the space-group object, not through a method of the crystal, so the
// crystal has to notice the change when it is next read.
TEST(CrystalTest, ChangingTheGroupDirectlyStillUpdatesTheMetrics) {
  auto crystal = MakeCrystal(7, 8, 9, 1.2f, 1.3f, 1.4f, "P1");
  const float before = crystal->GetVolume();
  Quietly([&] { crystal->GetSpaceGroup().ChangeSpaceGroup("Fm-3m"); });
  EXPECT_FLOAT_EQ(crystal->LatticePar(1), 7);
  // The b axis as a fractional vector. In P1 it leaned towards x by 8 cos(1.4), about 1.36 Å; in
  // the cubic cell it must be 7 Å long and lie along y.
  float x = 0, y = 1, z = 0;
  crystal->FractionalToCartesian(x, y, z);
  EXPECT_NEAR(x, 0, 1e-5);
  EXPECT_NEAR(y, 7, 1e-5);
  EXPECT_NE(crystal->GetVolume(), before);
}

// The conversions overwrite their arguments, so converting the same three variables there and back
// must give the first numbers again, within float rounding.
TEST(CrystalTest, CoordinatesConvertBothWaysAndTheVolumeIsRight) {
  auto triclinic = MakeCrystal(10, 11, 12, 1.670796f, 1.770796f, 1.870796f, "P1");
  // The a axis lies along Cartesian x, so (1,0,0) becomes (10,0,0) even in a cell with no right
  // angle.
  float x = 1, y = 0, z = 0;
  triclinic->FractionalToCartesian(x, y, z);
  EXPECT_NEAR(x, 10, 1e-5);
  EXPECT_NEAR(y, 0, 1e-6);
  EXPECT_NEAR(z, 0, 1e-6);
  float p = 0.3f, q = -0.7f, r = 0.45f;
  triclinic->FractionalToCartesian(p, q, r);
  triclinic->CartesianToFractional(p, q, r);
  EXPECT_NEAR(p, 0.3f, 1e-5);
  EXPECT_NEAR(q, -0.7f, 1e-5);
  EXPECT_NEAR(r, 0.45f, 1e-5);
  float h = 1, k = 2, l = 3;
  triclinic->MillerToCartesian(h, k, l);
  triclinic->CartesianToMiller(h, k, l);
  EXPECT_NEAR(h, 1, 1e-4);
  EXPECT_NEAR(k, 2, 1e-4);
  EXPECT_NEAR(l, 3, 1e-4);

  // 1/d of (1,0,0) in an orthorhombic cell is 1/a.
  auto orthorhombic = MakeCrystal(8.48f, 5.398f, 6.958f, kRight, kRight, kRight, "Pnma");
  // The length is 1/8.48, about 0.118, which also pins the convention: there is no factor 2 pi in
  // the reciprocal vectors.
  float a = 1, b = 0, c = 0;
  orthorhombic->MillerToCartesian(a, b, c);
  EXPECT_NEAR(std::sqrt(a * a + b * b + c * c), 1 / 8.48f, 1e-6);
  EXPECT_NEAR(orthorhombic->GetVolume(), 8.48f * 5.398f * 6.958f, 1e-2);
  auto monoclinic = MakeCrystal(5, 6, 7, kRight, 1.9f, kRight, "P 21/c");
  // With one oblique angle the volume is abc sin(beta): 210 times 0.9463, about 198.7.
  EXPECT_NEAR(monoclinic->GetVolume(), 5 * 6 * 7 * std::sin(1.9f), 1e-3);
}

// Three angles of 2.5 rad add up to 7.5, more than the full turn of 6.28, so no three edges can
// meet that way. The squared volume would come out negative, since 1 - 3cos² + 2cos³ is about
// -1.95 here.
TEST(CrystalTest, ACellWithNoRealVolumeIsRefused) {
  testing::internal::CaptureStdout();
  EXPECT_THROW(Crystal(10, 10, 10, 2.5f, 2.5f, 2.5f, "P1"), QuillmarException);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no real cell volume"), std::string::npos);
}

// The list is cached behind a clock. Moving, adding or removing a scatterer and switching the
// correction must each bring a fresh list on the next read, while a read with nothing changed must
// not touch the clock.
TEST(CrystalTest, ComponentListIsRebuiltOnlyWhenItsInputsChange) {
  auto crystal = CubicP1();
  auto* power = new TestPower("O", 8);
  crystal->AddScatteringPower(power);
  auto* first = new PointScatterer("O1", power, 0.1f, 0.2f, 0.3f);
  crystal->AddScatterer(first);
  EXPECT_EQ(crystal->GetScatteringComponentList().GetNbComponent(), 1);
  // A copy of the clock, not a reference: otherwise the later comparison would hold the clock
  // against itself.
  const RefinableObjClock built = crystal->GetClockScattCompList();
  crystal->GetScatteringComponentList();
  EXPECT_FALSE(crystal->GetClockScattCompList() > built) << "nothing changed: no rebuild";

  // Parameter 0 is x. The move is made on the scatterer, and the crystal is not told of it.
  first->GetPar(0).SetValue(0.5f);
  EXPECT_FLOAT_EQ(crystal->GetScatteringComponentList()(0).mX, 0.5f);

  auto* second = new PointScatterer("O2", power, 0.6f, 0.6f, 0.6f);
  crystal->AddScatterer(second);
  EXPECT_EQ(crystal->GetScatteringComponentList().GetNbComponent(), 2);
  crystal->RemoveScatterer(first);
  const ScatteringComponentList& afterRemoval = crystal->GetScatteringComponentList();
  ASSERT_EQ(afterRemoval.GetNbComponent(), 1) << "removing a scatterer rebuilds the list";
  EXPECT_FLOAT_EQ(afterRemoval(0).mX, 0.6f);

  const RefinableObjClock beforeOption = crystal->GetClockScattCompList();
  crystal->SetDynamicalOccupancyCorrection(0);
  crystal->GetScatteringComponentList();
  EXPECT_TRUE(crystal->GetClockScattCompList() > beforeOption) << "switching the correction rebuilds";
  // With the correction off the value is exactly 1, hence the comparison without a tolerance.
  EXPECT_EQ(crystal->GetScatteringComponentList()(0).mDynPopCorr, 1.0f);
}

namespace {

// Dynamical occupancy corrections of a few atoms in a 10 Å cubic P1 cell.
struct OccupancyCase {
  const char* what;
  const char* group;
  // The kind is the number given to TestPower; it is held as a float here so that it fits in the
  // array with the coordinates.
  std::vector<std::array<float, 4>> atoms;  // kind, x, y, z
  // One correction for each atom, in the order the atoms are added.
  std::vector<float> expected;
};

}  // namespace

// The expected values fit 1 / (1 + s), where s adds up (1 - d) / 0.9, capped at 1, over the other
// atoms and images of the same kind at distance d below 1 Å. For d = 0.55, s is 0.5 and the
// correction 2/3. The atoms at x = 0.99 and 0.01 are 0.2 Å apart through the cell edge, so s is
// 0.8889. On the twofold axis an atom coincides with its own image, which gives 1/2.
TEST(CrystalTest, DynamicalOccupancyCorrection) {
  const OccupancyCase cases[] = {
      {"one atom", "P1", {{8, 0.1f, 0.2f, 0.3f}}, {1}},
      {"two identical atoms on one site", "P1", {{8, 0.1f, 0.2f, 0.3f}, {8, 0.1f, 0.2f, 0.3f}}, {0.5f, 0.5f}},
      {"two identical atoms 0.55 A apart", "P1", {{8, 0.1f, 0.2f, 0.3f}, {8, 0.155f, 0.2f, 0.3f}}, {2 / 3.f, 2 / 3.f}},
      {"two elements on one site", "P1", {{8, 0.1f, 0.2f, 0.3f}, {26, 0.1f, 0.2f, 0.3f}}, {1, 1}},
      {"an atom on a twofold axis", "P2", {{8, 0, 0.3f, 0}}, {0.5f}},
      {"an atom off the axis", "P2", {{8, 0.2f, 0.3f, 0.3f}}, {1}},
      {"through the cell edge", "P1", {{8, 0.99f, 0.5f, 0.5f}, {8, 0.01f, 0.5f, 0.5f}}, {1 / 1.888889f, 1 / 1.888889f}},
  };
  for (const OccupancyCase& c : cases) {
    auto crystal = MakeCrystal(10, 10, 10, kRight, kRight, kRight, c.group);
    int i = 0;
    for (const auto& atom : c.atoms) {
      // Every atom gets a power object of its own, so atoms count as identical by the number of
      // their kind, not by sharing a power or a name.
      auto* power = new TestPower("p" + std::to_string(i), static_cast<int>(atom[0]));
      crystal->AddScatteringPower(power);
      crystal->AddScatterer(new PointScatterer("a" + std::to_string(i++), power, atom[1], atom[2], atom[3]));
    }
    const ScatteringComponentList& list = crystal->GetScatteringComponentList();
    ASSERT_EQ(list.GetNbComponent(), static_cast<int>(c.expected.size())) << c.what;
    for (std::size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_NEAR(list(static_cast<long>(k)).mDynPopCorr, c.expected[k], 1e-3) << c.what << " component " << k;
  }
}

// A dummy has no power, so there is no kind to compare. It stands exactly on the real atom, where
// a counted neighbour would halve the correction or add to the cost.
TEST(CrystalTest, DummyComponentsKeepACorrectionOfOneAndAreNobodysNeighbour) {
  auto crystal = CubicP1();
  auto* power = new TestPower("O", 8);
  crystal->AddScatteringPower(power);
  crystal->AddScatterer(new PointScatterer("real", power, 0.1f, 0.1f, 0.1f));
  crystal->AddScatterer(new PointScatterer("dummy", nullptr, 0.1f, 0.1f, 0.1f));
  const ScatteringComponentList& list = crystal->GetScatteringComponentList();
  EXPECT_EQ(list(0).mDynPopCorr, 1.0f);
  EXPECT_EQ(list(1).mDynPopCorr, 1.0f);
  // One kind with itself, so merging is allowed and the oxygen's own copy costs nothing; the dummy
  // must not add anything either.
  crystal->SetBumpDistance(*power, *power, 2.0f);
  EXPECT_EQ(crystal->BumpMergeCost(), 0.0f);
  // Printing has to cope with the null power of the dummy; the text itself is not checked.
  Quietly([&] { list.Print(); });
}

namespace {

// Google Test builds a new fixture for each test, so bump distances and atoms do not carry over.
// The powers are handed to the crystal in SetUp, which then owns them.
struct BumpFixture : ::testing::Test {
  std::unique_ptr<Crystal> crystal = CubicP1();
  TestPower* oxygen = new TestPower("O", 8);
  TestPower* iron = new TestPower("Fe", 26);
  PointScatterer* first = nullptr;
  PointScatterer* second = nullptr;
  void SetUp() override {
    crystal->AddScatteringPower(oxygen);
    crystal->AddScatteringPower(iron);
  }
  // Puts both atoms on one line along x. Dividing by 10 turns Å into a fraction of the cell edge:
  // a separation of 2 places B at x = 0.5.
  void Place(TestPower* p1, TestPower* p2, float separation) {
    first = new PointScatterer("A", p1, 0.3f, 0.3f, 0.3f);
    second = new PointScatterer("B", p2, 0.3f + separation / 10, 0.3f, 0.3f);
    crystal->AddScatterer(first);
    crystal->AddScatterer(second);
  }
};

}  // namespace

TEST_F(BumpFixture, NoDistanceSetCostsNothing) {
  Place(oxygen, iron, 0.5f);
  EXPECT_EQ(crystal->BumpMergeCost(), 0.0f);
}

TEST_F(BumpFixture, PairAtTheMinimalDistanceAddsNothingAndAtHalfOfItAddsOne) {
  Place(oxygen, iron, 2.0f);
  crystal->SetBumpDistance(*oxygen, *iron, 2.0f);
  EXPECT_NEAR(crystal->BumpMergeCost(), 0.0f, 1e-6);
  // From 0.5 to 0.4, with A at 0.3. The cost must follow without a new call of SetBumpDistance.
  second->GetPar(0).SetValue(0.4f);  // 1 Å apart: half the minimal distance
  // Each atom sees the other once: 2 pairs of 1, over N^2 = 4.
  EXPECT_NEAR(crystal->BumpMergeCost(), 0.5f, 1e-4);
}

// The cost adds up over ordered pairs and is divided by the square of the number of atoms: with
// merging (0.5 + 0.5) / 4 = 0.25, without it (1 + 1 + 1 + 1) / 4 = 1.
TEST_F(BumpFixture, IdenticalAtomsMayMergeAndCostHalfAsMuch) {
  Place(oxygen, oxygen, 1.0f);
  crystal->SetBumpDistance(*oxygen, *oxygen, 2.0f);  // same kind: merging allowed
  // Two pairs at half the distance, 0.5 each; the atoms' own copies cost 0.
  EXPECT_NEAR(crystal->BumpMergeCost(), 0.25f, 1e-4);
  // Setting the same pair again replaces its earlier merge choice.
  crystal->SetBumpDistance(*oxygen, *oxygen, 2.0f, false);
  // Without merging, each atom's own copy (at distance 0) counts 1 too.
  EXPECT_NEAR(crystal->BumpMergeCost(), 1.0f, 1e-4);
}

// The neighbours serve both the correction and the cost, so they must be kept up to date for the
// cost when the correction does not ask for them.
TEST_F(BumpFixture, CostFollowsMovesWithTheCorrectionSwitchedOff) {
  crystal->SetDynamicalOccupancyCorrection(0);
  Place(oxygen, iron, 2.5f);
  crystal->SetBumpDistance(*oxygen, *iron, 2.0f);
  EXPECT_NEAR(crystal->BumpMergeCost(), 0.0f, 1e-6);
  second->GetPar(0).SetValue(0.4f);
  EXPECT_NEAR(crystal->BumpMergeCost(), 0.5f, 1e-4);
  // C is also 1.41 Å from B, but both are iron and no iron-iron distance is set, so that pair adds
  // nothing.
  crystal->AddScatterer(new PointScatterer("C", iron, 0.3f, 0.4f, 0.3f));
  // A third atom 1 Å from A: 4 pairs at half the distance over 9.
  EXPECT_NEAR(crystal->BumpMergeCost(), 4.0f / 9, 1e-4);
}

TEST_F(BumpFixture, ALargeMinimalDistanceSeesNeighboursBeyondTheDefaultMargin) {
  auto group = MakeCrystal(10, 10, 10, kRight, kRight, kRight, "Pmmm");  // a small asymmetric unit
  auto* power = new TestPower("O", 8);
  group->AddScatteringPower(power);
  group->AddScatterer(new PointScatterer("A", power, 0.1f, 0.1f, 0.1f));
  // Without merging the atom's own copy at distance 0 costs 1, and with one atom the sum is
  // divided by 1. A result above 1 therefore proves that the mirror images were counted as well.
  group->SetBumpDistance(*power, *power, 3.0f, false);
  // The mirror images at x = -0.1 and 0.1 are 2 Å apart, beyond a 1 Å margin
  // from the unit: the cost must still see them.
  EXPECT_GT(group->BumpMergeCost(), 1.0f);
}

// The table works modulo the cell: a coordinate of 1e30 is at the origin of
// its axis, and one that is not a number is put there too rather than cast to
// an integer it has no value in.
TEST_F(BumpFixture, CoordinatesFarOutsideTheCellOrNotANumberStandAtTheOrigin) {
  crystal->SetDynamicalOccupancyCorrection(0);
  crystal->SetBumpDistance(*oxygen, *iron, 2.0f);
  crystal->AddScatterer(new PointScatterer("A", oxygen, 0.1f, 0.5f, 0.5f));
  auto* far = new PointScatterer("B", iron, 0.5f, 0.5f, 0.5f);
  crystal->AddScatterer(far);
  EXPECT_NEAR(crystal->BumpMergeCost(), 0.0f, 1e-6);  // 4 Å apart
  // Every float of this size is a whole number, so its position within the cell is 0.
  far->GetPar(0).SetValue(1e30f);  // at x = 0: 1 Å from A
  EXPECT_NEAR(crystal->BumpMergeCost(), 0.5f, 1e-4);  // two pairs at half the distance, over 4
  // Not a number: B's copies (whose y and z are then not numbers either) are
  // at the origin, its own position at x = 0; a cost still, and a number.
  far->GetPar(0).SetValue(std::nanf(""));
  const float cost = crystal->BumpMergeCost();
  // A comparison with a value that is not a number is false, so this one condition also refuses a
  // NaN cost. The upper bound is the cost found above with B at x = 0.
  EXPECT_TRUE(cost >= 0 && cost <= 0.5f) << cost;
}

// With no atoms the sum must not be divided by a count of zero: the result is 0, not NaN. A kind
// too large for the table is reported on standard output and its distance is not applied, so the
// last two atoms cost nothing though they are 0.1 Å apart.
TEST_F(BumpFixture, EmptyCrystalAndLargeIndicesCostNothing) {
  crystal->SetBumpDistance(*oxygen, *iron, 2.0f);
  EXPECT_EQ(crystal->BumpMergeCost(), 0.0f);
  TestPower* exotic = new TestPower("X", 250);
  crystal->AddScatteringPower(exotic);
  const std::string out = Quietly([&] { crystal->SetBumpDistance(*exotic, *oxygen, 2.0f); });
  EXPECT_NE(out.find("Crystal::SetBumpDistance()"), std::string::npos);
  crystal->AddScatterer(new PointScatterer("X1", exotic, 0.3f, 0.3f, 0.3f));
  crystal->AddScatterer(new PointScatterer("O1", oxygen, 0.31f, 0.3f, 0.3f));
  EXPECT_EQ(crystal->BumpMergeCost(), 0.0f);
}

TEST_F(BumpFixture, CostFunctionInterface) {
  EXPECT_EQ(crystal->GetNbCostFunction(), 1u);
  EXPECT_EQ(crystal->GetCostFunctionName(0), "BumpMergeCost()");
  EXPECT_EQ(crystal->GetCostFunctionDescription(0), "Anti-bump, pro-merge cost function");
  EXPECT_EQ(crystal->GetCostFunctionValue(0), 0.0f);
  testing::internal::CaptureStdout();
  // An index past the last function throws a plain int, not a QuillmarException, after printing
  // its message.
  EXPECT_THROW(crystal->GetCostFunctionName(1), int);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Crystal::GetCostFunctionName(): Not Found !\n");
}

// Steps of zero keep the ordinary moves from changing anything, so a changed x can come from a
// swap alone.
TEST(CrystalTest, RandomMoveSometimesSwapsTwoScatterersAndThenMovesNothingElse) {
  auto crystal = CubicP1();
  auto* power = new TestPower("O", 8);
  crystal->AddScatteringPower(power);
  auto* a = new PointScatterer("A", power, 0.1f, 0.2f, 0.3f);
  auto* b = new PointScatterer("B", power, 0.6f, 0.7f, 0.8f);
  crystal->AddScatterer(a);
  crystal->AddScatterer(b);
  for (PointScatterer* s : {a, b}) {
    for (int i = 0; i < 3; ++i) s->GetPar(i).SetGlobalOptimStep(0);  // ordinary moves change nothing
    s->PrepareForRefinement();
  }
  // A fixed seed makes the number of swaps the same on every run.
  QuillmarSeedRandom(11);
  int swaps = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const float ax = a->GetX();
    // Opens a new cycle; within one cycle the crystal moves once, however often
    // GlobalOptRandomMove is called.
    crystal->BeginGlobalOptRandomMove();
    crystal->GlobalOptRandomMove(1);
    if (a->GetX() == ax) continue;
    ++swaps;
    const float x = a->GetX();
    crystal->GlobalOptRandomMove(1);  // the same cycle: the crystal moved already
    EXPECT_EQ(a->GetX(), x);
  }
  // Two percent of 2000 trials is about 40; the bounds leave room on both sides.
  EXPECT_GT(swaps, 10);
  EXPECT_LT(swaps, 80) << "about 2% of the moves swap";
  // Exact comparison is right here, since a swap hands the coordinates over without arithmetic.
  EXPECT_TRUE((a->GetX() == 0.1f && b->GetX() == 0.6f) || (a->GetX() == 0.6f && b->GetX() == 0.1f));
  // Compares two truth values: y is A's first y exactly when x is A's first x.
  EXPECT_EQ(a->GetY() == 0.2f, a->GetX() == 0.1f) << "x, y and z are swapped together";
}

// With no partner nothing may be swapped; at two percent, 500 trials would otherwise give about
// ten attempts. A fixed x then ignores SetX, while y, left free, still takes its value.
TEST(CrystalTest, OneScattererNeverSwapsAndFixedCoordinatesStay) {
  auto crystal = CubicP1();
  auto* lone = new PointScatterer("A", nullptr, 0.1f, 0.2f, 0.3f);
  crystal->AddScatterer(lone);
  for (int i = 0; i < 3; ++i) lone->GetPar(i).SetGlobalOptimStep(0);
  lone->PrepareForRefinement();
  for (int trial = 0; trial < 500; ++trial) {
    crystal->BeginGlobalOptRandomMove();
    crystal->GlobalOptRandomMove(1);
  }
  EXPECT_EQ(lone->GetX(), 0.1f);
  lone->GetPar(0).SetIsFixed(true);
  lone->SetX(0.9f);
  EXPECT_EQ(lone->GetX(), 0.1f);
  lone->SetY(0.9f);
  EXPECT_EQ(lone->GetY(), 0.9f);
}

// A step is a fraction of its axis: 0.1 / 5 = 0.02, 0.1 / 10 = 0.01 and 0.1 / 20 = 0.005.
TEST(CrystalTest, BeginOptimizationSetsTranslationStepsOfATenthOfAnAngstrom) {
  auto crystal = MakeCrystal(5, 10, 20, kRight, kRight, kRight, "P1");
  auto* atom = new PointScatterer("A", nullptr, 0.1f, 0.2f, 0.3f);
  crystal->AddScatterer(atom);
  crystal->BeginOptimization();
  EXPECT_FLOAT_EQ(atom->GetPar(0).GetGlobalOptimStep(), 0.02f);
  EXPECT_FLOAT_EQ(atom->GetPar(1).GetGlobalOptimStep(), 0.01f);
  EXPECT_FLOAT_EQ(atom->GetPar(2).GetGlobalOptimStep(), 0.005f);
  crystal->EndOptimization();
}

TEST(CrystalTest, APowerInUseCannotBeRemovedAndDestructionTakesTheContents) {
  // The registries are global and may hold objects of others, so the counts are compared with
  // those at the start instead of with zero.
  const long scatterersBefore = gScattererRegistry->GetNb();
  const long powersBefore = gScatteringPowerRegistry->GetNb();
  auto crystal = CubicP1();
  auto* used = new TestPower("Zn", 30);
  auto* unused = new TestPower("Cu", 29);
  crystal->AddScatteringPower(used);
  crystal->AddScatteringPower(unused);
  auto* atom = new PointScatterer("Zn1", used, 0, 0, 0);
  crystal->AddScatterer(atom);
  // EXPECT_THROW stands inside the quiet call, so the exception is caught before it can leave the
  // capture open.
  const std::string out = Quietly([&] { EXPECT_THROW(crystal->RemoveScatteringPower(used), QuillmarException); });
  EXPECT_NE(out.find("Zn1"), std::string::npos) << "the message names the scatterer";
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetNb(), 2);

  crystal->RemoveScatteringPower(unused);
  EXPECT_EQ(crystal->GetScatteringPowerRegistry().GetNb(), 1);
  // The two that remain are the zinc power and its atom.
  EXPECT_EQ(crystal->GetSubObjRegistry().GetNb(), 2) << "the power left the sub-objects";
  EXPECT_EQ(gScattererRegistry->GetNb(), scatterersBefore + 1);
  // Destroys the scatterer and the power along with the crystal; the raw pointers to them must not
  // be used after this line.
  crystal.reset();
  EXPECT_EQ(gScattererRegistry->GetNb(), scatterersBefore);
  EXPECT_EQ(gScatteringPowerRegistry->GetNb(), powersBefore);
}

TEST(CrystalTest, GeneGroupPutsTheWholeCellInOneGroup) {
  auto crystal = CubicP1();
  CrystVector<unsigned int> groups(crystal->GetNbPar());
  groups = 0u;
  // The next free group number, passed in and raised by the call: all six cell parameters take 3,
  // and 4 is left for the next object.
  unsigned int next = 3;
  crystal->GetGeneGroup(*crystal, groups, next);
  for (long i = 0; i < groups.GetSize(); ++i) EXPECT_EQ(groups(i), 3u);
  EXPECT_EQ(next, 4u);
}

// The correction depends on distances in Å and on the symmetry images, so the cached list has to
// be rebuilt for a new cell or group although no atom has moved.
TEST(CrystalTest, OccupancyCorrectionFollowsTheCellAndTheSpaceGroup) {
  auto crystal = CubicP1();
  auto* power = new TestPower("O", 8);
  crystal->AddScatteringPower(power);
  crystal->AddScatterer(new PointScatterer("A", power, 0.1f, 0.3f, 0.3f));
  crystal->AddScatterer(new PointScatterer("B", power, 0.155f, 0.3f, 0.3f));
  EXPECT_NEAR(crystal->GetScatteringComponentList()(0).mDynPopCorr, 2 / 3.f, 1e-3) << "0.55 A apart";
  // The difference in x stays 0.055, but on a 20 Å edge it is 1.1 Å instead of 0.55.
  crystal->GetPar(0).SetValue(20);  // now 1.1 A apart: no overlap
  EXPECT_NEAR(crystal->GetScatteringComponentList()(0).mDynPopCorr, 1.0f, 1e-5);

  auto single = CubicP1();
  auto* oxygen = new TestPower("O", 8);
  single->AddScatteringPower(oxygen);
  // At x = z = 0 the atom has no image on itself in P1, but in P2 the twofold axis along b maps it
  // onto its own place.
  single->AddScatterer(new PointScatterer("A", oxygen, 0, 0.3f, 0));
  EXPECT_NEAR(single->GetScatteringComponentList()(0).mDynPopCorr, 1.0f, 1e-5);
  Quietly([&] { single->GetSpaceGroup().ChangeSpaceGroup("P2"); });  // the atom is now on the twofold axis
  EXPECT_NEAR(single->GetScatteringComponentList()(0).mDynPopCorr, 0.5f, 1e-5);
}
