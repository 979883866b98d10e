/*
 * Builds a molecule from a Z-matrix, in which an atom is placed by a bond length, a bond angle and
 * a dihedral angle measured against earlier atoms, and turns it into Cartesian coordinates and a
 * list of scattering components. Edits and setters click mClockScatterer, and the cached
 * coordinates are recomputed on demand when that clock, the cell's or the space group's is newer
 * than theirs. The component list is refreshed from those coordinates in turn. The refinable
 * parameters hold pointers to the molecule's and the atoms' own values, so they are built per
 * object and dropped before the atoms are deleted.
 */
#include "crystal/ZScatterer.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <numbers>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPower.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// Angles are held in radians; kRadiansToDegrees is 180/pi, so the upper limit kTwoPi corresponds
// to 360 degrees.
constexpr float kTwoPi = static_cast<float>(2 * std::numbers::pi);
constexpr float kRadiansToDegrees = 57.29578f;

}  // namespace

// ---- ZAtom -------------------------------------------------------------------

ZAtom::ZAtom(ZScatterer& owner, const ScatteringPower* power, long bondAtom, float bondLength, long angleAtom,
             float bondAngle, long dihedralAtom, float dihedralAngle, float occupancy, const std::string& name)
    : mpScattPow(power),
      mBondAtom(bondAtom),
      mAngleAtom(angleAtom),
      mDihedralAtom(dihedralAtom),
      mBondLength(bondLength),
      mBondAngle(bondAngle),
      mDihedralAngle(dihedralAngle),
      mOccupancy(occupancy),
      mName(name),
      mpOwner(&owner) {}

ZAtom::~ZAtom() = default;

const std::string& ZAtom::GetClassName() const {
  static const std::string name = "ZAtom";
  return name;
}

// Changing between null and a power turns the atom into or out of a dummy, which alters the number
// of components, so the owner rebuilds its list. Setting the same power again returns early and
// leaves the clocks untouched.
void ZAtom::SetScatteringPower(const ScatteringPower* power) {
  if (power == mpScattPow) return;
  mpScattPow = power;
  mpOwner->RebuildComponents();
}

// Without a window factory there is no row to create: the result is null and mpWXZAtom keeps its
// value.
ModelWindow* ZAtom::WXCreate(ModelWindow* parent) {
  WindowFactory* factory = GetWindowFactory();
  if (factory == nullptr) return nullptr;
  mpWXZAtom = factory->CreateZAtomRow(parent, *this);
  return mpWXZAtom;
}

// ---- ZScatterer: construction ----------------------------------------------------

ZScatterer::ZScatterer(const std::string& name, Crystal& crystal, float x, float y, float z, float phi, float chi,
                       float psi)
    : mPhi(phi), mChi(chi), mPsi(psi), mRotationMatrix(3, 3) {
  SetName(name);
  mXYZ(0) = x;
  mXYZ(1) = y;
  mXYZ(2) = z;
  SetCrystal(crystal);
  InitRefParList();
}

// The parameter list is not taken over from old, since its entries point to old's members. It is
// rebuilt here around this object's values, then the Z-atoms are added again one by one in their
// original order, which keeps their references to earlier atoms valid.
ZScatterer::ZScatterer(const ZScatterer& old)
    : RefinableObj(),
      Scatterer(old),
      mPolyhedronFaces(old.mPolyhedronFaces),
      mPhi(old.mPhi),
      mChi(old.mChi),
      mPsi(old.mPsi),
      mPivotAtom(old.mPivotAtom),
      mRotationMatrix(old.mRotationMatrix) {
  InitRefParList();
  for (long i = 0; i < old.mNbAtom; ++i) {
    const ZAtom& atom = old.GetZAtom(i);
    AddAtom(atom.mName, atom.mpScattPow, atom.mBondAtom, atom.mBondLength, atom.mAngleAtom, atom.mBondAngle,
            atom.mDihedralAtom, atom.mDihedralAngle, atom.mOccupancy);
  }
  // This must follow the loop, because AddAtom throws once the global scattering power is in use.
  SetUseGlobalScatteringPower(old.mUseGlobalScattPow);
  // Comes last because attributes are copied between parameters found by address, so this object's
  // parameters must already be in its list.
  CopyParameterAttributes(old);
}

ZScatterer::~ZScatterer() {
  // The window reads the molecule's Z-atoms and parameters: it goes first.
  WXDelete();
  DeleteGlobalScatteringPower();
  DeleteMoveMinimizer();
  // The parameters point into the Z-atoms: drop them before the atoms go.
  ResetParList();
  // The registry holds the atoms that AddAtom released to it, so this is where they are freed.
  mZAtomRegistry.DeleteAll();
}

ZScatterer* ZScatterer::CreateCopy() const { return new ZScatterer(*this); }

const std::string& ZScatterer::GetClassName() const {
  static const std::string name = "ZScatterer";
  return name;
}

// ---- Z-matrix ------------------------------------------------------------------

std::string ZScatterer::ReferenceFault(long bondAtom, long angleAtom, long dihedralAtom) const {
  // The new atom will get index n, so n decides which references count: atom 0 needs none, atom 1
  // a bond atom, atom 2 also an angle atom, and later ones all three. References that are not
  // needed are not examined.
  const long n = mNbAtom;
  const auto notEarlier = [&](const char* role, long reference) {
    return reference < 0 || reference >= n ? std::string(role) + " atom " + std::to_string(reference) +
                                                 " is not an earlier atom (0 to " + std::to_string(n - 1) + ")"
                                           : std::string();
  };
  // The first fault found is the one reported. Adding atom 3 with references 2, 2, 0 passes the
  // bond check, then gives "the angle atom is the bond atom 2", and the dihedral is not looked at.
  std::string fault;
  if (n >= 1 && fault.empty()) fault = notEarlier("bond", bondAtom);
  if (n >= 2 && fault.empty()) {
    fault = notEarlier("angle", angleAtom);
    if (fault.empty() && angleAtom == bondAtom) fault = "the angle atom is the bond atom " + std::to_string(bondAtom);
  }
  if (n >= 3 && fault.empty()) {
    fault = notEarlier("dihedral", dihedralAtom);
    if (fault.empty() && dihedralAtom == angleAtom)
      fault = "the dihedral atom is the angle atom " + std::to_string(angleAtom);
  }
  return fault;
}

void ZScatterer::CheckReferences(const std::string& name, long bondAtom, long angleAtom, long dihedralAtom) const {
  const std::string fault = ReferenceFault(bondAtom, angleAtom, dihedralAtom);
  if (!fault.empty())
    throw QuillmarException("ZScatterer::AddAtom(): cannot add atom " + name + " (Z-atom " + std::to_string(mNbAtom) +
                            ") to " + GetName() + ": " + fault);
}

// Both checks throw before anything is changed, so a refused atom leaves the molecule as it was.
void ZScatterer::AddAtom(const std::string& name, const ScatteringPower* power, long bondAtom, float bondLength,
                         long angleAtom, float bondAngle, long dihedralAtom, float dihedralAngle, float occupancy) {
  if (mUseGlobalScattPow)
    throw QuillmarException(
        "ZScatterer::AddAtom(() Cannot add an atom ! You are using the Global ScatteringPower approximation !!");
  CheckReferences(name, bondAtom, angleAtom, dihedralAtom);
  // The minimiser's parameters are copies of the molecule's, so it must go before the parameter
  // list grows.
  DeleteMoveMinimizer();
  const long n = mNbAtom;
  auto atom = std::make_unique<ZAtom>(*this, power, bondAtom, bondLength, angleAtom, bondAngle, dihedralAtom,
                                      dihedralAngle, occupancy, name);
  // Ownership passes to the registry here. The atom has to be registered before
  // AddZAtomParameters, which fetches it by index and stores pointers to its values.
  mZAtomRegistry.Register(*atom.release());
  mNbAtom = n + 1;
  AddZAtomParameters(n);
  RebuildComponents();
  // The two angles are printed in radians, as they are stored.
  std::cout << "Added atom:" << n << " : " << bondAtom << " : " << angleAtom << " : " << dihedralAtom << " : "
            << bondLength << " : " << bondAngle << " : " << dihedralAngle << std::endl;
  mClockScatterer.Click();
}

// Sets up the number of components, their powers and the map from component to Z-atom; positions
// and occupancies are filled in later by RefreshComponentList. For a carbon, a dummy and an
// oxygen, mComponentIndex starts 0, 2 and mNbDummyAtom is 1.
void ZScatterer::RebuildComponents() {
  // Storage grows only when the count does: a Z-matrix edit, never a trial.
  mScattCompList.Clear();
  if (mUseGlobalScattPow) {
    mScattCompList.AddOne();
  } else {
    for (long i = 0; i < mNbAtom; ++i)
      if (GetZAtom(i).mpScattPow != nullptr) mScattCompList.AddOne();
  }
  mNbDummyAtom = 0;
  // Sized for the case without dummies; the entries beyond the last real atom are not set here and
  // must not be read.
  mComponentIndex.Resize(mNbAtom);
  long component = 0;
  for (long i = 0; i < mNbAtom; ++i) {
    const ZAtom& atom = GetZAtom(i);
    if (atom.mpScattPow == nullptr) {
      ++mNbDummyAtom;
      continue;
    }
    mComponentIndex(component) = static_cast<int>(i);
    // With a global scattering power the list has a single entry while component still counts the
    // real atoms, so writing here would run past its end.
    if (!mUseGlobalScattPow) mScattCompList(component).mpScattPow = atom.mpScattPow;
    ++component;
  }
  mClockScatterer.Click();
}

// The pivot is the atom placed at x, y, z, so choosing another one moves the whole molecule unless
// x, y, z are changed to match.
void ZScatterer::SetPivotAtom(long i) {
  if (i < 0 || i >= mNbAtom)
    throw QuillmarException("ZScatterer::SetPivotAtom(): " + GetName() + " has no Z-atom " + std::to_string(i) +
                            " (it has " + std::to_string(mNbAtom) + ")");
  mPivotAtom = i;
  mClockScatterer.Click();
}

// The click makes the cached coordinates stale; without it the new angle would not reach them. The
// same holds for SetChi and SetPsi. The angle is stored as given, without being brought into one
// turn.
void ZScatterer::SetPhi(float phi) {
  mClockScatterer.Click();
  mPhi = phi;
}

void ZScatterer::SetChi(float chi) {
  mClockScatterer.Click();
  mChi = chi;
}

void ZScatterer::SetPsi(float psi) {
  mClockScatterer.Click();
  mPsi = psi;
}

// ---- Parameters ------------------------------------------------------------------

void ZScatterer::InitRefParList() {
  DeleteMoveMinimizer();
  ResetParList();
  const RefParType* types[3] = {gpRefParTypeScattTranslX, gpRefParTypeScattTranslY, gpRefParTypeScattTranslZ};
  const char* names[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    RefinablePar coordinate(names[i], &mXYZ(i), 0, 1, types[i], 0, false, false, true, true, 1, 1);
    // The parameter shares the molecule's clock, so a change made through it invalidates the
    // coordinates just as a setter does.
    coordinate.AssignClock(mClockScatterer);
    AddPar(coordinate);
  }
  RefinablePar occupancy("Occupancy", &mOccupancy, 0, 1, gpRefParTypeScattOccup, 0, true, true, true, false, 1, 1);
  occupancy.AssignClock(mClockScatterer);
  AddPar(occupancy);
  // A molecule treated as one global scatterer keeps only its position and occupancy as
  // parameters; orientation and Z-matrix values are left out.
  if (!mUseGlobalScattPow) {
    float* angles[3] = {&mPhi, &mChi, &mPsi};
    const char* angleNames[3] = {"Phi", "Chi", "Psi"};
    for (int i = 0; i < 3; ++i) {
      RefinablePar angle = MakeOrientationPar(angleNames[i], angles[i]);
      angle.AssignClock(mClockScatterer);
      AddPar(angle);
    }
    for (long i = 0; i < mNbAtom; ++i) AddZAtomParameters(i);
  }
  mClockScatterer.Click();
}

// Relies on the bond length being the first of the four parameters MakeZAtomPars returns.
RefinablePar ZScatterer::BondLengthParameter(long i) {
  ZAtom& atom = GetZAtom(i);
  return MakeZAtomPars(i, atom, {&atom.mBondLength, &atom.mBondAngle, &atom.mDihedralAngle, &atom.mOccupancy})[0];
}

RefinablePar ZScatterer::MakeOrientationPar(const std::string& name, float* angle) {
  return RefinablePar(name, angle, 0, kTwoPi, gpRefParTypeScattOrient, 0, false, false, true, true,
                      kRadiansToDegrees, kTwoPi);
}

// The values come as separate pointers, so the parameters can be bound to storage other than the
// atom's; the atom itself supplies the reference numbers for the names. Atom 3 with references 2,
// 1, 0 gives "Length3-2", "Angle3-2-1", "Dihed3-2-1-0" and "Occupancy3". The tests i >= 1, 2 and 3
// flag the values that have a meaning for that atom, matching the references ReferenceFault
// requires.
std::array<RefinablePar, 4> ZScatterer::MakeZAtomPars(long i, const ZAtom& atom, const std::array<float*, 4>& values) {
  const std::string n = std::to_string(i);
  const std::string bond = std::to_string(atom.mBondAtom);
  const std::string angle = std::to_string(atom.mAngleAtom);
  const std::string dihedral = std::to_string(atom.mDihedralAtom);
  // Read now, so the value must already be set: a length of 1.5 gives limits of 1.35 and 1.65,
  // which do not follow later changes by themselves.
  const float bondLength = *values[0];
  // A window of +-10 % always holds the length itself, whatever the bond (an
  // X-H bond below 1 A as well as a long metal-ligand one).
  return {RefinablePar("Length" + n + "-" + bond, values[0], 0.9f * bondLength, 1.1f * bondLength,
                       gpRefParTypeScattConformBondLength, 0, true, false, i >= 1, false, 1, 1),
          RefinablePar("Angle" + n + "-" + bond + "-" + angle, values[1], 0, kTwoPi,
                       gpRefParTypeScattConformBondAngle, 0, false, false, i >= 2, true, kRadiansToDegrees, kTwoPi),
          RefinablePar("Dihed" + n + "-" + bond + "-" + angle + "-" + dihedral, values[2], 0, kTwoPi,
                       gpRefParTypeScattConformDihedAngle, 0, false, false, i >= 3, true, kRadiansToDegrees, kTwoPi),
          // Every Z-atom, dummy or not, has its occupancy parameter: giving a
          // dummy a power later then needs no new parameter.
          RefinablePar("Occupancy" + n, values[3], 0, 1, gpRefParTypeScattOccup, 0, true, true, true, false, 1, 1)};
}

void ZScatterer::AddZAtomParameters(long i) {
  ZAtom& atom = GetZAtom(i);
  for (RefinablePar& par :
       MakeZAtomPars(i, atom, {&atom.mBondLength, &atom.mBondAngle, &atom.mDihedralAngle, &atom.mOccupancy})) {
    par.AssignClock(mClockScatterer);
    AddPar(par);
  }
}

// These four find a parameter by the address of its value, not by name or position in the list.
// After InitRefParList has run with a global scattering power, the list holds no such parameters.
RefinablePar* ZScatterer::GetZBondLengthPar(long i) { return GetPar(&GetZAtom(i).mBondLength); }
RefinablePar* ZScatterer::GetZAnglePar(long i) { return GetPar(&GetZAtom(i).mBondAngle); }
RefinablePar* ZScatterer::GetZDihedralAnglePar(long i) { return GetPar(&GetZAtom(i).mDihedralAngle); }
RefinablePar* ZScatterer::GetZOccupancyPar(long i) { return GetPar(&GetZAtom(i).mOccupancy); }

// Matches parameters by the value they point to in each molecule, so the two lists need not have
// the same order. A parameter missing on either side, as with a global scattering power, is
// skipped. The source must have at least as many Z-atoms as this molecule.
void ZScatterer::CopyParameterAttributes(const ZScatterer& source) {
  const auto copy = [&](const float* from, const float* to) {
    const long s = source.FindPar(from);
    const long o = FindPar(to);
    if (s >= 0 && o >= 0) GetPar(o).CopyAttributes(source.GetPar(s));
  };
  for (int i = 0; i < 3; ++i) copy(source.mXYZ.GetData() + i, &mXYZ(i));
  copy(&source.mOccupancy, &mOccupancy);
  copy(&source.mPhi, &mPhi);
  copy(&source.mChi, &mChi);
  copy(&source.mPsi, &mPsi);
  for (long i = 0; i < mNbAtom; ++i) {
    const ZAtom& from = source.GetZAtom(i);
    const ZAtom& to = GetZAtom(i);
    copy(&from.mBondLength, &to.mBondLength);
    copy(&from.mBondAngle, &to.mBondAngle);
    copy(&from.mDihedralAngle, &to.mDihedralAngle);
    copy(&from.mOccupancy, &to.mOccupancy);
  }
}

void ZScatterer::GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                              unsigned int& firstGroup) const {
  GetGeneGroupSharedByType(*this, obj, groupIndex, firstGroup, {gpRefParTypeScattTransl, gpRefParTypeScattOrient});
}

void ZScatterer::EndOptimization() {
  // The minimiser is dropped when an optimisation ends, before the base class finishes its own
  // part.
  DeleteMoveMinimizer();
  RefinableObj::EndOptimization();
}

// ---- Components ------------------------------------------------------------------

int ZScatterer::GetNbComponent() const {
  if (mUseGlobalScattPow) return 1;
  return static_cast<int>(mNbAtom - mNbDummyAtom);
}

const ScatteringComponentList& ZScatterer::GetScatteringComponentList() const {
  RefreshComponentList();
  return mScattCompList;
}

// Component numbers skip the dummies, so they go through mComponentIndex: with a dummy as Z-atom
// 1, component 1 is Z-atom 2.
std::string ZScatterer::GetComponentName(int i) const {
  if (i < 0 || i >= GetNbComponent())
    throw QuillmarException("ZScatterer::GetComponentName(): " + GetName() + " has no component " +
                            std::to_string(i));
  if (mUseGlobalScattPow) return GetName();
  return GetZAtom(mComponentIndex(i)).GetName();
}

void ZScatterer::Print() const {}

void ZScatterer::RefreshComponentList() const {
  // Must come before the clock test, which compares against mClockCoord. A changed occupancy
  // reaches the list this way too: it clicks mClockScatterer, the coordinates are recomputed, and
  // mClockCoord becomes newer than the list.
  UpdateZCoordinates();
  const Crystal& crystal = *GetCrystal();
  if (mClockScattCompList > mClockCoord && mClockScattCompList > crystal.GetClockLatticePar() &&
      mClockScattCompList > crystal.GetSpaceGroup().GetClock())
    return;
  if (mUseGlobalScattPow) {
    FillGlobalComponent();
  } else {
    for (int c = 0; c < mScattCompList.GetNbComponent(); ++c) {
      const long i = mComponentIndex(c);
      const ZAtom& atom = GetZAtom(i);
      ScatteringComponent& component = mScattCompList(c);
      // Copies are needed because the conversion works in place and the cached Cartesian
      // coordinates must stay as they are.
      float x = mXCoord(i), y = mYCoord(i), z = mZCoord(i);
      crystal.CartesianToFractional(x, y, z);
      component.mX = x;
      component.mY = y;
      component.mZ = z;
      component.mOccupancy = atom.mOccupancy;
      component.mpScattPow = atom.mpScattPow;
    }
  }
  mClockScattCompList.Click();
}

// ---- Coordinates -----------------------------------------------------------------

const CrystVector<float>& ZScatterer::GetXCoord() const {
  UpdateZCoordinates();
  return mXCoord;
}

const CrystVector<float>& ZScatterer::GetYCoord() const {
  UpdateZCoordinates();
  return mYCoord;
}

const CrystVector<float>& ZScatterer::GetZCoord() const {
  UpdateZCoordinates();
  return mZCoord;
}

bool ZScatterer::CoordinatesAreCurrent() const {
  // The pivot's Cartesian position follows the cell as well as x, y, z.
  const Crystal& crystal = *GetCrystal();
  return mClockCoord > mClockScatterer && mClockCoord > crystal.GetClockLatticePar() &&
         mClockCoord > crystal.GetSpaceGroup().GetClock();
}

// The order matters: atoms are built in the molecule's frame, then turned with the matrix computed
// just before, then shifted. The clock is clicked last, once the coordinates are complete. A
// molecule without atoms returns at once, as the steps below assume an atom 0.
void ZScatterer::UpdateZCoordinates() const {
  if (mNbAtom == 0 || CoordinatesAreCurrent()) return;
  mXCoord.Resize(mNbAtom);
  mYCoord.Resize(mNbAtom);
  mZCoord.Resize(mNbAtom);
  ComputeRotationMatrix();
  BuildCoordinatesInOwnFrame();
  RotateAndPlaceOnPivot();
  mClockCoord.Click();
}

// The product is chi (about y) times phi (about z) times psi (about x), so psi acts first. Since
// atom 1 lies on x in the molecule's frame, psi turns the molecule about the line through atoms 0
// and 1. Three zero angles give the identity.
void ZScatterer::ComputeRotationMatrix() const {
  const float cphi = std::cos(mPhi), sphi = std::sin(mPhi);
  const float cchi = std::cos(mChi), schi = std::sin(mChi);
  const float cpsi = std::cos(mPsi), spsi = std::sin(mPsi);
  const float rphi[3][3] = {{cphi, -sphi, 0}, {sphi, cphi, 0}, {0, 0, 1}};
  const float rchi[3][3] = {{cchi, 0, -schi}, {0, 1, 0}, {schi, 0, cchi}};
  const float rpsi[3][3] = {{1, 0, 0}, {0, cpsi, -spsi}, {0, spsi, cpsi}};
  float phiPsi[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      phiPsi[r][c] = 0;
      for (int k = 0; k < 3; ++k) phiPsi[r][c] += rphi[r][k] * rpsi[k][c];
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += rchi[r][k] * phiPsi[k][c];
      mRotationMatrix(r, c) = sum;
    }
}

// Every atom is placed in the molecule's own frame (atom 0 at the origin, atom
// 1 on x, atom 2 in the xy plane); the orientation is applied to all of them
// afterwards. Placing later atoms after turning atoms 1 and 2 would give a
// dihedral reference on the bond axis an azimuth fixed in the crystal's frame
// rather than the molecule's, and turning would then change the shape.
void ZScatterer::BuildCoordinatesInOwnFrame() const {
  float* X = mXCoord.GetData();
  float* Y = mYCoord.GetData();
  float* Z = mZCoord.GetData();
  X[0] = Y[0] = Z[0] = 0;
  if (mNbAtom > 1) {
    X[1] = GetZAtom(1).mBondLength;
    Y[1] = Z[1] = 0;
  }
  if (mNbAtom > 2) {
    const ZAtom& atom = GetZAtom(2);
    // The angle is measured at the bond atom. Bonded to atom 1 at x = 1.5, with length 1 and an
    // angle of 120 degrees, along is -0.5 and atom 2 lands at (2, 0.866, 0); bonded to atom 0 it
    // lands at (-0.5, 0.866, 0).
    const float along = std::cos(atom.mBondAngle) * atom.mBondLength;
    X[2] = atom.mBondAtom == 0 ? along : X[1] - along;
    Y[2] = std::sin(atom.mBondAngle) * atom.mBondLength;
    Z[2] = 0;
  }
  // One ascending pass is enough because references always point to earlier atoms, whose
  // coordinates are then final in this frame.
  for (long j = 3; j < mNbAtom; ++j) {
    const ZAtom& atom = GetZAtom(j);
    const long b = atom.mBondAtom, a = atom.mAngleAtom, d = atom.mDihedralAtom;
    const float r = atom.mBondLength;
    const float cosTheta = std::cos(atom.mBondAngle);
    float dx = X[a] - X[b], dy = Y[a] - Y[b], dz = Z[a] - Z[b];
    float lengthSquared = dx * dx + dy * dy + dz * dz;
    // Written as a negated comparison so that a NaN length also takes this branch.
    if (!(lengthSquared > 1e-12f)) {
      // The angle atom sits on the bond atom (a bond length edited to 0): there
      // is no bond axis, so the molecule's x axis stands in for it rather than
      // every later atom becoming undefined.
      dx = 1, dy = 0, dz = 0;
      lengthSquared = 1;
    }
    const float inv = 1 / std::sqrt(lengthSquared);
    // The limit is reached within about 0.08 degrees of 0 or 180. The sign of cosTheta picks the
    // side: at 180 degrees the atom goes opposite the angle atom.
    if (std::fabs(cosTheta) >= 0.999999f) {
      // Collinear with the angle atom: the dihedral does not matter.
      X[j] = X[b] + cosTheta * r * inv * dx;
      Y[j] = Y[b] + cosTheta * r * inv * dy;
      Z[j] = Z[b] + cosTheta * r * inv * dz;
      continue;
    }
    const float sinTheta = std::sin(atom.mBondAngle);
    float ex = X[d] - X[b], ey = Y[d] - Y[b], ez = Z[d] - Z[b];
    // The new bond is split into p along the axis from bond atom to angle atom, and q1 and q2
    // across it. The steps below find the directions of those three parts from the axis and the
    // dihedral atom.
    const float p = r * cosTheta;
    const float q1 = r * sinTheta * std::cos(atom.mDihedralAngle);
    const float q2 = -r * sinTheta * std::sin(atom.mDihedralAngle);
    float rho = std::sqrt(dx * dx + dy * dy);
    // A bond axis close to z is handled in a frame turned about y.
    const bool flipped = rho < 0.1f;
    if (flipped) {
      // The turn maps (x, y, z) to (z, y, -x), for the axis and the dihedral reference alike. An
      // axis of (0, 0, 1.5) becomes (1.5, 0, 0), so rho goes from 0 to 1.5 and can be divided by.
      // The length is unchanged, so inv stays valid.
      const float t = dx;
      dx = dz;
      dz = -t;
      const float u = ex;
      ex = ez;
      ez = -u;
      rho = std::sqrt(dx * dx + dy * dy);
    }
    // ca and sa are the cosine and sine of the axis's azimuth; u1 and u2 are the reference vector
    // turned back by it, which leaves the axis in the plane of u1 and z.
    const float ca = dx / rho, sa = dy / rho;
    const float u1 = ca * ex + sa * ey;
    const float u2 = ca * ey - sa * ex;
    const float cb = dz * inv;
    // Rounding can make cb slightly larger than 1 in size; the clamp keeps the square root from
    // giving NaN.
    const float sb = std::sqrt(std::max(0.0f, 1 - cb * cb));
    // u2 and w are the two components of the reference across the bond axis, and norm is its
    // distance from that axis.
    const float w = sb * ez - cb * u1;
    const float norm = std::sqrt(u2 * u2 + w * w);
    float t1 = q1, t2 = q2;
    if (norm > 0.00001f) {
      // Otherwise the dihedral reference lies on the bond axis: fixed azimuth.
      const float cg = u2 / norm, sg = w / norm;
      // Turns q1 and q2 to the reference's own azimuth, so that a dihedral of 0 puts the new atom
      // on the same side of the axis as the dihedral atom.
      t1 = cg * q1 - sg * q2;
      t2 = cg * q2 + sg * q1;
    }
    // The way back: a1 and a3 undo the tilt of the axis from z, then ax and ay undo its azimuth.
    const float a1 = sb * p - cb * t2;
    const float a3 = sb * t2 + cb * p;
    const float ax = ca * a1 - sa * t1;
    const float ay = ca * t1 + sa * a1;
    if (flipped) {
      // Inverts the turn about y: the turned x is the real z, and the turned z is minus the real
      // x.
      X[j] = X[b] - a3;
      Y[j] = Y[b] + ay;
      Z[j] = Z[b] + ax;
    } else {
      X[j] = X[b] + ax;
      Y[j] = Y[b] + ay;
      Z[j] = Z[b] + a3;
    }
  }
}

void ZScatterer::RotateAndPlaceOnPivot() const {
  float* X = mXCoord.GetData();
  float* Y = mYCoord.GetData();
  float* Z = mZCoord.GetData();
  const CrystMatrix<float>& R = mRotationMatrix;
  for (long i = 0; i < mNbAtom; ++i) {
    // All three old values are saved first, because each new coordinate needs them and the arrays
    // are overwritten in place.
    const float x = X[i], y = Y[i], z = Z[i];
    X[i] = R(0, 0) * x + R(0, 1) * y + R(0, 2) * z;
    Y[i] = R(1, 0) * x + R(1, 1) * y + R(1, 2) * z;
    Z[i] = R(2, 0) * x + R(2, 1) * y + R(2, 2) * z;
  }
  float px = mXYZ(0), py = mXYZ(1), pz = mXYZ(2);
  GetCrystal()->FractionalToCartesian(px, py, pz);
  // The pivot can exceed the atom count while a copy is being built, as mPivotAtom is copied
  // before the atoms are added; atom 0 stands in for it then.
  const long pivot = mPivotAtom < mNbAtom ? mPivotAtom : 0;
  // Taken after the rotation, so the pivot ends exactly at x, y, z whatever the orientation: in
  // effect the molecule turns about its pivot. The shift is stored before the loop because the
  // loop moves the pivot too.
  const float sx = px - X[pivot], sy = py - Y[pivot], sz = pz - Z[pivot];
  for (long i = 0; i < mNbAtom; ++i) {
    X[i] += sx;
    Y[i] += sy;
    Z[i] += sz;
  }
}

}  // namespace Quillmar
