#ifndef QUILLMAR_GUI_WXCRYSTMENUBAR_H
#define QUILLMAR_GUI_WXCRYSTMENUBAR_H

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <string>

#include "gui/WXCrystObjBasic.h"
#include "numeric/CrystVector.h"

namespace Quillmar {

constexpr int ID_CRYST_MENU1 = 10;

// A row of buttons, each popping up one menu. The menus' commands travel up the
// window hierarchy to the object window that holds the bar.
class WXCrystMenuBar : public WXCrystObjBasic {
 public:
  static constexpr int kMaxNbMenu = 16;
  // Only the first nine buttons (ids 10 to 18) open their menus.
  static constexpr int kNbMenuButtonsRouted = 9;

  WXCrystMenuBar(wxWindow* parent, wxWindow* owner);
  ~WXCrystMenuBar() override;

  void AppendMenu(const std::string& name, int menuId);
  void AppendMenuItem(int menuId, int id, const std::string& item, const std::string& help = "",
                      bool checkable = false);
  void PullFromModel() override {}
  void PushToControls() override {}
  bool Layout() override;

  int GetNbMenu() const { return mNbMenu; }
  wxMenu* GetMenu(int index) const { return mpMenu[index]; }
  wxButton* GetButton(int index) const { return mpButton[index]; }

 private:
  void OnMenuButton(wxCommandEvent& event);

  wxBoxSizer* mpSizer;
  CrystVector<int> mMenuId;
  int mNbMenu = 0;
  int mMaxNbMenu = kMaxNbMenu;
  wxMenu* mpMenu[kMaxNbMenu] = {};
  wxButton* mpButton[kMaxNbMenu] = {};
};

}  // namespace Quillmar

#endif
