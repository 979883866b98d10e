#ifndef QUILLMAR_DIFFRACTION_PHASESUMS_H
#define QUILLMAR_DIFFRACTION_PHASESUMS_H

namespace Quillmar {

// The innermost loops of the structure factors: for one symmetric copy
// (x, y, z) of one component, with weight w, over reflections 0 .. n-1,
//   re[i] += w cos(2 pi (h x + k y + l z)),  im[i] += w sin(2 pi (h x + k y + l z)).
// With im null only the cosines are summed (a centrosymmetric group).

// To float precision. The phase is formed in turns and reduced to a quarter
// turn, where a short polynomial is accurate to a few units of the last place;
// the loop then has no branch and no library call and vectorises.
void AddPhaseTermsExact(const float* h, const float* k, const float* l, long n, float x, float y, float z, float w,
                        float* re, float* im);

// The Miller indices as the tabulated sums take them: each reduced modulo the
// table length into [-5000, 5000) (whole numbers, exact as floats), and the
// largest magnitude of ix, iy and iz up to which every table position
// h ix + k iy + l iz is formed exactly in single precision, which makes the
// tabulated sums as cheap as the exact ones. Larger positions are reduced
// modulo the table length first, and formed in integers if still too large.
struct TableIndices {
  const float* h = nullptr;
  const float* k = nullptr;
  const float* l = nullptr;
  long largestSinglePrecisionPosition = 0;
};

float ReduceIndexForTables(long index);
// For indices reduced as above.
long LargestSinglePrecisionPosition(const float* h, const float* k, const float* l, long n);

// With the tables' quantisation: the position cut to 1/10000 of the cell edge
// (ix = trunc(10000 x) and so on) and the phase to the table position
// (h ix + k iy + l iz) mod 10000, a true modulo for any indices and positions.
// Each term is the table's entry at that position, cos and sin of
// 2 pi position / 10000; it is evaluated, to float precision, by the
// polynomial of the exact sums rather than read, because a vectorised
// polynomial costs less than reading a table at scattered positions (by
// gathers or by single loads alike).
void AddPhaseTermsTabulated(const TableIndices& indices, long n, long ix, long iy, long iz, float w, float* re,
                            float* im);

}  // namespace Quillmar

#endif
