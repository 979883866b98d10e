#include "refinable/XMLCrystTag.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>

namespace Quillmar {

XMLCrystTag::XMLCrystTag(std::istream& is) { is >> *this; }

XMLCrystTag::XMLCrystTag(const std::string& name, bool isEndTag, bool isEmptyTag)
    : mName(name), mIsEndTag(isEndTag), mIsEmptyTag(isEmptyTag) {}

void XMLCrystTag::AddAttribute(const std::string& name, const std::string& value) {
  if (mNbAttribute >= kMaxNbAttribute) return;
  mAttributeName[mNbAttribute] = name;
  mAttributeValue[mNbAttribute] = value;
  ++mNbAttribute;
}

std::ostream& operator<<(std::ostream& os, const XMLCrystTag& tag) {
  // An end tag prints only its name; its attributes and empty flag are left out.
  if (tag.mIsEndTag) return os << "</" << tag.mName << ">";
  os << "<" << tag.mName;
  for (unsigned int i = 0; i < tag.mNbAttribute; ++i)
    os << " " << tag.mAttributeName[i] << "=\"" << XMLEscapeAttribute(tag.mAttributeValue[i]) << "\"";
  return os << (tag.mIsEmptyTag ? "/>" : ">");
}

namespace {

// A character-by-character view of the stream that treats the end of input as
// a character of its own, so that no loop below can wait for more.
class TagScanner {
 public:
  explicit TagScanner(std::istream& is) : mStream(is) {}
  bool AtEnd() const { return mAtEnd; }
  // The last character taken from the stream, so already consumed; it is '\0' before the first
  // Next() and after the end of input.
  char Current() const { return mCurrent; }
  // Reads the next character into Current(); false at the end of input.
  bool Next() {
    if (mAtEnd) return false;
    if (!mStream.get(mCurrent)) {
      mAtEnd = true;
      mCurrent = '\0';
      return false;
    }
    return true;
  }
  void SkipWhile(bool (*predicate)(char)) {
    while (!mAtEnd && predicate(mCurrent)) Next();
  }
  // Reads up to, not including, the first character for which stop() is true.
  std::string ReadUntil(bool (*stop)(char)) {
    std::string text;
    while (!mAtEnd && !stop(mCurrent)) {
      text += mCurrent;
      Next();
    }
    return text;
  }
  // Skips past the first occurrence of `terminator` (a comment or declaration end).
  void SkipPast(const std::string& terminator) {
    // A sliding window of the last characters read, as long as the terminator, so an overlapping
    // start still matches: "--->" leaves "---" and then "-->".
    std::string recent;
    while (Next()) {
      recent += mCurrent;
      if (recent.size() > terminator.size()) recent.erase(0, 1);
      if (recent == terminator) return;
    }
  }

 private:
  std::istream& mStream;
  char mCurrent = '\0';
  bool mAtEnd = false;
};

bool IsBlank(char c) { return c == ' '; }
bool IsBlankOrOpen(char c) { return c == ' ' || c == '<'; }
bool IsBlankOrSlash(char c) { return c == ' ' || c == '/'; }
bool EndsTagName(char c) { return c == ' ' || c == '/' || c == '>'; }
bool EndsAttributeName(char c) { return c == ' ' || c == '='; }
bool IsQuote(char c) { return c == '"'; }
bool IsNotQuote(char c) { return c != '"'; }

// Moves the scanner onto the first character of the next real tag (after its
// '<'), passing over processing instructions, comments and declarations.
// False when the input ends first.
bool FindTagStart(TagScanner& scan) {
  for (;;) {
    while (scan.Next() && scan.Current() != '<') {
    }
    if (scan.AtEnd()) return false;
    scan.Next();
    scan.SkipWhile(&IsBlankOrOpen);
    if (scan.AtEnd()) return false;
    if (scan.Current() == '?') {
      scan.SkipPast("?>");
    } else if (scan.Current() == '!') {
      // Two dashes after '!' mean a comment, which may hold '>' and so ends only at "-->"; other
      // declarations end at the first '>', which may already be the current character.
      if (scan.Next() && scan.Current() == '-' && scan.Next() && scan.Current() == '-')
        scan.SkipPast("-->");
      else if (!scan.AtEnd() && scan.Current() != '>')
        scan.SkipPast(">");
    } else {
      return true;
    }
  }
}

void ReadAttributes(TagScanner& scan, XMLCrystTag& tag) {
  for (;;) {
    scan.SkipWhile(&IsBlank);
    if (scan.AtEnd()) return;
    if (scan.Current() == '>') return;
    if (scan.Current() == '/') {
      scan.Next();  // the '>'
      tag.SetIsEmptyTag(true);
      return;
    }
    const std::string name = scan.ReadUntil(&EndsAttributeName);
    scan.SkipWhile(&IsNotQuote);
    if (scan.AtEnd()) return;
    scan.Next();  // past the opening quote
    const std::string value = scan.ReadUntil(&IsQuote);
    if (scan.AtEnd()) return;
    scan.Next();  // past the closing quote
    tag.AddAttribute(name, XMLUnescapeAttribute(value));
  }
}

}  // namespace

// When the input ends first, the failed read leaves the stream's failbit set, which is how callers
// notice. Attributes are added to those the tag already holds, so each read needs a fresh tag.
std::istream& operator>>(std::istream& is, XMLCrystTag& tag) {
  const std::ios::fmtflags flags = is.flags();
  is.unsetf(std::ios::skipws);
  tag.mIsEndTag = false;
  tag.mIsEmptyTag = false;
  TagScanner scan(is);
  if (FindTagStart(scan)) {
    if (scan.Current() == '/') {
      tag.mIsEndTag = true;
      scan.SkipWhile(&IsBlankOrSlash);
    }
    tag.mName = scan.ReadUntil(&EndsTagName);
    ReadAttributes(scan, tag);
  }
  is.flags(flags);
  return is;
}

// The conversion stops at the first character that is not a digit, so "12abc" gives 12; a number
// out of range gives the nearest limit of long.
long XMLAttributeToLong(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

namespace {

constexpr const char* kBlanks = " \t\r\n";

// The leading numeric part of the text, as from_chars reads it.
template <class Number>
std::from_chars_result ParseLeadingNumber(const std::string& text, Number& value) {
  std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string::npos) return {text.data() + text.size(), std::errc::invalid_argument};
  // A '+' as a sign of its own; "+-1" is no number.
  if (text[start] == '+' && text.compare(start, 2, "+-") != 0) ++start;
  return std::from_chars(text.data() + start, text.data() + text.size(), value);
}

// True when the text, blanks around it aside, is one number that `Number` holds.
template <class Number>
bool ParsesWhole(const std::string& text, Number& value) {
  const std::from_chars_result parsed = ParseLeadingNumber(text, value);
  if (parsed.ec != std::errc()) return false;
  const std::size_t end = static_cast<std::size_t>(parsed.ptr - text.data());
  return text.find_first_not_of(kBlanks, end) == std::string::npos;
}

}  // namespace

float XMLAttributeToFloat(const std::string& text) {
  float value = 0;
  return ParseLeadingNumber(text, value).ec == std::errc() ? value : 0;
}

bool XMLAttributeFitsFloat(const std::string& text) {
  double value = 0;
  // Beyond the double range (either way) is beyond the float range too.
  return ParsesWhole(text, value) && std::isfinite(value) && std::abs(value) <= std::numeric_limits<float>::max();
}

bool XMLAttributeIsWholeNumber(const std::string& text) {
  long value = 0;
  return ParsesWhole(text, value);
}

std::string XMLEscapeAttribute(const std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Works in a single pass, so decoded text is not decoded again: "&amp;lt;" becomes "&lt;" and not
// "<". An '&' that begins no listed entity is kept as it is.
std::string XMLUnescapeAttribute(const std::string& value) {
  static const struct {
    const char* entity;
    char character;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string text;
  text.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    bool decoded = false;
    if (value[i] == '&') {
      for (const auto& entry : kEntities) {
        if (value.compare(i, std::char_traits<char>::length(entry.entity), entry.entity) == 0) {
          text += entry.character;
          i += std::char_traits<char>::length(entry.entity);
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) text += value[i++];
  }
  return text;
}

}  // namespace Quillmar
