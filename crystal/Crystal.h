#ifndef QUILLMAR_CRYSTAL_CRYSTAL_H
#define QUILLMAR_CRYSTAL_CRYSTAL_H

#include <ostream>
#include <string>

#include "crystal/Scatterer.h"
#include "crystal/ScatteringComponentList.h"
#include "crystal/ScatteringPower.h"
#include "crystal/SpaceGroup.h"
#include "numeric/CrystMatrix.h"
#include "numeric/CrystVector.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

RefParType& RefParTypeCrystal();
RefParType& RefParTypeUnitCell();
RefParType& RefParTypeUnitCellLength();
RefParType& RefParTypeUnitCellAngle();

inline constexpr FirstUse<RefParType, &RefParTypeCrystal> gpRefParTypeCrystal{};
inline constexpr FirstUse<RefParType, &RefParTypeUnitCell> gpRefParTypeUnitCell{};
inline constexpr FirstUse<RefParType, &RefParTypeUnitCellLength> gpRefParTypeUnitCellLength{};
inline constexpr FirstUse<RefParType, &RefParTypeUnitCellAngle> gpRefParTypeUnitCellAngle{};

// Draws one character at the current raster position (the program installs a
// bitmap font of its window toolkit; without one the axis labels are left out).
using AxisLabelDrawer = void (*)(char);
void SetAxisLabelDrawer(AxisLabelDrawer drawer);
AxisLabelDrawer GetAxisLabelDrawer();

// The structural model: a unit cell, a space group, the scatterers it contains
// and the scattering powers they use (the crystal owns both). It converts
// between fractional, orthonormal and reciprocal coordinates, constrains the
// cell by its space group, and assembles the component list the structure
// factors read; it adds the anti-bump cost, the dynamical occupancy correction
// and a random move that now and then swaps two scatterers.
class Crystal : public RefinableObj {
 public:
  Crystal();
  Crystal(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroup);
  // A crystal that objects build for their own computations: in no global
  // registry, so that no listing, look-up or save of all objects sees it.
  Crystal(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroup,
          bool internalUseOnly);
  ~Crystal() override;

  // The anti-bump tables hold this many dynamical-occupancy indices.
  static constexpr long kNbBumpIndices = 200;

  const std::string& GetClassName() const override;
  void Init(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroup,
            const std::string& name);

  // Contents, owned by the crystal once added.
  void AddScatterer(Scatterer* scatterer);
  void RemoveScatterer(Scatterer* scatterer);
  // Takes the scatterer out without deleting it; it still points at this
  // crystal until given another one.
  void DetachScatterer(Scatterer* scatterer);
  long GetScattererCount() const { return mScattererRegistry.GetNb(); }
  const Scatterer& GetScatterer(long i) const { return mScattererRegistry.GetObj(i); }
  Scatterer& GetScatterer(long i) { return mScattererRegistry.GetObj(i); }
  const ObjRegistry<Scatterer>& GetScattererRegistry() const { return mScattererRegistry; }
  ObjRegistry<Scatterer>& GetScattererRegistry() { return mScattererRegistry; }
  void AddScatteringPower(ScatteringPower* power);
  // Refused (QuillmarException naming the scatterer) while a scatterer uses it.
  void RemoveScatteringPower(ScatteringPower* power);
  const ObjRegistry<ScatteringPower>& GetScatteringPowerRegistry() const { return mScatteringPowerRegistry; }
  ObjRegistry<ScatteringPower>& GetScatteringPowerRegistry() { return mScatteringPowerRegistry; }
  const SpaceGroup& GetSpaceGroup() const { return mSpaceGroup; }
  SpaceGroup& GetSpaceGroup() { return mSpaceGroup; }
  void SetDynamicalOccupancyCorrection(int choice);

  // The cell: stored values, and the values the space group allows.
  float LatticePar(int i) const;
  const RefinableObjClock& GetClockLatticePar() const { return mClockLatticePar; }
  void ConstrainLatticePar();
  void OrthonormalMatrices() const;
  const CrystMatrix<float>& GetBMatrix() const;
  const CrystMatrix<float>& GetOrthMatrix() const;
  void FractionalToCartesian(float& x, float& y, float& z) const;
  void CartesianToFractional(float& x, float& y, float& z) const;
  void MillerToCartesian(float& h, float& k, float& l) const;
  void CartesianToMiller(float& x, float& y, float& z) const;
  float GetVolume() const;

  virtual const ScatteringComponentList& GetScatteringComponentList() const;
  const RefinableObjClock& GetClockScattCompList() const { return mClockScattCompList; }
  const RefinableObjClock& GetClockScattererList() const { return mClockScattererList; }

  // Distances between symmetric copies of the components, restricted to the
  // asymmetric unit plus `margin` (Å) when that unit is small.
  void NeighborDistanceTable(float margin) const;
  // Rows 0 to GetNbDistanceTableRows() - 1 of these are in use.
  const CrystMatrix<float>& GetDistanceTableSq() const { return mDistTableSq; }
  const CrystVector<long>& GetDistanceTableIndex() const { return mDistTableIndex; }
  long GetNbDistanceTableRows() const { return mNbDistTableRow; }
  void CalcDynPopCorr(float overlapDistance, float mergeDistance) const;
  float BumpMergeCost() const;
  void SetBumpDistance(const ScatteringPower& power1, const ScatteringPower& power2, float distance);
  void SetBumpDistance(const ScatteringPower& power1, const ScatteringPower& power2, float distance,
                       bool allowMerge);

  unsigned int GetNbCostFunction() const override;
  const std::string& GetCostFunctionName(unsigned int id) const override;
  const std::string& GetCostFunctionDescription(unsigned int id) const override;
  float GetCostFunctionValue(unsigned int id) override;
  void BeginOptimization(bool allowApproximations = false, bool enableRestraints = false) override;
  void GlobalOptRandomMove(float mutationAmplitude) override;
  void GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                    unsigned int& firstGroup) const override;

  // Descriptions: the text listing, the table of minimal distances (Å; a
  // component's own copies closer than minDistance are ignored), the CIF text
  // and the drawing of the cell and the scatterers into the display list being
  // compiled (the limits are the fractional box shown).
  void WriteText(std::ostream& os) const;
  void PrintMinimalDistances(float minDistance, std::ostream& os) const;
  virtual void WriteCIF(std::ostream& os) const;
  virtual void DrawIntoDisplayList(bool onlyIndependentAtoms = false, float xMin = -0.1f, float xMax = 1.1f,
                                   float yMin = -0.1f, float yMax = 1.1f, float zMin = -0.1f, float zMax = 1.1f) const;

  // The element <Crystal Name=".." SpaceGroup="..">: the cell, the occupancy
  // correction option, every scattering power and scatterer, and the
  // anti-bump distances. Reading replaces the crystal's contents, and only
  // once the whole element was read.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;

  RefObjOpt& GetDynPopCorrOption() { return mUseDynPopCorr; }
  RefObjOpt& GetDisplayEnantiomerOption() { return mDisplayEnantiomer; }

 private:
  void CreateCellParameters();
  void SetCellParametersUsage();
  void InitOptions();
  void ApplySpaceGroupConstraints(float cell[6]) const;
  bool IsRhombohedralAxes() const;
  bool IsScatteringPowerUsed(const ScatteringPower& power, std::string& userName) const;
  void SwapTwoScatterers();
  void RemoveAllContents();
  void WriteBumpDistances(std::ostream& os, int indent) const;
  void WarnOfSharedPowerNames() const;

  CrystVector<float> mCellDim;
  SpaceGroup mSpaceGroup;
  ObjRegistry<Scatterer> mScattererRegistry{"List of Crystal Scatterers"};
  mutable CrystMatrix<float> mBMatrix, mBMatrixInvert, mOrthMatrix, mOrthMatrixInvert;
  mutable CrystMatrix<float> mDistTableSq;
  mutable CrystVector<long> mDistTableIndex;
  mutable ScatteringComponentList mScattCompList;
  RefObjOpt mUseDynPopCorr;
  CrystMatrix<float> mBumpDistanceMatrix;  // squared minimal distances, by dynamical-occupancy index
  CrystMatrix<bool> mAllowMergeMatrix;
  ObjRegistry<ScatteringPower> mScatteringPowerRegistry{"List of Crystal ScatteringPowers"};
  RefinableObjClock mClockScattererList;
  RefinableObjClock mClockLatticePar;
  mutable RefinableObjClock mClockMetricMatrix;
  mutable RefinableObjClock mClockScattCompList;
  mutable RefinableObjClock mClockNeighborTable;
  RefinableObjClock mClockLatticeParUsed;
  mutable RefinableObjClock mClockDynPopCorr;
  RefObjOpt mDisplayEnantiomer;

  // The distance table's margin, and the largest margin ever asked: the table
  // is always built with the latter, so two users asking different margins
  // share one table instead of rebuilding it in turn.
  mutable long mNbDistTableRow = 0;
  mutable float mDistTableMargin = -1;
  mutable float mLargestMarginAsked = 0;
  float mLargestBumpDistance = 0;
  // Scratch storage of the distance table, kept between computations.
  mutable CrystMatrix<long> mDistTableXYZ;
  mutable CrystMatrix<long> mReferenceXYZ;
  mutable CrystMatrix<float> mSymmetricPositions;
};

ObjRegistry<Crystal>& GlobalCrystalRegistry();
// "List of all Crystals".
inline constexpr FirstUse<ObjRegistry<Crystal>, &GlobalCrystalRegistry> gCrystalRegistry{};

}  // namespace Quillmar

#endif
