// The XML element PowderPatternBackground: interpolation model and points.
#include <cmath>
#include <istream>
#include <ostream>
#include <vector>

#include "diffraction/PowderPatternBackground.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr float kDegToRad = 0.017453292f;

}  // namespace

// Angles are held in radians and written in degrees. A model that is neither linear nor spline
// gets no Interpolation attribute.
void PowderPatternBackground::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("PowderPatternBackground");
  tag.AddAttribute("Name", GetName());
  if (mInterpolationModel == kLinear) tag.AddAttribute("Interpolation", "Linear");
  if (mInterpolationModel == kSpline) tag.AddAttribute("Interpolation", "Spline");
  os << tag << std::endl;
  XMLIndent(os, indent + 1);
  XMLCrystTag list("TThetaIntensityList");
  os << list << std::endl;
  for (long i = 0; i < mNbBackgroundPoint; ++i) {
    // The parameter is looked up by the address of its intensity; a point with no parameter
    // (negative index) is written with flag 0, like a fixed one.
    const long par = FindPar(mBackgroundPointIntensity.GetData() + i);
    XMLIndent(os, indent + 2);
    os << mBackgroundPoint2Theta(i) * kRadToDeg << " " << mBackgroundPointIntensity(i) << " "
       << (par >= 0 && !GetPar(par).IsFixed() ? 1 : 0) << " " << std::endl;
  }
  XMLWriteEndTagLine(os, list, indent + 1);
  XMLWriteEndTagLine(os, tag, indent);
}

// Everything is parsed and checked in local variables first; SetName is the first change to the
// object.
void PowderPatternBackground::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  XMLElementReader reader(is, "PowderPatternBackground::XMLInput()", openingTag);
  const std::string name = XMLAttributeOr(openingTag, "Name", GetName());
  // Starting from the current model keeps it when the attribute is absent or unrecognised.
  int model = mInterpolationModel;
  const std::string interpolation = XMLAttributeOrEmpty(openingTag, "Interpolation");
  if (interpolation == "Linear") model = kLinear;
  if (interpolation == "Spline") model = kSpline;
  // Tells a missing list, which leaves the present points alone, from an empty one, which sets
  // zero points.
  bool hasList = false;
  std::vector<double> rows;
  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    if (tag.IsEndTag() || tag.GetName() != "TThetaIntensityList") continue;
    // With several lists, the last one wins.
    rows.clear();
    reader.ReadNumberList(tag, 3, rows);
    hasList = true;
  }

  const long nb = static_cast<long>(rows.size() / 3);
  CrystVector<float> twoTheta(nb), intensity(nb);
  std::vector<bool> refined(static_cast<std::size_t>(nb));
  for (long i = 0; i < nb; ++i) {
    twoTheta(i) = static_cast<float>(rows[3 * i]) * kDegToRad;
    intensity(i) = static_cast<float>(rows[3 * i + 1]);
    refined[i] = rows[3 * i + 2] != 0;
    // Tested after narrowing to float, so 1e39, finite as a double, is refused too.
    if (!std::isfinite(twoTheta(i)) || !std::isfinite(intensity(i)))
      reader.Fail("background point " + std::to_string(i + 1) + " is not a finite number");
  }
  // Maps sorted rank to file row: angles 30, 10, 20 give 1, 2, 0, so rank 0 takes its refined flag
  // from row 1. Sorting also makes equal angles neighbours, so one pass finds duplicates.
  const CrystVector<long> order = SortIndex(twoTheta);
  for (long i = 1; i < nb; ++i)
    if (twoTheta(order(i)) == twoTheta(order(i - 1)))
      reader.Fail("two background points at 2theta=" + std::to_string(rows[3 * order(i)]));

  SetName(name);
  if (hasList) {
    SetInterpolationPoints(twoTheta, intensity);
    // The points are kept sorted by 2theta, as the interpolation walks them.
    for (long i = 0; i < nb; ++i) GetPar(&mBackgroundPointIntensity(i))->SetIsFixed(!refined[order(i)]);
  }
  mInterpolationModel = model;
  // Clicked even without a list, since a new model alone changes the curve.
  mClockBackgroundPoint.Click();
  UpdateDisplay();
}

}  // namespace Quillmar
