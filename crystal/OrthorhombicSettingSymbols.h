#ifndef QUILLMAR_CRYSTAL_ORTHORHOMBICSETTINGSYMBOLS_H
#define QUILLMAR_CRYSTAL_ORTHORHOMBICSETTINGSYMBOLS_H

#include <string>
#include <vector>

#include "crystal/SpaceGroupSettingsTable.h"

// Spellings of orthorhombic settings that users type but the table of settings
// does not hold.

namespace Quillmar {

// The short symbol read from a full orthorhombic symbol, without and with
// blanks, the letter after each '/' standing for its position:
// "P 2_1/n 2_1/m 2_1/a" gives "Pnma" and "P n m a", "A e m 2" gives "Aem2" and
// "A e m 2". Empty when the full symbol has not three positions.
std::vector<std::string> OrthorhombicShortSymbols(const std::string& fullSymbol);

// The symbols of a setting with the letters printed before the double glide
// plane was written e (groups 39, 41, 64, 67 and 68): its full symbol and its
// short symbol without and with blanks, "C 2/m 2/c 2_1/a", "Cmca" and
// "C m c a" for Cmce, "Ccmb" for its setting ba-c. Empty for a setting without
// an e-glide.
std::vector<std::string> OldGlideLetterSymbols(const SpaceGroupSetting& setting);

}  // namespace Quillmar

#endif
