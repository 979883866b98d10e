// Draws Z-matrix molecules and polyhedra offscreen: spheres and bonds where the
// atoms are, faces for the polyhedra that have them, and one drawing per
// symmetric copy inside the box, for molecules of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZPolyhedron.h"
#include "crystal/ZScatterer.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/drawing/OffscreenView.h"

using namespace Quillmar;

namespace {

constexpr float kRightAngle = 1.5707964f;
using fixture::ExpectBlack;
using fixture::ExpectColour;

// Cubic crystals of 8 Angstrom with nitrogen, oxygen and iron powers.
class MoleculeView : public fixture::OffscreenView {
 protected:
  Crystal& MakeCrystal(const std::string& group = "P1", float a = 8) {
    fixture::Quietly([&] { mCrystal = std::make_unique<Crystal>(a, a, a, kRightAngle, kRightAngle, kRightAngle, group); });
    for (const char* symbol : {"N", "O", "Fe"}) fixture::PowerOf(*mCrystal, symbol);
    return *mCrystal;
  }
  const ScatteringPowerAtom* Power(const char* symbol) {
    return dynamic_cast<const ScatteringPowerAtom*>(fixture::PowerOf(*mCrystal, symbol));
  }
  ZScatterer& Empty(float x, float y, float z) {
    auto* molecule = new ZScatterer("M", *mCrystal, x, y, z);
    mCrystal->AddScatterer(molecule);
    return *molecule;
  }
  void Add(ZScatterer& molecule, const ScatteringPower* power, long bond, float length, long angleAtom = 0,
           float angle = 0, long dihedralAtom = 0, float dihedral = 0) {
    fixture::Quietly([&] {
      molecule.AddAtom("A" + std::to_string(molecule.GetNbZAtom()), power, bond, length, angleAtom, angle,
                       dihedralAtom, dihedral, 1);
    });
  }
  // A nitrogen bonded to an oxygen 2 A further along x.
  ZScatterer& NitrogenOxide(float x, float y, float z) {
    ZScatterer& molecule = Empty(x, y, z);
    Add(molecule, Power("N"), 0, 0);
    Add(molecule, Power("O"), 0, 2.0f);
    return molecule;
  }
  ZPolyhedron& Polyhedron(long type) {
    ZPolyhedron* polyhedron = nullptr;
    fixture::Quietly(
        [&] { polyhedron = new ZPolyhedron(type, *mCrystal, 0.5f, 0.5f, 0.5f, "P", Power("Fe"), Power("O"), 2.0f); });
    mCrystal->AddScatterer(polyhedron);
    return *polyhedron;
  }
  // The polygons and lines one drawing gives, all of it inside the view.
  Primitives CountAll(const ZScatterer& molecule, bool onlyIndependentAtoms, float boxMin = -0.1f,
                      float boxMax = 1.1f) {
    LookAt(-100, 100, -100, 100);
    return Count([&] {
      molecule.DrawIntoDisplayList(onlyIndependentAtoms, boxMin, boxMax, boxMin, boxMax, boxMin, boxMax);
    });
  }

  std::unique_ptr<Crystal> mCrystal;
};

const float kDarkGreen[3] = {0.184314f, 0.309804f, 0.184314f};

TEST_F(MoleculeView, TwoAtomsAreTwoSpheresAndABondFromTheSecondToTheFirst) {
  MakeCrystal();
  const ZScatterer& molecule = NitrogenOxide(0.5f, 0.5f, 0.5f);
  // N at (4, 4) and O at (6, 4) Angstrom; 16 pixels per Angstrom.
  LookAt(3, 7, 2, 6);
  Show([&] { molecule.DrawIntoDisplayList(true); });
  ExpectColour(At(16, 32), kDarkGreen[0], kDarkGreen[1], kDarkGreen[2]);
  ExpectColour(At(48, 32), 1, 0, 0);
  ExpectColour(At(32, 32), 0.5f, 0.5f, 0.5f);  // the bond, midway
  ExpectBlack(At(32, 38));
  ExpectBlack(At(5, 5));
}

TEST_F(MoleculeView, EnantiomerMirrorsX) {
  MakeCrystal();
  const ZScatterer& molecule = NitrogenOxide(0.5f, 0.5f, 0.5f);
  LookAt(-7, -3, 2, 6);
  Show([&] { molecule.DrawIntoDisplayList(true, -0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f, true); });
  ExpectColour(At(48, 32), kDarkGreen[0], kDarkGreen[1], kDarkGreen[2]);  // N at (-4, 4)
  ExpectColour(At(16, 32), 1, 0, 0);                                      // O at (-6, 4)
  ExpectColour(At(32, 32), 0.5f, 0.5f, 0.5f);
}

TEST_F(MoleculeView, DummyAtomsAndTheirBondsAreNotDrawn) {
  MakeCrystal();
  ZScatterer& single = Empty(0.5f, 0.5f, 0.5f);
  Add(single, Power("N"), 0, 0);
  const long sphere = CountAll(single, true).polygons;
  const long bond = CountAll(NitrogenOxide(0.2f, 0.2f, 0.2f), true).polygons - 2 * sphere;
  ASSERT_GT(sphere, 0);
  ASSERT_GT(bond, 0);
  // The triangle plane: the central atom and three ligands bonded to it; the
  // axis placeholder has neither sphere nor bond.
  EXPECT_EQ(CountAll(Polyhedron(TRIANGLE_PLANE), true).polygons, 4 * sphere + 3 * bond);
  // A ligand bonded to the placeholder only: a sphere without its bond.
  ZScatterer& molecule = Empty(0.5f, 0.5f, 0.5f);
  Add(molecule, nullptr, 0, 0);
  Add(molecule, Power("O"), 0, 2.0f);
  EXPECT_EQ(CountAll(molecule, true).polygons, sphere);
}

TEST_F(MoleculeView, OctahedronIsEightFacesWithOutlinesAndNoSphere) {
  MakeCrystal();
  const ZPolyhedron& octahedron = Polyhedron(OCTAHEDRON);
  const Primitives drawn = CountAll(octahedron, true);
  EXPECT_EQ(drawn.polygons, 8);
  EXPECT_EQ(drawn.lines, 8 * 3);
  // Down z, the ligands on x and y make a square of half-diagonal 2 A around
  // (4, 4): inside it the faces show the central iron's orange.
  LookAt(0, 8, 0, 8);
  Show([&] { octahedron.DrawIntoDisplayList(true); });
  ExpectColour(At(40, 36), 1, 0.5f, 0);
  ExpectColour(At(26, 28), 1, 0.5f, 0);
  ExpectBlack(At(58, 58));
}

TEST_F(MoleculeView, CopiesAreDrawnWhereTheirFirstAtomIsInsideTheBox) {
  MakeCrystal();
  const ZScatterer& centred = NitrogenOxide(0.5f, 0.5f, 0.5f);
  const long once = CountAll(centred, true).polygons;
  EXPECT_EQ(CountAll(centred, false, 0, 1).polygons, once);
  const ZScatterer& atOrigin = NitrogenOxide(0, 0, 0);
  // The origin and its seven neighbours at 1 in x, y or z all lie in -0.1..1.1.
  EXPECT_EQ(CountAll(atOrigin, false).polygons, 8 * once);
  EXPECT_EQ(CountAll(atOrigin, false, 0.05f, 1.1f).polygons, once);
}

TEST_F(MoleculeView, MoleculesOfAnySizeDrawAllTheirCopies) {
  MakeCrystal("P-1", 20);
  // 150 atoms in a ball of 1.5 A around the first one.
  ZScatterer& molecule = Empty(0.3f, 0.3f, 0.3f);
  Add(molecule, Power("N"), 0, 0);
  Add(molecule, Power("O"), 0, 1.5f);
  Add(molecule, Power("O"), 0, 1.5f, 1, 1.0f);
  for (int k = 3; k < 150; ++k)
    Add(molecule, Power(k % 2 ? "N" : "O"), 0, 1.5f, 1, 0.3f + 2.5f * static_cast<float>(k) / 150, 2,
        0.7f * static_cast<float>(k));
  const long once = CountAll(molecule, true).polygons;
  ASSERT_GT(once, 150);
  // The molecule and its inverse, whose first atom folds to 0.7, 0.7, 0.7.
  EXPECT_EQ(CountAll(molecule, false, 0, 1).polygons, 2 * once);
}

}  // namespace
