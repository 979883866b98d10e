#ifndef QUILLMAR_TESTS_NERFCONSTRUCTION_H
#define QUILLMAR_TESTS_NERFCONSTRUCTION_H

// An independent way from a Z-matrix to Cartesian coordinates, in double
// precision, to check the molecule's own construction against: the natural
// extension reference frame, which places each atom from its three reference
// atoms with the bond along the last bond, so that the dihedral angle
// dihedralAtom-angleAtom-bondAtom-atom is the one of the Z-matrix in the usual
// sense (positive when turning clockwise seen along angleAtom -> bondAtom).
#include <cmath>
#include <vector>

#include "crystal/FenskeHallFiles.h"

namespace nerf {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(const double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Unit(const Vec3& a) { return (1 / std::sqrt(Dot(a, a))) * a; }

inline double Distance(const Vec3& a, const Vec3& b) { return std::sqrt(Dot(a - b, a - b)); }
// The angle at b, radians.
inline double Angle(const Vec3& a, const Vec3& b, const Vec3& c) { return std::acos(Dot(Unit(a - b), Unit(c - b))); }
// The dihedral angle a-b-c-d, radians in (-pi, pi].
inline double Dihedral(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 b1 = b - a, b2 = c - b, b3 = d - c;
  const Vec3 n1 = Cross(b1, b2), n2 = Cross(b2, b3);
  return std::atan2(Dot(Cross(n1, n2), Unit(b2)), Dot(n1, n2));
}

// Places d at distance r from c, at angle theta (d-c-b) and dihedral tau (a-b-c-d).
inline Vec3 Place(const Vec3& a, const Vec3& b, const Vec3& c, const double r, const double theta, const double tau) {
  const Vec3 bc = Unit(c - b);
  const Vec3 n = Unit(Cross(b - a, bc));
  const Vec3 m = Cross(n, bc);
  const Vec3 local{-r * std::cos(theta), r * std::sin(theta) * std::cos(tau), r * std::sin(theta) * std::sin(tau)};
  return c + local.x * bc + local.y * m + local.z * n;
}

inline constexpr double kDegree = 0.017453292519943295;

// Coordinates of every atom of the records (1-based references, degrees).
inline std::vector<Vec3> Coordinates(const std::vector<Quillmar::FenskeHallRecord>& records) {
  std::vector<Vec3> p(records.size());
  for (std::size_t k = 1; k < records.size(); ++k) {
    const Quillmar::FenskeHallRecord& r = records[k];
    const Vec3& bond = p[r.bondAtom - 1];
    if (k == 1) {
      p[k] = bond + Vec3{r.bondLength, 0, 0};
      continue;
    }
    const Vec3& angle = p[r.angleAtom - 1];
    // The second atom has no dihedral reference: any point off the bond axis fixes its azimuth.
    const Vec3 dihedral = k == 2 ? angle + Vec3{0, 1, 0} : p[r.dihedralAtom - 1];
    p[k] = Place(dihedral, angle, bond, r.bondLength, r.bondAngle * kDegree, r.dihedralAngle * kDegree);
  }
  return p;
}

}  // namespace nerf

#endif
