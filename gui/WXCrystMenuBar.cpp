/*
 * Keeps menus, buttons and menu ids in parallel arrays that share one index, which is also the
 * button's window id minus ID_CRYST_MENU1; a click is thus turned back into its menu and handed to
 * ShowPopupMenu.
 */
#include "gui/WXCrystMenuBar.h"

#include "gui/HandlerGuard.h"
#include "gui/PopupMenu.h"

namespace Quillmar {

WXCrystMenuBar::WXCrystMenuBar(wxWindow* parent, wxWindow*)
    : WXCrystObjBasic(parent), mpSizer(new wxBoxSizer(wxHORIZONTAL)), mMenuId(kMaxNbMenu) {
  SetSizer(mpSizer);
  Bind(wxEVT_BUTTON, &WXCrystMenuBar::OnMenuButton, this, ID_CRYST_MENU1,
       ID_CRYST_MENU1 + kNbMenuButtonsRouted - 1);
}

WXCrystMenuBar::~WXCrystMenuBar() {
  // A menu shown as a popup has no owning window, so the bar deletes it; the buttons are child
  // windows and go with the bar.
  for (int i = 0; i < mNbMenu; ++i) delete mpMenu[i];
}

void WXCrystMenuBar::AppendMenu(const std::string& name, int menuId) {
  mpMenu[mNbMenu] = new wxMenu(wxString::FromUTF8(name), 0);
  mpButton[mNbMenu] = new wxButton(this, ID_CRYST_MENU1 + mNbMenu, wxString::FromUTF8(name));
  mpSizer->Add(mpButton[mNbMenu], 0);
  mMenuId(mNbMenu) = menuId;
  ++mNbMenu;
  Layout();
}

void WXCrystMenuBar::AppendMenuItem(int menuId, int id, const std::string& item, const std::string& help,
                                    bool checkable) {
  for (int i = 0; i < mNbMenu; ++i) {
    // The first menu with this id gets the item; an unknown id adds nothing.
    if (mMenuId(i) != menuId) continue;
    mpMenu[i]->Append(id, wxString::FromUTF8(item), wxString::FromUTF8(help), checkable ? wxITEM_CHECK : wxITEM_NORMAL);
    return;
  }
}

bool WXCrystMenuBar::Layout() {
  mpSizer->Fit(this);
  return wxWindow::Layout();
}

void WXCrystMenuBar::OnMenuButton(wxCommandEvent& event) {
  RunGuarded(this, [this, &event] {
    // Id 12, for example, gives index 2, the third menu.
    const int index = event.GetId() - ID_CRYST_MENU1;
    if (index < 0 || index >= mNbMenu) return;
    ShowPopupMenu(*this, *mpMenu[index], mpButton[index]->GetPosition());
  });
}

}  // namespace Quillmar
