/*
 * Draws a molecule with immediate OpenGL calls, as spheres and bond cylinders or as the flat faces
 * of a polyhedron, so a GL context must be current. The entry point first refreshes the
 * coordinates, then passes each copy to one of the two styles as plain Cartesian arrays indexed by
 * Z-atom. Symmetric copies are built in fractional coordinates, shifted as whole molecules and
 * converted back just before drawing. The enantiomer is made at the last step, by negating
 * Cartesian x as the shapes are emitted.
 */
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <iostream>
#include <vector>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPower.h"
#include "crystal/ZScatterer.h"

namespace Quillmar {

namespace {

// One copy of the molecule to draw: orthonormal coordinates of every Z-atom.
struct MoleculeCopy {
  // Borrowed arrays, one entry per Z-atom including dummies, that must stay valid while the copy
  // is drawn.
  const float* x;
  const float* y;
  const float* z;
};

void SetMaterial(GLenum faces, float red, float green, float blue) {
  const GLfloat colour[4] = {red, green, blue, 1.0f};
  glMaterialfv(faces, GL_AMBIENT_AND_DIFFUSE, colour);
}

// A null power, that of a dummy atom, gives white.
void SetPowerMaterial(GLenum faces, const ScatteringPower* power) {
  if (power == nullptr) {
    SetMaterial(faces, 1, 1, 1);
    return;
  }
  const float* rgb = power->GetColourRGB();
  SetMaterial(faces, rgb[0], rgb[1], rgb[2]);
}

// A cylinder of length |D| from the current origin along D (z of the cylinder
// turned onto D by a half turn about the bisector of z and D).
void DrawBond(float mirror, float dx, float dy, float dz) {
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  SetMaterial(GL_FRONT, 0.5f, 0.5f, 0.5f);
  GLUquadricObj* quadric = gluNewQuadric();
  glColor3f(1, 1, 1);
  // D plus |D| times z lies along the bisector without dividing by the length: D = (2, 0, 0) gives
  // the axis (2, 0, 2), halfway between x and z. A bond of zero length gives a null axis and takes
  // the fallback below.
  const float ax = mirror * dx, ay = dy, az = dz + length;
  // A bond straight down -z has no bisector: any half turn about x will do.
  if (ax * ax + ay * ay + az * az > 1e-12f * (length * length + 1))
    glRotatef(180, ax, ay, az);
  else
    glRotatef(180, 1, 0, 0);
  gluCylinder(quadric, 0.1, 0.1, length, 10, 1);
  gluDeleteQuadric(quadric);
}

void DrawBallsAndSticks(const ZScatterer& molecule, const MoleculeCopy& copy, float mirror, GLUquadricObj* quadric) {
  const float *x = copy.x, *y = copy.y, *z = copy.z;
  for (long i = 0; i < molecule.GetNbZAtom(); ++i) {
    const ScatteringPower* power = molecule.GetZAtom(i).GetScatteringPower();
    if (power == nullptr) continue;
    // Set again for each sphere, because a bond drawn before it leaves the material grey.
    SetPowerMaterial(GL_FRONT, power);
    glPushMatrix();
    glTranslatef(mirror * x[i], y[i], z[i]);
    gluSphere(quadric, power->GetRadius() / 3, 10, 10);
    // The first atom has no earlier atom to bond to, and a bond to a dummy is left out. The matrix
    // is already at atom i, so the bond needs only the difference of the two positions and must be
    // drawn before the pop.
    const long b = molecule.GetZBondAtom(i);
    if (i > 0 && molecule.GetZAtom(b).GetScatteringPower() != nullptr) DrawBond(mirror, x[b] - x[i], y[b] - y[i], z[b] - z[i]);
    glPopMatrix();
  }
}

void DrawFaces(const ZScatterer& molecule, const MoleculeCopy& copy, float mirror) {
  const float *x = copy.x, *y = copy.y, *z = copy.z;
  const CrystMatrix<long>& faces = molecule.GetPolyhedronFaces();
  const long pivot = molecule.GetPivotAtom();
  for (long f = 0; f < faces.GetNbRows(); ++f) {
    const long r[3] = {faces(f, 0), faces(f, 1), faces(f, 2)};
    const float ax = x[r[0]] - x[r[1]], ay = y[r[0]] - y[r[1]], az = z[r[0]] - z[r[1]];
    const float bx = x[r[0]] - x[r[2]], by = y[r[0]] - y[r[2]], bz = z[r[0]] - z[r[2]];
    float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    // The normal points away from the pivot atom (the polyhedron's centre).
    const float vx = (x[r[0]] + x[r[1]] + x[r[2]]) / 3 - x[pivot];
    const float vy = (y[r[0]] + y[r[1]] + y[r[2]]) / 3 - y[pivot];
    const float vz = (z[r[0]] + z[r[1]] + z[r[2]]) / 3 - z[pivot];
    // A negative product of the normal with the vector from pivot to face centre means the cross
    // product points inwards. Which way it points depends on the order of the three indices, so
    // rows may list them in either order.
    if (nx * vx + ny * vy + nz * vz <= 0) {
      nx = -nx;
      ny = -ny;
      nz = -nz;
    }
    SetPowerMaterial(GL_FRONT_AND_BACK, molecule.GetZAtom(0).GetScatteringPower());
    glBegin(GL_TRIANGLES);
    glNormal3f(mirror * nx, ny, nz);
    for (const long v : r) glVertex3f(mirror * x[v], y[v], z[v]);
    glEnd();
    SetMaterial(GL_FRONT, 0, 0, 0);
    glBegin(GL_LINE_LOOP);
    for (const long v : r) glVertex3f(mirror * x[v], y[v], z[v]);
    glEnd();
  }
}

}  // namespace

std::ostream& ZScatterer::BuildPovScene(std::ostream& os, bool) const {
  RefreshComponentList();
  os << "// Description of ZScatterer :" << GetName() << std::endl;
  return os;
}

void ZScatterer::DrawIntoDisplayList(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax,
                                     float zMin, float zMax, bool displayEnantiomer) const {
  const float mirror = displayEnantiomer ? -1.0f : 1.0f;
  // Must come first: the code below reads the coordinate arrays directly.
  RefreshComponentList();
  if (mUseGlobalScattPow || mNbAtom == 0) return;
  GLUquadricObj* quadric = gluNewQuadric();

  const auto drawCopy = [&](const MoleculeCopy& copy) {
    if (mPolyhedronFaces.GetNbRows() == 0)
      DrawBallsAndSticks(*this, copy, mirror, quadric);
    else
      DrawFaces(*this, copy, mirror);
  };

  // The molecule is drawn where it stands, with no folding and no box test.
  if (onlyIndependentAtoms) {
    drawCopy({mXCoord.GetData(), mYCoord.GetData(), mZCoord.GetData()});
    gluDeleteQuadric(quadric);
    return;
  }

  // Every equivalent position of every Z-atom (all operations, centring and
  // inversion, duplicates kept): copy s of the molecule is position s of each.
  const Crystal& crystal = *GetCrystal();
  const long nbAtom = mNbAtom;
  std::vector<CrystMatrix<float>> positions(static_cast<std::size_t>(nbAtom));
  for (long i = 0; i < nbAtom; ++i) {
    float x = mXCoord(i), y = mYCoord(i), z = mZCoord(i);
    crystal.CartesianToFractional(x, y, z);
    // Row s has to be the same operation for each atom. Were duplicates dropped, an atom on a
    // special position would have fewer rows and copies would mix operations.
    positions[i] = crystal.GetSpaceGroup().ListSymmetricPositions(x, y, z, false, false, false);
  }
  const long nbCopy = positions[0].GetNbRows();
  std::vector<float> fx(nbAtom), fy(nbAtom), fz(nbAtom), cx(nbAtom), cy(nbAtom), cz(nbAtom);
  for (long s = 0; s < nbCopy; ++s) {
    // Fold Z-atom 0 into the cell and move the rest of the copy with it.
    float shift[3];
    for (int axis = 0; axis < 3; ++axis) {
      const float v = positions[0](s, axis);
      // fmod keeps the sign, hence the correction: v = -0.3 becomes 0.7 with shift 1, and v = 2.25
      // becomes 0.25 with shift -2. The shift is a whole number of cells, so the copy stays a
      // lattice equivalent.
      float folded = static_cast<float>(std::fmod(v, 1.0));
      if (folded < 0) folded += 1;
      shift[axis] = folded - v;
    }
    for (long i = 0; i < nbAtom; ++i) {
      fx[i] = positions[i](s, 0) + shift[0];
      fy[i] = positions[i](s, 1) + shift[1];
      fz[i] = positions[i](s, 2) + shift[2];
    }
    // With atom 0 folded into 0 to 1, these translations reach from -1 up to 2. Under the default
    // limits, x = 0.05 is drawn at 0.05 and again at 1.05, but x = 0.5 only once.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const float x0 = fx[0] + dx, y0 = fy[0] + dy, z0 = fz[0] + dz;
          if (!(x0 > xMin && x0 < xMax && y0 > yMin && y0 < yMax && z0 > zMin && z0 < zMax)) continue;
          for (long i = 0; i < nbAtom; ++i) {
            // The conversion overwrites its arguments, so it works on cx, cy and cz and leaves the
            // fractional values for the next translation.
            cx[i] = fx[i] + dx;
            cy[i] = fy[i] + dy;
            cz[i] = fz[i] + dz;
            crystal.FractionalToCartesian(cx[i], cy[i], cz[i]);
          }
          drawCopy({cx.data(), cy.data(), cz.data()});
        }
  }
  gluDeleteQuadric(quadric);
}

}  // namespace Quillmar
