#ifndef QUILLMAR_GUI_WXOPTIMIZATIONOBJ_H
#define QUILLMAR_GUI_WXOPTIMIZATIONOBJ_H

#include "gui/WXCrystMenuBar.h"
#include "gui/WXCrystObj.h"
#include "optim/OptimizationObj.h"
#include "refinable/WindowFactory.h"

namespace Quillmar {

constexpr int ID_GLOBOPT_MENU_OBJECTS = 112;
constexpr int ID_GLOBOPT_MENU_OBJECTS_ADDOBJ = 113;
constexpr int ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC = 115;
constexpr int ID_GLOBOPT_MENU_OPT = 117;
constexpr int ID_GLOBOPT_MENU_OPT_RUN = 118;
constexpr int ID_GLOBOPT_MENU_OPT_STOP = 119;

// The window of an optimiser: its name in red, one row per refined object, one
// row per cost function with its current value and editable weight, and the
// menus that add objects and cost functions and start and stop a run.
//
// While a run of its optimiser is pending or going on, the window changes
// nothing of what the optimiser works on, and reads the model only on the run's
// thread: a pull on the GUI thread then only pushes what the run last pulled.
class WXOptimizationObj : public WXCrystObj, public OptimizationWindow {
 public:
  WXOptimizationObj(wxWindow* parent, OptimizationObj* optimizer);
  ~WXOptimizationObj() override;

  void PullFromModel() override;
  void PushToControls() override;
  bool NameEdited(int fieldId) override;
  virtual void OnMenuAddObject(wxCommandEvent& event);
  void AddObjectRow(RefinableObj& object) override;
  virtual void OnMenuAddCostFunction(wxCommandEvent& event);
  void AddCostFunctionRow(RefinableObj& object, long functionId) override;
  virtual void OnMenuRun(wxCommandEvent& event) = 0;
  virtual void OnMenuStop(wxCommandEvent& event);
  virtual OptimizationObj* GetOptimizer() { return mpOptimizer; }
  virtual const OptimizationObj* GetOptimizer() const { return mpOptimizer; }
  virtual void OnRefreshEvent(wxCommandEvent& event);
  // GUI thread, once a run of the optimiser has ended (also on an error).
  virtual void OnRunEnded() {}

  void EnableFromModel(bool enable) override { WXCrystObj::EnableFromModel(enable); }
  // The optimiser is being destroyed: its run ends first, and the window
  // forgets it.
  void DestroyFromModel() override;
  void RefreshTrialCount() override {}

  WXCrystMenuBar* GetMenuBar() const { return mpMenuBar; }

 protected:
  // True, after telling the user, when a run of this optimiser is pending or
  // going on: what the optimiser works on cannot change now.
  bool RefuseDuringRun(const std::string& what);
  // A message box with an exclamation mark over this window.
  void TellUser(const std::string& caption, const std::string& message);
  // Stops the optimiser's run and waits for its end, if there is one.
  void StopRunAndWaitForIt();
  // The same when the optimiser is being destroyed: the run's end must not
  // reach it any more.
  void StopRunForOptimizerEnd();
  // The placeholders of the event table: each calls the virtual handler, so that
  // a subclass's override runs.
  void RouteMenus();

  WXCrystMenuBar* mpMenuBar;
  OptimizationObj* mpOptimizer;

 private:
  // The first ten entries of the cost functions the refined objects offer.
  struct CostFunctionEntry {
    RefinableObj* object;
    unsigned int functionId;
  };
  std::vector<CostFunctionEntry> OfferedCostFunctions() const;
  void AddRow(WXCrystObjBasic* row);
  void AddObjectRowFor(const RefinableObj& object);
  void OnTopLevelClose(wxCloseEvent& event);
  // Whether a run uses the object of one of the cost functions (GUI thread).
  bool CostFunctionObjectInUse() const;
};

}  // namespace Quillmar

#endif
