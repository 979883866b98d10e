#ifndef QUILLMAR_TESTS_POWDERDIRECTSUM_H
#define QUILLMAR_TESTS_POWDERDIRECTSUM_H

// A powder pattern summed directly, in double precision, from the formulas:
// every line of every reflection at its own corrected 2theta, its unit-area
// profile evaluated at each grid point over the whole grid. No profile table,
// window, grid-point arithmetic or grouping of the phase takes part.
#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/CrystVector.h"

namespace fixture {

struct DirectGrid {
  double tthMin, step;  // radians
  long nbPoint;
};

struct DirectCorrections {
  double zero = 0, displacement = 0, transparency = 0;  // radians
};

// One wavelength, or a tube whose K-alpha2 lies deltaLambda above K-alpha1
// with `ratio` of its intensity; `wavelength` is the mean the Bragg angles are
// computed with, lambda1 + deltaLambda x ratio / (1 + ratio).
struct DirectSpectrum {
  bool tube = false;
  double wavelength = 1.5406, deltaLambda = 0, ratio = 0;
};

// 0 Gaussian, 1 Lorentzian, 2 pseudo-Voigt; widths in radians^2.
struct DirectProfile {
  int type = 0;
  double u = 0, v = 0, w = 3e-6, eta0 = 0.5, eta1 = 0;
};

struct DirectReflection {
  double theta;  // Bragg angle at the mean wavelength
  double intensity;
};

inline double DirectProfileValue(const DirectProfile& p, double theta, double x) {
  const double pi = 3.14159265358979, ln2 = std::log(2.0);
  const double polynomial = p.u * theta * theta + p.v * theta + p.w;
  const double h = std::sqrt(polynomial > 1e-10 ? polynomial : 1e-10);
  const double gauss = 2 / h * std::sqrt(ln2 / pi) * std::exp(-4 * ln2 * x * x / (h * h));
  const double lorentz = 2 / (pi * h) / (1 + 4 * x * x / (h * h));
  if (p.type == 0) return gauss;
  if (p.type == 1) return lorentz;
  const double eta = p.eta0 + p.eta1 * 2 * theta;
  return (1 - eta) * gauss + eta * lorentz;
}

inline double DirectCorrected2Theta(const DirectCorrections& c, double tth) {
  return tth + c.zero + c.displacement / std::cos(tth / 2) + c.transparency * std::sin(tth);
}

inline std::vector<double> DirectPowderSum(const DirectGrid& grid, const DirectCorrections& corrections,
                                           const DirectSpectrum& spectrum, const DirectProfile& profile,
                                           const std::vector<DirectReflection>& reflections) {
  struct Line {
    double share, relativeWavelength;  // (lambda_line - lambda) / lambda
  };
  std::vector<Line> lines{{1, 0}};
  if (spectrum.tube) {
    const double r = spectrum.ratio, d = spectrum.deltaLambda / spectrum.wavelength;
    lines = {{1 / (1 + r), -d * r / (1 + r)}, {r / (1 + r), d / (1 + r)}};
  }
  std::vector<double> pattern(static_cast<size_t>(std::max(grid.nbPoint, 0L)), 0.0);
  for (const DirectReflection& reflection : reflections)
    for (const Line& line : lines) {
      // Bragg's law at the line's own wavelength.
      const double theta = std::asin((1 + line.relativeWavelength) * std::sin(reflection.theta));
      const double observed = DirectCorrected2Theta(corrections, 2 * theta);
      for (long i = 0; i < grid.nbPoint; ++i) {
        const double x = grid.tthMin + static_cast<double>(i) * grid.step - observed;
        pattern[static_cast<size_t>(i)] +=
            reflection.intensity * line.share * DirectProfileValue(profile, reflection.theta, x);
      }
    }
  return pattern;
}

// sqrt(sum (a - b)^2 / sum b^2): Rwp of a against b with equal weights.
inline double DirectRwp(const CrystVector<float>& a, const std::vector<double>& b) {
  double difference = 0, total = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double d = static_cast<double>(a(static_cast<long>(i))) - b[i];
    difference += d * d;
    total += b[i] * b[i];
  }
  return std::sqrt(difference / total);
}

}  // namespace fixture

#endif
