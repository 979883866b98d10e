// The XML element ScatteringPowerAtom: name, element symbol, Biso and colour.
#include <istream>
#include <ostream>

#include "crystal/ScatteringPowerAtom.h"
#include "elements/ElementTables.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

void ScatteringPowerAtom::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("ScatteringPowerAtom");
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("Symbol", mSymbol);
  os << tag << std::endl;
  XMLIndent(os, indent + 1);
  // An anisotropic power has no Biso; its line stays, empty, as readers expect.
  if (mIsIsotropic) XMLWritePar(os, *this, &mBiso, "Biso", 0);
  os << std::endl;
  XMLIndent(os, indent + 1);
  XMLCrystTag colour("RGBColour");
  os << colour << mColourRGB[0] << " " << mColourRGB[1] << " " << mColourRGB[2];
  colour.SetIsEndTag(true);
  os << colour << std::endl;
  XMLWriteEndTagLine(os, tag, indent);
}

// Read into temporaries: the power changes only once the whole element is read.
void ScatteringPowerAtom::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  XMLElementReader reader(is, "ScatteringPowerAtom::XMLInput()", openingTag);
  const std::string name = XMLAttributeOr(openingTag, "Name", GetName());
  const std::string symbol = XMLAttributeOr(openingTag, "Symbol", mSymbol);
  if (FindElement(symbol.c_str(), false) == nullptr) reader.Fail("unknown element or ion symbol \"" + symbol + "\"");

  XMLParReadings pars;
  pars.Expect("Biso", *GetPar(&mBiso));
  bool hasColour = false;
  float colour[3];
  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    if (tag.IsEndTag()) continue;
    if (tag.GetName() == "Par") {
      pars.Read(reader, tag);
    } else if (tag.GetName() == "RGBColour" && !tag.IsEmptyTag()) {
      reader.ReadNumbers(tag, colour, 3);
      hasColour = true;
    }
  }
  Init(name, symbol, mBiso);
  pars.Apply(*this);
  if (hasColour) SetColourRGB(colour[0], colour[1], colour[2]);
  UpdateDisplay();
}

}  // namespace Quillmar
