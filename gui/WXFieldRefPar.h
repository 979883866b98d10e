#ifndef QUILLMAR_GUI_WXFIELDREFPAR_H
#define QUILLMAR_GUI_WXFIELDREFPAR_H

#include <wx/checkbox.h>
#include <wx/menu.h>

#include <memory>

#include "gui/WXField.h"
#include "refinable/RefinablePar.h"

namespace Quillmar {

constexpr int ID_WXFIELD_REFPAR = 4;
constexpr int ID_REFPAR_FIXBUTTON = 5;
constexpr int ID_REFPAR_POPUP_SET_LIMITS = 6;
constexpr int ID_REFPAR_POPUP_REMOVE_LIMITS = 7;

// A refinable parameter: a check box (ticked = refined) and its value in display
// units; a right click on the label opens the limits menu.
class WXFieldRefPar : public WXField {
 public:
  WXFieldRefPar(wxWindow* parent, const std::string& label, RefinablePar* par, int width = 50);
  ~WXFieldRefPar() override;

  void PullFromModel() override;
  void PushToControls() override;
  void RestorePrevious() override;
  void CommitInput() override;
  void DestroyFromModel() override;

  RefinablePar* GetPar() const { return mpRefPar; }

 private:
  void OnToggleFix(wxCommandEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnLimitsMenu(wxCommandEvent& event);
  void SetLimits();

  float mValue = 0;
  wxCheckBox* mpButtonFix;
  wxTextCtrl* mpField;
  RefinablePar* mpRefPar;
  float mValueOld = 0;
  std::unique_ptr<wxMenu> mpPopUpMenu;
  // What the controls show, for the pull to compare the fixed state against.
  bool mShownAsFree = false;
};

}  // namespace Quillmar

#endif
