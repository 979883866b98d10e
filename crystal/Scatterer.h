#ifndef QUILLMAR_CRYSTAL_SCATTERER_H
#define QUILLMAR_CRYSTAL_SCATTERER_H

#include <initializer_list>
#include <iosfwd>
#include <string>

#include "numeric/CrystVector.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

class Crystal;
class ScatteringComponentList;

RefParType& RefParTypeScatt();
RefParType& RefParTypeScattTransl();
RefParType& RefParTypeScattTranslX();
RefParType& RefParTypeScattTranslY();
RefParType& RefParTypeScattTranslZ();
RefParType& RefParTypeScattOrient();
RefParType& RefParTypeScattConform();
RefParType& RefParTypeScattConformBondLength();
RefParType& RefParTypeScattConformBondAngle();
RefParType& RefParTypeScattConformDihedAngle();
RefParType& RefParTypeScattOrthX();
RefParType& RefParTypeScattOrthY();
RefParType& RefParTypeScattOrthZ();
RefParType& RefParTypeScattOccup();

// Parameter types of scatterers, built on first use.
inline constexpr FirstUse<RefParType, &RefParTypeScatt> gpRefParTypeScatt{};
inline constexpr FirstUse<RefParType, &RefParTypeScattTransl> gpRefParTypeScattTransl{};
inline constexpr FirstUse<RefParType, &RefParTypeScattTranslX> gpRefParTypeScattTranslX{};
inline constexpr FirstUse<RefParType, &RefParTypeScattTranslY> gpRefParTypeScattTranslY{};
inline constexpr FirstUse<RefParType, &RefParTypeScattTranslZ> gpRefParTypeScattTranslZ{};
inline constexpr FirstUse<RefParType, &RefParTypeScattOrient> gpRefParTypeScattOrient{};
inline constexpr FirstUse<RefParType, &RefParTypeScattConform> gpRefParTypeScattConform{};
inline constexpr FirstUse<RefParType, &RefParTypeScattConformBondLength> gpRefParTypeScattConformBondLength{};
inline constexpr FirstUse<RefParType, &RefParTypeScattConformBondAngle> gpRefParTypeScattConformBondAngle{};
inline constexpr FirstUse<RefParType, &RefParTypeScattConformDihedAngle> gpRefParTypeScattConformDihedAngle{};
inline constexpr FirstUse<RefParType, &RefParTypeScattOrthX> gpRefParTypeScattOrthX{};
inline constexpr FirstUse<RefParType, &RefParTypeScattOrthY> gpRefParTypeScattOrthY{};
inline constexpr FirstUse<RefParType, &RefParTypeScattOrthZ> gpRefParTypeScattOrthZ{};
inline constexpr FirstUse<RefParType, &RefParTypeScattOccup> gpRefParTypeScattOccup{};

// Everything a crystal contains that scatters at positions in the cell: atoms,
// Z-matrix molecules, polyhedra. Holds a fractional position, an occupancy, a
// display colour and the link to the owning crystal.
class Scatterer : virtual public RefinableObj {
 public:
  Scatterer();
  Scatterer(const Scatterer& old);
  Scatterer& operator=(const Scatterer&) = delete;
  ~Scatterer() override;

  virtual Scatterer* CreateCopy() const = 0;
  const std::string& GetClassName() const override;
  virtual int GetNbComponent() const = 0;
  virtual const ScatteringComponentList& GetScatteringComponentList() const = 0;
  virtual std::string GetComponentName(int i) const = 0;
  // Through the coordinate's parameter: a fixed coordinate does not move.
  virtual void SetX(float x);
  virtual void SetY(float y);
  virtual void SetZ(float z);
  virtual void SetOccupancy(float occupancy);
  void Print() const override = 0;
  virtual const std::string& GetColourName() const { return mColourName; }
  virtual const float* GetColourRGB() const { return mColourRGB; }
  virtual std::ostream& BuildPovScene(std::ostream& os, bool onlyIndependentAtoms = false) const = 0;
  // The limits are fractional coordinates of the displayed box; with
  // displayEnantiomer every x sent to OpenGL is negated (the mirror image).
  virtual void DrawIntoDisplayList(bool onlyIndependentAtoms = false, float xMin = -0.1f, float xMax = 1.1f,
                                   float yMin = -0.1f, float yMax = 1.1f, float zMin = -0.1f, float zMax = 1.1f,
                                   bool displayEnantiomer = false) const = 0;

 protected:
  virtual void InitRefParList() = 0;
  virtual void LookUpColourRGB();

 private:
  void MoveCoordinate(int axis, float value);

 public:
  float GetX() const { return mXYZ(0); }
  float GetY() const { return mXYZ(1); }
  float GetZ() const { return mXYZ(2); }
  float GetOccupancy() const { return mOccupancy; }
  const RefinableObjClock& GetClock() const { return mClockScatterer; }
  void SetCrystal(Crystal& crystal) { mpCryst = &crystal; }
  const Crystal* GetCrystal() const { return mpCryst; }
  Crystal* GetCrystal() { return mpCryst; }

 protected:
  CrystVector<float> mXYZ;
  float mOccupancy = 1;
  std::string mColourName = "White";
  float mColourRGB[3] = {1, 1, 1};
  RefinableObjClock mClockScatterer;
  mutable RefinableObjClock mClockScattCompList;
  Crystal* mpCryst = nullptr;
};

// Gives every parameter of `obj` that is one of `owner`'s parameters its gene
// group: the parameters whose type descends from one of `sharedTypes` share one
// group per type (numbered when the first of them is met), every other
// parameter has a group of its own.
void GetGeneGroupSharedByType(const RefinableObj& owner, const RefinableObj& obj,
                              CrystVector<unsigned int>& groupIndex, unsigned int& firstGroup,
                              std::initializer_list<const RefParType*> sharedTypes);

ObjRegistry<Scatterer>& GlobalScattererRegistry();
// "Global Scatterer Registry": every scatterer.
inline constexpr FirstUse<ObjRegistry<Scatterer>, &GlobalScattererRegistry> gScattererRegistry{};

}  // namespace Quillmar

#endif
