/*
 * Checks how a list of reflections is generated, filtered, grouped, sorted and cut for a given
 * crystal and wavelength. A test attaches a crystal to the data first, then has the list generated
 * or sets the indices by hand, and reads the result back by position or as a set of index triples.
 * Small cells with simple numbers let the expected lists and angles be worked out independently.
 * The later tests cover refused input, a change of crystal and copying.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "tests/diffraction/DiffractionFixtures.h"
#include "refinable/QuillmarException.h"

using fixture::kRightAngle;
using fixture::MakeCrystal;
using fixture::Quietly;
using fixture::TestScatteringData;
using Quillmar::QuillmarException;

namespace {

using Triple = std::tuple<int, int, int>;

// A set ignores order and swallows duplicates, so a caller that cares about repeated reflections
// must also compare the list's size.
std::set<Triple> ListedTriples(const TestScatteringData& data) {
  std::set<Triple> triples;
  for (long i = 0; i < data.GetNbRefl(); ++i)
    triples.emplace(static_cast<int>(data.GetH()(i)), static_cast<int>(data.GetK()(i)), static_cast<int>(data.GetL()(i)));
  return triples;
}

// maxTheta is theta itself in radians, not two theta. With useMultiplicity, equivalent reflections
// are merged into one entry that carries their number.
void Generate(TestScatteringData& data, float maxTheta, bool useMultiplicity) {
  Quietly([&] { data.GenHKLFullSpace(maxTheta, useMultiplicity); });
}

TEST(ReflectionList, FullSpaceHoldsEveryReflectionInsideTheLimitSortedByAngle) {
  auto crystal = MakeCrystal(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P1");
  TestScatteringData data;
  data.SetCrystal(*crystal);
  data.GetRadiation().SetWavelength(1.5418f);
  testing::internal::CaptureStdout();
  data.GenHKLFullSpace(0.3f, false);
  const std::string messages = testing::internal::GetCapturedStdout();
  EXPECT_NE(messages.find("Generating Full HKL list..."), std::string::npos);

  // Hmax = trunc(2 x 10 x sin(0.3)/1.5418 + 1) = 4; every triple within it
  // that lies strictly below the limit, but (0,0,0).
  const double sMax = std::sin(0.3) / 1.5418;
  std::set<Triple> expected;
  for (int h = -4; h <= 4; ++h)
    for (int k = -4; k <= 4; ++k)
      for (int l = -4; l <= 4; ++l) {
        // This is sin(theta)/lambda = 1/(2d), with d = 10 / sqrt(h2 + k2 + l2) in the cubic cell.
        // The limit is 0.2955 / 1.5418 = 0.1917, so (3,2,1) at 0.187 is kept and (4,0,0) at 0.2 is
        // not.
        const double s = 0.5 * std::sqrt(h * h + k * k + l * l) / 10;
        if (s > 0 && s < sMax - 1e-6) expected.emplace(h, k, l);
      }
  EXPECT_EQ(ListedTriples(data), expected);
  // The set comparison above cannot see a reflection listed twice; the count can.
  EXPECT_EQ(data.GetNbRefl(), static_cast<long>(expected.size()));
  EXPECT_NE(messages.find("Done (kept " + std::to_string(expected.size()) + " reflections)"), std::string::npos);

  const CrystVector<float>& s = data.GetSinThetaOvLambda();
  // Neighbours may be equal: (1,0,0) and (0,1,0), for instance, have the same length in this cell.
  for (long i = 1; i < data.GetNbRefl(); ++i) EXPECT_LE(s(i - 1), s(i));
  EXPECT_NEAR(s(0), 0.05f, 1e-6f);
  EXPECT_NEAR(data.GetTheta()(0), std::asin(1.5418 * 0.05), 1e-6);
  for (long i = 0; i < data.GetNbRefl(); ++i) EXPECT_EQ(data.GetMultiplicity()(i), 1);
}

TEST(ReflectionList, SystematicAbsencesAreRemoved) {
  auto crystal = MakeCrystal(5, 6, 7, kRightAngle, 1.9f, kRightAngle, "P 21/c");
  TestScatteringData data;
  data.SetCrystal(*crystal);
  Generate(data, 0.6f, false);
  // Guards against an empty or tiny list, for which the loop below would pass without proving
  // anything.
  ASSERT_GT(data.GetNbRefl(), 50);
  for (const auto& [h, k, l] : ListedTriples(data)) {
    // The screw axis along b removes (0,k,0) with odd k, and the glide plane removes (h,0,l) with
    // odd l. Comparing the remainder with 0 also covers negative indices, where it is -1.
    EXPECT_FALSE(h == 0 && l == 0 && k % 2 != 0) << h << k << l;
    EXPECT_FALSE(k == 0 && l % 2 != 0) << h << k << l;
  }
  // An allowed reflection on the same axis must survive, so dropping the whole axis would not
  // pass.
  EXPECT_TRUE(ListedTriples(data).count({0, 2, 0}));
}

// Multiplicities: total count, and the largest group size, for each case.
struct GroupingCase {
  const char* group;
  // When set, (h,k,l) and (-h,-k,-l) count as equivalent even without an inversion centre, which
  // raises P1 from 1 to 2.
  bool ignoreImag;
  int multiplicity;  // of a general reflection
};

TEST(ReflectionList, GroupingEquivalentReflectionsCountsThemOnce) {
  for (const GroupingCase& c : {GroupingCase{"P1", false, 1}, GroupingCase{"P1", true, 2}, GroupingCase{"P-1", false, 2},
                                GroupingCase{"P2/m", false, 4}}) {
    auto crystal = MakeCrystal(5.1f, 6.3f, 7.7f, kRightAngle, 1.8f, kRightAngle, c.group);
    TestScatteringData all, grouped;
    all.SetCrystal(*crystal);
    grouped.SetCrystal(*crystal);
    grouped.SetIsIgnoringImagScattFact(c.ignoreImag);
    Generate(all, 0.5f, false);
    Generate(grouped, 0.5f, true);
    long total = 0;
    int largest = 0;
    for (long i = 0; i < grouped.GetNbRefl(); ++i) {
      total += grouped.GetMultiplicity()(i);
      largest = std::max(largest, grouped.GetMultiplicity()(i));
    }
    // The multiplicities must add up to the ungrouped count: a lost reflection or one counted in
    // two groups would change the sum.
    EXPECT_EQ(total, all.GetNbRefl()) << c.group;
    // The largest group is compared because special reflections have fewer partners: in P2/m,
    // (0,1,0) has just (0,-1,0), while a general one belongs to a group of 4.
    EXPECT_EQ(largest, c.multiplicity) << c.group;
  }
}

TEST(ReflectionList, AGroupIsRepresentedByItsMostPositiveMember) {
  // In 2/m (b unique) (1,1,0), (-1,-1,0), (1,-1,0) and (-1,1,0) are equivalent.
  auto crystal = MakeCrystal(5, 6, 7, kRightAngle, 1.8f, kRightAngle, "P2/m");
  TestScatteringData data;
  data.SetCrystal(*crystal);
  Generate(data, 0.4f, true);
  const std::set<Triple> listed = ListedTriples(data);
  EXPECT_TRUE(listed.count({1, 1, 0}));
  EXPECT_FALSE(listed.count({-1, -1, 0}) || listed.count({1, -1, 0}) || listed.count({-1, 1, 0}));
  // The place of (1,1,0) in the sorted list is not assumed, hence the search.
  for (long i = 0; i < data.GetNbRefl(); ++i)
    if (data.GetH()(i) == 1 && data.GetK()(i) == 1 && data.GetL()(i) == 0) {
      EXPECT_EQ(data.GetMultiplicity()(i), 4);
    }
}

TEST(ReflectionList, SortingDropsTheOriginAndReportsTheOrder) {
  auto crystal = MakeCrystal(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P1");
  TestScatteringData data;
  data.SetCrystal(*crystal);
  CrystVector<float> h(4), k(4), l(4);
  h = 0, k = 0, l = 0;
  h(0) = 3, h(2) = 1, k(3) = 2;  // (3,0,0) (0,0,0) (1,0,0) (0,2,0)
  data.SetHKL(h, k, l);
  // A negative limit means no cut in angle, yet the origin still goes. Entry i of the result is
  // the old index of the reflection now at place i: (1,0,0), (0,2,0), (3,0,0) stood at 2, 3 and 0.
  const CrystVector<long> order = data.SortReflectionByTheta(-1);
  ASSERT_EQ(data.GetNbRefl(), 3);
  ASSERT_EQ(order.GetSize(), 3);
  EXPECT_EQ(order(0), 2);
  EXPECT_EQ(order(1), 3);
  EXPECT_EQ(order(2), 0);
  EXPECT_EQ(data.GetH()(0), 1);
  EXPECT_EQ(data.GetK()(1), 2);
  EXPECT_EQ(data.GetH()(2), 3);
}

TEST(ReflectionList, AReflectionBeyondTheSphereHasThetaPiAndAnyCutDropsIt) {
  auto crystal = MakeCrystal(2, 2, 2, kRightAngle, kRightAngle, kRightAngle, "P1");
  TestScatteringData data;
  data.SetCrystal(*crystal);
  data.GetRadiation().SetWavelength(1.5f);
  CrystVector<float> h(2), k(2), l(2);
  h = 0, k = 0, l = 0;
  h(0) = 3, h(1) = 1;  // lambda s = 1.5 x 0.75 > 1, and 0.375
  data.SetHKL(h, k, l);
  // No angle satisfies sin(theta) = 1.125, so pi marks the reflection. A real theta is at most
  // pi/2, which puts the mark above a cut in that range.
  EXPECT_FLOAT_EQ(data.GetTheta()(0), 3.1415927f);
  // The limit of 1.5 is just under pi/2; (1,0,0), with theta = asin(0.375) = 0.38, stays.
  data.SortReflectionByTheta(1.5f);
  ASSERT_EQ(data.GetNbRefl(), 1);
  EXPECT_EQ(data.GetH()(0), 1);
}

TEST(ReflectionList, TheUsedReflectionsStopAtTheLimit) {
  auto crystal = MakeCrystal(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P1");
  TestScatteringData data;
  data.SetCrystal(*crystal);
  Generate(data, 0.5f, false);
  EXPECT_EQ(data.GetNbReflBelowMaxSinThetaOvLambda(), data.GetNbRefl());
  const Quillmar::RefinableObjClock before = data.GetClockNbReflBelowMaxSinThetaOvLambda();
  // The limit shortens the part of the list in use and does not remove reflections.
  data.SetMaxSinThetaOvLambda(0.1f);
  const long below = data.GetNbReflBelowMaxSinThetaOvLambda();
  // Because the list is sorted by angle, the reflections in use are its leading entries. The count
  // includes one exactly at the limit, and the loop ends since the list reaches beyond 0.1.
  long expected = 0;
  while (data.GetSinThetaOvLambda()(expected) <= 0.1f) ++expected;
  EXPECT_EQ(below, expected);
  EXPECT_TRUE(data.GetClockNbReflBelowMaxSinThetaOvLambda() > before);
  // The origin is not listed and the smallest value is 0.05, so a limit of 0 leaves nothing.
  data.SetMaxSinThetaOvLambda(0);
  EXPECT_EQ(data.GetNbReflBelowMaxSinThetaOvLambda(), 0);
}

TEST(ReflectionList, MissingInputsAreReported) {
  TestScatteringData noCrystal;
  EXPECT_THROW(Quietly([&] { noCrystal.GenHKLFullSpace(0.5f, false); }), QuillmarException);
  EXPECT_THROW(Quietly([&] { noCrystal.GetTheta(); }), QuillmarException);

  auto crystal = MakeCrystal(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P1");
  TestScatteringData data;
  data.SetCrystal(*crystal);
  data.SetHKL(CrystVector<float>(), CrystVector<float>(), CrystVector<float>());
  testing::internal::CaptureStdout();
  EXPECT_THROW(data.GetSinThetaOvLambda(), QuillmarException);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("there are no reflections !"), std::string::npos);

  data.GetRadiation().SetWavelength(0.005f);
  EXPECT_THROW(Quietly([&] { data.GenHKLFullSpace(0.5f, false); }), QuillmarException);
  // Puts reflections back, so that the failure below comes from the zero wavelength and not from
  // the empty list. It is raised as an int, unlike the cases above.
  fixture::SetHKLBox(data, 1);
  data.GetRadiation().SetWavelength(0);
  EXPECT_THROW(Quietly([&] { data.GetTheta(); }), int);
}

TEST(ReflectionList, AnotherCrystalReplacesTheFirstOneEntirely) {
  auto small = MakeCrystal(5, 5, 5, kRightAngle, kRightAngle, kRightAngle, "P1");  // older clocks
  auto large = MakeCrystal(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P1");
  TestScatteringData data;
  data.SetCrystal(*large);
  fixture::SetHKLBox(data, 1);
  // Kept as a number, since the list's values are recomputed for the other crystal.
  const float sLarge = data.GetSinThetaOvLambda()(0);
  data.SetCrystal(*small);
  // Halving the cell edge doubles sin(theta)/lambda for the same indices. As the second crystal is
  // the older one, looking for a newer crystal clock would not be enough to trigger the
  // recomputation.
  EXPECT_FLOAT_EQ(data.GetSinThetaOvLambda()(0), 2 * sLarge);
  // The link is held on both sides, and both must move: the crystal knows its clients and the data
  // knows its sub-objects. Find returns a negative number when the object is absent.
  EXPECT_LT(large->GetClientRegistry().Find(data), 0);
  EXPECT_GE(small->GetClientRegistry().Find(data), 0);
  EXPECT_LT(data.GetSubObjRegistry().Find(*large), 0);
  EXPECT_GE(data.GetSubObjRegistry().Find(*small), 0);
}

TEST(ReflectionList, ACopyHasTheSameListAndItsOwnBiso) {
  auto crystal = MakeCrystal(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P2/m");
  TestScatteringData data;
  data.SetCrystal(*crystal);
  Generate(data, 0.4f, true);
  data.SetMaxSinThetaOvLambda(0.2f);
  std::unique_ptr<Quillmar::ScatteringData> copy(data.CreateCopy());
  ASSERT_EQ(copy->GetNbRefl(), data.GetNbRefl());
  for (long i = 0; i < data.GetNbRefl(); ++i) {
    EXPECT_EQ(copy->GetH()(i), data.GetH()(i));
    EXPECT_EQ(copy->GetMultiplicity()(i), data.GetMultiplicity()(i));
  }
  EXPECT_FLOAT_EQ(copy->GetMaxSinThetaOvLambda(), 0.2f);
  ASSERT_EQ(copy->GetNbPar(), 1);
  EXPECT_EQ(copy->GetPar(0).GetName(), "Global Biso");
  // Different addresses mean separate storage, so changing the copy's Biso leaves the original's
  // alone.
  EXPECT_NE(copy->GetPar(0).GetPointer(), data.GetPar(0).GetPointer());
}

}  // namespace
