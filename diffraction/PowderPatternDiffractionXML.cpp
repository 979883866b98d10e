// The XML element PowderPatternCrystal: a crystalline phase's crystal,
// profile, Global Biso and texture.
#include <istream>
#include <ostream>

#include "crystal/Crystal.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

// Entry i names the parameter at values[i] in both XMLOutput and XMLInput, so a name added or
// moved here needs the same change in those two arrays and in their loops to 5.
const char* const kProfileParNames[5] = {"U", "V", "W", "Eta0", "Eta1"};

}  // namespace

void PowderPatternDiffraction::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("PowderPatternCrystal");
  tag.AddAttribute("Name", GetName());
  // Only the crystal's name is written; XMLInput looks that name up in gCrystalRegistry, so the
  // crystal has to be found there on reading.
  if (HasCrystal()) tag.AddAttribute("Crystal", GetCrystal().GetName());
  tag.AddAttribute("IgnoreImagScattFact", IsIgnoringImagScattFact() ? "1" : "0");
  os << tag << std::endl;
  mOptProfileType.XMLOutput(os, indent + 1);
  os << std::endl;
  const float* values[5] = {&mU, &mV, &mW, &mEta0, &mEta1};
  for (int i = 0; i < 5; ++i) {
    XMLWriteParLine(os, *this, values[i], kProfileParNames[i], indent + 1);
  }
  XMLWriteParLine(os, *this, &mGlobalBiso, "globalBiso", indent + 1);
  if (mCorrTextureMarchDollase.GetNbPhase() > 0) mCorrTextureMarchDollase.XMLOutput(os, indent + 1);
  XMLWriteEndTagLine(os, tag, indent);
}

// Everything, the texture's phases too, is held here until the end tag. NeedLorentzCorr, NeedPolarCorr,
// NeedSlitApertureCorr and Polar_AFactor, written by older versions, have no
// effect: the corrections are always applied.
void PowderPatternDiffraction::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  XMLElementReader reader(is, "PowderPatternDiffraction::XMLInput()", openingTag);
  const std::string name = XMLAttributeOr(openingTag, "Name", GetName());
  Crystal* crystal = FindXMLReference<Crystal>(reader, *gCrystalRegistry, openingTag, "Crystal", "crystal");
  // The pointer records only whether the attribute is present. The number read next falls back to
  // 0, which alone could not be told from a written "0"; when the attribute is absent, the current
  // flag is kept.
  const std::string* ignoreImag = FindXMLAttribute(openingTag, "IgnoreImagScattFact");
  const bool ignoresImag = reader.AttributeWholeNumber(openingTag, "IgnoreImagScattFact", 0) != 0;
  XMLParReadings pars;
  const float* values[5] = {&mU, &mV, &mW, &mEta0, &mEta1};
  for (int i = 0; i < 5; ++i) pars.Expect(kProfileParNames[i], *GetPar(values[i]));
  pars.Expect("globalBiso", *GetPar(&mGlobalBiso));
  XMLOptionReadings options;
  for (long i = 0; i < GetNbOption(); ++i) options.Expect(GetOption(i));
  TextureMarchDollase textureRead(*this);

  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    // An end tag bears the same name as its start tag, so without this test a closing Option would
    // be read as another option.
    if (tag.IsEndTag()) continue;
    if (tag.GetName() == "Par") {
      pars.Read(reader, tag);
    } else if (tag.GetName() == "Option") {
      options.Read(reader, tag);
    } else if (tag.GetName() == "TextureMarchDollase" && !tag.IsEmptyTag()) {
      // An empty texture element never gets here: it has no end tag of its own at which this
      // nested read could stop.
      textureRead.XMLInput(is, tag);
    }
  }

  SetName(name);
  // Null leaves the crystal already set in place.
  if (crystal != nullptr) SetCrystal(*crystal);
  if (ignoreImag != nullptr) SetIsIgnoringImagScattFact(ignoresImag);
  pars.Apply(*this);
  options.Apply();
  mCorrTextureMarchDollase.AddPhasesOf(textureRead);
  UpdateDisplay();
}

}  // namespace Quillmar
