#ifndef QUILLMAR_DIFFRACTION_AGREEMENTSUMS_H
#define QUILLMAR_DIFFRACTION_AGREEMENTSUMS_H

#include <cmath>

namespace Quillmar {

// The sums behind the R factors and the closed-form scale fits of powder
// patterns and single-crystal data, over n terms of float data. Each term is
// formed in float; float lanes add a few terms each, and their sums are added
// in double lanes, reduced in a fixed order. A pattern of millions of points
// thus keeps the accuracy of its inputs (sums added one term at a time in float
// lose their third digit there), and every processor gives the same result.
// A null weight counts as 1 for every term.

// Two sums over the same terms, added sum by sum when the terms come in parts.
struct PairOfSums {
  double first = 0;
  double second = 0;
  PairOfSums& operator+=(const PairOfSums& other) {
    first += other.first;
    second += other.second;
    return *this;
  }
};

// Sum w (calc - obs)^2 and sum w obs^2: the numerator and denominator of R and Rw.
struct ResidualSums : PairOfSums {
  double Residual() const { return first; }
  double Observed() const { return second; }
  // sqrt(residual / observed); 0 when nothing is observed to compare with,
  // rather than 0/0.
  float RFactor() const { return second > 0 ? static_cast<float>(std::sqrt(first / second)) : 0.0f; }
};
ResidualSums SumResiduals(const float* calc, const float* obs, const float* weight, long n);

// Sum w x (y - g) and sum w x^2, the terms of a least-squares scale of x
// against y; a null g subtracts nothing.
struct ProjectionSums : PairOfSums {
  double Cross() const { return first; }
  double Square() const { return second; }
};
ProjectionSums SumProjections(const float* x, const float* y, const float* g, const float* weight, long n);

// out[i] = factor * in[i] and out[i] += factor * in[i], for i < n: the scaled
// sums and in-place corrections of a calculated pattern on the same path.
void SetScaled(float* out, const float* in, float factor, long n);
void AddScaled(float* out, const float* in, float factor, long n);

}  // namespace Quillmar

#endif
