#ifndef QUILLMAR_REFINABLE_XMLREADING_H
#define QUILLMAR_REFINABLE_XMLREADING_H

#include <ios>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "refinable/ObjRegistry.h"
#include "refinable/XMLCrystTag.h"

namespace Quillmar {

class RefinableObj;
class RefinablePar;
class RefObjOpt;

// Helpers shared by the element writers and readers of every class.

// Two blanks per level.
void XMLIndent(std::ostream& os, int indent);
// Numbers as the C locale writes them in the default format, with six
// significant digits unless told otherwise (a writer passes its stream's
// precision for values that must read back as they were).
std::string XMLFloatText(float value, std::streamsize precision = 6);
std::string XMLDoubleText(double value, std::streamsize precision = 6);
// A tag on a line of its own at that indent, and the end tag of `tag` so.
void XMLWriteTagLine(std::ostream& os, const XMLCrystTag& tag, int indent);
void XMLWriteEndTagLine(std::ostream& os, const XMLCrystTag& tag, int indent);
// <name>value</name> on a line of its own, the value in the stream's format.
void XMLWriteNumberLine(std::ostream& os, const std::string& name, float value, int indent);
// The <Par> element of the owner's parameter bound to `value`, under the name
// `xmlName`. An owner may lack the parameter: an object half built when the
// crash save writes it, or one whose state leaves that value unrefined. Then
// nothing is written and the result is false.
bool XMLWritePar(std::ostream& os, const RefinableObj& owner, const float* value, const std::string& xmlName,
                 int indent);
// The same element on a line of its own; no line at all without the parameter.
void XMLWriteParLine(std::ostream& os, const RefinableObj& owner, const float* value, const std::string& xmlName,
                     int indent);
// The value of a named attribute, or null when the tag has none.
const std::string* FindXMLAttribute(const XMLCrystTag& tag, const std::string& name);
std::string XMLAttributeOrEmpty(const XMLCrystTag& tag, const std::string& name);
std::string XMLAttributeOr(const XMLCrystTag& tag, const std::string& name, const std::string& fallback);
// The 1-based line of the stream's read position, for messages. Counting
// reads the stream again from its start, so it is only done on an error.
// 0 when the stream cannot tell its position.
long XMLLineOf(std::istream& is);
// "<Atom Name="O1">", as a message shows the element.
std::string XMLElementText(const XMLCrystTag& tag);
// What is wrong with the numeric attributes of a <Par> tag: the flags Refined,
// Limited and Periodic must be whole numbers and the limits Min and Max numbers
// that a float holds (a limit that is not one would reach every value set
// later). Empty when they are all sound; `name` is the parameter's, for the text.
std::string XMLParAttributeFault(const XMLCrystTag& tag, const std::string& name);

// While a whole document is read on this thread, its references bind only to
// objects the document created itself: for each registry the loader names, the
// objects registered after the document began. An element read on its own
// (outside any document) may refer to any object.
class XMLDocumentScope {
 public:
  XMLDocumentScope();
  ~XMLDocumentScope();
  XMLDocumentScope(const XMLDocumentScope&) = delete;
  XMLDocumentScope& operator=(const XMLDocumentScope&) = delete;
  // From now on, references into `registry` see only objects added later.
  template <class T>
  void Restrict(const ObjRegistry<T>& registry) {
    RestrictFrom(&registry, registry.GetNb());
  }
  // The index of the first object of `registry` that a reference may bind to.
  template <class T>
  static long FirstIndex(const ObjRegistry<T>& registry) {
    return FirstIndexOf(&registry);
  }

 private:
  struct Restriction {
    const void* registry;
    long firstIndex;
  };
  void RestrictFrom(const void* registry, long firstIndex);
  static long FirstIndexOf(const void* registry);

  std::vector<Restriction> mRestrictions;
  // The scope this one hides while it lasts (a document read while another is).
  XMLDocumentScope* mpOuter;
};

// The object a reference names: the last one registered with that name, so
// that a document binds to what it made itself even when older objects bear
// the same name. Null when there is none (within a document: none that the
// document made).
template <class T>
T* FindLastNamed(ObjRegistry<T>& registry, const std::string& name) {
  for (long i = registry.GetNb() - 1; i >= XMLDocumentScope::FirstIndex(registry); --i)
    if (registry.GetObj(i).GetName() == name) return &registry.GetObj(i);
  return nullptr;
}
template <class T>
const T* FindLastNamed(const ObjRegistry<T>& registry, const std::string& name) {
  for (long i = registry.GetNb() - 1; i >= XMLDocumentScope::FirstIndex(registry); --i)
    if (registry.GetObj(i).GetName() == name) return &registry.GetObj(i);
  return nullptr;
}

class XMLElementReader;

// The object that the tag's `attribute` names in the registry (the last one
// of that name); null when the tag has no such attribute. A name the registry
// does not hold is an error of the element being read.
template <class T, class Registry>
T* FindXMLReference(XMLElementReader& reader, Registry& registry, const XMLCrystTag& tag, const std::string& attribute,
                    const std::string& what);

// The reading of one element, from just after its opening tag to its end tag:
// it hands out the tags inside, reads number content, and raises every fault
// as a QuillmarException naming the reader, the element and the line.
class XMLElementReader {
 public:
  XMLElementReader(std::istream& is, const std::string& reader, const XMLCrystTag& openingTag);

  std::istream& Stream() { return mStream; }
  const std::string& Element() const { return mElement; }
  // The next tag inside the element; false once its own end tag was read.
  // The input ending or failing before that end tag is an error.
  bool NextTag(XMLCrystTag& tag);
  // Reads `count` numbers of a text element and its end tag.
  void ReadNumbers(const XMLCrystTag& tag, float* values, int count);
  float ReadNumber(const XMLCrystTag& tag);
  // The number of a tag's attribute, `fallback` when the tag has none; a
  // text that no float holds (nan, inf, beyond the float range) is an error.
  float AttributeNumber(const XMLCrystTag& tag, const std::string& attribute, float fallback) const;
  // The same for a whole number (a flag, an index); "1.5" or "yes" is an error.
  long AttributeWholeNumber(const XMLCrystTag& tag, const std::string& attribute, long fallback) const;
  // Reads the rows of a number list up to and including its end tag: `columns`
  // numbers a row, appended to `values` (grown geometrically). A row cut short,
  // holding something else than numbers or a number beyond the float range is
  // an error.
  void ReadNumberList(const XMLCrystTag& listTag, int columns, std::vector<double>& values);
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  std::istream& mStream;
  std::string mReader;
  std::string mName;
  std::string mElement;
};

// Parameters read from <Par> elements into detached copies and given to the
// real parameters only on Apply, so that a faulty element changes nothing.
// The real parameter is found again on Apply by the float it is bound to,
// which lets an owner rebuild its parameter list in between.
class XMLParReadings {
 public:
  XMLParReadings();
  ~XMLParReadings();
  // `xmlName` is the Name the element carries, which may differ from the
  // parameter's own.
  void Expect(const std::string& xmlName, const RefinablePar& par);
  // Reads the element when it names an expected parameter; false otherwise
  // (the caller skips it).
  bool Read(XMLElementReader& reader, const XMLCrystTag& tag);
  // What the elements read say (flags, limits, value) onto `owner`'s
  // parameters as they are by then; what an element leaves out stays theirs.
  void Apply(RefinableObj& owner) const;
  bool WasRead(const std::string& xmlName) const;
  // The value an element held, in display units, before any limit; none when
  // no element of that name was read.
  std::optional<float> DisplayValueRead(const std::string& xmlName) const;
  // The value the parameter takes from that element, in display units, with
  // the limits the element leaves it; none when no element of that name was read.
  std::optional<float> DisplayValueTaken(const std::string& xmlName) const;

 private:
  struct Reading;
  // The element of that name that was read, or null.
  const Reading* FindRead(const std::string& xmlName) const;
  std::vector<std::unique_ptr<Reading>> mReadings;
};

// The choices read from <Option> elements, given to the options on Apply.
// An option name the owner does not have is refused.
class XMLOptionReadings {
 public:
  void Expect(RefObjOpt& option);
  void Read(XMLElementReader& reader, const XMLCrystTag& tag);
  void Apply() const;

 private:
  struct Reading {
    RefObjOpt* option;
    int choice;
  };
  std::vector<Reading> mReadings;
};

template <class T, class Registry>
T* FindXMLReference(XMLElementReader& reader, Registry& registry, const XMLCrystTag& tag, const std::string& attribute,
                    const std::string& what) {
  const std::string* name = FindXMLAttribute(tag, attribute);
  if (name == nullptr) return nullptr;
  T* found = FindLastNamed(registry, *name);
  if (found == nullptr) reader.Fail("there is no " + what + " named \"" + *name + "\"");
  return found;
}

}  // namespace Quillmar

#endif
