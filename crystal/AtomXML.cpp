// The XML element Atom: name, scattering power, position and occupancy.
#include <istream>
#include <ostream>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

void Atom::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("Atom");
  tag.AddAttribute("Name", GetName());
  if (mpScattPowAtom != nullptr) tag.AddAttribute("ScattPow", mpScattPowAtom->GetName());
  os << tag << std::endl;
  const float* values[] = {mXYZ.GetData(), mXYZ.GetData() + 1, mXYZ.GetData() + 2, &mOccupancy};
  const char* names[] = {"x", "y", "z", "Occup"};
  // A dummy atom has no occupancy parameter.
  const int nbPar = IsDummy() ? 3 : 4;
  for (int i = 0; i < nbPar; ++i) {
    XMLWriteParLine(os, *this, values[i], names[i], indent + 1);
  }
  XMLWriteEndTagLine(os, tag, indent);
}

void Atom::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  static const ObjRegistry<ScatteringPower> kNoPower("No scattering power");
  XMLInput(is, openingTag, mpCryst != nullptr ? mpCryst->GetScatteringPowerRegistry() : kNoPower);
}

// The element is read into a staged atom, which becomes this one only once
// the end tag was reached.
void Atom::XMLInput(std::istream& is, const XMLCrystTag& openingTag, const ObjRegistry<ScatteringPower>& powers) {
  XMLElementReader reader(is, "Atom::XMLInput()", openingTag);
  const std::string name = XMLAttributeOr(openingTag, "Name", GetName());
  // Only an atomic power fits an atom; another kind leaves it a dummy.
  const auto* power = dynamic_cast<const ScatteringPowerAtom*>(
      FindXMLReference<const ScatteringPower>(reader, powers, openingTag, "ScattPow", "scattering power"));
  Atom staged;
  staged.Init(0, 0, 0, name, power, 1);
  XMLParReadings pars;
  const float* values[] = {&staged.mXYZ(0), &staged.mXYZ(1), &staged.mXYZ(2), &staged.mOccupancy};
  const char* names[] = {"x", "y", "z", "Occup"};
  for (int i = 0; i < (staged.IsDummy() ? 3 : 4); ++i) pars.Expect(names[i], *staged.GetPar(values[i]));
  XMLCrystTag tag;
  while (reader.NextTag(tag))
    if (!tag.IsEndTag() && tag.GetName() == "Par") pars.Read(reader, tag);
  pars.Apply(staged);
  *this = staged;
  UpdateDisplay();
}

}  // namespace Quillmar
