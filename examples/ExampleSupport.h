#ifndef QUILLMAR_EXAMPLES_EXAMPLESUPPORT_H
#define QUILLMAR_EXAMPLES_EXAMPLESUPPORT_H

// What every worked example needs: a repeatable random start, and distances
// in the cell to judge a solution by.
#include <cmath>

#include "crystal/Crystal.h"
#include "refinable/RandomGenerator.h"

namespace examples {

// The first random start of a process seeds the generator from the clock; that
// seeding is spent here, so that the run that follows depends on `seed` alone.
inline void SeedForARepeatableRun(const unsigned int seed) {
  Quillmar::SeedRandomFromClockOnFirstRandomStart();
  Quillmar::QuillmarSeedRandom(seed);
}

// Distance in Angstrom from fractional point p to the nearest lattice copy of q.
inline float CellDistance(const Quillmar::Crystal& crystal, float px, float py, float pz, float qx, float qy,
                          float qz) {
  float dx = px - qx, dy = py - qy, dz = pz - qz;
  dx -= std::round(dx), dy -= std::round(dy), dz -= std::round(dz);
  crystal.FractionalToCartesian(dx, dy, dz);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace examples

#endif
