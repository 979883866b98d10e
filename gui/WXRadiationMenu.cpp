/*
 * Adds the radiation items to a window's menu bar and later turns a chosen id back into a change
 * of the data set. Both functions take the same set of ids, so building and handling agree on
 * them. Changes go out through the caller's setters; the radiation itself is read only for its
 * wavelength limits.
 */
#include "gui/WXRadiationMenu.h"

#include <cstdio>

#include "gui/HandlerGuard.h"
#include "gui/WXDataDialogs.h"
#include "gui/WXFieldPar.h"

namespace Quillmar {

namespace {

// The position in this list is the offset added to both first tube ids: in the powder window Cu
// Ka1 is 99 + 2 = 101. A sixth tube would make 94 + 5 collide with 99.
constexpr const char* kTubes[] = {"Ag", "Mo", "Cu", "Fe", "Cr"};
constexpr int kNbTubes = 5;
// The share of K-alpha2 in a tube's doublet.
constexpr float kAlpha2Alpha1Ratio = 0.5f;

}  // namespace

void AppendRadiationMenu(WXCrystMenuBar& bar, int menuId, const RadiationMenuIds& ids) {
  bar.AppendMenu("Radiation", menuId);
  bar.AppendMenuItem(menuId, ids.neutron, "Neutron");
  bar.AppendMenuItem(menuId, ids.xRay, "X-Rays");
  bar.AppendMenuItem(menuId, ids.monochromatic, "Monochromatic Wavelength");
  for (int t = 0; t < kNbTubes; ++t) {
    bar.AppendMenuItem(menuId, ids.firstTubeKa12 + t, std::string("X-Ray Tube ") + kTubes[t] + " Ka12");
    bar.AppendMenuItem(menuId, ids.firstTubeKa1 + t, std::string("X-Ray Tube ") + kTubes[t] + " Ka1");
  }
}

bool ApplyRadiationMenu(wxWindow* parent, int id, const RadiationMenuIds& ids, const Radiation& radiation,
                        const RadiationSetters& set) {
  if (id == ids.xRay || id == ids.neutron) {
    set.setType(id == ids.xRay ? 1 : 0);
    return true;
  }
  if (id == ids.monochromatic) {
    const auto typed = AskText(parent, ids.wavelengthMessage, ids.wavelengthCaption, "1");
    if (!typed) return false;
    const float wavelength = ParseFloatInput(wxString::FromUTF8(*typed));
    const RefinablePar& par = *radiation.GetPar(radiation.GetWavelength().GetData());
    // Written as a negated range test so that a NaN is refused too.
    if (!(wavelength >= par.GetMin() && wavelength <= par.GetMax())) {
      char limits[96];
      std::snprintf(limits, sizeof limits, "between %g and %g Angstroems", static_cast<double>(par.GetMin()),
                    static_cast<double>(par.GetMax()));
      ShowErrorBox(parent, "The wavelength must lie " + std::string(limits) + ".");
      return false;
    }
    set.setWavelength(wavelength);
    return true;
  }
  for (int t = 0; t < kNbTubes; ++t) {
    if (id == ids.firstTubeKa12 + t) {
      set.setTube(kTubes[t], kAlpha2Alpha1Ratio);
      return true;
    }
    if (id == ids.firstTubeKa1 + t) {
      // The suffix selects the single line: "Cu" becomes "CuA1".
      set.setTube(std::string(kTubes[t]) + "A1", kAlpha2Alpha1Ratio);
      return true;
    }
  }
  return false;
}

}  // namespace Quillmar
