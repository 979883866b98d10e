#include <iostream>

#include "crystal/ZScatterer.h"

namespace Quillmar {

std::ostream& ZScatterer::BuildPovScene(std::ostream& os, bool) const {
  RefreshComponentList();
  os << "// Description of ZScatterer :" << GetName() << std::endl;
  return os;
}

void ZScatterer::DrawIntoDisplayList(bool, float, float, float, float, float, float, bool) const {}

}  // namespace Quillmar
