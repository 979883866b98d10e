/*
 * Builds the window of a Monte-Carlo optimiser and carries a Run command from the menu to a worker
 * thread and back. The constructor lays out fields that edit the optimiser's own values, plus a
 * trial count shared with the run. OnMenuRun checks that the run may start, fixes some parameter
 * types, fills an OptimizationRun and hands it to StartOptimizationRun. While the run lasts the
 * count field is disabled, and OnRunEnded enables it again on the GUI thread. Both ways the window
 * can end stop the run first.
 */
#include "gui/WXMonteCarloObj.h"

#include <wx/textdlg.h>

#include <climits>
#include <cstdlib>

#include "crystal/Crystal.h"
#include "diffraction/ScatteringData.h"
#include "gui/HandlerGuard.h"
#include "gui/WXFieldOption.h"

namespace Quillmar {

// Null for an optimiser of another kind, as the cast then fails, and for a missing parent.
OptimizationWindow* MakeMonteCarloWindow(wxWindow* parent, OptimizationObj& optimizer) {
  auto* monteCarlo = dynamic_cast<MonteCarloObj*>(&optimizer);
  if (monteCarlo == nullptr || parent == nullptr) return nullptr;
  return new WXMonteCarloObj(parent, monteCarlo);
}

WXMonteCarloObj::WXMonteCarloObj(wxWindow* parent, MonteCarloObj* optimizer)
    : WXOptimizationObj(parent, optimizer),
      mpMonteCarloObj(optimizer),
      mNbTrial(std::make_shared<long>(kDefaultNbTrial)) {
  AddOptionField(optimizer->GetAlgorithmOption());
  AddOptionField(optimizer->GetTemperatureScheduleOption());
  AddBoundsRow("Temperature Max:", &optimizer->GetTemperatureMax(), "Temperature Min:",
               &optimizer->GetTemperatureMin());
  AddOptionField(optimizer->GetAmplitudeScheduleOption());
  AddOptionField(optimizer->GetSaveParameterEvolutionOption());
  AddOptionField(optimizer->GetSaveBestConfigOption());
  AddBoundsRow("Amplitude Max:", &optimizer->GetMutationAmplitudeMax(), "Amplitude Min:",
               &optimizer->GetMutationAmplitudeMin());
  // The field keeps the raw address of the shared count, so mNbTrial must go on pointing to the
  // same long: change the value, never the pointer.
  mpWXFieldNbTrial = new WXFieldPar<long>(this, "Number of trials to go:", -1, mNbTrial.get(), 70);
  AddChildToColumn(mpWXFieldNbTrial);
  PullFromModel();
  Layout();
}

// Stopping here rather than in a base destructor matters: the end of the run calls the virtual
// OnRunEnded, which reaches this class only while its own destructor body is still running.
WXMonteCarloObj::~WXMonteCarloObj() {
  // Before anything of this window goes: the run reports to it until it ends.
  StopRunAndWaitForIt();
}

void WXMonteCarloObj::AddOptionField(RefObjOpt& option) {
  ModelWindow* field = option.WXCreate(static_cast<WXCrystObjBasic*>(this));
  if (auto* shown = dynamic_cast<WXCrystObjBasic*>(field)) AddChildToColumn(shown);
}

// The row goes to the sizer as one item, but both fields also enter mList one by one. They write
// straight into the optimiser's floats; whether the bounds make sense is asked only at Run,
// through ScheduleBoundsFault.
void WXMonteCarloObj::AddBoundsRow(const std::string& maxLabel, float* maxValue, const std::string& minLabel,
                                   float* minValue) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* max = new WXFieldPar<float>(this, maxLabel, -1, maxValue, 50);
  auto* min = new WXFieldPar<float>(this, minLabel, -1, minValue, 50);
  row->Add(max, 0);
  row->Add(min, 0);
  mpSizer->Add(row, 0);
  mList.Add(max);
  mList.Add(min);
}

void WXMonteCarloObj::DestroyFromModel() {
  // The run still reads the options: it ends first.
  StopRunForOptimizerEnd();
  // The options die with the optimiser: they are not told of their fields' end.
  for (unsigned long i = 0; i < mList.GetNb(); ++i)
    if (auto* option = dynamic_cast<WXFieldOption*>(mList.Get(i))) option->ForgetModel();
  // From here on a Run command finds null and returns without doing anything.
  mpMonteCarloObj = nullptr;
  // Last: this destroys the window.
  WXOptimizationObj::DestroyFromModel();
}

void WXMonteCarloObj::RefreshTrialCount() {
  mpWXFieldNbTrial->PullFromModel();
  wxQueueEvent(this, new wxCommandEvent(wxEVT_WXCRYST_REFRESH, ID_WXOBJ_REFRESH));
}

bool WXMonteCarloObj::RefuseRun() {
  // Both tests are needed: a run is listed before its thread begins optimising, and stays listed
  // until the GUI thread has handled its end.
  if (mpMonteCarloObj->IsOptimizing() || FindOptimizationRun(*mpMonteCarloObj) != nullptr) {
    TellUser("Huh ?", "The optimization is already running !");
    return true;
  }
  const std::string boundsFault = mpMonteCarloObj->ScheduleBoundsFault();
  if (!boundsFault.empty()) {
    TellUser("Run Optimization", "Cannot run the " + boundsFault + ".");
    return true;
  }
  // Two runs moving or computing the same object at once would corrupt it.
  for (const RefinableObj* object : ObjectsARunMovesOrComputes(*mpMonteCarloObj)) {
    if (const auto other = FindRunRefining(*object, *mpMonteCarloObj)) {
      TellUser("Run Optimization", object->GetClassName() + ":" + object->GetName() + " is being optimized by \"" +
                                       other->optimizer->GetName() + "\": stop that optimization first.");
      return true;
    }
  }
  return false;
}

// OnRunEnded does not undo this: the parameters stay fixed after the run.
void WXMonteCarloObj::FixParametersNotSolvedFor() {
  const RefParType* types[] = {gpRefParTypeUnitCell,
                               gpRefParTypeScaleFactor,
                               gpRefParTypeScattDataProfile,
                               gpRefParTypeScattDataCorrIntAbsorp,
                               gpRefParTypeScattDataCorrIntPolar,
                               gpRefParTypeScattDataCorrIntExtinc,
                               gpRefParTypeScattDataCorrPos,
                               gpRefParTypeScattDataBackground,
                               gpRefParTypeRadiation};
  for (const RefParType* type : types) mpMonteCarloObj->SetParIsFixed(type, true);
}

float WXMonteCarloObj::AskGoalCost() {
  wxTextEntryDialog dialog(this, "Enter desired cost for the optimization to stop", "Goal Cost", ".20",
                           wxOK | wxCANCEL);
  // Cancel does not call off the run: it gives a goal of 0, as does text that does not start with
  // a number.
  if (dialog.ShowModal() != wxID_OK) return 0;
  return static_cast<float>(std::strtod(dialog.GetValue().utf8_str(), nullptr));
}

void WXMonteCarloObj::OnMenuRun(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (mpMonteCarloObj == nullptr || RefuseRun()) return;
    FixParametersNotSolvedFor();
    mpMonteCarloObj->UpdateDisplay();
    auto run = std::make_shared<OptimizationRun>();
    run->optimizer = mpMonteCarloObj;
    run->nbTrial = mNbTrial;
    // A negative count asks for a goal cost: -5000 becomes 5000 trials plus the dialog, while 5000
    // runs with the goal left at 0. LONG_MIN has no positive counterpart, so it becomes LONG_MAX
    // instead of overflowing.
    if (*mNbTrial < 0) {
      *mNbTrial = *mNbTrial == LONG_MIN ? LONG_MAX : -*mNbTrial;
      mpWXFieldNbTrial->PullFromModel();
      run->goalCost = AskGoalCost();
    }
    // Must be filled before the start, which disables windows according to this list; other
    // optimisers' Run checks search it too.
    run->refinedObjects = ObjectsARunMovesOrComputes(*mpMonteCarloObj);
    // The run writes the count from its thread: no edit may race with it.
    mpWXFieldNbTrial->Enable(false);
    // After a failed start the run is already forgotten and OnRunEnded will not come, so the field
    // is enabled here.
    if (!StartOptimizationRun(run)) mpWXFieldNbTrial->Enable(true);
  });
}

// HandleRunEnd has already raised a negative count to 0. Enabling comes first, so the field is
// usable even if a pull below throws.
void WXMonteCarloObj::OnRunEnded() {
  mpWXFieldNbTrial->Enable(true);
  WXCrystObj::PullFromModel();
  PushToControls();
}

}  // namespace Quillmar
