// The XML element GlobalOptimObj: the optimiser's name, algorithm, schedules and
// bounds, and references by name to its refined objects and cost functions.
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <vector>

#include "optim/MonteCarloObj.h"
#include "refinable/QuillmarException.h"
#include "refinable/XMLCrystTag.h"

namespace Quillmar {

namespace {

void Indent(std::ostream& os, int indent) {
  for (int i = 0; i < indent; ++i) os << "  ";
}

std::string FloatAttribute(float value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

// The value of a named attribute, or null when the tag has none.
const std::string* FindAttribute(const XMLCrystTag& tag, const std::string& name) {
  for (unsigned int i = 0; i < tag.GetNbAttribute(); ++i)
    if (tag.GetAttributeName(i) == name) return &tag.GetAttributeValue(i);
  return nullptr;
}

std::string AttributeOrEmpty(const XMLCrystTag& tag, const std::string& name) {
  const std::string* value = FindAttribute(tag, name);
  return value != nullptr ? *value : std::string();
}

// The object a RefinedObject or CostFunction element names, looked up by name
// and class; the registry reports an object that does not exist.
RefinableObj& FindReferencedObject(const XMLCrystTag& tag) {
  return gRefinableObjRegistry->GetObj(AttributeOrEmpty(tag, "ObjectName"), AttributeOrEmpty(tag, "ObjectType"));
}

void WriteBoundPair(std::ostream& os, int indent, const std::string& name, float max, float min) {
  Indent(os, indent);
  os << XMLCrystTag(name) << max << " " << min << XMLCrystTag(name, true) << std::endl;
}

// A copy of an option that reads an element without touching the original.
class OptionReading {
 public:
  explicit OptionReading(const RefObjOpt& option) : mOption(option) {
    mCopy.Init(option.GetNbChoice(), &option.GetName(), &option.GetChoiceName(0));
    mCopy.SetChoice(option.GetChoice());
  }
  const std::string& GetName() const { return mOption.GetName(); }
  void Read(std::istream& is, const XMLCrystTag& tag) { mCopy.XMLInput(is, tag); }
  int GetChoice() const { return mCopy.GetChoice(); }

 private:
  const RefObjOpt& mOption;
  RefObjOpt mCopy;
};

struct CostFunctionReference {
  RefinableObj* object;
  long functionId;
  float weight;
};

}  // namespace

void MonteCarloObj::XMLOutput(std::ostream& os, int indent) const {
  Indent(os, indent);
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
    Indent(os, indent + 1);
    XMLCrystTag reference("RefinedObject", false, true);
    reference.AddAttribute("ObjectType", object.GetClassName());
    reference.AddAttribute("ObjectName", object.GetName());
    os << reference << std::endl;
  }
  for (unsigned long i = 0; i < mNbCostFunction; ++i) {
    const RefinableObj& object = *mCostFunctionObj[i];
    const int id = mCostFunctionId(static_cast<long>(i));
    Indent(os, indent + 1);
    XMLCrystTag reference("CostFunction", false, true);
    reference.AddAttribute("ObjectType", object.GetClassName());
    reference.AddAttribute("ObjectName", object.GetName());
    reference.AddAttribute("FunctionId", std::to_string(id));
    reference.AddAttribute("FunctionName", object.GetCostFunctionDescription(static_cast<unsigned int>(id)));
    reference.AddAttribute("Weight", FloatAttribute(mCostFunctionWeight(static_cast<long>(i))));
    os << reference << std::endl;
  }
  Indent(os, indent);
  os << XMLCrystTag("GlobalOptimObj", true) << std::endl;
}

// Everything is read into temporaries and given to the optimiser only once the
// end tag is reached, so that a truncated or faulty element changes nothing.
void MonteCarloObj::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  const std::string* nameAttribute = FindAttribute(openingTag, "Name");
  const std::string name = nameAttribute != nullptr ? *nameAttribute : mName;
  const std::string element = "<GlobalOptimObj Name=\"" + name + "\">";
  OptionReading options[] = {OptionReading(mAlgorithmOption), OptionReading(mTemperatureScheduleOption),
                             OptionReading(mAmplitudeScheduleOption)};
  float temperatureMax = mTemperatureMax, temperatureMin = mTemperatureMin;
  float amplitudeMax = mMutationAmplitudeMax, amplitudeMin = mMutationAmplitudeMin;
  std::vector<RefinableObj*> refinedObjects;
  std::vector<CostFunctionReference> costFunctions;

  const auto readBoundPair = [&](const XMLCrystTag& tag, float& max, float& min) {
    if (tag.IsEmptyTag()) return;
    float readMax, readMin;
    if (!(is >> readMax >> readMin))
      throw QuillmarException("MonteCarloObj::XMLInput(): <" + tag.GetName() + "> of " + element +
                              " does not hold two numbers");
    max = readMax;
    min = readMin;
    XMLCrystTag endTag(is);
  };

  for (;;) {
    XMLCrystTag tag(is);
    if (!is)
      throw QuillmarException("MonteCarloObj::XMLInput(): the input ended before the end of " + element);
    const std::string& tagName = tag.GetName();
    if (tagName == "GlobalOptimObj" && tag.IsEndTag()) break;
    if (tag.IsEndTag()) continue;
    if (tagName == "Option") {
      const std::string optionName = AttributeOrEmpty(tag, "Name");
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
      const std::string* id = FindAttribute(tag, "FunctionId");
      if (id == nullptr)
        throw QuillmarException("MonteCarloObj::XMLInput(): a <CostFunction> of " + element + " on \"" +
                                object.GetName() + "\" has no FunctionId");
      // Without a weight the function counts fully, as one added from the window does.
      const std::string* weight = FindAttribute(tag, "Weight");
      costFunctions.push_back({&object, XMLAttributeToLong(*id), weight != nullptr ? XMLAttributeToFloat(*weight) : 1});
    }
  }

  CheckRoomForCostFunctions(costFunctions.size());
  for (const CostFunctionReference& reference : costFunctions) CheckCostFunctionId(*reference.object, reference.functionId);
  SetName(name);
  mAlgorithmOption.SetChoice(options[0].GetChoice());
  mTemperatureScheduleOption.SetChoice(options[1].GetChoice());
  mAmplitudeScheduleOption.SetChoice(options[2].GetChoice());
  mTemperatureMax = temperatureMax;
  mTemperatureMin = temperatureMin;
  mMutationAmplitudeMax = amplitudeMax;
  mMutationAmplitudeMin = amplitudeMin;
  for (RefinableObj* object : refinedObjects) AddRefinableObj(*object);
  for (const CostFunctionReference& reference : costFunctions)
    AddCostFunction(*reference.object, reference.functionId, reference.weight);
  UpdateDisplay();
}

}  // namespace Quillmar
