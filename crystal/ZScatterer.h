#ifndef QUILLMAR_CRYSTAL_ZSCATTERER_H
#define QUILLMAR_CRYSTAL_ZSCATTERER_H

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "crystal/Scatterer.h"
#include "crystal/ScatteringComponentList.h"
#include "numeric/CrystMatrix.h"
#include "numeric/CrystVector.h"
#include "refinable/ObjRegistry.h"
#include "refinable/RefinableObjClock.h"

namespace Quillmar {

class GlobalScatteringPower;
class ScatteringPower;
class ZMoveMinimizer;
class ZScatterer;
class XMLElementReader;

// One atom of a Z-matrix: placed by a bond length to an earlier atom, a bond
// angle with a second one and a dihedral angle with a third (indices into the
// molecule's Z-atom list, 0-based; angles in radians). A Z-atom without a
// scattering power is a dummy: it takes an index that later atoms may refer to
// but hands no component to the crystal. Its values are refinable parameters
// of the owning molecule, which owns it.
class ZAtom {
 public:
  ZAtom(ZScatterer& owner, const ScatteringPower* power, long bondAtom, float bondLength, long angleAtom,
        float bondAngle, long dihedralAtom, float dihedralAngle, float occupancy, const std::string& name);
  ZAtom(const ZAtom&) = delete;
  ZAtom& operator=(const ZAtom&) = delete;
  ~ZAtom();

  const std::string& GetClassName() const;
  const std::string& GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }
  const ZScatterer& GetZScatterer() const { return *mpOwner; }
  ZScatterer& GetZScatterer() { return *mpOwner; }

  long GetZBondAtom() const { return mBondAtom; }
  long GetZAngleAtom() const { return mAngleAtom; }
  long GetZDihedralAngleAtom() const { return mDihedralAtom; }
  float GetZBondLength() const { return mBondLength; }
  float GetZAngle() const { return mBondAngle; }
  float GetZDihedralAngle() const { return mDihedralAngle; }
  float GetOccupancy() const { return mOccupancy; }

  const ScatteringPower* GetScatteringPower() const { return mpScattPow; }
  // Null makes the atom a dummy. The molecule rebuilds its components at once,
  // so the structure factors see the change at their next computation.
  void SetScatteringPower(const ScatteringPower* power);

  // The atom's row in the molecule's window, made through the window factory.
  ModelWindow* WXCreate(ModelWindow* parent);
  ModelWindow* WXGet() const { return mpWXZAtom; }
  void WXNotifyDelete() { mpWXZAtom = nullptr; }

  // The element <ZAtom Name=".." ScattPow=".." BondAtom=".." AngleAtom=".."
  // DihedAtom="..">, the atoms named by their names. The molecule reads it.
  void XMLOutput(std::ostream& os, int indent = 0) const;

 private:
  // The molecule binds its parameters to these fields.
  friend class ZScatterer;

  const ScatteringPower* mpScattPow;
  long mBondAtom;
  long mAngleAtom;
  long mDihedralAtom;
  float mBondLength;
  float mBondAngle;
  float mDihedralAngle;
  float mOccupancy;
  std::string mName;
  ZScatterer* mpOwner;
  ModelWindow* mpWXZAtom = nullptr;
};

// A molecule (or any rigid or flexible group) described by a Z-matrix. It sits
// in its crystal with its pivot atom at the fractional position x, y, z and is
// turned by Phi, Chi and Psi about that atom; every bond length, bond angle,
// dihedral angle and Z-atom occupancy is a refinable parameter. It builds the
// Cartesian coordinates of its atoms (Angstrom, the crystal's orthonormal
// frame) and hands one component per Z-atom that has a power, in Z-atom order,
// to the crystal.
class ZScatterer : public Scatterer {
 public:
  // An empty Z-matrix. The crystal is not told: add the molecule to it with
  // Crystal::AddScatterer.
  ZScatterer(const std::string& name, Crystal& crystal, float x = 0, float y = 0, float z = 0, float phi = 0,
             float chi = 0, float psi = 0);
  // The same Z-matrix, position, orientation and pivot, with the source's
  // parameter limits, flags and steps; not yet in any crystal's registry.
  ZScatterer(const ZScatterer& old);
  ~ZScatterer() override;

  ZScatterer* CreateCopy() const override;
  const std::string& GetClassName() const override;
  int GetNbComponent() const override;
  const ScatteringComponentList& GetScatteringComponentList() const override;
  std::string GetComponentName(int i) const override;
  void Print() const override;
  // The element <ZScatterer Name="..">: position, occupancy, orientation, one
  // <ZAtom> per atom and the pivot. A polyhedron writes the same element and
  // is read back as a plain molecule. Reading adds the atoms to this molecule
  // (a crystal reads every molecule into a new one); the powers are looked up
  // among the crystal's, or among `powers`.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag, const ObjRegistry<ScatteringPower>& powers);
  // One comment line naming the molecule.
  std::ostream& BuildPovScene(std::ostream& os, bool onlyIndependentAtoms = false) const override;
  // Balls and sticks, or the faces of a polyhedron, once or for every symmetric
  // copy whose Z-atom 0 lies strictly inside the box (fractional limits).
  void DrawIntoDisplayList(bool onlyIndependentAtoms = false, float xMin = -0.1f, float xMax = 1.1f,
                           float yMin = -0.1f, float yMax = 1.1f, float zMin = -0.1f, float zMax = 1.1f,
                           bool displayEnantiomer = false) const override;

  // Replaces the molecule, for the structure factors, by one component whose
  // power is its orientation-averaged scattering.
  virtual void SetUseGlobalScatteringPower(bool use);
  bool IsUsingGlobalScatteringPower() const { return mUseGlobalScattPow; }

  // Translations share one gene group, orientations a second one.
  void GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                    unsigned int& firstGroup) const override;
  // Every free parameter moves at random; for a molecule of ten Z-atoms or
  // more, one move in fifty instead turns one free dihedral (or Psi) by a large
  // amount and lets the move minimiser keep the rest of the molecule in place.
  void GlobalOptRandomMove(float mutationAmplitude) override;
  // Ends with the move minimiser deleted: the next run makes a new one.
  void EndOptimization() override;
  // Null unless a conformation-keeping move was made since the last rebuild
  // of the parameters or the end of the last optimisation.
  const ZMoveMinimizer* GetMoveMinimizer() const { return mpZMoveMinimizer; }

  // Appends a Z-atom and its bond-length, angle, dihedral and occupancy
  // parameters. References must be earlier atoms; those the construction uses
  // (bond; bond and angle; bond, angle and dihedral) must differ, except that
  // the dihedral atom may be the bond atom (a fixed azimuth about the bond, as
  // regular polyhedra use). A bad reference raises QuillmarException naming the
  // atom and leaves the molecule unchanged.
  void AddAtom(const std::string& name, const ScatteringPower* power, long bondAtom, float bondLength,
               long angleAtom, float bondAngle, long dihedralAtom, float dihedralAngle, float occupancy = 1);
  long GetNbZAtom() const { return mNbAtom; }
  long GetNbDummyZAtom() const { return mNbDummyAtom; }
  const ZAtom& GetZAtom(long i) const { return mZAtomRegistry.GetObj(i); }
  ZAtom& GetZAtom(long i) { return mZAtomRegistry.GetObj(i); }
  ObjRegistry<ZAtom>& GetZAtomRegistry() { return mZAtomRegistry; }
  const ObjRegistry<ZAtom>& GetZAtomRegistry() const { return mZAtomRegistry; }

  long GetZBondAtom(long i) const { return GetZAtom(i).GetZBondAtom(); }
  long GetZAngleAtom(long i) const { return GetZAtom(i).GetZAngleAtom(); }
  long GetZDihedralAngleAtom(long i) const { return GetZAtom(i).GetZDihedralAngleAtom(); }
  float GetZBondLength(long i) const { return GetZAtom(i).GetZBondLength(); }
  float GetZAngle(long i) const { return GetZAtom(i).GetZAngle(); }
  float GetZDihedralAngle(long i) const { return GetZAtom(i).GetZDihedralAngle(); }

  // The parameters of Z-atom i; null when the molecule has none for it (in
  // the global approximation).
  RefinablePar* GetZBondLengthPar(long i);
  RefinablePar* GetZAnglePar(long i);
  RefinablePar* GetZDihedralAnglePar(long i);
  RefinablePar* GetZOccupancyPar(long i);

  float GetPhi() const { return mPhi; }
  float GetChi() const { return mChi; }
  float GetPsi() const { return mPsi; }
  void SetPhi(float phi);
  void SetChi(float chi);
  void SetPsi(float psi);
  RefinablePar* GetPhiPar() { return GetPar(&mPhi); }
  RefinablePar* GetChiPar() { return GetPar(&mChi); }
  RefinablePar* GetPsiPar() { return GetPar(&mPsi); }

  // The Z-atom placed at the fractional position x, y, z. An index outside the
  // Z-matrix raises QuillmarException and changes nothing.
  long GetPivotAtom() const { return mPivotAtom; }
  void SetPivotAtom(long i);

  // Cartesian coordinates of every Z-atom, brought up to date first.
  const CrystVector<float>& GetXCoord() const;
  const CrystVector<float>& GetYCoord() const;
  const CrystVector<float>& GetZCoord() const;
  // Rebuilds the coordinates when a parameter, the cell or the space group
  // changed since the last build.
  void UpdateZCoordinates() const;
  // Brings the coordinates, then the components, up to date.
  void RefreshComponentList() const;
  const RefinableObjClock& GetClockCoordinates() const { return mClockCoord; }
  // R = Rchi . Rphi . Rpsi, as of the last coordinate build.
  const CrystMatrix<float>& GetRotationMatrix() const { return mRotationMatrix; }
  // Rows of three Z-atom indices, one triangle each; empty (0 x 0) unless the
  // molecule is a regular polyhedron drawn with faces.
  const CrystMatrix<long>& GetPolyhedronFaces() const { return mPolyhedronFaces; }

  // The Fenske-Hall Z-matrix text: element, 1-based references, length (A),
  // angles (degrees). Import appends the file's atoms to the molecule; a bad
  // file raises QuillmarException naming sourceName and the record, and leaves
  // the molecule as it was.
  void ImportFenskeHallZMatrix(std::istream& is, const std::string& sourceName = "Fenske-Hall Z-matrix");
  void ExportFenskeHallZMatrix(std::ostream& os) const;

 protected:
  void InitRefParList() override;

  // Filled by ZPolyhedron for the polyhedra drawn with faces.
  CrystMatrix<long> mPolyhedronFaces;

 private:
  friend class ZAtom;

  // The four parameters of Z-atom i: the one builder of them, for AddAtom and
  // for every rebuild of the parameter list.
  void AddZAtomParameters(long i);
  // The parameters as the molecule makes them, bound to the given floats: an
  // orientation angle, and the bond length, bond angle, dihedral angle and
  // occupancy of Z-atom i. The writer uses them, bound to copies, for values
  // the molecule holds without a parameter (in the global approximation).
  static RefinablePar MakeOrientationPar(const std::string& name, float* angle);
  static std::array<RefinablePar, 4> MakeZAtomPars(long i, const ZAtom& atom, const std::array<float*, 4>& values);
  // Z-atom i's bond length parameter as a new atom of its length gets it.
  RefinablePar BondLengthParameter(long i);
  void CopyParameterAttributes(const ZScatterer& source);
  // Components, component index and dummy count from the Z-atoms' powers: after
  // any Z-atom gains, changes or loses its power.
  void RebuildComponents();
  void CheckReferences(const std::string& name, long bondAtom, long angleAtom, long dihedralAtom) const;
  // Why a next atom could not be placed by these atoms; empty when it can.
  std::string ReferenceFault(long bondAtom, long angleAtom, long dihedralAtom) const;
  void XMLInputZAtom(XMLElementReader& reader, const XMLCrystTag& tag, const ObjRegistry<ScatteringPower>& powers);
  bool CoordinatesAreCurrent() const;
  void BuildCoordinatesInOwnFrame() const;
  void ComputeRotationMatrix() const;
  void RotateAndPlaceOnPivot() const;
  // The single component of the global approximation.
  void FillGlobalComponent() const;
  // The conformation-keeping move; false, with nothing drawn or changed, when
  // no free dihedral can be turned.
  bool MakeConformationKeepingMove(float mutationAmplitude);
  void ListConformationMoveCandidates();
  void PrepareKeepAllButMovedAtom(long moved);
  void PrepareKeepBondAtomBranch(long moved);
  bool IsReferenceOf(long atom, long reference) const;
  void FreeInMinimizer(long parIndex);
  void FreeConformationInMinimizer(long atom);
  void FreeOrientationAndPositionInMinimizer(long moved);
  // Its parameter copies are bound to this molecule's fields: it goes before
  // any rebuild of the parameter list.
  void DeleteMoveMinimizer();
  void DeleteGlobalScatteringPower();

  mutable ScatteringComponentList mScattCompList;
  long mNbAtom = 0;
  long mNbDummyAtom = 0;
  CrystVector<int> mComponentIndex;
  float mPhi = 0;
  float mChi = 0;
  float mPsi = 0;
  ObjRegistry<ZAtom> mZAtomRegistry{"List of ZAtoms"};
  long mPivotAtom = 0;
  mutable CrystMatrix<float> mRotationMatrix;
  bool mUseGlobalScattPow = false;
  GlobalScatteringPower* mpGlobalScattPow = nullptr;
  mutable CrystVector<float> mXCoord;
  mutable CrystVector<float> mYCoord;
  mutable CrystVector<float> mZCoord;
  mutable RefinableObjClock mClockCoord;
  ZMoveMinimizer* mpZMoveMinimizer = nullptr;
  // Scratch of the conformation-keeping move, kept between moves.
  std::vector<long> mMoveCandidates;
  CrystVector<float> mMoveWeights;
};

}  // namespace Quillmar

#endif
