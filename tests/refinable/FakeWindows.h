#ifndef QUILLMAR_TESTS_FAKEWINDOWS_H
#define QUILLMAR_TESTS_FAKEWINDOWS_H

// A window factory that makes no real windows: each "window" only records what
// the model asked of it, so tests can check the model's side of the seam.
#include <functional>
#include <string>
#include <vector>

#include "refinable/RefObjOpt.h"
#include "refinable/RefinableObj.h"
#include "refinable/RefinablePar.h"
#include "refinable/WindowFactory.h"

namespace fake {

class Window : public Quillmar::RegistryWindow {
 public:
  Window(std::vector<std::string>& log, std::string label, std::function<void()> notifyModel)
      : mLog(log), mLabel(std::move(label)), mNotifyModel(std::move(notifyModel)) {}
  void PullFromModel() override { mLog.push_back("pull " + mLabel); }
  void EnableFromModel(bool enable) override { mLog.push_back((enable ? "enable " : "disable ") + mLabel); }
  // Like a real window, it takes its child windows with it.
  void DestroyFromModel() override {
    mLog.push_back("destroy " + mLabel);
    for (Window* child : mChildren) child->DestroyAsChild();
    delete this;
  }
  void AddChild(Quillmar::ModelWindow* child) override {
    mChildren.push_back(static_cast<Window*>(child));
    mLog.push_back("add to " + mLabel + ": " + static_cast<Window*>(child)->mLabel);
  }
  // A registry window destroys the window it removes, and the destroyed window
  // tells its model, as the real windows do.
  void RemoveChild(Quillmar::ModelWindow* child) override {
    auto* window = static_cast<Window*>(child);
    mLog.push_back("remove from " + mLabel + ": " + window->mLabel);
    std::erase(mChildren, window);
    window->DestroyAsChild();
  }
  const std::string& Label() const { return mLabel; }

 private:
  void DestroyAsChild() {
    if (mNotifyModel) mNotifyModel();
    for (Window* child : mChildren) child->DestroyAsChild();
    delete this;
  }

  std::vector<Window*> mChildren;
  std::vector<std::string>& mLog;
  std::string mLabel;
  std::function<void()> mNotifyModel;
};

class Factory : public Quillmar::WindowFactory {
 public:
  std::vector<std::string> log;

  Quillmar::ModelWindow* CreateObjectWindow(Quillmar::ModelWindow*, Quillmar::RefinableObj& object) override {
    log.push_back("create object " + object.GetName());
    return new Window(log, object.GetName(), [&object] { object.WXNotifyDelete(); });
  }
  Quillmar::ModelWindow* CreateParField(Quillmar::ModelWindow*, Quillmar::RefinablePar& par) override {
    log.push_back("create field " + par.GetName());
    return new Window(log, "field " + par.GetName(), nullptr);
  }
  Quillmar::ModelWindow* CreateOptionField(Quillmar::ModelWindow*, Quillmar::RefObjOpt& option) override {
    log.push_back("create option " + option.GetName());
    return new Window(log, "option " + option.GetName(), [&option] { option.WXNotifyDelete(); });
  }
  Quillmar::RegistryWindow* CreateRegistryWindow(Quillmar::ModelWindow*, const std::string& name) override {
    log.push_back("create registry " + name);
    return new Window(log, "registry " + name, nullptr);
  }
};

// Installs a fresh fake factory for the life of a test, then removes it.
class ScopedFactory {
 public:
  ScopedFactory() { Quillmar::InstallWindowFactory(&factory); }
  ~ScopedFactory() { Quillmar::InstallWindowFactory(nullptr); }
  Factory factory;
};

}  // namespace fake

#endif
