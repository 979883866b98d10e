#ifndef QUILLMAR_TESTS_XMLELEMENTTESTING_H
#define QUILLMAR_TESTS_XMLELEMENTTESTING_H

// Writing an object's element, reading one back, and watching what a faulty
// element leaves behind: shared by the XML tests of every folder.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "crystal/Crystal.h"
#include "crystal/Scatterer.h"
#include "crystal/ScatteringPower.h"
#include "diffraction/PowderPatternComponent.h"
#include "refinable/QuillmarException.h"
#include "refinable/RefinableObj.h"
#include "refinable/XMLCrystTag.h"
#include "tests/support/CapturedOutput.h"

namespace xmltest {

// Six significant digits are the streams' default; nine give every float
// back exactly.
inline constexpr int kExactFloatDigits = 9;

template <class Object>
std::string Written(const Object& object, int indent = 0, int precision = 6) {
  std::ostringstream text;
  text.precision(precision);
  object.XMLOutput(text, indent);
  return text.str();
}

// Runs `call` with standard output kept in `output`, its format restored.
template <class Call>
void Captured(const Call& call, std::string* output = nullptr) {
  testsupport::WithStandardOutputCaptured(call, output);
}

// Reads the element that `text` holds, opening tag first.
template <class Object>
void Read(Object& object, const std::string& text, std::string* output = nullptr) {
  std::istringstream stream(text);
  Captured(
      [&] {
        Quillmar::XMLCrystTag opening(stream);
        object.XMLInput(stream, opening);
      },
      output);
}

// The message of the QuillmarException that reading `text` raises, or "" when
// it reads without one.
template <class Object>
std::string ReadingError(Object& object, const std::string& text) {
  std::string output;
  try {
    Read(object, text, &output);
  } catch (const Quillmar::QuillmarException&) {
    const std::string marker = "  Message: ";
    const std::size_t start = output.rfind(marker);
    if (start == std::string::npos) return "(no message)";
    const std::size_t end = output.find('\n', start);
    return output.substr(start + marker.size(), end - start - marker.size());
  }
  return "";
}

// How many objects every process-wide registry holds: a faulty element must
// leave none of its children behind.
struct RegistryCounts {
  long refinable, scatterers, powers, crystals, components;
  static RegistryCounts Now() {
    return {Quillmar::gRefinableObjRegistry->GetNb(), Quillmar::gScattererRegistry->GetNb(),
            Quillmar::gScatteringPowerRegistry->GetNb(), Quillmar::gCrystalRegistry->GetNb(),
            Quillmar::gPowderPatternComponentRegistry->GetNb()};
  }
  bool operator==(const RegistryCounts&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RegistryCounts& c) {
  return os << c.refinable << " refinable, " << c.scatterers << " scatterers, " << c.powers << " powers, "
            << c.crystals << " crystals, " << c.components << " components";
}

// The element with `from` replaced by `to` (which must occur).
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The 1-based line of the first occurrence of `marker`.
inline long LineOf(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  long line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// Reading `text` into `object` raises QuillmarException with a message that
// holds `expected` and names `element` at the line of `marker` (or the next
// one: a reader meets some faults only at the next tag); the object writes
// as before and no registry grows.
template <class Object>
void ExpectRefused(Object& object, const std::string& text, const std::string& expected, const std::string& element,
                   const std::string& marker) {
  const std::string before = Written(object);
  const RegistryCounts counts = RegistryCounts::Now();
  const std::string error = ReadingError(object, text);
  EXPECT_NE(error.find(expected), std::string::npos) << error;
  const long line = LineOf(text, marker);
  const bool namesElementAndLine =
      error.find(element + " at line " + std::to_string(line)) != std::string::npos ||
      error.find(element + " at line " + std::to_string(line + 1)) != std::string::npos;
  EXPECT_TRUE(namesElementAndLine) << error << " (expected " << element << " at line " << line << ")";
  EXPECT_EQ(Written(object), before);
  EXPECT_EQ(RegistryCounts::Now(), counts);
}

// Reading every prefix of `text` cut before the end tag's '>' into an object
// made by `make` raises QuillmarException; the object is as `unchanged` says
// and no registry grows.
template <class Make, class Unchanged>
void ExpectEveryTruncationRefused(const std::string& text, std::size_t stride, const Make& make,
                                  const Unchanged& unchanged) {
  const std::size_t complete = text.rfind('>') + 1;
  for (std::size_t length = 0; length < complete; length += stride) {
    auto object = make();
    const RegistryCounts before = RegistryCounts::Now();
    const std::string cut = text.substr(0, length);
    const std::string error = ReadingError(*object, cut);
    EXPECT_NE(error, "") << "a copy cut at byte " << length << " was read without error";
    EXPECT_EQ(RegistryCounts::Now(), before) << "cut at byte " << length;
    unchanged(*object);
  }
}

}  // namespace xmltest

#endif
