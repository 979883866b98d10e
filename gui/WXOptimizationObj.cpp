/*
 * Builds the optimiser's window and turns its menu commands into calls on the optimiser, with the
 * handlers running inside RunGuarded. Before an object or a cost function is added, the pending
 * field edit is committed, and the addition is refused while this optimiser runs or another run
 * uses the object concerned. The optimiser pointer is cleared when the model side goes away, so
 * handlers test it first. Closing the top-level window, destroying this window and destroying the
 * optimiser each stop the run and wait for it before anything it still reaches disappears.
 */
#include "gui/WXOptimizationObj.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <iostream>

#include "gui/ChooseFromRegistry.h"
#include "gui/HandlerGuard.h"
#include "gui/WXCostFunction.h"
#include "gui/WXGlobalOptimRunThread.h"

namespace Quillmar {

namespace {
// The limit is for all refined objects together: if two objects offer 6 functions each, the list
// holds the 6 of the first and 4 of the second.
constexpr std::size_t kMaxCostFunctionEntries = 10;
}

// The optimiser must not be null here, although later methods accept a null mpOptimizer: its
// contents are read at once to make the first rows. What is added afterwards gets its row through
// AddObjectRow and AddCostFunctionRow.
WXOptimizationObj::WXOptimizationObj(wxWindow* parent, OptimizationObj* optimizer)
    : WXCrystObj(parent, wxHORIZONTAL, true), mpMenuBar(nullptr), mpOptimizer(optimizer) {
  mpWXTitle->SetForegroundColour(wxColour(255, 0, 0));
  mpWXTitle->SetLabel("Global Optimization:");
  mpMenuBar = new WXCrystMenuBar(this, this);
  AddChildToColumn(mpMenuBar);
  // A single ampersand would mark a keyboard mnemonic in a wx menu label; the doubled one shows as
  // "&".
  mpMenuBar->AppendMenu("Objects && Cost Functions", ID_GLOBOPT_MENU_OBJECTS);
  mpMenuBar->AppendMenuItem(ID_GLOBOPT_MENU_OBJECTS, ID_GLOBOPT_MENU_OBJECTS_ADDOBJ, "Add object to optimize");
  mpMenuBar->AppendMenuItem(ID_GLOBOPT_MENU_OBJECTS, ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC, "Add Cost Function");
  mpMenuBar->AppendMenu("Run/Stop", ID_GLOBOPT_MENU_OPT);
  mpMenuBar->AppendMenuItem(ID_GLOBOPT_MENU_OPT, ID_GLOBOPT_MENU_OPT_RUN, "Run Optimization");
  mpMenuBar->AppendMenuItem(ID_GLOBOPT_MENU_OPT, ID_GLOBOPT_MENU_OPT_STOP, "Stop Optimization");
  const ObjRegistry<RefinableObj>& refined = optimizer->GetRefinedObjRegistry();
  for (long i = 0; i < refined.GetNb(); ++i) AddObjectRowFor(refined.GetObj(i));
  // Each row receives the address of the optimiser's own weight, not a copy of it.
  for (unsigned long i = 0; i < optimizer->GetNbCostFunction(); ++i)
    AddRow(new WXCostFunction(this, &optimizer->GetCostFunctionObj(i), optimizer->GetCostFunctionId(i),
                              &optimizer->GetCostFunctionWeight(i)));
  RouteMenus();
  // Closing the program's window destroys every window under it, those the run
  // refreshes among them: the run ends first. Bound to this window, the handler
  // goes when the window does.
  if (wxWindow* top = wxGetTopLevelParent(this))
    top->Bind(wxEVT_CLOSE_WINDOW, &WXOptimizationObj::OnTopLevelClose, this);
}

void WXOptimizationObj::OnTopLevelClose(wxCloseEvent& event) {
  RunGuarded(this, [this] { StopRunAndWaitForIt(); });
  // Left unskipped, the event would count as handled and the frame's own close processing would
  // not follow. It is skipped only after the wait, so the windows still exist while the run ends.
  event.Skip();
}

// The run must end while this window is still there to be refreshed. After DestroyFromModel the
// pointer is null and neither step touches the optimiser.
WXOptimizationObj::~WXOptimizationObj() {
  StopRunAndWaitForIt();
  if (mpOptimizer != nullptr) mpOptimizer->WXNotifyDelete();
}

// The constructor calls this before a subclass part exists. That works for the pure virtual
// OnMenuRun because the virtual call is made when the event arrives, not when the lambda is bound.
void WXOptimizationObj::RouteMenus() {
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnMenuAddObject(event); }, ID_GLOBOPT_MENU_OBJECTS_ADDOBJ);
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnMenuAddCostFunction(event); },
       ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC);
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnMenuRun(event); }, ID_GLOBOPT_MENU_OPT_RUN);
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnMenuStop(event); }, ID_GLOBOPT_MENU_OPT_STOP);
  Bind(wxEVT_WXCRYST_REFRESH, [this](wxCommandEvent& event) { OnRefreshEvent(event); }, ID_WXOBJ_REFRESH);
}

void WXOptimizationObj::DestroyFromModel() {
  // This goes before the pointer is cleared, since the run is looked up by the optimiser.
  StopRunForOptimizerEnd();
  mpOptimizer = nullptr;
  WXCrystObj::DestroyFromModel();
}

void WXOptimizationObj::StopRunForOptimizerEnd() {
  if (mpOptimizer == nullptr) return;
  if (const auto run = FindOptimizationRun(*mpOptimizer)) {
    // Set before the wait, because the run may reach its end during that wait and has to find the
    // flag already raised.
    run->optimizerGone = true;
    StopRunAndWait(run);
  }
}

void WXOptimizationObj::StopRunAndWaitForIt() {
  if (mpOptimizer == nullptr) return;
  if (const auto run = FindOptimizationRun(*mpOptimizer)) StopRunAndWait(run);
}

void WXOptimizationObj::AddRow(WXCrystObjBasic* row) {
  AddChildToColumn(row);
  Layout();
}

void WXOptimizationObj::PullFromModel() {
  // During a run the cost rows would compute the cost functions on the GUI
  // thread while the run computes them on its own: only the run's thread pulls.
  // Nor are they computed while another run uses one of their objects.
  // (The list of runs is the GUI thread's: it is looked at only there.)
  const bool runOwnsModel = IsGuiThread() && mpOptimizer != nullptr &&
                            (FindOptimizationRun(*mpOptimizer) != nullptr || CostFunctionObjectInUse());
  if (!runOwnsModel) WXCrystObj::PullFromModel();
  PushNowOrPost();
}

// Needs a non-null mpOptimizer: PullFromModel tests the pointer earlier in the same condition.
bool WXOptimizationObj::CostFunctionObjectInUse() const {
  for (unsigned long i = 0; i < mpOptimizer->GetNbCostFunction(); ++i)
    if (OptimizationUsing(mpOptimizer->GetCostFunctionObj(i)) != nullptr) return true;
  return false;
}

void WXOptimizationObj::PushToControls() {
  if (mpOptimizer != nullptr) mpWXTitle->SetValue(mpOptimizer->GetName());
  WXCrystObj::PushToControls();
}

// The result says whether the field was the name, not whether the name changed: a refused edit, or
// one made after the optimiser is gone, also returns true.
bool WXOptimizationObj::NameEdited(int fieldId) {
  if (fieldId != ID_WXOBJ_NAME) return false;
  if (mpOptimizer == nullptr) return true;
  // The run names its periodic saves after the optimiser while it lasts.
  if (RefuseDuringRun("its name")) {
    // The user's text is still in the control, so the optimiser's name is put back over it.
    mpWXTitle->SetValue(mpOptimizer->GetName());
    mpWXTitle->PushToControls();
    return true;
  }
  mpOptimizer->SetName(mpWXTitle->GetValue());
  return true;
}

void WXOptimizationObj::OnRefreshEvent(wxCommandEvent&) {
  RunGuarded(this, [this] { PushToControls(); });
}

// Two tests are made because an optimisation can be under way without being in the list of runs.
// With no optimiser the answer is false, so callers test the pointer themselves. The text is
// spliced into the sentence: "its name" gives "its name cannot be changed until it ends".
bool WXOptimizationObj::RefuseDuringRun(const std::string& what) {
  if (mpOptimizer == nullptr) return false;
  if (FindOptimizationRun(*mpOptimizer) == nullptr && !mpOptimizer->IsOptimizing()) return false;
  TellUser("Optimization running",
           "The optimization is running: " + what + " cannot be changed until it ends (Stop Optimization first).");
  return true;
}

void WXOptimizationObj::TellUser(const std::string& caption, const std::string& message) {
  wxMessageDialog box(this, wxString::FromUTF8(message), wxString::FromUTF8(caption), wxOK | wxICON_EXCLAMATION);
  box.ShowModal();
}

void WXOptimizationObj::OnMenuAddObject(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (mpOptimizer == nullptr || RefuseDuringRun("the objects it optimizes")) return;
    int choice = -1;
    RefinableObj* object = ChooseFromRegistry(*gTopRefinableObjRegistry, this, "Choose object to optimize:", choice);
    // An object another run uses could not run here before that run ends.
    if (object != nullptr && !RefuseWhileARunUses(this, *object)) mpOptimizer->AddRefinableObj(*object);
  });
}

// Commits the edit before the layout changes; the constructor calls AddObjectRowFor directly,
// having no edit to commit.
void WXOptimizationObj::AddObjectRow(RefinableObj& object) {
  CommitPendingEdit();
  AddObjectRowFor(object);
}

void WXOptimizationObj::AddObjectRowFor(const RefinableObj& object) {
  constexpr int kRowWidth = 300;
  auto* row = new WXFieldName(this, "Optimized object:", this, -1, kRowWidth, false);
  // A read-only text control is made at its default width: the row asks for its own.
  if (wxWindow* text = row->FindWindow(ID_WXFIELD)) text->SetMinSize(wxSize(kRowWidth, -1));
  // Class name "Crystal" and object name "Quartz" would show as "Crystal:Quartz".
  row->SetValue(object.GetClassName() + ":" + object.GetName());
  AddRow(row);
}

std::vector<WXOptimizationObj::CostFunctionEntry> WXOptimizationObj::OfferedCostFunctions() const {
  std::vector<CostFunctionEntry> entries;
  const ObjRegistry<RefinableObj>& refined = mpOptimizer->GetRefinedObjRegistry();
  for (long i = 0; i < refined.GetNb(); ++i) {
    // The registry gives read-only access, but AddCostFunction later takes the object by non-const
    // reference.
    RefinableObj& object = const_cast<RefinableObj&>(refined.GetObj(i));
    for (unsigned int j = 0; j < object.GetNbCostFunction() && entries.size() < kMaxCostFunctionEntries; ++j)
      entries.push_back({&object, j});
  }
  return entries;
}

void WXOptimizationObj::OnMenuAddCostFunction(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (mpOptimizer == nullptr || RefuseDuringRun("its cost functions")) return;
    const std::vector<CostFunctionEntry> offered = OfferedCostFunctions();
    if (offered.empty()) {
      // With two refined objects that offer nothing, this prints "2:0" and no dialog opens.
      std::cout << mpOptimizer->GetRefinedObjRegistry().GetNb() << ":" << 0 << std::endl;
      return;
    }
    if (mpOptimizer->GetNbCostFunction() >= OptimizationObj::kMaxNbCostFunction) {
      TellUser("Add Cost Function", "This optimization already has " +
                                        std::to_string(OptimizationObj::kMaxNbCostFunction) +
                                        " cost functions, the most it can hold.");
      return;
    }
    wxArrayString choices;
    for (const CostFunctionEntry& entry : offered)
      choices.Add(wxString::FromUTF8(entry.object->GetName() + ":" +
                                     entry.object->GetCostFunctionName(entry.functionId)));
    wxSingleChoiceDialog dialog(this, "Choose a new cost function", "Choose", choices, nullptr, wxOK | wxCANCEL);
    dialog.SetSize(300, 300);
    if (dialog.ShowModal() != wxID_OK) return;
    const int selected = dialog.GetSelection();
    // Choices were added in the order of the offered entries, so the selection is also the index
    // into them; a negative value means no selection.
    if (selected < 0 || selected >= static_cast<int>(offered.size())) return;
    const CostFunctionEntry& entry = offered[static_cast<std::size_t>(selected)];
    // Adding a cost function prepares its object for an optimisation and ends
    // that again, which would take the object out of the run using it.
    if (RefuseWhileARunUses(this, *entry.object)) return;
    mpOptimizer->AddCostFunction(*entry.object, entry.functionId, 1.0f);
  });
}

// The optimiser must already hold the new function as its last one: with three functions the row
// takes weight index 2. Called with none, the unsigned subtraction would wrap around.
void WXOptimizationObj::AddCostFunctionRow(RefinableObj& object, long functionId) {
  CommitPendingEdit();
  const unsigned long index = mpOptimizer->GetNbCostFunction() - 1;
  AddRow(new WXCostFunction(this, &object, static_cast<int>(functionId), &mpOptimizer->GetCostFunctionWeight(index)));
}

void WXOptimizationObj::OnMenuStop(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (mpOptimizer == nullptr) return;
    // A listed run is stopped through its own record; otherwise the request goes to the optimiser
    // itself, as for an optimisation that is not in the list.
    if (const auto run = FindOptimizationRun(*mpOptimizer))
      RequestRunStop(*run);
    else
      mpOptimizer->RequestStop();
  });
}

}  // namespace Quillmar
