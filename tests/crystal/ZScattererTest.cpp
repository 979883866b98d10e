// The Z-matrix molecule: its coordinates against an independent construction,
// rigid turning about the pivot, its parameters, components and caches, and
// the refusal of references that do not point at earlier atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/ZScatterer.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/diffraction/DiffractionFixtures.h"
#include "tests/refinable/FakeWindows.h"
#include "tests/support/TestPaths.h"

using namespace Quillmar;
using fixture::Point;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The right angle as a float, to match the angle arguments of AddAtom.
constexpr float kRightAngle = 1.5707964f;

// Brings an angle into the range above -pi and up to pi, so that a difference of nearly a whole
// turn comes out near 0: 6.2831 becomes about -0.0001.
double WrapAngle(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a <= -kPi) a += 2 * kPi;
  return a;
}

// Every interatomic distance of `built` equals that of `expected`, pair by pair.
void ExpectSameDistances(const std::vector<Point>& built, const std::vector<Point>& expected, double tolerance,
                         const std::string& what) {
  // Stops here on different sizes, because the loops index both lists with the size of the first.
  ASSERT_EQ(built.size(), expected.size()) << what;
  for (std::size_t i = 0; i < built.size(); ++i)
    for (std::size_t j = i + 1; j < built.size(); ++j)
      ASSERT_NEAR(fixture::Distance(built[i], built[j]), fixture::Distance(expected[i], expected[j]), tolerance)
          << what << ": atoms " << i << " and " << j;
}

// Takes the fractional coordinates by value, since FractionalToCartesian overwrites its arguments
// with the result.
Point Cartesian(const Crystal& crystal, float x, float y, float z) {
  crystal.FractionalToCartesian(x, y, z);
  return {x, y, z};
}

void ExpectAt(const Point& p, const Point& expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(p.x, expected.x, tolerance) << what;
  EXPECT_NEAR(p.y, expected.y, tolerance) << what;
  EXPECT_NEAR(p.z, expected.z, tolerance) << what;
}

// R = Rchi . Rphi . Rpsi, in double precision.
struct Rotation {
  double m[3][3];
  // Applied to a point, psi turns first, about x, then phi about z, then chi about y. With phi at
  // 90 degrees and the others 0, (1, 0, 0) goes to (0, 1, 0); with chi alone at 90 degrees it goes
  // to (0, 0, 1). The order of the products must stay as it is, since turns about different axes
  // do not commute.
  Rotation(double phi, double chi, double psi) {
    const double rphi[3][3] = {{std::cos(phi), -std::sin(phi), 0}, {std::sin(phi), std::cos(phi), 0}, {0, 0, 1}};
    const double rchi[3][3] = {{std::cos(chi), 0, -std::sin(chi)}, {0, 1, 0}, {std::sin(chi), 0, std::cos(chi)}};
    const double rpsi[3][3] = {{1, 0, 0}, {0, std::cos(psi), -std::sin(psi)}, {0, std::sin(psi), std::cos(psi)}};
    // Must start at zero, because the loops below add to it.
    double phiPsi[3][3] = {};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) phiPsi[r][c] += rphi[r][k] * rpsi[k][c];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // The member array is not initialised by its declaration, so each element is cleared
        // before the sum.
        m[r][c] = 0;
        for (int k = 0; k < 3; ++k) m[r][c] += rchi[r][k] * phiPsi[k][c];
      }
  }
  Point operator()(const Point& p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
  }
};

// A triclinic crystal, so that fractional and orthonormal axes differ.
struct MoleculeInCrystal : ::testing::Test {
  // Made anew in SetUp for each test, so scatterers and cell changes do not carry over from one
  // test to the next.
  std::unique_ptr<Crystal> crystal;
  void SetUp() override {
    fixture::Quietly([&] { crystal = std::make_unique<Crystal>(10, 11, 12, 1.40f, 1.66f, 1.83f, "P1"); });
  }
  const ScatteringPower* Power(const std::string& symbol) { return fixture::PowerOf(*crystal, symbol); }
  // Builds a whole molecule from records. With the default angles of 0 the molecule keeps the
  // orientation of its own frame, which several tests below rely on.
  ZScatterer& Molecule(const std::vector<fixture::ZRecord>& records, float x = 0.3f, float y = 0.4f, float z = 0.6f,
                       float phi = 0, float chi = 0, float psi = 0) {
    return fixture::AddMolecule(*crystal, records, "M", x, y, z, phi, chi, psi);
  }
  // An empty molecule in the crystal, atoms added by the test.
  ZScatterer& Empty() {
    // Handed to the crystal before it has any atoms, so the tests also cover atoms added to a
    // scatterer that the crystal already holds.
    auto* molecule = new ZScatterer("M", *crystal, 0.3f, 0.4f, 0.6f);
    crystal->AddScatterer(molecule);
    return *molecule;
  }
  // Takes each reference followed by its value: bond atom and length, angle atom and angle,
  // dihedral atom and dihedral, with angles in radians. A null power makes a dummy atom.
  void Add(ZScatterer& molecule, const std::string& name, const ScatteringPower* power, long b, float length, long a,
           float angle, long d, float dihedral) {
    fixture::Quietly([&] { molecule.AddAtom(name, power, b, length, a, angle, d, dihedral, 1); });
  }
};

// ---- Geometry of real molecules ----------------------------------------------------

class FileMolecule : public MoleculeInCrystal, public ::testing::WithParamInterface<const char*> {};

TEST_P(FileMolecule, CoordinatesMatchTheZMatrixAndAnIndependentConstruction) {
  const std::vector<fixture::ZRecord> records = fixture::ReadFenskeHallRecords(RealDataFile(GetParam()));
  ZScatterer& molecule = Molecule(records, 0.3f, 0.4f, 0.6f, 0.3f, 0.5f, 0.7f);
  // Makes atom 4 the one that sits at the molecule's position, which the last line of the test
  // checks.
  molecule.SetPivotAtom(4);
  const std::vector<Point> p = fixture::Coordinates(molecule);
  // These records already count from 0, so their references index the coordinates directly. Atom 1
  // is checked for its length, atom 2 also for its angle, and later atoms for the dihedral too.
  for (std::size_t k = 1; k < records.size(); ++k) {
    const fixture::ZRecord& r = records[k];
    const std::string atom = "atom " + std::to_string(k + 1);
    EXPECT_NEAR(fixture::Distance(p[k], p[r.bond]), r.length, 1e-4) << atom;
    if (k < 2) continue;
    const double theta = r.bondAngle * fixture::kDegreeToRadian;
    EXPECT_NEAR(fixture::Angle(p[k], p[r.bond], p[r.angle]), theta, 1e-4) << atom;
    // With a bond angle within about 0.8 degree of 0 or 180 the atom lies almost on the line of
    // the bond, where the measured dihedral means nothing.
    if (k < 3 || std::fabs(std::cos(theta)) > 0.9999) continue;
    const double tau = r.dihedralAngle * fixture::kDegreeToRadian;
    EXPECT_NEAR(WrapAngle(fixture::Dihedral(p[k], p[r.bond], p[r.angle], p[r.dihedral]) - tau), 0, 1e-4) << atom;
  }
  // Covers what the checks against the records leave out, such as atoms that are far apart in the
  // Z-matrix, by comparing all pairs with a second construction.
  ExpectSameDistances(p, fixture::PlaceIndependently(records), 1e-4, GetParam());
  ExpectAt(p[4], Cartesian(*crystal, 0.3f, 0.4f, 0.6f), 1e-4, "pivot");
}

TEST_P(FileMolecule, TurningIsRigidAboutThePivot) {
  const std::vector<fixture::ZRecord> records = fixture::ReadFenskeHallRecords(RealDataFile(GetParam()));
  ZScatterer& molecule = Molecule(records);
  molecule.SetPivotAtom(3);
  // Taken with all three angles at 0, so the rotation matrix can be applied to it directly.
  const std::vector<Point> reference = fixture::Coordinates(molecule);
  QuillmarSeedRandom(5);
  for (int draw = 0; draw < 10; ++draw) {
    // The three initialisers run in the order written, so the fixed seed gives the same
    // orientations in each run.
    const float phi = 6.28f * QuillmarUniformRandom(), chi = 6.28f * QuillmarUniformRandom(),
                psi = 6.28f * QuillmarUniformRandom();
    molecule.SetPhi(phi);
    molecule.SetChi(chi);
    molecule.SetPsi(psi);
    const std::vector<Point> p = fixture::Coordinates(molecule);
    const Rotation rotation(phi, chi, psi);
    for (std::size_t i = 0; i < p.size(); ++i)
      ExpectAt(p[i] - p[3], rotation(reference[i] - reference[3]), 1e-4, "atom " + std::to_string(i));
    // Turning must leave the pivot where it was; the loop above compares positions relative to it
    // and could not show a shift of the whole molecule.
    ExpectAt(p[3], reference[3], 1e-4, "pivot");
    ExpectSameDistances(p, reference, 1e-4, GetParam());
  }
}

// Runs both tests above on each of the two files.
INSTANTIATE_TEST_SUITE_P(SharedFiles, FileMolecule,
                         ::testing::Values("obabel_aminoquinoline.fh", "obabel_lactose-noH.fh"));

// ---- The molecule's own small cases ---------------------------------------------------

TEST_F(MoleculeInCrystal, OneAtomSitsAtThePositionWhateverTheAngles) {
  ZScatterer& molecule = Empty();
  Add(molecule, "C1", Power("C"), 0, 0, 0, 0, 0, 0);
  // The three angles are set to different multiples, so none of them can stand in for another.
  for (float angle : {0.0f, 0.4f, 2.5f}) {
    molecule.SetPhi(angle);
    molecule.SetChi(2 * angle);
    molecule.SetPsi(3 * angle);
    ExpectAt(fixture::Coordinates(molecule)[0], Cartesian(*crystal, 0.3f, 0.4f, 0.6f), 1e-5, "atom 0");
    // The component keeps the fractional position, whereas the coordinates above are orthonormal.
    const ScatteringComponent& c = molecule.GetScatteringComponentList()(0);
    EXPECT_NEAR(c.mX, 0.3f, 1e-6);
    EXPECT_NEAR(c.mY, 0.4f, 1e-6);
    EXPECT_NEAR(c.mZ, 0.6f, 1e-6);
  }
}

TEST_F(MoleculeInCrystal, FirstThreeAtomsDefineTheMoleculesFrame) {
  ZScatterer& molecule = Empty();
  Add(molecule, "C1", Power("C"), 0, 0, 0, 0, 0, 0);
  Add(molecule, "C2", Power("C"), 0, 1.5f, 0, 0, 0, 0);
  Add(molecule, "C3", Power("C"), 0, 1.2f, 1, kRightAngle, 0, 0);
  const std::vector<Point> p = fixture::Coordinates(molecule);
  // With all angles 0, atom 1 lies along +x from atom 0, and atom 2 in the xy plane on the +y
  // side. A right angle at atom 0 puts atom 2 at (0, 1.2, 0).
  ExpectAt(p[1] - p[0], {1.5, 0, 0}, 1e-5, "atom 1");
  ExpectAt(p[2] - p[0], {0, 1.2, 0}, 1e-5, "atom 2");
}

TEST_F(MoleculeInCrystal, StraightAngleLiesOnTheLineWhateverTheDihedral) {
  ZScatterer& molecule = Empty();
  Add(molecule, "C1", Power("C"), 0, 0, 0, 0, 0, 0);
  Add(molecule, "C2", Power("C"), 0, 1.5f, 0, 0, 0, 0);
  Add(molecule, "C3", Power("C"), 1, 1.4f, 0, 2.0f, 0, 0);
  // The angle of pi is taken at atom 2 between atoms 3 and 1, so atom 3 continues the line from 1
  // through 2 and its dihedral has no effect.
  Add(molecule, "C4", Power("C"), 2, 1.3f, 1, 3.1415927f, 0, 0.7f);
  for (float dihedral : {0.7f, -2.0f, 3.0f}) {
    // Changes the angle on the existing atom, so the coordinates must also be rebuilt each time
    // round the loop.
    molecule.GetZDihedralAnglePar(3)->SetValue(dihedral);
    const std::vector<Point> p = fixture::Coordinates(molecule);
    // Beyond atom 2 (the bond atom), away from atom 1 (the angle atom).
    const Point expected = p[2] + (1.3 / fixture::Distance(p[2], p[1])) * (p[2] - p[1]);
    ExpectAt(p[3], expected, 1e-5, "atom 3");
  }
}

// A bond length edited down to 0 puts an atom on its bond atom; the atoms
// built on that pair must still have places, never undefined coordinates.
TEST_F(MoleculeInCrystal, AnAtomOnItsBondAtomLeavesEveryLaterAtomDefined) {
  // Shortens each bond of a six-atom chain in turn, so the coinciding pair serves as bond, angle
  // or dihedral reference for the atoms after it.
  for (long i = 1; i < 6; ++i) {
    SCOPED_TRACE(i);
    ZScatterer& chain = Molecule(fixture::CarbonChain(6));
    // A new atom's bond length comes with limits around its starting value, and 0 lies outside
    // them, so the limits are switched off first.
    chain.GetZBondLengthPar(i)->SetIsLimited(false);
    chain.GetZBondLengthPar(i)->SetValue(0);
    for (const Point& p : fixture::Coordinates(chain)) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
  }
}

TEST_F(MoleculeInCrystal, PsiSpinsTheMoleculeAboutTheFirstBond) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(6));
  const std::vector<Point> before = fixture::Coordinates(molecule);
  // With phi and chi at 0 the first bond lies along x, the axis that psi turns about, so atoms 0
  // and 1 must stay in place.
  molecule.SetPsi(1.1f);
  const std::vector<Point> after = fixture::Coordinates(molecule);
  ExpectAt(after[0], before[0], 1e-5, "atom 0");
  ExpectAt(after[1], before[1], 1e-5, "atom 1");
  const Point axis = fixture::Unit(before[1] - before[0]);
  for (std::size_t i = 2; i < after.size(); ++i) {
    // The atoms off the axis must really move; without this check a psi that did nothing would
    // pass the comparisons below.
    EXPECT_GT(fixture::Distance(after[i], before[i]), 0.1) << i;
    // The same height along the axis and the same distance from it.
    EXPECT_NEAR(fixture::Dot(after[i] - before[0], axis), fixture::Dot(before[i] - before[0], axis), 1e-4) << i;
    // Given the same height h along the axis, an equal distance d from atom 0 means an equal
    // distance from the axis, sqrt(d * d - h * h).
    EXPECT_NEAR(fixture::Distance(after[i], before[0]), fixture::Distance(before[i], before[0]), 1e-4) << i;
  }
}

// ---- Parameters ---------------------------------------------------------------------

TEST_F(MoleculeInCrystal, ParametersAreNamedByIndexAndUsedOnlyWhereTheConstructionNeedsThem) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(3));
  Add(molecule, "C4", Power("C"), 2, 1.5f, 1, 2.0f, 0, 1.0f);
  // The bond atom here is 1 and not the atom just before, so the names below show that the
  // references follow the Z-matrix and not the order of the atoms.
  Add(molecule, "C5", Power("C"), 1, 1.5f, 0, 2.0f, 2, 1.0f);
  // Returns a reference to the live parameter and throws if no name matches, which lets
  // EXPECT_NO_THROW below test that a name exists.
  const auto par = [&](const std::string& name) -> const RefinablePar& {
    for (long i = 0; i < molecule.GetNbPar(); ++i)
      if (molecule.GetPar(i).GetName() == name) return molecule.GetPar(i);
    throw std::runtime_error("no parameter " + name);
  };
  // A name holds the atom's own index, then its bond, angle and dihedral atoms as far as they
  // apply. Atom 0 uses none of the three values, atom 1 only the length, atom 2 the length and
  // angle, and atom 3 all of them. Unused parameters are still in the list.
  for (const char* name : {"Length0-0", "Angle0-0-0", "Dihed0-0-0-0"}) EXPECT_FALSE(par(name).IsUsed()) << name;
  EXPECT_TRUE(par("Occupancy0").IsUsed());
  EXPECT_TRUE(par("Length1-0").IsUsed());
  EXPECT_FALSE(par("Angle1-0-0").IsUsed());
  EXPECT_TRUE(par("Angle2-1-0").IsUsed());
  EXPECT_FALSE(par("Dihed2-1-0-0").IsUsed());
  EXPECT_TRUE(par("Dihed3-2-1-0").IsUsed());
  for (const char* name : {"Length4-1", "Angle4-1-0", "Dihed4-1-0-2", "Occupancy4"}) EXPECT_NO_THROW(par(name));

  // The bond length may move by 10 % of its value, the angles turn freely.
  const RefinablePar& length = par("Length4-1");
  EXPECT_TRUE(length.IsLimited());
  EXPECT_FLOAT_EQ(length.GetMin(), 1.35f);
  EXPECT_FLOAT_EQ(length.GetMax(), 1.65f);
  EXPECT_TRUE(length.GetType()->IsDescendantFromOrSameAs(gpRefParTypeScattConformBondLength));
  for (const char* name : {"Angle4-1-0", "Dihed4-1-0-2", "Phi", "Chi", "Psi"}) {
    const RefinablePar& angle = par(name);
    EXPECT_FALSE(angle.IsLimited()) << name;
    // Angles are stored in radians with a period of 2 pi; the display scale of 57.29578 is 180 /
    // pi, which shows them in degrees.
    EXPECT_TRUE(angle.IsPeriodic()) << name;
    EXPECT_FLOAT_EQ(angle.GetPeriod(), 6.2831853f) << name;
    EXPECT_FLOAT_EQ(angle.GetDisplayScale(), 57.29578f) << name;
    EXPECT_FALSE(angle.IsFixed()) << name;
  }
  // Occupancies, the molecule's and the atoms', start out fixed, unlike the angles.
  EXPECT_TRUE(par("Occupancy4").IsFixed());
  EXPECT_TRUE(par("Occupancy").IsFixed());
  for (const char* name : {"x", "y", "z"}) EXPECT_TRUE(par(name).IsPeriodic()) << name;
}

// Exposes the rebuild of the parameter list.
class RebuildableMolecule : public ZScatterer {
 public:
  using ZScatterer::ZScatterer;
  void Rebuild() { InitRefParList(); }
};

// All that describes a parameter except its value, so that two lists can be compared as a whole.
// The defaulted operator compares floats exactly and the type by its address.
struct ParSnapshot {
  std::string name;
  float min, max, step, scale, period;
  bool limited, fixed, used, periodic;
  const RefParType* type;
  bool operator==(const ParSnapshot&) const = default;
};

// Keeps the order of the list, so comparing two snapshots also compares the order of the
// parameters.
std::vector<ParSnapshot> Snapshot(const RefinableObj& object) {
  std::vector<ParSnapshot> list;
  for (long i = 0; i < object.GetNbPar(); ++i) {
    const RefinablePar& p = object.GetPar(i);
    list.push_back({p.GetName(), p.GetMin(), p.GetMax(), p.GetGlobalOptimStep(), p.GetDisplayScale(), p.GetPeriod(),
                    p.IsLimited(), p.IsFixed(), p.IsUsed(), p.IsPeriodic(), p.GetType()});
  }
  return list;
}

TEST_F(MoleculeInCrystal, AddingAtomsRebuildingAndCopyingGiveTheSameParameters) {
  auto* molecule = new RebuildableMolecule("M", *crystal, 0.1f, 0.2f, 0.3f);
  crystal->AddScatterer(molecule);
  Add(*molecule, "C1", Power("C"), 0, 0, 0, 0, 0, 0);
  Add(*molecule, "X", nullptr, 0, 1.0f, 0, 0, 0, 0);
  Add(*molecule, "C3", Power("C"), 0, 1.5f, 1, 1.9f, 0, 0);
  Add(*molecule, "O4", Power("O"), 2, 1.2f, 0, 2.0f, 1, 2.5f);
  const std::vector<ParSnapshot> added = Snapshot(*molecule);
  // Seven for the molecule (x, y, z, Occupancy, Phi, Chi, Psi) and four for each of the four
  // atoms, 23 in all.
  ASSERT_EQ(added.size(), 7u + 4u * 4u);  // the dummy keeps its occupancy
  // Building the list from scratch must give the same result as adding to it atom by atom.
  molecule->Rebuild();
  EXPECT_TRUE(Snapshot(*molecule) == added);

  // A copy takes over limits and flags changed after construction.
  molecule->GetZBondLengthPar(3)->SetLimitsRelative(-0.05f, 0.05f);
  molecule->GetZAnglePar(3)->SetIsFixed(true);
  molecule->GetPar(0).SetIsFixed(true);
  std::unique_ptr<ZScatterer> copy;
  fixture::Quietly([&] { copy.reset(molecule->CreateCopy()); });
  EXPECT_TRUE(Snapshot(*copy) == Snapshot(*molecule));
  EXPECT_EQ(copy->GetNbComponent(), molecule->GetNbComponent());
  // A tolerance of 0 asks for exactly the same distances in the copy as in the source.
  ExpectSameDistances(fixture::Coordinates(*copy), fixture::Coordinates(*molecule), 0, "copy");
}

TEST_F(MoleculeInCrystal, TranslationsShareOneGeneGroupAndOrientationsAnother) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(4));
  CrystVector<unsigned int> groups(molecule.GetNbPar());
  // The next free group number, passed by reference: GetGeneGroup gives out numbers from here and
  // moves it on.
  unsigned int first = 1;
  molecule.GetGeneGroup(molecule, groups, first);
  // x, y, z, Occupancy, Phi, Chi, Psi, then four per atom.
  EXPECT_EQ(groups(0), groups(1));
  EXPECT_EQ(groups(0), groups(2));
  EXPECT_EQ(groups(4), groups(5));
  EXPECT_EQ(groups(4), groups(6));
  EXPECT_NE(groups(0), groups(4));
  EXPECT_NE(groups(3), groups(0));
  // From index 7 on come the atoms' own parameters, each in a group apart from its neighbour and
  // from the orientation.
  for (long i = 7; i < molecule.GetNbPar(); ++i) {
    EXPECT_NE(groups(i), groups(i - 1)) << i;
    EXPECT_NE(groups(i), groups(4)) << i;
  }
  // The first seven parameters use three groups: translations, occupancy and orientation. Four
  // atoms add 16 groups of one, so 19 groups are given out from 1 and the next free number is 23 -
  // 7 + 3 + 1 = 20.
  EXPECT_EQ(first, static_cast<unsigned int>(molecule.GetNbPar() - 7 + 3 + 1));
}

// ---- Components -----------------------------------------------------------------------

TEST_F(MoleculeInCrystal, DummyAtomTakesAnIndexButNoComponent) {
  ZScatterer& molecule = Empty();
  Add(molecule, "Fe", Power("Fe"), 0, 0, 0, 0, 0, 0);
  // The dummy stands between scattering atoms, so from here on component and Z-atom indices differ
  // by one.
  Add(molecule, "X", nullptr, 0, 1.0f, 0, 0, 0, 0);
  Add(molecule, "O1", Power("O"), 0, 2.0f, 1, kRightAngle, 0, 0);
  Add(molecule, "O2", Power("O"), 0, 2.0f, 1, kRightAngle, 2, 2.0f);
  EXPECT_EQ(molecule.GetNbZAtom(), 4);
  EXPECT_EQ(molecule.GetNbDummyZAtom(), 1);
  ASSERT_EQ(molecule.GetNbComponent(), 3);
  EXPECT_EQ(molecule.GetComponentName(0), "Fe");
  EXPECT_EQ(molecule.GetComponentName(1), "O1");
  EXPECT_EQ(molecule.GetComponentName(2), "O2");
  const ScatteringComponentList& list = molecule.GetScatteringComponentList();
  ASSERT_EQ(list.GetNbComponent(), 3);
  const std::vector<Point> p = fixture::Coordinates(molecule);
  for (int c = 0; c < 3; ++c) {
    // Skips the dummy at index 1: components 0, 1 and 2 are Z-atoms 0, 2 and 3.
    const long atom = c == 0 ? 0 : c + 1;
    ExpectAt(Cartesian(*crystal, list(c).mX, list(c).mY, list(c).mZ), p[atom], 1e-4, molecule.GetComponentName(c));
    EXPECT_EQ(list(c).mpScattPow, molecule.GetZAtom(atom).GetScatteringPower());
  }
  // Index 3 is a valid Z-atom but one past the last component, so the limit must be the number of
  // components.
  EXPECT_THROW(fixture::Quietly([&] { molecule.GetComponentName(3); }), QuillmarException);
}

TEST_F(MoleculeInCrystal, ChangingAZAtomsPowerReachesTheCrystalsComponents) {
  ZScatterer& molecule = Empty();
  Add(molecule, "C1", Power("C"), 0, 0, 0, 0, 0, 0);
  Add(molecule, "C2", Power("C"), 0, 1.5f, 0, 0, 0, 0);
  Add(molecule, "X", nullptr, 1, 1.5f, 0, 2.0f, 0, 0);
  Add(molecule, "C4", Power("C"), 2, 1.5f, 1, 2.0f, 0, 1.0f);
  // Asks the crystal for its list before any change, so that the later calls must notice that it
  // is out of date.
  ASSERT_EQ(crystal->GetScatteringComponentList().GetNbComponent(), 3);
  const std::vector<Point> p = fixture::Coordinates(molecule);

  molecule.GetZAtom(2).SetScatteringPower(Power("N"));  // the dummy becomes a nitrogen
  const ScatteringComponentList& withNitrogen = crystal->GetScatteringComponentList();
  // With the dummy gone, all four Z-atoms have components and the two kinds of index agree again.
  ASSERT_EQ(withNitrogen.GetNbComponent(), 4);
  EXPECT_EQ(molecule.GetNbDummyZAtom(), 0);
  EXPECT_EQ(withNitrogen(2).mpScattPow, Power("N"));
  ExpectAt(Cartesian(*crystal, withNitrogen(2).mX, withNitrogen(2).mY, withNitrogen(2).mZ), p[2], 1e-4, "N");
  EXPECT_EQ(molecule.GetComponentName(3), "C4");

  molecule.GetZAtom(1).SetScatteringPower(Power("O"));
  EXPECT_EQ(crystal->GetScatteringComponentList()(1).mpScattPow, Power("O"));

  // Setting a null power turns atom 0 into a dummy: it loses its component but keeps its place in
  // the Z-matrix, so the others do not move.
  molecule.GetZAtom(0).SetScatteringPower(nullptr);
  const ScatteringComponentList& withoutFirst = crystal->GetScatteringComponentList();
  ASSERT_EQ(withoutFirst.GetNbComponent(), 3);
  // The components move down by one. The atom keeps the name C2 although its power is now oxygen.
  EXPECT_EQ(molecule.GetComponentName(0), "C2");
  EXPECT_EQ(withoutFirst(0).mpScattPow, Power("O"));
  ExpectAt(Cartesian(*crystal, withoutFirst(0).mX, withoutFirst(0).mY, withoutFirst(0).mZ), p[1], 1e-4, "O");
}

TEST_F(MoleculeInCrystal, ACellChangePlacesTheMoleculeAgainOnItsPivot) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(5), 0.25f, 0.5f, 0.75f, 0.2f, 0.3f, 0.4f);
  molecule.SetPivotAtom(2);
  const std::vector<Point> before = fixture::Coordinates(molecule);
  // Builds the crystal's component list with the old cell, so that the check at the end needs it
  // to be built again.
  crystal->GetScatteringComponentList();
  for (long i = 0; i < crystal->GetNbPar(); ++i)
    if (crystal->GetPar(i).GetName() == "a") crystal->GetPar(i).SetValue(13);
  // Makes sure that a parameter called "a" was found and set, since the loop passes silently if
  // none matches.
  ASSERT_FLOAT_EQ(crystal->LatticePar(0), 13);
  const std::vector<Point> after = fixture::Coordinates(molecule);
  ExpectAt(after[2], Cartesian(*crystal, 0.25f, 0.5f, 0.75f), 1e-4, "pivot");
  // The position is fractional: x = 0.25 of a cell edge grows from 2.5 to 3.25 when the edge goes
  // from 10 to 13, so the pivot must move.
  EXPECT_GT(fixture::Distance(after[2], before[2]), 0.5);
  // Bond lengths are not fractional, so the molecule moves with the cell but does not stretch.
  ExpectSameDistances(after, before, 1e-4, "shape");
  const ScatteringComponentList& list = crystal->GetScatteringComponentList();
  for (int c = 0; c < 5; ++c)
    ExpectAt(Cartesian(*crystal, list(c).mX, list(c).mY, list(c).mZ), after[c], 1e-4, "component");
}

// ---- Caches -----------------------------------------------------------------------------

TEST_F(MoleculeInCrystal, EachInputChangedAloneGivesTheFreshCoordinatesAndComponents) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(6), 0.1f, 0.2f, 0.3f);
  // Makes one change, reads the molecule and the crystal as they then stand, and compares them
  // with a new copy that has to work everything out from the current parameters. The steps build
  // on one another, and each leaves the results up to date for the next, so an input whose change
  // goes unnoticed shows up under its own label.
  const auto step = [&](const char* what, const auto& change) {
    change();
    const std::vector<Point> cached = fixture::Coordinates(molecule);
    // Copied by value, so that making and reading the fresh molecule cannot alter what was read.
    const ScatteringComponentList cachedList = crystal->GetScatteringComponentList();
    std::unique_ptr<ZScatterer> fresh;
    fixture::Quietly([&] { fresh.reset(molecule.CreateCopy()); });
    // Set outright, so the comparison does not depend on whether a copy takes over the pivot.
    fresh->SetPivotAtom(molecule.GetPivotAtom());
    const std::vector<Point> expected = fixture::Coordinates(*fresh);
    const ScatteringComponentList& expectedList = fresh->GetScatteringComponentList();
    ASSERT_EQ(cachedList.GetNbComponent(), expectedList.GetNbComponent()) << what;
    for (std::size_t i = 0; i < cached.size(); ++i) ExpectAt(cached[i], expected[i], 1e-5, what);
    for (int c = 0; c < expectedList.GetNbComponent(); ++c) {
      EXPECT_FLOAT_EQ(cachedList(c).mX, expectedList(c).mX) << what;
      EXPECT_FLOAT_EQ(cachedList(c).mY, expectedList(c).mY) << what;
      EXPECT_FLOAT_EQ(cachedList(c).mZ, expectedList(c).mZ) << what;
      EXPECT_FLOAT_EQ(cachedList(c).mOccupancy, expectedList(c).mOccupancy) << what;
      EXPECT_EQ(cachedList(c).mpScattPow, expectedList(c).mpScattPow) << what;
    }
  };
  // Changes nothing, but reads the coordinates and the list once, so that the first real change
  // meets results that are already built.
  step("start", [] {});
  step("x", [&] { molecule.SetX(0.4f); });
  step("y", [&] { molecule.SetY(0.5f); });
  step("z", [&] { molecule.SetZ(0.9f); });
  step("phi", [&] { molecule.GetPhiPar()->SetValue(0.5f); });
  step("chi", [&] { molecule.GetChiPar()->SetValue(1.5f); });
  step("psi", [&] { molecule.GetPsiPar()->SetValue(2.5f); });
  step("bond length", [&] { molecule.GetZBondLengthPar(4)->SetValue(1.6f); });
  step("bond angle", [&] { molecule.GetZAnglePar(3)->SetValue(2.1f); });
  step("dihedral", [&] { molecule.GetZDihedralAnglePar(5)->SetValue(-1.2f); });
  step("occupancy", [&] { molecule.GetZOccupancyPar(2)->SetValue(0.5f); });
  step("pivot", [&] { molecule.SetPivotAtom(3); });
  step("power", [&] { molecule.GetZAtom(1).SetScatteringPower(Power("O")); });
  step("cell", [&] { crystal->GetPar(long{1}).SetValue(9); });
}

TEST_F(MoleculeInCrystal, NothingChangedRebuildsNothing) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(4));
  crystal->GetScatteringComponentList();
  // A copy of the clock as it stands after the first build, to compare with later readings.
  const RefinableObjClock coordinates = molecule.GetClockCoordinates();
  molecule.GetXCoord();
  molecule.GetScatteringComponentList();
  crystal->GetScatteringComponentList();
  // Reading again must not move the clock, because a later clock would make whatever depends on
  // the coordinates be worked out again.
  EXPECT_FALSE(molecule.GetClockCoordinates() > coordinates);
  molecule.SetPsi(1);
  molecule.GetXCoord();
  // The counterpart: without it a clock that stood still for good would pass the check above.
  EXPECT_TRUE(molecule.GetClockCoordinates() > coordinates);
}

TEST_F(MoleculeInCrystal, PovRayTextIsOneCommentLine) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(3));
  for (bool onlyIndependentAtoms : {true, false}) {
    std::ostringstream os;
    molecule.BuildPovScene(os, onlyIndependentAtoms);
    EXPECT_EQ(os.str(), "// Description of ZScatterer :M\n");
  }
}

TEST_F(MoleculeInCrystal, ZAtomRowsComeFromTheWindowFactory) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(2));
  // Before a factory is in place, asking for a window gives null instead of failing.
  EXPECT_EQ(molecule.GetZAtom(0).WXCreate(nullptr), nullptr);  // no window library
  {
    // The factory records the calls made to it, and its scope ends with this block, so the log is
    // compared inside it.
    fake::ScopedFactory windows;
    molecule.GetZAtomRegistry().WXCreate(nullptr);
    // Added after the list has its window, so its row must be made at once without another
    // WXCreate.
    Add(molecule, "O3", Power("O"), 1, 1.2f, 0, 2.0f, 0, 0);
    EXPECT_NE(molecule.GetZAtom(2).WXGet(), nullptr);
    // Taking the molecule out of the crystal also ends its windows, as the end of the log shows.
    // The reference is not used after this.
    crystal->RemoveScatterer(&molecule);
    const std::vector<std::string> expected = {
        "create registry List of ZAtoms", "create row C1", "add to registry List of ZAtoms: row C1",
        "create row C2", "add to registry List of ZAtoms: row C2", "create row O3",
        "add to registry List of ZAtoms: row O3", "remove from registry List of ZAtoms: row C1",
        "remove from registry List of ZAtoms: row C2", "remove from registry List of ZAtoms: row O3",
        "destroy registry List of ZAtoms"};
    // Compares the whole log in order: each row is made before it joins the list, and the rows
    // leave before the list itself goes.
    EXPECT_EQ(windows.factory.log, expected);
  }
}

// ---- Refused input ------------------------------------------------------------------------

struct BadAtom {
  const char* why;
  long bond, angle, dihedral;
};

TEST_F(MoleculeInCrystal, ReferencesThatAreNotEarlierDistinctAtomsAreRefused) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(4));
  // Atoms 0 to 3 exist and the new one would be number 4. Each case breaks one rule and keeps its
  // other references valid, so a refusal can be put down to that rule.
  const BadAtom cases[] = {
      {"negative bond atom", -1, 1, 2},  {"bond atom not yet added", 4, 1, 2}, {"angle atom not yet added", 3, 7, 2},
      {"negative angle atom", 3, -2, 2}, {"angle atom = bond atom", 2, 2, 1},  {"dihedral atom not yet added", 3, 2, 4},
      {"dihedral atom = angle atom", 3, 2, 2},
  };
  // Taken before the refused calls; a refusal must leave the parameters, counts and coordinates
  // just as they are here.
  const std::vector<ParSnapshot> parameters = Snapshot(molecule);
  const std::vector<Point> coordinates = fixture::Coordinates(molecule);
  for (const BadAtom& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(molecule.AddAtom("Bad5", Power("C"), c.bond, 1.5f, c.angle, 2.0f, c.dihedral, 1.0f, 1),
                 QuillmarException)
        << c.why;
    // Ends the capture begun above, which must happen before the next round starts another. The
    // printed message has to name the refused atom.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Bad5"), std::string::npos) << c.why;
    EXPECT_EQ(molecule.GetNbZAtom(), 4) << c.why;
    EXPECT_EQ(molecule.GetZAtomRegistry().GetNb(), 4) << c.why;
    // The three counts are kept in separate places, so each is checked for a half-added atom.
    EXPECT_EQ(molecule.GetNbComponent(), 4) << c.why;
    EXPECT_TRUE(Snapshot(molecule) == parameters) << c.why;
  }
  ExpectSameDistances(fixture::Coordinates(molecule), coordinates, 0, "unchanged");
  // The dihedral atom may be the bond atom: a fixed azimuth about the bond.
  fixture::Quietly([&] { molecule.AddAtom("C5", Power("C"), 3, 1.5f, 2, 2.0f, 3, 1.0f, 1); });
  // Shows that the molecule still takes a valid atom after all those refusals.
  EXPECT_EQ(molecule.GetNbZAtom(), 5);
}

TEST_F(MoleculeInCrystal, EarlyAtomsAreCheckedOnlyForTheReferencesTheyUse) {
  ZScatterer& molecule = Empty();
  // The first atom uses no reference, the second only its bond atom.
  Add(molecule, "C1", Power("C"), 5, 0, -3, 0, 9, 0);
  // Atom 1 may not be bonded to itself: when it is added, 0 is the only index that exists.
  EXPECT_THROW(fixture::Quietly([&] { molecule.AddAtom("C2", Power("C"), 1, 1.5f, 0, 0, 0, 0, 1); }),
               QuillmarException);
  // The angle and dihedral references of 7 point at no atom, but the second atom does not use
  // them.
  Add(molecule, "C2", Power("C"), 0, 1.5f, 7, 0, 7, 0);
  // The third atom does use its angle atom, and here that is the same as its bond atom.
  EXPECT_THROW(fixture::Quietly([&] { molecule.AddAtom("C3", Power("C"), 0, 1.5f, 0, 2.0f, 0, 0, 1); }),
               QuillmarException);
  // The dihedral reference of 8 is out of range but unused; it would matter from the fourth atom
  // on.
  Add(molecule, "C3", Power("C"), 1, 1.5f, 0, 2.0f, 8, 0);
  EXPECT_EQ(molecule.GetNbZAtom(), 3);
}

TEST_F(MoleculeInCrystal, PivotOutsideTheZMatrixIsRefused) {
  ZScatterer& molecule = Molecule(fixture::CarbonChain(3));
  molecule.SetPivotAtom(2);
  // The values either side of the valid range of 0 to 2. After each refusal the earlier pivot must
  // still be in force.
  for (long bad : {-1L, 3L}) {
    EXPECT_THROW(fixture::Quietly([&] { molecule.SetPivotAtom(bad); }), QuillmarException);
    EXPECT_EQ(molecule.GetPivotAtom(), 2);
  }
}

}  // namespace
