#ifndef QUILLMAR_NUMERIC_FORMATSTRING_H
#define QUILLMAR_NUMERIC_FORMATSTRING_H

#include <ostream>
#include <string>

// A text of exactly `width` characters for a listing column: a longer text is
// cut to its first `width` characters, a shorter one padded with blanks.
class FormatString {
 public:
  FormatString(const std::string& text, const unsigned int width);

  friend std::ostream& operator<<(std::ostream& os, const FormatString& s);

 private:
  std::string mString;
  unsigned int mWidth;
};

#endif
