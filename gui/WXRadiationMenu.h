#ifndef QUILLMAR_GUI_WXRADIATIONMENU_H
#define QUILLMAR_GUI_WXRADIATIONMENU_H

#include <functional>
#include <string>

#include "diffraction/Radiation.h"
#include "gui/WXCrystMenuBar.h"

namespace Quillmar {

// The "Radiation" menu that the powder-pattern and single-crystal windows
// share: neutrons or X-rays, a typed wavelength, or the K-alpha lines of the
// Ag, Mo, Cu, Fe and Cr tubes, each window with ids and dialog texts of its own.
struct RadiationMenuIds {
  int xRay;
  int neutron;
  int monochromatic;
  int firstTubeKa12;  // Ag, Mo, Cu, Fe, Cr follow
  int firstTubeKa1;
  const char* wavelengthMessage;
  const char* wavelengthCaption;
};

inline constexpr RadiationMenuIds kPowderRadiationMenuIds{
    91, 92, 93, 94, 99, "Enter new Wavelength (Angstroems)", "new Wavelength:"};
inline constexpr RadiationMenuIds kSingleCrystalRadiationMenuIds{
    128, 129, 130, 131, 136, "new Wavelength:", "Enter new Wavelength (Angstroems)"};

// How a window changes its data set's radiation (through the data set, which
// keeps its own clocks).
struct RadiationSetters {
  std::function<void(int type)> setType;
  std::function<void(float wavelength)> setWavelength;
  std::function<void(const std::string& tubeOrLine, float alpha2Alpha1Ratio)> setTube;
};

// Through the setters of a data set (a powder pattern, single-crystal data).
template <class Data>
RadiationSetters RadiationSettersOf(Data& data) {
  return {[&data](int type) { data.SetRadiationType(type); },
          [&data](float wavelength) { data.SetWavelength(wavelength); },
          [&data](const std::string& tubeOrLine, float ratio) { data.SetWavelength(tubeOrLine, ratio); }};
}

void AppendRadiationMenu(WXCrystMenuBar& bar, int menuId, const RadiationMenuIds& ids);

// Carries out the menu item; false when nothing changed (a cancelled or
// refused wavelength, an id of another menu). A typed wavelength outside the
// radiation's limits is refused with a message box.
bool ApplyRadiationMenu(wxWindow* parent, int id, const RadiationMenuIds& ids, const Radiation& radiation,
                        const RadiationSetters& set);

}  // namespace Quillmar

#endif
