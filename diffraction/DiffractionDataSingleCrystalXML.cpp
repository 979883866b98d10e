// The XML element DiffractionDataSingleCrystal: crystal, radiation, options,
// limit and the observed reflection list.
#include <istream>
#include <ostream>
#include <vector>

#include "crystal/Crystal.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

// Writes the children in a fixed order, but XMLInput picks them by tag name and so accepts them in
// any order. A tag or parameter name changed here has to change there too.
void DiffractionDataSingleCrystal::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("DiffractionDataSingleCrystal");
  tag.AddAttribute("Name", GetName());
  // Only the crystal's name is stored; reading looks that name up in the global crystal registry.
  if (HasCrystal()) tag.AddAttribute("Crystal", GetCrystal().GetName());
  os << tag << std::endl;
  mRadiation.XMLOutput(os, indent + 1);
  os << std::endl;
  XMLWriteParLine(os, *this, &mGlobalBiso, "globalBiso", indent + 1);
  mTwinningOption.XMLOutput(os, indent + 1);
  os << std::endl;
  XMLWriteNumberLine(os, "MaxSinThetaOvLambda", mMaxSinThetaOvLambda, indent + 1);
  os << std::endl;
  XMLIndent(os, indent + 1);
  XMLCrystTag list("HKLIobsSigmaWeightList");
  os << list << std::endl;
  // One row per reflection, six numbers in the order XMLInput takes them apart: h k l Iobs sigma
  // weight. The floats come out with whatever precision the caller set on the stream.
  for (long i = 0; i < mNbRefl; ++i) {
    XMLIndent(os, indent + 2);
    os << mIntH(i) << " " << mIntK(i) << " " << mIntL(i) << " " << mIobs(i) << " " << mSigma(i) << " " << mWeight(i)
       << " " << std::endl;
  }
  XMLWriteEndTagLine(os, list, indent + 1);
  XMLWriteEndTagLine(os, tag, indent);
}

// Everything, the radiation too, is held here until the end tag.
void DiffractionDataSingleCrystal::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  XMLElementReader reader(is, "DiffractionDataSingleCrystal::XMLInput()", openingTag);
  const std::string name = XMLAttributeOr(openingTag, "Name", GetName());
  Crystal* crystal = FindXMLReference<Crystal>(reader, *gCrystalRegistry, openingTag, "Crystal", "crystal");
  Radiation radiation;
  // Starting from the present settings means that a document without a Radiation element assigns
  // the same radiation back.
  radiation.AssignFrom(mRadiation);
  XMLParReadings pars;
  pars.Expect("globalBiso", *GetPar(&mGlobalBiso));
  XMLOptionReadings options;
  for (long i = 0; i < GetNbOption(); ++i) options.Expect(GetOption(i));
  // Stays in force when the document gives no limit.
  float maxSinThetaOvLambda = mMaxSinThetaOvLambda;
  bool hasList = false;
  std::vector<double> rows;

  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    if (tag.IsEndTag()) continue;
    const std::string& tagName = tag.GetName();
    if (tagName == "Radiation") {
      radiation.XMLInput(is, tag);
    } else if (tagName == "Par") {
      pars.Read(reader, tag);
    } else if (tagName == "Option") {
      options.Read(reader, tag);
    } else if (tagName == "MaxSinThetaOvLambda" && !tag.IsEmptyTag()) {
      maxSinThetaOvLambda = reader.ReadNumber(tag);
      // Not above 0 there would be no reflection and no cost: a run would look solved.
      if (!(maxSinThetaOvLambda > 0))
        reader.Fail("<MaxSinThetaOvLambda> is " + XMLFloatText(maxSinThetaOvLambda) + ", not above 0");
    } else if (tagName == "HKLIobsSigmaWeightList") {
      // A repeated list replaces the earlier one instead of adding to it.
      rows.clear();
      reader.ReadNumberList(tag, 6, rows);
      // Row r starts at number 6 r, so 12 numbers give rows at 0 and 6. Checking the indices here,
      // before any member changes, also keeps the later casts to long exact.
      for (std::size_t row = 0; 6 * row < rows.size(); ++row)
        if (const std::string fault = MillerIndexFault(&rows[6 * row]); !fault.empty())
          reader.Fail("h, k, l of row " + std::to_string(row + 1) + " of <HKLIobsSigmaWeightList> " + fault);
      hasList = true;
    }
  }

  // Members change only from here on. Radiation and crystal go in before the reflections, because
  // the angles used for sorting depend on wavelength and cell.
  SetName(name);
  mRadiation.AssignFrom(radiation);
  if (crystal != nullptr) SetCrystal(*crystal);
  pars.Apply(*this);
  options.Apply();
  SetMaxSinThetaOvLambda(maxSinThetaOvLambda);
  const long nbRow = static_cast<long>(rows.size() / 6);
  // An empty list leaves the present reflections as they are.
  if (hasList && nbRow > 0) {
    CrystVector<long> h(nbRow), k(nbRow), l(nbRow);
    CrystVector<float> iobs(nbRow), sigma(nbRow), weight(nbRow);
    for (long i = 0; i < nbRow; ++i) {
      const double* row = &rows[static_cast<std::size_t>(6 * i)];
      h(i) = static_cast<long>(row[0]);
      k(i) = static_cast<long>(row[1]);
      l(i) = static_cast<long>(row[2]);
      iobs(i) = static_cast<float>(row[3]);
      sigma(i) = static_cast<float>(row[4]);
      weight(i) = static_cast<float>(row[5]);
    }
    SetHklIobsSigma(h, k, l, iobs, sigma);
    // The weights are still in document order, so they must be set before the sort below
    // rearranges the reflections.
    SetWeight(weight);
    SortReflectionByTheta(-1);
  }
  UpdateDisplay();
}

}  // namespace Quillmar
