/*
 * Provides the common part of scatterers: coordinates, occupancy, colour and registration, along
 * with the tree of parameter types that refinement uses to tell their parameters apart. Both
 * constructors enter the object in the registry and the destructor takes it out. Coordinates are
 * changed through the refinable parameter attached to them, whereas the occupancy is written
 * directly.
 */
#include "crystal/Scatterer.h"

#include <iostream>
#include <vector>

#include "crystal/ColourTable.h"

namespace Quillmar {

// The static reference is set on the first call, so each later call gives the same type object.
RefParType& RefParTypeScatt() {
  static RefParType& type = MakeRefParType(gpRefParTypeQuillmar, "Scatterer");
  return type;
}
RefParType& RefParTypeScattTransl() {
  static RefParType& type = MakeRefParType(gpRefParTypeScatt, "Translation");
  return type;
}
RefParType& RefParTypeScattTranslX() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattTransl, "Translation along X");
  return type;
}
RefParType& RefParTypeScattTranslY() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattTransl, "Translation along Y");
  return type;
}
RefParType& RefParTypeScattTranslZ() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattTransl, "Translation along Z");
  return type;
}
RefParType& RefParTypeScattOrient() {
  static RefParType& type = MakeRefParType(gpRefParTypeScatt, "Orientation");
  return type;
}
RefParType& RefParTypeScattConform() {
  static RefParType& type = MakeRefParType(gpRefParTypeScatt, "Conformation");
  return type;
}
RefParType& RefParTypeScattConformBondLength() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattConform, "BondLengths");
  return type;
}
RefParType& RefParTypeScattConformBondAngle() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattConform, "Bond Angles");
  return type;
}
RefParType& RefParTypeScattConformDihedAngle() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattConform, "Dihedral Angles ");
  return type;
}
RefParType& RefParTypeScattOrthX() {
  static RefParType& type = MakeRefParType(gpRefParTypeScatt, "Orth. X coordinates");
  return type;
}
RefParType& RefParTypeScattOrthY() {
  static RefParType& type = MakeRefParType(gpRefParTypeScatt, "Orth. Y coordinates");
  return type;
}
RefParType& RefParTypeScattOrthZ() {
  static RefParType& type = MakeRefParType(gpRefParTypeScatt, "Orth. Z coordinates");
  return type;
}
RefParType& RefParTypeScattOccup() {
  static RefParType& type = MakeRefParType(gpRefParTypeScatt, "Occupancy");
  return type;
}

// Numbers the parameters of obj that owner also holds, matched by address; entries for the others
// are left untouched. Parameters under the same shared type get one common group, the rest a group
// each, and firstGroup ends at the next free number. With firstGroup 5 and translation shared, x,
// y, z and occupancy get 5, 5, 5 and 6, and firstGroup becomes 7.
void GetGeneGroupSharedByType(const RefinableObj& owner, const RefinableObj& obj,
                              CrystVector<unsigned int>& groupIndex, unsigned int& firstGroup,
                              std::initializer_list<const RefParType*> sharedTypes) {
  std::vector<long> sharedGroup(sharedTypes.size(), -1);
  for (long i = 0; i < obj.GetNbPar(); ++i)
    for (long j = 0; j < owner.GetNbPar(); ++j) {
      if (&obj.GetPar(i) != &owner.GetPar(j)) continue;
      const RefParType* type = owner.GetPar(j).GetType();
      long group = -1;
      std::size_t k = 0;
      for (const RefParType* shared : sharedTypes) {
        // The first match wins, so a narrower type has to be listed before its ancestor. A number
        // is drawn only when a shared type is first met, so unused types leave no gaps.
        if (type->IsDescendantFromOrSameAs(shared)) {
          if (sharedGroup[k] < 0) sharedGroup[k] = firstGroup++;
          group = sharedGroup[k];
          break;
        }
        ++k;
      }
      groupIndex(i) = group >= 0 ? static_cast<unsigned int>(group) : firstGroup++;
    }
}

ObjRegistry<Scatterer>& GlobalScattererRegistry() {
  // Never deleted, so the reference stays valid while static objects are destroyed at exit.
  static auto* registry = new ObjRegistry<Scatterer>("Global Scatterer Registry");
  return *registry;
}

Scatterer::Scatterer() : mXYZ(3) {
  mXYZ = 0;
  LookUpColourRGB();
  // At this point a derived class's constructor has not run yet, so its overrides are not in
  // effect during registration.
  gScattererRegistry->Register(*this);
}

// The base is built afresh instead of copied, and only the name is carried over from it. The name
// is set before the colour lookup, which prints it on failure.
Scatterer::Scatterer(const Scatterer& old)
    : RefinableObj(), mXYZ(old.mXYZ), mOccupancy(old.mOccupancy), mColourName(old.mColourName), mpCryst(old.mpCryst) {
  SetName(old.GetName());
  LookUpColourRGB();
  gScattererRegistry->Register(*this);
}

Scatterer::~Scatterer() { gScattererRegistry->DeRegister(*this); }

const std::string& Scatterer::GetClassName() const {
  static const std::string name = "Scatterer";
  return name;
}

void Scatterer::SetX(float x) { MoveCoordinate(0, x); }
void Scatterer::SetY(float y) { MoveCoordinate(1, y); }
void Scatterer::SetZ(float z) { MoveCoordinate(2, z); }

void Scatterer::MoveCoordinate(int axis, float value) {
  // The parameter is found by the address of the coordinate. Without one the call changes nothing
  // and gives no message.
  if (RefinablePar* par = GetPar(&mXYZ(axis))) par->MutateTo(value);
}

void Scatterer::SetOccupancy(float occupancy) {
  mClockScatterer.Click();
  mOccupancy = occupancy;
}

// Derives the RGB values from mColourName, so it must run again whenever the name changes. An
// unknown name is kept and gives white, 1 for each component.
void Scatterer::LookUpColourRGB() {
  if (const ColourRecord* colour = FindColour(mColourName)) {
    mColourRGB[0] = colour->red;
    mColourRGB[1] = colour->green;
    mColourRGB[2] = colour->blue;
    return;
  }
  std::cout << "Could not find colour:" << mColourName << " for scaterrer " << GetName() << std::endl;
  mColourRGB[0] = mColourRGB[1] = mColourRGB[2] = 1;
}

}  // namespace Quillmar
