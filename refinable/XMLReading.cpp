/*
 * Writes numbers, tags and parameters as XML text, and reads elements back in two phases. An
 * XMLElementReader walks the tags of one element and turns bad input into a QuillmarException that
 * names the element and the line. XMLParReadings and XMLOptionReadings are first told what to
 * expect, then check and hold what is read, and change the model when Apply is called. A failure
 * thrown before Apply therefore leaves the expected parameters and options as they were.
 * XMLDocumentScope keeps, per thread, the first index that counts in a registry while a document
 * is being read.
 */
#include "refinable/XMLReading.h"

#include <cmath>
#include <istream>
#include <limits>
#include <locale>
#include <optional>
#include <ostream>
#include <vector>
#include <sstream>

#include "refinable/QuillmarException.h"
#include "refinable/RefObjOpt.h"
#include "refinable/RefinableObj.h"
#include "refinable/RefinablePar.h"

namespace Quillmar {

void XMLIndent(std::ostream& os, int indent) {
  for (int i = 0; i < indent; ++i) os << "  ";
}

namespace {

// The classic locale keeps the decimal point a '.' and leaves out digit grouping, whatever the
// global locale is. In this default format the precision counts significant digits: 1234.5 with
// precision 3 gives "1.23e+03".
template <class Number>
std::string DefaultFormatText(Number value, std::streamsize precision) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(precision);
  text << value;
  return text.str();
}

}  // namespace

std::string XMLFloatText(float value, std::streamsize precision) { return DefaultFormatText(value, precision); }

std::string XMLDoubleText(double value, std::streamsize precision) { return DefaultFormatText(value, precision); }

void XMLWriteTagLine(std::ostream& os, const XMLCrystTag& tag, int indent) {
  XMLIndent(os, indent);
  os << tag << std::endl;
}

void XMLWriteEndTagLine(std::ostream& os, const XMLCrystTag& tag, int indent) {
  XMLCrystTag endTag(tag.GetName(), true);
  XMLWriteTagLine(os, endTag, indent);
}

// The value is formatted with the precision and locale of `os` itself, not those of XMLFloatText,
// so the caller sets them on the stream.
void XMLWriteNumberLine(std::ostream& os, const std::string& name, float value, int indent) {
  XMLIndent(os, indent);
  os << XMLCrystTag(name) << value << XMLCrystTag(name, true) << std::endl;
}

// The parameter is found by the address of its float, not by name; `xmlName` is the name the
// document gets. When the owner has no such parameter nothing is written, not even the indent, and
// no line end is written in either case.
bool XMLWritePar(std::ostream& os, const RefinableObj& owner, const float* value, const std::string& xmlName,
                 int indent) {
  const long index = owner.FindPar(value);
  if (index < 0) return false;
  owner.GetPar(index).XMLOutput(os, xmlName, indent);
  return true;
}

void XMLWriteParLine(std::ostream& os, const RefinableObj& owner, const float* value, const std::string& xmlName,
                     int indent) {
  if (XMLWritePar(os, owner, value, xmlName, indent)) os << std::endl;
}

// The result points into `tag` and is good only while that tag lives unchanged. Null means the
// attribute is missing, which differs from one present with an empty value; of duplicates the
// first is found.
const std::string* FindXMLAttribute(const XMLCrystTag& tag, const std::string& name) {
  for (unsigned int i = 0; i < tag.GetNbAttribute(); ++i)
    if (tag.GetAttributeName(i) == name) return &tag.GetAttributeValue(i);
  return nullptr;
}

std::string XMLAttributeOrEmpty(const XMLCrystTag& tag, const std::string& name) {
  const std::string* value = FindXMLAttribute(tag, name);
  return value != nullptr ? *value : std::string();
}

namespace {

// The document being read on this thread, if any.
thread_local XMLDocumentScope* tDocumentScope = nullptr;

}  // namespace

// Scopes form a stack through mpOuter, so they must end in the reverse order of their creation and
// on the thread that created them.
XMLDocumentScope::XMLDocumentScope() : mpOuter(tDocumentScope) { tDocumentScope = this; }

XMLDocumentScope::~XMLDocumentScope() { tDocumentScope = mpOuter; }

void XMLDocumentScope::RestrictFrom(const void* registry, const long firstIndex) {
  // The registry is only an address to compare. FirstIndexOf stops at the first match, so a second
  // restriction of the same registry in one scope has no effect.
  mRestrictions.push_back({registry, firstIndex});
}

// Only the innermost scope is asked; restrictions of outer scopes do not show through. Without a
// scope or a matching entry the answer is 0, the start of the registry.
long XMLDocumentScope::FirstIndexOf(const void* registry) {
  if (tDocumentScope == nullptr) return 0;
  for (const Restriction& restriction : tDocumentScope->mRestrictions)
    if (restriction.registry == registry) return restriction.firstIndex;
  return 0;
}

// Counts line ends from the start of the stream up to the current position, so the cost grows with
// the position; it suits error messages. With "a\nb" read to offset 3 one line end is passed and
// the result is 2. A stream that cannot tell or seek gives 0.
long XMLLineOf(std::istream& is) {
  const std::ios::iostate state = is.rdstate();
  // This is usually called after a read has failed, and tellg() gives -1 on a failed stream, so
  // the state is cleared here and put back at the end.
  is.clear();
  const std::streampos here = is.tellg();
  long line = 0;
  if (here != std::streampos(-1) && is.seekg(0)) {
    line = 1;
    const std::streamoff length = here;
    char c;
    for (std::streamoff i = 0; i < length && is.get(c); ++i)
      if (c == '\n') ++line;
    is.clear();
    is.seekg(here);
  }
  is.clear(state);
  return line;
}

std::string XMLAttributeOr(const XMLCrystTag& tag, const std::string& name, const std::string& fallback) {
  const std::string* value = FindXMLAttribute(tag, name);
  return value != nullptr ? *value : fallback;
}

std::string XMLElementText(const XMLCrystTag& tag) {
  const std::string* name = FindXMLAttribute(tag, "Name");
  std::string text = "<" + tag.GetName();
  if (name != nullptr) text += " Name=\"" + *name + "\"";
  return text + ">";
}

// Gives the first fault in attribute order, or an empty string. Flags must be whole numbers, so
// "1.0" is refused while "2" passes; attributes other than these five are not judged.
std::string XMLParAttributeFault(const XMLCrystTag& tag, const std::string& name) {
  for (unsigned int i = 0; i < tag.GetNbAttribute(); ++i) {
    const std::string& attribute = tag.GetAttributeName(i);
    const std::string& text = tag.GetAttributeValue(i);
    const bool isLimit = attribute == "Min" || attribute == "Max";
    const bool isFlag = attribute == "Refined" || attribute == "Limited" || attribute == "Periodic";
    if (isLimit && !XMLAttributeFitsFloat(text))
      return "the " + attribute + " of <Par Name=\"" + name + "\"> is \"" + text + "\", not a finite number";
    if (isFlag && !XMLAttributeIsWholeNumber(text))
      return "the " + attribute + " of <Par Name=\"" + name + "\"> is \"" + text + "\", not a whole number";
  }
  return std::string();
}

// ---- XMLElementReader ----------------------------------------------------------

XMLElementReader::XMLElementReader(std::istream& is, const std::string& reader, const XMLCrystTag& openingTag)
    : mStream(is), mReader(reader), mName(openingTag.GetName()), mElement(XMLElementText(openingTag)) {}

// Always throws, and callers rely on not coming back. The line is where the stream stands now,
// which may be well after the opening tag.
void XMLElementReader::Fail(const std::string& what) const {
  throw QuillmarException(mReader + ": " + what + ", in element " + mElement + " at line " +
                          std::to_string(XMLLineOf(mStream)));
}

// False only at this element's own end tag. Tags are matched by name without counting depth, so a
// nested element of the same name must be consumed whole before the next call.
bool XMLElementReader::NextTag(XMLCrystTag& tag) {
  // Extraction adds attributes to those the tag already has, so a reused tag must be emptied
  // first.
  tag = XMLCrystTag();
  mStream >> tag;
  if (!mStream) Fail("the input ended before the end tag");
  return !(tag.IsEndTag() && tag.GetName() == mName);
}

// Numbers are stored as they are read, so after a failure the earlier entries of `values` have
// already changed.
void XMLElementReader::ReadNumbers(const XMLCrystTag& tag, float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!(mStream >> values[i]))
      Fail("<" + tag.GetName() + "> does not hold " + std::to_string(count) + (count == 1 ? " number" : " numbers"));
  XMLCrystTag endTag;
  mStream >> endTag;
  if (!mStream || !endTag.IsEndTag() || endTag.GetName() != tag.GetName())
    Fail("<" + tag.GetName() + "> is not closed after its numbers");
}

// The fallback serves a missing attribute only; one that is present but malformed fails. The check
// must come first because the conversion gives 0 for text without a number.
float XMLElementReader::AttributeNumber(const XMLCrystTag& tag, const std::string& attribute, float fallback) const {
  const std::string* text = FindXMLAttribute(tag, attribute);
  if (text == nullptr) return fallback;
  if (!XMLAttributeFitsFloat(*text))
    Fail("the " + attribute + " of <" + tag.GetName() + "> is \"" + *text + "\", not a finite number");
  return XMLAttributeToFloat(*text);
}

long XMLElementReader::AttributeWholeNumber(const XMLCrystTag& tag, const std::string& attribute,
                                            long fallback) const {
  const std::string* text = FindXMLAttribute(tag, attribute);
  if (text == nullptr) return fallback;
  if (!XMLAttributeIsWholeNumber(*text))
    Fail("the " + attribute + " of <" + tag.GetName() + "> is \"" + *text + "\", not a whole number");
  return XMLAttributeToLong(*text);
}

float XMLElementReader::ReadNumber(const XMLCrystTag& tag) {
  float value;
  ReadNumbers(tag, &value, 1);
  return value;
}

// Appends whole rows to `values`, which should start empty because row numbers in messages come
// from its size: with 3 columns and 7 values held, 7 / 3 + 1 names row 3. `columns` must be at
// least 1.
void XMLElementReader::ReadNumberList(const XMLCrystTag& listTag, int columns, std::vector<double>& values) {
  const std::string listName = "<" + listTag.GetName() + ">";
  // An empty tag has no end tag to read, and looking for one would consume what follows the list.
  if (listTag.IsEmptyTag()) return;
  for (;;) {
    mStream >> std::ws;
    // The end is looked for only between rows, so a '<' in the middle of a row is reported as a
    // short row.
    if (mStream.peek() == '<') break;
    if (!mStream || mStream.peek() == std::char_traits<char>::eof()) Fail("the input ended inside " + listName);
    for (int column = 0; column < columns; ++column) {
      double value;
      const std::string row = "row " + std::to_string(values.size() / columns + 1) + " of " + listName;
      if (!(mStream >> value)) Fail(row + " does not hold " + std::to_string(columns) + " numbers");
      // Every list is kept in floats.
      if (std::abs(value) > std::numeric_limits<float>::max())
        Fail(row + " holds " + XMLDoubleText(value) + ", beyond the range of a float");
      values.push_back(value);
    }
  }
  XMLCrystTag endTag;
  mStream >> endTag;
  if (!mStream || !endTag.IsEndTag() || endTag.GetName() != listTag.GetName())
    Fail(listName + " is not closed by its end tag");
}

// ---- XMLParReadings ------------------------------------------------------------------

struct XMLParReadings::Reading {
  explicit Reading(const std::string& name, const RefinablePar& par)
      : xmlName(name),
        target(par.GetPointer()),
        value(par.GetValue()),
        copy(par.GetName(), &value, par.GetMin(), par.GetMax(), par.GetType()) {
    // Brings over the display scale, period and the rest, but not the value pointer, so the copy
    // stays bound to `value`.
    copy.CopyAttributes(par);
  }
  std::string xmlName;
  const float* target;
  // Declared before `copy`, whose constructor reads through its address. A Reading must not move
  // in memory, which is why each is allocated on its own.
  float value;
  RefinablePar copy;  // bound to `value`, clicks no clock; proves the element readable
  // The element as written, replayed onto the real parameter on Apply.
  XMLCrystTag tag;
  float displayValue = 0;
  bool wasRead = false;
};

// Defined here, where Reading is a complete type, as destroying the owned readings requires.
XMLParReadings::XMLParReadings() = default;
XMLParReadings::~XMLParReadings() = default;

void XMLParReadings::Expect(const std::string& xmlName, const RefinablePar& par) {
  mReadings.push_back(std::make_unique<Reading>(xmlName, par));
}

// False means the name was not expected and nothing was consumed, so the caller can handle the
// element otherwise.
bool XMLParReadings::Read(XMLElementReader& reader, const XMLCrystTag& tag) {
  const std::string name = XMLAttributeOrEmpty(tag, "Name");
  for (const auto& reading : mReadings) {
    if (reading->xmlName != name) continue;
    const std::streampos start = reader.Stream().tellg();
    float probe;
    // Checked first so that the fault is reported with the element and line.
    if (!(reader.Stream() >> probe)) reader.Fail("the value of <Par Name=\"" + name + "\"> is not a number");
    // The probe consumed the number, so the stream goes back for XMLInput to read it again; the
    // stream must be seekable.
    reader.Stream().seekg(start);
    if (const std::string fault = XMLParAttributeFault(tag, name); !fault.empty()) reader.Fail(fault);
    reading->copy.XMLInput(reader.Stream(), tag);
    if (!reader.Stream()) reader.Fail("the input ended inside <Par Name=\"" + name + "\">");
    // Limits the wrong way round hold no value: every value would be moved onto
    // one of them. (An element giving one limit only keeps the other of the
    // owner, which a reader may still adjust, so only a written pair is judged.)
    const RefinablePar& read = reading->copy;
    if (read.IsLimited() && FindXMLAttribute(tag, "Min") != nullptr && FindXMLAttribute(tag, "Max") != nullptr &&
        read.GetDisplayMin() > read.GetDisplayMax())
      reader.Fail("the Min of <Par Name=\"" + name + "\"> (" + XMLFloatText(read.GetDisplayMin()) +
                  ") is above its Max (" + XMLFloatText(read.GetDisplayMax()) + ")");
    // Recorded only after every check has passed. A later element of the same name replaces this
    // record.
    reading->tag = tag;
    reading->displayValue = probe;
    reading->wasRead = true;
    return true;
  }
  return false;
}

// The element is replayed onto the parameter as the owner now has it: what the
// element does not say (whether the parameter is used, its move size) is the
// owner's, and the limits are applied to the value once, as it was written.
void XMLParReadings::Apply(RefinableObj& owner) const {
  for (const auto& reading : mReadings) {
    if (!reading->wasRead) continue;
    // Looked up again by address, since the index may have changed since Expect; a parameter that
    // has left the owner is skipped.
    const long index = owner.FindPar(reading->target);
    if (index < 0) continue;
    RefinablePar& par = owner.GetPar(index);
    // Attributes go first because restoring the value applies the limits. With old limits 0 to 1,
    // a written Max of 5 and a value of 3, the other order would hold the 3 to the old limits.
    par.XMLInputAttributes(reading->tag);
    par.RestoreDisplayValue(reading->displayValue);
  }
}

// Null both for a name never expected and for one expected but not read.
const XMLParReadings::Reading* XMLParReadings::FindRead(const std::string& xmlName) const {
  for (const auto& reading : mReadings)
    if (reading->xmlName == xmlName) return reading->wasRead ? reading.get() : nullptr;
  return nullptr;
}

std::optional<float> XMLParReadings::DisplayValueRead(const std::string& xmlName) const {
  const Reading* reading = FindRead(xmlName);
  return reading != nullptr ? std::optional<float>(reading->displayValue) : std::nullopt;
}

// The value the copy holds after taking the element, whereas DisplayValueRead gives the number as
// written. Where the element gives no limits, the copy has those from the time of Expect.
std::optional<float> XMLParReadings::DisplayValueTaken(const std::string& xmlName) const {
  const Reading* reading = FindRead(xmlName);
  return reading != nullptr ? std::optional<float>(reading->copy.GetDisplayValue()) : std::nullopt;
}

bool XMLParReadings::WasRead(const std::string& xmlName) const { return FindRead(xmlName) != nullptr; }

// ---- XMLOptionReadings ---------------------------------------------------------------

void XMLOptionReadings::Expect(RefObjOpt& option) { mReadings.push_back({&option, option.GetChoice()}); }

// Unlike a parameter, an unknown option name fails. An element without a Choice keeps the choice
// noted by Expect.
void XMLOptionReadings::Read(XMLElementReader& reader, const XMLCrystTag& tag) {
  const std::string name = XMLAttributeOrEmpty(tag, "Name");
  for (Reading& reading : mReadings) {
    if (reading.option->GetName() != name) continue;
    const std::string* choice = FindXMLAttribute(tag, "Choice");
    if (choice == nullptr) return;
    // Text that is no whole number becomes -1 and fails the same range test: with 3 choices "2"
    // passes, while "3" and "x" fail. The test runs on the long, before the narrowing to int.
    const long value = XMLAttributeIsWholeNumber(*choice) ? XMLAttributeToLong(*choice) : -1;
    if (value < 0 || value >= reading.option->GetNbChoice())
      reader.Fail("<Option Name=\"" + name + "\" Choice=\"" + *choice + "\"> is not a choice of this option");
    reading.choice = static_cast<int>(value);
    return;
  }
  reader.Fail("there is no option named \"" + name + "\"");
}

// Sets every expected option, read or not; one that was not read gets back the choice it had at
// Expect. The options must still exist, as only their addresses are held.
void XMLOptionReadings::Apply() const {
  for (const Reading& reading : mReadings) reading.option->SetChoice(reading.choice);
}

}  // namespace Quillmar
