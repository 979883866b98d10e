/*
 * Does exact integer arithmetic on symmetry operations, each a row-major 3x3 rotation with a
 * translation in twelfths of the cell. Multiply composes two operations from the rotation helpers,
 * and GenerateGroup repeats it until the generators yield nothing new. CanonicalOperationSet gives
 * a list one sorted form without duplicates, so that two groups can be compared directly.
 */
#include "crystal/SeitzMatrix.h"

#include <algorithm>

namespace Quillmar {

int ReduceTwelfths(const int t) {
  // The remainder takes the sign of t, so a negative one needs a whole cell added: -3 stays -3
  // here and becomes 9.
  const int r = t % kTwelfths;
  return r < 0 ? r + kTwelfths : r;
}

Translation ReduceTranslation(const Translation& t) {
  return {ReduceTwelfths(t[0]), ReduceTwelfths(t[1]), ReduceTwelfths(t[2])};
}

Rotation MultiplyRotations(const Rotation& a, const Rotation& b) {
  Rotation product{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) product[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return product;
}

Translation RotateTranslation(const Rotation& r, const Translation& t) {
  Translation rotated{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) rotated[i] += r[3 * i + k] * t[k];
  return rotated;
}

Rotation NegateRotation(const Rotation& r) {
  Rotation negated{};
  for (int i = 0; i < 9; ++i) negated[i] = -r[i];
  return negated;
}

int Determinant(const Rotation& r) {
  return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
         r[2] * (r[3] * r[7] - r[4] * r[6]);
}

SeitzMatrix Multiply(const SeitzMatrix& a, const SeitzMatrix& b) {
  SeitzMatrix product;
  product.rotation = MultiplyRotations(a.rotation, b.rotation);
  // b acts first: a(b(x)) = Ra·Rb·x + Ra·tb + ta, so the order of the arguments matters.
  const Translation rotated = RotateTranslation(a.rotation, b.translation);
  for (int i = 0; i < 3; ++i) product.translation[i] = ReduceTwelfths(rotated[i] + a.translation[i]);
  return product;
}

std::vector<SeitzMatrix> GenerateGroup(const std::vector<SeitzMatrix>& generators) {
  std::vector<SeitzMatrix> group{SeitzMatrix{}};
  // Every product of a known element with a generator is itself known or new;
  // walking the list while it grows reaches all words in the generators.
  for (std::size_t i = 0; i < group.size(); ++i) {
    for (const SeitzMatrix& generator : generators) {
      const SeitzMatrix product = Multiply(generator, group[i]);
      if (std::find(group.begin(), group.end(), product) != group.end()) continue;
      // Generators that do not close within the limit give an empty list, which StoreGroupInRecord
      // takes as failure.
      if (static_cast<int>(group.size()) == kMaxGroupOperations) return {};
      group.push_back(product);
    }
  }
  return group;
}

std::vector<SeitzMatrix> CanonicalOperationSet(std::vector<SeitzMatrix> operations) {
  // Reduced before sorting, so that translations a whole cell apart compare equal and unique drops
  // the repeat.
  for (SeitzMatrix& operation : operations) operation.translation = ReduceTranslation(operation.translation);
  std::sort(operations.begin(), operations.end());
  operations.erase(std::unique(operations.begin(), operations.end()), operations.end());
  return operations;
}

}  // namespace Quillmar
