#ifndef QUILLMAR_GUI_WXPOWDERPATTERNBACKGROUND_H
#define QUILLMAR_GUI_WXPOWDERPATTERNBACKGROUND_H

#include "diffraction/PowderPatternBackground.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

constexpr int ID_POWDERBACKGROUND_MENU_OBJECT = 27;
constexpr int ID_POWDERBACKGROUND_MENU_IMPORT = 106;

// The window of an interpolated background: its name and options, and the
// import of its points from a file (the points themselves are not shown).
class WXPowderPatternBackground : public WXRefinableObj {
 public:
  WXPowderPatternBackground(wxWindow* parent, PowderPatternBackground* background);
  void DestroyFromModel() override;

 private:
  void OnMenuImport(wxCommandEvent& event);

  PowderPatternBackground* mpBackground;
};

}  // namespace Quillmar

#endif
