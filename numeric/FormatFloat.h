#ifndef QUILLMAR_NUMERIC_FORMATFLOAT_H
#define QUILLMAR_NUMERIC_FORMATFLOAT_H

#include <ostream>

// A float right-adjusted in a field of `width` characters with `precision`
// decimals, followed by one blank, so that listings line up in columns. A value
// wider than the field is written whole.
//
// Writing one leaves fixed notation, the decimal point and the precision set on
// the stream (only the width goes back to 0): floats written afterwards without
// their own settings come out in the same style, which the listings rely on.
class FormatFloat {
 public:
  FormatFloat(const float value, const int width, const int precision)
      : mValue(value), mWidth(width), mPrecision(precision) {}

  friend std::ostream& operator<<(std::ostream& os, const FormatFloat& f);

 private:
  float mValue;
  int mWidth;
  int mPrecision;
};

#endif
