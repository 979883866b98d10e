/*
 * Tests scatterers, the colour table, scattering powers and component lists through small
 * fixtures. Much of it concerns identity and lifetime: which objects the global registries and the
 * crystal know, which index a power gets, and what a copy or an assignment takes over. Errors are
 * checked twice, as an exception and as text on standard output, so the output is captured before
 * the failing call and fetched after it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CrystalFixtures.h"
#include "crystal/ColourTable.h"
#include "refinable/QuillmarException.h"

using namespace Quillmar;
using fixture::PointScatterer;
using fixture::TestPower;

TEST(ScattererTest, NewScattererIsRegisteredWhiteAtTheOriginWithFullOccupancy) {
  PointScatterer atom("A", nullptr, 0, 0, 0);
  EXPECT_GE(gScattererRegistry->Find(atom), 0);
  EXPECT_EQ(gScattererRegistry->GetName(), "Global Scatterer Registry");
  EXPECT_EQ(atom.GetOccupancy(), 1.0f);
  EXPECT_EQ(atom.GetColourName(), "White");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(atom.GetColourRGB()[i], 1.0f);
  const Scatterer* address = &atom;
  {
    // This one is destroyed at the end of the block, which must not disturb the entry of the first
    // scatterer.
    PointScatterer other("B", nullptr, 0, 0, 0);
  }
  EXPECT_EQ(gScattererRegistry->Find(*address), gScattererRegistry->Find(atom));
}

TEST(ScattererTest, SetOccupancyClicksEvenForTheSameValue) {
  PointScatterer atom("A", nullptr, 0, 0, 0);
  RefinableObjClock earlier;
  earlier.Click();
  // The occupancy is already 1, so only an unconditional click can make the atom's clock later
  // than the one clicked just before.
  atom.SetOccupancy(1.0f);
  EXPECT_TRUE(atom.GetClock() > earlier);
}

TEST(ScattererTest, CopyPointsToTheSameCrystalButIsNotInIt) {
  // Capturing only keeps whatever the crystal's constructor prints out of the test output; the
  // text is dropped.
  testing::internal::CaptureStdout();
  Crystal crystal;
  testing::internal::GetCapturedStdout();
  auto* atom = new PointScatterer("A", nullptr, 0.1f, 0.2f, 0.3f);
  crystal.AddScatterer(atom);
  std::unique_ptr<Scatterer> copy(atom->CreateCopy());
  EXPECT_EQ(copy->GetName(), "A");
  EXPECT_EQ(copy->GetZ(), 0.3f);
  EXPECT_EQ(copy->GetCrystal(), &crystal);
  // The copy knows its crystal, but the crystal's registry does not list it: Find gives -1 for an
  // absent object. The global registry does hold it.
  EXPECT_EQ(crystal.GetScattererRegistry().Find(*copy), -1);
  EXPECT_GE(gScattererRegistry->Find(*copy), 0);
}

TEST(ColourTableTest, LooksUpExactNamesOnly) {
  EXPECT_EQ(GetNbColour(), 130);
  const ColourRecord* grey = FindColour("Gray50");
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->red, 0.5f);
  const ColourRecord* last = FindColour("Very_Light_Purple");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->red, 0.94f);
  EXPECT_EQ(last->green, 0.81f);
  EXPECT_EQ(last->blue, 0.99f);
  // The look-up respects case: White is a colour, white is not, and a null pointer reports the
  // miss.
  EXPECT_EQ(FindColour("white"), nullptr);
  const ColourRecord* slate = FindColour("MediumSlateBlue");
  EXPECT_EQ(slate->green, 1.0f);
  EXPECT_EQ(slate->blue, 0.0f);
}

namespace {

// A scatterer whose colour name can be set, to see the look-up's message.
struct Coloured : PointScatterer {
  // The base constructor has finished by the time the name is replaced, so the look-up has to be
  // called again to bring the RGB values in line with it.
  explicit Coloured(const std::string& colour) : PointScatterer("Ca1", nullptr, 0, 0, 0) {
    mColourName = colour;
    LookUpColourRGB();
  }
};

}  // namespace

TEST(ColourTableTest, UnknownColourIsReportedAndDrawnWhite) {
  testing::internal::CaptureStdout();
  Coloured atom("white");
  // The message is compared letter by letter, spelling included.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not find colour:white for scaterrer Ca1\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(atom.GetColourRGB()[i], 1.0f);
  Coloured copper("Copper");
  EXPECT_EQ(copper.GetColourRGB()[0], 0.72f);
}

TEST(ScatteringPowerTest, GlobalIndicesAreNeverReusedAndGrowPastAThousand) {
  long previous = -1;
  {
    TestPower first("first", 1);
    previous = first.GetGlobalIndex();
    EXPECT_EQ(&GetScatteringPower(previous), &first);
  }
  TestPower second("second", 1);
  EXPECT_EQ(second.GetGlobalIndex(), previous + 1);
  // Each pass creates and destroys one power, using up an index every time. With second at
  // previous + 1, these reach previous + 1101 and late gets previous + 1102, which lies above
  // 1000.
  for (int i = 0; i < 1100; ++i) TestPower transient("t", 1);
  TestPower late("late", 1);
  EXPECT_GT(late.GetGlobalIndex(), 1000);
  EXPECT_EQ(&GetScatteringPower(late.GetGlobalIndex()), &late);

  testing::internal::CaptureStdout();
  // The first power is gone and its index was not given to another, so the look-up must throw
  // instead of returning a different power. The index itself is printed on the first line.
  EXPECT_THROW(GetScatteringPower(previous), QuillmarException);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find('\n')), std::to_string(previous));
  EXPECT_NE(out.find("GetScatteringPower(i):this Scattering power does not exist !!"), std::string::npos);
}

// The correction index and Biso are taken from the right-hand side, while name, symbol, global
// index and registration stay with the object assigned to.
TEST(ScatteringPowerTest, AssignmentCopiesOnlyThePhysics) {
  TestPower a("a", 8), b("b", 26);
  b.SetBiso(2.5f);
  const RefinableObjClock before = a.GetClock();
  a = b;
  EXPECT_EQ(a.GetDynPopCorrIndex(), 26);
  EXPECT_EQ(a.GetBiso(), 2.5f);
  EXPECT_EQ(a.GetName(), "a");
  EXPECT_NE(a.GetGlobalIndex(), b.GetGlobalIndex());
  b.SetBiso(3);
  EXPECT_TRUE(b.GetClock() > before);
  EXPECT_EQ(a.GetSymbol(), "a");
  EXPECT_GE(gScatteringPowerRegistry->Find(a), 0);
}

TEST(ScatteringComponentListTest, CheckedAccessReportsBothErrors) {
  ScatteringComponentList empty;
  testing::internal::CaptureStdout();
  EXPECT_THROW(empty(0), QuillmarException);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find('\n')), "Number of Scattering components:0");
  EXPECT_NE(out.find("ScatteringComponentList::operator()&(i):: i>mNbComponent!!"), std::string::npos);

  // The const reference selects the read-only operator, whose message lacks the ampersand of the
  // writable one.
  const ScatteringComponentList& readOnly = empty;
  testing::internal::CaptureStdout();
  EXPECT_THROW(readOnly(0), QuillmarException);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ScatteringComponentList::operator()(i):: i>mNbComponent!!"),
            std::string::npos);

  testing::internal::CaptureStdout();
  EXPECT_THROW(empty(-1), QuillmarException);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Number of Scattering"), std::string::npos) << "no listing for a negative index";
  EXPECT_NE(out.find("i<0!!"), std::string::npos);
}

TEST(ScatteringComponentListTest, StorageGrowsToTheExactSizeAndIsKept) {
  ScatteringComponentList big(10), three(3), twelve(12);
  three(0).mX = 0.25f;
  // A smaller list fits into the existing storage, so the capacity stays 10; the 12 components
  // assigned later force it to grow to exactly 12.
  big = three;
  EXPECT_EQ(big.GetCapacity(), 10);
  EXPECT_EQ(big.GetNbComponent(), 3);
  EXPECT_EQ(big(0).mX, 0.25f);
  big = twelve;
  EXPECT_EQ(big.GetCapacity(), 12);

  ScatteringComponentList full(2);
  full(1).mY = 0.5f;
  full.Append(ScatteringComponentList());
  EXPECT_EQ(full.GetCapacity(), 2);
  EXPECT_EQ(full(1).mY, 0.5f);
  // Two components plus three give size and capacity 5, with no spare room. The appended ones
  // start at index 2, where the 0.25 of three(0) must turn up.
  full.Append(three);
  EXPECT_EQ(full.GetNbComponent(), 5);
  EXPECT_EQ(full.GetCapacity(), 5);
  EXPECT_EQ(full(2).mX, 0.25f);
  full.Clear();
  full.AddOne();
  full.AddOne();
  EXPECT_EQ(full.GetCapacity(), 5) << "rebuilding within the capacity never reallocates";
  ScatteringComponentList fresh;
  // A component added to a fresh list starts without a scattering power and with zero occupancy,
  // so both have to be set before it can contribute.
  fresh.AddOne();
  EXPECT_EQ(fresh(0).mpScattPow, nullptr);
  EXPECT_EQ(fresh(0).mOccupancy, 0.0f);
}
