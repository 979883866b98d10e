#ifndef QUILLMAR_GUI_WXFIELDPAR_H
#define QUILLMAR_GUI_WXFIELDPAR_H

#include <functional>
#include <optional>
#include <string>

#include "gui/WXField.h"

namespace Quillmar {

// Numbers typed by the user: the leading numeric part of the text counts
// (strtod; strtol in base 10 for counts), and a text without one gives 0. So
// does a number that is not finite or does not fit the type (1e999, nan): the
// model never receives a value it cannot hold.
float ParseFloatInput(const wxString& text);
long ParseLongInput(const wxString& text);
// A number typed into a field: the whole text (spaces around it aside) must be
// one number the type holds. "abc", "", "2,5", "1e999" and nan give nothing,
// and the field keeps the value it had.
std::optional<float> ReadTypedFloat(const wxString& text);
std::optional<long> ReadTypedLong(const wxString& text);
// "%f" for floats, "%ld" for longs.
wxString FormatFieldValue(float value);
wxString FormatFieldValue(long value);

// A numeric text field; its commit parses the text into the model.
class WXFieldParBase : public WXField {
 public:
  WXFieldParBase(wxWindow* parent, const std::string& label, int fieldId, int width);
  void CommitInput() override { ParseInput(); }
  virtual void ParseInput() = 0;

 protected:
  wxTextCtrl* mpField;
};

// A float or a long of the model, edited in place.
template <class T>
class WXFieldPar : public WXFieldParBase {
 public:
  WXFieldPar(wxWindow* parent, const std::string& label, int fieldId, T* value, int width = 50)
      : WXFieldParBase(parent, label, fieldId, width), mpValue(value), mValue(*value), mValueOld(*value) {
    PullFromModel();
  }

  void PullFromModel() override {
    {
      std::lock_guard lock(mCacheMutex);
      if (*mpValue == mValue) return;
      mValueOld = mValue;
      mValue = *mpValue;
      mNeedUpdateUI = true;
    }
    if (IsGuiThread()) PushToControls();
  }

  void PushToControls() override {
    T value;
    {
      std::lock_guard lock(mCacheMutex);
      if (!mNeedUpdateUI) return;
      value = mValue;
      mNeedUpdateUI = false;
    }
    WriteOwnText(mpField, FormatFieldValue(value));
  }

  void RestorePrevious() override {
    {
      std::lock_guard lock(mCacheMutex);
      *mpValue = mValueOld;
      mValue = mValueOld;
      mNeedUpdateUI = true;
    }
    if (IsGuiThread()) PushToControls();
  }

  void ParseInput() override { TakeTypedValue(); }

  // A value the field must not hand to the model (a limit that would empty a
  // data set, say) gets a message box with the refusal's text; an empty text
  // accepts the value.
  using Refusal = std::function<std::string(T value)>;
  void SetRefusal(Refusal refusal) { mRefusal = std::move(refusal); }

 protected:
  // Stores the typed value in the model value; false when the text is not a
  // number or the value is refused, and the field then shows the model value
  // again. The cache is left alone: the next pull finds the new model value
  // and shows it in the field's own format.
  bool TakeTypedValue() {
    const wxString typed = mpField->GetValue();
    const std::optional<T> value = Read(typed);
    if (!value) {
      ShowModelValueAgain();
      TellNotANumber(typed, FormatFieldValue(*mpValue));
      return false;
    }
    if (mRefusal) {
      if (const std::string refused = mRefusal(*value); !refused.empty()) {
        ShowModelValueAgain();
        TellRefused(refused);
        return false;
      }
    }
    std::lock_guard lock(mCacheMutex);
    mValueOld = *mpValue;
    *mpValue = *value;
    return true;
  }

 private:
  static std::optional<T> Read(const wxString& text);
  void ShowModelValueAgain() {
    {
      std::lock_guard lock(mCacheMutex);
      mValue = *mpValue;
      mNeedUpdateUI = true;
    }
    PushToControls();
  }

  T* mpValue;
  T mValue;
  T mValueOld;
  Refusal mRefusal;
};

template <>
inline std::optional<float> WXFieldPar<float>::Read(const wxString& text) {
  return ReadTypedFloat(text);
}
template <>
inline std::optional<long> WXFieldPar<long>::Read(const wxString& text) {
  return ReadTypedLong(text);
}

}  // namespace Quillmar

#endif
