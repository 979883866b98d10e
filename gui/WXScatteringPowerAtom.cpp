/*
 * Shows an atomic scattering power with its symbol, its Biso parameter and a menu for the colour.
 * A symbol edit arrives in NameEdited, which runs Init on the power and then has to refresh the
 * Biso row, because Init rebuilds that parameter. Changes from the model come through
 * PushToControls, which sets the symbol and hands the row refresh to mFieldRefresh.
 */
#include "gui/WXScatteringPowerAtom.h"

#include <wx/textdlg.h>

#include <cstdio>

#include "gui/HandlerGuard.h"
#include "gui/WXFieldPar.h"

namespace Quillmar {

namespace {

// A text-entry dialog for one colour component, shown with "%g".
bool AskColourComponent(wxWindow* parent, const char* caption, const char* message, float current, float& value) {
  // Ample for %g, which prints at most six significant digits: 0.5 is offered as "0.5". On cancel
  // the result is false and value is not written.
  char text[32];
  std::snprintf(text, sizeof text, "%g", current);
  wxTextEntryDialog dialog(parent, message, caption, text, wxOK | wxCANCEL);
  if (dialog.ShowModal() != wxID_OK) return false;
  value = ParseFloatInput(dialog.GetValue());
  return true;
}

}  // namespace

WXScatteringPowerAtom::WXScatteringPowerAtom(wxWindow* parent, ScatteringPowerAtom* power)
    : WXRefinableObj(parent, power), mpScatteringPower(power) {
  mpWXTitle->SetForegroundColour(wxColour(0, 200, 0));
  mpMenuBar->AppendMenu("Colour", ID_SCATTPOWATOM_MENU_COLOUR);
  mpMenuBar->AppendMenuItem(ID_SCATTPOWATOM_MENU_COLOUR, ID_SCATTPOWATOM_MENU_COLOUR_SETRGB, "Set RGB Colour");
  Bind(wxEVT_MENU, &WXScatteringPowerAtom::OnMenuSetColour, this, ID_SCATTPOWATOM_MENU_COLOUR_SETRGB);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  mpSizer->Add(row, 0);
  // This window is passed as the owner, and the id lets NameEdited tell the symbol from the name.
  mpFieldSymbol = new WXFieldName(this, "Symbol:", this, ID_SCATTPOWATOM_SYMBOL, 50);
  row->Add(mpFieldSymbol, 0, wxALIGN_CENTER);
  mList.Add(mpFieldSymbol);
  // Init reloads the element and rebuilds the Biso parameter: it is looked up
  // anew at every refresh.
  mpBisoRow = std::make_unique<ParFieldRow>(*this, *row, mList);
  mpBisoRow->Add("Biso:", [this]() -> RefinablePar* {
    if (GetObject() == nullptr) return nullptr;
    for (long i = 0; i < mpScatteringPower->GetNbPar(); ++i)
      if (mpScatteringPower->GetPar(i).GetType() == gpRefParTypeScattPowTemperatureIso)
        return &mpScatteringPower->GetPar(i);
    return nullptr;
  });
  // From here PushToControls may use the symbol field and the Biso row, so both must exist first.
  mIsBuilt = true;
  WXRefinableObj::PullFromModel();
  Layout();
}

void WXScatteringPowerAtom::PushToControls() {
  if (mIsBuilt && GetObject() != nullptr) {
    mpFieldSymbol->SetValue(mpScatteringPower->GetSymbol());
    mFieldRefresh.Ask(*this, [this] {
      RunGuarded(this, [this] {
        if (GetObject() != nullptr && mpBisoRow->Refresh()) Layout();
      });
    });
  }
  WXRefinableObj::PushToControls();
}

// True means the edit was dealt with, which includes a symbol edit after the power has gone. The
// base class gets the first look, and an id neither knows gives false.
bool WXScatteringPowerAtom::NameEdited(int fieldId) {
  if (WXRefinableObj::NameEdited(fieldId)) return true;
  if (fieldId != ID_SCATTPOWATOM_SYMBOL) return false;
  if (GetObject() == nullptr) return true;
  const std::string symbol = mpFieldSymbol->GetValue();
  try {
    // Name and Biso are passed back unchanged, so only the element differs.
    mpScatteringPower->Init(mpScatteringPower->GetName(), symbol, mpScatteringPower->GetBiso());
  } catch (...) {
    // An unknown symbol leaves the power as it was, and the field shows it.
    mpFieldSymbol->SetValue(mpScatteringPower->GetSymbol());
    mpFieldSymbol->PushToControls();
    throw;
  }
  // Must come before the pull, or the field would still stand for the parameter that Init
  // replaced.
  mpBisoRow->Refresh();
  PullFromModel();
  Layout();
  return true;
}

// The colour is set only after all three answers, so cancelling at blue also discards the red and
// green already entered.
void WXScatteringPowerAtom::OnMenuSetColour(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (GetObject() == nullptr) return;
    const float* rgb = mpScatteringPower->GetColourRGB();
    float red = 0, green = 0, blue = 0;
    if (!AskColourComponent(this, "Red", "Enter Red component (0.<r<1.)", rgb[0], red)) return;
    if (!AskColourComponent(this, "Green", "Enter Green component (0.<g<1.)", rgb[1], green)) return;
    if (!AskColourComponent(this, "Blue", "Enter Blue component (0.<b<1.)", rgb[2], blue)) return;
    mpScatteringPower->SetColourRGB(red, green, blue);
  });
}

}  // namespace Quillmar
