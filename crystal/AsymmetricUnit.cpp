#include "crystal/AsymmetricUnit.h"

#include <cmath>

#include "crystal/SpaceGroup.h"

namespace Quillmar {

namespace {

constexpr int kNbEdges = 8;
constexpr float kEdges[kNbEdges] = {1.0f / 8, 1.0f / 6, 1.0f / 4, 1.0f / 3, 1.0f / 2, 2.0f / 3, 3.0f / 4, 1.0f};
constexpr int kGridSteps = 13;
constexpr float kGridOffset = 0.01f;
constexpr float kVolumeTolerance = 0.0001f;

// Boxes indexed by the edge index along x, y and z.
using BoxTable = bool[kNbEdges][kNbEdges][kNbEdges];

// The index of the shortest edge that a coordinate in [0,1) lies strictly below.
int EdgeLevel(const float c) {
  int level = 0;
  while (level < kNbEdges - 1 && !(c < kEdges[level])) ++level;
  return level;
}

// Marks the boxes that hold a copy of the point: those at least as long, on
// every axis, as the levels of one of its equivalent positions.
void MarkBoxesHoldingPoint(const CrystMatrix<float>& positions, BoxTable& holds) {
  for (int i = 0; i < kNbEdges; ++i)
    for (int j = 0; j < kNbEdges; ++j)
      for (int k = 0; k < kNbEdges; ++k) holds[i][j][k] = false;
  for (long row = 0; row < positions.GetNbRows(); ++row) {
    int level[3];
    for (int axis = 0; axis < 3; ++axis) {
      const float shifted = positions(row, axis) + 10;
      level[axis] = EdgeLevel(shifted - std::trunc(shifted));
    }
    holds[level[0]][level[1]][level[2]] = true;
  }
  for (int i = 0; i < kNbEdges; ++i)
    for (int j = 0; j < kNbEdges; ++j)
      for (int k = 0; k < kNbEdges; ++k) {
        if (i > 0) holds[i][j][k] = holds[i][j][k] || holds[i - 1][j][k];
        if (j > 0) holds[i][j][k] = holds[i][j][k] || holds[i][j - 1][k];
        if (k > 0) holds[i][j][k] = holds[i][j][k] || holds[i][j][k - 1];
      }
}

}  // namespace

void AsymmetricUnit::BuildAsymmetricUnitBox(const SpaceGroup& group) {
  *this = AsymmetricUnit();
  if (group.GetSpaceGroupNumber() == 1) return;

  // Which boxes hold a copy of every grid point; each point's positions are
  // listed once instead of once per box tried.
  BoxTable accepted;
  for (int i = 0; i < kNbEdges; ++i)
    for (int j = 0; j < kNbEdges; ++j)
      for (int k = 0; k < kNbEdges; ++k) accepted[i][j][k] = true;
  BoxTable holds;
  for (int i = 0; i < kGridSteps; ++i)
    for (int j = 0; j < kGridSteps; ++j)
      for (int k = 0; k < kGridSteps; ++k) {
        const float x = static_cast<float>(i) / kGridSteps + kGridOffset;
        const float y = static_cast<float>(j) / kGridSteps + kGridOffset;
        const float z = static_cast<float>(k) / kGridSteps + kGridOffset;
        MarkBoxesHoldingPoint(group.ListSymmetricPositions(x, y, z), holds);
        for (int a = 0; a < kNbEdges; ++a)
          for (int b = 0; b < kNbEdges; ++b)
            for (int c = 0; c < kNbEdges; ++c) accepted[a][b][c] = accepted[a][b][c] && holds[a][b][c];
      }

  // The smallest accepted box; among (nearly) equal volumes the last one
  // tried, so the one with the longest x edge, then the longest y edge.
  float bestVolume = 1;
  for (int ix = 0; ix < kNbEdges; ++ix)
    for (int iy = 0; iy < kNbEdges; ++iy)
      for (int iz = 0; iz < kNbEdges; ++iz) {
        const float volume = kEdges[ix] * kEdges[iy] * kEdges[iz];
        if (volume - kVolumeTolerance > bestVolume) break;
        if (!accepted[ix][iy][iz]) continue;
        mXmax = kEdges[ix];
        mYmax = kEdges[iy];
        mZmax = kEdges[iz];
        bestVolume = volume;
        break;
      }
}

}  // namespace Quillmar
