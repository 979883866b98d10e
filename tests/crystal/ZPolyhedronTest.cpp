// Regular polyhedra: every type against its shape built from polar angles
// around the axis, kept under any orientation; names, limits, faces, copies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crystal/ZPolyhedron.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/diffraction/DiffractionFixtures.h"

using namespace Quillmar;
using fixture::Point;

namespace {

// Multiplying by this turns degrees into radians. Shapes() divides by it to bring its two computed
// angles back to degrees, the unit of Site.
constexpr double kDegree = fixture::kDegreeToRadian;

// One Z-atom after the central one: at `distance` from it, `polar` degrees
// from the axis and `azimuth` degrees about it. A placeholder sits at 1 A.
struct Site {
  double polar, azimuth;
  // Defaults to false, so the two-value initialiser in Ring() gives a real ligand.
  bool placeholder = false;
};

// The central atom is not listed, so sites[n] stands for Z-atom n + 1. The order of the sites
// matters, because the distance comparison pairs atoms by index.
struct Shape {
  long type;
  std::vector<Site> sites;
};

std::vector<Site> Ring(double polar, std::initializer_list<double> azimuths) {
  std::vector<Site> ring;
  for (double a : azimuths) ring.push_back({polar, a});
  return ring;
}

// Joins the parts in the order given. Type 2, for instance, gets one placeholder and four ligands,
// which are the sites of Z-atoms 1 to 5.
Shape Make(long type, std::initializer_list<std::vector<Site>> parts) {
  Shape shape{type, {}};
  for (const auto& part : parts) shape.sites.insert(shape.sites.end(), part.begin(), part.end());
  return shape;
}

const std::vector<Site> kAxisPlaceholder = {{0, 0, true}};
const std::vector<Site> kAxisLigand = {{0, 0}};

std::vector<Shape> Shapes() {
  // The angle between two bonds of a tetrahedron: asin(sqrt(2/3)) is about 54.74 degrees, and
  // twice that is about 109.47.
  const double tetrahedral = 2 * std::asin(std::sqrt(2.0 / 3.0)) / kDegree;
  // The polar angle of the upper pentagon, about 63.43 degrees; the lower pentagon lies at 180
  // minus this, about 116.57.
  const double icosahedral = std::acos(std::sqrt(0.2)) / kDegree;
  // Azimuths are listed in the order in which the polyhedron numbers its atoms, which need not go
  // round the axis: type 1 has 0, 90, -90, 180. Sorting them would make ExpectSameDistances pair
  // the wrong atoms.
  return {
      Make(0, {kAxisLigand, Ring(tetrahedral, {0, 120, -120})}),
      Make(1, {kAxisLigand, Ring(90, {0, 90, -90, 180}), Ring(180, {0})}),
      Make(2, {kAxisPlaceholder, Ring(90, {0, 90, 180, -90})}),
      Make(3, {kAxisPlaceholder, Ring(45, {0, 90, 180, -90}), Ring(135, {0, 90, 180, 270})}),
      Make(4, {kAxisPlaceholder, Ring(45, {0, 90, 180, -90}), Ring(135, {45, 135, 225, 315})}),
      Make(5, {kAxisLigand, Ring(70, {0, 90, 180, -90}), Ring(145, {0, 90, 180, 270})}),
      Make(6, {kAxisLigand, Ring(60, {0, 90, 180, -90}), Ring(120, {0, 90, 180, 270}), Ring(180, {0})}),
      Make(7, {kAxisPlaceholder, Ring(55, {0, 120, -120}), Ring(125, {0, 120, -120})}),
      Make(8, {kAxisPlaceholder, Ring(55, {0, 120, -120}), Ring(125, {0, 120, -120}), Ring(90, {180, 60, -60})}),
      // The lower pentagon turned by 36 degrees against the upper one.
      Make(9, {kAxisLigand, Ring(icosahedral, {0, 72, 144, 216, 288}), Ring(180, {0}),
               Ring(180 - icosahedral, {252, 180, 108, 36, 324})}),
      Make(10, {kAxisPlaceholder, Ring(90, {0, 120, -120})}),
  };
}

// Puts the central atom at the origin and the axis along x: polar 0 gives (r, 0, 0), while polar
// 90 with azimuth 90 gives (0, 0, r). The choice of frame is free, since the result is used for
// distances alone.
std::vector<Point> ExpectedPositions(const Shape& shape, double distance) {
  std::vector<Point> p = {{0, 0, 0}};
  for (const Site& s : shape.sites) {
    const double r = s.placeholder ? 1.0 : distance;
    const double polar = s.polar * kDegree, azimuth = s.azimuth * kDegree;
    p.push_back({r * std::cos(polar), r * std::sin(polar) * std::cos(azimuth), r * std::sin(polar) * std::sin(azimuth)});
  }
  return p;
}

double PairDistance(const std::vector<Point>& p, std::size_t i, std::size_t j) { return fixture::Distance(p[i], p[j]); }

struct PolyhedronInCrystal : ::testing::Test {
  std::unique_ptr<Crystal> crystal;
  const ScatteringPowerAtom* iron = nullptr;
  const ScatteringPowerAtom* oxygen = nullptr;
  void SetUp() override {
    fixture::Quietly([&] { crystal = std::make_unique<Crystal>(8, 9, 10, 1.45f, 1.6f, 1.75f, "P1"); });
    // The pointer form of dynamic_cast gives null, not an exception, if the power is of another
    // class.
    iron = dynamic_cast<const ScatteringPowerAtom*>(fixture::PowerOf(*crystal, "Fe"));
    oxygen = dynamic_cast<const ScatteringPowerAtom*>(fixture::PowerOf(*crystal, "O"));
  }
  // Builds a polyhedron with iron at the centre and oxygen as ligands, and hands it to the
  // crystal. The returned reference is for use while the crystal holds the scatterer; the tests do
  // not delete it.
  ZPolyhedron& Add(long type, float distance, const std::string& name = "P", float phi = 0, float chi = 0,
                   float psi = 0) {
    ZPolyhedron* polyhedron = nullptr;
    fixture::Quietly([&] {
      polyhedron = new ZPolyhedron(type, *crystal, 0.2f, 0.3f, 0.4f, name, iron, oxygen, distance, 1, phi, chi, psi);
    });
    crystal->AddScatterer(polyhedron);
    return *polyhedron;
  }
};

// Distances between atoms do not change when the whole body is moved or turned, so a polyhedron
// placed in the crystal can be compared with a shape built at the origin.
void ExpectSameDistances(const std::vector<Point>& built, const std::vector<Point>& expected, const std::string& what) {
  // A size mismatch must stop the comparison here, because the loops index both lists with the
  // size of the first.
  ASSERT_EQ(built.size(), expected.size()) << what;
  for (std::size_t i = 0; i < built.size(); ++i)
    for (std::size_t j = i + 1; j < built.size(); ++j)
      ASSERT_NEAR(PairDistance(built, i, j), PairDistance(expected, i, j), 1e-4)
          << what << ": atoms " << i << " and " << j;
}

TEST_F(PolyhedronInCrystal, EveryTypeHasItsShapeUnderAnyOrientation) {
  // A fixed seed keeps the orientations the same from run to run.
  QuillmarSeedRandom(3);
  for (const Shape& shape : Shapes()) {
    const std::string what = "type " + std::to_string(shape.type);
    const std::vector<Point> expected = ExpectedPositions(shape, 2.1);
    ZPolyhedron& polyhedron = Add(shape.type, 2.1f);
    long placeholders = 0;
    for (const Site& s : shape.sites) placeholders += s.placeholder;
    EXPECT_EQ(polyhedron.GetNbZAtom(), static_cast<long>(expected.size())) << what;
    // A placeholder counts as a Z-atom but not as a scattering component. Type 2 has 1 + 1 + 4 = 6
    // Z-atoms and 5 components.
    EXPECT_EQ(polyhedron.GetNbComponent(), static_cast<int>(expected.size()) - placeholders) << what;
    ExpectSameDistances(fixture::Coordinates(polyhedron), expected, what);
    // Turning keeps the shape: the dihedral references on the bond axis take
    // their azimuth in the polyhedron's own frame.
    for (int draw = 0; draw < 5; ++draw) {
      polyhedron.SetPhi(6.28f * QuillmarUniformRandom());
      polyhedron.SetChi(6.28f * QuillmarUniformRandom());
      polyhedron.SetPsi(6.28f * QuillmarUniformRandom());
      ExpectSameDistances(fixture::Coordinates(polyhedron), expected, what + " turned");
    }
    polyhedron.SetPhi(0.3f);
    polyhedron.SetChi(0.5f);
    polyhedron.SetPsi(0.7f);
    ExpectSameDistances(fixture::Coordinates(polyhedron), expected, what + " at 0.3, 0.5, 0.7");
  }
}

// Counts the ligand-ligand distances near `value`.
long CountLigandPairs(const std::vector<Point>& p, double value) {
  // The loops start at 1 to leave out the central atom; a placeholder, where there is one, is
  // counted like a ligand.
  long count = 0;
  for (std::size_t i = 1; i < p.size(); ++i)
    for (std::size_t j = i + 1; j < p.size(); ++j) count += std::fabs(PairDistance(p, i, j) - value) < 1e-3;
  return count;
}

TEST_F(PolyhedronInCrystal, TetrahedronAndIcosahedronHaveTheirEdges) {
  const std::vector<Point> tetrahedron = fixture::Coordinates(Add(TETRAHEDRON, 2.0f, "T", 0.3f, 0.5f, 0.7f));
  // An edge is 2 * 2.0 * sin(109.47 / 2 degrees), about 3.266, and four ligands form 4 * 3 / 2 = 6
  // pairs.
  EXPECT_EQ(CountLigandPairs(tetrahedron, 3.266), 6);
  const std::vector<Point> icosahedron = fixture::Coordinates(Add(ICOSAHEDRON, 1.0f, "I", 1.3f, 0.2f, 2.7f));
  EXPECT_EQ(icosahedron.size(), 13u);
  // At unit distance an edge is 2 * sin(63.43 / 2 degrees), about 1.0515, and an icosahedron has
  // 30 edges.
  EXPECT_EQ(CountLigandPairs(icosahedron, 1.0515), 30);
  // Opposite ligands are twice the bond length apart, and twelve ligands make six such pairs.
  EXPECT_EQ(CountLigandPairs(icosahedron, 2.0), 6);
}

TEST_F(PolyhedronInCrystal, TrianglePlaneHasADummyAxisAndThreeLigands) {
  ZPolyhedron& triangle = Add(TRIANGLE_PLANE, 1.9f);
  // The central atom, the axis placeholder and three ligands.
  EXPECT_EQ(triangle.GetNbZAtom(), 5);
  EXPECT_EQ(triangle.GetNbDummyZAtom(), 1);
  // The central atom scatters too: only the axis placeholder is a dummy.
  ASSERT_EQ(triangle.GetNbComponent(), 4);
  EXPECT_EQ(triangle.GetComponentName(0), "P_Fe");
  EXPECT_EQ(triangle.GetZAtom(1).GetName(), "P_X");
  EXPECT_EQ(triangle.GetZAtom(1).GetScatteringPower(), nullptr);
}

TEST_F(PolyhedronInCrystal, AtomsAreNamedAfterThePolyhedronAndTheirPowers) {
  ZPolyhedron& octahedron = Add(OCTAHEDRON, 2.0f, "O1");
  // Each name is the polyhedron's name, an underscore and the power's name, with a running number
  // for ligands. The polyhedron is called O1 here, so the first ligand becomes O1_O1.
  const char* names[] = {"O1_Fe", "O1_O1", "O1_O2", "O1_O3", "O1_O4", "O1_O5", "O1_O6"};
  ASSERT_EQ(octahedron.GetNbZAtom(), 7);
  for (long i = 0; i < 7; ++i) EXPECT_EQ(octahedron.GetZAtom(i).GetName(), names[i]);
  EXPECT_EQ(octahedron.GetClassName(), "ZScatterer");
  // Z-atom 1 of a trigonal prism is its axis placeholder, which carries no occupancy.
  EXPECT_EQ(Add(PRISM_TRIGONAL, 2.0f, "TP").GetZAtom(1).GetOccupancy(), 0.0f);
}

TEST_F(PolyhedronInCrystal, ConformationIsLimitedAroundTheConstruction) {
  ZPolyhedron& octahedron = Add(OCTAHEDRON, 2.0f);
  const RefinablePar& length = *octahedron.GetZBondLengthPar(3);
  // The limits lie 0.2 either side of the bond length 2.0 and, below, 0.2 radian either side of
  // each angle.
  EXPECT_TRUE(length.IsLimited());
  EXPECT_FLOAT_EQ(length.GetMin(), 1.8f);
  EXPECT_FLOAT_EQ(length.GetMax(), 2.2f);
  const RefinablePar& angle = *octahedron.GetZAnglePar(3);
  EXPECT_TRUE(angle.IsLimited());
  EXPECT_NEAR(angle.GetMin(), 90 * kDegree - 0.2, 1e-6);
  EXPECT_NEAR(angle.GetMax(), 90 * kDegree + 0.2, 1e-6);
  // Z-atom 4 is the ligand at azimuth -90 in Shapes(), so its lower limit lies 0.2 radian below
  // -90 degrees.
  const RefinablePar& dihedral = *octahedron.GetZDihedralAnglePar(4);
  EXPECT_NEAR(dihedral.GetMin(), -90 * kDegree - 0.2, 1e-6);
}

TEST_F(PolyhedronInCrystal, TetrahedronAndOctahedronKeepTheirFacesInCopies) {
  const long tetrahedronFaces[4][3] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
  // Faces are triples of Z-atom indices. The opposite ligands are 1 and 6, 2 and 5, 3 and 4; a
  // face takes one from each pair, which gives 2 * 2 * 2 = 8 faces.
  const long octahedronFaces[8][3] = {{1, 2, 3}, {1, 2, 4}, {1, 5, 3}, {1, 5, 4},
                                      {6, 2, 3}, {6, 2, 4}, {6, 5, 3}, {6, 5, 4}};
  // Compares row by row and column by column, so the order of the faces and of the atoms within a
  // face counts too. A failed ASSERT leaves the lambda, not the calling test.
  const auto expectFaces = [](const ZScatterer& polyhedron, const long (*faces)[3], long nbFace) {
    const CrystMatrix<long>& list = polyhedron.GetPolyhedronFaces();
    ASSERT_EQ(list.GetNbRows(), nbFace);
    ASSERT_EQ(list.GetNbCols(), 3);
    for (long f = 0; f < nbFace; ++f)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(list(f, k), faces[f][k]) << f;
  };
  ZPolyhedron& tetrahedron = Add(TETRAHEDRON, 2.0f);
  ZPolyhedron& octahedron = Add(OCTAHEDRON, 2.0f);
  expectFaces(tetrahedron, tetrahedronFaces, 4);
  expectFaces(octahedron, octahedronFaces, 8);
  std::unique_ptr<Scatterer> copy;
  fixture::Quietly([&] { copy.reset(octahedron.CreateCopy()); });
  // Checks the class of the copy first, since the reference cast below would throw on a mismatch.
  ASSERT_NE(dynamic_cast<ZPolyhedron*>(copy.get()), nullptr);
  expectFaces(dynamic_cast<ZScatterer&>(*copy), octahedronFaces, 8);
  for (long type = 2; type <= 10; ++type) EXPECT_EQ(Add(type, 2.0f).GetPolyhedronFaces().GetNbRows(), 0) << type;
}

TEST_F(PolyhedronInCrystal, UnknownTypeIsRefusedBeforeAnyAtom) {
  const long scatterers = gScattererRegistry->GetNb();
  // The two values next to the valid range of 0 to 10.
  for (long type : {-1L, 11L}) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(ZPolyhedron(type, *crystal, 0, 0, 0, "P", iron, oxygen, 2.0f), QuillmarException);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ZPolyhedron::ZPolyhedron():Unknown Polyhedra type !"), std::string::npos) << type;
    // No atom may have been announced before the exception, and the registry count must be back
    // where it was.
    EXPECT_EQ(output.find("Added atom"), std::string::npos) << type;
    EXPECT_EQ(gScattererRegistry->GetNb(), scatterers);
  }
}

}  // namespace
