#ifndef QUILLMAR_CRYSTAL_HALLSYMBOLPARSER_H
#define QUILLMAR_CRYSTAL_HALLSYMBOLPARSER_H

#include <optional>
#include <string>
#include <vector>

#include "crystal/SeitzMatrix.h"

namespace Quillmar {

// What a Hall symbol (International Tables Vol. B) says, read but not yet
// closed into a group: the generators of the group, in the basis after the
// change of basis, centring translations and the inversion included.
struct HallSymbolContents {
  std::vector<SeitzMatrix> generators;
  int nLatticeSymbols = 0;
  int nMatrixSymbols = 0;
};

// Reads the notation
//   [-]L N[screw][axis][translations] (up to four matrix symbols) [(change of basis)]
// with L one of P A B C I R S T F; N one of 1 2 3 4 6, "-" before it for the
// rotoinversion; screw a digit below N; axis x y z, ' or " (face diagonals
// relative to the preceding axis) or * (body diagonal); translations from
// a b c n u v w d; the change of basis either an origin shift in twelfths
// "(0 0 1)" or an operator "(x,y,z+1/4)" with an integer unimodular matrix.
// Matrix symbols are separated by blanks. With strictBlanks, blanks are also
// required after the lattice symbol and before the change of basis.
// Empty when the text does not follow the notation.
std::optional<HallSymbolContents> ReadHallSymbol(const std::string& text, bool strictBlanks);

}  // namespace Quillmar

#endif
