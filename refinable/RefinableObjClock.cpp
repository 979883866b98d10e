/*
 * Draws change stamps from one shared atomic counter and keeps each in its clock as a single word.
 */
#include "refinable/RefinableObjClock.h"

#include <atomic>

namespace Quillmar {

namespace {
std::atomic<std::uint64_t> gMasterCounter{0};
}

void RefinableObjClock::Click() { Store(gMasterCounter.fetch_add(1) + 1); }

void RefinableObjClock::AdvanceMasterCounterTo(std::uint32_t high, std::uint32_t low) {
  const std::uint64_t target = (static_cast<std::uint64_t>(high) << 32) | low;
  std::uint64_t current = gMasterCounter.load();
  // A failed exchange reloads `current`, so the loop also ends when another thread has moved the
  // counter to the target or past it.
  while (current < target && !gMasterCounter.compare_exchange_weak(current, target)) {
  }
}

std::uint64_t RefinableObjClock::Load() const {
  return std::atomic_ref<const std::uint64_t>(mValue).load(std::memory_order_relaxed);
}

void RefinableObjClock::Store(std::uint64_t value) {
  std::atomic_ref<std::uint64_t>(mValue).store(value, std::memory_order_relaxed);
}

}  // namespace Quillmar
