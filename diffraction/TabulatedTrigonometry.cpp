/*
 * Computes cosine and sine tables over one full turn at the first request and hands out pointers
 * to them. Both accessors go through the same std::call_once, so a concurrent caller waits until
 * both tables are complete.
 */
#include "diffraction/TabulatedTrigonometry.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>

namespace Quillmar {

namespace {

float gCosTable[kTrigTableSize];
float gSinTable[kTrigTableSize];
std::once_flag gTrigTablesOnce;
std::atomic<bool> gTrigTablesBuilt{false};

void BuildTables() {
  std::cout << "Init tabulated sin and cosine functions." << std::endl;
  // 1591.5494 = kTrigTableSize / 2 pi, as a float.
  for (float v = 0; v < kTrigTableSize; v += 1) gCosTable[static_cast<int>(v)] = std::cos(v / 1591.5494f);
  for (float v = 0; v < kTrigTableSize; v += 1) gSinTable[static_cast<int>(v)] = std::sin(v / 1591.5494f);
  gTrigTablesBuilt.store(true, std::memory_order_release);
}

void EnsureBuilt() { std::call_once(gTrigTablesOnce, BuildTables); }

}  // namespace

const float* TabulatedCosines() {
  EnsureBuilt();
  return gCosTable;
}

const float* TabulatedSines() {
  EnsureBuilt();
  return gSinTable;
}

// Only asks and does not build; a true answer also makes the finished entries visible to the
// asking thread.
bool AreTrigTablesBuilt() { return gTrigTablesBuilt.load(std::memory_order_acquire); }

}  // namespace Quillmar
