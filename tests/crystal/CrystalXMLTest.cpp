// The XML elements of the structure objects: their exact text, the round trip
// of every value, and the refusal of faulty elements, which leave the object
// as it was and no child of theirs registered.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZPolyhedron.h"
#include "crystal/ZScatterer.h"
#include "tests/support/XMLElementTesting.h"

using namespace Quillmar;
using namespace xmltest;

namespace {

constexpr float kRightAngle = 1.5707964f;

// Takes any callable and drops the text it printed, for building steps whose messages are of no
// interest.
template <class Call>
void Quiet(const Call& call) {
  Captured(call);
}

// Two oxygen powers (the later one is the one a repeated name means), carbon,
// atoms on both kinds, a dummy atom, a C-O anti-bump distance, and cell
// values that are not the defaults.
std::unique_ptr<Crystal> MakeSampleCrystal() {
  std::unique_ptr<Crystal> crystal;
  Quiet([&] {
    // A monoclinic cell: beta, 1.8 rad, is the one angle the group leaves free, while the other
    // two must be right angles.
    crystal = std::make_unique<Crystal>(7.5f, 8.25f, 9.125f, kRightAngle, 1.8f, kRightAngle, "P21/c");
    // The quotes and angle brackets have to be escaped in an attribute, so each round trip also
    // tests the escaping.
    crystal->SetName("sample \"crystal\" <1>");
    auto* carbon = new ScatteringPowerAtom("C", "C", 1.25f);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 2.5f);
    oxygen->SetColourRGB(1, 0.25f, 0.5f);
    crystal->AddScatteringPower(carbon);
    crystal->AddScatteringPower(oxygen);
    crystal->AddScatterer(new Atom(0.125f, 0.25f, 0.375f, "C1", carbon));
    auto* o1 = new Atom(0.5f, 0.0625f, 0.75f, "O1", oxygen);
    crystal->AddScatterer(o1);
    // An occupancy other than 1, so that a reader which left it at a default would be noticed.
    o1->SetOccupancy(0.5f);
    o1->GetPar(0L).SetIsFixed(false);
    crystal->AddScatterer(new Atom(0.3f, 0.2f, 0.1f, "Dummy", nullptr));
    // A molecule with a dummy atom, and a tetrahedron.
    auto* molecule = new ZScatterer("molecule", *crystal, 0.1f, 0.2f, 0.3f, 0.5f, 1.0f, 1.5f);
    // The arguments after the power come in pairs, bond atom and length, angle atom and angle,
    // dihedral atom and dihedral, and then the occupancy. References are indices of atoms added
    // before; the first atoms have unused ones, filled here with 0 or 1.
    molecule->AddAtom("Cm", carbon, 0, 0, 0, 0, 0, 0, 1);
    molecule->AddAtom("Om", oxygen, 0, 1.25f, 0, 0, 0, 0, 0.75f);
    molecule->AddAtom("Xm", nullptr, 1, 1, 0, 1.9f, 0, 0, 1);
    // The name Om is used twice on purpose. This atom's angle reference is index 1, the earlier
    // Om, and since it is looked up among the atoms before this one, the name still finds the
    // right atom.
    molecule->AddAtom("Om", oxygen, 2, 1.4f, 1, 2.0f, 0, 1.1f, 1);
    // Index 2 is Xm, the dummy, so the pivot is neither the first atom nor one with a power.
    molecule->SetPivotAtom(2);
    // Made free so that the flag can be looked for after reading; see the check on Z-atom 3
    // further down.
    molecule->GetZBondLengthPar(3)->SetIsFixed(false);
    crystal->AddScatterer(molecule);
    crystal->AddScatterer(new ZPolyhedron(TETRAHEDRON, *crystal, 0.6f, 0.6f, 0.6f, "CO4", carbon, oxygen, 1.45f));
    // No merge choice is given. Carbon and oxygen are different kinds, so merging is off, and the
    // element is written with AllowMerge="0".
    crystal->SetBumpDistance(*carbon, *oxygen, 2.0f);
    // The default choice is 1, so a 0 after loading must have come from the text.
    crystal->SetDynamicalOccupancyCorrection(0);
  });
  return crystal;
}

// A crystal with the default cell and no contents, the usual target for reading; whatever it holds
// afterwards came from the text.
std::unique_ptr<Crystal> MakeEmptyCrystal() {
  std::unique_ptr<Crystal> crystal;
  Quiet([&] { crystal = std::make_unique<Crystal>(); });
  return crystal;
}

}  // namespace

// The second argument of Written is the level of indentation, two spaces each, so the element
// starts two spaces in and its children four.
TEST(StructureXMLTest, AScatteringPowerWritesItsBisoAndColour) {
  std::unique_ptr<ScatteringPowerAtom> power;
  Quiet([&] { power = std::make_unique<ScatteringPowerAtom>("Oxygen 1", "O", 1.5f); });
  power->SetColourRGB(1, 0, 0.5f);
  EXPECT_EQ(Written(*power, 1),
            "  <ScatteringPowerAtom Name=\"Oxygen 1\" Symbol=\"O\">\n"
            "    <Par Refined=\"0\" Limited=\"1\" Min=\"0.1\" Max=\"5\" Name=\"Biso\">1.5</Par>\n"
            "    <RGBColour>1 0 0.5</RGBColour>\n"
            "  </ScatteringPowerAtom>\n");
}

TEST(StructureXMLTest, AnAtomWithoutPowerHasNoScattPowAndReadsBackAsADummy) {
  Atom dummy(0.25f, 0.5f, 0.75f, "D", nullptr);
  const std::string text = Written(dummy);
  // Without a power there is no ScattPow attribute, and its absence is what marks a dummy on
  // reading. Limited is 0, yet Min and Max are still written.
  EXPECT_EQ(text,
            "<Atom Name=\"D\">\n"
            "  <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.25</Par>\n"
            "  <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"y\">0.5</Par>\n"
            "  <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"z\">0.75</Par>\n"
            "</Atom>\n");
  Atom read;
  Read(read, text);
  // The default-made atom must take its name, its coordinates and its missing power from the
  // element.
  EXPECT_TRUE(read.IsDummy());
  EXPECT_EQ(read.GetName(), "D");
  EXPECT_EQ(read.GetZ(), 0.75f);
}

TEST(StructureXMLTest, TheCrystalWritesItsPartsInOrderAndOneDistancePerPairOfElements) {
  const auto crystal = MakeSampleCrystal();
  const std::string text = Written(*crystal);
  // A position of 0 means that the text begins with this tag, with nothing before it.
  EXPECT_EQ(text.find("<Crystal Name=\"sample &quot;crystal&quot; &lt;1&gt;\" SpaceGroup=\"P21/c\">\n"), 0u);
  EXPECT_NE(text.find("  <Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"b\">8.25</Par>\n"),
            std::string::npos);
  EXPECT_NE(text.find("  <Option Name=\"Use Dynamical Occupancy Correction\" Choice=\"0\" ChoiceName=\"No\"/>\n\n"
                      "  <ScatteringPowerAtom Name=\"C\" Symbol=\"C\">"),
            std::string::npos);
  // The crystal has two options, but the one that concerns the display is left out of the saved
  // text.
  EXPECT_EQ(text.find("Display Enantiomer"), std::string::npos);
  EXPECT_NE(text.find("</ScatteringPowerAtom>\n\n  <Atom Name=\"C1\" ScattPow=\"C\">"), std::string::npos);
  EXPECT_NE(text.find("  <Atom Name=\"Dummy\">\n"), std::string::npos);
  // The match runs from the end of the last scatterer to the end of the crystal, so it also proves
  // that the C-O distance stands there once and is not repeated as O-C.
  EXPECT_NE(text.find("</ZScatterer>\n\n    <AntiBumpDistance ScattPow1=\"C\" ScattPow2=\"O\" AllowMerge=\"0\">2"
                      "</AntiBumpDistance>\n"
                      "</Crystal>\n"),
            std::string::npos);
}

// Equal text alone could hide a value that is lost in the same way on both sides, so the model is
// compared too: cell, components, powers, flags and cost.
TEST(StructureXMLTest, ACrystalReadBackWritesTheSameTextAndHoldsTheSameModel) {
  const auto crystal = MakeSampleCrystal();
  // At the default six digits floats would be rounded; kExactFloatDigits writes enough of them for
  // the values to come back.
  const std::string text = Written(*crystal, 0, kExactFloatDigits);
  const auto read = MakeEmptyCrystal();
  Read(*read, text);
  EXPECT_EQ(Written(*read, 0, kExactFloatDigits), text);
  EXPECT_EQ(read->GetName(), crystal->GetName());
  EXPECT_EQ(read->GetSpaceGroup().GetSpaceGroupNumber(), 14);
  // Angles are written in degrees and read back to radians, which may cost a rounding step. The
  // tolerance is relative: 1.8e-7 for 1.8 rad, where neighbouring floats are 1.2e-7 apart.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(read->LatticePar(i), crystal->LatticePar(i), 1e-7f * crystal->LatticePar(i)) << i;
  // C1, O1, the dummy, the molecule and the tetrahedron.
  ASSERT_EQ(read->GetScattererCount(), 5);
  EXPECT_EQ(read->GetScatteringPowerRegistry().GetNb(), 2);
  const ScatteringComponentList& expected = crystal->GetScatteringComponentList();
  const ScatteringComponentList& actual = read->GetScatteringComponentList();
  ASSERT_EQ(actual.GetNbComponent(), expected.GetNbComponent());
  for (long i = 0; i < expected.GetNbComponent(); ++i) {
    EXPECT_NEAR(actual(i).mX, expected(i).mX, 1e-6f);
    EXPECT_NEAR(actual(i).mZ, expected(i).mZ, 1e-6f);
    EXPECT_FLOAT_EQ(actual(i).mOccupancy, expected(i).mOccupancy);
    // Stops the test if just one side is a dummy, so that past the next line both powers can be
    // followed.
    ASSERT_EQ(actual(i).mpScattPow == nullptr, expected(i).mpScattPow == nullptr);
    if (actual(i).mpScattPow == nullptr) continue;
    // Bound to the reloaded crystal's own power, not to the original's.
    EXPECT_EQ(actual(i).mpScattPow, &read->GetScatteringPowerRegistry().GetObj(actual(i).mpScattPow->GetName()));
    EXPECT_EQ(actual(i).mpScattPow->GetBiso(), expected(i).mpScattPow->GetBiso());
  }
  // Scatterer 1 is O1, whose x was set free in the sample.
  EXPECT_FALSE(read->GetScatterer(1).GetPar(0L).IsFixed());
  EXPECT_EQ(read->GetScatteringPowerRegistry().GetObj(1).GetColourRGB()[1], 0.25f);
  EXPECT_EQ(read->GetDynPopCorrOption().GetChoice(), 0);
  // The distance holds: the two atoms, 2 A apart, now cost something.
  EXPECT_FLOAT_EQ(read->BumpMergeCost(), crystal->BumpMergeCost());
}

// The target already holds a full model, which must go entirely. Of two powers with the same name
// the later, iron, is the one the atom gets, and an element or a parameter name the crystal does
// not know is passed over without an error.
TEST(StructureXMLTest, ReadingReplacesTheContentsAndBindsToTheLatestPowerOfAName) {
  const auto crystal = MakeSampleCrystal();
  const std::string text =
      "<Crystal Name=\"twice\" SpaceGroup=\"P1\">\n"
      "  <ScatteringPowerAtom Name=\"X\" Symbol=\"C\"></ScatteringPowerAtom>\n"
      "  <ScatteringPowerAtom Name=\"X\" Symbol=\"Fe\"></ScatteringPowerAtom>\n"
      "  <Atom Name=\"A\" ScattPow=\"X\"></Atom>\n"
      "  <Unknown Attribute=\"1\"><Deeper>3 4</Deeper></Unknown>\n"
      "  <Par Name=\"NotACellParameter\">3</Par>\n"
      "</Crystal>\n";
  // Counted while the crystal still holds its old contents, so the difference covers both what was
  // removed and what was added.
  const RegistryCounts before = RegistryCounts::Now();
  Read(*crystal, text);
  ASSERT_EQ(crystal->GetScattererCount(), 1);
  EXPECT_EQ(static_cast<const Atom&>(crystal->GetScatterer(0)).GetScatteringPower()->GetSymbol(), "Fe");
  // Five scatterers and two powers went, one atom and two powers came.
  EXPECT_EQ(RegistryCounts::Now().scatterers, before.scatterers - 4);
  EXPECT_EQ(RegistryCounts::Now().powers, before.powers);
}

// Every fault raises QuillmarException naming the element that holds it and
// the line, and changes nothing.
TEST(StructureXMLTest, FaultyElementsAreRefusedWithTheirElementAndLine) {
  const std::string good = Written(*MakeSampleCrystal());
  // The name appears here with plain quotes and brackets, not in its escaped form, because the
  // message shows it as it was decoded.
  const std::string crystal = "<Crystal Name=\"sample \"crystal\" <1>\">";
  // Each case damages one spot in a good text. The element is the start tag the message must name,
  // and the marker is a piece of text on the line it must give. For a missing end tag that is the
  // line where another end tag turns up, not the line where the element began.
  const struct {
    const char* fault;
    std::string text, element, marker;
  } cases[] = {
      {"bad number in the cell", Replaced(good, "Name=\"b\">8.25<", "Name=\"b\">eight<"), crystal, "Name=\"b\""},
      {"bad number in an atom", Replaced(good, "Name=\"y\">0.25<", "Name=\"y\">?<"), "<Atom Name=\"C1\">",
       "Name=\"y\">?"},
      {"limit not a number", Replaced(good, "Max=\"1\" Name=\"y\">0.25<", "Max=\"nan\" Name=\"y\">0.25<"),
       "<Atom Name=\"C1\">", "Max=\"nan\""},
      // A numeric attribute holds one number, not a word that would read as 0.
      {"limit not a number at all",
       Replaced(good, "Min=\"1\" Max=\"100\" Name=\"b\"", "Min=\"one\" Max=\"100\" Name=\"b\""), crystal,
       "Name=\"b\""},
      {"limit followed by more", Replaced(good, "Min=\"1\" Max=\"100\" Name=\"b\"", "Min=\"1\" Max=\"100 A\" Name=\"b\""),
       crystal, "Name=\"b\""},
      {"flag not a number",
       Replaced(good, "Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"b\"",
                "Refined=\"yes\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"b\""),
       crystal, "Name=\"b\""},
      {"merge choice not a number", Replaced(good, "AllowMerge=\"0\"", "AllowMerge=\"no\""), crystal, "AllowMerge"},
      {"option choice not a number", Replaced(good, "Choice=\"0\" ChoiceName=\"No\"", "Choice=\"none\""), crystal,
       "Choice=\"none\""},
      {"approximation flag not a number",
       Replaced(good, "<ZScatterer Name=\"molecule\">", "<ZScatterer Name=\"molecule\" UseGlobalScatteringPower=\"on\">"),
       "<ZScatterer Name=\"molecule\">", "UseGlobalScatteringPower"},
      {"cell value beyond a float", Replaced(good, "Name=\"b\">8.25<", "Name=\"b\">1e39<"), crystal, "Name=\"b\""},
      {"limits the wrong way round",
       Replaced(good, "Min=\"1\" Max=\"100\" Name=\"b\"", "Min=\"100\" Max=\"1\" Name=\"b\""), crystal,
       "Name=\"b\""},
      {"bad colour", Replaced(good, "<RGBColour>1 0.25", "<RGBColour>1 x"), "<ScatteringPowerAtom Name=\"O\">",
       "<RGBColour>1 x"},
      {"option out of range", Replaced(good, "Choice=\"0\" ChoiceName=\"No\"", "Choice=\"2\""), crystal,
       "Choice=\"2\""},
      {"dangling power of an atom", Replaced(good, "ScattPow=\"O\">", "ScattPow=\"Nitrogen\">"),
       "<Atom Name=\"O1\">", "Nitrogen"},
      {"dangling power of a distance", Replaced(good, "ScattPow2=\"O\"", "ScattPow2=\"N\""), crystal,
       "ScattPow2"},
      {"unknown option", Replaced(good, "Name=\"Use Dynamical Occupancy Correction\"", "Name=\"Colour\""),
       crystal, "Name=\"Colour\""},
      {"unknown space group", Replaced(good, "SpaceGroup=\"P21/c\"", "SpaceGroup=\"Q99\""), crystal,
       "<Crystal"},
      {"unknown element", Replaced(good, "Symbol=\"C\"", "Symbol=\"Qq\""), "<ScatteringPowerAtom Name=\"C\">",
       "Symbol=\"Qq\""},
      {"distance without number", Replaced(good, ">2</AntiBumpDistance>", "></AntiBumpDistance>"), crystal,
       "<AntiBumpDistance"},
      {"unclosed molecule", Replaced(good, "</ZScatterer>\n\n", "\n"), "<ZScatterer Name=\"CO4\">", "</Crystal>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // A new, filled target for every case: it has contents that a failed read could damage, and no
    // case can affect the next.
    const auto target = MakeSampleCrystal();
    ExpectRefused(*target, c.text, "", c.element, c.marker);
  }
}

// A file cut off at any point must be refused as a whole, even when the cut falls after elements
// that were complete and could have been added already.
TEST(StructureXMLTest, EveryTruncatedCrystalIsRefusedAndLeavesNothingBehind) {
  const std::string text = Written(*MakeSampleCrystal());
  std::string pristine;
  ExpectEveryTruncationRefused(text, 1, MakeEmptyCrystal, [&](const Crystal& crystal) {
    // The first untouched crystal supplies the text for comparison, and every later one must match
    // it. All come from MakeEmptyCrystal, so they write alike.
    if (pristine.empty()) pristine = Written(crystal);
    EXPECT_EQ(Written(crystal), pristine);
  });
}

// Six significant digits, the streams' default, keep the text but round
// the values: 103.132 degrees for 1.8 rad.
TEST(StructureXMLTest, AtSixDigitsTheTextComesBackAndTheValuesNearly) {
  const auto crystal = MakeSampleCrystal();
  const std::string text = Written(*crystal);
  const auto read = MakeEmptyCrystal();
  Read(*read, text);
  // Rounding settles after one pass: 1.8 rad is written as 103.132 degrees, and the value read
  // from that is written as 103.132 again.
  EXPECT_EQ(Written(*read), text);
  // Six digits at this size err by at most 0.0005 degree, which is 8.7e-6 rad and so just inside
  // the tolerance.
  EXPECT_NEAR(read->LatticePar(4), 1.8f, 1e-5f);
}

TEST(StructureXMLTest, MoleculesAndPolyhedraReadBackAsZMatricesWithTheirNamesAndPlaces) {
  const auto crystal = MakeSampleCrystal();
  const std::string text = Written(*crystal, 0, kExactFloatDigits);
  // Xm is the third atom and needs no dihedral. The index it was given, 0, is still that of an
  // earlier atom, so it is written as Cm.
  EXPECT_NE(text.find("  <ZAtom Name=\"Xm\" BondAtom=\"Om\" AngleAtom=\"Cm\" DihedAtom=\"Cm\">\n"), std::string::npos);
  // Om names Om as its angle atom without referring to itself: the name means the earlier atom of
  // that name, index 1.
  EXPECT_NE(text.find("  <ZAtom Name=\"Om\" ScattPow=\"O\" BondAtom=\"Xm\" AngleAtom=\"Om\" DihedAtom=\"Cm\">\n"),
            std::string::npos);
  // The pivot is given by name after the last Z-atom, when every atom it could name has been read.
  EXPECT_NE(text.find("  </ZAtom>\n      <PivotAtom Name=\"Xm\"/>\n  </ZScatterer>\n"), std::string::npos);
  const auto read = MakeEmptyCrystal();
  Read(*read, text);
  // Scatterers 3 and 4 are the molecule and the tetrahedron.
  for (long s = 3; s < 5; ++s) {
    const auto& original = dynamic_cast<const ZScatterer&>(crystal->GetScatterer(s));
    // The pointer form of the cast gives null for a wrong type, which the assertion below reports;
    // the reference form above would throw instead.
    const auto* molecule = dynamic_cast<const ZScatterer*>(&read->GetScatterer(s));
    ASSERT_NE(molecule, nullptr);
    // This holds for the tetrahedron too: it is saved as its Z-matrix and comes back as a general
    // molecule, not as a ZPolyhedron.
    EXPECT_EQ(molecule->GetClassName(), "ZScatterer");
    ASSERT_EQ(molecule->GetNbZAtom(), original.GetNbZAtom());
    EXPECT_EQ(molecule->GetPivotAtom(), original.GetPivotAtom());
    for (long i = 0; i < original.GetNbZAtom(); ++i) {
      EXPECT_EQ(molecule->GetZBondAtom(i), original.GetZBondAtom(i));
      EXPECT_EQ(molecule->GetZDihedralAngleAtom(i), original.GetZDihedralAngleAtom(i));
      EXPECT_EQ(molecule->GetZAtom(i).GetScatteringPower() == nullptr, original.GetZAtom(i).GetScatteringPower() == nullptr);
      // Positions come from the whole chain of bond lengths, angles and dihedrals, so a wrong
      // reference or value in any atom would also move those built on it.
      EXPECT_NEAR(molecule->GetXCoord()(i), original.GetXCoord()(i), 1e-5f) << s << " " << i;
      EXPECT_NEAR(molecule->GetZCoord()(i), original.GetZCoord()(i), 1e-5f) << s << " " << i;
    }
  }
  auto& molecule = dynamic_cast<ZScatterer&>(read->GetScatterer(3));
  // The parameters are named from the atoms the element gave.
  EXPECT_EQ(molecule.GetZBondLengthPar(3)->GetName(), "Length3-2");
  EXPECT_EQ(molecule.GetZAnglePar(3)->GetName(), "Angle3-2-1");
  EXPECT_EQ(molecule.GetZDihedralAnglePar(3)->GetName(), "Dihed3-2-1-0");
  EXPECT_FALSE(molecule.GetZBondLengthPar(3)->IsFixed());
  EXPECT_FLOAT_EQ(molecule.GetZAtom(1).GetOccupancy(), 0.75f);

  std::unique_ptr<ZScatterer> empty;
  Quiet([&] { empty = std::make_unique<ZScatterer>("empty", *crystal); });
  // A molecule without atoms has none to name as pivot, so the element is left out.
  EXPECT_EQ(Written(*empty).find("PivotAtom"), std::string::npos);
}

// A Z-atom may refer to earlier atoms and to different ones for bond and angle; otherwise its
// position could not be worked out. Here the wording of the error is checked as well as its place.
TEST(StructureXMLTest, FaultyZMatricesAreRefusedWithTheirElementAndLine) {
  // Written at six digits, on which the last case depends: it looks for 63.0254, the dihedral of
  // 1.1 rad in degrees.
  const std::string good = Written(*MakeSampleCrystal());
  const struct {
    const char* fault;
    std::string text, expected, element, marker;
  } cases[] = {
      {"a bond to a later atom", Replaced(good, "<ZAtom Name=\"Xm\" BondAtom=\"Om\"", "<ZAtom Name=\"Xm\" BondAtom=\"Later\""),
       "BondAtom names no earlier Z-atom: \"Later\"", "<ZAtom Name=\"Xm\">", "Later"},
      {"an angle atom equal to the bond atom",
       Replaced(good, "<ZAtom Name=\"Xm\" BondAtom=\"Om\" AngleAtom=\"Cm\"", "<ZAtom Name=\"Xm\" BondAtom=\"Om\" AngleAtom=\"Om\""),
       "the angle atom is the bond atom", "<ZAtom Name=\"Xm\">", "AngleAtom=\"Om\""},
      {"an unknown pivot", Replaced(good, "<PivotAtom Name=\"Xm\"/>", "<PivotAtom Name=\"Zz\"/>"), "\"Zz\"",
       "<ZScatterer Name=\"molecule\">", "Zz"},
      {"a bad dihedral", Replaced(good, "Name=\"DihedAng\">63.0254", "Name=\"DihedAng\">--"), "DihedAng",
       "<ZAtom Name=\"Om\">", "--"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto crystal = MakeSampleCrystal();
    ExpectRefused(*crystal, c.text, c.expected, c.element, c.marker);
  }
}

// The first atoms use only some of their references, and the others may hold
// any index, an atom that comes later or none of the molecule's: each such
// reference is written as the atom itself, and the molecule reads back whole.
TEST(StructureXMLTest, ReferencesTheFirstAtomsDoNotUseAreWrittenAsTheAtomItself) {
  const auto crystal = MakeEmptyCrystal();
  std::unique_ptr<ZScatterer> molecule, read;
  Quiet([&] {
    molecule = std::make_unique<ZScatterer>("m", *crystal);
    // The first atom uses no reference at all, and 5, -3 and 9 are no atoms of this molecule of
    // four.
    molecule->AddAtom("A", nullptr, 5, 0, -3, 0, 9, 0, 1);
    // The second atom uses its bond atom alone. Angle atom 2 does exist but comes later, so its
    // name could not be found while this atom is read.
    molecule->AddAtom("B", nullptr, 0, 1.5f, 2, 0, 7, 0, 1);
    molecule->AddAtom("C", nullptr, 1, 1.5f, 0, 2.0f, 8, 0, 1);
    // From the fourth atom on all three references count, and these are all earlier atoms.
    molecule->AddAtom("D", nullptr, 2, 1.5f, 1, 2.0f, 0, 1.0f, 1);
    read = std::make_unique<ZScatterer>("", *crystal);
  });
  const std::string text = Written(*molecule, 0, kExactFloatDigits);
  EXPECT_NE(text.find("<ZAtom Name=\"A\" BondAtom=\"A\" AngleAtom=\"A\" DihedAtom=\"A\">"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<ZAtom Name=\"B\" BondAtom=\"A\" AngleAtom=\"B\" DihedAtom=\"B\">"), std::string::npos);
  EXPECT_NE(text.find("<ZAtom Name=\"C\" BondAtom=\"B\" AngleAtom=\"A\" DihedAtom=\"C\">"), std::string::npos);
  Read(*read, text);
  ASSERT_EQ(read->GetNbZAtom(), 4);
  for (long i = 0; i < 4; ++i) {
    EXPECT_NEAR(read->GetXCoord()(i), molecule->GetXCoord()(i), 1e-5f) << i;
    EXPECT_NEAR(read->GetYCoord()(i), molecule->GetYCoord()(i), 1e-5f) << i;
    EXPECT_NEAR(read->GetZCoord()(i), molecule->GetZCoord()(i), 1e-5f) << i;
  }
  // Writing the reloaded molecule gives the same text, so the replaced references are stable from
  // the first save onwards.
  EXPECT_EQ(Written(*read, 0, kExactFloatDigits), text);
}

// Z-atoms are referred to by name: a name that hides the atom meant is warned
// of when saving, since it would be read back as another atom.
TEST(StructureXMLTest, AZAtomNameThatHidesTheAtomMeantIsWarnedOfOnSaving) {
  // Static, so that the hook functions below can reach it without a capture. It outlives a run of
  // the test, hence the clearing at the start.
  static std::vector<std::string> messages;
  messages.clear();
  const auto crystal = MakeEmptyCrystal();
  std::unique_ptr<ZScatterer> molecule;
  Quiet([&] {
    molecule = std::make_unique<ZScatterer>("m", *crystal);
    molecule->AddAtom("A", nullptr, 0, 0, 0, 0, 0, 0, 1);
    molecule->AddAtom("B", nullptr, 0, 1, 0, 0, 0, 0, 1);
    // This B is bound to atom 1, also called B. That is no trouble: while it is read, atom 1 is
    // the only B there is.
    molecule->AddAtom("B", nullptr, 1, 1, 0, 1.5f, 0, 0, 1);
    // By index C is bound to the first B and takes its angle with the second. By name both would
    // be the second, so the bond would change on reading. That one reference is the single warning
    // expected.
    molecule->AddAtom("C", nullptr, 1, 1, 2, 1.5f, 0, 1, 1);
  });
  // The hook is global, so the earlier one is kept and put back right after the save.
  const UserMessageFunction previous = UserMessageHook;
  UserMessageHook = [](const std::string& text) { messages.push_back(text); };
  Written(*molecule);
  UserMessageHook = previous;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Z-atom C refers to an atom named \"B\""), std::string::npos) << messages[0];

  // The same danger among scattering powers: two are called X, and a reader would give every atom
  // that names X the later one.
  messages.clear();
  Quiet([&] {
    crystal->AddScatteringPower(new ScatteringPowerAtom("X", "C"));
    crystal->AddScatteringPower(new ScatteringPowerAtom("X", "N"));
  });
  // Set again after the building steps, so that messages from those are not counted.
  UserMessageHook = [](const std::string& text) { messages.push_back(text); };
  Written(*crystal);
  UserMessageHook = previous;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("two scattering powers of"), std::string::npos) << messages[0];
}

// Each pair's merge choice is written, so that a crystal whose choices are not
// the ones its powers' kinds imply costs the same once read back.
TEST(StructureXMLTest, TheMergeChoiceOfEveryDistanceComesBack) {
  const auto crystal = MakeEmptyCrystal();
  Quiet([&] {
    // Turns the default crystal into a 10 A cubic cell, so a step of 0.05 in a coordinate is 0.5
    // A.
    crystal->Init(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P1", "merges");
    crystal->SetDynamicalOccupancyCorrection(0);
    auto* carbon = new ScatteringPowerAtom("C", "C", 1);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1);
    crystal->AddScatteringPower(carbon);
    crystal->AddScatteringPower(oxygen);
    // C1-C2 and O1-O2 0.5 A apart, C1-O1 1 A: each pair inside its distance.
    crystal->AddScatterer(new Atom(0.1f, 0.1f, 0.1f, "C1", carbon));
    crystal->AddScatterer(new Atom(0.15f, 0.1f, 0.1f, "C2", carbon));
    // C2 and O1 are 1.12 A apart, so they too lie inside the C-O distance of 1.5 A.
    crystal->AddScatterer(new Atom(0.1f, 0.2f, 0.1f, "O1", oxygen));
    crystal->AddScatterer(new Atom(0.1f, 0.25f, 0.1f, "O2", oxygen));
    // Each choice the opposite of what the kinds alone would give.
    crystal->SetBumpDistance(*carbon, *carbon, 1.0f, false);
    crystal->SetBumpDistance(*carbon, *oxygen, 1.5f, true);
    crystal->SetBumpDistance(*oxygen, *oxygen, 1.0f, false);
  });
  const std::string text = Written(*crystal, 0, kExactFloatDigits);
  EXPECT_NE(text.find("<AntiBumpDistance ScattPow1=\"C\" ScattPow2=\"C\" AllowMerge=\"0\">1</AntiBumpDistance>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<AntiBumpDistance ScattPow1=\"C\" ScattPow2=\"O\" AllowMerge=\"1\">1.5</AntiBumpDistance>"),
            std::string::npos);
  const auto read = MakeEmptyCrystal();
  Read(*read, text);
  // An equal cost shows that the choices were applied on reading, not merely kept for writing.
  EXPECT_FLOAT_EQ(read->BumpMergeCost(), crystal->BumpMergeCost());
  EXPECT_EQ(Written(*read, 0, kExactFloatDigits), text);

  // Without the choices the same crystal costs something else: the case
  // tells the choices apart.
  std::string withoutChoices = text;
  // Removes the attribute from every distance, until none is found. Both values are a single
  // digit, so the length of the form with 0 fits the form with 1 as well.
  for (std::size_t at; (at = withoutChoices.find(" AllowMerge=\"")) != std::string::npos;)
    withoutChoices.erase(at, std::string(" AllowMerge=\"0\"").size());
  const auto defaults = MakeEmptyCrystal();
  // Where the attribute is missing the choice follows from the kinds: equal kinds may merge,
  // different ones may not.
  Read(*defaults, withoutChoices);
  EXPECT_GT(std::fabs(defaults->BumpMergeCost() - crystal->BumpMergeCost()), 0.01f);
}

// A bond length the element holds is the molecule's, whatever limits the
// element gives or leaves out; without them the parameter has the window and
// move size a molecule made with that length has.
TEST(StructureXMLTest, AHandWrittenZMatrixLoadsWithTheLengthsItHolds) {
  // The four bonds cover the ways an element can give limits: none at all, none but marked as not
  // refined, marked as limited but without bounds, and with both bounds.
  const std::string text =
      "<Crystal Name=\"hand\" SpaceGroup=\"P1\">\n"
      "  <ScatteringPowerAtom Name=\"C\" Symbol=\"C\"></ScatteringPowerAtom>\n"
      "  <ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>\n"
      "  <ZScatterer Name=\"ester\">\n"
      "    <ZAtom Name=\"C1\" ScattPow=\"C\" BondAtom=\"C1\" AngleAtom=\"C1\" DihedAtom=\"C1\"></ZAtom>\n"
      "    <ZAtom Name=\"C2\" ScattPow=\"C\" BondAtom=\"C1\" AngleAtom=\"C1\" DihedAtom=\"C1\">\n"
      "      <Par Name=\"BondLength\">1.54</Par>\n"
      "    </ZAtom>\n"
      "    <ZAtom Name=\"O3\" ScattPow=\"O\" BondAtom=\"C2\" AngleAtom=\"C1\" DihedAtom=\"C1\">\n"
      "      <Par Refined=\"0\" Name=\"BondLength\">1.43</Par><Par Name=\"Angle\">109.5</Par>\n"
      "    </ZAtom>\n"
      "    <ZAtom Name=\"O4\" ScattPow=\"O\" BondAtom=\"C2\" AngleAtom=\"C1\" DihedAtom=\"O3\">\n"
      "      <Par Limited=\"1\" Name=\"BondLength\">1.25</Par><Par Name=\"Angle\">120</Par>\n"
      "      <Par Name=\"DihedAng\">180</Par>\n"
      "    </ZAtom>\n"
      "    <ZAtom Name=\"C5\" ScattPow=\"C\" BondAtom=\"O3\" AngleAtom=\"C2\" DihedAtom=\"C1\">\n"
      "      <Par Limited=\"1\" Min=\"1.4\" Max=\"1.5\" Name=\"BondLength\">1.45</Par>\n"
      "    </ZAtom>\n"
      "  </ZScatterer>\n"
      "</Crystal>\n";
  const auto crystal = MakeEmptyCrystal();
  Read(*crystal, text);
  auto& read = dynamic_cast<ZScatterer&>(crystal->GetScatterer(0));
  ASSERT_EQ(read.GetNbZAtom(), 5);

  // The same molecule made in code.
  const ScatteringPower* c = &crystal->GetScatteringPowerRegistry().GetObj(0);
  const ScatteringPower* o = &crystal->GetScatteringPowerRegistry().GetObj(1);
  std::unique_ptr<ZScatterer> made;
  Quiet([&] {
    made = std::make_unique<ZScatterer>("ester", *crystal);
    // The first atom has no bond, so its length of 1 has no meaning, and the comparison of
    // parameters below begins at atom 1.
    made->AddAtom("C1", c, 0, 1, 0, 0, 0, 0, 1);
    made->AddAtom("C2", c, 0, 1.54f, 0, 0, 0, 0, 1);
    // The element holds degrees and AddAtom takes radians: 109.5 / 57.29578 is about 1.911.
    made->AddAtom("O3", o, 1, 1.43f, 0, 109.5f / 57.29578f, 0, 0, 1);
    made->AddAtom("O4", o, 1, 1.25f, 0, 120 / 57.29578f, 2, 180 / 57.29578f, 1);
    // The element gives C5 neither angle nor dihedral, so both are expected to be 0.
    made->AddAtom("C5", c, 2, 1.45f, 1, 0, 0, 0, 1);
  });
  // Repeats what the element says beyond its lengths: Refined="0" on O3 fixes the bond, and C5 has
  // bounds of its own. The limits of the other bonds stay as AddAtom chose them.
  made->GetZBondLengthPar(2)->SetIsFixed(true);
  made->GetZBondLengthPar(4)->SetDisplayMin(1.4f);
  made->GetZBondLengthPar(4)->SetDisplayMax(1.5f);
  for (long i = 1; i < 5; ++i) {
    SCOPED_TRACE("Z-atom " + std::to_string(i));
    EXPECT_FLOAT_EQ(read.GetZBondLength(i), made->GetZBondLength(i));
    // The limits, the step and the flags are compared with those of the molecule made in code, so
    // no default window is written into the test.
    const RefinablePar& got = *read.GetZBondLengthPar(i);
    const RefinablePar& expected = *made->GetZBondLengthPar(i);
    EXPECT_FLOAT_EQ(got.GetMin(), expected.GetMin());
    EXPECT_FLOAT_EQ(got.GetMax(), expected.GetMax());
    EXPECT_FLOAT_EQ(got.GetGlobalOptimStep(), expected.GetGlobalOptimStep());
    EXPECT_EQ(got.IsLimited(), expected.IsLimited());
    EXPECT_EQ(got.IsFixed(), expected.IsFixed());
    EXPECT_EQ(got.IsUsed(), expected.IsUsed());
    EXPECT_FLOAT_EQ(read.GetZAngle(i), made->GetZAngle(i));
    EXPECT_FLOAT_EQ(read.GetZDihedralAngle(i), made->GetZDihedralAngle(i));
  }
  for (long i = 0; i < 5; ++i) {
    EXPECT_NEAR(read.GetXCoord()(i), made->GetXCoord()(i), 1e-5f) << i;
    EXPECT_NEAR(read.GetYCoord()(i), made->GetYCoord()(i), 1e-5f) << i;
    EXPECT_NEAR(read.GetZCoord()(i), made->GetZCoord()(i), 1e-5f) << i;
  }
}

// A value is kept as the element writes it: limits bring it inside them once,
// a period is not applied (a periodic value means the same whatever whole
// periods it carries), so it is written again as it was.
TEST(StructureXMLTest, ValuesAreReadAsWrittenWithinTheirLimits) {
  // With Limited="0" the bounds have no effect: -0.095, 5 and 1 stay as they are, although a
  // period of 1 would turn them into 0.905, 0 and 0. With Limited="1" the value moves to the
  // nearer bound: 5 to 0.5 and -3 to 0.25.
  const struct {
    const char* par;
    float expected;
  } cases[] = {
      {"<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">-0.095</Par>", -0.095f},
      {"<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">5</Par>", 5},
      {"<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">1</Par>", 1},
      {"<Par Refined=\"1\" Limited=\"1\" Min=\"0\" Max=\"0.5\" Name=\"x\">5</Par>", 0.5f},
      {"<Par Refined=\"1\" Limited=\"1\" Min=\"0.25\" Max=\"0.5\" Name=\"x\">-3</Par>", 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.par);
    Atom atom;
    Read(atom, std::string("<Atom Name=\"A\">") + c.par + "</Atom>");
    // Compared exactly, since neither a shift by a period nor a rounding may come in between.
    EXPECT_EQ(atom.GetX(), c.expected);
    // A second trip through the text must change nothing more; a value already brought to its
    // bound stays there.
    Atom again;
    Read(again, Written(atom, 0, kExactFloatDigits));
    EXPECT_EQ(again.GetX(), c.expected);
  }
}

// The cell parameters a space group fixes are unused in a loaded crystal as in
// one made in code, so its window does not offer them.
TEST(StructureXMLTest, ALoadedCrystalUsesTheCellParametersItsGroupLeavesFree) {
  // From all six parameters free in P1 down to two, a and c, in P 63/m m c.
  for (const char* group : {"P1", "P 21/c", "Pnma", "R -3 :H", "P 63/m m c"}) {
    SCOPED_TRACE(group);
    std::unique_ptr<Crystal> made;
    // The values fit none of the groups after P1, so there the constraints have to replace some of
    // them. In P 63/m m c b reads 7 instead of 8 and gamma 2 pi / 3 instead of 1.4.
    Quiet([&] { made = std::make_unique<Crystal>(7, 8, 9, 1.2f, 1.3f, 1.4f, group); });
    const auto read = MakeEmptyCrystal();
    Read(*read, Written(*made, 0, kExactFloatDigits));
    // Checked first, since with another group the comparisons below would mean nothing.
    ASSERT_EQ(read->GetSpaceGroup().GetSpaceGroupNumber(), made->GetSpaceGroup().GetSpaceGroupNumber());
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(read->GetPar(i).IsUsed(), made->GetPar(i).IsUsed()) << "parameter " << i;
      EXPECT_FLOAT_EQ(read->LatticePar(i), made->LatticePar(i)) << "parameter " << i;
    }
  }
}
