/*
 * Converts between typed text and the numbers held by the numeric fields. The Parse functions
 * return a number for whatever they are given, with 0 as the fallback, while the Read functions
 * return an empty optional so that a caller can keep its old value. FormatFieldValue supplies the
 * text to show.
 */
#include "gui/WXFieldPar.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace Quillmar {

float ParseFloatInput(const wxString& text) {
  const std::string ascii = text.utf8_string();
  errno = 0;
  const double value = std::strtod(ascii.c_str(), nullptr);
  // Underflow still gives a usable (tiny or zero) value; overflow does not.
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0;
  return static_cast<float>(value);
}

long ParseLongInput(const wxString& text) {
  const std::string ascii = text.utf8_string();
  errno = 0;
  const long value = std::strtol(ascii.c_str(), nullptr, 10);
  // On overflow strtol returns the nearest limit of long, which would pass for a typed number;
  // only errno tells the two apart.
  if (errno == ERANGE) return 0;
  return value;
}

namespace {

// The text without the spaces around it; the parsers skip leading spaces only.
std::string Trimmed(const wxString& text) {
  wxString trimmed = text;
  trimmed.Trim(true).Trim(false);
  return trimmed.utf8_string();
}

}  // namespace

std::optional<float> ReadTypedFloat(const wxString& text) {
  const std::string ascii = Trimmed(text);
  if (ascii.empty()) return std::nullopt;
  char* end = nullptr;
  // strtod and strtol never set errno back to 0.
  errno = 0;
  const double value = std::strtod(ascii.c_str(), &end);
  // "12abc" stops the parse after 2 of 5 characters, so it is refused rather than read as 12.
  if (end != ascii.c_str() + ascii.size()) return std::nullopt;
  // 1e39 fits a double but not a float, so the range is tested before the cast.
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return std::nullopt;
  return static_cast<float>(value);
}

std::optional<long> ReadTypedLong(const wxString& text) {
  const std::string ascii = Trimmed(text);
  if (ascii.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(ascii.c_str(), &end, 10);
  if (end != ascii.c_str() + ascii.size() || errno == ERANGE) return std::nullopt;
  return value;
}

wxString FormatFieldValue(float value) { return wxString::Format("%f", static_cast<double>(value)); }

wxString FormatFieldValue(long value) { return wxString::Format("%ld", value); }

WXFieldParBase::WXFieldParBase(wxWindow* parent, const std::string& label, int fieldId, int width)
    : WXField(parent, label, fieldId) {
  mpField = MakeTextControl(width, TextKind::kNumeric);
  Layout();
}

}  // namespace Quillmar
