/*
 * Checks that a ZScatterer builds the molecule a Fenske-Hall Z-matrix text describes, and that it
 * writes an equivalent text back. The small helpers turn strings into streams, so most tests hold
 * their input inline and two read real files. The expected geometry comes from the parsed records,
 * is measured on the Cartesian coordinates, and is compared with a second construction made by the
 * fixture. Text references are 1-based with angles in degrees, while the molecule holds 0-based
 * references and radians, so many checks convert between the two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/Crystal.h"
#include "crystal/FenskeHallFiles.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZPolyhedron.h"
#include "crystal/ZScatterer.h"
#include "refinable/RefinablePar.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/support/FailureMessage.h"
#include "tests/support/TestPaths.h"

using namespace Quillmar;

namespace {

constexpr double kLengthTolerance = 1e-4;  // Angstrom
constexpr double kAngleTolerance = 1e-4;   // radians

// A molecule in a triclinic crystal, placed off the origin and turned, so that
// neither the cell nor the orientation can hide a fault in the construction.
struct MoleculeInCrystal {
  // The crystal must stay declared before the molecule: members are initialized in declaration
  // order, and the ZScatterer constructor is given *crystal.
  std::unique_ptr<Crystal> crystal = std::make_unique<Crystal>(10.2f, 11.3f, 12.4f, 1.4f, 1.65f, 1.8f, "P1");
  ZScatterer* molecule = new ZScatterer("molecule", *crystal, 0.31f, 0.42f, 0.53f, 0.3f, 0.5f, 0.7f);
  MoleculeInCrystal() { crystal->AddScatterer(molecule); }
};

std::string RealFileText(const std::string& name) {
  // Binary mode keeps the bytes of the file as they are, line endings included. A file that cannot
  // be opened gives an empty string here, not an error.
  std::ifstream in(RealDataFile(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<FenskeHallRecord> RecordsOf(const std::string& text) {
  // The reader under test supplies the expected values, so checks built on these records judge the
  // construction of the molecule; the tests with literal numbers judge the parsing.
  std::istringstream in(text);
  return ReadFenskeHallZMatrix(in, "records").records;
}

void Import(ZScatterer& molecule, const std::string& text, const std::string& name = "molecule.fh") {
  std::istringstream in(text);
  molecule.ImportFenskeHallZMatrix(in, name);
}

std::string Exported(const ZScatterer& molecule) {
  std::ostringstream out;
  molecule.ExportFenskeHallZMatrix(out);
  return out.str();
}

// The records in the independent construction's terms: 0-based references.
std::vector<fixture::ZRecord> ZRecordsOf(const std::vector<FenskeHallRecord>& records) {
  // An unused reference is 0 in a record, and the clamp keeps it at 0 instead of -1. The
  // references 2, 1, 3 of a fourth record become 1, 0, 2; angles stay in degrees.
  std::vector<fixture::ZRecord> z;
  for (const FenskeHallRecord& r : records)
    z.push_back({r.symbol, std::max(0L, r.bondAtom - 1), std::max(0L, r.angleAtom - 1),
                 std::max(0L, r.dihedralAtom - 1), r.bondLength, r.bondAngle, r.dihedralAngle});
  return z;
}

// Brings the difference into -pi to pi, so that equal directions a full turn apart compare as
// equal: 3.1 and -3.1 differ by about -0.083, not 6.2.
double AngleDifference(const double a, const double b) { return std::remainder(a - b, 2 * M_PI); }

// Every bond length, bond angle and dihedral angle of the records, measured on
// the coordinates (the records' references are 1-based, their angles degrees).
void ExpectGeometryOfRecords(const std::vector<fixture::Point>& p, const std::vector<FenskeHallRecord>& records,
                             const long first = 0) {
  // The first record has no geometry to measure. The second has a bond length, the third adds a
  // bond angle, and the dihedral angle starts with the fourth, hence the two early continues
  // below.
  for (std::size_t k = 1; k < records.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k + 1));
    const FenskeHallRecord& r = records[k];
    const fixture::Point& atom = p[first + k];
    // References count from the fragment's own first atom, which sits at index first. With first =
    // 3, reference 1 is p[3] and reference 2 is p[4].
    const fixture::Point& bond = p[first + r.bondAtom - 1];
    EXPECT_NEAR(fixture::Distance(atom, bond), r.bondLength, kLengthTolerance);
    if (k < 2) continue;
    const fixture::Point& angle = p[first + r.angleAtom - 1];
    EXPECT_NEAR(fixture::Angle(atom, bond, angle), r.bondAngle * fixture::kDegreeToRadian, kAngleTolerance);
    if (k < 3) continue;
    const fixture::Point& dihedral = p[first + r.dihedralAtom - 1];
    EXPECT_NEAR(
        AngleDifference(fixture::Dihedral(atom, bond, angle, dihedral), r.dihedralAngle * fixture::kDegreeToRadian), 0,
        kAngleTolerance);
  }
}

void ExpectSameInteratomicDistances(const std::vector<fixture::Point>& a, const std::vector<fixture::Point>& b) {
  // Unequal sizes end this helper at once, before b is indexed past its end; the calling test goes
  // on.
  ASSERT_EQ(a.size(), b.size());
  // Distances between pairs do not depend on position or orientation, so two constructions in
  // different frames can be compared without superimposing them.
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = i + 1; j < a.size(); ++j)
      EXPECT_NEAR(fixture::Distance(a[i], a[j]), fixture::Distance(b[i], b[j]), kLengthTolerance)
          << "atoms " << i + 1 << " and " << j + 1;
}

TEST(ZScattererFenskeHall, RealFilesImportWithTheirGeometryAsWritten) {
  for (const char* name : {"obabel_aminoquinoline.fh", "obabel_lactose-noH.fh"}) {
    SCOPED_TRACE(name);
    const std::string text = RealFileText(name);
    const std::vector<FenskeHallRecord> records = RecordsOf(text);
    MoleculeInCrystal model;
    Import(*model.molecule, text, name);
    ASSERT_EQ(model.molecule->GetNbZAtom(), static_cast<long>(records.size()));
    const std::vector<fixture::Point> p = fixture::Coordinates(*model.molecule);
    ExpectGeometryOfRecords(p, records);
    ExpectSameInteratomicDistances(p, fixture::PlaceIndependently(ZRecordsOf(records)));
    // The pivot, Z-atom 0, sits at the molecule's fractional position.
    float x = p[0].x, y = p[0].y, z = p[0].z;
    // The conversion works in place, Cartesian in and fractional out. The three expected values
    // are those given to the molecule in MoleculeInCrystal and must change together with them.
    model.crystal->CartesianToFractional(x, y, z);
    EXPECT_NEAR(x, 0.31, 1e-5);
    EXPECT_NEAR(y, 0.42, 1e-5);
    EXPECT_NEAR(z, 0.53, 1e-5);
  }
}

TEST(ZScattererFenskeHall, ImportNamesAtomsMakesMissingPowersAndReusesThem) {
  MoleculeInCrystal model;
  // Registered before the import, with a Biso of 2.5 unlike the 1.0 expected of a power the import
  // makes itself.
  auto* nitrogen = new ScatteringPowerAtom("N", "N", 2.5f);
  model.crystal->AddScatteringPower(nitrogen);
  testing::internal::CaptureStdout();
  // The title line before the atom count is what triggers the message about the first line; the
  // inputs that start with the count have none to drop.
  Import(*model.molecule, "methylamine\n4\nC 1\nN 1 1.47\nH 1 1.09 2 109.5\nH 2 1.01 1 110 3 60\n");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("ZScatterer::ImportFenskeHallZMatrix():getting rid of first line...\n"), std::string::npos);
  EXPECT_NE(printed.find("Scattering powerCnot found, creating it...\n"), std::string::npos) << printed;
  // Each record echoed as read: the first two with all six numbers, the third with four.
  for (const char* echo :
       {"\nC 0 0 0 0 0 0\n", "\nN 1 1.47 0 0 0 0\n", "\nH 1 1.09 2 109.5\n", "\nH 2 1.01 1 110 3 60\n"})
    EXPECT_NE(printed.find(echo), std::string::npos) << echo;

  const ZScatterer& molecule = *model.molecule;
  // A name is the record's symbol followed by its 1-based position, so the third record, H,
  // becomes H3.
  const std::vector<std::string> names = {"C1", "N2", "H3", "H4"};
  for (long i = 0; i < 4; ++i) EXPECT_EQ(molecule.GetZAtom(i).GetName(), names[i]);
  // Comparing pointers shows that the very object added above is used, not a second power with the
  // same name.
  EXPECT_EQ(molecule.GetZAtom(1).GetScatteringPower(), nitrogen);
  const ScatteringPower* hydrogen = molecule.GetZAtom(2).GetScatteringPower();
  ASSERT_NE(hydrogen, nullptr);
  EXPECT_EQ(molecule.GetZAtom(3).GetScatteringPower(), hydrogen);
  EXPECT_EQ(hydrogen->GetName(), "H");
  EXPECT_FLOAT_EQ(dynamic_cast<const ScatteringPowerAtom&>(*hydrogen).GetBiso(), 1.0f);
  // N was there already, and C and H were made; the two hydrogens share one power.
  EXPECT_EQ(model.crystal->GetScatteringPowerRegistry().GetNb(), 3);
  // The fourth record refers to atoms 2, 1 and 3, which are Z-atoms 1, 0 and 2.
  EXPECT_EQ(molecule.GetZBondAtom(3), 1);
  EXPECT_EQ(molecule.GetZAngleAtom(3), 0);
  EXPECT_EQ(molecule.GetZDihedralAngleAtom(3), 2);
  EXPECT_FLOAT_EQ(molecule.GetZAngle(2), static_cast<float>(109.5 * fixture::kDegreeToRadian));
}

TEST(ZScattererFenskeHall, ImportNarrowsTheConformationLimitsAroundTheValuesRead) {
  MoleculeInCrystal model;
  Import(*model.molecule, "3\nC 1\nC 1 1.54\nC 2 1.54 1 109.5\n");
  ZScatterer& molecule = *model.molecule;
  // The limits lie 0.03 either side of the bond length, 1.54 giving 1.51 to 1.57, and 0.01 radian
  // either side of the angle.
  EXPECT_NEAR(molecule.GetZBondLengthPar(1)->GetMin(), 1.51, 1e-5);
  EXPECT_NEAR(molecule.GetZBondLengthPar(1)->GetMax(), 1.57, 1e-5);
  const double angle = 109.5 * fixture::kDegreeToRadian;
  EXPECT_NEAR(molecule.GetZAnglePar(2)->GetMin(), angle - 0.01, 1e-5);
  EXPECT_NEAR(molecule.GetZAnglePar(2)->GetMax(), angle + 0.01, 1e-5);
}

TEST(ZScattererFenskeHall, ImportAfterExistingAtomsMovesTheReferencesPastThem) {
  MoleculeInCrystal model;
  ZScatterer& molecule = *model.molecule;
  auto* oxygen = new ScatteringPowerAtom("O", "O");
  model.crystal->AddScatteringPower(oxygen);
  molecule.AddAtom("O1", oxygen, 0, 0, 0, 0, 0, 0);
  molecule.AddAtom("O2", oxygen, 0, 1.4f, 0, 0, 0, 0);
  // The angle of 1.9 radians keeps the three old atoms off a single line, so they can serve as
  // references for the new ones.
  molecule.AddAtom("O3", oxygen, 1, 1.4f, 0, 1.9f, 0, 0);
  const std::string fragment = "4\nC 1\nC 1 1.52\nO 2 1.43 1 109\nC 2 1.52 1 111 3 -65\n";
  Import(molecule, fragment);
  ASSERT_EQ(molecule.GetNbZAtom(), 7);
  // Written references move up by the three old atoms: the last record's 2, 1, 3 become 4, 3, 5.
  // References the text leaves out fall on earlier atoms: the first new atom is bonded to old atom
  // 2, and the third, which names no dihedral atom, also takes 2.
  const long expected[4][3] = {{2, 1, 0}, {3, 2, 1}, {4, 3, 2}, {4, 3, 5}};
  for (long i = 0; i < 4; ++i) {
    SCOPED_TRACE("new atom " + std::to_string(i));
    EXPECT_EQ(molecule.GetZBondAtom(3 + i), expected[i][0]);
    if (i >= 1) {
      EXPECT_EQ(molecule.GetZAngleAtom(3 + i), expected[i][1]);
    }
    if (i >= 2) {
      EXPECT_EQ(molecule.GetZDihedralAngleAtom(3 + i), expected[i][2]);
    }
  }
  // The fragment keeps its own shape wherever its first atom went.
  const std::vector<fixture::Point> p = fixture::Coordinates(molecule);
  // One NaN or infinite coordinate makes the sum non-finite, so a single test covers all three.
  for (const fixture::Point& atom : p) EXPECT_TRUE(std::isfinite(atom.x + atom.y + atom.z));
  ExpectGeometryOfRecords(p, RecordsOf(fragment), 3);
}

TEST(ZScattererFenskeHall, BadFileOrUnknownSymbolLeavesMoleculeAndCrystalAsTheyWere) {
  MoleculeInCrystal model;
  ZScatterer& molecule = *model.molecule;
  Import(molecule, "2\nC 1\nO 1 1.2\n");
  // Snapshots taken after a good import; the three failing imports below must leave both
  // unchanged.
  const long nbPar = molecule.GetNbPar();
  const std::string exported = Exported(molecule);
  EXPECT_EQ(FailureMessage([&] { Import(molecule, "3\nC 1\nN 1 1.5\nH 2 1.0 1\n", "short.fh"); }),
            "ZScatterer::ImportFenskeHallZMatrix() : Error reading file short.fh, line 4: record 3: the line holds "
            "neither the 5 blank-separated fields of this record nor its fixed columns");
  EXPECT_EQ(FailureMessage([&] { Import(molecule, "3\nC 1\nN 1 1.5\nQq 2 1.0 1 120\n", "odd.fh"); }),
            "ZScatterer::ImportFenskeHallZMatrix() : Error reading file odd.fh, line 4: record 3: \"Qq\" names no "
            "scattering power of crystal " +
                model.crystal->GetName() + " and no element");
  // 1.4e41 fits in a double but exceeds the largest float, about 3.4e38.
  EXPECT_EQ(FailureMessage([&] { Import(molecule, "3\nC 1\nN 1 1.5\nH 2 1.0 1 1.4e41\n", "huge.fh"); }),
            "ZScatterer::ImportFenskeHallZMatrix() : Error reading file huge.fh, line 4: record 3: the bond angle "
            "1.4e+41 is too large for a float");
  EXPECT_EQ(molecule.GetNbZAtom(), 2);
  EXPECT_EQ(molecule.GetNbPar(), nbPar);
  EXPECT_EQ(Exported(molecule), exported);
  EXPECT_EQ(model.crystal->GetScatteringPowerRegistry().GetNb(), 2);  // no N made
}

TEST(ZScattererFenskeHall, ExportWritesPlaceholderForDummiesAndSymbolForNamesWithBlanks) {
  MoleculeInCrystal model;
  ZScatterer& molecule = *model.molecule;
  // A molecule without atoms exports as empty text, not as a count of 0.
  EXPECT_EQ(Exported(molecule), "");
  // The blank in this name would split into two fields on reading, so the export must write the
  // symbol C.
  auto* carbon = new ScatteringPowerAtom("carbon sp3", "C");
  auto* chlorine = new ScatteringPowerAtom("Cl", "Cl");
  model.crystal->AddScatteringPower(carbon);
  model.crystal->AddScatteringPower(chlorine);
  const float degree = static_cast<float>(fixture::kDegreeToRadian);
  molecule.AddAtom("C", carbon, 0, 0, 0, 0, 0, 0);
  // A null scattering power marks a dummy atom, written as X.
  molecule.AddAtom("axis", nullptr, 0, 1, 0, 0, 0, 0);
  molecule.AddAtom("Cl", chlorine, 0, 1.75f, 1, 90 * degree, 0, 0);
  EXPECT_EQ(Exported(molecule), "3\nC 1\nX 1 1\nCl 1 1.75 2 90\n");
  molecule.AddAtom("Cl", chlorine, 0, 1.75f, 1, 90 * degree, 2, 120 * degree);
  molecule.AddAtom("Cl", chlorine, 0, 1.75f, 1, 90 * degree, 2, 240 * degree);
  // Angles pass through radians held in float and must still print as 90, 120 and 240; 240 is not
  // folded to -120.
  EXPECT_EQ(Exported(molecule), "5\nC 1\nX 1 1\nCl 1 1.75 2 90\nCl 1 1.75 2 90 3 120\nCl 1 1.75 2 90 3 240\n");
}

// Export, then import into a new molecule of a new crystal: the same Z-matrix,
// dummies included, to the precision of the text.
void ExpectSameZMatrixAfterRoundTrip(const ZScatterer& source) {
  // The new crystal holds no scattering powers, so the import has to make each one the text needs.
  MoleculeInCrystal copy;
  Import(*copy.molecule, Exported(source));
  const ZScatterer& back = *copy.molecule;
  ASSERT_EQ(back.GetNbZAtom(), source.GetNbZAtom());
  EXPECT_EQ(back.GetNbDummyZAtom(), source.GetNbDummyZAtom());
  for (long i = 0; i < source.GetNbZAtom(); ++i) {
    SCOPED_TRACE("Z-atom " + std::to_string(i));
    // Each crystal has its own power objects, so what is compared is whether an atom is a dummy,
    // not the pointers.
    EXPECT_EQ(back.GetZAtom(i).GetScatteringPower() == nullptr, source.GetZAtom(i).GetScatteringPower() == nullptr);
    if (i >= 1) {
      EXPECT_EQ(back.GetZBondAtom(i), source.GetZBondAtom(i));
      EXPECT_NEAR(back.GetZBondLength(i), source.GetZBondLength(i), 1e-5);
    }
    if (i >= 2) {
      EXPECT_EQ(back.GetZAngleAtom(i), source.GetZAngleAtom(i));
      EXPECT_NEAR(AngleDifference(back.GetZAngle(i), source.GetZAngle(i)), 0, 1e-5);
    }
    if (i >= 3) {
      EXPECT_EQ(back.GetZDihedralAngleAtom(i), source.GetZDihedralAngleAtom(i));
      EXPECT_NEAR(AngleDifference(back.GetZDihedralAngle(i), source.GetZDihedralAngle(i)), 0, 1e-5);
    }
  }
  // Cell, position and orientation of the copy can differ from the source, which leaves
  // interatomic distances as the common measure.
  ExpectSameInteratomicDistances(fixture::Coordinates(back), fixture::Coordinates(source));
}

TEST(ZScattererFenskeHall, ExportThenImportGivesBackTheSameZMatrix) {
  {
    SCOPED_TRACE("lactose");
    MoleculeInCrystal model;
    Import(*model.molecule, RealFileText("obabel_lactose-noH.fh"));
    ExpectSameZMatrixAfterRoundTrip(*model.molecule);
  }
  // Polyhedra with a dummy axis atom, and ones whose dihedral atom is the bond atom.
  for (const long type : {SQUARE_PLANE, CUBE, ANTIPRISM_TETRAGONAL, PRISM_TRIGONAL, TRIANGLE_PLANE, ICOSAHEDRON}) {
    SCOPED_TRACE("polyhedron type " + std::to_string(type));
    Crystal crystal(10, 10, 10, M_PI / 2, M_PI / 2, M_PI / 2, "P1");
    auto* metal = new ScatteringPowerAtom("Fe", "Fe");
    auto* ligand = new ScatteringPowerAtom("O", "O");
    crystal.AddScatteringPower(metal);
    crystal.AddScatteringPower(ligand);
    auto* polyhedron = new ZPolyhedron(type, crystal, 0.5f, 0.5f, 0.5f, "polyhedron", metal, ligand, 2.0f);
    crystal.AddScatterer(polyhedron);
    ExpectSameZMatrixAfterRoundTrip(*polyhedron);
  }
}

}  // namespace
