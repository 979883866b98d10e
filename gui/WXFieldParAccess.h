#ifndef QUILLMAR_GUI_WXFIELDPARACCESS_H
#define QUILLMAR_GUI_WXFIELDPARACCESS_H

#include <functional>
#include <string>

#include "gui/WXFieldPar.h"

namespace Quillmar {

// The float a WXFieldParAccess edits in place, built before the field that
// binds to it.
struct WXFieldParAccessMirror {
  float mirror;
};

// A float of the model that is read and written through its owner's accessors
// rather than in place: the owner's setter keeps the clocks and counts that
// depend on the value (a maximum sin(theta)/lambda, a tube's line data). The
// field edits a mirror of the value, refreshed from the getter at every pull
// and handed to the setter at every commit.
class WXFieldParAccess : private WXFieldParAccessMirror, public WXFieldPar<float> {
 public:
  using Getter = std::function<float()>;
  using Setter = std::function<void(float)>;

  WXFieldParAccess(wxWindow* parent, const std::string& label, int fieldId, Getter get, Setter set, int width = 50)
      : WXFieldParAccessMirror{get()},
        WXFieldPar<float>(parent, label, fieldId, &mirror, width),
        mGet(std::move(get)),
        mSet(std::move(set)) {}

  void PullFromModel() override {
    mirror = mGet();
    WXFieldPar<float>::PullFromModel();
  }
  void RestorePrevious() override {
    WXFieldPar<float>::RestorePrevious();
    mSet(mirror);
  }
  // GUI thread only. Text that is not a number, or a refused value, reaches
  // no setter.
  void ParseInput() override {
    mirror = mGet();
    if (TakeTypedValue()) mSet(mirror);
  }

 private:
  Getter mGet;
  Setter mSet;
};

}  // namespace Quillmar

#endif
