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

// From the tables, with the position quantised to 1/10000 of the cell edge
// (ix = trunc(10000 x) and so on) and the phase to 1/10000 of a turn. The
// indices are given reduced modulo the table length (in [0, 10000)), and so are
// ix, iy, iz here: the table position is then the true modulo of
// h ix + k iy + l iz for any indices and positions.
void AddPhaseTermsTabulated(const int* h, const int* k, const int* l, long n, long ix, long iy, long iz, float w,
                            float* re, float* im);

}  // namespace Quillmar

#endif
