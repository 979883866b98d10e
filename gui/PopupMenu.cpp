/*
 * Keeps one process-wide replacement for the toolkit's popup, created empty on first use, and
 * consults it at each request.
 */
#include "gui/PopupMenu.h"

namespace Quillmar {

namespace {
PopupMenuShower& Shower() {
  static PopupMenuShower shower;
  return shower;
}
}  // namespace

void ShowPopupMenu(wxWindow& window, wxMenu& menu, const wxPoint& where) {
  if (Shower()) {
    Shower()(window, menu, where);
    return;
  }
  window.PopupMenu(&menu, where);
}

void SetPopupMenuShower(PopupMenuShower shower) { Shower() = std::move(shower); }

}  // namespace Quillmar
