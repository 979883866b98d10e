#ifndef QUILLMAR_GUI_WXFIELDPARACCESS_H
#define QUILLMAR_GUI_WXFIELDPARACCESS_H

#include <functional>
#include <string>

#include "gui/WXFieldPar.h"

namespace Quillmar {

// A float of the model that is read and written through its owner's accessors
// rather than in place: the owner's setter keeps the clocks and counts that
// depend on the value (a maximum sin(theta)/lambda, a tube's line data).
class WXFieldParAccess : public WXFieldParBase {
 public:
  using Getter = std::function<float()>;
  using Setter = std::function<void(float)>;

  WXFieldParAccess(wxWindow* parent, const std::string& label, int fieldId, Getter get, Setter set, int width = 50)
      : WXFieldParBase(parent, label, fieldId, width), mGet(std::move(get)), mSet(std::move(set)) {
    mValue = mValueOld = mGet();
    PushToControls();
  }

  void PullFromModel() override {
    const float value = mGet();
    {
      std::lock_guard lock(mCacheMutex);
      if (value == mValue && !mNeedUpdateUI) return;
      if (value != mValue) mValueOld = mValue;
      mValue = value;
      mNeedUpdateUI = true;
    }
    if (IsGuiThread()) PushToControls();
  }

  void PushToControls() override {
    float value;
    {
      std::lock_guard lock(mCacheMutex);
      if (!mNeedUpdateUI) return;
      value = mValue;
      mNeedUpdateUI = false;
    }
    WriteOwnText(mpField, FormatFieldValue(value));
  }

  void RestorePrevious() override {
    float previous;
    {
      std::lock_guard lock(mCacheMutex);
      previous = mValueOld;
      mValue = mValueOld;
      mNeedUpdateUI = true;
    }
    mSet(previous);
    if (IsGuiThread()) PushToControls();
  }

  // GUI thread only: the setter runs outside the cache lock.
  void ParseInput() override {
    const float typed = ParseFloatInput(mpField->GetValue());
    {
      std::lock_guard lock(mCacheMutex);
      mValueOld = mGet();
    }
    mSet(typed);
  }

 private:
  Getter mGet;
  Setter mSet;
  float mValue = 0;
  float mValueOld = 0;
};

}  // namespace Quillmar

#endif
