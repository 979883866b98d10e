#include "diffraction/PhaseSums.h"

#include <cstdint>

#include "diffraction/TabulatedTrigonometry.h"

namespace Quillmar {

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Adding and subtracting 1.5 x 2^23 rounds a float of magnitude below 2^22 to
// the nearest integer, in the loop's own vector registers.
constexpr float kRoundingShift = 12582912.0f;

// sin and cos on [-pi/4, pi/4], minimax polynomials good to about 1e-7.
inline float SinQuarter(float a, float a2) {
  return a + a * a2 * (-1.6666654611e-1f + a2 * (8.3321608736e-3f + a2 * -1.9515295891e-4f));
}
inline float CosQuarter(float a2) {
  return 1.0f - 0.5f * a2 + a2 * a2 * (4.166664568298827e-2f + a2 * (-1.388731625493765e-3f + a2 * 2.443315711809948e-5f));
}

template <bool kWithSines>
void AddExact(const float* __restrict h, const float* __restrict k, const float* __restrict l, long n, float x,
              float y, float z, float w, float* __restrict re, float* __restrict im) {
  for (long i = 0; i < n; ++i) {
    const float turns = h[i] * x + k[i] * y + l[i] * z;
    // The nearest quarter turn q/4, and the angle a left over, |a| <= pi/4.
    const float q = (4.0f * turns + kRoundingShift) - kRoundingShift;
    const int quadrant = static_cast<int>(q);
    const float a = (turns - 0.25f * q) * kTwoPi;
    const float a2 = a * a;
    const float s = SinQuarter(a, a2), c = CosQuarter(a2);
    // cos(q pi/2 + a): quadrants 0..3 give c, -s, -c, s.
    const bool odd = (quadrant & 1) != 0;
    const float cosSign = ((quadrant + 1) & 2) != 0 ? -1.0f : 1.0f;
    re[i] += w * cosSign * (odd ? s : c);
    if constexpr (kWithSines) {
      // sin(q pi/2 + a): s, c, -s, -c.
      const float sinSign = (quadrant & 2) != 0 ? -1.0f : 1.0f;
      im[i] += w * sinSign * (odd ? c : s);
    }
  }
}

template <bool kWithSines>
void AddTabulated(const int* __restrict h, const int* __restrict k, const int* __restrict l, long n, std::uint32_t ix,
                  std::uint32_t iy, std::uint32_t iz, float w, float* __restrict re, float* __restrict im) {
  const float* cosines = TabulatedCosines();
  const float* sines = TabulatedSines();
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

void AddPhaseTermsExact(const float* h, const float* k, const float* l, long n, float x, float y, float z, float w,
                        float* re, float* im) {
  if (im != nullptr)
    AddExact<true>(h, k, l, n, x, y, z, w, re, im);
  else
    AddExact<false>(h, k, l, n, x, y, z, w, re, nullptr);
}

void AddPhaseTermsTabulated(const int* h, const int* k, const int* l, long n, long ix, long iy, long iz, float w,
                            float* re, float* im) {
  const std::uint32_t x = ReduceModTable(ix), y = ReduceModTable(iy), z = ReduceModTable(iz);
  if (im != nullptr)
    AddTabulated<true>(h, k, l, n, x, y, z, w, re, im);
  else
    AddTabulated<false>(h, k, l, n, x, y, z, w, re, nullptr);
}

}  // namespace Quillmar
