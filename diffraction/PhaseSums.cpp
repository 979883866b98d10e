#include "diffraction/PhaseSums.h"

#include <bit>
#include <cmath>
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
// Adding 1.5 x 2^23 to a float of magnitude below 2^22 rounds it to the nearest
// integer, which the sum then holds in its lowest mantissa bits; subtracting it
// again gives that integer as a float. Both stay in the loop's vector registers.
constexpr float kRoundingShift = 12582912.0f;
// The table positions of a quarter turn.
constexpr int kQuarterTurn = kTrigTableSize / 4;
// With every reduced index at most this and every reduced position at most
// kTrigTableSize / 2 in magnitude, h ix + k iy + l iz and every partial sum of
// it stay below 2^24 (3 x 1118 x 5000 + kQuarterTurn < 2^24): whole numbers
// that single precision holds exactly, product and sum alike.
constexpr float kLargestSinglePrecisionIndex = 1118;

// sin and cos on [-pi/4, pi/4], minimax polynomials good to about 1e-7.
QUILLMAR_PHASE_LOOP float SinQuarter(float a, float a2) {
  return a + a * a2 * (-1.6666654611e-1f + a2 * (8.3321608736e-3f + a2 * -1.9515295891e-4f));
}
QUILLMAR_PHASE_LOOP float CosQuarter(float a2) {
  return 1.0f - 0.5f * a2 + a2 * a2 * (4.166664568298827e-2f + a2 * (-1.388731625493765e-3f + a2 * 2.443315711809948e-5f));
}

struct CosSin {
  float cos, sin;
};

// cos and sin of q pi/2 + a, for |a| up to a little beyond pi/4, with q given
// by its two lowest bits. Selected and negated by bit operations, so that the
// loop has no branch: cos(q pi/2 + a) is c, -s, -c, s and sin(q pi/2 + a) is
// s, c, -s, -c for quadrants 0 to 3.
QUILLMAR_PHASE_LOOP CosSin CosSinFromQuadrant(std::uint32_t quadrant, float a) {
  const float a2 = a * a;
  const std::uint32_t s = std::bit_cast<std::uint32_t>(SinQuarter(a, a2));
  const std::uint32_t c = std::bit_cast<std::uint32_t>(CosQuarter(a2));
  const std::uint32_t odd = 0u - (quadrant & 1u);
  const std::uint32_t cosSign = ((quadrant + 1u) & 2u) << 30;
  const std::uint32_t sinSign = (quadrant & 2u) << 30;
  return {std::bit_cast<float>(((c & ~odd) | (s & odd)) ^ cosSign),
          std::bit_cast<float>(((s & ~odd) | (c & odd)) ^ sinSign)};
}

// The phase h x + k y + l z counted in units of 1/kUnitsPerTurn of a turn:
// 1 for the exact sums; the table length for the tabulated ones, whose
// positions are whole numbers, so that the phase is the table position itself,
// formed exactly while it stays below 2^24. The nearest quarter turn is taken
// off, exactly as well, and what is left is evaluated.
template <bool kWithSines, int kUnitsPerTurn>
QUILLMAR_PHASE_LOOP void AddPhaseUnits(const float* __restrict h, const float* __restrict k, const float* __restrict l,
                                       long n, float x, float y, float z, float w, float* __restrict re,
                                       float* __restrict im) {
  for (long i = 0; i < n; ++i) {
    const float units = h[i] * x + k[i] * y + l[i] * z;
    const float shifted = units * (4.0f / kUnitsPerTurn) + kRoundingShift;
    const float quarters = shifted - kRoundingShift;
    const float a = (units - (kUnitsPerTurn / 4.0f) * quarters) * (kTwoPi / kUnitsPerTurn);
    const CosSin term = CosSinFromQuadrant(std::bit_cast<std::uint32_t>(shifted), a);
    re[i] += w * term.cos;
    if constexpr (kWithSines) im[i] += w * term.sin;
  }
}

// The table position for any reduced indices, in 32-bit integers (below
// 3 x 5000 x 5000 in magnitude); the quarter turn taken off is estimated in
// single precision, which may miss the nearest by one and leave a remainder a
// few positions beyond an eighth of a turn, where the polynomials still hold.
template <bool kWithSines>
QUILLMAR_PHASE_LOOP void AddTablePositionsInIntegers(const float* __restrict h, const float* __restrict k,
                                                     const float* __restrict l, long n, int x, int y, int z, float w,
                                                     float* __restrict re, float* __restrict im) {
  for (long i = 0; i < n; ++i) {
    const int position = static_cast<int>(h[i]) * x + static_cast<int>(k[i]) * y + static_cast<int>(l[i]) * z;
    const float shifted = static_cast<float>(position) * (4.0f / kTrigTableSize) + kRoundingShift;
    const int quarters = static_cast<int>(shifted - kRoundingShift);
    const float a = static_cast<float>(position - kQuarterTurn * quarters) * (kTwoPi / kTrigTableSize);
    const CosSin term = CosSinFromQuadrant(std::bit_cast<std::uint32_t>(shifted), a);
    re[i] += w * term.cos;
    if constexpr (kWithSines) im[i] += w * term.sin;
  }
}

// Into [-kTrigTableSize / 2, kTrigTableSize / 2).
long ReduceModTable(long value) {
  const long half = kTrigTableSize / 2;
  const long r = value % kTrigTableSize;  // within (-kTrigTableSize, kTrigTableSize)
  return (r + kTrigTableSize + half) % kTrigTableSize - half;
}

}  // namespace

float ReduceIndexForTables(long index) { return static_cast<float>(ReduceModTable(index)); }

bool AreTablePositionsExactInSinglePrecision(const float* h, const float* k, const float* l, long n) {
  for (long i = 0; i < n; ++i)
    if (std::fabs(h[i]) > kLargestSinglePrecisionIndex || std::fabs(k[i]) > kLargestSinglePrecisionIndex ||
        std::fabs(l[i]) > kLargestSinglePrecisionIndex)
      return false;
  return true;
}

QUILLMAR_PHASE_ENTRY void AddPhaseTermsExact(const float* h, const float* k, const float* l, long n, float x, float y,
                                             float z, float w, float* re, float* im) {
  if (im != nullptr)
    AddPhaseUnits<true, 1>(h, k, l, n, x, y, z, w, re, im);
  else
    AddPhaseUnits<false, 1>(h, k, l, n, x, y, z, w, re, nullptr);
}

QUILLMAR_PHASE_ENTRY void AddPhaseTermsTabulated(const TableIndices& indices, long n, long ix, long iy, long iz,
                                                 float w, float* re, float* im) {
  const int x = static_cast<int>(ReduceModTable(ix)), y = static_cast<int>(ReduceModTable(iy)),
            z = static_cast<int>(ReduceModTable(iz));
  const float *h = indices.h, *k = indices.k, *l = indices.l;
  if (indices.formedInSinglePrecision) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    if (im != nullptr)
      AddPhaseUnits<true, kTrigTableSize>(h, k, l, n, fx, fy, fz, w, re, im);
    else
      AddPhaseUnits<false, kTrigTableSize>(h, k, l, n, fx, fy, fz, w, re, nullptr);
  } else if (im != nullptr) {
    AddTablePositionsInIntegers<true>(h, k, l, n, x, y, z, w, re, im);
  } else {
    AddTablePositionsInIntegers<false>(h, k, l, n, x, y, z, w, re, nullptr);
  }
}

}  // namespace Quillmar
