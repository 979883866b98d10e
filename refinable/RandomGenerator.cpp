/*
 * Advances one 32-bit state shared by all threads and turns it into integers or floats. Seeding
 * overwrites that state, either with a given value or with one made from the local clock. A
 * one-shot flag decides which random start seeds from the clock, and an installed test source
 * bypasses the state altogether.
 */
#include "refinable/RandomGenerator.h"

#include <atomic>
#include <cstdint>
#include <ctime>

namespace Quillmar {

namespace {

// State of the linear congruential recurrence; 1 is the classic unseeded start.
std::atomic<std::uint32_t> gState{1};
std::atomic<bool> gSeedingMark{true};
std::atomic<RandomDrawSource> gTestDrawSource{nullptr};

std::uint32_t NextState(std::uint32_t state) { return state * 1103515245u + 12345u; }

}  // namespace

int QuillmarRand() {
  if (const RandomDrawSource source = gTestDrawSource.load(std::memory_order_relaxed)) return source();
  std::uint32_t state = gState.load(std::memory_order_relaxed);
  // When another thread has moved the state meanwhile, the failed exchange reloads it and next is
  // recomputed, so two draws never share one step.
  std::uint32_t next = NextState(state);
  while (!gState.compare_exchange_weak(state, next, std::memory_order_relaxed)) next = NextState(state);
  // The low 16 bits are dropped: from state 1, next is 1103527590 and the draw is 16838.
  return static_cast<int>((next / 65536u) % 32768u);
}

void QuillmarSeedRandom(unsigned int seed) { gState.store(seed, std::memory_order_relaxed); }

float QuillmarUniformRandom() { return static_cast<float>(QuillmarRand()) * (1.0f / static_cast<float>(QUILLMAR_RAND_MAX)); }

unsigned int SeedFromLocalClock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<unsigned int>(local.tm_min * 60 + local.tm_sec);
}

void QuillmarSeedRandomFromClock() { QuillmarSeedRandom(SeedFromLocalClock()); }

bool SeedRandomFromClockOnFirstRandomStart() {
  if (!gSeedingMark.exchange(false)) return false;
  QuillmarSeedRandomFromClock();
  return true;
}

void QuillmarSeedRandomForRepeatableRun(unsigned int seed) {
  SeedRandomFromClockOnFirstRandomStart();
  QuillmarSeedRandom(seed);
}

void ReplaceRandomDrawSourceForTests(RandomDrawSource source) { gTestDrawSource.store(source); }

void RestoreRandomDrawSource() { gTestDrawSource.store(nullptr); }

}  // namespace Quillmar
