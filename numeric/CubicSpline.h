#ifndef QUILLMAR_NUMERIC_CUBICSPLINE_H
#define QUILLMAR_NUMERIC_CUBICSPLINE_H

#include "numeric/CrystVector.h"

// A clamped cubic spline through points (x, y) with strictly increasing x and
// the first derivative prescribed at both ends. The anti-bump cost turns
// interatomic distances into penalties with one. Outside [x0, xn-1] the value is
// held at the end value, never extrapolated.
//
// The spline is immutable: to change the points, build a new one.
class CubicSpline {
 public:
  // Throws Quillmar::QuillmarException for fewer than two points, for x and y
  // of different lengths and for abscissae that do not strictly increase.
  CubicSpline(const CrystVector<float>& x, const CrystVector<float>& y, const float yp0, const float ypn);

  float operator()(const float x) const;

 private:
  void ComputeSecondDerivatives(const float yp0, const float ypn);

  CrystVector<float> mX;
  CrystVector<float> mY;
  // The second derivative of the spline at each point.
  CrystVector<float> mYsecond;
};

#endif
