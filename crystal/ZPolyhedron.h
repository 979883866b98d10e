#ifndef QUILLMAR_CRYSTAL_ZPOLYHEDRON_H
#define QUILLMAR_CRYSTAL_ZPOLYHEDRON_H

#include <string>

#include "crystal/ZScatterer.h"

namespace Quillmar {

class ScatteringPowerAtom;

// The eleven shapes a coordination polyhedron can take, by type number.
enum RegularPolyhedraType {
  TETRAHEDRON = 0,
  OCTAHEDRON = 1,
  SQUARE_PLANE = 2,
  CUBE = 3,
  ANTIPRISM_TETRAGONAL = 4,
  PRISM_TETRAGONAL_MONOCAPPED = 5,
  PRISM_TETRAGONAL_DICAPPED = 6,
  PRISM_TRIGONAL = 7,
  PRISM_TRIGONAL_TRICAPPED = 8,
  ICOSAHEDRON = 9,
  TRIANGLE_PLANE = 10
};

// A Z-matrix molecule built in one step as a coordination polyhedron: a
// central atom (Z-atom 0, the pivot) and identical ligands at one distance
// from it. Some types add a dummy axis atom ("_X") that only gives a
// direction. Once built it is a plain ZScatterer (parameters, moves, files).
class ZPolyhedron : public ZScatterer {
 public:
  // ligandOccupancy is accepted for the caller's convenience and not used:
  // every ligand gets occupancy 1. A type outside 0..10 raises
  // QuillmarException before any atom is added.
  ZPolyhedron(long type, Crystal& crystal, float x, float y, float z, const std::string& name,
              const ScatteringPowerAtom* centralPower, const ScatteringPowerAtom* ligandPower, float distance,
              float ligandOccupancy = 1, float phi = 0, float chi = 0, float psi = 0);
  ZPolyhedron(const ZScatterer& old);
  ~ZPolyhedron() override;
  ZPolyhedron* CreateCopy() const override;
};

}  // namespace Quillmar

#endif
