/*
 * Shows one refinable parameter as a check box and a number, and carries edits of its value, fixed
 * state and limits back to it. Pulling copies the parameter into a cache under mCacheMutex, and
 * pushing writes the controls from that cache when mNeedUpdateUI is set. Typed values, toggles and
 * menu choices go straight to the parameter. Handlers test mpRefPar first where they use it,
 * because the parameter can disappear before the window does.
 */
#include "gui/WXFieldRefPar.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "gui/HandlerGuard.h"
#include "gui/PopupMenu.h"
#include "gui/WXFieldPar.h"

namespace Quillmar {

WXFieldRefPar::WXFieldRefPar(wxWindow* parent, const std::string& label, RefinablePar* par, int width)
    : WXField(parent, label, ID_WXFIELD_REFPAR), mpRefPar(par), mpPopUpMenu(new wxMenu("Refinable Parameter")) {
  mpButtonFix = new wxCheckBox(this, ID_REFPAR_FIXBUTTON, "");
  AddToRow(mpButtonFix);
  mpField = MakeTextControl(width, TextKind::kNumeric);
  mpPopUpMenu->Append(ID_REFPAR_POPUP_SET_LIMITS, "Set Limits", "");
  mpPopUpMenu->Append(ID_REFPAR_POPUP_REMOVE_LIMITS, "Remove Limits", "");
  SetFieldToolTip("right-click label to change limits");
  Bind(wxEVT_CHECKBOX, &WXFieldRefPar::OnToggleFix, this, ID_REFPAR_FIXBUTTON);
  Bind(wxEVT_RIGHT_DOWN, &WXFieldRefPar::OnRightDown, this);
  // The last two arguments are an id range, so both menu entries must keep consecutive ids (6 and
  // 7).
  Bind(wxEVT_MENU, &WXFieldRefPar::OnLimitsMenu, this, ID_REFPAR_POPUP_SET_LIMITS, ID_REFPAR_POPUP_REMOVE_LIMITS);
  Layout();
}

WXFieldRefPar::~WXFieldRefPar() {
  // After DestroyFromModel the pointer is null, so a parameter that is itself going away is not
  // called back.
  if (mpRefPar != nullptr) mpRefPar->WXNotifyDelete();
}

void WXFieldRefPar::DestroyFromModel() {
  // The parameter is going: it has already forgotten this field.
  mpRefPar = nullptr;
  WXField::DestroyFromModel();
}

void WXFieldRefPar::PullFromModel() {
  if (mpRefPar == nullptr) return;
  const float value = mpRefPar->GetDisplayValue();
  const bool free = !mpRefPar->IsFixed();
  std::lock_guard lock(mCacheMutex);
  // A change of the fixed state alone also needs a push, since the check box must follow it.
  if (value == mValue && free == mShownAsFree) return;
  mValueOld = mValue;
  mValue = value;
  mShownAsFree = free;
  mNeedUpdateUI = true;
}

void WXFieldRefPar::PushToControls() {
  if (mpRefPar == nullptr) return;
  float value;
  {
    std::lock_guard lock(mCacheMutex);
    if (!mNeedUpdateUI) return;
    value = mValue;
    mNeedUpdateUI = false;
  }
  if (IsShown() != mpRefPar->IsUsed()) {
    Show(mpRefPar->IsUsed());
    // The column closes or opens the gap once this push is over.
    CallAfter([this] {
      RunGuarded(this, [this] {
        if (GetParent() != nullptr) GetParent()->Layout();
      });
    });
  }
  WriteOwnText(mpField, FormatFieldValue(value));
  // The box is ticked for a free parameter, the inverse of IsFixed.
  mpButtonFix->SetValue(!mpRefPar->IsFixed());
}

void WXFieldRefPar::RestorePrevious() {
  std::lock_guard lock(mCacheMutex);
  mValue = mValueOld;
  mNeedUpdateUI = true;
}

void WXFieldRefPar::CommitInput() {
  if (mpRefPar == nullptr) return;
  const wxString typed = mpField->GetValue();
  const std::optional<float> read = ReadTypedFloat(typed);
  if (!read) {
    // The parameter keeps its value, and the field shows it again.
    {
      // The flag is set by hand because the model value has not changed: a pull would see no
      // difference and leave the rejected text in place.
      std::lock_guard lock(mCacheMutex);
      mValue = mpRefPar->GetDisplayValue();
      mNeedUpdateUI = true;
    }
    PushToControls();
    TellNotANumber(typed, FormatFieldValue(mpRefPar->GetDisplayValue()));
    return;
  }
  float value;
  {
    std::lock_guard lock(mCacheMutex);
    // The cache takes the typed number, not the one the parameter ends up with. If 12 is typed and
    // the parameter settles on 10, the next pull finds 10 against a cached 12 and refreshes the
    // text.
    mValueOld = mValue;
    mValue = *read;
    value = mValue;
  }
  // The parameter applies its limits or period; the next pull shows the result.
  mpRefPar->SetDisplayValue(value);
}

void WXFieldRefPar::OnToggleFix(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpRefPar == nullptr) return;
    mpRefPar->SetIsFixed(!mpButtonFix->GetValue());
    {
      std::lock_guard lock(mCacheMutex);
      // Recording the new state here keeps the next pull from taking the user's own click for a
      // change in the model.
      mShownAsFree = mpButtonFix->GetValue();
    }
    mpRefPar->Print();
  });
}

void WXFieldRefPar::OnRightDown(wxMouseEvent&) {
  RunGuarded(this, [this] { ShowPopupMenu(*this, *mpPopUpMenu, wxPoint(0, 0)); });
}

void WXFieldRefPar::OnLimitsMenu(wxCommandEvent& event) {
  RunGuarded(this, [this, &event] {
    if (mpRefPar == nullptr) return;
    if (event.GetId() == ID_REFPAR_POPUP_SET_LIMITS) {
      SetLimits();
      return;
    }
    mpRefPar->SetIsLimited(false);
    mpRefPar->Print();
  });
}

namespace {

// A number asked in a text-entry dialog; false when the user cancels.
bool AskNumber(wxWindow* parent, const wxString& message, const wxString& caption, float shown, float& answer) {
  wxTextEntryDialog dialog(parent, message, caption, FormatFieldValue(shown), wxOK | wxCANCEL);
  if (dialog.ShowModal() != wxID_OK) return false;
  // The lenient parser is used here, so "abc" is taken as 0 and "5 A" as 5.
  answer = ParseFloatInput(dialog.GetValue());
  return true;
}

}  // namespace

void WXFieldRefPar::SetLimits() {
  // Both answers stay in locals until the pair is accepted, so cancelling the second dialog leaves
  // the first limit unchanged too.
  float min = 0;
  float max = 0;
  if (!AskNumber(this, "Enter the minimum value", "Minimum", mpRefPar->GetDisplayMin(), min)) return;
  if (!AskNumber(this, "Enter the maximum value", "Maximum", mpRefPar->GetDisplayMax(), max)) return;
  // Equal limits are refused as well: 2 and 2 would leave the parameter no range to move in.
  if (!(max > min)) {
    wxMessageDialog box(this, "max <= min !!!", "Whooops", wxOK | wxICON_EXCLAMATION);
    box.ShowModal();
    return;
  }
  mpRefPar->SetDisplayMin(min);
  mpRefPar->SetDisplayMax(max);
  mpRefPar->SetIsLimited(true);
  mpRefPar->Print();
}

}  // namespace Quillmar
