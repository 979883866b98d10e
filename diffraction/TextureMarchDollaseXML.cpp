// The XML element TextureMarchDollase: one TexturePhaseMarchDollase per phase,
// each with its fraction, March coefficient and direction.
#include <istream>
#include <ostream>

#include "diffraction/TextureMarchDollase.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

// Names and fields are paired by position: this array and the pointer arrays in the methods below
// share one order, so a reordering or an addition must be made in all of them. Output walks the
// phases and writes five parameter lines for each. Input fills a temporary texture, checks each
// phase there, then hands over to AddPhasesOf, which appends the phases with their parameter
// attributes.
const char* const kPhaseParNames[5] = {"Fraction", "MarchCoeff", "H", "K", "L"};

}  // namespace

void TextureMarchDollase::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("TextureMarchDollase");
  os << tag << std::endl;
  for (long i = 0; i < mPhaseRegistry.GetNb(); ++i) {
    const TexturePhaseMarchDollase& phase = mPhaseRegistry.GetObj(i);
    XMLIndent(os, indent + 1);
    XMLCrystTag phaseTag("TexturePhaseMarchDollase");
    os << phaseTag << std::endl;
    const float* values[5] = {&phase.mFraction, &phase.mMarchCoeff, &phase.mH, &phase.mK, &phase.mL};
    for (int j = 0; j < 5; ++j) {
      XMLWriteParLine(os, *this, values[j], kPhaseParNames[j], indent + 2);
    }
    XMLWriteEndTagLine(os, phaseTag, indent + 1);
  }
  XMLWriteEndTagLine(os, tag, indent);
}

// The phases are read into a texture of their own and added to this one only
// when the whole element was read: a texture has no way to remove a phase.
void TextureMarchDollase::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  XMLElementReader reader(is, "TextureMarchDollase::XMLInput()", openingTag);
  TextureMarchDollase staged(*mpData);
  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    if (tag.IsEndTag() || tag.GetName() != "TexturePhaseMarchDollase" || tag.IsEmptyTag()) continue;
    // These starting values only have to pass AddPhase, which refuses a zero direction or a
    // coefficient not above 0; Apply brings in the readings later.
    staged.AddPhase(0, 1, 1, 0, 0);
    TexturePhaseMarchDollase& phase = staged.mPhaseRegistry.GetObj(staged.mPhaseRegistry.GetNb() - 1);
    float* values[5] = {&phase.mFraction, &phase.mMarchCoeff, &phase.mH, &phase.mK, &phase.mL};
    XMLParReadings pars;
    for (int j = 0; j < 5; ++j) pars.Expect(kPhaseParNames[j], *staged.GetPar(values[j]));
    XMLElementReader phaseReader(is, "TextureMarchDollase::XMLInput()", tag);
    XMLCrystTag phaseTag;
    while (phaseReader.NextTag(phaseTag))
      if (!phaseTag.IsEndTag() && phaseTag.GetName() == "Par") pars.Read(phaseReader, phaseTag);
    pars.Apply(staged);
    // Apply changes the phase after AddPhase made its checks, so both are repeated here. The
    // negated comparison also rejects NaN, which "<= 0" would let through.
    if (!(phase.mMarchCoeff > 0)) phaseReader.Fail("the March coefficient must be above 0");
    if (phase.mH == 0 && phase.mK == 0 && phase.mL == 0) phaseReader.Fail("the direction (0,0,0) has no orientation");
  }
  // Phases already present stay: a texture with 2 phases that reads 3 ends with 5.
  AddPhasesOf(staged);
  UpdateDisplay();
}

void TextureMarchDollase::AddPhasesOf(const TextureMarchDollase& other) {
  for (long i = 0; i < other.mPhaseRegistry.GetNb(); ++i) {
    const TexturePhaseMarchDollase& read = other.mPhaseRegistry.GetObj(i);
    AddPhase(read.mFraction, read.mMarchCoeff, read.mH, read.mK, read.mL);
    TexturePhaseMarchDollase& added = mPhaseRegistry.GetObj(mPhaseRegistry.GetNb() - 1);
    const float* from[5] = {&read.mFraction, &read.mMarchCoeff, &read.mH, &read.mK, &read.mL};
    const float* to[5] = {&added.mFraction, &added.mMarchCoeff, &added.mH, &added.mK, &added.mL};
    for (int j = 0; j < 5; ++j) {
      // Parameters are looked up by field address, each in the texture that owns the field.
      RefinablePar& par = *GetPar(to[j]);
      // A copy rather than a reference, so the added parameter's own name can be restored whatever
      // CopyAttributes does to it.
      const std::string name = par.GetName();
      par.CopyAttributes(*other.GetPar(from[j]));
      par.SetName(name);
    }
  }
}

}  // namespace Quillmar
