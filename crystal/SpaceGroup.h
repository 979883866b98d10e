#ifndef QUILLMAR_CRYSTAL_SPACEGROUP_H
#define QUILLMAR_CRYSTAL_SPACEGROUP_H

#include <string>

#include "crystal/AsymmetricUnit.h"
#include "crystal/SpaceGroupKit.h"
#include "numeric/CrystMatrix.h"
#include "refinable/RefinableObjClock.h"

namespace Quillmar {

// The symmetry of a crystal, built from what the user types: a number, a
// Hermann-Mauguin or Schoenflies symbol, or a Hall symbol. It answers the
// symmetry questions of the model from the kit's integer records.
class SpaceGroup {
 public:
  SpaceGroup();

  // Rebuilds the group. A symbol that cannot be understood leaves the previous
  // group in place (rebuilt, so its clock is newer) and says so to the user.
  void ChangeSpaceGroup(const std::string& symbol);
  void SetSpaceGroupSymbol(const std::string& symbol);

  const std::string& GetName() const { return mName; }
  int GetSpaceGroupNumber() const { return mNameRecord.number; }

  int GetNbLatticeTranslations() const { return mOperations.nLatticeTranslations; }
  // One row per lattice translation, in fractions of the cell.
  CrystMatrix<float> ListLatticeTranslations() const;

  // The equivalent positions of (x, y, z): every operation for each lattice
  // translation, then the inverted copies of all of them. noCenter leaves out
  // the inverted copies, noTransl the lattice translations; unique brings the
  // rows into [0,1) and drops repeats.
  CrystMatrix<float> ListSymmetricPositions(float x, float y, float z, bool noCenter = false, bool noTransl = false,
                                            bool unique = false) const;
  // The same rows (unique false) written into `positions`, which keeps its
  // storage when its size is already right: for loops over many points.
  void FillSymmetricPositions(float x, float y, float z, CrystMatrix<float>& positions, bool noCenter = false,
                              bool noTransl = false) const;
  int CountSymmetricPositions(bool noCenter = false, bool noTransl = false) const;

  bool HasInversionCenter() const { return mHasInversionCenter; }
  bool IsCentrosymmetric() const { return mHasInversionCenter; }
  bool IsInversionCenterAtOrigin() const { return mIsInversionCenterAtOrigin; }

  const SpaceGroupOperationsRecord& GetGroupRecord() const { return mOperations; }
  const SpaceGroupNameRecord& GetNameRecord() const { return mNameRecord; }
  const AsymmetricUnit& GetAsymmetricUnit() const { return mAsymmetricUnit; }
  const RefinableObjClock& GetClock() const { return mClock; }
  // 0 = x, 1 = y, 2 = z: the unique axis of a monoclinic group, else 0.
  int GetUniqueAxis() const { return mUniqueAxis; }

  // 1 when an operation maps reflection 2 onto reflection 1 (or, in a centric
  // group, onto its opposite); 2 when only the opposite matches in an acentric
  // group (Friedel's law); 0 otherwise.
  int AreReflectionsEquivalent(float h1, float k1, float l1, float h2, float k2, float l2) const;
  // The distinct images of (h, k, l) under the rotations, followed by their
  // opposites when the group is centric or forceFriedel, unless excludeFriedel.
  CrystMatrix<float> ListEquivalentReflections(float h, float k, float l, bool excludeFriedel, bool forceFriedel) const;
  bool IsSystematicallyAbsent(float h, float k, float l) const;

 private:
  // Runs the kit into temporaries; false when the symbol is neither in the
  // table nor a Hall symbol.
  static bool InterpretSymbol(const std::string& symbol, SpaceGroupOperationsRecord& operations,
                              SpaceGroupNameRecord& names);
  void Rebuild(const std::string& symbol, int restoreDepth);
  void Commit(const std::string& symbol, const SpaceGroupOperationsRecord& operations, const SpaceGroupNameRecord& names);
  int FindUniqueAxis() const;

  std::string mName = "P1";
  SpaceGroupOperationsRecord mOperations;
  bool mHasInversionCenter = false;
  bool mIsInversionCenterAtOrigin = true;
  SpaceGroupNameRecord mNameRecord;
  AsymmetricUnit mAsymmetricUnit;
  RefinableObjClock mClock;
  int mUniqueAxis = 0;
};

}  // namespace Quillmar

#endif
