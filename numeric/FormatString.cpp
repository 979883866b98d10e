/*
 * Cuts or pads a text once, at construction; output just writes the result.
 */
#include "numeric/FormatString.h"

FormatString::FormatString(const std::string& text, const unsigned int width) : mString(text), mWidth(width) {
  mString.resize(mWidth, ' ');
}

std::ostream& operator<<(std::ostream& os, const FormatString& s) { return os << s.mString; }
