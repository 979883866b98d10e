#include "crystal/AsymmetricUnit.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "crystal/SpaceGroup.h"

namespace Quillmar {

namespace {

constexpr int kNbEdges = 8;
constexpr float kEdges[kNbEdges] = {1.0f / 8, 1.0f / 6, 1.0f / 4, 1.0f / 3, 1.0f / 2, 2.0f / 3, 3.0f / 4, 1.0f};
constexpr int kGridSteps = 13;
constexpr float kGridOffset = 0.01f;
constexpr float kVolumeTolerance = 0.0001f;

// The boxes that hold a copy of a point, as one bit per box: word ix, bit
// 8·iy + iz for the box with edge indices (ix, iy, iz).
using BoxSet = std::array<std::uint64_t, kNbEdges>;

// The index of the shortest edge that a coordinate in [0,1) lies strictly below.
int EdgeLevel(const float c) {
  int level = 0;
  while (level < kNbEdges - 1 && !(c < kEdges[level])) ++level;
  return level;
}

// The boxes at least as long as (lx, ly, lz) on every axis hold a copy of a
// point whose equivalent position has these edge levels.
BoxSet BoxesHoldingPoint(const CrystMatrix<float>& positions) {
  BoxSet byLevel{};
  for (long row = 0; row < positions.GetNbRows(); ++row) {
    int level[3];
    for (int axis = 0; axis < 3; ++axis) {
      const float shifted = positions(row, axis) + 10;
      level[axis] = EdgeLevel(shifted - std::trunc(shifted));
    }
    // Bits iz >= lz in every byte iy >= ly.
    const std::uint64_t zMask = (0xFFu << level[2]) & 0xFFu;
    byLevel[level[0]] |= zMask * (0x0101010101010101ull << (8 * level[1]));
  }
  for (int ix = 1; ix < kNbEdges; ++ix) byLevel[ix] |= byLevel[ix - 1];
  return byLevel;
}

}  // namespace

void AsymmetricUnit::BuildAsymmetricUnitBox(const SpaceGroup& group) {
  *this = AsymmetricUnit();
  if (group.GetSpaceGroupNumber() == 1) return;

  // Which boxes hold a copy of every grid point; each point's positions are
  // listed once instead of once per box tried.
  BoxSet accepted;
  accepted.fill(~std::uint64_t{0});
  CrystMatrix<float> positions;
  for (int i = 0; i < kGridSteps; ++i)
    for (int j = 0; j < kGridSteps; ++j)
      for (int k = 0; k < kGridSteps; ++k) {
        const float x = static_cast<float>(i) / kGridSteps + kGridOffset;
        const float y = static_cast<float>(j) / kGridSteps + kGridOffset;
        const float z = static_cast<float>(k) / kGridSteps + kGridOffset;
        group.FillSymmetricPositions(x, y, z, positions);
        const BoxSet holds = BoxesHoldingPoint(positions);
        for (int ix = 0; ix < kNbEdges; ++ix) accepted[ix] &= holds[ix];
      }

  // The smallest accepted box; among (nearly) equal volumes the last one
  // tried, so the one with the longest x edge, then the longest y edge.
  float bestVolume = 1;
  for (int ix = 0; ix < kNbEdges; ++ix)
    for (int iy = 0; iy < kNbEdges; ++iy)
      for (int iz = 0; iz < kNbEdges; ++iz) {
        const float volume = kEdges[ix] * kEdges[iy] * kEdges[iz];
        if (volume - kVolumeTolerance > bestVolume) break;
        if ((accepted[ix] >> (8 * iy + iz) & 1u) == 0) continue;
        mXmax = kEdges[ix];
        mYmax = kEdges[iy];
        mZmax = kEdges[iz];
        bestVolume = volume;
        break;
      }
}

}  // namespace Quillmar
