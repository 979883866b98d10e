#ifndef QUILLMAR_GUI_WXWINDOWFACTORY_H
#define QUILLMAR_GUI_WXWINDOWFACTORY_H

#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <functional>
#include <map>
#include <string>

#include "gui/WXCrystObjBasic.h"
#include "refinable/WindowFactory.h"

namespace Quillmar {

// The window library's side of the model's window seam. Object windows are
// made by the maker registered for the object's class name; a class without
// one gets the generic refinable-object window. The windows of model classes
// register their makers here as they come.
class WXWindowFactory : public WindowFactory {
 public:
  using ObjectWindowMaker = std::function<WXCrystObjBasic*(wxWindow* parent, RefinableObj& object)>;
  using OptimizationWindowMaker = std::function<OptimizationWindow*(wxWindow* parent, OptimizationObj& optimizer)>;

  void SetObjectWindowMaker(const std::string& className, ObjectWindowMaker maker);
  void SetOptimizationWindowMaker(OptimizationWindowMaker maker);

  ModelWindow* CreateObjectWindow(ModelWindow* parent, RefinableObj& object) override;
  ModelWindow* CreateParField(ModelWindow* parent, RefinablePar& parameter) override;
  ModelWindow* CreateOptionField(ModelWindow* parent, RefObjOpt& option) override;
  RegistryWindow* CreateRegistryWindow(ModelWindow* parent, const std::string& registryName,
                                       std::function<void()> notifyDelete) override;
  OptimizationWindow* CreateOptimizationWindow(ModelWindow* parent, OptimizationObj& optimizer) override;

 private:
  std::map<std::string, ObjectWindowMaker> mObjectMakers;
  OptimizationWindowMaker mOptimizationMaker;
};

// The process's factory, installed into the model on the first call.
WXWindowFactory& InstallWXWindowFactory();
// Removes it again (before the toolkit shuts down).
void UninstallWXWindowFactory();

// The toolkit window behind a model-side window pointer.
wxWindow* AsWXWindow(ModelWindow* window);

// A scrolled page that can hold the window of a registry (the main window's
// notebook pages): the model sees it as the parent window it is given.
class WXRegistryPage : public wxScrolledWindow, public ModelWindow {
 public:
  explicit WXRegistryPage(wxWindow* parent);
  void PullFromModel() override {}
  void EnableFromModel(bool enable) override { Enable(enable); }
  void DestroyFromModel() override { Destroy(); }
  wxBoxSizer* GetPageSizer() const { return mpSizer; }
  // Puts the registry's window on the page, below what it already shows.
  // (For a model-side pointer, pass AsWXWindow of it.)
  void AddRegistryWindow(wxWindow* window);

 private:
  wxBoxSizer* mpSizer;
};

}  // namespace Quillmar

#endif
