/*
 * Holds one choice out of a fixed number of texts, offers it as a window field and keeps it in
 * XML. Init() has to come first, since the other methods rely on the count and text pointers it
 * sets. Reading from XML ends in SetChoice(), so a loaded choice clicks the clock as any other
 * change does.
 */
#include "refinable/RefObjOpt.h"

#include <ostream>

#include "refinable/QuillmarException.h"
#include "refinable/XMLCrystTag.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {
const std::string kUnnamedOption = "";
}

// Keeps pointers, not copies, so the strings must outlive the option. The clock is not clicked
// here.
void RefObjOpt::Init(int nbChoice, const std::string* name, const std::string* choiceNames) {
  mNbChoice = nbChoice;
  mName = name != nullptr ? name : &kUnnamedOption;
  mChoiceNames = choiceNames;
  mChoice = 0;
}

void RefObjOpt::SetChoice(int choice) {
  if (choice == mChoice) return;
  if (choice < 0 || choice >= mNbChoice)
    throw QuillmarException("RefObjOpt::SetChoice(): choice " + std::to_string(choice) + " is out of range for option \"" +
                            GetName() + "\" (" + std::to_string(mNbChoice) + " choices)");
  mChoice = choice;
  mClock.Click();
}

ModelWindow* RefObjOpt::WXCreate(ModelWindow* parent) {
  WindowFactory* factory = GetWindowFactory();
  if (factory == nullptr) return nullptr;
  mWXField = factory->CreateOptionField(parent, *this);
  return mWXField;
}

void RefObjOpt::XMLOutput(std::ostream& os, int indent) const {
  XMLIndent(os, indent);
  XMLCrystTag tag("Option", false, true);
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("Choice", std::to_string(mChoice));
  tag.AddAttribute("ChoiceName", GetChoiceName(mChoice));
  os << tag;
}

void RefObjOpt::XMLInput(std::istream& is, const XMLCrystTag& tag) {
  for (unsigned int i = 0; i < tag.GetNbAttribute(); ++i) {
    if (tag.GetAttributeName(i) != "Choice") continue;
    const std::string& text = tag.GetAttributeValue(i);
    // Text that is not a whole number becomes -1 and is refused like a number out of range: with 3
    // choices, both "x" and "3" throw.
    const long choice = XMLAttributeIsWholeNumber(text) ? XMLAttributeToLong(text) : -1;
    if (choice < 0 || choice >= mNbChoice)
      throw QuillmarException("RefObjOpt::XMLInput(): <Option Name=\"" + GetName() + "\" Choice=\"" +
                              tag.GetAttributeValue(i) + "\"> is not a choice of this option, at line " +
                              std::to_string(XMLLineOf(is)));
    SetChoice(static_cast<int>(choice));
  }
}

}  // namespace Quillmar
