// The XML element Radiation: type, spectrum, tube, polarisation and wavelength.
#include <istream>
#include <optional>
#include <ostream>

#include "diffraction/Radiation.h"
#include "elements/ElementTables.h"
#include "refinable/QuillmarException.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

// The choices of the wavelength type option, numbered as GetWavelengthType() returns them.
enum { kMonochromatic = 0, kXRayTube = 1 };

// Follows the length rule of SetWavelength: "CuA1" is looked up as it stands, while "Cu" needs
// both "CuA1" and "CuA2" in the table.
bool IsKnownTubeOrLine(const std::string& name) {
  if (name.size() >= 3) return FindTubeWavelength(name.c_str()) != nullptr;
  return FindTubeWavelength((name + "A1").c_str()) != nullptr && FindTubeWavelength((name + "A2").c_str()) != nullptr;
}

}  // namespace

void Radiation::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("Radiation");
  // The attributes are written for a tube only, because XMLInput takes the presence of XRayTube as
  // the request to set one.
  if (GetWavelengthType() == kXRayTube) {
    tag.AddAttribute("XRayTube", mXRayTubeName);
    tag.AddAttribute("XRayTubeDeltaLambda", XMLFloatText(mXRayTubeDeltaLambda, os.precision()));
    tag.AddAttribute("XRayTubeAlpha2Alpha1Ratio", XMLFloatText(mXRayTubeAlpha2Alpha1Ratio, os.precision()));
  }
  os << tag << std::endl;
  mRadiationType.XMLOutput(os, indent + 1);
  os << std::endl;
  mWavelengthType.XMLOutput(os, indent + 1);
  os << std::endl;
  XMLWriteNumberLine(os, "LinearPolarRate", mLinearPolarRate, indent + 1);
  if (GetWavelengthType() != kMonochromatic && GetWavelengthType() != kXRayTube)
    throw QuillmarException("This radiation is not implemented !!");
  XMLWriteParLine(os, *this, mWavelength.GetData(), "Wavelength", indent + 1);
  tag.SetIsEndTag(true);
  XMLIndent(os, indent);
  os << tag;
}

void Radiation::AssignFrom(const Radiation& other) {
  mRadiationType.SetChoice(other.GetRadiationType());
  mWavelengthType.SetChoice(other.GetWavelengthType());
  mWavelength = other.mWavelength;
  mXRayTubeName = other.mXRayTubeName;
  mXRayTubeDeltaLambda = other.mXRayTubeDeltaLambda;
  mXRayTubeAlpha2Alpha1Ratio = other.mXRayTubeAlpha2Alpha1Ratio;
  mLinearPolarRate = other.mLinearPolarRate;
  // The parameter is looked up by the address of the wavelength's data, so this relies on the
  // assignment above leaving that storage where the parameter points.
  RefinablePar& wavelength = *GetPar(mWavelength.GetData());
  // The name is saved and put back around the copy, so this radiation's parameter keeps its own
  // name whatever the other's is called.
  const std::string name = wavelength.GetName();
  wavelength.CopyAttributes(*other.GetPar(other.mWavelength.GetData()));
  wavelength.SetName(name);
  mClockWavelength.Click();
}

void Radiation::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  XMLElementReader reader(is, "Radiation::XMLInput()", openingTag);
  const std::string* tube = FindXMLAttribute(openingTag, "XRayTube");
  // Checked before anything changes, because SetWavelength raises an exception for a name the
  // table does not hold.
  if (tube != nullptr && !IsKnownTubeOrLine(*tube)) reader.Fail("unknown X-ray tube or line \"" + *tube + "\"");
  const float ratio = reader.AttributeNumber(openingTag, "XRayTubeAlpha2Alpha1Ratio", 0.5f);
  // A negative weight of the second line would subtract its peaks (0 leaves the first line alone).
  if (ratio < 0)
    reader.Fail("the XRayTubeAlpha2Alpha1Ratio of <Radiation> is " + XMLFloatText(ratio) + ", below 0");
  // The pointer is kept beside the number to tell an absent attribute from a written 0. When it is
  // absent, the difference is not overwritten below.
  const std::string* delta = FindXMLAttribute(openingTag, "XRayTubeDeltaLambda");
  const float deltaLambda = reader.AttributeNumber(openingTag, "XRayTubeDeltaLambda", 0);

  XMLOptionReadings options;
  options.Expect(mRadiationType);
  options.Expect(mWavelengthType);
  XMLParReadings pars;
  pars.Expect("Wavelength", *GetPar(mWavelength.GetData()));
  // Without the element, the rate stays as it is, or as SetWavelength leaves it when a tube is
  // named.
  bool hasRate = false;
  float rate = 0;
  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    if (tag.IsEndTag()) continue;
    if (tag.GetName() == "Option") {
      options.Read(reader, tag);
    } else if (tag.GetName() == "Par") {
      pars.Read(reader, tag);
    } else if (tag.GetName() == "LinearPolarRate" && !tag.IsEmptyTag()) {
      rate = reader.ReadNumber(tag);
      hasRate = true;
    }
  }

  // The value the parameter takes, its limits applied.
  if (const std::optional<float> wavelength = pars.DisplayValueTaken("Wavelength"); wavelength && !(*wavelength > 0))
    reader.Fail("the Wavelength of <Radiation> is " + XMLFloatText(*wavelength) + ", not above 0");

  // The tube has to come first: SetWavelength makes the radiation X-ray and unpolarised and sets
  // the wavelength, so called later it would undo the options, rate and Wavelength read from the
  // element. With XRayTube "Cu" and a LinearPolarRate of 0.5, the rate is zeroed here and set to
  // 0.5 further down.
  if (tube != nullptr) SetWavelength(*tube, ratio);
  if (delta != nullptr) GetXRayTubeDeltaLambda() = deltaLambda;
  options.Apply();
  if (hasRate) mLinearPolarRate = rate;
  pars.Apply(*this);
  // Clicked even when neither a tube nor a Wavelength was read, so whatever compares against this
  // clock sees every completed reading as a change.
  mClockWavelength.Click();
  UpdateDisplay();
}

}  // namespace Quillmar
