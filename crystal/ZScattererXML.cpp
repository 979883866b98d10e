// The XML elements ZScatterer and ZAtom: a molecule's position, orientation
// and Z-matrix, the atoms that place each atom named by their names.
#include <array>
#include <istream>
#include <optional>
#include <ostream>

#include "crystal/Crystal.h"
#include "crystal/ScatteringPower.h"
#include "crystal/ZScatterer.h"
#include "refinable/QuillmarException.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

// Paired by index with the pointer arrays in the molecule's XMLOutput and XMLInput, so a change of
// order here needs the same change in both; otherwise a value goes under another parameter's name.
const char* const kMoleculeParNames[7] = {"x", "y", "z", "Occup", "Phi", "Chi", "Psi"};
const char* const kZAtomParNames[4] = {"BondLength", "Angle", "DihedAng", "Occup"};

// The atom that Z-atom n (named `ownName`) means by `name`: the latest of
// that name before it, or itself, as the first atoms name themselves. -1
// when there is none.
long ZAtomNamed(const ObjRegistry<ZAtom>& atoms, const std::string& name, long n, const std::string& ownName) {
  // Going backwards makes the latest atom win, and n itself is tried only after the earlier ones:
  // with atoms C1, C2 and a third also called C1, the name C1 read for that third atom gives 0,
  // not 2.
  for (long i = n - 1; i >= 0; --i)
    if (atoms.GetObj(i).GetName() == name) return i;
  return name == ownName ? n : -1;
}

// The owner's parameter bound to `value`; when the owner has none, `made`, a
// parameter as the owner makes it, bound to a copy of the value. The values of
// a molecule in the global approximation define its averaged scattering: they
// are saved even though they have no parameters then.
void XMLWriteParOrMadeLine(std::ostream& os, const RefinableObj& owner, const float* value, const RefinablePar& made,
                           const std::string& xmlName, int indent) {
  if (!XMLWritePar(os, owner, value, xmlName, indent)) made.XMLOutput(os, xmlName, indent);
  os << std::endl;
}

}  // namespace

void ZAtom::XMLOutput(std::ostream& os, int indent) const {
  const ObjRegistry<ZAtom>& atoms = mpOwner->GetZAtomRegistry();
  const long n = atoms.Find(*this);
  // The first atoms do not use all their references, which may then hold any
  // index, even none of the molecule's: such a reference is written as the
  // atom itself, as a reader expects of them.
  const auto referenceName = [&](long reference) -> const std::string& {
    return reference >= 0 && reference < n ? atoms.GetObj(reference).GetName() : mName;
  };
  // Atoms are named, not numbered, in the element: a name shared with a
  // later atom before this one would be read back as that other atom.
  for (const long reference : {mBondAtom, mAngleAtom, mDihedralAtom}) {
    if (reference >= 0 && reference < n && ZAtomNamed(atoms, referenceName(reference), n, mName) != reference)
      UserMessageHook("Warning: in " + mpOwner->GetName() + ", Z-atom " + mName + " refers to an atom named \"" +
                      referenceName(reference) + "\" that another atom's name hides: rename one of them");
  }
  XMLIndent(os, indent);
  XMLCrystTag tag("ZAtom");
  tag.AddAttribute("Name", mName);
  if (mpScattPow != nullptr) tag.AddAttribute("ScattPow", mpScattPow->GetName());
  tag.AddAttribute("BondAtom", referenceName(mBondAtom));
  tag.AddAttribute("AngleAtom", referenceName(mAngleAtom));
  tag.AddAttribute("DihedAtom", referenceName(mDihedralAtom));
  os << tag << std::endl;
  const float* values[4] = {&mBondLength, &mBondAngle, &mDihedralAngle, &mOccupancy};
  std::array<float, 4> copies = {mBondLength, mBondAngle, mDihedralAngle, mOccupancy};
  const std::array<RefinablePar, 4> made =
      ZScatterer::MakeZAtomPars(n, *this, {&copies[0], &copies[1], &copies[2], &copies[3]});
  for (int i = 0; i < 4; ++i) XMLWriteParOrMadeLine(os, *mpOwner, values[i], made[i], kZAtomParNames[i], indent + 1);
  XMLWriteEndTagLine(os, tag, indent);
}

void ZScatterer::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("ZScatterer");
  tag.AddAttribute("Name", GetName());
  if (mUseGlobalScattPow) tag.AddAttribute("UseGlobalScatteringPower", "1");
  os << tag << std::endl;
  const float* position[4] = {mXYZ.GetData(), mXYZ.GetData() + 1, mXYZ.GetData() + 2, &mOccupancy};
  for (int i = 0; i < 4; ++i) XMLWriteParLine(os, *this, position[i], kMoleculeParNames[i], indent + 1);
  const float* angles[3] = {&mPhi, &mChi, &mPsi};
  const char* angleNames[3] = {"Phi", "Chi", "Psi"};
  for (int i = 0; i < 3; ++i) {
    float copy = *angles[i];
    XMLWriteParOrMadeLine(os, *this, angles[i], MakeOrientationPar(angleNames[i], &copy), kMoleculeParNames[4 + i],
                          indent + 1);
  }
  for (long i = 0; i < mNbAtom; ++i) GetZAtom(i).XMLOutput(os, indent + 1);
  if (mNbAtom > 0) {
    const std::string& pivotName = GetZAtom(mPivotAtom).GetName();
    if (FindLastNamed(mZAtomRegistry, pivotName) != &GetZAtom(mPivotAtom))
      UserMessageHook("Warning: in " + GetName() + ", the pivot atom's name \"" + pivotName +
                      "\" is also a later atom's: rename one of them");
    XMLIndent(os, indent + 2);
    XMLCrystTag pivot("PivotAtom", false, true);
    pivot.AddAttribute("Name", GetZAtom(mPivotAtom).GetName());
    os << pivot << std::endl;
  }
  XMLWriteEndTagLine(os, tag, indent);
}

void ZScatterer::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  // Stands in when the molecule belongs to no crystal, so that the overload below still has a
  // registry to search, one without powers.
  static const ObjRegistry<ScatteringPower> kNoPower("No scattering power");
  XMLInput(is, openingTag, mpCryst != nullptr ? mpCryst->GetScatteringPowerRegistry() : kNoPower);
}

void ZScatterer::XMLInput(std::istream& is, const XMLCrystTag& openingTag, const ObjRegistry<ScatteringPower>& powers) {
  XMLElementReader reader(is, "ZScatterer::XMLInput()", openingTag);
  const bool useGlobalScatteringPower = reader.AttributeWholeNumber(openingTag, "UseGlobalScatteringPower", 0) != 0;
  if (const std::string* name = FindXMLAttribute(openingTag, "Name")) SetName(*name);
  XMLParReadings pars;
  const float* values[7] = {mXYZ.GetData(), mXYZ.GetData() + 1, mXYZ.GetData() + 2, &mOccupancy, &mPhi, &mChi, &mPsi};
  for (int i = 0; i < 7; ++i) pars.Expect(kMoleculeParNames[i], *GetPar(values[i]));
  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    if (tag.IsEndTag()) continue;
    if (tag.GetName() == "Par") {
      pars.Read(reader, tag);
    } else if (tag.GetName() == "ZAtom") {
      XMLInputZAtom(reader, tag, powers);
    } else if (tag.GetName() == "PivotAtom") {
      const std::string pivotName = XMLAttributeOrEmpty(tag, "Name");
      const ZAtom* pivot = FindLastNamed(mZAtomRegistry, pivotName);
      if (pivot == nullptr) reader.Fail("<PivotAtom> names no Z-atom of this molecule: \"" + pivotName + "\"");
      SetPivotAtom(mZAtomRegistry.Find(*pivot));
    }
  }
  pars.Apply(*this);
  // The approximation is switched on once the Z-matrix is whole, so that its
  // averaged scattering is that of the molecule saved. The switch rebuilds the
  // position and occupancy parameters: they get their limits and flags back.
  if (useGlobalScatteringPower) {
    SetUseGlobalScatteringPower(true);
    pars.Apply(*this);
  }
  UpdateDisplay();
}

// The atoms an element names are looked up among those read before it, the
// latest of a name first; an atom may name itself, as the first ones do.
void ZScatterer::XMLInputZAtom(XMLElementReader& moleculeReader, const XMLCrystTag& tag,
                               const ObjRegistry<ScatteringPower>& powers) {
  XMLElementReader reader(moleculeReader.Stream(), "ZScatterer::XMLInput()", tag);
  const std::string name = XMLAttributeOrEmpty(tag, "Name");
  const ScatteringPower* power =
      FindXMLReference<const ScatteringPower>(reader, powers, tag, "ScattPow", "scattering power");
  const auto indexOf = [&](const char* attribute) {
    const std::string atomName = XMLAttributeOrEmpty(tag, attribute);
    const long index = ZAtomNamed(mZAtomRegistry, atomName, mNbAtom, name);
    if (index < 0) reader.Fail(std::string(attribute) + " names no earlier Z-atom: \"" + atomName + "\"");
    return index;
  };
  const long bond = indexOf("BondAtom"), angle = indexOf("AngleAtom"), dihedral = indexOf("DihedAtom");
  const std::string fault = ReferenceFault(bond, angle, dihedral);
  if (!fault.empty()) reader.Fail(fault);
  AddAtom(name, power, bond, 1, angle, 0, dihedral, 0, 1);
  ZAtom& atom = GetZAtom(mNbAtom - 1);
  XMLParReadings pars;
  const float* values[4] = {&atom.mBondLength, &atom.mBondAngle, &atom.mDihedralAngle, &atom.mOccupancy};
  for (int i = 0; i < 4; ++i) pars.Expect(kZAtomParNames[i], *GetPar(values[i]));
  XMLCrystTag child;
  while (reader.NextTag(child))
    if (!child.IsEndTag() && child.GetName() == "Par") pars.Read(reader, child);
  // The atom was added with a placeholder length, and the length's window and
  // move size follow the length: the atom takes those of the length it holds,
  // and the element's own limits, when it has them, then replace the window.
  if (const std::optional<float> length = pars.DisplayValueRead(kZAtomParNames[0])) {
    atom.mBondLength = *length;
    GetPar(&atom.mBondLength)->CopyAttributes(BondLengthParameter(mNbAtom - 1));
  }
  pars.Apply(*this);
}

}  // namespace Quillmar
