#ifndef QUILLMAR_GUI_WXTEXTUREMARCHDOLLASE_H
#define QUILLMAR_GUI_WXTEXTUREMARCHDOLLASE_H

#include <wx/sizer.h>

#include "diffraction/TextureMarchDollase.h"
#include "gui/WXRefinableObj.h"

namespace Quillmar {

constexpr int ID_TEXTURE_MENU_PHASES = 27;
constexpr int ID_TEXTURE_MENU_ADDPHASE = 110;

// The March-Dollase texture of a crystalline phase: one row per texture phase
// in the window of the texture's phase registry, and "Add Phase".
class WXTextureMarchDollase : public WXRefinableObj {
 public:
  WXTextureMarchDollase(wxWindow* parent, TextureMarchDollase* texture);
  void DestroyFromModel() override;
  WXCrystObjBasic* GetPhaseRegistryWindow() const { return mpPhaseRegistryWindow; }

 private:
  void OnMenuAddPhase(wxCommandEvent& event);
  // The row of a phase, shown in the phase registry's window.
  void AddPhaseRow(TexturePhaseMarchDollase& phase);

  TextureMarchDollase* mpTextureMarchDollase;
  WXCrystObjBasic* mpPhaseRegistryWindow = nullptr;
};

// One texture phase: its fraction, March coefficient and direction.
class WXTexturePhaseMarchDollase : public WXCrystObjBasic {
 public:
  WXTexturePhaseMarchDollase(wxWindow* parent, TexturePhaseMarchDollase* phase, TextureMarchDollase* texture);
  // Tells the phase that its row is gone.
  ~WXTexturePhaseMarchDollase() override;

  bool Layout() override;
  void PullFromModel() override;
  void PushToControls() override;
  void DestroyFromModel() override;
  WXCrystObjBasicList& GetChildList() { return mList; }

 private:
  wxBoxSizer* mpSizer;
  WXCrystObjBasicList mList;
  TexturePhaseMarchDollase* mpTexturePhaseMarchDollase;
};

}  // namespace Quillmar

#endif
