// The XML element PowderPattern: corrections, radiation, components with
// their scales, observed data and excluded regions.
#include <algorithm>
#include <cmath>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

// Angles are held in radians and written in degrees. This factor is a double, so the products on
// the way out are computed in double; reading uses the float factor below.
constexpr double kRadToDeg = 57.29577951308232;
constexpr float kDegToRad = 0.017453292f;
// The order is shared with the corrections arrays in XMLOutput and XMLInput, which pair each name
// with a member by index. Reordering one without the others would store a correction under the
// wrong name.
const char* const kCorrectionParNames[3] = {"2ThetaZero", "2ThetaDisplacement", "2ThetaTransparency"};

void WriteEmptyLine(std::ostream& os) { os << std::endl; }

// A component made by this element, until the pattern takes it.
struct ComponentRead {
  std::unique_ptr<PowderPatternComponent> component;
  // Set once a reference has taken the component, so that two components of the same name need two
  // references. One still false at the end is destroyed with the list and never reaches the
  // pattern.
  bool isReferenced = false;
  float scale = 1;
};

// The last IobsSigmaWeightList read, with its angles still in degrees as in the file.
struct ObservedDataRead {
  // Tells an empty list from an absent one: an empty list replaces the observed data with zero
  // points, an absent one leaves the data alone.
  bool hasList = false;
  bool hasStep = false;
  double twoThetaMin = 0;
  double step = 0;
  // Flat, three numbers to a point: row i holds observed value, sigma and weight at 3i, 3i+1 and
  // 3i+2.
  std::vector<double> rows;
};

}  // namespace

void PowderPattern::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("PowderPattern");
  tag.AddAttribute("Name", GetName());
  os << tag << std::endl;
  const float* corrections[3] = {&m2ThetaZero, &m2ThetaDisplacement, &m2ThetaTransparency};
  for (int i = 0; i < 3; ++i) {
    // The parameter is identified by the address of the member it refines, not by its name.
    XMLWriteParLine(os, *this, corrections[i], kCorrectionParNames[i], indent + 1);
  }
  mRadiation.XMLOutput(os, indent + 1);
  os << std::endl;
  XMLWriteNumberLine(os, "MaxSinThetaOvLambda", mMaxSinThetaOvLambda, indent + 1);
  WriteEmptyLine(os);
  for (long i = 0; i < mPowderPatternComponentRegistry.GetNb(); ++i) {
    const PowderPatternComponent& component = mPowderPatternComponentRegistry.GetObj(i);
    // The component goes before its reference, because XMLInput resolves a reference only among
    // components it has already read.
    component.XMLOutput(os, indent + 1);
    WriteEmptyLine(os);
    XMLIndent(os, indent + 1);
    XMLCrystTag reference("PowderPatternComponent", false, true);
    reference.AddAttribute("Scale", XMLFloatText(mScaleFactor(i), os.precision()));
    reference.AddAttribute("Name", component.GetName());
    os << reference << std::endl;
    WriteEmptyLine(os);
  }
  XMLIndent(os, indent + 1);
  XMLCrystTag list("IobsSigmaWeightList");
  list.AddAttribute("TThetaMin", XMLDoubleText(m2ThetaMin * kRadToDeg, os.precision()));
  list.AddAttribute("TThetaStep", XMLDoubleText(m2ThetaStep * kRadToDeg, os.precision()));
  os << list << std::endl;
  // A pattern given its grid but no observations yet (a simulation) has no
  // rows to write: the list holds the points that have observed values.
  const long nbRow = std::min({static_cast<long>(mNbPoint), mPowderPatternObs.GetSize(),
                               mPowderPatternObsSigma.GetSize(), mPowderPatternWeight.GetSize()});
  for (long i = 0; i < nbRow; ++i) {
    XMLIndent(os, indent + 2);
    os << mPowderPatternObs(i) << " " << mPowderPatternObsSigma(i) << " " << mPowderPatternWeight(i) << " "
       << std::endl;
  }
  XMLWriteEndTagLine(os, list, indent + 1);
  for (long i = 0; i < mExcludedRegionMin2Theta.GetSize(); ++i) {
    XMLIndent(os, indent + 1);
    XMLCrystTag region("Exclude2Theta");
    // One tag object serves for both ends: written as the opening tag here, then switched to an
    // end tag, so the region takes a single line such as 10 20 between its tags.
    os << region << mExcludedRegionMin2Theta(i) * kRadToDeg << " " << mExcludedRegionMax2Theta(i) * kRadToDeg;
    region.SetIsEndTag(true);
    os << region << std::endl;
  }
  XMLWriteEndTagLine(os, tag, indent);
}

// The components and the radiation are read into objects of their own and
// given to the pattern only once the end tag was read: a faulty element
// destroys them all. A reference takes only a
// component of this element that no reference took yet.
void PowderPattern::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  // Reading has two phases. Up to the end of the tag loop only local objects change, so a call to
  // Fail leaves the pattern as it was; the assignments after the loop then change the pattern
  // itself.
  XMLElementReader reader(is, "PowderPattern::XMLInput()", openingTag);
  const std::string name = XMLAttributeOr(openingTag, "Name", GetName());
  Radiation radiation;
  // Starting from the pattern's present radiation means that an element without <Radiation> hands
  // the same values back at the end.
  radiation.AssignFrom(mRadiation);
  XMLParReadings pars;
  const float* corrections[3] = {&m2ThetaZero, &m2ThetaDisplacement, &m2ThetaTransparency};
  for (int i = 0; i < 3; ++i) pars.Expect(kCorrectionParNames[i], *GetPar(corrections[i]));
  float maxSinThetaOvLambda = mMaxSinThetaOvLambda;
  std::vector<ComponentRead> components;
  std::vector<std::size_t> references;  // indices into `components`, which grows
  std::vector<std::pair<float, float>> excludedRegions;
  ObservedDataRead observed;

  const auto attach = [&](const XMLCrystTag& tag) {
    const std::string componentName = XMLAttributeOrEmpty(tag, "Name");
    std::size_t found = components.size();
    // Searches from the last component read to the first, so a reference goes to the nearest
    // preceding free component of that name. With two called "A" both still free, the first
    // reference takes the second "A" and the next reference the first.
    for (std::size_t i = components.size(); i-- > 0 && found == components.size();)
      if (components[i].component->GetName() == componentName && !components[i].isReferenced) found = i;
    if (found == components.size())
      reader.Fail("<PowderPatternComponent> names no unattached component of this pattern: \"" + componentName + "\"");
    // Components the pattern already holds count too, since those read here are added to them.
    // Checking now keeps the limit from being met halfway through the changes after the loop.
    if (GetNbPowderPatternComponent() + static_cast<long>(references.size()) >= kMaxNbComponent)
      reader.Fail("a pattern holds at most " + std::to_string(kMaxNbComponent) + " components");
    components[found].scale = reader.AttributeNumber(tag, "Scale", 1);
    components[found].isReferenced = true;
    references.push_back(found);
  };

  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    // End tags carry nothing to read here, and an opening tag that matches none of the branches
    // below is passed over.
    if (tag.IsEndTag()) continue;
    const std::string& tagName = tag.GetName();
    if (tagName == "Par") {
      pars.Read(reader, tag);
    } else if (tagName == "Radiation") {
      radiation.XMLInput(is, tag);
    } else if (tagName == "MaxSinThetaOvLambda" && !tag.IsEmptyTag()) {
      // The test below is written as a negation so that NaN, for which every comparison is false,
      // is refused as well.
      maxSinThetaOvLambda = reader.ReadNumber(tag);
      // Not above 0 there would be no reflection and no cost: a run would look solved.
      if (!(maxSinThetaOvLambda > 0))
        reader.Fail("<MaxSinThetaOvLambda> is " + XMLFloatText(maxSinThetaOvLambda) + ", not above 0");
    } else if (tagName == "PowderPatternBackground" && !tag.IsEmptyTag()) {
      // The new component enters the list before it reads itself, so the list already owns it if
      // its XMLInput throws.
      components.push_back({std::make_unique<PowderPatternBackground>()});
      components.back().component->XMLInput(is, tag);
    } else if (tagName == "PowderPatternCrystal" && !tag.IsEmptyTag()) {
      components.push_back({std::make_unique<PowderPatternDiffraction>()});
      components.back().component->XMLInput(is, tag);
    } else if (tagName == "PowderPatternComponent") {
      attach(tag);
    } else if (tagName == "Exclude2Theta" && !tag.IsEmptyTag()) {
      float bounds[2];
      reader.ReadNumbers(tag, bounds, 2);
      // A region ending before it begins would count the points between its
      // bounds twice in every R factor.
      if (bounds[1] < bounds[0])
        reader.Fail("<Exclude2Theta> ends at " + XMLFloatText(bounds[1]) + " before it begins at " +
                    XMLFloatText(bounds[0]));
      // Degrees become radians here: 10 20 is kept as about 0.1745 and 0.3491. Equal bounds pass
      // the check above.
      excludedRegions.emplace_back(bounds[0] * kDegToRad, bounds[1] * kDegToRad);
    } else if (tagName == "IobsSigmaWeightList") {
      observed.twoThetaMin = reader.AttributeNumber(tag, "TThetaMin", 0);
      observed.hasStep = FindXMLAttribute(tag, "TThetaStep") != nullptr;
      observed.step = reader.AttributeNumber(tag, "TThetaStep", 0);
      // A second list replaces the first instead of adding rows to it.
      observed.rows.clear();
      reader.ReadNumberList(tag, 3, observed.rows);
      observed.hasList = true;
      // A grid of points needs a step; an empty list (no observed data) does not.
      if (!observed.rows.empty() && !(observed.hasStep && observed.step > 0 && std::isfinite(observed.step)))
        reader.Fail("<IobsSigmaWeightList> needs a TThetaStep above 0");
    }
  }

  SetName(name);
  mRadiation.AssignFrom(radiation);
  pars.Apply(*this);
  SetMaxSinThetaOvLambda(maxSinThetaOvLambda);
  // The order of the references, not that of the component elements, decides the order in the
  // pattern.
  for (const std::size_t reference : references) {
    // release() ends the list's ownership, so the component is not destroyed with the list when
    // this method returns.
    PowderPatternComponent& component = *components[reference].component.release();
    AddPowderPatternComponent(component);
    // The component just added is the last one. In a pattern that already held two, the first
    // reference gets index 2.
    SetScaleFactor(GetNbPowderPatternComponent() - 1, components[reference].scale);
  }
  for (const auto& [min, max] : excludedRegions) AddExcludedRegion(min, max);
  if (observed.hasList) {
    // Twelve numbers make four points.
    const long nb = static_cast<long>(observed.rows.size() / 3);
    CrystVector<float> obs(nb), sigma(nb), weight(nb);
    for (long i = 0; i < nb; ++i) {
      obs(i) = static_cast<float>(observed.rows[3 * i]);
      sigma(i) = static_cast<float>(observed.rows[3 * i + 1]);
      weight(i) = static_cast<float>(observed.rows[3 * i + 2]);
    }
    // The step is in radians from here on: a TThetaStep of 0.02 is passed as about 0.000349. An
    // empty list may come with a step of 0.
    ReplaceObservedData(static_cast<float>(observed.twoThetaMin) * kDegToRad,
                        static_cast<float>(observed.step) * kDegToRad, std::move(obs), std::move(sigma),
                        std::move(weight));
  }
  UpdateDisplay();
}

}  // namespace Quillmar
