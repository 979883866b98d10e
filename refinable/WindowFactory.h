#ifndef QUILLMAR_REFINABLE_WINDOWFACTORY_H
#define QUILLMAR_REFINABLE_WINDOWFACTORY_H

#include <functional>
#include <string>

namespace Quillmar {

class OptimizationObj;
class RefinableObj;
class RefinablePar;
class RefObjOpt;
class ZAtom;

// The model's view of a window: an object window, a parameter or option field,
// or a registry window. The model holds these pointers and calls only these
// operations; the window library implements them. Nothing here names the toolkit.
class ModelWindow {
 public:
  virtual ~ModelWindow() = default;
  // Copy the model values the window shows into its own caches. May run on the
  // optimisation thread; the window pushes to its controls on the GUI thread.
  virtual void PullFromModel() = 0;
  // Enable or disable editing (start and end of a run). The window carries the
  // request to the GUI thread when it arrives from another thread.
  virtual void EnableFromModel(bool enable) = 0;
  // The model object is done with its window: destroy it. The window must not
  // call back the model's WXNotifyDelete from here.
  virtual void DestroyFromModel() = 0;
};

// The window that mirrors a registry: one child window per registered object.
class RegistryWindow : public ModelWindow {
 public:
  // Adds the window of a newly registered object.
  virtual void AddChild(ModelWindow* child) = 0;
  // Removes the window of an object that left the registry and destroys it;
  // the destroyed window tells its model object (WXNotifyDelete).
  virtual void RemoveChild(ModelWindow* child) = 0;
};

// The window of an optimiser: one row per refined object and per cost function,
// and the count of trials still to go, which a run refreshes as it proceeds.
class OptimizationWindow : public ModelWindow {
 public:
  virtual void AddObjectRow(RefinableObj& object) = 0;
  virtual void AddCostFunctionRow(RefinableObj& object, long functionId) = 0;
  // Called from the optimisation thread at every progress report.
  virtual void RefreshTrialCount() = 0;
};

// Installed by the window library at start-up. Without a factory every window
// pointer of the model stays null and every window call does nothing, so
// objects can be built, computed, optimised and saved without windows.
class WindowFactory {
 public:
  virtual ~WindowFactory() = default;
  // The window of a refinable object, of the class that suits the object.
  virtual ModelWindow* CreateObjectWindow(ModelWindow* parent, RefinableObj& object) = 0;
  virtual ModelWindow* CreateParField(ModelWindow* parent, RefinablePar& parameter) = 0;
  virtual ModelWindow* CreateOptionField(ModelWindow* parent, RefObjOpt& option) = 0;
  // The window calls notifyDelete when it dies before its registry (destroyed
  // with its parent window), so that the registry never keeps a dead pointer.
  virtual RegistryWindow* CreateRegistryWindow(ModelWindow* parent, const std::string& registryName,
                                               std::function<void()> notifyDelete) = 0;
  virtual OptimizationWindow* CreateOptimizationWindow(ModelWindow* parent, OptimizationObj& optimizer) = 0;
  // The row of one atom inside a Z-matrix molecule's window (a Z-atom is not a
  // refinable object). A library without such rows makes none.
  virtual ModelWindow* CreateZAtomRow(ModelWindow*, ZAtom&) { return nullptr; }
};

void InstallWindowFactory(WindowFactory* factory);
WindowFactory* GetWindowFactory();

}  // namespace Quillmar

#endif
