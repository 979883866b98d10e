#include "gui/WXCrystObj.h"

#include <wx/scrolwin.h>

#include "gui/HandlerGuard.h"

namespace Quillmar {

WXCrystObj::WXCrystObj(wxWindow* parent, int topSizerOrientation, bool hasName)
    : WXCrystObjBasic(parent), mpTopSizer(new wxBoxSizer(topSizerOrientation)), mpSizer(new wxBoxSizer(wxVERTICAL)) {
  SetSizer(mpTopSizer);
  // As small as the theme lets a button with its label be (a fixed 14 x 14
  // leaves GTK 3 no room for the label: it draws an empty box and complains).
  mpCollapseButton = new wxButton(this, ID_WXOBJ_COLLAPSE, "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  mpTopSizer->Add(mpCollapseButton, 0);
  mpTopSizer->Add(mpSizer);
  Bind(wxEVT_BUTTON, &WXCrystObj::OnCollapseButton, this, ID_WXOBJ_COLLAPSE);
  if (hasName) {
    mpWXTitle = new WXFieldName(this, "name:", this, ID_WXOBJ_NAME, 200, true);
    mpSizer->Add(mpWXTitle, 0);
  }
  Layout();
}

void WXCrystObj::AddChildToColumn(WXCrystObjBasic* child) {
  mpSizer->Add(child, 0);
  mList.Add(child);
}

void WXCrystObj::PullFromModel() { mList.PullAll(); }

void WXCrystObj::PushToControls() {
  if (mpWXTitle != nullptr) mpWXTitle->PushToControls();
  mList.PushAll();
}

bool WXCrystObj::Layout() {
  if (mIsLayingOut) return true;
  mIsLayingOut = true;
  if (mpWXTitle != nullptr) {
    mpWXTitle->Layout();
    mpSizer->SetItemMinSize(mpWXTitle, mpWXTitle->GetSize());
  }
  for (unsigned long i = 0; i < mList.GetNb(); ++i) {
    WXCrystObjBasic* child = mList.Get(i);
    mpSizer->SetItemMinSize(child, child->GetSize());
  }
  mpTopSizer->Fit(this);
  wxWindow::Layout();
  wxWindow* parent = GetParent();
  if (parent != nullptr && !parent->IsBeingDeleted()) {
    if (wxSizer* parentSizer = parent->GetSizer()) {
      parentSizer->SetItemMinSize(this, GetSize());
      // A scrolled page keeps its size and scrolls over what it holds.
      if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(parent))
        scrolled->FitInside();
      else
        parentSizer->Fit(parent);
    }
  }
  PushToControls();
  if (parent != nullptr && !parent->IsBeingDeleted()) parent->Layout();
  const bool done = wxWindow::Layout();
  mIsLayingOut = false;
  return done;
}

void WXCrystObj::AskLayout() {
  if (mIsLayoutAsked) return;
  mIsLayoutAsked = true;
  CallAfter([this] {
    mIsLayoutAsked = false;
    RunGuarded(this, [this] { Layout(); });
  });
}

void WXCrystObj::OnCollapseButton(wxCommandEvent&) {
  // Windows are never collapsed.
}

}  // namespace Quillmar
