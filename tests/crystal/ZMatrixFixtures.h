#ifndef QUILLMAR_TESTS_ZMATRIXFIXTURES_H
#define QUILLMAR_TESTS_ZMATRIXFIXTURES_H

// Z-matrices of known molecules and an independent construction of their
// Cartesian coordinates (double precision, the usual chemist's placement of
// each atom from three earlier ones), to check the molecule's own against.
#include <cmath>
#include <fstream>
#include <memory>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZScatterer.h"
#include "tests/diffraction/DiffractionFixtures.h"

namespace fixture {

inline constexpr double kDegreeToRadian = 3.14159265358979323846 / 180;

// One line of a Z-matrix; references 0-based, angles in degrees.
struct ZRecord {
  std::string symbol;
  long bond = 0, angle = 0, dihedral = 0;
  double length = 0, bondAngle = 0, dihedralAngle = 0;
};

// The records of a well-formed Fenske-Hall file: an optional title line, the
// count, then one record per atom with 0, 1, 2 or 3 references.
inline std::vector<ZRecord> ReadFenskeHallRecords(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  std::size_t next = 0;
  long count = 0;
  if (!(std::istringstream(lines.at(next)) >> count)) ++next;
  std::istringstream(lines.at(next++)) >> count;
  std::vector<ZRecord> records;
  for (long k = 0; k < count; ++k) {
    std::istringstream fields(lines.at(next++));
    ZRecord r;
    fields >> r.symbol;
    if (k == 0) {
      records.push_back(r);
      continue;
    }
    fields >> r.bond >> r.length;
    if (k >= 2) fields >> r.angle >> r.bondAngle;
    if (k >= 3) fields >> r.dihedral >> r.dihedralAngle;
    r.bond -= 1;
    r.angle = k >= 2 ? r.angle - 1 : 0;
    r.dihedral = k >= 3 ? r.dihedral - 1 : 0;
    records.push_back(r);
  }
  return records;
}

// A zig-zag chain of carbons: 1.54 A bonds, tetrahedral angles, dihedrals
// that vary along the chain.
inline std::vector<ZRecord> CarbonChain(int nbAtom) {
  std::vector<ZRecord> records;
  for (int k = 0; k < nbAtom; ++k) {
    ZRecord r;
    r.symbol = "C";
    if (k >= 1) r.bond = k - 1, r.length = 1.54;
    if (k >= 2) r.angle = k - 2, r.bondAngle = 109.47 + (k % 3);
    if (k >= 3) r.dihedral = k - 3, r.dihedralAngle = 180 - 25.0 * (k % 5);
    records.push_back(r);
  }
  return records;
}

// The power named `symbol` of the crystal, made (with Biso 1) when missing.
inline const Quillmar::ScatteringPower* PowerOf(Quillmar::Crystal& crystal, const std::string& symbol) {
  Quillmar::ObjRegistry<Quillmar::ScatteringPower>& powers = crystal.GetScatteringPowerRegistry();
  for (long i = 0; i < powers.GetNb(); ++i)
    if (powers.GetObj(i).GetName() == symbol) return &powers.GetObj(i);
  auto* power = new Quillmar::ScatteringPowerAtom(symbol, symbol, 1.0f);
  crystal.AddScatteringPower(power);
  return power;
}

// The molecule of the records at fractional (x, y, z), added to the crystal.
// Atom k is named symbol + (k + 1).
inline Quillmar::ZScatterer& AddMolecule(Quillmar::Crystal& crystal, const std::vector<ZRecord>& records,
                                         const std::string& name, float x, float y, float z, float phi = 0,
                                         float chi = 0, float psi = 0) {
  auto* molecule = new Quillmar::ZScatterer(name, crystal, x, y, z, phi, chi, psi);
  Quietly([&] {
    for (std::size_t k = 0; k < records.size(); ++k) {
      const ZRecord& r = records[k];
      molecule->AddAtom(r.symbol + std::to_string(k + 1), PowerOf(crystal, r.symbol), r.bond,
                        static_cast<float>(r.length), r.angle, static_cast<float>(r.bondAngle * kDegreeToRadian),
                        r.dihedral, static_cast<float>(r.dihedralAngle * kDegreeToRadian), 1);
    }
  });
  crystal.AddScatterer(molecule);
  return *molecule;
}

// A chain of nbAtom atoms, carbons with an oxygen or a nitrogen now and then,
// in a P 21/c cell without the occupancy correction: an organic molecule for
// the benchmarks and the allocation test.
inline std::unique_ptr<Quillmar::Crystal> MakeMoleculeCrystal(int nbAtom) {
  std::unique_ptr<Quillmar::Crystal> crystal;
  Quietly([&] { crystal = std::make_unique<Quillmar::Crystal>(12.1f, 8.3f, 15.2f, 1.5707964f, 1.75f, 1.5707964f, "P 21/c"); });
  crystal->SetDynamicalOccupancyCorrection(0);
  std::vector<ZRecord> records = CarbonChain(nbAtom);
  for (int k = 0; k < nbAtom; ++k) {
    if (k % 7 == 3) records[k].symbol = "O";
    if (k % 11 == 5) records[k].symbol = "N";
  }
  AddMolecule(*crystal, records, "Chain", 0.23f, 0.31f, 0.17f, 0.4f, 1.2f, 2.1f);
  return crystal;
}

struct Point {
  double x = 0, y = 0, z = 0;
};

inline Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point operator*(double s, const Point& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point Cross(const Point& a, const Point& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Norm(const Point& a) { return std::sqrt(Dot(a, a)); }
inline Point Unit(const Point& a) { return (1 / Norm(a)) * a; }

inline double Distance(const Point& a, const Point& b) { return Norm(a - b); }
// The angle at b, radians.
inline double Angle(const Point& a, const Point& b, const Point& c) {
  return std::acos(Dot(Unit(a - b), Unit(c - b)));
}
// The torsion a-b-c-d in (-pi, pi]: positive when, looking from b to c, a is
// turned clockwise onto d.
inline double Dihedral(const Point& a, const Point& b, const Point& c, const Point& d) {
  const Point b1 = b - a, b2 = c - b, b3 = d - c;
  const Point n1 = Cross(b1, b2), n2 = Cross(b2, b3);
  return std::atan2(Dot(Cross(n1, n2), Unit(b2)), Dot(n1, n2));
}

// The records placed one atom after the other: atom 0 at the origin, atom 1
// on x, atom 2 in the xy plane, every later atom from its bond, angle and
// dihedral atoms with the torsion (atom, bond, angle, dihedral) as given.
inline std::vector<Point> PlaceIndependently(const std::vector<ZRecord>& records) {
  std::vector<Point> p(records.size());
  for (std::size_t k = 1; k < records.size(); ++k) {
    const ZRecord& r = records[k];
    const double theta = r.bondAngle * kDegreeToRadian, tau = r.dihedralAngle * kDegreeToRadian;
    if (k == 1) {
      p[k] = {r.length, 0, 0};
    } else if (k == 2) {
      // Atoms 0 and 1 lie on x: atom 2 goes to the side of positive y.
      const Point axis = Unit(p[r.angle] - p[r.bond]);
      p[k] = p[r.bond] + (r.length * std::cos(theta)) * axis + Point{0, r.length * std::sin(theta), 0};
    } else {
      const Point c = p[r.bond], b = p[r.angle], a = p[r.dihedral];
      const Point bc = Unit(c - b);
      const Point n = Unit(Cross(b - a, bc));
      const Point m = Cross(n, bc);
      const Point local = {-r.length * std::cos(theta), r.length * std::sin(theta) * std::cos(tau),
                           r.length * std::sin(theta) * std::sin(tau)};
      p[k] = c + local.x * bc + local.y * m + local.z * n;
    }
  }
  return p;
}

// The molecule's Cartesian coordinates.
inline std::vector<Point> Coordinates(const Quillmar::ZScatterer& molecule) {
  const CrystVector<float>& x = molecule.GetXCoord();
  const CrystVector<float>& y = molecule.GetYCoord();
  const CrystVector<float>& z = molecule.GetZCoord();
  std::vector<Point> p;
  for (long i = 0; i < molecule.GetNbZAtom(); ++i) p.push_back({x(i), y(i), z(i)});
  return p;
}

}  // namespace fixture

#endif
