#ifndef QUILLMAR_CRYSTAL_FENSKEHALLFILES_H
#define QUILLMAR_CRYSTAL_FENSKEHALLFILES_H

#include <iosfwd>
#include <string>
#include <vector>

namespace Quillmar {

// Fenske-Hall Z-matrix text: an optional title line (present when the first
// character of the file is not a decimal digit; an empty first line is a title
// too), the atom count N, then one line per atom:
//   record 1:      symbol 1
//   record 2:      symbol bondAtom length
//   record 3:      symbol bondAtom length angleAtom angle
//   record k >= 4: symbol bondAtom length angleAtom angle dihedralAtom dihedral
// with 1-based atom numbers, lengths in Angstrom and angles in degrees. Other
// programs write the fields in fixed columns (2, 3, 6, 3, 8, 3 and 6 characters)
// that run together once atom numbers reach 100; a record whose blank-separated
// fields are not as many as its layout wants is read by those columns.

// One atom line as it stands in the file. Fields the record does not have are 0.
struct FenskeHallRecord {
  std::string symbol;
  long bondAtom = 0;  // 1-based
  double bondLength = 0;
  long angleAtom = 0;        // 1-based
  double bondAngle = 0;      // degrees
  long dihedralAtom = 0;     // 1-based
  double dihedralAngle = 0;  // degrees
  long line = 0;             // line of the file, for messages; 0 for records not read from a file
};

struct FenskeHallZMatrix {
  bool hasTitle = false;
  std::string title;  // the whole first line when hasTitle
  std::vector<FenskeHallRecord> records;
};

// Reads the whole text and returns it only when every record is complete and
// numeric, N >= 1, every length is above 0, every length and angle fits the
// float a molecule keeps it in (an angle in radians, and again in degrees), and
// every reference of record k lies in 1..k-1 (a record's angle atom differing
// from its bond and dihedral atoms, as the construction of the coordinates
// needs); otherwise raises QuillmarException
// naming sourceName, the line and the record. Nothing is read past the N records
// but blank lines.
FenskeHallZMatrix ReadFenskeHallZMatrix(std::istream& in, const std::string& sourceName);

// Raises QuillmarException about a record that was read right but cannot be
// used (e.g. a symbol that names no element), in the reader's words.
[[noreturn]] void RefuseFenskeHallRecord(const std::string& sourceName, long recordNumber,
                                         const FenskeHallRecord& record, const std::string& what);

// Writes the count and one line per record (no title), numbers in the stream's
// default notation (six significant digits), whatever the stream's locale.
void WriteFenskeHallZMatrix(std::ostream& out, const std::vector<FenskeHallRecord>& records);

}  // namespace Quillmar

#endif
