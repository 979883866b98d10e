#ifndef QUILLMAR_REFINABLE_XMLCRYSTTAG_H
#define QUILLMAR_REFINABLE_XMLCRYSTTAG_H

#include <iosfwd>
#include <string>

namespace Quillmar {

// One tag of the system's XML documents: a name, the end and empty flags, and up
// to 20 attributes in the order they were added or read. The documents are read
// by this small scanner, tag after tag, with the element text in between read by
// ordinary stream extraction.
class XMLCrystTag {
 public:
  static constexpr unsigned int kMaxNbAttribute = 20;

  XMLCrystTag() = default;
  explicit XMLCrystTag(std::istream& is);
  explicit XMLCrystTag(const std::string& name, bool isEndTag = false, bool isEmptyTag = false);

  const std::string& GetName() const { return mName; }
  unsigned int GetNbAttribute() const { return mNbAttribute; }
  const std::string& GetAttributeName(unsigned int i) const { return mAttributeName[i]; }
  const std::string& GetAttributeValue(unsigned int i) const { return mAttributeValue[i]; }
  // Beyond the 20th an attribute is dropped (the count stays 20).
  void AddAttribute(const std::string& name, const std::string& value);
  void SetIsEndTag(bool isEndTag) { mIsEndTag = isEndTag; }
  void SetIsEmptyTag(bool isEmptyTag) { mIsEmptyTag = isEmptyTag; }
  bool IsEndTag() const { return mIsEndTag; }
  bool IsEmptyTag() const { return mIsEmptyTag; }

  friend std::ostream& operator<<(std::ostream& os, const XMLCrystTag& tag);
  friend std::istream& operator>>(std::istream& is, XMLCrystTag& tag);

 private:
  std::string mName;
  bool mIsEndTag = false;
  bool mIsEmptyTag = false;
  unsigned int mNbAttribute = 0;
  std::string mAttributeName[kMaxNbAttribute];
  std::string mAttributeValue[kMaxNbAttribute];
};

// Attribute values hold numbers as text. As with the C library's conversions,
// the leading numeric part counts and a text without one gives 0; a reader
// checks the text first with the two tests below.
long XMLAttributeToLong(const std::string& text);
float XMLAttributeToFloat(const std::string& text);
// True when the text, blanks around it aside, is one number that a float
// holds: not "ten" nor "1.5x", not "nan", an infinity, or a number beyond the
// float range (a document that held one could not be saved and read again).
bool XMLAttributeFitsFloat(const std::string& text);
// True when the text, blanks around it aside, is one whole number (a flag, an
// index, a choice) within the range of a long.
bool XMLAttributeIsWholeNumber(const std::string& text);

// The five characters that cannot stand in an attribute value, written as
// &amp; &lt; &gt; &quot; and read back.
std::string XMLEscapeAttribute(const std::string& value);
std::string XMLUnescapeAttribute(const std::string& value);

}  // namespace Quillmar

#endif
