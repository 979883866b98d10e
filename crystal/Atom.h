#ifndef QUILLMAR_CRYSTAL_ATOM_H
#define QUILLMAR_CRYSTAL_ATOM_H

#include <iosfwd>
#include <string>

#include "crystal/Scatterer.h"
#include "crystal/ScatteringComponentList.h"
#include "numeric/CrystVector.h"

namespace Quillmar {

class ScatteringPower;
class ScatteringPowerAtom;

// The simplest scatterer: one point at a fractional position with an
// occupancy and an atomic scattering power, which the crystal owns. An atom
// without a power is a dummy: it keeps a name and a position (x, y and z are
// parameters) and is listed, but has no occupancy parameter and is neither
// drawn nor written to POV-Ray text. Either way it hands exactly one
// component to the crystal's component list.
class Atom : public Scatterer {
 public:
  // A dummy atom at the origin.
  Atom();
  Atom(float x, float y, float z, const std::string& name, const ScatteringPowerAtom* power);
  // Copies the position, name, power and occupancy, and the limits, flags and
  // steps of the coordinate and occupancy parameters.
  Atom(const Atom& old);
  ~Atom() override;

  Atom* CreateCopy() const override;
  const std::string& GetClassName() const override;
  int GetNbComponent() const override { return 1; }
  const ScatteringComponentList& GetScatteringComponentList() const override;
  std::string GetComponentName(int i) const override;
  void Print() const override;
  // POV-Ray scene text: the atom alone, or all its symmetric copies in the cell
  // enlarged by 0.1 on every side. Lengths in Angstrom, orthonormal axes.
  std::ostream& BuildPovScene(std::ostream& os, bool onlyIndependentAtoms = false) const override;
  void DrawIntoDisplayList(bool onlyIndependentAtoms = false, float xMin = -0.1f, float xMax = 1.1f,
                           float yMin = -0.1f, float yMax = 1.1f, float zMin = -0.1f, float zMax = 1.1f,
                           bool displayEnantiomer = false) const override;
  virtual Atom& operator=(const Atom& rhs);
  // x, y and z of one atom always share one gene group.
  void GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                    unsigned int& firstGroup) const override;
  float GetValueRestraintCost() const override;
  // The element <Atom Name=".." ScattPow="..">: x, y, z and occupancy. The
  // power is looked up among the crystal's.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;
  // The same, with the power looked up among `powers` (those a crystal's
  // element has read so far, not yet the crystal's own).
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag, const ObjRegistry<ScatteringPower>& powers);

  void Init(float x, float y, float z, const std::string& name, const ScatteringPowerAtom* power,
            float occupancy = 1.0f);
  const ScatteringPowerAtom* GetScatteringPower() const { return mpScattPowAtom; }
  bool IsDummy() const;
  // The power's radius (Angstrom); 0 for a dummy atom.
  float GetRadius() const;

 protected:
  void InitRefParList() override;

 private:
  void CopyParameterAttributes(const Atom& source);
  void StopUsingPower();
  const Crystal& OwningCrystal(const char* operation) const;

  mutable ScatteringComponentList mScattCompList;
  const ScatteringPowerAtom* mpScattPowAtom = nullptr;
};

}  // namespace Quillmar

#endif
