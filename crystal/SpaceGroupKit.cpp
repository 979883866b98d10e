/*
 * Converts between a full list of group operations and the compact record that the symmetry code
 * works on. StoreGroupInRecord completes or tidies the list, and FillRecord splits it into lattice
 * translations, an optional inversion and one representative operation per kept rotation.
 * ListAllOperations goes the other way and multiplies these parts out again. A list that does not
 * fit leaves the record describing P1.
 */
#include "crystal/SpaceGroupKit.h"

#include <algorithm>
#include <cstring>

#include "crystal/SpaceGroupSettingsTable.h"

namespace Quillmar {

namespace {

void CopyOperation(const SeitzMatrix& from, SpaceGroupRecordOperation& to) {
  std::copy(from.rotation.begin(), from.rotation.end(), to.rotation);
  std::copy(from.translation.begin(), from.translation.end(), to.translation);
}

SeitzMatrix ToSeitzMatrix(const SpaceGroupRecordOperation& operation) {
  SeitzMatrix seitz;
  std::copy(operation.rotation, operation.rotation + 9, seitz.rotation.begin());
  std::copy(operation.translation, operation.translation + 3, seitz.translation.begin());
  return seitz;
}

Translation Add(const Translation& a, const Translation& b) { return ReduceTranslation({a[0] + b[0], a[1] + b[1], a[2] + b[2]}); }

// The smallest translation of t + L over the lattice translations L: one
// representative per coset, and zero whenever the coset holds zero.
Translation SmallestInCoset(const Translation& t, const std::vector<Translation>& lattice) {
  // The list must not be empty; FillRecord ensures this by adding the zero translation. For t =
  // (6,6,6) and a lattice of (0,0,0) and (6,6,6), the sums are (6,6,6) and (0,0,0), so the result
  // is zero.
  Translation smallest = Add(t, lattice.front());
  for (const Translation& l : lattice) smallest = std::min(smallest, Add(t, l));
  return smallest;
}

// The distinct rotations in order of first appearance, the identity first.
std::vector<Rotation> DistinctRotations(const std::vector<SeitzMatrix>& group) {
  // Seeding with the identity makes it operation 0 of the record, whatever the order of the group.
  std::vector<Rotation> rotations{kIdentityRotation};
  for (const SeitzMatrix& operation : group)
    if (std::find(rotations.begin(), rotations.end(), operation.rotation) == rotations.end())
      rotations.push_back(operation.rotation);
  return rotations;
}

// Gives the first match, or null if there is none. The pointer refers into the caller's list and
// is valid as long as that list is unchanged. Which lattice copy is found does not matter, since
// SmallestInCoset maps them all to one translation.
const SeitzMatrix* FindWithRotation(const std::vector<SeitzMatrix>& group, const Rotation& rotation) {
  for (const SeitzMatrix& operation : group)
    if (operation.rotation == rotation) return &operation;
  return nullptr;
}

// The rotations the record keeps: all of an acentric group, the proper ones of
// a centric group (their inverted partners follow from the inversion).
std::vector<Rotation> KeptRotations(const std::vector<Rotation>& rotations, const bool centric) {
  // Negating a 3x3 matrix flips the sign of its determinant, so just one rotation of each inverted
  // pair is proper. The identity is proper and stays first.
  if (!centric) return rotations;
  std::vector<Rotation> kept;
  for (const Rotation& r : rotations)
    if (Determinant(r) > 0) kept.push_back(r);
  return kept;
}

bool FillRecord(const std::vector<SeitzMatrix>& group, SpaceGroupOperationsRecord& record) {
  std::vector<Translation> lattice;
  for (const SeitzMatrix& operation : group)
    if (operation.rotation == kIdentityRotation) lattice.push_back(operation.translation);
  // Added even if the list lacks it; the count check below then exposes an incomplete list. The
  // inversion alone, unexpanded, gives 2 rotations times 1 translation against 1 operation, and is
  // refused.
  lattice.push_back({0, 0, 0});
  std::sort(lattice.begin(), lattice.end());
  lattice.erase(std::unique(lattice.begin(), lattice.end()), lattice.end());

  const std::vector<Rotation> rotations = DistinctRotations(group);
  // A group holds every rotation once per lattice translation; anything else
  // is not a group.
  if (rotations.size() * lattice.size() != group.size()) return false;
  const SeitzMatrix* inversion = FindWithRotation(group, kInversionRotation);
  const std::vector<Rotation> kept = KeptRotations(rotations, inversion != nullptr);
  // The record's arrays have fixed sizes, so both counts are checked before anything is written to
  // them.
  if (static_cast<int>(lattice.size()) > kMaxLatticeTranslations || static_cast<int>(kept.size()) > kMaxRecordOperations)
    return false;

  record.nLatticeTranslations = static_cast<int>(lattice.size());
  for (std::size_t i = 0; i < lattice.size(); ++i) std::copy(lattice[i].begin(), lattice[i].end(), record.latticeTranslations[i]);
  record.centricFlag = inversion != nullptr ? 2 : 1;
  const Translation inversionTranslation =
      inversion != nullptr ? SmallestInCoset(inversion->translation, lattice) : Translation{0, 0, 0};
  std::copy(inversionTranslation.begin(), inversionTranslation.end(), record.inversionTranslation);
  record.nOperations = static_cast<int>(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SeitzMatrix operation;
    operation.rotation = kept[i];
    // The identity's coset contains zero, so operation 0 gets the zero translation the record
    // promises.
    operation.translation = SmallestInCoset(FindWithRotation(group, kept[i])->translation, lattice);
    CopyOperation(operation, record.operations[i]);
  }
  return true;
}

}  // namespace

void ResetSpaceGroupOperations(SpaceGroupOperationsRecord& record) {
  // This also clears noExpand, so a caller that wants it has to set it after the reset.
  std::memset(&record, 0, sizeof(record));
  record.nLatticeTranslations = 1;
  record.centricFlag = 1;
  record.nOperations = 1;
  CopyOperation(SeitzMatrix{}, record.operations[0]);
}

bool StoreGroupInRecord(const std::vector<SeitzMatrix>& operations, SpaceGroupOperationsRecord& record) {
  std::vector<SeitzMatrix> group = record.noExpand != 0 ? CanonicalOperationSet(operations) : GenerateGroup(operations);
  // The list is empty when the generators exceed the group limit, or when an empty list came in
  // with noExpand set.
  if (!group.empty() && FillRecord(group, record)) return true;
  ResetSpaceGroupOperations(record);
  return false;
}

std::vector<SeitzMatrix> ListAllOperations(const SpaceGroupOperationsRecord& record) {
  std::vector<SeitzMatrix> all;
  const Translation inversion{record.inversionTranslation[0], record.inversionTranslation[1], record.inversionTranslation[2]};
  for (int l = 0; l < record.nLatticeTranslations; ++l) {
    const Translation lattice{record.latticeTranslations[l][0], record.latticeTranslations[l][1], record.latticeTranslations[l][2]};
    for (int i = 0; i < record.nOperations; ++i) {
      SeitzMatrix operation = ToSeitzMatrix(record.operations[i]);
      operation.translation = Add(operation.translation, lattice);
      all.push_back(operation);
    }
  }
  if (record.centricFlag == 2) {
    // Fixed before the loop, because the list grows while the inverted copies are appended.
    const std::size_t nProper = all.size();
    for (std::size_t i = 0; i < nProper; ++i) {
      SeitzMatrix inverted;
      inverted.rotation = NegateRotation(all[i].rotation);
      // A reference into the list being extended: it has to be used before push_back, which may
      // move the elements.
      const Translation& t = all[i].translation;
      // The translation t already includes the lattice part, so this is I - T - L. The difference
      // can be negative and is reduced again: 0 - 6 becomes 6.
      inverted.translation = ReduceTranslation({inversion[0] - t[0], inversion[1] - t[1], inversion[2] - t[2]});
      all.push_back(inverted);
    }
  }
  return all;
}

}  // namespace Quillmar
