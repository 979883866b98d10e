#ifndef QUILLMAR_CRYSTAL_SPACEGROUPKIT_H
#define QUILLMAR_CRYSTAL_SPACEGROUPKIT_H

#include <string>
#include <vector>

#include "crystal/SeitzMatrix.h"

// The space-group kit: turns what a user types for a space group into the
// operations of the group, in four calls made in this order by SpaceGroup:
//   ResetSpaceGroupOperations, LookUpSpaceGroupSymbol, ParseHallSymbol and,
//   only for a symbol that is not in the table, IdentifySpaceGroup.
// The table of the 530 settings and the identification come from spglib; the
// Hall-symbol parser is our own.

namespace Quillmar {

constexpr int kMaxLatticeTranslations = 108;
constexpr int kMaxRecordOperations = 24;

// One rotation-translation operation of the record: rotation in row-major
// order, translation in twelfths in [0,12).
struct SpaceGroupRecordOperation {
  int rotation[9];
  int translation[3];
};

// The operations of a space group in the compact form every symmetry
// computation works on. The full group is
//   { (R, T + L) } and, when centric, { (-R, I - T - L) }
// for every operation (R, T), lattice translation L and inversion translation I.
// Invariants: operation 0 is the identity with a zero translation, lattice
// translation 0 is (0,0,0), translations lie in [0,12), and a centric group
// keeps the proper rotation of each pair related by the inversion.
struct SpaceGroupOperationsRecord {
  // When set, StoreGroupInRecord takes its list as the complete group and does
  // not close it under multiplication.
  int noExpand;
  // Symbols read by the Hall parser: lattice symbols and matrix symbols.
  int nLatticeSymbols;
  int nMatrixSymbols;
  int nLatticeTranslations;  // at most 108, the zero translation included
  int centricFlag;           // 1 acentric, 2 centric
  int nOperations;           // at most 24
  int latticeTranslations[kMaxLatticeTranslations][3];
  // The translation of the inversion: the inverted copy of x is I/12 - x.
  int inversionTranslation[3];
  SpaceGroupRecordOperation operations[kMaxRecordOperations];
};

// The names of a group. The number is 0 when the group is not in the table.
struct SpaceGroupNameRecord {
  int number = 0;
  std::string schoenflies;       // "C2h^5"
  std::string settingExtension;  // the setting's choice: "b1", "2", "H", "cab", ...
  std::string hermannMauguin;    // "P 1 21/c 1", "P n m a", "F d -3 m"
  char originOrAxesCode = ' ';   // '1' or '2' (origin choice), 'H' or 'R' (axes), else ' '
  std::string hall;              // "-P 2ybc"
};

// The only table selector: all settings of the table.
constexpr char kAllSettingsTable = 'A';
// Makes ParseHallSymbol insist on the blanks of the Hall notation.
constexpr int kStrictHallBlanks = 1;

// Makes the record describe P1: the identity alone, the zero lattice
// translation alone, acentric.
void ResetSpaceGroupOperations(SpaceGroupOperationsRecord& record);

// Finds a setting of the table from what a user types: a number with an
// optional setting suffix ("14", "14:b2", "227:2", "148:R"), a Hermann-Mauguin
// symbol with or without blanks and underscores, optionally with a suffix
// ("P21/c", "P 1 21/n 1", "Fd-3m:1", "Pncb:1" for origin choice 1 of Pncb),
// the same with the glide letters printed before e ("Cmca", "Ccmb", "Bma2",
// "Cccb:2"), a Schoenflies symbol ("C2h^5", "C2h5") or a Hall symbol of the
// table. A symbol without a suffix gives the first setting of the table that
// has it. Returns the setting's index (1 to 530) and fills the name record; 0
// when not found; -1 for an unknown table selector.
int LookUpSpaceGroupSymbol(char tableSelector, const std::string& symbol, SpaceGroupNameRecord& name);

// Reads a Hall symbol (International Tables Vol. B) into the record.
// Returns 1 on success; 0, with the record reset to P1, when the text is not a
// Hall symbol of a space group.
int ParseHallSymbol(const std::string& hall, SpaceGroupOperationsRecord& record, int options);

// Names the group the record describes (SpaceGroup asks only for a Hall
// symbol typed by the user). The Hall symbol is filled only when the
// operations are those of a table setting, possibly with its origin shifted;
// otherwise only the number and the Schoenflies symbol are.
void IdentifySpaceGroup(const SpaceGroupOperationsRecord& record, SpaceGroupNameRecord& name);

// Stores a group in the record, closing it under multiplication first unless
// the record's noExpand is set. False, with the record reset to P1, when the
// operations do not fit the record.
bool StoreGroupInRecord(const std::vector<SeitzMatrix>& operations, SpaceGroupOperationsRecord& record);

// Every operation of the group the record describes, centring translations
// and inverted copies included.
std::vector<SeitzMatrix> ListAllOperations(const SpaceGroupOperationsRecord& record);

}  // namespace Quillmar

#endif
