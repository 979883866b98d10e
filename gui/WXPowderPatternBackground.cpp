/*
 * Adds to the general object window a green title and an Import menu that loads a background from
 * a file the user picks.
 */
#include "gui/WXPowderPatternBackground.h"

#include "gui/HandlerGuard.h"
#include "gui/WXDataDialogs.h"

namespace Quillmar {

WXPowderPatternBackground::WXPowderPatternBackground(wxWindow* parent, PowderPatternBackground* background)
    : WXRefinableObj(parent, background), mpBackground(background) {
  mpWXTitle->SetForegroundColour(wxColour(0, 255, 0));
  mpMenuBar->AppendMenu("Object", ID_POWDERBACKGROUND_MENU_OBJECT);
  mpMenuBar->AppendMenuItem(ID_POWDERBACKGROUND_MENU_OBJECT, ID_POWDERBACKGROUND_MENU_IMPORT, "Import");
  Bind(wxEVT_MENU, &WXPowderPatternBackground::OnMenuImport, this, ID_POWDERBACKGROUND_MENU_IMPORT);
  Layout();
}

// The pointer is cleared first, so a later import finds no background and stops.
void WXPowderPatternBackground::DestroyFromModel() {
  mpBackground = nullptr;
  WXRefinableObj::DestroyFromModel();
}

void WXPowderPatternBackground::OnMenuImport(wxCommandEvent&) {
  RunGuarded(this, [this] {
    const auto path = AskFileToOpen(this, "Choose background file with 2Theta Ibackgd", "*.*");
    // Tested after the dialog, because the background may go away while it is open; a cancelled
    // dialog gives no path.
    if (!path || mpBackground == nullptr) return;
    RunImport(this, *path, [&] { mpBackground->ImportUserBackground(*path); });
  });
}

}  // namespace Quillmar
