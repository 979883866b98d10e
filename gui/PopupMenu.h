#ifndef QUILLMAR_GUI_POPUPMENU_H
#define QUILLMAR_GUI_POPUPMENU_H

#include <wx/menu.h>
#include <wx/window.h>

#include <functional>

namespace Quillmar {

// Pops a menu up over a window at a point of the window's own coordinates. The
// toolkit's popup runs a loop of its own until the user picks or dismisses; a
// test installs a shower that records the request and picks for the user.
void ShowPopupMenu(wxWindow& window, wxMenu& menu, const wxPoint& where);

using PopupMenuShower = std::function<void(wxWindow& window, wxMenu& menu, const wxPoint& where)>;
// An empty shower restores the toolkit's popup.
void SetPopupMenuShower(PopupMenuShower shower);

}  // namespace Quillmar

#endif
