/*
 * Builds a cubic interpolant once, then evaluates it as often as needed. The constructor checks
 * the points and solves for the second derivative at each of them; evaluation finds the interval
 * holding x and blends its two end values and end curvatures.
 */
#include "numeric/CubicSpline.h"

#include "refinable/QuillmarException.h"

namespace {

void CheckPoints(const CrystVector<float>& x, const CrystVector<float>& y) {
  if (x.GetSize() < 2) throw Quillmar::QuillmarException("CubicSpline::CubicSpline(): at least two points are needed");
  if (x.GetSize() != y.GetSize())
    throw Quillmar::QuillmarException("CubicSpline::CubicSpline(): x and y have different lengths");
  // The negated test also rejects a NaN abscissa; equal neighbours would make the slopes divide by
  // zero.
  for (long i = 1; i < x.GetSize(); ++i)
    if (!(x(i) > x(i - 1)))
      throw Quillmar::QuillmarException("CubicSpline::CubicSpline(): the abscissae do not strictly increase");
}

}  // namespace

CubicSpline::CubicSpline(const CrystVector<float>& x, const CrystVector<float>& y, const float yp0, const float ypn)
    : mX(x), mY(y), mYsecond(x.GetSize()) {
  CheckPoints(x, y);
  ComputeSecondDerivatives(yp0, ypn);
}

// The tridiagonal system of the clamped spline, solved by one sweep down
// (y2 holds the decomposition, u the right-hand side) and one back up.
void CubicSpline::ComputeSecondDerivatives(const float yp0, const float ypn) {
  const long n = mX.GetSize();
  const CrystVector<float>& x = mX;
  const CrystVector<float>& y = mY;
  CrystVector<float>& y2 = mYsecond;
  CrystVector<float> u(n);

  y2(0) = -0.5f;
  u(0) = (3 / (x(1) - x(0))) * ((y(1) - y(0)) / (x(1) - x(0)) - yp0);
  for (long i = 1; i < n - 1; ++i) {
    const float sig = (x(i) - x(i - 1)) / (x(i + 1) - x(i - 1));
    const float p = sig * y2(i - 1) + 2;
    y2(i) = (sig - 1) / p;
    const float slopeChange = (y(i + 1) - y(i)) / (x(i + 1) - x(i)) - (y(i) - y(i - 1)) / (x(i) - x(i - 1));
    u(i) = (6 * slopeChange / (x(i + 1) - x(i - 1)) - sig * u(i - 1)) / p;
  }
  const float un = (3 / (x(n - 1) - x(n - 2))) * (ypn - (y(n - 1) - y(n - 2)) / (x(n - 1) - x(n - 2)));
  y2(n - 1) = (un - 0.5f * u(n - 2)) / (0.5f * y2(n - 2) + 1);
  // Each value needs the one after it, hence the downward order. For points (0, 0) and (1, 1) with
  // both end slopes 0, u(0) is 3 and un is -3, so y2(1) is -4.5 / 0.75 = -6 and y2(0) becomes -0.5
  // * -6 + 3 = 6.
  for (long k = n - 2; k >= 0; --k) y2(k) = y2(k) * y2(k + 1) + u(k);
}

float CubicSpline::operator()(const float x) const {
  const long n = mX.GetSize();
  if (x < mX(0)) return mY(0);
  // A linear search from the first point: the splines in use have a handful.
  for (long i = 0; i < n - 1; ++i) {
    // A NaN fails every comparison, so it passes all intervals and gets the last y.
    if (!(x < mX(i + 1))) continue;
    const float h = mX(i + 1) - mX(i);
    const float a = (mX(i + 1) - x) / h;
    const float b = 1 - a;
    const float curvatureA = h * h * (a * a * a - a) / 6;
    const float curvatureB = h * h * (b * b * b - b) / 6;
    return a * mY(i) + b * mY(i + 1) + mYsecond(i) * curvatureA + mYsecond(i + 1) * curvatureB;
  }
  return mY(n - 1);
}
