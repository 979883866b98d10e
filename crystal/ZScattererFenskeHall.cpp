#include <iostream>

#include "crystal/ZScatterer.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

void ZScatterer::ImportFenskeHallZMatrix(std::istream&, const std::string& sourceName) {
  throw QuillmarException("ZScatterer::ImportFenskeHallZMatrix(): " + sourceName +
                          ": Fenske-Hall import is not yet available");
}

void ZScatterer::ExportFenskeHallZMatrix(std::ostream&) const {
  throw QuillmarException("ZScatterer::ExportFenskeHallZMatrix(): " + GetName() +
                          ": Fenske-Hall export is not yet available");
}

}  // namespace Quillmar
