#include "diffraction/AgreementSums.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "diffraction/ProcessorVariants.h"

// These loops run over every point of a pattern after every trial. They ask for
// the full optimiser and are built for the baseline processor and for one with
// AVX2, chosen at load time. The sums are written in explicit vectors of eight,
// so that both builds add the same terms in the same lanes and order; products
// are never fused with the following addition, so that both round alike.
#define QUILLMAR_SUM_LOOP __attribute__((optimize("O3", "fp-contract=off"), always_inline)) inline
#define QUILLMAR_SUM_ENTRY \
  __attribute__((optimize("O3", "fp-contract=off"), QUILLMAR_PROCESSOR_VARIANTS("arch=x86-64-v3", "default")))

// The vector helpers below are always inlined: no vector crosses a call, so
// the warning that passing one changes with the processor does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Quillmar {

namespace {

typedef float Floats8 __attribute__((vector_size(32)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));

// Points per step: two vectors of eight, each with its own accumulators, so
// that the additions of one step do not wait for each other.
constexpr long kVector = 8;
constexpr long kStep = 2 * kVector;
// Each float lane adds the terms of this many steps, then hands its sum to a
// double lane: every float sum holds a few terms, its error a few units of the
// last place, whatever the number of points.
constexpr long kStepsPerRun = 8;

QUILLMAR_SUM_LOOP Floats8 Load(const float* p) {
  Floats8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The double lanes of one sum: the two halves of each of the two float vectors.
struct DoubleLanes {
  Doubles4 quarter[4] = {};

  QUILLMAR_SUM_LOOP void Add(const Floats8 (&run)[2]) {
    for (int half = 0; half < 2; ++half) {
      quarter[2 * half] += __builtin_convertvector(__builtin_shufflevector(run[half], run[half], 0, 1, 2, 3), Doubles4);
      quarter[2 * half + 1] +=
          __builtin_convertvector(__builtin_shufflevector(run[half], run[half], 4, 5, 6, 7), Doubles4);
    }
  }
  QUILLMAR_SUM_LOOP double Sum() const {
    const Doubles4 v = (quarter[0] + quarter[1]) + (quarter[2] + quarter[3]);
    return (v[0] + v[2]) + (v[1] + v[3]);
  }
};

// The two sums of R: inputs calc, obs and, when weighted, the weight.
template <bool kWeighted>
struct ResidualTerms {
  static constexpr int kNbInput = kWeighted ? 3 : 2;
  QUILLMAR_SUM_LOOP static void Add(const Floats8* v, Floats8& residual, Floats8& observed) {
    const Floats8 d = v[0] - v[1];
    if constexpr (kWeighted) {
      residual += v[2] * d * d;
      observed += v[2] * v[1] * v[1];
    } else {
      residual += d * d;
      observed += v[1] * v[1];
    }
  }
};

// The two sums of a scale fit: inputs x, y, then g when subtracted, then the
// weight when weighted.
template <bool kWeighted, bool kSubtracted>
struct ProjectionTerms {
  static constexpr int kNbInput = 2 + kWeighted + kSubtracted;
  QUILLMAR_SUM_LOOP static void Add(const Floats8* v, Floats8& cross, Floats8& square) {
    Floats8 wx = v[0];
    if constexpr (kWeighted) wx *= v[kNbInput - 1];
    Floats8 target = v[1];
    if constexpr (kSubtracted) target -= v[2];
    cross += wx * target;
    square += wx * v[0];
  }
};

// Adds the terms of the step of points first .. first + kStep - 1 to `run`.
template <class Terms>
QUILLMAR_SUM_LOOP void AddStep(const float* const* inputs, const long first, Floats8 (&run)[2][2]) {
  Floats8 v[Terms::kNbInput];
  for (int half = 0; half < 2; ++half) {
    for (int k = 0; k < Terms::kNbInput; ++k) v[k] = Load(inputs[k] + first + kVector * half);
    Terms::Add(v, run[0][half], run[1][half]);
  }
}

// Both sums of Terms over n points of the inputs. The points after the last
// whole step are copied into a step padded with zeros, whose terms are 0.
template <class Terms>
QUILLMAR_SUM_LOOP void SumTerms(const float* const* inputs, const long n, double& first, double& second) {
  DoubleLanes total[2];
  for (long i = 0; i < n;) {
    Floats8 run[2][2] = {};
    const long runEnd = std::min(n, i + kStep * kStepsPerRun);
    for (; i + kStep <= runEnd; i += kStep) AddStep<Terms>(inputs, i, run);
    if (i < runEnd) {
      float padded[Terms::kNbInput][kStep] = {};
      const float* paddedInputs[Terms::kNbInput];
      for (int k = 0; k < Terms::kNbInput; ++k) {
        std::memcpy(padded[k], inputs[k] + i, sizeof(float) * static_cast<std::size_t>(runEnd - i));
        paddedInputs[k] = padded[k];
      }
      AddStep<Terms>(paddedInputs, 0, run);
      i = runEnd;
    }
    for (int sum = 0; sum < 2; ++sum) total[sum].Add(run[sum]);
  }
  first = total[0].Sum();
  second = total[1].Sum();
}

}  // namespace

QUILLMAR_SUM_ENTRY ResidualSums SumResiduals(const float* calc, const float* obs, const float* weight, long n) {
  ResidualSums sums;
  const float* const inputs[] = {calc, obs, weight};
  if (weight != nullptr)
    SumTerms<ResidualTerms<true>>(inputs, n, sums.first, sums.second);
  else
    SumTerms<ResidualTerms<false>>(inputs, n, sums.first, sums.second);
  return sums;
}

QUILLMAR_SUM_ENTRY ProjectionSums SumProjections(const float* x, const float* y, const float* g, const float* weight,
                                                 long n) {
  ProjectionSums sums;
  const float* const subtracted[] = {x, y, g, weight};
  const float* const plain[] = {x, y, weight};
  if (g != nullptr) {
    if (weight != nullptr)
      SumTerms<ProjectionTerms<true, true>>(subtracted, n, sums.first, sums.second);
    else
      SumTerms<ProjectionTerms<false, true>>(subtracted, n, sums.first, sums.second);
  } else {
    if (weight != nullptr)
      SumTerms<ProjectionTerms<true, false>>(plain, n, sums.first, sums.second);
    else
      SumTerms<ProjectionTerms<false, false>>(plain, n, sums.first, sums.second);
  }
  return sums;
}

QUILLMAR_SUM_ENTRY void SetScaled(float* __restrict out, const float* __restrict in, float factor, long n) {
  for (long i = 0; i < n; ++i) out[i] = factor * in[i];
}

QUILLMAR_SUM_ENTRY void AddScaled(float* __restrict out, const float* __restrict in, float factor, long n) {
  for (long i = 0; i < n; ++i) out[i] += factor * in[i];
}

}  // namespace Quillmar
