/*
 * Turns Fenske-Hall Z-matrix text into records and records back into text. Reading goes line by
 * line: each record line is split into text fields, at blanks or else at fixed columns, the fields
 * are parsed into numbers, and the numbers are checked against the records before it. A fault
 * found on the way ends in Refuse, which throws, so a caller gets a whole matrix or none. Number
 * parsing and writing use no locale but the classic one. Writing goes from records to text without
 * the checks of reading.
 */
#include "crystal/FenskeHallFiles.h"

#include <array>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <string_view>

#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

constexpr const char* kContext = "ZScatterer::ImportFenskeHallZMatrix() : ";

// A record has at most seven fields, in this order.
constexpr int kMaxFields = 7;
using RecordFields = std::array<std::string_view, kMaxFields>;
// The field positions used here are shared by kColumnWidths, by the two pointer tables of
// FillRecord and by the literal 1, 3 and 5 that CheckRecord passes on, so a change of order has to
// be made in all of them.
constexpr std::array<const char*, kMaxFields> kFieldNames = {
    "symbol", "bond atom", "bond length", "angle atom", "bond angle", "dihedral atom", "dihedral angle"};
// Widths of the fixed columns other programs write the fields in.
constexpr std::array<std::size_t, kMaxFields> kColumnWidths = {2, 3, 6, 3, 8, 3, 6};

// How many fields record k (1-based) has: the first holds the symbol and a 1.
int FieldCount(const long recordNumber) {
  // The layout grows with the atoms available to refer to: 2, 3, 5, then 7 fields. Record 3 has
  // two atoms before it, enough for a bond and an angle but not for a dihedral.
  if (recordNumber == 1) return 2;
  if (recordNumber == 2) return 3;
  if (recordNumber == 3) return 5;
  return kMaxFields;
}

std::string FieldName(const long recordNumber, const int field) {
  return recordNumber == 1 && field == 1 ? "the number after the symbol" : std::string("the ") + kFieldNames[field];
}

bool IsBlank(const char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's characters and lives no longer than they do. Text made
// only of blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Quotes a piece of the file in a message, cut so that a long line stays readable.
std::string Quoted(const std::string_view text) {
  constexpr std::size_t kShownLength = 40;
  return "\"" + std::string(text.substr(0, kShownLength)) + "\"";
}

[[noreturn]] void Refuse(const std::string& sourceName, const long line, const std::string& what) {
  const std::string where = line > 0 ? ", line " + std::to_string(line) : std::string();
  throw QuillmarException(std::string(kContext) + "Error reading file " + sourceName + where + ": " + what);
}

bool ParseWholeNumber(const std::string_view token, long& value) {
  const char* const end = token.data() + token.size();
  // The whole token must be used up: "12" passes, while "12a" and "1.5" stop early and are
  // refused. A number too large for a long comes back as an error, not as a clipped value.
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  return !token.empty() && error == std::errc() && stop == end;
}

bool ParseRealNumber(std::string_view token, double& value) {
  // std::from_chars takes no leading plus sign, so one is dropped here: "+1.5" is read as 1.5.
  // With a second sign after it the plus stays, and "+-1" is refused.
  if (token.size() > 1 && token.front() == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
  const char* const end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  // The finite test is needed because std::from_chars also accepts words such as "inf" and "nan".
  return !token.empty() && error == std::errc() && stop == end && std::isfinite(value);
}

// Reads lines whole, whatever their length, without their CR, and counts them.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : mIn(in) {}

  bool Next(std::string& line) {
    if (!std::getline(mIn, line)) return false;
    // Only a line really read is counted, so after the end of the file LineNumber still gives the
    // last line there was.
    ++mLineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  bool NextNonBlank(std::string& line) {
    while (Next(line))
      if (!Trimmed(line).empty()) return true;
    return false;
  }
  long LineNumber() const { return mLineNumber; }

 private:
  std::istream& mIn;
  long mLineNumber = 0;
};

// Blank-separated fields; false when there are not exactly `count` of them.
bool SplitAtBlanks(const std::string_view line, const int count, RecordFields& fields) {
  int found = 0;
  std::size_t position = 0;
  for (;;) {
    while (position < line.size() && IsBlank(line[position])) ++position;
    if (position == line.size()) break;
    const std::size_t start = position;
    while (position < line.size() && !IsBlank(line[position])) ++position;
    // One field too many ends the search before it could be stored past the count. The fields
    // found so far stay in the array, so its content means something only when the result is true.
    if (found == count) return false;
    fields[found++] = line.substr(start, position - start);
  }
  return found == count;
}

// The fields by their fixed columns; the last one runs to the end of the line,
// so a wider last number is still read. False when a column is empty.
bool SplitAtColumns(const std::string_view line, const int count, RecordFields& fields) {
  std::size_t start = 0;
  for (int i = 0; i < count; ++i) {
    if (start >= line.size()) return false;
    // The columns separate fields that touch. In "C 100 1.540 99  109.47101 180.0" blanks give six
    // fields instead of seven, while the columns give bond angle 109.47 and dihedral atom 101.
    const std::size_t width = i + 1 == count ? std::string_view::npos : kColumnWidths[i];
    fields[i] = Trimmed(line.substr(start, width));
    if (fields[i].empty()) return false;
    start += kColumnWidths[i];
  }
  return true;
}

// Fills the record from its field texts; returns what is wrong, or "" when every
// number is a number.
std::string FillRecord(const RecordFields& fields, const long recordNumber, FenskeHallRecord& record) {
  record.symbol = std::string(fields[0]);
  // The number after the first symbol must be a whole number, but its value is neither kept nor
  // compared with 1.
  long unused = 0;
  std::array<long*, kMaxFields> atoms = {nullptr, &unused, nullptr, &record.angleAtom, nullptr, &record.dihedralAtom,
                                         nullptr};
  if (recordNumber > 1) atoms[1] = &record.bondAtom;
  const std::array<double*, kMaxFields> values = {nullptr,           nullptr, &record.bondLength,   nullptr,
                                                  &record.bondAngle, nullptr, &record.dihedralAngle};
  // For each field after the symbol exactly one of the two tables holds a pointer, and that
  // decides whether the text is parsed as an atom number or as a real number.
  for (int i = 1; i < FieldCount(recordNumber); ++i) {
    const bool read =
        atoms[i] != nullptr ? ParseWholeNumber(fields[i], *atoms[i]) : ParseRealNumber(fields[i], *values[i]);
    if (!read) {
      const char* kind = atoms[i] != nullptr ? " (a whole number)" : "";
      return "found " + Quoted(fields[i]) + " instead of " + FieldName(recordNumber, i) + kind;
    }
  }
  return std::string();
}

std::string NumberText(const double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

// The molecule keeps a length as a float, and an angle as a float in radians
// that it shows and saves in degrees: a value none of whose float forms is
// infinite, or the molecule's coordinates and its saved document are lost.
constexpr float kShownDegreesPerRadian = 57.29578f;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The comparison is made in double, before any conversion to float. It is false for a NaN as well
// as for an infinity.
bool FitsFloat(const double value) { return std::abs(value) <= std::numeric_limits<float>::max(); }

bool FitsAngle(const double degrees) {
  const double radians = degrees * kRadiansPerDegree;
  // The order matters: the cast to float is reached only once the radians are known to fit. The
  // product is then tested by itself, since rounding near the float limit can push it to infinity
  // even when the degrees fitted.
  return FitsFloat(degrees) && FitsFloat(radians) &&
         std::isfinite(static_cast<float>(radians) * kShownDegreesPerRadian);
}

// What makes the record's lengths and angles unusable, or "".
std::string CheckValueRanges(const FenskeHallRecord& record, const long recordNumber) {
  const auto tooLarge = [](const char* what, const double value) {
    return std::string("the ") + what + " " + NumberText(value) + " is too large for a float";
  };
  if (recordNumber >= 2 && !FitsFloat(record.bondLength)) return tooLarge("bond length", record.bondLength);
  if (recordNumber >= 3 && !FitsAngle(record.bondAngle)) return tooLarge("bond angle", record.bondAngle);
  if (recordNumber >= 4 && !FitsAngle(record.dihedralAngle)) return tooLarge("dihedral angle", record.dihedralAngle);
  return std::string();
}

std::string CheckReference(const long atom, const long recordNumber, const int field) {
  // Record 5 may refer to atoms 1 to 4; 0, negative numbers, 5 itself and later atoms are refused.
  // Each atom can thus be placed from atoms already placed.
  if (atom >= 1 && atom < recordNumber) return std::string();
  return FieldName(recordNumber, field) + " " + std::to_string(atom) + " is not one of the atoms before it (1 to " +
         std::to_string(recordNumber - 1) + ")";
}

// What makes a well-read record unusable, or "".
std::string CheckRecord(const FenskeHallRecord& record, const long recordNumber) {
  // The checks follow the growing layout and return as soon as the record has no more fields, so
  // the zeros of absent fields are never judged. For record 3 they leave only atoms 1 and 2, in
  // either order, as bond and angle atoms.
  if (recordNumber < 2) return std::string();
  if (std::string fault = CheckReference(record.bondAtom, recordNumber, 1); !fault.empty()) return fault;
  if (!(record.bondLength > 0)) return "the bond length " + NumberText(record.bondLength) + " is not above 0";
  if (std::string fault = CheckValueRanges(record, recordNumber); !fault.empty()) return fault;
  if (recordNumber < 3) return std::string();
  if (std::string fault = CheckReference(record.angleAtom, recordNumber, 3); !fault.empty()) return fault;
  if (record.angleAtom == record.bondAtom)
    return "the angle atom " + std::to_string(record.angleAtom) + " is also its bond atom";
  if (recordNumber < 4) return std::string();
  if (std::string fault = CheckReference(record.dihedralAtom, recordNumber, 5); !fault.empty()) return fault;
  // The dihedral atom may be the bond atom (a fixed azimuth about the bond), never the angle atom.
  if (record.dihedralAtom == record.angleAtom)
    return "the dihedral atom " + std::to_string(record.dihedralAtom) + " is also its angle atom";
  return std::string();
}

FenskeHallRecord ReadRecord(const std::string& sourceName, const std::string_view line, const long lineNumber,
                            const long recordNumber) {
  const auto refuse = [&](const std::string& what) {
    Refuse(sourceName, lineNumber, "record " + std::to_string(recordNumber) + ": " + what);
  };
  const int count = FieldCount(recordNumber);
  RecordFields fields;
  FenskeHallRecord record;
  record.line = lineNumber;
  // A matching number of blank-separated fields settles the layout: a bad number among them is
  // refused at once and the columns are not tried. With another number of fields the columns must
  // both split and parse, or one general message is given.
  if (SplitAtBlanks(line, count, fields)) {
    if (const std::string fault = FillRecord(fields, recordNumber, record); !fault.empty()) refuse(fault);
  } else if (!SplitAtColumns(line, count, fields) || !FillRecord(fields, recordNumber, record).empty()) {
    refuse("the line holds neither the " + std::to_string(count) +
           " blank-separated fields of this record nor its fixed columns");
  }
  if (const std::string fault = CheckRecord(record, recordNumber); !fault.empty()) refuse(fault);
  return record;
}

long ReadAtomCount(LineReader& lines, const std::string& sourceName) {
  std::string line;
  if (!lines.NextNonBlank(line)) Refuse(sourceName, lines.LineNumber(), "the file ends before the atom count");
  RecordFields fields;
  const std::string_view text = Trimmed(line);
  long count = 0;
  // The count must stand alone on its line: "12" is taken, "12 atoms" is two fields and is
  // refused.
  if (!SplitAtBlanks(text, 1, fields) || !ParseWholeNumber(fields[0], count))
    Refuse(sourceName, lines.LineNumber(), "found " + Quoted(text) + " instead of the atom count");
  if (count < 1) Refuse(sourceName, lines.LineNumber(), "the atom count " + std::to_string(count) + " is not above 0");
  return count;
}

}  // namespace

FenskeHallZMatrix ReadFenskeHallZMatrix(std::istream& in, const std::string& sourceName) {
  FenskeHallZMatrix matrix;
  LineReader lines(in);
  // Peeking leaves the character in the stream, so a first line that starts with a digit is still
  // there for ReadAtomCount. A blank is not a digit either, so an indented first line becomes the
  // title.
  const int first = in.peek();
  if (first != std::char_traits<char>::eof() && !(first >= '0' && first <= '9')) {
    matrix.hasTitle = true;
    lines.Next(matrix.title);
  }
  const long count = ReadAtomCount(lines, sourceName);
  std::string line;
  for (long k = 1; k <= count; ++k) {
    if (!lines.NextNonBlank(line))
      Refuse(sourceName, lines.LineNumber(),
             "the file ends before record " + std::to_string(k) + " of " + std::to_string(count));
    // The list grows by one record per line read and is not sized from the count, so a huge count
    // in a short file ends in the refusal above and not in a huge allocation.
    matrix.records.push_back(ReadRecord(sourceName, line, lines.LineNumber(), k));
  }
  if (lines.NextNonBlank(line))
    Refuse(sourceName, lines.LineNumber(),
           "found " + Quoted(Trimmed(line)) + " after the last of the " + std::to_string(count) + " records");
  return matrix;
}

void RefuseFenskeHallRecord(const std::string& sourceName, const long recordNumber, const FenskeHallRecord& record,
                            const std::string& what) {
  Refuse(sourceName, record.line, "record " + std::to_string(recordNumber) + ": " + what);
}

void WriteFenskeHallZMatrix(std::ostream& out, const std::vector<FenskeHallRecord>& records) {
  // The text is built in a stream of its own, so the precision and locale set on the caller's
  // stream do not touch the numbers. Six significant digits turn 109.47122 into 109.471.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << static_cast<long>(records.size()) << '\n';
  long recordNumber = 0;
  for (const FenskeHallRecord& record : records) {
    text << record.symbol;
    // The number is raised inside this test, so the conditions below already see the 1-based
    // number of the current record. A second record comes out as, for example, "H 1 0.96".
    if (++recordNumber == 1) text << " 1";
    if (recordNumber >= 2) text << ' ' << record.bondAtom << ' ' << record.bondLength;
    if (recordNumber >= 3) text << ' ' << record.angleAtom << ' ' << record.bondAngle;
    if (recordNumber >= 4) text << ' ' << record.dihedralAtom << ' ' << record.dihedralAngle;
    text << '\n';
  }
  out << text.str();
}

}  // namespace Quillmar
