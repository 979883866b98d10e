/*
 * Builds a coordination polyhedron as a Z-matrix. A table of rows is chosen by type, each row
 * giving one atom's angle and dihedral about the central atom, and the constructor feeds the rows
 * in order to AddAtom. Row k of the table becomes Z-atom k + 1, because the central atom takes
 * number 0, and the angle and dihedral references in the rows are such Z-atom numbers. Reordering,
 * inserting or dropping a row therefore means renumbering the references that follow it.
 */
#include "crystal/ZPolyhedron.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

constexpr double kPi = std::numbers::pi;

float Degrees(double degrees) { return static_cast<float>(degrees * kPi / 180); }

// One Z-atom after the central atom. Every one is bonded to the central atom
// (Z-atom 0); an axis placeholder is a dummy at 1 A that only gives a direction.
struct PolyhedronRow {
  bool placeholder;
  // Used only as the suffix of the atom's name. It need not match the Z-atom number: the prisms
  // and the icosahedron count their ligands from 0.
  int ligandNumber;
  long angleAtom;
  float angle;
  long dihedralAtom;
  float dihedral;
};

PolyhedronRow Placeholder() { return {true, 0, 0, 0, 0, 0}; }
PolyhedronRow Ligand(int number, long angleAtom = 0, float angle = 0, long dihedralAtom = 0, float dihedral = 0) {
  return {false, number, angleAtom, angle, dihedralAtom, dihedral};
}

// Two rings of four ligands around the axis atom 1, at angles `first` and
// `second` from it; the second ring starts at `twist` from the first.
void AddTwoSquares(std::vector<PolyhedronRow>& rows, int firstLigand, float first, float second, float twist) {
  // The vector must hold exactly one row on entry, the axis atom, so that this ligand becomes
  // Z-atom 2, the dihedral reference of both rings.
  rows.push_back(Ligand(firstLigand, 1, first));
  rows.push_back(Ligand(firstLigand + 1, 1, first, 2, Degrees(90)));
  rows.push_back(Ligand(firstLigand + 2, 1, first, 2, Degrees(180)));
  rows.push_back(Ligand(firstLigand + 3, 1, first, 2, Degrees(-90)));
  // The dihedral atom 0 (the bond atom) gives the azimuth of Z-atom 2.
  rows.push_back(Ligand(firstLigand + 4, 1, second, 0, twist));
  rows.push_back(Ligand(firstLigand + 5, 1, second, 2, twist + Degrees(90)));
  rows.push_back(Ligand(firstLigand + 6, 1, second, 2, twist + Degrees(180)));
  rows.push_back(Ligand(firstLigand + 7, 1, second, 2, twist + Degrees(270)));
}

// Two triangles at 55 and 125 degrees from the placeholder axis lie at equal heights on either
// side of the centre (125 = 180 - 55). Both start at the same azimuth, so each ligand of the
// second triangle sits directly opposite one of the first across the mid-plane.
void AddTrigonalPrism(std::vector<PolyhedronRow>& rows) {
  rows.push_back(Placeholder());
  rows.push_back(Ligand(0, 1, Degrees(55)));
  rows.push_back(Ligand(1, 1, Degrees(55), 2, Degrees(120)));
  rows.push_back(Ligand(2, 1, Degrees(55), 2, Degrees(-120)));
  rows.push_back(Ligand(3, 1, Degrees(125), 0, 0));
  rows.push_back(Ligand(4, 1, Degrees(125), 2, Degrees(120)));
  rows.push_back(Ligand(5, 1, Degrees(125), 2, Degrees(-120)));
}

std::vector<PolyhedronRow> PolyhedronRows(long type) {
  // The angle between two ligands of a regular tetrahedron: 2 * asin(0.8165) is about 109.47
  // degrees.
  const float tetrahedral = static_cast<float>(2 * std::asin(std::sqrt(2.0 / 3.0)));
  // The angle between neighbouring vertices of an icosahedron seen from its centre: acos(0.4472)
  // is about 63.43 degrees.
  const float icosahedral = static_cast<float>(std::acos(std::sqrt(0.2)));
  const float right = Degrees(90);
  std::vector<PolyhedronRow> rows;
  switch (type) {
    case TETRAHEDRON:
      rows = {Ligand(1), Ligand(2, 1, tetrahedral), Ligand(3, 1, tetrahedral, 2, Degrees(120)),
              Ligand(4, 1, tetrahedral, 2, Degrees(-120))};
      break;
    case OCTAHEDRON:
      rows = {Ligand(1),
              Ligand(2, 1, right),
              Ligand(3, 1, right, 2, Degrees(90)),
              Ligand(4, 1, right, 2, Degrees(-90)),
              Ligand(5, 1, right, 2, Degrees(180)),
              Ligand(6, 1, Degrees(180), 2, 0)};
      break;
    case SQUARE_PLANE:
      // The placeholder stands normal to the plane, so all four ligands are at 90 degrees from it
      // and only their dihedrals differ.
      rows = {Placeholder(), Ligand(1, 1, right), Ligand(2, 1, right, 2, Degrees(90)),
              Ligand(3, 1, right, 2, Degrees(180)), Ligand(4, 1, right, 2, Degrees(-90))};
      break;
    case CUBE:
      rows = {Placeholder()};
      AddTwoSquares(rows, 1, Degrees(45), Degrees(135), 0);
      break;
    case ANTIPRISM_TETRAGONAL:
      rows = {Placeholder()};
      // The 45 degree twist sets each ligand of the second ring halfway between two of the first,
      // which is what separates this shape from the cube above.
      AddTwoSquares(rows, 1, Degrees(45), Degrees(135), Degrees(45));
      break;
    case PRISM_TETRAGONAL_MONOCAPPED:
      // The capping ligand itself is the axis atom, so no placeholder is needed.
      rows = {Ligand(0)};
      AddTwoSquares(rows, 1, Degrees(70), Degrees(145), 0);
      break;
    case PRISM_TETRAGONAL_DICAPPED:
      rows = {Ligand(0)};
      AddTwoSquares(rows, 1, Degrees(60), Degrees(120), 0);
      rows.push_back(Ligand(9, 1, Degrees(180), 2, 0));
      break;
    case PRISM_TRIGONAL:
      AddTrigonalPrism(rows);
      break;
    case PRISM_TRIGONAL_TRICAPPED:
      AddTrigonalPrism(rows);
      // The prism's edges lie at azimuths 0, 120 and -120, so caps at 180, 60 and -60 each stand
      // in front of the middle of a side face.
      rows.push_back(Ligand(6, 1, right, 2, Degrees(180)));
      rows.push_back(Ligand(7, 1, right, 2, Degrees(60)));
      rows.push_back(Ligand(8, 1, right, 2, Degrees(-60)));
      break;
    case ICOSAHEDRON:
      // Z-atom 1 is one apex, 2 to 6 the ring around it, 7 the opposite apex and 8 to 12 the ring
      // around that. Z-atom 8 is placed at 180 degrees from Z-atom 3, whose azimuth is 72, so it
      // falls at -108, midway between the upper atoms at -72 and -144. The rest of the lower ring
      // is then counted from Z-atom 8.
      rows = {Ligand(0),
              Ligand(1, 1, icosahedral),
              Ligand(2, 1, icosahedral, 2, Degrees(72)),
              Ligand(3, 1, icosahedral, 2, Degrees(144)),
              Ligand(4, 1, icosahedral, 2, Degrees(-144)),
              Ligand(5, 1, icosahedral, 2, Degrees(-72)),
              Ligand(6, 1, Degrees(180), 0, 0),
              Ligand(7, 7, icosahedral, 3, Degrees(180)),
              Ligand(8, 7, icosahedral, 8, Degrees(72)),
              Ligand(9, 7, icosahedral, 8, Degrees(144)),
              Ligand(10, 7, icosahedral, 8, Degrees(-144)),
              Ligand(11, 7, icosahedral, 8, Degrees(-72))};
      break;
    case TRIANGLE_PLANE:
      rows = {Placeholder(), Ligand(1, 1, right), Ligand(2, 1, right, 2, Degrees(120)),
              Ligand(3, 1, right, 2, Degrees(-120))};
      break;
    default:
      throw QuillmarException("ZPolyhedron::ZPolyhedron():Unknown Polyhedra type !");
  }
  return rows;
}

}  // namespace

// Both scattering powers are read for their names, so neither may be null.
ZPolyhedron::ZPolyhedron(long type, Crystal& crystal, float x, float y, float z, const std::string& name,
                         const ScatteringPowerAtom* centralPower, const ScatteringPowerAtom* ligandPower,
                         float distance, float, float phi, float chi, float psi)
    : ZScatterer(name, crystal, x, y, z, phi, chi, psi) {
  const std::vector<PolyhedronRow> rows = PolyhedronRows(type);
  const std::string prefix = name + "_";
  AddAtom(prefix + centralPower->GetName(), centralPower, 0, 0, 0, 0, 0, 0, 1);
  // The trigonal prisms' placeholder has occupancy 0, the other types' 1; a
  // dummy gives no component either way.
  const bool trigonal = type == PRISM_TRIGONAL || type == PRISM_TRIGONAL_TRICAPPED;
  for (const PolyhedronRow& row : rows) {
    if (row.placeholder)
      AddAtom(name + "_X", nullptr, 0, 1.0f, row.angleAtom, row.angle, row.dihedralAtom, row.dihedral,
              trigonal ? 0.0f : 1.0f);
    else
      AddAtom(prefix + ligandPower->GetName() + std::to_string(row.ligandNumber), ligandPower, 0, distance,
              row.angleAtom, row.angle, row.dihedralAtom, row.dihedral, 1);
  }
  if (type == TETRAHEDRON) {
    // The face table holds Z-atom numbers, not ligand indices from 0. Tetrahedron and octahedron
    // have no placeholder, so their ligands are exactly Z-atoms 1 to 4 and 1 to 6.
    mPolyhedronFaces.Resize(4, 3);
    const long faces[4][3] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
    for (int f = 0; f < 4; ++f)
      for (int k = 0; k < 3; ++k) mPolyhedronFaces(f, k) = faces[f][k];
  } else if (type == OCTAHEDRON) {
    mPolyhedronFaces.Resize(8, 3);
    // Opposite ligands are 1 and 6, 2 and 5, 3 and 4. A face takes one from each pair, which gives
    // 2 * 2 * 2 = 8 faces.
    const long faces[8][3] = {{1, 2, 3}, {1, 2, 4}, {1, 5, 3}, {1, 5, 4},
                              {6, 2, 3}, {6, 2, 4}, {6, 5, 3}, {6, 5, 4}};
    for (int f = 0; f < 8; ++f)
      for (int k = 0; k < 3; ++k) mPolyhedronFaces(f, k) = faces[f][k];
  }
  // The limits are set after the loop because the bond and angle parameters come into being with
  // each AddAtom.
  SetLimitsRelative(gpRefParTypeScattConformBondLength, -0.2f, 0.2f);
  SetLimitsRelative(gpRefParTypeScattConformBondAngle, -0.2f, 0.2f);
  SetLimitsRelative(gpRefParTypeScattConformDihedAngle, -0.2f, 0.2f);
}

// RefinableObj is a virtual base, so the most derived class has to initialise it; the call in
// ZScatterer's own copy constructor is skipped here. The faces, atoms and parameter attributes all
// come across through ZScatterer.
ZPolyhedron::ZPolyhedron(const ZScatterer& old) : RefinableObj(), ZScatterer(old) {}

ZPolyhedron::~ZPolyhedron() = default;

// The cast selects the constructor above; without it the implicit copy constructor would be the
// better match. The caller owns the returned object.
ZPolyhedron* ZPolyhedron::CreateCopy() const { return new ZPolyhedron(static_cast<const ZScatterer&>(*this)); }

}  // namespace Quillmar
