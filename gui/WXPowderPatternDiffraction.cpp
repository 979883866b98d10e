/*
 * Builds the controls for one phase on top of the WXRefinableObj window and carries edits to the
 * model. The constructor makes all controls, then sets mIsBuilt and pulls, so PushToControls fills
 * in the crystal name only once its field exists. Choosing a crystal or saving the listing opens a
 * dialog first, then acts on the phase through mpPowderPatternDiffraction, which is null once the
 * model is destroyed.
 */
#include "gui/WXPowderPatternDiffraction.h"

#include <fstream>
#include <locale>

#include "crystal/Crystal.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/HandlerGuard.h"
#include "gui/WXDataDialogs.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXParFieldLabel.h"
#include "gui/WXTextureMarchDollase.h"

namespace Quillmar {

WXPowderPatternDiffraction::WXPowderPatternDiffraction(wxWindow* parent, PowderPatternDiffraction* phase)
    : WXRefinableObj(parent, phase), mpPowderPatternDiffraction(phase) {
  mpWXTitle->SetForegroundColour(wxColour(0, 255, 0));
  mpMenuBar->AppendMenu("Object", ID_POWDERDIFF_MENU_OBJECT);
  mpMenuBar->AppendMenuItem(ID_POWDERDIFF_MENU_OBJECT, ID_POWDERDIFF_MENU_SAVEHKLFCALC, "Save HKL Fcalc");
  mpFieldCrystal = new WXFieldChoice(this, ID_POWDERDIFF_CRYSTAL, "Crystal:", 300);
  AddChildToColumn(mpFieldCrystal);
  auto* profile = new wxBoxSizer(wxHORIZONTAL);
  mpSizer->Add(profile);
  // These fields share one horizontal row instead of going through AddChildToColumn, so each is
  // added by hand to both the row's sizer and mList. A parameter that yields no field is skipped.
  for (const auto& [name, width] : {std::pair{"U", 90}, {"V", 90}, {"W", 90}, {"Eta0", 50}, {"Eta1", 50}})
    if (WXCrystObjBasic* field = MakeLabelledParField(this, ParNamed(*phase, name), std::string(name) + ":", width)) {
      profile->Add(field);
      mList.Add(field);
    }
  AddParField(ParNamed(*phase, "Global Biso"));
  AddChildToColumn(new WXTextureMarchDollase(this, &phase->GetTexture()));
  Bind(wxEVT_BUTTON, &WXPowderPatternDiffraction::OnChangeCrystal, this, ID_POWDERDIFF_CRYSTAL);
  Bind(wxEVT_MENU, &WXPowderPatternDiffraction::OnMenuSaveHKLFcalc, this, ID_POWDERDIFF_MENU_SAVEHKLFCALC);
  mIsBuilt = true;
  PullFromModel();
  Layout();
}

void WXPowderPatternDiffraction::DestroyFromModel() {
  // Cleared before the base class tears down, so a later push or handler finds null and leaves the
  // phase alone.
  mpPowderPatternDiffraction = nullptr;
  WXRefinableObj::DestroyFromModel();
}

void WXPowderPatternDiffraction::PushToControls() {
  if (mIsBuilt && mpPowderPatternDiffraction != nullptr && mpPowderPatternDiffraction->HasCrystal())
    mpFieldCrystal->SetValue(mpPowderPatternDiffraction->GetCrystal().GetName());
  WXRefinableObj::PushToControls();
}

void WXPowderPatternDiffraction::OnChangeCrystal(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    int choice = 0;
    Crystal* crystal = ChooseFromRegistry(*gCrystalRegistry, this, "Choose a Crystal Structure:", choice);
    // The phase is tested after the dialog, since DestroyFromModel may have cleared the pointer
    // while the dialog was open.
    if (crystal == nullptr || mpPowderPatternDiffraction == nullptr) return;
    // The phase would then read a crystal that a run is moving.
    if (RefuseWhileARunUses(this, *crystal)) return;
    mpPowderPatternDiffraction->SetCrystal(*crystal);
    PullFromModel();
  });
}

void WXPowderPatternDiffraction::OnMenuSaveHKLFcalc(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    const auto path = AskFileToSave(this, "Choose a file to save to", "*.txt");
    if (!path || mpPowderPatternDiffraction == nullptr) return;
    std::ofstream out(*path);
    if (!out) return;
    // A new stream takes the global locale, which may write decimal commas; the classic one keeps
    // the decimal point.
    out.imbue(std::locale::classic());
    mpPowderPatternDiffraction->PrintFhklCalc(out);
  });
}

}  // namespace Quillmar
