// The XML element GlobalOptimObj: the optimiser's name, algorithm, schedules and
// bounds, and references by name to its refined objects and cost functions.
#include <istream>
#include <ostream>
#include <vector>

#include "optim/MonteCarloObj.h"
#include "refinable/QuillmarException.h"
#include "refinable/XMLCrystTag.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

// The object a RefinedObject or CostFunction element names, looked up by name
// and class, the latest first; the registry reports an object that does not
// exist. Within a document only the objects the document made count.
RefinableObj& FindReferencedObject(const XMLCrystTag& tag) {
  const std::string name = XMLAttributeOrEmpty(tag, "ObjectName"), type = XMLAttributeOrEmpty(tag, "ObjectType");
  ObjRegistry<RefinableObj>& registry = *gRefinableObjRegistry;
  const long index = registry.Find(name, type);
  // Since the search runs from the latest object back, one comparison is enough: if the latest
  // match precedes the document's first index, so does every earlier one. With a first index of 5,
  // a match at 7 is taken and one at 3 is refused.
  if (index < XMLDocumentScope::FirstIndex(registry))
    throw QuillmarException("MonteCarloObj::XMLInput(): the document holds no " + type + " named \"" + name +
                            "\" (one of that name was there before the document was read)");
  return registry.GetObj(index);
}

// The maximum comes first, and readBoundPair in XMLInput relies on that order: bounds of 16 and
// 0.125 are written as "16 0.125" in default stream formatting.
void WriteBoundPair(std::ostream& os, int indent, const std::string& name, float max, float min) {
  XMLIndent(os, indent);
  os << XMLCrystTag(name) << max << " " << min << XMLCrystTag(name, true) << std::endl;
}

// A copy of an option that reads an element without touching the original.
class OptionReading {
 public:
  explicit OptionReading(const RefObjOpt& option) : mOption(option) {
    // The address of choice 0 is passed as the start of an array of GetNbChoice() names, so the
    // option's choice names must lie next to each other in memory, as kScheduleChoices does.
    mCopy.Init(option.GetNbChoice(), &option.GetName(), &option.GetChoiceName(0));
    // Starting from the current choice means that an option absent from the element hands its own
    // choice back when XMLInput commits.
    mCopy.SetChoice(option.GetChoice());
  }
  const std::string& GetName() const { return mOption.GetName(); }
  void Read(std::istream& is, const XMLCrystTag& tag) { mCopy.XMLInput(is, tag); }
  int GetChoice() const { return mCopy.GetChoice(); }

 private:
  const RefObjOpt& mOption;
  RefObjOpt mCopy;
};

// One CostFunction element, held until the commit. The object is borrowed from the registry and is
// not deleted here.
struct CostFunctionReference {
  RefinableObj* object;
  long functionId;
  float weight;
};

}  // namespace

// Writes the options and bounds first, then the references. The retry limits and the parameter
// history option are not part of the element, and XMLInput leaves them as they are.
void MonteCarloObj::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("GlobalOptimObj");
  tag.AddAttribute("Name", mName);
  os << tag << std::endl;
  const auto writeOption = [&](const RefObjOpt& option) {
    option.XMLOutput(os, indent + 1);
    os << std::endl;
  };
  writeOption(mAlgorithmOption);
  writeOption(mTemperatureScheduleOption);
  WriteBoundPair(os, indent + 1, "TempMaxMin", mTemperatureMax, mTemperatureMin);
  writeOption(mAmplitudeScheduleOption);
  WriteBoundPair(os, indent + 1, "MutationMaxMin", mMutationAmplitudeMax, mMutationAmplitudeMin);
  for (long i = 0; i < mRefinedObjRegistry.GetNb(); ++i) {
    const RefinableObj& object = mRefinedObjRegistry.GetObj(i);
    XMLIndent(os, indent + 1);
    XMLCrystTag reference("RefinedObject", false, true);
    reference.AddAttribute("ObjectType", object.GetClassName());
    reference.AddAttribute("ObjectName", object.GetName());
    os << reference << std::endl;
  }
  // The object, id and weight of a cost function sit at the same index i of three parallel arrays.
  for (unsigned long i = 0; i < mNbCostFunction; ++i) {
    const RefinableObj& object = *mCostFunctionObj[i];
    const int id = mCostFunctionId(static_cast<long>(i));
    XMLIndent(os, indent + 1);
    XMLCrystTag reference("CostFunction", false, true);
    reference.AddAttribute("ObjectType", object.GetClassName());
    reference.AddAttribute("ObjectName", object.GetName());
    reference.AddAttribute("FunctionId", std::to_string(id));
    // The description only helps a human reader: XMLInput selects the function by FunctionId and
    // does not look at this attribute.
    reference.AddAttribute("FunctionName", object.GetCostFunctionDescription(static_cast<unsigned int>(id)));
    reference.AddAttribute("Weight", XMLFloatText(mCostFunctionWeight(static_cast<long>(i))));
    os << reference << std::endl;
  }
  XMLIndent(os, indent);
  os << XMLCrystTag("GlobalOptimObj", true) << std::endl;
}

// Everything is read into temporaries and given to the optimiser only once the
// end tag is reached, so that a truncated or faulty element changes nothing.
void MonteCarloObj::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  const std::string name = XMLAttributeOr(openingTag, "Name", mName);
  // The order counts: the commit at the end takes the choices by index, 0 for the algorithm, 1 for
  // the temperature schedule and 2 for the amplitude schedule.
  OptionReading options[] = {OptionReading(mAlgorithmOption), OptionReading(mTemperatureScheduleOption),
                             OptionReading(mAmplitudeScheduleOption)};
  // The temporaries start from the current bounds, so an element without TempMaxMin or
  // MutationMaxMin keeps the ones in force.
  float temperatureMax = mTemperatureMax, temperatureMin = mTemperatureMin;
  float amplitudeMax = mMutationAmplitudeMax, amplitudeMin = mMutationAmplitudeMin;
  std::vector<RefinableObj*> refinedObjects;
  std::vector<CostFunctionReference> costFunctions;

  XMLElementReader reader(is, "MonteCarloObj::XMLInput()", openingTag);
  const auto readBoundPair = [&](const XMLCrystTag& tag, float& max, float& min) {
    // An empty tag has no numbers to read, so both bounds stay as they were.
    if (tag.IsEmptyTag()) return;
    float bounds[2];
    reader.ReadNumbers(tag, bounds, 2);
    max = bounds[0];
    min = bounds[1];
  };

  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    const std::string& tagName = tag.GetName();
    // A closing tag carries the same name as its opening one. Without this skip, the end of a
    // RefinedObject written as a pair would be looked up as a second reference.
    if (tag.IsEndTag()) continue;
    if (tagName == "Option") {
      // An option is recognised by its Name attribute and not by its position, so the three may
      // come in any order; another name matches none of them and changes nothing.
      const std::string optionName = XMLAttributeOrEmpty(tag, "Name");
      for (OptionReading& option : options)
        if (option.GetName() == optionName) option.Read(is, tag);
    } else if (tagName == "TempMaxMin") {
      readBoundPair(tag, temperatureMax, temperatureMin);
    } else if (tagName == "MutationMaxMin") {
      readBoundPair(tag, amplitudeMax, amplitudeMin);
    } else if (tagName == "RefinedObject") {
      refinedObjects.push_back(&FindReferencedObject(tag));
    } else if (tagName == "CostFunction") {
      RefinableObj& object = FindReferencedObject(tag);
      // Absence is tested separately because the default of 0 passed below would otherwise quietly
      // select function 0.
      if (FindXMLAttribute(tag, "FunctionId") == nullptr)
        reader.Fail("a <CostFunction> on \"" + object.GetName() + "\" has no FunctionId");
      // Without a weight the function counts fully, as one added from the window does.
      costFunctions.push_back(
          {&object, reader.AttributeWholeNumber(tag, "FunctionId", 0), reader.AttributeNumber(tag, "Weight", 1)});
    }
  }

  // The number of functions and each id are checked while the optimiser is still untouched, ahead
  // of SetName() and the assignments that follow.
  CheckRoomForCostFunctions(costFunctions.size());
  for (const CostFunctionReference& reference : costFunctions) CheckCostFunctionId(*reference.object, reference.functionId);
  SetName(name);
  mAlgorithmOption.SetChoice(options[0].GetChoice());
  mTemperatureScheduleOption.SetChoice(options[1].GetChoice());
  mAmplitudeScheduleOption.SetChoice(options[2].GetChoice());
  // The bounds are stored as read. A minimum above its maximum, such as "1 2", is refused only
  // when Optimize() calls CheckScheduleBounds().
  mTemperatureMax = temperatureMax;
  mTemperatureMin = temperatureMin;
  mMutationAmplitudeMax = amplitudeMax;
  mMutationAmplitudeMin = amplitudeMin;
  // Nothing is cleared beforehand: the references are added to the objects and cost functions that
  // the optimiser already holds, in document order.
  for (RefinableObj* object : refinedObjects) AddRefinableObj(*object);
  for (const CostFunctionReference& reference : costFunctions)
    AddCostFunction(*reference.object, reference.functionId, reference.weight);
  UpdateDisplay();
}

}  // namespace Quillmar
