/*
 * Holds a unit cell, its space group, and the scatterers and scattering powers it owns, and
 * derives from them what drawing and optimisation need. The results form a chain: cell and group
 * give the matrices, the scatterers give the component list, and both give the distance table,
 * from which the occupancy correction and the anti-bump cost are computed. Matrices, list, table
 * and correction each have a clock and are redone only when it is older than the clocks of their
 * inputs. Const getters therefore do real work and write to mutable members, and a clock must be
 * clicked only after its result is complete.
 */
#include "crystal/Crystal.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "numeric/CubicSpline.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"

namespace Quillmar {

namespace {

// Angles are in radians throughout: these are 90 and 120 degrees.
constexpr float kRightAngle = 1.5707964f;
constexpr float kHexagonalGamma = 2.0943952f;
// Fixed-point unit of the distance table: 16384 per cell edge.
constexpr long kCellUnit = 16384;
// Half a cell edge, the longest step along one axis that the distance table takes to the nearest
// translation.
constexpr long kHalfCellUnit = 8192;
// Works as a modulo only because the unit is a power of two; a different unit must be one as well.
constexpr long kCellUnitMask = kCellUnit - 1;

// A fractional coordinate in table units, wrapped into the cell. A coordinate
// that is not a number (a model gone wrong) stands at the origin rather than
// being cast to an integer it has no value in.
long WrappedCellUnits(const float fraction) {
  if (!std::isfinite(fraction)) return 0;
  // Subtracting the floor wraps negative values too: -0.25 gives 0.75, hence 12288.
  return static_cast<long>((fraction - std::floor(fraction)) * kCellUnit);
}

// The same without wrapping, for a coordinate within a few cells of the
// origin (the table works modulo the cell); one far outside is wrapped first,
// so that it fits the integer.
long CellUnits(const float fraction) {
  constexpr float kFarOutside = 1e6f;
  // Written as a negation so that a coordinate that is not a number also takes this branch and
  // ends up at 0.
  if (!(std::abs(fraction) < kFarOutside)) return WrappedCellUnits(fraction);
  // The result may be negative: -0.25 gives -4096, which the mask in the distance loop treats like
  // 12288.
  return static_cast<long>(fraction * kCellUnit);
}
// The anti-bump tables are indexed by dynamical-occupancy index.
constexpr long kNbBumpIndices = Crystal::kNbBumpIndices;

const std::string kDynPopCorrName = "Use Dynamical Occupancy Correction";
const std::string kDisplayEnantiomerName = "Display Enantiomer";
// The position in this array is the choice number, so 1 means yes wherever GetChoice is tested.
const std::string kNoYes[] = {"No", "Yes"};

// The anti-bump, pro-merge penalty of a distance, as a fraction of the minimal
// distance: two atoms that may merge cost nothing when they coincide.
const CubicSpline& MergeSpline() {
  static const CubicSpline spline = [] {
    // The knots are 0 at no distance, 0.5 at half the minimal distance and 0 at the full one. A
    // merging pair thus has a barrier to cross, but is rewarded for going all the way.
    CrystVector<float> x(3), y(3);
    x(0) = 0, x(1) = 0.5f, x(2) = 1;
    y(0) = 0, y(1) = 0.5f, y(2) = 0;
    return CubicSpline(x, y, 0, 0);
  }();
  return spline;
}

const CubicSpline& BumpSpline() {
  static const CubicSpline spline = [] {
    // For pairs that may not merge, the cost is 1 at half the minimal distance and falls to 0 at
    // the full one.
    CrystVector<float> x(2), y(2);
    x(0) = 0.5f, x(1) = 1;
    y(0) = 1, y(1) = 0;
    return CubicSpline(x, y, 0, 0);
  }();
  return spline;
}

// (x, y, z) <- m * (x, y, z) for a 3 x 3 matrix.
void MultiplyInPlace(const CrystMatrix<float>& m, float& x, float& y, float& z) {
  // All three inputs are saved first, since x is overwritten before y and z are computed from it.
  const float x0 = x, y0 = y, z0 = z;
  x = m(0, 0) * x0 + m(0, 1) * y0 + m(0, 2) * z0;
  y = m(1, 0) * x0 + m(1, 1) * y0 + m(1, 2) * z0;
  z = m(2, 0) * x0 + m(2, 1) * y0 + m(2, 2) * z0;
}

// Fills a 3 x 3 matrix row by row, rounding each element to float.
void SetRows(CrystMatrix<float>& m, std::initializer_list<double> values) {
  m.Resize(3, 3);
  long i = 0;
  // The running index gives row i / 3 and column i % 3, so the fifth value (i = 4) lands at (1,
  // 1). Exactly nine values are expected.
  for (const double value : values) m(i / 3, i % 3) = static_cast<float>(value), ++i;
}

// Guards every access to the anti-bump tables: SetBumpDistance refuses a power outside the range
// and BumpMergeCost passes over it.
bool IsValidBumpIndex(long index) { return index >= 0 && index < kNbBumpIndices; }

}  // namespace

RefParType& RefParTypeCrystal() {
  // A function-local static is built on the first call, so the type is available even to static
  // initialisers in other files.
  static RefParType& type = MakeRefParType(gpRefParTypeQuillmar, "Crystal");
  return type;
}
RefParType& RefParTypeUnitCell() {
  static RefParType& type = MakeRefParType(gpRefParTypeCrystal, "Unit Cell");
  return type;
}
RefParType& RefParTypeUnitCellLength() {
  static RefParType& type = MakeRefParType(gpRefParTypeUnitCell, "Length");
  return type;
}
RefParType& RefParTypeUnitCellAngle() {
  static RefParType& type = MakeRefParType(gpRefParTypeUnitCell, "Angle");
  return type;
}

ObjRegistry<Crystal>& GlobalCrystalRegistry() {
  // Never deleted, so the registry still exists when crystals with static lifetime are destroyed
  // at exit.
  static auto* registry = new ObjRegistry<Crystal>("List of all Crystals");
  return *registry;
}

// ---- Construction -----------------------------------------------------------

Crystal::Crystal() : mCellDim(6) {
  // The default cell is triclinic, with angles of about 95.7, 101.5 and 107.2 degrees.
  Init(10, 11, 12, 1.670796f, 1.770796f, 1.870796f, "P1", "");
  gCrystalRegistry->Register(*this);
  gTopRefinableObjRegistry->Register(*this);
}

Crystal::Crystal(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroup)
    : Crystal(a, b, c, alpha, beta, gamma, spaceGroup, false) {}

Crystal::Crystal(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroup,
                 bool internalUseOnly)
    : RefinableObj(internalUseOnly), mCellDim(6) {
  // Init throws for impossible angles, and does so before the crystal enters any global registry.
  Init(a, b, c, alpha, beta, gamma, spaceGroup, "");
  // A crystal for internal use stays out of the global lists.
  if (internalUseOnly) return;
  gCrystalRegistry->Register(*this);
  gTopRefinableObjRegistry->Register(*this);
}

Crystal::~Crystal() {
  // The window reads the crystal's own members (its space group, its
  // registries): it goes before they do.
  WXDelete();
  // Done while the registries and the space group still exist, as destroying the contents calls
  // back into objects that refer to one another.
  RemoveAllContents();
  gCrystalRegistry->DeRegister(*this);
  gTopRefinableObjRegistry->DeRegister(*this);
}

const std::string& Crystal::GetClassName() const {
  static const std::string name = "Crystal";
  return name;
}

void Crystal::Init(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroup,
                   const std::string& name) {
  // The group is set before the parameters and the matrices, because both depend on its
  // constraints.
  mSpaceGroup.ChangeSpaceGroup(spaceGroup);
  mCellDim(0) = a, mCellDim(1) = b, mCellDim(2) = c;
  mCellDim(3) = alpha, mCellDim(4) = beta, mCellDim(5) = gamma;
  // The derived clocks are reset and the cell clock is clicked, so that everything counts as out
  // of date and is computed on first use.
  mClockMetricMatrix.Reset();
  mClockScattCompList.Reset();
  mClockNeighborTable.Reset();
  mClockLatticeParUsed.Reset();
  mClockDynPopCorr.Reset();
  mClockLatticePar.Click();
  InitOptions();
  CreateCellParameters();
  // Computed at once, so that angles without a real volume are reported here and not at some later
  // drawing.
  OrthonormalMatrices();
  SetName(name);
}

void Crystal::InitOptions() {
  mUseDynPopCorr.Init(2, &kDynPopCorrName, kNoYes);
  mUseDynPopCorr.SetChoice(1);
  AddOption(mUseDynPopCorr);
  mDisplayEnantiomer.Init(2, &kDisplayEnantiomerName, kNoYes);
  mDisplayEnantiomer.SetChoice(0);
  AddOption(mDisplayEnantiomer);
}

void Crystal::CreateCellParameters() {
  // When the first parameter already points at this cell, the six exist; only which of them are
  // free can have changed with the group.
  if (GetNbPar() >= 6 && GetPar(0).GetPointer() == &mCellDim(0)) {
    SetCellParametersUsage();
    return;
  }
  const char* names[] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int i = 0; i < 6; ++i) {
    const bool isLength = i < 3;
    // Lengths may run from 1 to 100 and angles from 0.5 to 3 radians; 57.29578 is the number of
    // degrees in a radian.
    RefinablePar par(names[i], &mCellDim(i), isLength ? 1.0f : 0.5f, isLength ? 100.0f : 3.0f,
                     isLength ? gpRefParTypeUnitCellLength : gpRefParTypeUnitCellAngle, 0, true, true, true, false,
                     isLength ? 1.0f : 57.29578f, 1);
    par.SetDerivStep(0.0001f);
    // Ties each parameter to the clock that the matrices, the component list and LatticePar
    // compare with their own.
    par.AssignClock(mClockLatticePar);
    AddPar(par);
  }
  SetCellParametersUsage();
}

bool Crystal::IsRhombohedralAxes() const {
  // The R-centred groups; in hexagonal axes they carry three lattice
  // translations, in rhombohedral axes none but the zero one.
  const int n = mSpaceGroup.GetSpaceGroupNumber();
  const bool rCentred = n == 146 || n == 148 || n == 155 || n == 160 || n == 161 || n == 166 || n == 167;
  return rCentred && mSpaceGroup.GetNbLatticeTranslations() == 1;
}

// Marks as used the cell parameters the group leaves free. It must agree with
// ApplySpaceGroupConstraints: a parameter used here but overwritten there would be refined without
// effect. Triclinic groups (1 and 2) keep all six.
void Crystal::SetCellParametersUsage() {
  const int n = mSpaceGroup.GetSpaceGroupNumber();
  const int axis = mSpaceGroup.GetUniqueAxis();
  bool used[6] = {true, true, true, true, true, true};
  if (n >= 3 && n <= 15) {
    // Only the angle of the unique axis is free: for axis 1 (b) that is used[4], beta.
    for (int i = 0; i < 3; ++i) used[3 + i] = (i == axis);
  } else if (n >= 16 && n <= 74) {
    used[3] = used[4] = used[5] = false;
  } else if (IsRhombohedralAxes()) {
    // a and alpha remain. This test comes before the 75 to 194 range, which contains the same
    // group numbers but frees a and c.
    used[1] = used[2] = used[4] = used[5] = false;
  } else if (n >= 75 && n <= 194) {
    used[1] = used[3] = used[4] = used[5] = false;
  } else if (n >= 195) {
    used[1] = used[2] = used[3] = used[4] = used[5] = false;
  }
  for (int i = 0; i < 6; ++i) GetPar(&mCellDim(i))->SetIsUsed(used[i]);
}

// ---- Contents ---------------------------------------------------------------

void Crystal::AddScatterer(Scatterer* scatterer) {
  // From here on the crystal owns the scatterer, and RemoveScatterer or RemoveAllContents will
  // delete it.
  mScattererRegistry.Register(*scatterer);
  scatterer->RegisterClient(*this);
  AddSubRefObj(*scatterer);
  scatterer->SetCrystal(*this);
  mClockScattererList.Click();
}

// Every scatterer and power leaves the crystal and is destroyed.
void Crystal::RemoveAllContents() {
  // Each object is unlinked from the crystal while it still exists; the deletion follows for all
  // at once.
  for (long i = 0; i < mScattererRegistry.GetNb(); ++i) {
    RemoveSubRefObj(mScattererRegistry.GetObj(i));
    mScattererRegistry.GetObj(i).DeRegisterClient(*this);
  }
  // Scatterers go before powers, because the destructor of an atom deregisters from its power.
  mScattererRegistry.DeleteAll();
  for (long i = 0; i < mScatteringPowerRegistry.GetNb(); ++i) {
    RemoveSubRefObj(mScatteringPowerRegistry.GetObj(i));
    mScatteringPowerRegistry.GetObj(i).DeRegisterClient(*this);
  }
  mScatteringPowerRegistry.DeleteAll();
  mClockScattererList.Click();
}

void Crystal::RemoveScatterer(Scatterer* scatterer) {
  DetachScatterer(scatterer);
  delete scatterer;
}

// Undoes the links without deleting, so the caller owns the scatterer afterwards. RemoveScatterer
// adds the deletion.
void Crystal::DetachScatterer(Scatterer* scatterer) {
  mScattererRegistry.DeRegister(*scatterer);
  scatterer->DeRegisterClient(*this);
  RemoveSubRefObj(*scatterer);
  mClockScattererList.Click();
}

void Crystal::AddScatteringPower(ScatteringPower* power) {
  mScatteringPowerRegistry.Register(*power);
  power->RegisterClient(*this);
  AddSubRefObj(*power);
}

// Looks through the components of each scatterer, so it also finds powers inside scatterers of
// many components. The name returned is that of the first user; it is left unchanged when there is
// none.
bool Crystal::IsScatteringPowerUsed(const ScatteringPower& power, std::string& userName) const {
  for (long i = 0; i < mScattererRegistry.GetNb(); ++i) {
    const ScatteringComponentList& list = mScattererRegistry.GetObj(i).GetScatteringComponentList();
    for (int j = 0; j < list.GetNbComponent(); ++j)
      if (list(j).mpScattPow == &power) {
        userName = mScattererRegistry.GetObj(i).GetName();
        return true;
      }
  }
  return false;
}

void Crystal::RemoveScatteringPower(ScatteringPower* power) {
  std::string userName;
  // Checked before anything is changed, so a refused removal leaves the crystal as it was.
  // Deleting a power still in use would leave components pointing at freed memory.
  if (IsScatteringPowerUsed(*power, userName))
    throw QuillmarException("Crystal::RemoveScatteringPower(): the scattering power " + power->GetName() +
                            " is still used by the scatterer " + userName);
  mScatteringPowerRegistry.DeRegister(*power);
  power->DeRegisterClient(*this);
  RemoveSubRefObj(*power);
  delete power;
}

void Crystal::SetDynamicalOccupancyCorrection(int choice) {
  mUseDynPopCorr.SetChoice(choice);
  // Without this reset, CalcDynPopCorr could take the corrections from before the switch as
  // current.
  mClockDynPopCorr.Reset();
}

// ---- Cell ---------------------------------------------------------------------

void Crystal::ApplySpaceGroupConstraints(float cell[6]) const {
  const int n = mSpaceGroup.GetSpaceGroupNumber();
  // Groups 1 and 2 impose nothing on the cell.
  if (n <= 2) return;
  if (n <= 15) {
    const int axis = mSpaceGroup.GetUniqueAxis();
    for (int i = 0; i < 3; ++i)
      if (i != axis) cell[3 + i] = kRightAngle;
    return;
  }
  // Must precede the general rule, which would force right angles and a gamma of 120 degrees on a
  // rhombohedral cell.
  if (IsRhombohedralAxes()) {
    cell[1] = cell[2] = cell[0];
    cell[4] = cell[5] = cell[3];
    return;
  }
  cell[3] = cell[4] = cell[5] = kRightAngle;
  if (n <= 74) return;
  // From here the conditions add up: tetragonal cells get b = a, trigonal and hexagonal ones also
  // gamma = 120 degrees, cubic ones c = a. In group 194 a cell of 10, 11, 12 becomes 10, 10, 12
  // with angles 90, 90, 120.
  cell[1] = cell[0];
  if (n >= 143 && n <= 194) cell[5] = kHexagonalGamma;
  if (n >= 195) cell[2] = cell[0];
}

// Gives the value under the constraints of the group, whether or not they have been written into
// mCellDim. Reading mCellDim directly could give an edge or angle the group does not allow.
float Crystal::LatticePar(int i) const {
  if (i < 0 || i > 5) throw QuillmarException("Crystal::LatticePar(int) :trying to access parameter>5!");
  // The stored cell already holds the constraints of the current group.
  if (mClockLatticeParUsed > mClockLatticePar && mClockLatticeParUsed > mSpaceGroup.GetClock()) return mCellDim(i);
  // A local copy is constrained, since this method is const and must leave the stored cell alone.
  float cell[6];
  for (int j = 0; j < 6; ++j) cell[j] = mCellDim(j);
  ApplySpaceGroupConstraints(cell);
  return cell[i];
}

void Crystal::ConstrainLatticePar() {
  if (mClockLatticeParUsed > mSpaceGroup.GetClock() && mClockLatticeParUsed > mClockLatticePar) return;
  // Writes the constrained values into the cell itself. The cell clock is not clicked: the
  // matrices were computed from LatticePar, which already gave these values, and so remain valid.
  ApplySpaceGroupConstraints(mCellDim.GetData());
  mClockLatticeParUsed.Click();
}

// Rebuilds the matrix to Cartesian axes, the reciprocal matrix and both inverses when the cell or
// the group has changed. It works in double and rounds only when storing.
void Crystal::OrthonormalMatrices() const {
  if (mClockMetricMatrix > mClockLatticePar && mClockMetricMatrix > mSpaceGroup.GetClock()) return;
  const double a = LatticePar(0), b = LatticePar(1), c = LatticePar(2);
  const double alpha = LatticePar(3), beta = LatticePar(4), gamma = LatticePar(5);
  const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
  const double sa = std::sin(alpha), sb = std::sin(beta), sg = std::sin(gamma);
  // The square of the volume of a cell with these angles and edges of 1. It is 1 for right angles
  // and negative for angles that cannot meet: 60, 60 and 150 degrees give about -0.68.
  const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  // The negated test also catches a value that is not a number. The throw comes before any matrix
  // is touched, so the former ones and their clock stay consistent.
  if (!(v2 > 0))
    throw QuillmarException("Crystal::OrthonormalMatrices(): the cell angles of crystal " + GetName() +
                            " give no real cell volume");
  const double v = std::sqrt(v2);
  const double aStar = sa / (a * v), bStar = sb / (b * v), cStar = sg / (c * v);
  const double alphaStar = std::acos((cb * cg - ca) / (sb * sg));
  const double betaStar = std::acos((ca * cg - cb) / (sa * sg));
  const double gammaStar = std::acos((ca * cb - cg) / (sa * sb));

  SetRows(mBMatrix, {aStar, bStar * std::cos(gammaStar), cStar * std::cos(betaStar),  //
                     0, bStar * std::sin(gammaStar), -cStar * std::sin(betaStar) * ca,   //
                     0, 0, 1 / c});
  // The x axis lies along a and b lies in the xy plane, so the matrix is upper triangular. The
  // distance table relies on that and reads only six elements. A right-angled cell of 10, 11, 12
  // gives a diagonal of 10, 11, 12.
  SetRows(mOrthMatrix, {a, b * cg, c * cb,                            //
                        0, b * sg, -c * sb * std::cos(alphaStar),     //
                        0, 0, 1 / cStar});
  mBMatrixInvert = InvertMatrix(mBMatrix);
  mOrthMatrixInvert = InvertMatrix(mOrthMatrix);
  mClockMetricMatrix.Click();
}

// The reference shows the crystal's own matrix, which the next rebuild after a cell change
// overwrites.
const CrystMatrix<float>& Crystal::GetBMatrix() const {
  OrthonormalMatrices();
  return mBMatrix;
}

const CrystMatrix<float>& Crystal::GetOrthMatrix() const {
  OrthonormalMatrices();
  return mOrthMatrix;
}

// Converts in place: the fractional values are replaced by lengths in Angstrom. This and the three
// conversions below can throw through OrthonormalMatrices.
void Crystal::FractionalToCartesian(float& x, float& y, float& z) const {
  OrthonormalMatrices();
  MultiplyInPlace(mOrthMatrix, x, y, z);
}

void Crystal::CartesianToFractional(float& x, float& y, float& z) const {
  OrthonormalMatrices();
  MultiplyInPlace(mOrthMatrixInvert, x, y, z);
}

void Crystal::MillerToCartesian(float& h, float& k, float& l) const {
  OrthonormalMatrices();
  MultiplyInPlace(mBMatrix, h, k, l);
}

void Crystal::CartesianToMiller(float& x, float& y, float& z) const {
  OrthonormalMatrices();
  MultiplyInPlace(mBMatrixInvert, x, y, z);
}

float Crystal::GetVolume() const {
  const double ca = std::cos(LatticePar(3)), cb = std::cos(LatticePar(4)), cg = std::cos(LatticePar(5));
  const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  // A negative square is taken as 0, so angles that cannot meet give a volume of 0 here, while
  // OrthonormalMatrices throws for them.
  return static_cast<float>(LatticePar(0) * LatticePar(1) * LatticePar(2) * std::sqrt(std::max(v2, 0.0)));
}

// ---- Components ---------------------------------------------------------------

const ScatteringComponentList& Crystal::GetScatteringComponentList() const {
  // Adding or removing a scatterer, or switching the correction, changes the
  // list as surely as moving a scatterer does; the occupancy correction also
  // follows the distances, hence the cell and the space group.
  bool rebuild = mClockScattererList > mClockScattCompList || mUseDynPopCorr.GetClock() > mClockScattCompList ||
                 mClockLatticePar > mClockScattCompList || mSpaceGroup.GetClock() > mClockScattCompList;
  // Stops at the first scatterer that has changed, since the list is rebuilt as a whole.
  for (long i = 0; i < mScattererRegistry.GetNb() && !rebuild; ++i)
    rebuild = mScattererRegistry.GetObj(i).GetClock() > mClockScattCompList;
  if (!rebuild) return mScattCompList;

  mScattCompList.Clear();
  for (long i = 0; i < mScattererRegistry.GetNb(); ++i)
    mScattCompList.Append(mScattererRegistry.GetObj(i).GetScatteringComponentList());
  // Clicked before the correction is computed, and that order matters: CalcDynPopCorr builds the
  // distance table, which calls this method again. The inner call must find the list up to date,
  // or the recursion would not end.
  mClockScattCompList.Click();

  if (mUseDynPopCorr.GetChoice() == 1) {
    CalcDynPopCorr(1.0f, 0.1f);
  } else {
    // Leaves no correction marked as current, so that switching it on again computes it anew.
    mClockDynPopCorr.Reset();
    for (int i = 0; i < mScattCompList.GetNbComponent(); ++i) mScattCompList(i).mDynPopCorr = 1;
  }
  return mScattCompList;
}

// ---- Distance table, occupancy correction and anti-bump cost ---------------------

void Crystal::NeighborDistanceTable(float margin) const {
  // Recorded before the list is fetched, because fetching it may build the table for the occupancy
  // correction, which asks for only 1 Å. With 3 Å already recorded, that inner build uses 3 Å and
  // the outer call finds its table ready. Callers asking for 1 and 3 Å in turn do not force a
  // rebuild each time either.
  mLargestMarginAsked = std::max(mLargestMarginAsked, margin);
  const ScatteringComponentList& list = GetScatteringComponentList();
  OrthonormalMatrices();
  // The table is reused only if it is newer than the list, the matrices and the group, and was
  // built with at least this margin.
  if (mClockNeighborTable > mClockScattCompList && mClockNeighborTable > mClockMetricMatrix &&
      mClockNeighborTable > mSpaceGroup.GetClock() && margin <= mDistTableMargin)
    return;
  const float builtMargin = mLargestMarginAsked;

  // Every symmetric copy of every component, as integer fractions of the cell
  // in [0, 16384), and each component's own position as its reference copy.
  const long nbComponent = list.GetNbComponent();
  const long nbSymmetric = mSpaceGroup.CountSymmetricPositions(false, false);
  mDistTableXYZ.Resize(nbComponent * nbSymmetric, 3);
  mDistTableIndex.Resize(nbComponent * nbSymmetric);
  mReferenceXYZ.Resize(std::max(nbComponent, 1L), 3);
  long nbRow = 0;
  for (long g = 0; g < nbComponent; ++g) {
    const ScatteringComponent& component = list(g);
    mSpaceGroup.FillSymmetricPositions(component.mX, component.mY, component.mZ, mSymmetricPositions);
    for (long s = 0; s < nbSymmetric; ++s, ++nbRow) {
      // Adding 8 whole cells leaves the position unchanged modulo the cell but protects the wrap
      // from rounding. A coordinate of -1e-9 would otherwise wrap to 1.0 and give 16384, one past
      // the range; as 8 - 1e-9 it rounds to 8 and gives 0.
      for (int axis = 0; axis < 3; ++axis)
        mDistTableXYZ(nbRow, axis) = WrappedCellUnits(mSymmetricPositions(s, axis) + 8);
      mDistTableIndex(nbRow) = g;
    }
    mReferenceXYZ(g, 0) = CellUnits(component.mX);
    mReferenceXYZ(g, 1) = CellUnits(component.mY);
    mReferenceXYZ(g, 2) = CellUnits(component.mZ);
  }

  // A small asymmetric unit: keep only the copies in it, widened by the margin
  // (on the negative side through the wrap at 1), and take the copy inside the
  // unit as each component's reference.
  const AsymmetricUnit& unit = mSpaceGroup.GetAsymmetricUnit();
  const float unitMax[3] = {unit.Xmax(), unit.Ymax(), unit.Zmax()};
  // Selecting copies is done only when the box is clearly smaller than the cell; otherwise all
  // rows stay.
  if (unitMax[0] * unitMax[1] * unitMax[2] < 0.6f) {
    long upper[3], lower[3], inside[3];
    for (int axis = 0; axis < 3; ++axis) {
      // A margin of a whole cell keeps every copy; so does a cell edge of 0.
      float relativeMargin = builtMargin / LatticePar(axis);
      if (!(relativeMargin < 1)) relativeMargin = 1;
      // For a box edge of 1/2, a cell edge of 10 Å and a margin of 1 Å, upper is 9830, lower 14745
      // and inside 8192. A copy at 15000 is kept because it stands for about -0.084, that is 0.84
      // Å below the box.
      upper[axis] = static_cast<long>((unitMax[axis] + relativeMargin) * kCellUnit);
      lower[axis] = static_cast<long>((1 - relativeMargin) * kCellUnit);
      inside[axis] = static_cast<long>(unitMax[axis] * kCellUnit);
    }
    long nbKept = 0;
    for (long r = 0; r < nbRow; ++r) {
      bool keep = true, isInside = true;
      for (int axis = 0; axis < 3; ++axis) {
        const long coordinate = mDistTableXYZ(r, axis);
        keep = keep && (coordinate < upper[axis] || coordinate > lower[axis]);
        isInside = isInside && coordinate <= inside[axis];
      }
      if (!keep) continue;
      // Rows are packed in place. As nbKept never exceeds r, no row is overwritten before it has
      // been read.
      for (int axis = 0; axis < 3; ++axis) mDistTableXYZ(nbKept, axis) = mDistTableXYZ(r, axis);
      mDistTableIndex(nbKept) = mDistTableIndex(r);
      // When several copies of a component lie in the box, the last one becomes its reference.
      // Distances are then measured from inside the box, around which the margin guarantees the
      // neighbours.
      if (isInside)
        for (int axis = 0; axis < 3; ++axis) mReferenceXYZ(mDistTableIndex(r), axis) = mDistTableXYZ(r, axis);
      ++nbKept;
    }
    nbRow = nbKept;
  }

  // Squared distances (Å²) from each kept copy to each reference, through the
  // nearest cell translation: a mask and one comparison per axis.
  const float o00 = mOrthMatrix(0, 0), o01 = mOrthMatrix(0, 1), o02 = mOrthMatrix(0, 2);
  const float o11 = mOrthMatrix(1, 1), o12 = mOrthMatrix(1, 2), o22 = mOrthMatrix(2, 2);
  // The differences stay in table units up to the square, so the unit is divided out once,
  // squared.
  const float scale = 1.0f / (static_cast<float>(kCellUnit) * static_cast<float>(kCellUnit));
  // Sized for every copy, so that the table keeps its storage while copies move
  // in and out of the unit; only the first mNbDistTableRow rows are in use.
  mDistTableSq.Resize(nbComponent * nbSymmetric, nbComponent);
  // One row for each kept copy, one column for each component; mDistTableIndex gives the component
  // a row belongs to.
  for (long r = 0; r < nbRow; ++r) {
    for (long k = 0; k < nbComponent; ++k) {
      float d[3];
      for (int axis = 0; axis < 3; ++axis) {
        // The mask brings any difference, negative ones included, into 0 to 16383, and the next
        // line picks the shorter way round. A copy at 16000 and a reference at 100 differ by
        // 15900, which becomes -484; along an edge of 10 Å that is about 0.3 Å.
        long delta = (mDistTableXYZ(r, axis) - mReferenceXYZ(k, axis)) & kCellUnitMask;
        if (delta > kHalfCellUnit) delta -= kCellUnit;
        d[axis] = static_cast<float>(delta);
      }
      const float x = o00 * d[0] + o01 * d[1] + o02 * d[2];
      const float y = o11 * d[1] + o12 * d[2];
      const float z = o22 * d[2];
      mDistTableSq(r, k) = (x * x + y * y + z * z) * scale;
    }
  }
  // The row count and the margin belong to the finished table and are stored with it, just before
  // the clock declares it valid.
  mNbDistTableRow = nbRow;
  mDistTableMargin = builtMargin;
  mClockNeighborTable.Click();
}

// Sets for each component the factor that shares a site among overlapping atoms of the same kind:
// 1 divided by the summed overlap with all copies near it, its own included. It works on
// mScattCompList directly, so the list must have been built already.
void Crystal::CalcDynPopCorr(float overlapDistance, float mergeDistance) const {
  NeighborDistanceTable(overlapDistance);
  // The table is rebuilt after any change of the list, so a correction newer than the table also
  // belongs to the current list.
  if (mClockDynPopCorr > mClockNeighborTable) return;
  const float overlapSq = overlapDistance * overlapDistance;
  const long nbRow = mNbDistTableRow;
  for (int i = 0; i < mScattCompList.GetNbComponent(); ++i) {
    ScatteringComponent& component = mScattCompList(i);
    // A dummy atom scatters nothing and shares its site with nobody.
    if (component.mpScattPow == nullptr) {
      component.mDynPopCorr = 1;
      continue;
    }
    const int kind = component.mpScattPow->GetDynPopCorrIndex();
    float sum = 0;
    bool hasNeighbour = false;
    for (long r = 0; r < nbRow; ++r) {
      const ScatteringPower* other = mScattCompList(mDistTableIndex(r)).mpScattPow;
      // Atoms of different kinds never share a site, however close they are.
      if (other == nullptr || other->GetDynPopCorrIndex() != kind) continue;
      const float distanceSq = mDistTableSq(r, i);
      if (!(distanceSq < overlapSq)) continue;
      const float d = std::sqrt(distanceSq);
      // The overlap is 1 up to mergeDistance and falls linearly to 0 at overlapDistance. With 1.0
      // and 0.1, a copy at 0.55 Å counts (1 - 0.45 - 0.1) / 0.9 = 0.5.
      sum += std::abs((overlapDistance - std::max(d - mergeDistance, 0.0f) - mergeDistance) /
                      (overlapDistance - mergeDistance));
      hasNeighbour = true;
    }
    // A component normally finds at least its own copy at distance 0. Finding none, as with
    // distances that are not numbers, would leave a sum of 0 to divide by.
    if (!hasNeighbour) {
      std::cout << "Crystal::CalcDynPopCorr():no neighbors !" << i << ":" << overlapDistance << std::endl;
      throw QuillmarException("Crystal::CalcDynPopCorr():no neighbors !");
    }
    // Alone, a component gets 1 / 1; two coinciding atoms of one kind get 1 / 2 each, so together
    // they scatter like one.
    component.mDynPopCorr = 1 / sum;
  }
  mClockDynPopCorr.Click();
}

float Crystal::BumpMergeCost() const {
  // Until a distance has been set the tables are empty, and the cost is 0 without building the
  // component list.
  if (mBumpDistanceMatrix.GetSize() == 0) return 0;
  const ScatteringComponentList& list = GetScatteringComponentList();
  const long nbComponent = list.GetNbComponent();
  if (nbComponent == 0) return 0;
  // The table must hold every copy within the largest minimal distance.
  NeighborDistanceTable(std::max(1.0f, mLargestBumpDistance));
  const CubicSpline& merge = MergeSpline();
  const CubicSpline& bump = BumpSpline();
  const long nbRow = mNbDistTableRow;
  float cost = 0;
  for (long k = 0; k < nbComponent; ++k) {
    const ScatteringPower* power = list(k).mpScattPow;
    // Dummies and powers without a valid index take no part, here as the reference and below as
    // the neighbour.
    if (power == nullptr || !IsValidBumpIndex(power->GetDynPopCorrIndex())) continue;
    const long p = power->GetDynPopCorrIndex();
    for (long l = 0; l < nbRow; ++l) {
      const ScatteringPower* other = list(mDistTableIndex(l)).mpScattPow;
      if (other == nullptr || !IsValidBumpIndex(other->GetDynPopCorrIndex())) continue;
      const long q = other->GetDynPopCorrIndex();
      const float minimumSq = mBumpDistanceMatrix(p, q);
      // The table holds squares, so 0.1 means about 0.32 Å. Pairs for which no distance was set
      // hold 0 and are skipped, which also avoids dividing by 0.
      if (minimumSq < 0.1f) continue;
      // Comparing squares spares the root for the many pairs that are far enough apart.
      const float t = mDistTableSq(l, k) / minimumSq;
      if (t >= 1) continue;
      // With a minimal distance of 2 Å, a pair at 1 Å has t = 1 / 4, hence a root of 0.5: it costs
      // 0.5 if it may merge and 1 if not.
      cost += mAllowMergeMatrix(p, q) ? merge(std::sqrt(t)) : bump(std::sqrt(t));
    }
  }
  // Divided by the square of the number of components, dummies included, so that the cost does not
  // grow merely with the size of the model.
  return cost / static_cast<float>(nbComponent * nbComponent);
}

void Crystal::SetBumpDistance(const ScatteringPower& power1, const ScatteringPower& power2, float distance) {
  // By default, powers with the same index may merge and different ones may not.
  SetBumpDistance(power1, power2, distance, power1.GetDynPopCorrIndex() == power2.GetDynPopCorrIndex());
}

void Crystal::SetBumpDistance(const ScatteringPower& power1, const ScatteringPower& power2, float distance,
                              bool allowMerge) {
  const long i1 = power1.GetDynPopCorrIndex(), i2 = power2.GetDynPopCorrIndex();
  // A power without a place in the tables is reported and ignored, and no exception is thrown.
  if (!IsValidBumpIndex(i1) || !IsValidBumpIndex(i2)) {
    std::cout << "Crystal::SetBumpDistance(): no anti-bump distance for " << power1.GetName() << " and "
              << power2.GetName() << " (index beyond " << kNbBumpIndices - 1 << ")" << std::endl;
    return;
  }
  // The tables are created on the first call, with 0 for every pair, which BumpMergeCost reads as
  // no constraint.
  if (mBumpDistanceMatrix.GetSize() == 0) {
    mBumpDistanceMatrix.Resize(kNbBumpIndices, kNbBumpIndices);
    mBumpDistanceMatrix = 0.0f;
    mAllowMergeMatrix.Resize(kNbBumpIndices, kNbBumpIndices);
    mAllowMergeMatrix = false;
  }
  // Stored squared, to be compared with squared distances, and on both sides of the diagonal,
  // since the cost looks up a pair in either order.
  mBumpDistanceMatrix(i1, i2) = mBumpDistanceMatrix(i2, i1) = distance * distance;
  mAllowMergeMatrix(i1, i2) = mAllowMergeMatrix(i2, i1) = allowMerge;
  // Only ever grows, even when a distance is lowered later; the table then merely holds more
  // copies than needed.
  mLargestBumpDistance = std::max(mLargestBumpDistance, distance);
}

// ---- Optimisation -------------------------------------------------------------------

unsigned int Crystal::GetNbCostFunction() const { return 1; }

const std::string& Crystal::GetCostFunctionName(unsigned int id) const {
  static const std::string name = "BumpMergeCost()";
  if (id == 0) return name;
  std::cout << "Crystal::GetCostFunctionName(): Not Found !" << std::endl;
  // The value thrown for an unknown id is the int 0, here and in the two methods below, so a
  // handler for QuillmarException does not catch it.
  throw 0;
}

const std::string& Crystal::GetCostFunctionDescription(unsigned int id) const {
  static const std::string description = "Anti-bump, pro-merge cost function";
  if (id == 0) return description;
  std::cout << "Crystal::GetCostFunctionDescription(): Not Found !" << std::endl;
  throw 0;
}

float Crystal::GetCostFunctionValue(unsigned int id) {
  if (id == 0) return BumpMergeCost();
  std::cout << "Crystal::GetCostFunctionValue(): Not Found !" << std::endl;
  throw 0;
}

void Crystal::BeginOptimization(bool allowApproximations, bool enableRestraints) {
  // Moves of 0.1 Å, in fractions of each cell edge.
  const RefParType* axes[3] = {gpRefParTypeScattTranslX, gpRefParTypeScattTranslY, gpRefParTypeScattTranslZ};
  // An edge of 10 Å gives a step of 0.01 and one of 20 Å a step of 0.005, so atoms move equally
  // far along each axis.
  for (long i = 0; i < mScattererRegistry.GetNb(); ++i)
    for (int axis = 0; axis < 3; ++axis)
      mScattererRegistry.GetObj(i).SetGlobalOptimStep(axes[axis], 0.1f / LatticePar(axis));
  RefinableObj::BeginOptimization(allowApproximations, enableRestraints);
}

void Crystal::GlobalOptRandomMove(float mutationAmplitude) {
  // The flag allows one move per turn, even if the crystal is reached more than once.
  if (mRandomMoveIsDone) return;
  const float u = static_cast<float>(QuillmarRand()) / static_cast<float>(QUILLMAR_RAND_MAX);
  // About one turn in fifty swaps two scatterers, provided there are two; every other turn makes
  // the usual random move.
  if (u >= 0.02f || mScattererRegistry.GetNb() < 2) {
    RefinableObj::GlobalOptRandomMove(mutationAmplitude);
    return;
  }
  SwapTwoScatterers();
  // The swap takes the place of the base class's move, so the flag has to be set here.
  mRandomMoveIsDone = true;
}

void Crystal::SwapTwoScatterers() {
  const unsigned long n = static_cast<unsigned long>(mScattererRegistry.GetNb());
  const unsigned long c = static_cast<unsigned long>(QuillmarRand()) % n;
  // The offset added to c runs from 1 to n - 1, so d always differs from c: for n = 5 and c = 3 it
  // is 4, 0, 1 or 2. At least two scatterers are required, since n = 1 would divide by zero; the
  // caller checks this.
  const unsigned long d = (c + static_cast<unsigned long>(QuillmarRand()) % (n - 1) + 1) % n;
  Scatterer& first = mScattererRegistry.GetObj(static_cast<long>(c));
  Scatterer& second = mScattererRegistry.GetObj(static_cast<long>(d));
  // Only the positions change hands; name, power and occupancy stay with each scatterer. The first
  // position is saved because the next lines overwrite it.
  const float x = first.GetX(), y = first.GetY(), z = first.GetZ();
  first.SetX(second.GetX());
  first.SetY(second.GetY());
  first.SetZ(second.GetZ());
  second.SetX(x);
  second.SetY(y);
  second.SetZ(z);
}

void Crystal::GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                           unsigned int& firstGroup) const {
  GetGeneGroupAllInOne(*this, obj, groupIndex, firstGroup);
}

}  // namespace Quillmar
