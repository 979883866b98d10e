#include "diffraction/PhaseSums.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "diffraction/ProcessorVariants.h"
#include "diffraction/TabulatedTrigonometry.h"

// These loops carry the whole cost of a trial. They are written to vectorise;
// the default optimisation level vectorises only loops that need no scalar
// remainder, so they ask for the full vectoriser, and are built three times:
// for the baseline processor, for one with AVX2 and FMA, and for one with
// AVX-512 (about 1.5 times faster again), chosen at load time.
#define QUILLMAR_PHASE_LOOP __attribute__((optimize("O3"), always_inline)) inline
#define QUILLMAR_PHASE_ENTRY \
  __attribute__((optimize("O3"), QUILLMAR_PROCESSOR_VARIANTS("arch=x86-64-v4", "arch=x86-64-v3", "default")))

namespace Quillmar {

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Adding 1.5 x 2^23 to a float of magnitude below 2^22 rounds it to the nearest
// integer, which the sum then holds in its lowest mantissa bits; subtracting it
// again gives that integer as a float. Both stay in the loop's vector registers.
constexpr float kRoundingShift = 12582912.0f;
// The table positions of a quarter turn.
constexpr int kQuarterTurn = kTrigTableSize / 4;
// Table positions below this in magnitude are whole numbers that single
// precision holds exactly, with room for the quarter turn taken off.
constexpr long kSinglePrecisionLimit = (1L << 24) - (1L << 11);

// sin and cos on [-pi/4, pi/4] (and a little beyond), minimax polynomials good
// to about 1e-7.
QUILLMAR_PHASE_LOOP float SinQuarter(float a, float a2) {
  return a + a * a2 * (-1.6666654611e-1f + a2 * (8.3321608736e-3f + a2 * -1.9515295891e-4f));
}
QUILLMAR_PHASE_LOOP float CosQuarter(float a2) {
  return 1.0f + a2 * (-0.5f + a2 * (4.166664568298827e-2f + a2 * (-1.388731625493765e-3f + a2 * 2.443315711809948e-5f)));
}

struct CosSin {
  float cos, sin;
};

// cos and sin of q pi/2 + a, with q given by its two lowest bits: c, -s, -c, s
// and s, c, -s, -c for quadrants 0 to 3. Selected and negated by shifts and
// bit operations, with a single constant, so that the loop has no branch and
// its constants stay in registers.
QUILLMAR_PHASE_LOOP CosSin CosSinFromQuadrant(std::uint32_t quadrant, float a) {
  constexpr std::uint32_t kSignBit = 0x80000000u;
  const float a2 = a * a;
  const std::uint32_t s = std::bit_cast<std::uint32_t>(SinQuarter(a, a2));
  const std::uint32_t c = std::bit_cast<std::uint32_t>(CosQuarter(a2));
  // All ones in odd quadrants, where sine and cosine trade places.
  const std::uint32_t odd = static_cast<std::uint32_t>(static_cast<std::int32_t>(quadrant << 31) >> 31);
  const std::uint32_t swap = (c ^ s) & odd;
  const std::uint32_t cosSign = ((quadrant << 31) ^ (quadrant << 30)) & kSignBit;  // quadrants 1 and 2
  const std::uint32_t sinSign = (quadrant << 30) & kSignBit;                       // quadrants 2 and 3
  return {std::bit_cast<float>(c ^ swap ^ cosSign), std::bit_cast<float>(s ^ swap ^ sinSign)};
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
QUILLMAR_PHASE_LOOP void AddIntegerTablePositions(const float* __restrict h, const float* __restrict k,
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

// Into [-kTrigTableSize / 2, kTrigTableSize / 2). Without branches, which
// positions falling on either side at random would mispredict: the sign of a
// difference, spread over all bits by the arithmetic shift, masks the step.
long ReduceModTable(long value) {
  constexpr long kHalf = kTrigTableSize / 2;
  long r = value % kTrigTableSize;          // within (-kTrigTableSize, kTrigTableSize)
  r += (r >> 63) & kTrigTableSize;          // within [0, kTrigTableSize)
  r -= ((kHalf - 1 - r) >> 63) & kTrigTableSize;  // a step down from kHalf on
  return r;
}

bool AreWithin(long bound, long x, long y, long z) {
  return x <= bound && x >= -bound && y <= bound && y >= -bound && z <= bound && z >= -bound;
}

QUILLMAR_PHASE_ENTRY void AddTablePositionsInIntegers(const TableIndices& indices, long n, int x, int y, int z,
                                                      float w, float* re, float* im) {
  if (im != nullptr)
    AddIntegerTablePositions<true>(indices.h, indices.k, indices.l, n, x, y, z, w, re, im);
  else
    AddIntegerTablePositions<false>(indices.h, indices.k, indices.l, n, x, y, z, w, re, nullptr);
}

}  // namespace

float ReduceIndexForTables(long index) { return static_cast<float>(ReduceModTable(index)); }

long LargestSinglePrecisionPosition(const float* h, const float* k, const float* l, long n) {
  float largestSum = 0;
  for (long i = 0; i < n; ++i) largestSum = std::max(largestSum, std::fabs(h[i]) + std::fabs(k[i]) + std::fabs(l[i]));
  if (largestSum == 0) return std::numeric_limits<long>::max();
  return static_cast<long>(static_cast<double>(kSinglePrecisionLimit) / largestSum);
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
  const long bound = indices.largestSinglePrecisionPosition;
  if (!AreWithin(bound, ix, iy, iz)) {
    // The same table positions, from smaller numbers.
    ix = ReduceModTable(ix), iy = ReduceModTable(iy), iz = ReduceModTable(iz);
    if (!AreWithin(bound, ix, iy, iz)) {
      AddTablePositionsInIntegers(indices, n, static_cast<int>(ix), static_cast<int>(iy), static_cast<int>(iz), w, re,
                                  im);
      return;
    }
  }
  const float x = static_cast<float>(ix), y = static_cast<float>(iy), z = static_cast<float>(iz);
  if (im != nullptr)
    AddPhaseUnits<true, kTrigTableSize>(indices.h, indices.k, indices.l, n, x, y, z, w, re, im);
  else
    AddPhaseUnits<false, kTrigTableSize>(indices.h, indices.k, indices.l, n, x, y, z, w, re, nullptr);
}

}  // namespace Quillmar
