/*
 * Shows a March-Dollase texture as a registry window holding one row of parameter fields per
 * phase. The texture window creates these rows itself, both for the phases present at the start
 * and for each one added from the menu, and passes them to the registry window through its
 * RegistryWindow interface. A row finds its parameters in the texture by name, using the phase's
 * place in the registry, so a phase must be registered before its row is made.
 */
#include "gui/WXTextureMarchDollase.h"

#include <wx/scrolwin.h>

#include "gui/HandlerGuard.h"
#include "gui/WXParFieldLabel.h"

namespace Quillmar {

// ---- The texture ----------------------------------------------------------

WXTextureMarchDollase::WXTextureMarchDollase(wxWindow* parent, TextureMarchDollase* texture)
    : WXRefinableObj(parent, texture), mpTextureMarchDollase(texture) {
  mpMenuBar->AppendMenu("Phases", ID_TEXTURE_MENU_PHASES);
  mpMenuBar->AppendMenuItem(ID_TEXTURE_MENU_PHASES, ID_TEXTURE_MENU_ADDPHASE, "Add Phase");
  ObjRegistry<TexturePhaseMarchDollase>& phases = texture->GetPhaseRegistry();
  mpPhaseRegistryWindow = dynamic_cast<WXCrystObjBasic*>(phases.WXCreate(this));
  if (mpPhaseRegistryWindow != nullptr) {
    AddChildToColumn(mpPhaseRegistryWindow);
    // The phases make no window of their own: their rows are this window's.
    for (long i = 0; i < phases.GetNb(); ++i) AddPhaseRow(phases.GetObj(i));
  }
  Bind(wxEVT_MENU, &WXTextureMarchDollase::OnMenuAddPhase, this, ID_TEXTURE_MENU_ADDPHASE);
  Layout();
}

void WXTextureMarchDollase::DestroyFromModel() {
  // Cleared before the base destroys the window, so a menu event arriving late finds null and does
  // nothing.
  mpTextureMarchDollase = nullptr;
  WXRefinableObj::DestroyFromModel();
}

// The row is created as a child of the registry window, then handed over by AddChild so that it
// joins that window's sizer and list. Without a registry window no row is created.
void WXTextureMarchDollase::AddPhaseRow(TexturePhaseMarchDollase& phase) {
  auto* registry = dynamic_cast<RegistryWindow*>(mpPhaseRegistryWindow);
  if (registry == nullptr) return;
  registry->AddChild(new WXTexturePhaseMarchDollase(mpPhaseRegistryWindow, &phase, mpTextureMarchDollase));
}

void WXTextureMarchDollase::OnMenuAddPhase(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpTextureMarchDollase == nullptr) return;
    mpTextureMarchDollase->AddPhase(0, 1, 1, 0, 0);
    ObjRegistry<TexturePhaseMarchDollase>& phases = mpTextureMarchDollase->GetPhaseRegistry();
    // The new phase is taken from the end of the registry: with three phases after the addition,
    // it is index 2.
    AddPhaseRow(phases.GetObj(phases.GetNb() - 1));
    Layout();
  });
}

// ---- One texture phase ----------------------------------------------------

WXTexturePhaseMarchDollase::WXTexturePhaseMarchDollase(wxWindow* parent, TexturePhaseMarchDollase* phase,
                                                       TextureMarchDollase* texture)
    : WXCrystObjBasic(parent), mpSizer(new wxBoxSizer(wxHORIZONTAL)), mpTexturePhaseMarchDollase(phase) {
  SetSizer(mpSizer);
  texture->RefinableObj::Print();
  // The texture names the parameters of its n-th phase with the suffix n.
  const std::string n = std::to_string(texture->GetPhaseRegistry().Find(*phase));
  const std::pair<const char*, const char*> fields[] = {
      {"Fraction_", "fraction"}, {"MarchCoeff_", "March Coeff."}, {"H_", "H"}, {"K_", "K"}, {"L_", "L"}};
  // A parameter for which no field can be made is left out of the row, and the others still
  // appear.
  for (const auto& [name, label] : fields)
    if (WXCrystObjBasic* field = MakeLabelledParField(this, ParNamed(*texture, name + n), label)) {
      mpSizer->Add(field, 0);
      mList.Add(field);
    }
  PullFromModel();
  Layout();
}

WXTexturePhaseMarchDollase::~WXTexturePhaseMarchDollase() {
  // Runs only if the window dies before its phase, since DestroyFromModel clears the pointer.
  if (mpTexturePhaseMarchDollase != nullptr) mpTexturePhaseMarchDollase->WXNotifyDelete();
}

void WXTexturePhaseMarchDollase::DestroyFromModel() {
  mpTexturePhaseMarchDollase = nullptr;
  WXCrystObjBasic::DestroyFromModel();
}

// Works from the inside out: the children's sizes become minimums, the row is fitted to them, and
// the parent's sizer learns the result before the parent is laid out. A parent already being
// deleted is left alone.
bool WXTexturePhaseMarchDollase::Layout() {
  for (unsigned long i = 0; i < mList.GetNb(); ++i) {
    WXCrystObjBasic* child = mList.Get(i);
    mpSizer->SetItemMinSize(child, child->GetSize());
  }
  mpSizer->Fit(this);
  wxWindow* parent = GetParent();
  if (parent != nullptr && !parent->IsBeingDeleted()) {
    if (wxSizer* parentSizer = parent->GetSizer()) parentSizer->SetItemMinSize(this, GetSize());
    parent->Layout();
  }
  return wxWindow::Layout();
}

// The enclosing windows push the row when they push their children.
void WXTexturePhaseMarchDollase::PullFromModel() { mList.PullAll(); }

void WXTexturePhaseMarchDollase::PushToControls() { mList.PushAll(); }

}  // namespace Quillmar
