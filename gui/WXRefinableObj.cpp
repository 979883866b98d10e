/*
 * Links a refinable object to its window: the constructor builds the title, menu bar and option
 * fields, and the menu handlers change the object and then pull, so that the controls follow. A
 * pull reads the model and leads to PushToControls, directly or through the refresh event.
 * TryBefore screens commands ahead of the handlers while a run uses the object. mpRefinableObj
 * goes null when the object dies first, and the methods that use it later test for that.
 */
#include "gui/WXRefinableObj.h"

#include "gui/HandlerGuard.h"
#include "gui/WXFieldOption.h"
#include "gui/WXGlobalOptimRunThread.h"

namespace Quillmar {

// The menu bar pointer starts null because Layout tests it, and a layout may happen before the bar
// exists.
WXRefinableObj::WXRefinableObj(wxWindow* parent, RefinableObj* object)
    : WXCrystObj(parent, wxHORIZONTAL, true), mpMenuBar(nullptr), mpRefinableObj(object) {
  mpWXTitle->SetLabel(wxString::FromUTF8(object->GetClassName()));
  mpWXTitle->Layout();
  mpSizer->SetItemMinSize(mpWXTitle, mpWXTitle->GetSize());
  mpMenuBar = new WXCrystMenuBar(this, this);
  AddChildToColumn(mpMenuBar);
  for (long i = 0; i < object->GetNbOption(); ++i) {
    ModelWindow* field = object->GetOption(i).WXCreate(this);
    if (auto* option = dynamic_cast<WXCrystObjBasic*>(field)) AddChildToColumn(option);
  }
  Bind(wxEVT_MENU, &WXRefinableObj::OnMenuFixAll, this, ID_REFOBJ_MENU_PAR_FIXALL);
  Bind(wxEVT_MENU, &WXRefinableObj::OnMenuUnFixAll, this, ID_REFOBJ_MENU_PAR_UNFIXALL);
  Bind(wxEVT_MENU, &WXRefinableObj::OnMenuRandomize, this, ID_REFOBJ_MENU_PAR_RANDOMIZE);
  // The lambda calls OnRefreshEvent virtually, so a subclass's override receives the event.
  Bind(wxEVT_WXCRYST_REFRESH, [this](wxCommandEvent& event) { OnRefreshEvent(event); }, ID_WXOBJ_REFRESH);
  WXRefinableObj::PullFromModel();
  Layout();
}

WXRefinableObj::~WXRefinableObj() {
  // Skipped after DestroyFromModel, when there is no object left to tell.
  if (mpRefinableObj != nullptr) mpRefinableObj->WXNotifyDelete();
}

void WXRefinableObj::DestroyFromModel() {
  // The object is being destroyed: neither it nor its options may be told.
  mpRefinableObj = nullptr;
  for (unsigned long i = 0; i < mList.GetNb(); ++i)
    if (auto* option = dynamic_cast<WXFieldOption*>(mList.Get(i))) option->ForgetModel();
  WXCrystObj::DestroyFromModel();
}

void WXRefinableObj::AddParField(RefinablePar& par) {
  ModelWindow* field = par.WXCreate(this);
  if (auto* window = dynamic_cast<WXCrystObjBasic*>(field)) AddChildToColumn(window);
}

void WXRefinableObj::PullFromModel() {
  WXCrystObj::PullFromModel();
  PushNowOrPost();
}

void WXRefinableObj::PushToControls() {
  // Without an object the title keeps the last name it showed.
  if (mpRefinableObj != nullptr) mpWXTitle->SetValue(mpRefinableObj->GetName());
  mpWXTitle->PushToControls();
  WXCrystObj::PushToControls();
}

bool WXRefinableObj::NameEdited(int fieldId) {
  // The result says whether the field is the name field, not whether an object was renamed.
  if (fieldId != ID_WXOBJ_NAME) return false;
  if (mpRefinableObj != nullptr) mpRefinableObj->SetName(mpWXTitle->GetValue());
  return true;
}

void WXRefinableObj::OnRefreshEvent(wxCommandEvent&) {
  RunGuarded(this, [this] { PushToControls(); });
}

bool WXRefinableObj::Layout() {
  if (mpMenuBar != nullptr) {
    mpMenuBar->Layout();
    // The bar's size may have changed in its own layout, so the sizer must learn it before the
    // base class arranges the window.
    mpSizer->SetItemMinSize(mpMenuBar, mpMenuBar->GetSize());
  }
  return WXCrystObj::Layout();
}

bool WXRefinableObj::TryBefore(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  // The collapse button is let through, so a window can still be folded during a run.
  const bool command = type == wxEVT_MENU || (type == wxEVT_BUTTON && event.GetId() != ID_WXOBJ_COLLAPSE);
  if (command && mpRefinableObj != nullptr && IsGuiThread()) {
    bool refused = false;
    RunGuarded(this, [&] { refused = RefuseWhileARunUses(this, *mpRefinableObj); });
    // Returning true marks the event as processed, and wxWidgets then calls no handler for it.
    if (refused) return true;
  }
  return WXCrystObj::TryBefore(event);
}

void WXRefinableObj::OnMenuFixAll(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpRefinableObj == nullptr) return;
    mpRefinableObj->FixAllPar();
    PullFromModel();
  });
}

void WXRefinableObj::OnMenuUnFixAll(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpRefinableObj == nullptr) return;
    mpRefinableObj->UnFixAllPar();
    PullFromModel();
  });
}

void WXRefinableObj::OnMenuRandomize(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpRefinableObj == nullptr) return;
    mpRefinableObj->RandomizeConfiguration();
    // The qualified name calls the base class's Print even if the object's own class overrides it.
    mpRefinableObj->RefinableObj::Print();
    PullFromModel();
  });
}

}  // namespace Quillmar
