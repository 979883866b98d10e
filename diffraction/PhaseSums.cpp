#include "diffraction/PhaseSums.h"

#include <bit>
#include <cstdint>

#include "diffraction/TabulatedTrigonometry.h"

// These loops carry the whole cost of a trial. They are written to vectorise;
// the default optimisation level vectorises only loops that need no scalar
// remainder, so they ask for the full vectoriser, and are built twice: for the
// baseline processor and for one with AVX2 and FMA, chosen at load time.
#define QUILLMAR_PHASE_LOOP __attribute__((optimize("O3"), always_inline)) inline
#define QUILLMAR_PHASE_ENTRY __attribute__((optimize("O3"), target_clones("arch=x86-64-v3", "default")))

namespace Quillmar {

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Adding and subtracting 1.5 x 2^23 rounds a float of magnitude below 2^22 to
// the nearest integer, in the loop's own vector registers.
constexpr float kRoundingShift = 12582912.0f;

// sin and cos on [-pi/4, pi/4], minimax polynomials good to about 1e-7.
QUILLMAR_PHASE_LOOP float SinQuarter(float a, float a2) {
  return a + a * a2 * (-1.6666654611e-1f + a2 * (8.3321608736e-3f + a2 * -1.9515295891e-4f));
}
QUILLMAR_PHASE_LOOP float CosQuarter(float a2) {
  return 1.0f - 0.5f * a2 + a2 * a2 * (4.166664568298827e-2f + a2 * (-1.388731625493765e-3f + a2 * 2.443315711809948e-5f));
}

template <bool kWithSines>
QUILLMAR_PHASE_LOOP void AddExact(const float* __restrict h, const float* __restrict k, const float* __restrict l, long n, float x,
              float y, float z, float w, float* __restrict re, float* __restrict im) {
  for (long i = 0; i < n; ++i) {
    const float turns = h[i] * x + k[i] * y + l[i] * z;
    // The nearest quarter turn q/4, and the angle a left over, |a| <= pi/4.
    const float q = (4.0f * turns + kRoundingShift) - kRoundingShift;
    const float a = (turns - 0.25f * q) * kTwoPi;
    const float a2 = a * a;
    const std::uint32_t s = std::bit_cast<std::uint32_t>(SinQuarter(a, a2));
    const std::uint32_t c = std::bit_cast<std::uint32_t>(CosQuarter(a2));
    // Selected and negated by bit operations, so that the loop has no branch:
    // cos(q pi/2 + a) is c, -s, -c, s and sin(q pi/2 + a) is s, c, -s, -c for
    // quadrants 0 to 3.
    const std::uint32_t quadrant = static_cast<std::uint32_t>(static_cast<int>(q));
    const std::uint32_t odd = 0u - (quadrant & 1u);
    const std::uint32_t cosSign = ((quadrant + 1u) & 2u) << 30;
    re[i] += w * std::bit_cast<float>(((c & ~odd) | (s & odd)) ^ cosSign);
    if constexpr (kWithSines) {
      const std::uint32_t sinSign = (quadrant & 2u) << 30;
      im[i] += w * std::bit_cast<float>(((s & ~odd) | (c & odd)) ^ sinSign);
    }
  }
}

template <bool kWithSines>
QUILLMAR_PHASE_LOOP void AddTabulated(const int* __restrict h, const int* __restrict k, const int* __restrict l, long n,
                                      std::uint32_t ix, std::uint32_t iy, std::uint32_t iz, float w,
                                      const float* __restrict cosines, const float* __restrict sines,
                                      float* __restrict re, float* __restrict im) {
  for (long i = 0; i < n; ++i) {
    // Each product is below 10^8 and the sum below 2^32.
    const std::uint32_t phase =
        (static_cast<std::uint32_t>(h[i]) * ix + static_cast<std::uint32_t>(k[i]) * iy +
         static_cast<std::uint32_t>(l[i]) * iz) %
        kTrigTableSize;
    re[i] += w * cosines[phase];
    if constexpr (kWithSines) im[i] += w * sines[phase];
  }
}

std::uint32_t ReduceModTable(long value) {
  return static_cast<std::uint32_t>(((value % kTrigTableSize) + kTrigTableSize) % kTrigTableSize);
}

}  // namespace

QUILLMAR_PHASE_ENTRY void AddPhaseTermsExact(const float* h, const float* k, const float* l, long n, float x, float y, float z, float w,
                        float* re, float* im) {
  if (im != nullptr)
    AddExact<true>(h, k, l, n, x, y, z, w, re, im);
  else
    AddExact<false>(h, k, l, n, x, y, z, w, re, nullptr);
}

QUILLMAR_PHASE_ENTRY void AddPhaseTermsTabulated(const int* h, const int* k, const int* l, long n, long ix, long iy, long iz, float w,
                            float* re, float* im) {
  const std::uint32_t x = ReduceModTable(ix), y = ReduceModTable(iy), z = ReduceModTable(iz);
  const float* cosines = TabulatedCosines();
  const float* sines = TabulatedSines();
  if (im != nullptr)
    AddTabulated<true>(h, k, l, n, x, y, z, w, cosines, sines, re, im);
  else
    AddTabulated<false>(h, k, l, n, x, y, z, w, cosines, sines, re, nullptr);
}

}  // namespace Quillmar
