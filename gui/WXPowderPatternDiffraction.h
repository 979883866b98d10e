#ifndef QUILLMAR_GUI_WXPOWDERPATTERNDIFFRACTION_H
#define QUILLMAR_GUI_WXPOWDERPATTERNDIFFRACTION_H

#include "diffraction/PowderPatternDiffraction.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

constexpr int ID_POWDERDIFF_MENU_OBJECT = 27;
constexpr int ID_POWDERDIFF_CRYSTAL = 107;
constexpr int ID_POWDERDIFF_MENU_SAVEHKLFCALC = 108;

// The window of a crystalline phase of a powder pattern: its crystal, profile
// parameters, global Biso and texture, and the listing of its structure factors.
class WXPowderPatternDiffraction : public WXRefinableObj {
 public:
  WXPowderPatternDiffraction(wxWindow* parent, PowderPatternDiffraction* phase);
  void PushToControls() override;
  void DestroyFromModel() override;
  WXFieldChoice* GetCrystalChooser() const { return mpFieldCrystal; }

 private:
  void OnChangeCrystal(wxCommandEvent& event);
  void OnMenuSaveHKLFcalc(wxCommandEvent& event);

  PowderPatternDiffraction* mpPowderPatternDiffraction;
  WXFieldChoice* mpFieldCrystal = nullptr;
  bool mIsBuilt = false;
};

}  // namespace Quillmar

#endif
