// The random move of a Z-matrix molecule. Now and then a large flexible
// molecule turns one torsion (or Psi, its spin about the first bond) by a large
// amount and lets its move minimiser bring the rest of the molecule back close
// to where it was: a move that explores conformations without tearing the
// molecule apart, which small shifts of every parameter rarely do.
#include <numbers>

#include "crystal/Crystal.h"
#include "crystal/ZMoveMinimizer.h"
#include "crystal/ZScatterer.h"
#include "refinable/RandomGenerator.h"

namespace Quillmar {

namespace {

constexpr long kMinNbAtomForConformationMove = 10;
constexpr float kConformationMoveProbability = 0.02f;
// The candidate that stands for Psi rather than for the dihedral of an atom.
constexpr long kPsiCandidate = 2;
// Parameter list layout: x, y, z, Occupancy, Phi, Chi, Psi, then Length,
// Angle, Dihed and Occupancy of every Z-atom in order.
constexpr long kParX = 0;
constexpr long kParPhi = 4;
constexpr long kParPsi = 6;
constexpr long kFirstZAtomPar = 7;
constexpr long kNbParPerZAtom = 4;
enum ZAtomPar { kLengthPar = 0, kAnglePar = 1, kDihedPar = 2 };

enum ConformationMoveKind { kKeepAllButMovedAtom = 0, kKeepBondAtomBranch = 1, kKeepFirstAtom = 2 };

long ZAtomParIndex(long atom, ZAtomPar which) { return kFirstZAtomPar + kNbParPerZAtom * atom + which; }

// The large turns a torsion is given one time in five.
float LargeTurn(int choice) {
  constexpr float pi = std::numbers::pi_v<float>;
  const float turns[5] = {-2 * pi / 3, -pi / 2, pi / 2, 2 * pi / 3, pi};
  return turns[choice];
}

}  // namespace

void ZScatterer::GlobalOptRandomMove(float mutationAmplitude) {
  if (mRandomMoveIsDone) return;
  // In the global approximation the molecule has neither orientation nor
  // conformation parameters to turn.
  if (mUseGlobalScattPow || mNbAtom < kMinNbAtomForConformationMove ||
      QuillmarUniformRandom() >= kConformationMoveProbability || !MakeConformationKeepingMove(mutationAmplitude))
    RefinableObj::GlobalOptRandomMove(mutationAmplitude);
  mRandomMoveIsDone = true;
}

void ZScatterer::ListConformationMoveCandidates() {
  mMoveCandidates.clear();
  // A parameter the user fixed is never turned.
  if (!GetPar(kParPsi).IsFixed()) mMoveCandidates.push_back(kPsiCandidate);
  for (long i = 3; i < mNbAtom; ++i)
    if (!GetPar(ZAtomParIndex(i, kDihedPar)).IsFixed()) mMoveCandidates.push_back(i);
}

bool ZScatterer::MakeConformationKeepingMove(float mutationAmplitude) {
  ListConformationMoveCandidates();
  if (mMoveCandidates.empty() || (mMoveCandidates.size() == 1 && mMoveCandidates[0] == kPsiCandidate)) return false;
  if (mpZMoveMinimizer == nullptr) {
    mpZMoveMinimizer = new ZMoveMinimizer(*this);
    for (long i = 0; i < GetNbPar(); ++i) mpZMoveMinimizer->AddPar(GetPar(i));
  }
  const auto pick = static_cast<std::size_t>(static_cast<double>(QuillmarRand()) / 32768.0 *
                                             static_cast<double>(mMoveCandidates.size()));
  const long moved = mMoveCandidates[pick];
  RefinablePar& movedPar = GetPar(moved == kPsiCandidate ? kParPsi : ZAtomParIndex(moved, kDihedPar));
  mpZMoveMinimizer->SaveReferenceCoordinates();
  const int kind = QuillmarRand() % 3;
  mpZMoveMinimizer->FixAllPar();
  mMoveWeights.Resize(mNbAtom);
  float atom0X = 0, atom0Y = 0, atom0Z = 0;
  const bool keepFirstAtom = kind == kKeepFirstAtom && moved <= mPivotAtom;
  if (kind == kKeepAllButMovedAtom) {
    PrepareKeepAllButMovedAtom(moved);
  } else if (kind == kKeepBondAtomBranch) {
    PrepareKeepBondAtomBranch(moved);
  } else {
    // Not used by this kind, but never left undefined.
    mMoveWeights = 1.0f;
    if (keepFirstAtom) {
      atom0X = GetXCoord()(0);
      atom0Y = GetYCoord()(0);
      atom0Z = GetZCoord()(0);
    }
  }
  mpZMoveMinimizer->SetAtomWeights(mMoveWeights);

  float delta;
  if (QuillmarRand() % 5 != 0)
    delta = 16 * mutationAmplitude * 2 * movedPar.GetGlobalOptimStep() * (QuillmarUniformRandom() - 0.5f);
  else
    delta = LargeTurn(QuillmarRand() % 5);
  movedPar.Mutate(delta);

  if (kind == kKeepAllButMovedAtom || kind == kKeepBondAtomBranch) {
    const float cost = mpZMoveMinimizer->GetCostFunctionValue(0);
    if (cost > 0.05f) mpZMoveMinimizer->MinimizeChange(cost < 1 ? 100 : cost < 5 ? 200 : 500);
  } else if (keepFirstAtom) {
    // The pivot stays where x, y, z put it: move the whole molecule back so
    // that its first atom is where it was.
    float dx = atom0X - GetXCoord()(0), dy = atom0Y - GetYCoord()(0), dz = atom0Z - GetZCoord()(0);
    GetCrystal()->CartesianToFractional(dx, dy, dz);
    const float shift[3] = {dx, dy, dz};
    for (long i = 0; i < 3; ++i)
      if (!GetPar(kParX + i).IsFixed()) GetPar(kParX + i).Mutate(shift[i]);
  }
  return true;
}

bool ZScatterer::IsReferenceOf(long atom, long reference) const {
  const ZAtom& a = GetZAtom(atom);
  return reference == a.mBondAtom || reference == a.mAngleAtom || reference == a.mDihedralAtom;
}

void ZScatterer::FreeInMinimizer(long parIndex) {
  if (!GetPar(parIndex).IsFixed()) mpZMoveMinimizer->GetPar(parIndex).SetIsFixed(false);
}

void ZScatterer::FreeConformationInMinimizer(long atom) {
  for (ZAtomPar which : {kLengthPar, kAnglePar, kDihedPar}) FreeInMinimizer(ZAtomParIndex(atom, which));
}

void ZScatterer::FreeOrientationAndPositionInMinimizer(long moved) {
  for (long i = kParPhi; i <= kParPsi; ++i)
    if (i != kParPsi || moved != kPsiCandidate) FreeInMinimizer(i);
  for (long i = 0; i < 3; ++i) FreeInMinimizer(kParX + i);
}

// Every atom but the moved one stays in place; the atoms bonded to it, or
// that it is built from, may adjust.
void ZScatterer::PrepareKeepAllButMovedAtom(long moved) {
  mMoveWeights = 1.0f;
  mMoveWeights(moved) = 0;
  for (long h = 0; h < mNbAtom; ++h)
    if (IsReferenceOf(moved, h) || IsReferenceOf(h, moved)) FreeConformationInMinimizer(h);
  FreeOrientationAndPositionInMinimizer(moved);
}

// The branch that grows from the moved atom's bond atom stays in place, with
// its angle atom.
void ZScatterer::PrepareKeepBondAtomBranch(long moved) {
  const ZAtom& atom = GetZAtom(moved);
  const long bond = atom.mBondAtom, angle = atom.mAngleAtom;
  mMoveWeights = 0.0f;
  mMoveWeights(bond) = 1;
  // One pass in Z-matrix order: an atom whose bond atom comes later is left out.
  for (long t = 0; t < mNbAtom; ++t) {
    const long tBond = GetZAtom(t).mBondAtom;
    if (tBond >= 0 && tBond < mNbAtom && mMoveWeights(tBond) > 0.1f) mMoveWeights(t) = 1;
  }
  mMoveWeights(angle) = 1;
  for (long u = 0; u < mNbAtom; ++u) {
    const ZAtom& other = GetZAtom(u);
    if (other.mAngleAtom == angle && other.mBondAtom != bond && u != moved) FreeConformationInMinimizer(u);
  }
  FreeOrientationAndPositionInMinimizer(moved);
  FreeInMinimizer(ZAtomParIndex(moved, kLengthPar));
  FreeInMinimizer(ZAtomParIndex(moved, kAnglePar));
}

void ZScatterer::DeleteMoveMinimizer() {
  delete mpZMoveMinimizer;
  mpZMoveMinimizer = nullptr;
}

}  // namespace Quillmar
