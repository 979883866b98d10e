#ifndef QUILLMAR_GUI_WXFIELD_H
#define QUILLMAR_GUI_WXFIELD_H

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "gui/WXCrystObjBasic.h"

namespace Quillmar {

class WXCrystObj;

// Control ids inside a field.
constexpr int ID_WXFIELD = 3;

// One line that shows one model value: a label, then one or two controls in a
// row. A text change makes the field the pending edit; Enter, or a committing
// handler, writes it back to the model.
class WXField : public WXCrystObjBasic {
 public:
  WXField(wxWindow* parent, const std::string& label, int fieldId);
  ~WXField() override;

  // The value held before the last change goes back into the cache (and, for
  // the numeric fields, into the model).
  virtual void RestorePrevious() = 0;
  // Reads the control and writes the value to its destination (GUI thread).
  virtual void CommitInput() = 0;

  void SetLabel(const wxString& label) override;
  // A number field's text is at least this many pixels wide (more when the
  // value it shows needs it).
  void SetTextWidth(int width);
  bool Layout() override;
  bool SetForegroundColour(const wxColour& colour) override;
  int GetFieldId() const { return mId; }

  // Tooltips: GTK 3 ignores the toolkit's global switch, so the tooltips of
  // every field that has one are set or removed one by one.
  void SetFieldToolTip(const wxString& text);
  static void EnableToolTips(bool enable);

 protected:
  // A one-line text control with id 3: editable ones raise Enter, read-only
  // ones are read-only; the validator filters ASCII or numeric characters.
  enum class TextKind { kAscii, kNumeric, kReadOnly };
  wxTextCtrl* MakeTextControl(int width, TextKind kind);
  // The row's controls after the label: proportion 0, centred, no border.
  void AddToRow(wxWindow* control);
  // Writes the control without the write making this field the pending edit.
  void WriteOwnText(wxTextCtrl* control, const wxString& text);
  // The user typed something that is not a number: said in the status bar
  // (the library's message hook), with the value the field shows again.
  void TellNotANumber(const wxString& typed, const wxString& kept) const;
  // A typed value the field refuses: said in a message box over the field.
  void TellRefused(const std::string& reason);

  wxBoxSizer* mpSizer;
  wxStaticText* mpLabel;
  int mId;

 private:
  void OnTextChanged(wxCommandEvent& event);
  void OnTextEnter(wxCommandEvent& event);

  // Number controls are as wide as the widest value they have shown: a value
  // cut at the edge ("10000000(" for 100000000) reads as another number.
  void FitControlToText(wxTextCtrl* control, const wxString& text);
  // Only the control's minimum width; true when it grew.
  bool WidenControlFor(wxTextCtrl* control, const wxString& text);
  // A new minimum width for a text control of the field; its height stays.
  void SetMinWidthOf(wxTextCtrl* control, int width);
  // The windows around the field make room for its new width.
  void AskRoomAround();

  bool mIsSelfUpdating = false;
  wxString mToolTipText;
  wxTextCtrl* mpNumberControl = nullptr;
};

// What the string and name fields share: a cached text shown in one ASCII text
// control, and the text it replaced.
class WXFieldText : public WXField {
 public:
  WXFieldText(wxWindow* parent, const std::string& label, int fieldId, int width, bool editable);
  void PushToControls() override;
  void RestorePrevious() override;
  // Shows a text read elsewhere: pushed at the next push.
  void SetValue(const std::string& text);
  std::string GetValue() const;

 protected:
  // Takes the control's text into the cache, keeping the text it replaces.
  std::string TakeControlText();

  std::string mValue;
  wxTextCtrl* mpField;
  std::string mValueOld;
};

// A string of the model, edited in place.
class WXFieldString : public WXFieldText {
 public:
  WXFieldString(wxWindow* parent, std::string& model, int fieldId, int width, bool editable = true);
  void PullFromModel() override;
  void CommitInput() override;

 private:
  std::string* mpModel;
};

// A name chosen by the owner window: the owner reads the model and sets the
// value; a committed edit goes to the owner's NameEdited.
class WXFieldName : public WXFieldText {
 public:
  WXFieldName(wxWindow* parent, const std::string& label, WXCrystObj* owner, int fieldId, int width,
              bool editable = true);
  void PullFromModel() override {}
  void CommitInput() override;

 private:
  WXCrystObj* mpOwner;
};

// A button showing the name of a chosen object; the owner handles the click
// (the button's id is the field id).
class WXFieldChoice : public WXField {
 public:
  WXFieldChoice(wxWindow* parent, int fieldId, const std::string& label, int width);
  void PullFromModel() override {}
  void PushToControls() override {}
  void RestorePrevious() override {}
  void CommitInput() override {}
  bool Layout() override;
  void SetValue(const std::string& text);

 private:
  wxButton* mpButton;
};

}  // namespace Quillmar

#endif
