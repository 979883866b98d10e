/*
 * Exercises the space-group class from symbol to results: a symbol sets the group, and the tests
 * then read back its box, flags, positions, reflection equivalents and absences. Expected values
 * are either written out by hand or recomputed by slow independent helpers, which search boxes by
 * brute force or test absences on the table's full operation list. A fixture diverts user messages
 * into a shared vector, which is emptied before each test so that a test can check the exact
 * sequence. Error and Friedel notices go to standard output instead, so the tests that check them
 * capture that stream around the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "crystal/SpaceGroup.h"
#include "crystal/SpaceGroupSettingsTable.h"
#include "refinable/QuillmarException.h"

using namespace Quillmar;

namespace {

// Lives at namespace level because the hook is a free function with no access to the fixture. It
// also collects the messages of every group a test builds, so tests that compare the whole vector
// depend on what was constructed since the last clear.
std::vector<std::string> gUserMessages;
void RecordUserMessage(const std::string& text) { gUserMessages.push_back(text); }

// Collects what the group says to the user instead of printing it.
class SpaceGroupTest : public ::testing::Test {
 protected:
  // The old hook has to be saved before it is overwritten, otherwise TearDown would have nothing
  // to restore and later tests would keep recording here.
  void SetUp() override {
    mPreviousHook = UserMessageHook;
    UserMessageHook = &RecordUserMessage;
    gUserMessages.clear();
  }
  void TearDown() override { UserMessageHook = mPreviousHook; }

  // Builds a P1 group first and then changes it. An unknown symbol leaves the earlier name in
  // place, so the name comparison is what reveals a rejected symbol; without it a test would go on
  // with P1.
  static SpaceGroup Group(const std::string& symbol) {
    SpaceGroup group;
    group.ChangeSpaceGroup(symbol);
    EXPECT_EQ(group.GetName(), symbol);
    return group;
  }

 private:
  UserMessageFunction mPreviousHook = nullptr;
};

using Position = std::tuple<float, float, float>;

// Keeps row order and exact float values, so it suits checks on ordering and on fractions such as
// 1/2 that floats hold exactly.
std::vector<Position> Rows(const CrystMatrix<float>& m) {
  std::vector<Position> rows;
  for (long i = 0; i < m.GetNbRows(); ++i) rows.emplace_back(m(i, 0), m(i, 1), m(i, 2));
  return rows;
}

// Positions reduced into [0,1) and rounded, for comparisons as sets.
std::set<std::tuple<int, int, int>> ReducedSet(const CrystMatrix<float>& m) {
  std::set<std::tuple<int, int, int>> set;
  auto reduce = [](const float c) {
    // A unit of 1/1200 makes a twelfth 100 and 0.1 exactly 120; -0.1 becomes 0.9 and then 1080.
    // The last remainder folds a value that rounds up to 1200 back to 0, so that a coordinate just
    // below 1 equals one at 0.
    const int n = static_cast<int>(std::lround((c - std::floor(c)) * 1200)) % 1200;
    return n;
  };
  for (long i = 0; i < m.GetNbRows(); ++i) set.emplace(reduce(m(i, 0)), reduce(m(i, 1)), reduce(m(i, 2)));
  return set;
}

// The box search done as plainly as it can be said: every candidate tested
// against every grid point, the last of the smallest accepted ones kept.
std::tuple<float, float, float> PlainAsymmetricUnitBox(const SpaceGroup& group) {
  // Ascending order matters: both breaks in the innermost loop rely on every later size giving a
  // larger volume.
  const float s[8] = {1.0f / 8, 1.0f / 6, 1.0f / 4, 1.0f / 3, 1.0f / 2, 2.0f / 3, 3.0f / 4, 1.0f};
  std::vector<CrystMatrix<float>> grid;
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j)
      for (int k = 0; k < 13; ++k) {
        CrystMatrix<float> p = group.ListSymmetricPositions(i / 13.0f + 0.01f, j / 13.0f + 0.01f, k / 13.0f + 0.01f);
        // Adding 10 before dropping the whole part maps negative coordinates into the cell too:
        // -0.2 becomes 9.8 and then 0.8. This holds only for coordinates above -10.
        for (long n = 0; n < p.GetSize(); ++n) p(n) = (p(n) + 10) - std::trunc(p(n) + 10);
        grid.push_back(p);
      }
  float best = 1;
  std::tuple<float, float, float> box{1, 1, 1};
  for (int ix = 0; ix < 8; ++ix)
    for (int iy = 0; iy < 8; ++iy)
      for (int iz = 0; iz < 8; ++iz) {
        const float v = s[ix] * s[iy] * s[iz];
        // The tolerance lets a box of equal volume through despite rounding, so a later tie
        // replaces an earlier one. For P-1 the box (1/2,1,1) is accepted first, and (1,1,1/2),
        // with the same volume, ends up as the result.
        if (v - 0.0001f > best) break;
        bool all = true;
        for (const CrystMatrix<float>& p : grid) {
          bool inside = false;
          // One image of the grid point inside the box is enough. The upper bounds are exclusive,
          // which suits coordinates reduced to [0,1): a side of 1 admits them all.
          for (long r = 0; r < p.GetNbRows() && !inside; ++r) inside = p(r, 0) < s[ix] && p(r, 1) < s[iy] && p(r, 2) < s[iz];
          if (!inside) {
            all = false;
            break;
          }
        }
        if (!all) continue;
        box = {s[ix], s[iy], s[iz]};
        best = v;
        break;
      }
  return box;
}

std::tuple<float, float, float> BoxOf(const SpaceGroup& group) {
  const AsymmetricUnit& unit = group.GetAsymmetricUnit();
  return {unit.Xmax(), unit.Ymax(), unit.Zmax()};
}

// Absent when some operation of the full group keeps (h,k,l) and gives it a
// phase h·T that is not whole.
bool AbsentByFullGroup(const std::vector<SeitzMatrix>& group, const int h, const int k, const int l) {
  // The indices multiply the row-major rotation from the left, hence the steps of three through r.
  // Translations are in twelfths, so a whole phase is a multiple of 12. The screw axis of P21/c
  // has T = (0,6,6) and keeps (0,k,0): k = 1 gives 6, absent, and k = 2 gives 12, present.
  for (const SeitzMatrix& op : group) {
    const Rotation& r = op.rotation;
    const bool kept = r[0] * h + r[3] * k + r[6] * l == h && r[1] * h + r[4] * k + r[7] * l == k &&
                      r[2] * h + r[5] * k + r[8] * l == l;
    if (kept && (h * op.translation[0] + k * op.translation[1] + l * op.translation[2]) % 12 != 0) return true;
  }
  return false;
}

// Number and choice, as in "14:b2", pick out a setting where a Hermann-Mauguin symbol may be
// shared by several. The colon is left out for an empty choice because a bare "14:" is not
// accepted as a symbol.
std::string SettingSymbol(const SpaceGroupSetting& setting) {
  return std::to_string(setting.number) + (setting.choice.empty() ? "" : ":" + setting.choice);
}

}  // namespace

TEST_F(SpaceGroupTest, StartsAsP1WithTheWholeCell) {
  SpaceGroup group;
  EXPECT_EQ(group.GetName(), "P1");
  EXPECT_EQ(group.GetSpaceGroupNumber(), 1);
  EXPECT_EQ(BoxOf(group), std::make_tuple(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(group.GetUniqueAxis(), 0);
  EXPECT_EQ(group.CountSymmetricPositions(), 1);
  EXPECT_FALSE(group.HasInversionCenter());
  // The flag is also true when there is no centre at all, so it says something about a centre only
  // together with HasInversionCenter.
  EXPECT_TRUE(group.IsInversionCenterAtOrigin());
  EXPECT_EQ(gUserMessages, std::vector<std::string>({"Initializing spacegroup: P1", "Initializing spacegroup: P1... Done"}));
}

TEST_F(SpaceGroupTest, AsymmetricUnitBoxes) {
  EXPECT_EQ(BoxOf(Group("P-1")), std::make_tuple(1.0f, 1.0f, 0.5f));
  EXPECT_EQ(BoxOf(Group("1")), std::make_tuple(1.0f, 1.0f, 1.0f));
  // Four operations leave a quarter of the cell, and this box has exactly that volume. The Fd-3m
  // box below has volume 1/64 although the group has 192 operations: a box starting at the origin
  // with sides from the fixed list cannot always reach the minimum.
  EXPECT_EQ(BoxOf(Group("P21/c")), std::make_tuple(1.0f, 1.0f, 0.25f));
  EXPECT_EQ(BoxOf(Group("Pnma")), std::make_tuple(0.5f, 0.25f, 1.0f));
  EXPECT_EQ(BoxOf(Group("Fd-3m:2")), std::make_tuple(1.0f, 0.125f, 0.125f));
  // The search over a precomputed table of boxes gives what testing each box
  // against each grid point gives.
  for (const char* symbol : {"P21/c", "C2/c", "P 1 1 21/a", "P42/n:1", "R-3:H", "R-3m:R", "Pnnn:1", "P6_3/mmc", "P 4 2 2"}) {
    const SpaceGroup group = Group(symbol);
    EXPECT_EQ(BoxOf(group), PlainAsymmetricUnitBox(group)) << symbol;
  }
}

TEST_F(SpaceGroupTest, InversionCentreFlags) {
  const SpaceGroup atOrigin = Group("Pnnn:2");
  EXPECT_TRUE(atOrigin.HasInversionCenter());
  EXPECT_TRUE(atOrigin.IsCentrosymmetric());
  EXPECT_TRUE(atOrigin.IsInversionCenterAtOrigin());
  const SpaceGroup offOrigin = Group("Pnnn:1");
  EXPECT_TRUE(offOrigin.HasInversionCenter());
  EXPECT_FALSE(offOrigin.IsInversionCenterAtOrigin());
  const SpaceGroup acentric = Group("P212121");
  EXPECT_FALSE(acentric.HasInversionCenter());
  EXPECT_TRUE(acentric.IsInversionCenterAtOrigin());
}

TEST_F(SpaceGroupTest, OriginChoicesAndOldGlideLettersOfOtherAxes) {
  // Origin choice 1 of Pncb has its inversion centre off the origin, choice 2 on it.
  const SpaceGroup choice1 = Group("Pncb:1");
  EXPECT_EQ(choice1.GetSpaceGroupNumber(), 50);
  EXPECT_FALSE(choice1.IsInversionCenterAtOrigin());
  EXPECT_TRUE(Group("Pncb:2").IsInversionCenterAtOrigin());
  // Bma2 is Bme2: B-centred, 4 operations.
  const SpaceGroup bma2 = Group("Bma2");
  EXPECT_EQ(bma2.GetSpaceGroupNumber(), 39);
  EXPECT_EQ(bma2.GetNbLatticeTranslations(), 2);
  // The count multiplies the 4 operations, inverted copies included, by the 2 lattice
  // translations.
  EXPECT_EQ(bma2.CountSymmetricPositions(), 8);
}

// Axes count from 0 for a. The value 0 is also returned for groups without a single monoclinic
// axis, such as Pnma, P-1 and P4/mmm, so it does not by itself mean unique axis a. "P 2c" is read
// as a Hall symbol with its twofold along c.
TEST_F(SpaceGroupTest, UniqueAxis) {
  const struct {
    const char* symbol;
    int axis;
  } kCases[] = {{"P21/c", 1}, {"P 1 1 21/a", 2}, {"P 21/b 1 1", 0}, {"C2", 1}, {"P 2c", 2},
                {"-P 2y (0 0 1)", 1}, {"Pnma", 0}, {"P-1", 0}, {"P4/mmm", 0}};
  for (const auto& c : kCases) EXPECT_EQ(Group(c.symbol).GetUniqueAxis(), c.axis) << c.symbol;
}

TEST_F(SpaceGroupTest, LatticeTranslationsInFractions) {
  const SpaceGroup group = Group("Fm-3m");
  ASSERT_EQ(group.GetNbLatticeTranslations(), 4);
  const std::vector<Position> rows = Rows(group.ListLatticeTranslations());
  // The zero translation must come first; the order of the others is left open by comparing them
  // as a set.
  EXPECT_EQ(rows.front(), Position(0, 0, 0));
  EXPECT_EQ(std::set<Position>(rows.begin(), rows.end()),
            std::set<Position>({{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}));
}

TEST_F(SpaceGroupTest, SymmetricPositionsOfP21c) {
  const SpaceGroup group = Group("P21/c");
  const CrystMatrix<float> all = group.ListSymmetricPositions(0.1f, 0.2f, 0.3f);
  ASSERT_EQ(all.GetNbRows(), group.CountSymmetricPositions());
  ASSERT_EQ(all.GetNbRows(), 4);
  // The proper operations first, then their inverted copies in the same order.
  EXPECT_EQ(Rows(all)[0], Position(0.1f, 0.2f, 0.3f));
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(all(2 + i, j), -all(i, j));
  EXPECT_EQ(ReducedSet(all), ReducedSet(CrystMatrix<float>(Group("-P 2ybc").ListSymmetricPositions(0.1f, 0.2f, 0.3f))));
  // In units of 1/1200: the point itself, then the screw image (-x, y+1/2, 1/2-z) = (-0.1, 0.7,
  // 0.2), which is (1080, 840, 240), then the inverted copies of these two.
  const std::set<std::tuple<int, int, int>> expected{{120, 240, 360}, {1080, 840, 240}, {1080, 960, 840}, {120, 360, 960}};
  EXPECT_EQ(ReducedSet(all), expected);

  // The fourth argument leaves out the inverted copies. The sixth removes repeats, which changes
  // nothing for a general position like this one.
  EXPECT_EQ(group.ListSymmetricPositions(0.1f, 0.2f, 0.3f, true).GetNbRows(), 2);
  EXPECT_EQ(group.CountSymmetricPositions(true), 2);
  EXPECT_EQ(group.ListSymmetricPositions(0.1f, 0.2f, 0.3f, false, false, true).GetNbRows(), 4);
  // The centre (0, 0, 0) has two copies, (0,0,0) and (0,1/2,1/2).
  const CrystMatrix<float> special = group.ListSymmetricPositions(0, 0, 0, false, false, true);
  // Repeats are judged modulo whole cells: the inverted copy of (0,1/2,1/2) is (0,-1/2,-1/2), the
  // same point one cell away, so four rows shrink to two.
  EXPECT_EQ(Rows(special), std::vector<Position>({{0, 0, 0}, {0, 0.5f, 0.5f}}));
}

TEST_F(SpaceGroupTest, SymmetricPositionsWithCentringAndOffOriginCentre) {
  const SpaceGroup group = Group("C2/c");
  // Two proper operations, doubled by inversion and doubled again by the centring. The first flag
  // drops the inversion factor and the second the centring factor.
  EXPECT_EQ(group.CountSymmetricPositions(), 8);
  EXPECT_EQ(group.CountSymmetricPositions(false, true), 4);
  EXPECT_EQ(group.CountSymmetricPositions(true, true), 2);
  const CrystMatrix<float> all = group.ListSymmetricPositions(0.1f, 0.2f, 0.3f);
  // Lattice translation outermost: rows 2 and 3 are rows 0 and 1 moved by (1/2,1/2,0).
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(all(2 + i, 0), all(i, 0) + 0.5f);
    EXPECT_FLOAT_EQ(all(2 + i, 1), all(i, 1) + 0.5f);
    EXPECT_FLOAT_EQ(all(2 + i, 2), all(i, 2));
  }
  // Origin choice 1 of Pnnn: the inverted copy of x is (1/2,1/2,1/2) - x.
  const SpaceGroup pnnn = Group("Pnnn:1");
  const CrystMatrix<float> p = pnnn.ListSymmetricPositions(0.1f, 0.2f, 0.3f, false, true);
  // Four proper operations fill rows 0 to 3, so row 4 is the inverted copy of row 0: x = 0.1 gives
  // 0.4.
  for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(p(4, j), 0.5f - p(0, j));
  // Unique positions of a special position lose only the true repeats: the
  // centre at (1/4,1/4,1/4) has four copies, the 222 site at the origin two.
  EXPECT_EQ(pnnn.ListSymmetricPositions(0.25f, 0.25f, 0.25f, false, false, true).GetNbRows(), 4);
  // The identity and three twofold rotations fix this point, so 8 / 4 = 2 positions remain. At the
  // centre above only the identity and the inversion do, which leaves 8 / 2 = 4.
  EXPECT_EQ(pnnn.ListSymmetricPositions(0, 0, 0, false, false, true).GetNbRows(), 2);
  EXPECT_EQ(pnnn.ListSymmetricPositions(0.1f, 0.2f, 0.3f, false, false, true).GetNbRows(), 8);
}

TEST_F(SpaceGroupTest, EquivalentReflectionsAndFriedelPairs) {
  const SpaceGroup centric = Group("P21/c");
  testing::internal::CaptureStdout();
  const CrystMatrix<float> withFriedels = centric.ListEquivalentReflections(1, 2, 3, false, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Adding Friedels !\n");
  EXPECT_EQ(Rows(withFriedels), std::vector<Position>({{1, 2, 3}, {-1, 2, -3}, {-1, -2, -3}, {1, -2, 3}}));
  testing::internal::CaptureStdout();
  // With both flags set the exclusion wins: the opposites stay out and no notice is printed.
  EXPECT_EQ(centric.ListEquivalentReflections(1, 2, 3, true, true).GetNbRows(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  const SpaceGroup acentric = Group("P2");
  testing::internal::CaptureStdout();
  EXPECT_EQ(acentric.ListEquivalentReflections(1, 2, 3, false, false).GetNbRows(), 2);
  EXPECT_EQ(acentric.ListEquivalentReflections(1, 2, 3, false, true).GetNbRows(), 4);
  // One notice for two calls: without a centre, opposites are added only when the last argument
  // forces them.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Adding Friedels !\n");
  // An image equal to the opposite of a kept one is not kept: (h,0,l) under 2y.
  EXPECT_EQ(acentric.ListEquivalentReflections(1, 0, 3, true, false).GetNbRows(), 1);

  // The result is 1 for reflections related by the group itself, 2 when only Friedel's law relates
  // them, and 0 otherwise. A centric group gives 1 for opposites because inversion is one of its
  // operations. For P2, (1,-2,3) gives 2 because it is the opposite of the image (-1,2,-3).
  EXPECT_EQ(centric.AreReflectionsEquivalent(1, 2, 3, -1, -2, -3), 1);
  EXPECT_EQ(acentric.AreReflectionsEquivalent(1, 2, 3, -1, -2, -3), 2);
  EXPECT_EQ(acentric.AreReflectionsEquivalent(1, 2, 3, -1, 2, -3), 1);
  EXPECT_EQ(acentric.AreReflectionsEquivalent(1, 2, 3, 1, -2, 3), 2);
  EXPECT_EQ(acentric.AreReflectionsEquivalent(1, 2, 3, 3, 2, 1), 0);
  EXPECT_EQ(centric.AreReflectionsEquivalent(1, 2, 3, 1, 2, 3), 1);
}

// The screw axis forbids (0,k,0) with k odd and the c glide forbids (h,0,l) with l odd. For the
// glide translation (0,1/2,1/2), (1,0,1) has phase 1/2 while (1,0,2) has 1. (1,1,1) is kept by the
// identity alone, so nothing can forbid it.
TEST_F(SpaceGroupTest, SystematicAbsencesOfP21c) {
  const SpaceGroup group = Group("P21/c");
  EXPECT_TRUE(group.IsSystematicallyAbsent(0, 1, 0));
  EXPECT_FALSE(group.IsSystematicallyAbsent(0, 2, 0));
  EXPECT_TRUE(group.IsSystematicallyAbsent(1, 0, 1));
  EXPECT_TRUE(group.IsSystematicallyAbsent(-1, 0, -3));
  EXPECT_FALSE(group.IsSystematicallyAbsent(1, 0, 2));
  EXPECT_FALSE(group.IsSystematicallyAbsent(1, 1, 1));
}

// In a centric group whose centre is off the origin, the inverted copy of
// (R, T) has the translation I - T: origin choice 1 of Pnnn keeps (1,1,0),
// which a phase taken from T alone would call absent. Reflections that the
// centring forbids are left out of the comparison: they are cancelled by the
// sum over the lattice translations, not by this test.
TEST_F(SpaceGroupTest, AbsencesOfEverySettingAgreeWithTheFullGroup) {
  EXPECT_FALSE(Group("Pnnn:1").IsSystematicallyAbsent(1, 1, 0));
  // The twofold along c has an inverted copy with translation (6,6,6) that keeps (h,k,0). It gives
  // (1,0,0) a phase of 6 twelfths, absent, but (1,1,0) a phase of 12, allowed.
  EXPECT_TRUE(Group("Pnnn:1").IsSystematicallyAbsent(1, 0, 0));
  EXPECT_FALSE(Group("Fd-3m:1").IsSystematicallyAbsent(2, 2, 0));
  EXPECT_TRUE(Group("Fd-3m:1").IsSystematicallyAbsent(2, 0, 0));
  // One object goes through all the settings, so anything left over from the previous group would
  // show up as a mismatch.
  SpaceGroup group;
  for (const SpaceGroupSetting& setting : SpaceGroupSettings()) {
    group.ChangeSpaceGroup(SettingSymbol(setting));
    // Must stop the test: after a rejected symbol the object would still hold the previous setting
    // and be compared with the wrong operations.
    ASSERT_EQ(group.GetName(), SettingSymbol(setting));
    const std::vector<SeitzMatrix> full = SettingOperations(setting.index);
    const SpaceGroupOperationsRecord& record = group.GetGroupRecord();
    auto allowedByCentring = [&](const int h, const int k, const int l) {
      for (int t = 0; t < record.nLatticeTranslations; ++t) {
        const int* L = record.latticeTranslations[t];
        // A C centring (6,6,0) gives (1,0,0) a sum of 6, so that reflection is skipped, while
        // (1,1,0) gives 12 and is compared.
        if ((h * L[0] + k * L[1] + l * L[2]) % 12 != 0) return false;
      }
      return true;
    };
    // l runs further than h and k so that it reaches 4, the first (0,0,l) that a fourfold screw
    // axis with a quarter translation along c allows.
    for (int h = -2; h <= 2; ++h)
      for (int k = -2; k <= 2; ++k)
        for (int l = -4; l <= 4; ++l) {
          if (!allowedByCentring(h, k, l)) continue;
          ASSERT_EQ(group.IsSystematicallyAbsent(h, k, l), AbsentByFullGroup(full, h, k, l))
              << SettingSymbol(setting) << " " << h << " " << k << " " << l;
        }
  }
}

TEST_F(SpaceGroupTest, HallSymbolsOutsideTheTableAreParsedAndIdentified) {
  const SpaceGroup shifted = Group("-P 2ybc (1 2 3)");
  EXPECT_EQ(shifted.GetSpaceGroupNumber(), 14);
  EXPECT_TRUE(shifted.HasInversionCenter());
  // The shift is in twelfths and moves the inversion translation by twice its amount, to (2,4,6).
  EXPECT_FALSE(shifted.IsInversionCenterAtOrigin());
  EXPECT_EQ(shifted.GetUniqueAxis(), 1);
  const SpaceGroup unlisted = Group("P 4x");
  // The number comes from identifying the operations, since no table setting has its fourfold axis
  // along a.
  EXPECT_EQ(unlisted.GetSpaceGroupNumber(), 75);
  EXPECT_EQ(unlisted.CountSymmetricPositions(), 4);
  EXPECT_EQ(gUserMessages.back(), "Initializing spacegroup: P 4x... Done");
}

TEST_F(SpaceGroupTest, AnUnknownSymbolKeepsThePreviousGroupAndSaysSo) {
  SpaceGroup group;
  group.ChangeSpaceGroup("P21/c");
  const RefinableObjClock before = group.GetClock();
  const auto boxBefore = BoxOf(group);
  gUserMessages.clear();
  testing::internal::CaptureStdout();
  group.ChangeSpaceGroup("P 21/x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "An Error occured ! Cannot build SpaceGroup Info :Cannot understand Spacegroup Symbol !");
  EXPECT_EQ(group.GetName(), "P21/c");
  EXPECT_EQ(group.GetSpaceGroupNumber(), 14);
  EXPECT_EQ(group.CountSymmetricPositions(), 4);
  EXPECT_EQ(BoxOf(group), boxBefore);
  // The clock advances even though the symbol was refused, because the previous group is
  // initialised again; the messages below show that second initialisation, and no "Done" for the
  // refused symbol.
  EXPECT_TRUE(group.GetClock() > before);
  EXPECT_EQ(gUserMessages, std::vector<std::string>({"Initializing spacegroup: P 21/x", "Initializing spacegroup: P21/c",
                                                     "Initializing spacegroup: P21/c... Done",
                                                     "Could not understand spacegroup symbol: P 21/x"}));
}

TEST_F(SpaceGroupTest, EverySuccessfulChangeMakesTheClockNewer) {
  SpaceGroup group;
  RefinableObjClock last = group.GetClock();
  // P-1 appears twice on purpose: setting the same symbol again must still advance the clock.
  for (const char* symbol : {"P-1", "P-1", "Pnma", "R-3:R"}) {
    group.ChangeSpaceGroup(symbol);
    EXPECT_TRUE(group.GetClock() > last) << symbol;
    last = group.GetClock();
  }
}
