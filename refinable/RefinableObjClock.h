#ifndef QUILLMAR_REFINABLE_REFINABLEOBJCLOCK_H
#define QUILLMAR_REFINABLE_REFINABLEOBJCLOCK_H

#include <cstdint>

namespace Quillmar {

// A change stamp. Every cached result and every changeable input carries one; a
// result is recomputed when an input's clock is newer than its own. Each click
// takes the next value of one process-wide master counter (one atomic step, so
// two threads never get the same value), hence a clock clicked later is always
// newer. The 64-bit value is kept as one word so that a reader on another thread
// never sees half of a click; its two 32-bit halves are the low and high words.
class RefinableObjClock {
 public:
  RefinableObjClock() = default;
  RefinableObjClock(const RefinableObjClock& other) : mValue(other.Load()) {}
  RefinableObjClock& operator=(const RefinableObjClock& other) {
    Store(other.Load());
    return *this;
  }

  void Click();
  // Older than any clicked clock: forces the recomputation of what it stamps.
  void Reset() { Store(0); }

  bool operator<(const RefinableObjClock& other) const { return Load() < other.Load(); }
  bool operator>(const RefinableObjClock& other) const { return Load() > other.Load(); }

  std::uint32_t GetLow() const { return static_cast<std::uint32_t>(Load()); }
  std::uint32_t GetHigh() const { return static_cast<std::uint32_t>(Load() >> 32); }

  // Moves the master counter forward to (high, low); never backwards. For tests
  // of the 32-bit wrap only.
  static void AdvanceMasterCounterTo(std::uint32_t high, std::uint32_t low);

 private:
  std::uint64_t Load() const;
  void Store(std::uint64_t value);

  alignas(8) std::uint64_t mValue = 0;
};

}  // namespace Quillmar

#endif
