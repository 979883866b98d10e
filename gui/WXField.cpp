#include "gui/WXField.h"

#include <wx/valtext.h>

#include <algorithm>
#include <set>

#include "gui/HandlerGuard.h"
#include "gui/WXCrystObj.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// The fields that carry a tooltip, so that the tooltip switch reaches them all.
std::set<WXField*>& FieldsWithToolTip() {
  // Built at first use, so a field can register whatever the start-up order of static objects.
  static std::set<WXField*> fields;
  return fields;
}
// The state last set by EnableToolTips, which also decides whether a text given later is shown at
// once.
bool gToolTipsEnabled = true;

// Every number field holds a short value such as this whole from the start,
// whatever the theme's font; a wider value widens the field when it is shown.
const wxString kWidestShortNumber = "-0.123456";
// Room for the caret after the last character, in pixels.
constexpr int kCaretRoom = 4;

}  // namespace

// ---- WXField --------------------------------------------------------------

WXField::WXField(wxWindow* parent, const std::string& label, int fieldId)
    : WXCrystObjBasic(parent), mpSizer(new wxBoxSizer(wxHORIZONTAL)), mId(fieldId) {
  SetSizer(mpSizer);
  mpLabel = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label));
  mpSizer->Add(mpLabel, 0, wxALIGN_CENTER_VERTICAL);
  // Mouse clicks on the label belong to the field (a right click opens a
  // parameter's limits menu).
  mpLabel->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
    // The copy is re-addressed to the field, so a handler bound there sees it as the field's own
    // event. If none takes it, the original goes on to the label's default handling.
    wxMouseEvent forwarded(event);
    forwarded.SetEventObject(this);
    forwarded.SetId(GetId());
    if (!GetEventHandler()->ProcessEvent(forwarded)) event.Skip();
  });
  // Both bindings use the id that MakeTextControl gives its controls, so a subclass needs no
  // binding of its own for typing and Enter.
  Bind(wxEVT_TEXT, &WXField::OnTextChanged, this, ID_WXFIELD);
  Bind(wxEVT_TEXT_ENTER, &WXField::OnTextEnter, this, ID_WXFIELD);
}

WXField::~WXField() {
  // The tooltip set holds plain pointers, and EnableToolTips would call through a dead one if the
  // field stayed in it. Erasing a field that has no tooltip does nothing.
  ForgetPendingEdit(this);
  FieldsWithToolTip().erase(this);
}

void WXField::SetLabel(const wxString& label) {
  mpLabel->SetLabel(label);
  // The sizer gets the label's new best size before the layout, so the row is measured for the new
  // text and not the former one.
  mpSizer->SetItemMinSize(mpLabel, mpLabel->GetBestSize());
  Layout();
}

bool WXField::Layout() {
  // Sized first, then the controls placed within the new size.
  mpSizer->Fit(this);
  return wxWindow::Layout();
}

bool WXField::SetForegroundColour(const wxColour& colour) {
  mpLabel->SetForegroundColour(colour);
  return WXCrystObjBasic::SetForegroundColour(colour);
}

void WXField::SetFieldToolTip(const wxString& text) {
  mToolTipText = text;
  FieldsWithToolTip().insert(this);
  // The text is stored and the field registered before this test, so a tooltip given while the
  // switch is off appears when it is turned on.
  if (!gToolTipsEnabled) return;
  SetToolTip(text);
  mpLabel->SetToolTip(text);
}

void WXField::EnableToolTips(bool enable) {
  gToolTipsEnabled = enable;
  for (WXField* field : FieldsWithToolTip()) {
    if (enable) {
      field->SetToolTip(field->mToolTipText);
      field->mpLabel->SetToolTip(field->mToolTipText);
    } else {
      field->UnsetToolTip();
      field->mpLabel->UnsetToolTip();
    }
  }
}

wxTextCtrl* WXField::MakeTextControl(int width, TextKind kind) {
  long style = kind == TextKind::kReadOnly ? wxTE_READONLY : wxTE_PROCESS_ENTER;
  wxTextCtrl* control = nullptr;
  if (kind == TextKind::kReadOnly) {
    control = new wxTextCtrl(this, ID_WXFIELD, "", wxDefaultPosition, wxDefaultSize, style);
  } else {
    const wxTextValidator validator(kind == TextKind::kAscii ? wxFILTER_ASCII : wxFILTER_NUMERIC);
    control = new wxTextCtrl(this, ID_WXFIELD, "", wxDefaultPosition, wxSize(width, -1), style, validator);
    // The widths of the windows are those of their text: GTK 3 pads an entry
    // by a dozen pixels or more each side, which would leave a 50-pixel number
    // field four digits and a space-group field "P n m". The height is fixed
    // here as well, to the one every control has when it is made: the best
    // size the toolkit reckons for an entry grows by a dozen pixels once GTK
    // has placed it (it adds the offsets of the placed text), so a field grown
    // later to show a wider value would stand taller than the rest of its row.
    const int height = control->GetBestSize().GetHeight();
    control->SetMinSize(wxSize(control->GetSizeFromTextSize(width).GetWidth(), height));
    if (kind == TextKind::kNumeric) {
      mpNumberControl = control;
      WidenControlFor(control, kWidestShortNumber);
    }
  }
  AddToRow(control);
  return control;
}

void WXField::SetTextWidth(int width) {
  if (mpNumberControl == nullptr) return;
  SetMinWidthOf(mpNumberControl, mpNumberControl->GetSizeFromTextSize(width).GetWidth());
  WidenControlFor(mpNumberControl, kWidestShortNumber);
  WidenControlFor(mpNumberControl, mpNumberControl->GetValue());
  Layout();
}

bool WXField::WidenControlFor(wxTextCtrl* control, const wxString& text) {
  // The caret stands after the last character: a few pixels more.
  const int textWidth = control->GetTextExtent(text).GetWidth() + kCaretRoom;
  const int needed = control->GetSizeFromTextSize(textWidth).GetWidth();
  if (needed <= control->GetMinSize().GetWidth()) return false;
  SetMinWidthOf(control, needed);
  return true;
}

void WXField::SetMinWidthOf(wxTextCtrl* control, int width) {
  control->SetMinSize(wxSize(width, control->GetMinSize().GetHeight()));
  mpSizer->SetItemMinSize(control, control->GetMinSize());
  InvalidateBestSize();
}

void WXField::FitControlToText(wxTextCtrl* control, const wxString& text) {
  if (!WidenControlFor(control, text)) return;
  Layout();
  AskRoomAround();
}

void WXField::AskRoomAround() {
  wxWindow* child = this;
  for (wxWindow* parent = GetParent(); parent != nullptr && !parent->IsBeingDeleted();
       child = parent, parent = parent->GetParent()) {
    if (auto* objectWindow = dynamic_cast<WXCrystObj*>(parent)) {
      objectWindow->AskLayout();
      return;
    }
    // A plain row of fields (a radiation's) fits around them.
    if (wxSizer* row = parent->GetSizer()) {
      row->SetItemMinSize(child, child->GetSize());
      parent->InvalidateBestSize();
      row->Fit(parent);
    }
  }
}

void WXField::AddToRow(wxWindow* control) { mpSizer->Add(control, 0, wxALIGN_CENTER_VERTICAL); }

void WXField::WriteOwnText(wxTextCtrl* control, const wxString& text) {
  mIsSelfUpdating = true;
  control->ChangeValue(text);
  mIsSelfUpdating = false;
  if (control == mpNumberControl) FitControlToText(control, text);
}

void WXField::TellNotANumber(const wxString& typed, const wxString& kept) const {
  wxString label = mpLabel->GetLabel();
  label.Trim(true).Trim(false);
  if (!label.empty()) label += " ";
  UserMessageHook((label + "\"" + typed + "\" is not a number: the value stays " + kept).utf8_string());
}

void WXField::TellRefused(const std::string& reason) { ShowErrorBox(this, reason); }

void WXField::OnTextChanged(wxCommandEvent&) {
  if (mIsSelfUpdating) return;
  RunGuarded(this, [this] { BecomePendingEdit(this); });
}

void WXField::OnTextEnter(wxCommandEvent&) {
  RunGuarded(this, [] { CommitPendingEdit(); });
}

// ---- WXFieldText ----------------------------------------------------------

WXFieldText::WXFieldText(wxWindow* parent, const std::string& label, int fieldId, int width, bool editable)
    : WXField(parent, label, fieldId) {
  mpField = MakeTextControl(width, editable ? TextKind::kAscii : TextKind::kReadOnly);
}

void WXFieldText::PushToControls() {
  std::string text;
  {
    // The text is copied and the flag cleared under one lock. A value set after that raises the
    // flag again and waits for the next push.
    std::lock_guard lock(mCacheMutex);
    if (!mNeedUpdateUI) return;
    text = mValue;
    mNeedUpdateUI = false;
  }
  WriteOwnText(mpField, wxString::FromUTF8(text));
}

void WXFieldText::RestorePrevious() {
  std::lock_guard lock(mCacheMutex);
  mValue = mValueOld;
  mNeedUpdateUI = true;
}

void WXFieldText::SetValue(const std::string& text) {
  std::lock_guard lock(mCacheMutex);
  // An equal text leaves the flag alone, so the control is not rewritten for nothing.
  if (text == mValue) return;
  mValue = text;
  mNeedUpdateUI = true;
}

std::string WXFieldText::GetValue() const {
  std::lock_guard lock(mCacheMutex);
  return mValue;
}

std::string WXFieldText::TakeControlText() {
  const std::string text = mpField->GetValue().utf8_string();
  std::lock_guard lock(mCacheMutex);
  // The update flag is not raised, since the control already shows this text.
  mValueOld = mValue;
  mValue = text;
  return text;
}

// ---- WXFieldString --------------------------------------------------------

WXFieldString::WXFieldString(wxWindow* parent, std::string& model, int fieldId, int width, bool editable)
    : WXFieldText(parent, "", fieldId, width, editable), mpModel(&model) {
  mValue = model;
  mValueOld = model;
  WriteOwnText(mpField, wxString::FromUTF8(mValue));
  Layout();
}

void WXFieldString::PullFromModel() {
  {
    std::lock_guard lock(mCacheMutex);
    if (*mpModel == mValue) return;
    mValueOld = mValue;
    mValue = *mpModel;
    mNeedUpdateUI = true;
  }
  // The lock has ended by now, because the push takes the mutex again. On another thread the flag
  // stays set until a later push.
  if (IsGuiThread()) PushToControls();
}

// Model and cache receive the same text, so the next pull finds no difference unless the model has
// changed since.
void WXFieldString::CommitInput() { *mpModel = TakeControlText(); }

// ---- WXFieldName ----------------------------------------------------------

WXFieldName::WXFieldName(wxWindow* parent, const std::string& label, WXCrystObj* owner, int fieldId, int width,
                         bool editable)
    : WXFieldText(parent, label, fieldId, width, editable), mpOwner(owner) {
  Layout();
}

void WXFieldName::CommitInput() {
  // The cache is filled first, so the owner can read the new name with GetValue when it is told.
  TakeControlText();
  mpOwner->NameEdited(mId);
}

// ---- WXFieldChoice --------------------------------------------------------

WXFieldChoice::WXFieldChoice(wxWindow* parent, int fieldId, const std::string& label, int width)
    : WXField(parent, label, fieldId) {
  mpButton = new wxButton(this, fieldId, wxString::FromUTF8(label), wxDefaultPosition, wxSize(width, -1));
  AddToRow(mpButton);
  Layout();
}

bool WXFieldChoice::Layout() {
  // The button's present size becomes its minimum, so the fit in the base Layout cannot shrink it
  // below that.
  mpSizer->SetItemMinSize(mpButton, mpButton->GetSize());
  return WXField::Layout();
}

void WXFieldChoice::SetValue(const std::string& text) { mpButton->SetLabel(wxString::FromUTF8(text)); }

}  // namespace Quillmar
