#ifndef QUILLMAR_TESTS_FAKEWINDOWS_H
#define QUILLMAR_TESTS_FAKEWINDOWS_H

// A window factory that makes no real windows: each "window" only records what
// the model asked of it, so tests can check the model's side of the seam.
#include <functional>
#include <string>
#include <vector>

#include "crystal/ZScatterer.h"
#include "optim/OptimizationObj.h"
#include "refinable/RefObjOpt.h"
#include "refinable/RefinableObj.h"
#include "refinable/RefinablePar.h"
#include "refinable/WindowFactory.h"

namespace fake {

// What every fake window shares, whatever model interface it shows: the log, its
// label, the child windows it owns and the call that tells its model it is gone.
class WindowNode {
 public:
  WindowNode(std::vector<std::string>& log, std::string label, std::function<void()> notifyModel)
      : mLog(log), mLabel(std::move(label)), mNotifyModel(std::move(notifyModel)) {}
  virtual ~WindowNode() = default;
  const std::string& Label() const { return mLabel; }

  // Destroyed with its parent window: tells its model, as the real windows do.
  void DestroyAsChild() {
    if (mNotifyModel) mNotifyModel();
    for (WindowNode* child : mChildren) child->DestroyAsChild();
    delete this;
  }

 protected:
  // Like a real window, it takes its child windows with it.
  void DestroyTree() {
    mLog.push_back("destroy " + mLabel);
    for (WindowNode* child : mChildren) child->DestroyAsChild();
    delete this;
  }

  std::vector<WindowNode*> mChildren;
  std::vector<std::string>& mLog;
  std::string mLabel;
  std::function<void()> mNotifyModel;
};

// The operations every model-side window interface has, logged.
template <class Interface>
class LoggingWindow : public Interface, public WindowNode {
 public:
  using WindowNode::WindowNode;
  void PullFromModel() override { mLog.push_back("pull " + mLabel); }
  void EnableFromModel(bool enable) override { mLog.push_back((enable ? "enable " : "disable ") + mLabel); }
  void DestroyFromModel() override { DestroyTree(); }
};

class Window : public LoggingWindow<Quillmar::RegistryWindow> {
 public:
  using LoggingWindow::LoggingWindow;
  void AddChild(Quillmar::ModelWindow* child) override {
    auto* window = dynamic_cast<WindowNode*>(child);
    mChildren.push_back(window);
    mLog.push_back("add to " + mLabel + ": " + window->Label());
  }
  // A registry window destroys the window it removes, and the destroyed window
  // tells its model, as the real windows do.
  void RemoveChild(Quillmar::ModelWindow* child) override {
    auto* window = dynamic_cast<WindowNode*>(child);
    mLog.push_back("remove from " + mLabel + ": " + window->Label());
    std::erase(mChildren, window);
    window->DestroyAsChild();
  }
};

class OptimizerWindow : public LoggingWindow<Quillmar::OptimizationWindow> {
 public:
  using LoggingWindow::LoggingWindow;
  void AddObjectRow(Quillmar::RefinableObj& object) override {
    mLog.push_back("add object row to " + mLabel + ": " + object.GetName());
  }
  void AddCostFunctionRow(Quillmar::RefinableObj& object, long functionId) override {
    mLog.push_back("add cost function row to " + mLabel + ": " + object.GetName() + " " + std::to_string(functionId));
  }
  void RefreshTrialCount() override { mLog.push_back("refresh trial count " + mLabel); }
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
  Quillmar::RegistryWindow* CreateRegistryWindow(Quillmar::ModelWindow*, const std::string& name,
                                                 std::function<void()> notifyDelete) override {
    log.push_back("create registry " + name);
    return new Window(log, "registry " + name, std::move(notifyDelete));
  }
  Quillmar::ModelWindow* CreateZAtomRow(Quillmar::ModelWindow*, Quillmar::ZAtom& atom) override {
    log.push_back("create row " + atom.GetName());
    return new Window(log, "row " + atom.GetName(), [&atom] { atom.WXNotifyDelete(); });
  }
  Quillmar::OptimizationWindow* CreateOptimizationWindow(Quillmar::ModelWindow*,
                                                         Quillmar::OptimizationObj& optimizer) override {
    log.push_back("create optimizer " + optimizer.GetName());
    return new OptimizerWindow(log, "optimizer " + optimizer.GetName(), [&optimizer] { optimizer.WXNotifyDelete(); });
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
