// The crystal's OpenGL drawing: the unit cell, its axis labels and every
// scatterer, into the display list being compiled.
#include <GL/gl.h>

#include <atomic>

#include "crystal/Crystal.h"

namespace Quillmar {

namespace {

// The label drawer is a bitmap font of the window toolkit's; until the program
// installs it, the labels are left out.
std::atomic<AxisLabelDrawer> gAxisLabelDrawer{nullptr};

struct Point {
  float x, y, z;
};

}  // namespace

void SetAxisLabelDrawer(AxisLabelDrawer drawer) { gAxisLabelDrawer.store(drawer); }
AxisLabelDrawer GetAxisLabelDrawer() { return gAxisLabelDrawer.load(); }

// The limits choose the centre of the view and are handed to the scatterers; the cell outline runs
// from 0 to 1 whatever they are. The matrix is restored at the end, but the material and polygon
// mode stay as set here.
void Crystal::DrawIntoDisplayList(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax,
                                  float zMin, float zMax) const {
  // The mirror image negates x after the conversion to orthonormal axes. The matrix carries no
  // reflection, so every x below is multiplied by hand and the scatterers receive the flag to do
  // their own.
  const bool enantiomer = mDisplayEnantiomer.GetChoice() == 1;
  const float mirror = enantiomer ? -1.0f : 1.0f;
  // The coordinates are taken by value because FractionalToCartesian overwrites its arguments.
  const auto orthonormal = [this](float x, float y, float z) {
    FractionalToCartesian(x, y, z);
    return Point{x, y, z};
  };

  const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, specular[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 5);

  const Point centre = {(xMin + xMax) / 2, (yMin + yMax) / 2, (zMin + zMax) / 2};
  Point corner[2][2][2];
  // Indices are the fractional coordinates themselves: corner[1][0][0] is the end of the a axis.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) corner[i][j][k] = orthonormal(i, j, k);
  const Point half = orthonormal(0.5f, 0.5f, 0.5f);
  const Point doubledCentre = {2 * half.x, 2 * half.y, 2 * half.z};

  glPushMatrix();
  // Loaded once, so the test and the three calls use the same drawer even if another is installed
  // meanwhile.
  if (const AxisLabelDrawer drawLabel = gAxisLabelDrawer.load()) {
    const auto label = [&](char name, float x, float y, float z) {
      // Labels come before the translation below, so the centre is subtracted here. With the
      // default limits it is 0.5 on each axis, and 'a' lands at fractional (0.7, -0.5, -0.5).
      const Point at = orthonormal(x - centre.x, y - centre.y, z - centre.z);
      glRasterPos3f(mirror * at.x, at.y, at.z);
      drawLabel(name);
    };
    label('a', 1.2f, 0, 0);
    label('b', 0, 1.2f, 0);
    label('c', 0, 0, 1.2f);
  }
  const Point shift = orthonormal(centre.x, centre.y, centre.z);
  // Brings the centre of the displayed box to the origin for the edges and the scatterers.
  glTranslatef(-mirror * shift.x, -shift.y, -shift.z);

  // The twelve edges, each lit as if seen from outside the cell.
  static const int kEdges[12][2][3] = {{{1, 1, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 1, 1}}, {{0, 1, 1}, {1, 1, 1}},
                                       {{1, 1, 1}, {1, 1, 0}}, {{1, 0, 1}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, 0}},
                                       {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 1}}, {{1, 0, 1}, {1, 1, 1}},
                                       {{0, 0, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}};
  glBegin(GL_LINES);
  for (const auto& edge : kEdges) {
    const Point& p = corner[edge[0][0]][edge[0][1]][edge[0][2]];
    const Point& q = corner[edge[1][0]][edge[1][1]][edge[1][2]];
    // The sum of both ends less twice the cell centre points from that centre through the edge's
    // midpoint. For the first edge it is (1, 2, 0) - (1, 1, 1) = (0, 1, -1) in fractional terms.
    glNormal3f(mirror * (p.x + q.x - doubledCentre.x), p.y + q.y - doubledCentre.y, p.z + q.z - doubledCentre.z);
    glVertex3f(mirror * p.x, p.y, p.z);
    glVertex3f(mirror * q.x, q.y, q.z);
  }
  glEnd();

  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  for (long i = 0; i < mScattererRegistry.GetNb(); ++i)
    mScattererRegistry.GetObj(i).DrawIntoDisplayList(onlyIndependentAtoms, xMin, xMax, yMin, yMax, zMin, zMax,
                                                     enantiomer);
  glPopMatrix();
}

}  // namespace Quillmar
