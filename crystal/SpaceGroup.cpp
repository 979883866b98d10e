/*
 * Turns a typed symbol into a committed set of symmetry operations and answers questions about
 * positions and reflections from it. A change runs through Rebuild, which interprets the symbol
 * into temporaries and hands them to Commit on success; on failure it rebuilds the last committed
 * symbol, with P1 as the last resort. The queries work on the compact record, where a centric
 * group stores one operation of each inversion pair, so they have to account for the inverted
 * partners themselves. Translations are stored in twelfths and become fractions of the cell when a
 * query uses them.
 */
#include "crystal/SpaceGroup.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

constexpr float kTwelfth = 1.0f / kTwelfths;
constexpr float kSameReflection = 0.001f;
constexpr float kSamePosition = 1e-5f;

// (h, k, l)·R: the reflection as a row vector times the rotation.
void ReflectionTimesRotation(const float h, const float k, const float l, const int* r, float& h2, float& k2, float& l2) {
  // The rotation is row-major, so a row vector on its left picks up columns: elements 0, 3 and 6
  // make h2.
  h2 = r[0] * h + r[3] * k + r[6] * l;
  k2 = r[1] * h + r[4] * k + r[7] * l;
  l2 = r[2] * h + r[5] * k + r[8] * l;
}

float DistanceSum(const float h1, const float k1, const float l1, const float h2, const float k2, const float l2) {
  return std::fabs(h1 - h2) + std::fabs(k1 - k2) + std::fabs(l1 - l2);
}

// The fractional part, keeping its sign, moved into [0,1).
float IntoUnitCell(const float c) {
  // trunc rounds towards zero, so the fraction has the sign of c: -1.25 leaves -0.25, which
  // becomes 0.75.
  const float fraction = c - std::trunc(c);
  return fraction < 0 ? fraction + 1 : fraction;
}

// A phase in cycles whose integer part does not matter: non-zero modulo 1.
// The indices are summed first so that the argument is never negative.
bool IsPhaseShifted(const float h, const float k, const float l, const float phase) {
  // For integer indices the added sum is an integer and leaves the fraction alone. Reflection
  // (0,1,0) with a translation of 6 twelfths along y has phase 0.5, giving 1.5 and a fraction of
  // 0.5, so it is shifted; (0,2,0) has phase 1, giving 3 and no fraction.
  const float shifted = std::fabs(h) + phase + std::fabs(k) + std::fabs(l);
  return shifted - std::trunc(shifted) > kSameReflection;
}

void SendToUser(const std::string& text) {
  // The hook is optional; without one the message is dropped.
  if (UserMessageHook != nullptr) UserMessageHook(text);
}

SpaceGroupNameRecord TriclinicP1Names() {
  SpaceGroupNameRecord names;
  names.number = 1;
  names.schoenflies = "C1^1";
  names.hermannMauguin = "P 1";
  names.hall = "P 1";
  return names;
}

}  // namespace

SpaceGroup::SpaceGroup() {
  // The record's integers have no initialisers, so they are set to P1 first. The next call then
  // builds the default name, P1, along the same path as a user's change.
  ResetSpaceGroupOperations(mOperations);
  SetSpaceGroupSymbol(mName);
}

void SpaceGroup::ChangeSpaceGroup(const std::string& symbol) { SetSpaceGroupSymbol(symbol); }

void SpaceGroup::SetSpaceGroupSymbol(const std::string& symbol) { Rebuild(symbol, 0); }

bool SpaceGroup::InterpretSymbol(const std::string& symbol, SpaceGroupOperationsRecord& operations,
                                 SpaceGroupNameRecord& names) {
  // Rebuild passes in a record with indeterminate contents, so it gets a defined state before
  // anything else. The table is tried before the Hall parser, so a text that both would accept
  // takes the table's reading.
  ResetSpaceGroupOperations(operations);
  if (LookUpSpaceGroupSymbol(kAllSettingsTable, symbol, names) > 0) {
    // The table's own Hall symbols always parse.
    ParseHallSymbol(names.hall, operations, kStrictHallBlanks);
    return true;
  }
  if (ParseHallSymbol(symbol, operations, kStrictHallBlanks) <= 0) return false;
  // The names now follow from the operations, the reverse of the table path. A group that cannot
  // be identified keeps number 0 and is still accepted.
  IdentifySpaceGroup(operations, names);
  return true;
}

// restoreDepth 0 is the user's change, 1 the rebuild of the previous group
// after a failure. Should even that fail, the group becomes P1 rather than
// trying again for ever.
void SpaceGroup::Rebuild(const std::string& symbol, const int restoreDepth) {
  SendToUser("Initializing spacegroup: " + symbol);
  SpaceGroupOperationsRecord operations;
  SpaceGroupNameRecord names;
  // The members change in Commit alone, so a symbol that fails leaves mName at the last committed
  // one, which the restore below depends on.
  if (InterpretSymbol(symbol, operations, names)) {
    Commit(symbol, operations, names);
    SendToUser("Initializing spacegroup: " + symbol + "... Done");
    return;
  }
  std::cout << "An Error occured ! Cannot build SpaceGroup Info :";
  std::cout << "Cannot understand Spacegroup Symbol !";
  if (restoreDepth == 0) {
    Rebuild(mName, 1);
  } else {
    // This branch commits P1 with names written out by hand. It needs no symbol to be interpreted,
    // so the recursion ends at depth 1.
    ResetSpaceGroupOperations(operations);
    Commit("P1", operations, TriclinicP1Names());
  }
  SendToUser("Could not understand spacegroup symbol: " + symbol);
}

void SpaceGroup::Commit(const std::string& symbol, const SpaceGroupOperationsRecord& operations,
                        const SpaceGroupNameRecord& names) {
  mName = symbol;
  mOperations = operations;
  mNameRecord = names;
  mHasInversionCenter = operations.centricFlag == 2;
  const int* inversion = operations.inversionTranslation;
  // An acentric group also reports true here, so the flag means something only together with
  // mHasInversionCenter.
  mIsInversionCenterAtOrigin = !mHasInversionCenter || (inversion[0] == 0 && inversion[1] == 0 && inversion[2] == 0);
  // The box is built from this object, so the new operations and inversion flags have to be stored
  // before this call. The clock is clicked last, once the members hold the new group.
  mAsymmetricUnit.BuildAsymmetricUnitBox(*this);
  mUniqueAxis = FindUniqueAxis();
  mClock.Click();
}

// Monoclinic groups: the first axis letter of the Hall symbol; c when none.
int SpaceGroup::FindUniqueAxis() const {
  const int number = mNameRecord.number;
  if (number < 3 || number > 15) return 0;
  // The scan is case-sensitive and stops at the first match: "-P 2ybc" gives 1 at its y. An empty
  // Hall symbol, as left by a group identified by number alone, falls through to 2.
  for (const char c : mNameRecord.hall) {
    if (c == 'x') return 0;
    if (c == 'y') return 1;
    if (c == 'z') return 2;
  }
  return 2;
}

CrystMatrix<float> SpaceGroup::ListLatticeTranslations() const {
  CrystMatrix<float> translations(mOperations.nLatticeTranslations, 3);
  for (int i = 0; i < mOperations.nLatticeTranslations; ++i)
    for (int j = 0; j < 3; ++j) translations(i, j) = mOperations.latticeTranslations[i][j] * kTwelfth;
  return translations;
}

int SpaceGroup::CountSymmetricPositions(const bool noCenter, const bool noTransl) const {
  // Lattice translation 0 is the zero one, so a count of 1 leaves out the centring. With 2
  // operations, 2 lattice translations and a centre there are 8 positions; either flag alone
  // halves that to 4, both give 2.
  const int nTranslations = noTransl ? 1 : mOperations.nLatticeTranslations;
  const int nInversions = mHasInversionCenter && !noCenter ? 2 : 1;
  return mOperations.nOperations * nTranslations * nInversions;
}

void SpaceGroup::FillSymmetricPositions(const float x, const float y, const float z, CrystMatrix<float>& positions,
                                        const bool noCenter, const bool noTransl) const {
  const int nTranslations = noTransl ? 1 : mOperations.nLatticeTranslations;
  // The number of rows the first loop writes, and so the distance from an inverted row back to its
  // source: with 4 such rows, row 4 inverts row 0. Without inverted copies nRows equals it and the
  // last loop does not run.
  const int nProper = mOperations.nOperations * nTranslations;
  const int nRows = CountSymmetricPositions(noCenter, noTransl);
  positions.Resize(nRows, 3);
  // Taken after Resize, which may replace the storage.
  float* row = positions.GetData();
  for (int t = 0; t < nTranslations; ++t) {
    const int* lattice = mOperations.latticeTranslations[t];
    for (int i = 0; i < mOperations.nOperations; ++i, row += 3) {
      const SpaceGroupRecordOperation& op = mOperations.operations[i];
      for (int j = 0; j < 3; ++j)
        row[j] = op.rotation[3 * j] * x + op.rotation[3 * j + 1] * y + op.rotation[3 * j + 2] * z +
                 op.translation[j] * kTwelfth + lattice[j] * kTwelfth;
    }
  }
  // The inverted copies, I/12 - p, in the order of the rows they invert.
  for (const float* const end = positions.GetData() + 3 * nRows; row < end; row += 3)
    for (int j = 0; j < 3; ++j) row[j] = mOperations.inversionTranslation[j] * kTwelfth - row[j - 3 * nProper];
}

CrystMatrix<float> SpaceGroup::ListSymmetricPositions(const float x, const float y, const float z, const bool noCenter,
                                                      const bool noTransl, const bool unique) const {
  CrystMatrix<float> positions;
  FillSymmetricPositions(x, y, z, positions, noCenter, noTransl);
  const int nRows = static_cast<int>(positions.GetNbRows());
  if (!unique) return positions;

  // Wrapped before comparing, so that copies of one point in different cells count as repeats.
  for (long i = 0; i < positions.GetSize(); ++i) positions(i) = IntoUnitCell(positions(i));
  std::vector<int> kept;
  for (int i = 0; i < nRows; ++i) {
    bool repeat = false;
    // The first occurrence survives, so the remaining rows keep their order. For the origin in a
    // group with a centre there, the inverted copy is dropped.
    for (int earlier = 0; earlier < i && !repeat; ++earlier)
      repeat = std::fabs(positions(i, 0) - positions(earlier, 0)) < kSamePosition &&
               std::fabs(positions(i, 1) - positions(earlier, 1)) < kSamePosition &&
               std::fabs(positions(i, 2) - positions(earlier, 2)) < kSamePosition;
    if (!repeat) kept.push_back(i);
  }
  CrystMatrix<float> distinct(static_cast<long>(kept.size()), 3);
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (int j = 0; j < 3; ++j) distinct(static_cast<long>(i), j) = positions(kept[i], j);
  return distinct;
}

int SpaceGroup::AreReflectionsEquivalent(const float h1, const float k1, const float l1, const float h2, const float k2,
                                         const float l2) const {
  int result = 0;
  for (int i = 0; i < mOperations.nOperations; ++i) {
    float h, k, l;
    ReflectionTimesRotation(h2, k2, l2, mOperations.operations[i].rotation, h, k, l);
    if (DistanceSum(h, k, l, h1, k1, l1) < kSameReflection) {
      // A direct match settles the answer. An opposite match does not end the loop, because a
      // later operation may still match directly.
      result = 1;
      break;
    }
    if (DistanceSum(h, k, l, -h1, -k1, -l1) < kSameReflection) result = 2;
  }
  // The record leaves out the inverted operations of a centric group, so there an opposite match
  // is a true equivalence.
  if (result == 2 && mHasInversionCenter) result = 1;
  return result;
}

CrystMatrix<float> SpaceGroup::ListEquivalentReflections(const float h, const float k, const float l,
                                                         const bool excludeFriedel, const bool forceFriedel) const {
  // Flat h, k, l triples, hence the step of 3 below. An image whose opposite is already kept
  // counts as known, even in an acentric group: a twofold axis along y turns (1,0,0) into
  // (-1,0,0), and one row remains.
  std::vector<float> kept;
  for (int i = 0; i < mOperations.nOperations; ++i) {
    float h2, k2, l2;
    ReflectionTimesRotation(h, k, l, mOperations.operations[i].rotation, h2, k2, l2);
    bool known = false;
    for (std::size_t j = 0; j < kept.size() && !known; j += 3)
      known = DistanceSum(h2, k2, l2, kept[j], kept[j + 1], kept[j + 2]) < kSameReflection ||
              DistanceSum(h2, k2, l2, -kept[j], -kept[j + 1], -kept[j + 2]) < kSameReflection;
    if (!known) kept.insert(kept.end(), {h2, k2, l2});
  }
  const long nKept = static_cast<long>(kept.size() / 3);
  // excludeFriedel wins over both the centre and forceFriedel. Row nKept + i then holds the
  // opposite of row i.
  const bool addFriedels = (mHasInversionCenter || forceFriedel) && !excludeFriedel;
  if (addFriedels) std::cout << "Adding Friedels !" << std::endl;
  CrystMatrix<float> reflections(addFriedels ? 2 * nKept : nKept, 3);
  for (long i = 0; i < nKept; ++i)
    for (int j = 0; j < 3; ++j) {
      reflections(i, j) = kept[3 * i + j];
      if (addFriedels) reflections(nKept + i, j) = -kept[3 * i + j];
    }
  return reflections;
}

// A reflection is absent when an operation leaves it in place but shifts its
// phase. The inverted copy of (R, T) is (-R, I - T): its phase comes from
// I - T, not from T, which matters when the centre is off the origin.
bool SpaceGroup::IsSystematicallyAbsent(const float h, const float k, const float l) const {
  const int* inversion = mOperations.inversionTranslation;
  for (int i = 0; i < mOperations.nOperations; ++i) {
    const SpaceGroupRecordOperation& op = mOperations.operations[i];
    float h2, k2, l2;
    ReflectionTimesRotation(h, k, l, op.rotation, h2, k2, l2);
    const float phase = (h * op.translation[0] + k * op.translation[1] + l * op.translation[2]) * kTwelfth;
    if (DistanceSum(h, k, l, h2, k2, l2) < kSameReflection && IsPhaseShifted(h, k, l, phase)) return true;
    // The partner -R keeps the reflection in place exactly when R reverses it. Take R =
    // diag(-1,1,-1), T = (0,6,6) and I = 0: (0,0,1) is reversed, its inverted phase is -0.5, and
    // adding the index sum of 1 leaves 0.5, so it is absent.
    if (mHasInversionCenter && DistanceSum(h, k, l, -h2, -k2, -l2) < kSameReflection) {
      const float invertedPhase = (h * (inversion[0] - op.translation[0]) + k * (inversion[1] - op.translation[1]) +
                                   l * (inversion[2] - op.translation[2])) *
                                  kTwelfth;
      if (IsPhaseShifted(h, k, l, invertedPhase)) return true;
    }
  }
  return false;
}

}  // namespace Quillmar
