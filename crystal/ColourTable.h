#ifndef QUILLMAR_CRYSTAL_COLOURTABLE_H
#define QUILLMAR_CRYSTAL_COLOURTABLE_H

#include <string>

namespace Quillmar {

// One named display colour of scatterers and scattering powers.
struct ColourRecord {
  const char* name;
  float red, green, blue;  // 0 to 1
};

// The first colour of that exact (case-sensitive) name, or null.
const ColourRecord* FindColour(const std::string& name);
int GetNbColour();

}  // namespace Quillmar

#endif
