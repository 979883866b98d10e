#ifndef QUILLMAR_CRYSTAL_SPACEGROUPSETTINGSTABLE_H
#define QUILLMAR_CRYSTAL_SPACEGROUPSETTINGSTABLE_H

#include <string>
#include <vector>

#include "crystal/SeitzMatrix.h"

namespace Quillmar {

constexpr int kNbSpaceGroupSettings = 530;

// One setting of the table of space groups (spglib's database), as spglib
// writes it: "P2_1/c", "P 1 2_1/c 1", "P 2_1/c = P 1 2_1/c 1", "C2h^5", "-P 2ybc", "b1".
struct SpaceGroupSetting {
  int index = 0;  // 1 to 530, table order
  int number = 0;
  std::string shortSymbol;
  std::string fullSymbol;
  std::string internationalSymbol;
  std::string schoenflies;
  std::string hall;
  std::string choice;
};

// All 530 settings in table order (entry i has index i + 1); built on first use.
const std::vector<SpaceGroupSetting>& SpaceGroupSettings();
const SpaceGroupSetting& GetSpaceGroupSetting(int index);

// Every operation of a setting, centring translations included, in twelfths.
std::vector<SeitzMatrix> SettingOperations(int index);

// The table index of a setting of the group these operations (the complete
// list) form; 0 when they form none.
int IdentifySettingIndex(const std::vector<SeitzMatrix>& allOperations);

}  // namespace Quillmar

#endif
