#ifndef QUILLMAR_GUI_WXFIELDPAR_H
#define QUILLMAR_GUI_WXFIELDPAR_H

#include <string>

#include "gui/WXField.h"

namespace Quillmar {

// Numbers typed by the user: the leading numeric part of the text counts
// (strtod; strtol in base 10 for counts), and a text without one gives 0. So
// does a number that is not finite or does not fit the type (1e999, nan): the
// model never receives a value it cannot hold.
float ParseFloatInput(const wxString& text);
long ParseLongInput(const wxString& text);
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

  // The cache is left alone: the next pull finds the new model value and shows
  // it in the field's own format.
  void ParseInput() override {
    std::lock_guard lock(mCacheMutex);
    mValueOld = *mpValue;
    *mpValue = Parse(mpField->GetValue());
  }

 private:
  static T Parse(const wxString& text);

  T* mpValue;
  T mValue;
  T mValueOld;
};

template <>
inline float WXFieldPar<float>::Parse(const wxString& text) {
  return ParseFloatInput(text);
}
template <>
inline long WXFieldPar<long>::Parse(const wxString& text) {
  return ParseLongInput(text);
}

}  // namespace Quillmar

#endif
