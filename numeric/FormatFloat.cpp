/*
 * Writes a number right-aligned in fixed notation plus one space, leaving the stream's flags and
 * precision changed.
 */
#include "numeric/FormatFloat.h"

#include <ios>

std::ostream& operator<<(std::ostream& os, const FormatFloat& f) {
  os.setf(std::ios::showpoint);
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.setf(std::ios::right, std::ios::adjustfield);
  os.precision(f.mPrecision);
  os.width(f.mWidth);
  os << f.mValue << ' ';
  return os;
}
