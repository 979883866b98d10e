#include "gui/WXGlobalOptimRunThread.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <iostream>

#include "gui/HandlerGuard.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXWindowFactory.h"

namespace Quillmar {

namespace {

// The runs pending or going on; GUI thread only.
std::vector<std::shared_ptr<OptimizationRun>>& ActiveRuns() {
  static std::vector<std::shared_ptr<OptimizationRun>> runs;
  return runs;
}

void ForgetRun(const std::shared_ptr<OptimizationRun>& run) { std::erase(ActiveRuns(), run); }

bool Contains(const std::vector<const RefinableObj*>& objects, const RefinableObj* object) {
  return std::find(objects.begin(), objects.end(), object) != objects.end();
}

void AddWithSubObjects(const RefinableObj& object, std::vector<const RefinableObj*>& objects) {
  if (Contains(objects, &object)) return;
  objects.push_back(&object);
  const ObjRegistry<RefinableObj>& subObjects = object.GetSubObjRegistry();
  for (long i = 0; i < subObjects.GetNb(); ++i) AddWithSubObjects(subObjects.GetObj(i), objects);
}

// Whether the object, or any object it reads (its sub-objects, recursively), is
// one of `objects`. Only the object's own tree is followed: the pointers of
// `objects` are compared, never followed, so objects gone since do no harm.
bool ReadsAnyOf(const RefinableObj& object, const std::vector<const RefinableObj*>& objects) {
  std::vector<const RefinableObj*> read;
  AddWithSubObjects(object, read);
  return std::any_of(read.begin(), read.end(), [&](const RefinableObj* one) { return Contains(objects, one); });
}

// Every object of the process that reads one of `objects`, those among them
// included.
std::vector<const RefinableObj*> RegisteredObjectsReading(const std::vector<const RefinableObj*>& objects) {
  std::vector<const RefinableObj*> reading;
  const ObjRegistry<RefinableObj>& all = *gRefinableObjRegistry;
  for (long i = 0; i < all.GetNb(); ++i)
    if (ReadsAnyOf(all.GetObj(i), objects)) reading.push_back(&all.GetObj(i));
  return reading;
}

// The windows of what a run touches are disabled from the moment the run is
// decided until the GUI thread has seen it end, as the run itself disables the
// windows of the objects it refines while it moves them. An object another
// run still uses stays disabled.
void EnableWindowsOfRun(const OptimizationRun& run, bool enable) {
  for (const RefinableObj* object : RegisteredObjectsReading(run.refinedObjects)) {
    if (object->WXGet() == nullptr) continue;
    if (enable && OptimizationUsing(*object) != nullptr) continue;
    object->WXGet()->EnableFromModel(enable);
  }
}

// GUI thread, once per run: the run leaves the active list, the optimiser's
// window shows what the run left, and an error of the run is shown. When the
// run was stopped for windows or objects to die, the error goes to the console
// only: no dialog is shown from inside their destruction.
void HandleRunEnd(const std::shared_ptr<OptimizationRun>& run) {
  if (run->endHandled) return;
  run->endHandled = true;
  ForgetRun(run);
  EnableWindowsOfRun(*run, true);
  if (*run->nbTrial < 0) *run->nbTrial = 0;
  WXOptimizationObj* window = nullptr;
  if (!run->optimizerGone) window = dynamic_cast<WXOptimizationObj*>(AsWXWindow(run->optimizer->WXGet()));
  // The window pulls the model as the run left it; an object that failed in
  // the run may fail again here, and one message tells of both.
  try {
    if (window != nullptr) window->OnRunEnded();
  } catch (...) {
    if (run->error.empty()) run->error = DescribeCurrentException();
  }
  if (run->error.empty()) return;
  const std::string message = "The optimization stopped on an error: " + run->error;
  if (run->waitedFor) {
    std::cout << message << std::endl;
    return;
  }
  wxWindow* parent = window != nullptr ? window : (wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
  ShowErrorBox(parent, message);
}

}  // namespace

WXGlobalOptimRunThread::WXGlobalOptimRunThread(std::shared_ptr<OptimizationRun> run)
    : wxThread(wxTHREAD_DETACHED), mRun(std::move(run)) {}

wxThread::ExitCode WXGlobalOptimRunThread::Entry() {
  std::cout << std::endl << "Entering refinement thread " << std::endl << std::endl;
  try {
    // A stop asked for from now on reaches the run through the announcement.
    if (!mRun->stopAsked) mRun->optimizer->Optimize(*mRun->nbTrial, false, mRun->goalCost);
  } catch (...) {
    // The optimiser has already put its best configuration back and ended the
    // optimisation of its objects; what remains is to tell the user.
    mRun->error = DescribeCurrentException();
  }
  mRun->optimizer->WithdrawRunAnnouncement();
  return nullptr;
}

void WXGlobalOptimRunThread::OnExit() {
  std::cout << std::endl << "Exiting refinement thread " << std::endl << std::endl;
  std::shared_ptr<OptimizationRun> run = mRun;
  // The application outlives every window: the end reaches the GUI thread even
  // when the optimiser's window has gone.
  if (wxTheApp != nullptr) wxTheApp->CallAfter([run] { HandleRunEnd(run); });
  run->threadFinished = true;
}

std::shared_ptr<OptimizationRun> FindOptimizationRun(const OptimizationObj& optimizer) {
  for (const auto& run : ActiveRuns())
    if (run->optimizer == &optimizer) return run;
  return nullptr;
}

std::vector<const RefinableObj*> ObjectsARunMovesOrComputes(const OptimizationObj& optimizer) {
  std::vector<const RefinableObj*> objects;
  const ObjRegistry<RefinableObj>& refined = optimizer.GetRefinedObjRegistry();
  for (long i = 0; i < refined.GetNb(); ++i) AddWithSubObjects(refined.GetObj(i), objects);
  for (unsigned long i = 0; i < optimizer.GetNbCostFunction(); ++i)
    AddWithSubObjects(optimizer.GetCostFunctionObj(i), objects);
  return objects;
}

std::vector<const RefinableObj*> ObjectsARunWouldTouch(const OptimizationObj& optimizer) {
  std::vector<const RefinableObj*> objects = ObjectsARunMovesOrComputes(optimizer);
  for (const RefinableObj* reading : RegisteredObjectsReading(objects))
    if (!Contains(objects, reading)) objects.push_back(reading);
  return objects;
}

const OptimizationObj* OptimizationUsing(const RefinableObj& object) {
  for (const auto& run : ActiveRuns())
    if (ReadsAnyOf(object, run->refinedObjects)) return run->optimizer;
  // An optimiser may also run without its window having started it.
  const ObjRegistry<OptimizationObj>& optimizers = *gOptimizationObjRegistry;
  for (long i = 0; i < optimizers.GetNb(); ++i) {
    const OptimizationObj& optimizer = optimizers.GetObj(i);
    if (optimizer.IsOptimizing() && ReadsAnyOf(object, ObjectsARunMovesOrComputes(optimizer))) return &optimizer;
  }
  return nullptr;
}

bool RefuseWhileARunUses(wxWindow* parent, const RefinableObj& object) {
  const OptimizationObj* optimizer = OptimizationUsing(object);
  if (optimizer == nullptr) return false;
  const std::string message = object.GetClassName() + ":" + object.GetName() + " is used by the optimization \"" +
                              optimizer->GetName() + "\", which is running: stop that optimization first.";
  wxMessageDialog box(parent, wxString::FromUTF8(message), "Optimization running", wxOK | wxICON_EXCLAMATION);
  box.ShowModal();
  return true;
}

bool IsAnyOptimizationRunActive() { return !ActiveRuns().empty(); }

std::shared_ptr<OptimizationRun> FindRunRefining(const RefinableObj& object, const OptimizationObj& optimizer) {
  for (const auto& run : ActiveRuns()) {
    if (run->optimizer == &optimizer) continue;
    if (std::find(run->refinedObjects.begin(), run->refinedObjects.end(), &object) != run->refinedObjects.end())
      return run;
  }
  return nullptr;
}

bool StartOptimizationRun(const std::shared_ptr<OptimizationRun>& run) {
  ActiveRuns().push_back(run);
  EnableWindowsOfRun(*run, false);
  // Before the thread exists: a Stop pressed at any time from now ends the run.
  run->optimizer->AnnounceRun();
  auto* thread = new WXGlobalOptimRunThread(run);
  if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR) {
    // A detached thread that never ran is not deleted by the toolkit.
    delete thread;
    run->optimizer->WithdrawRunAnnouncement();
    ForgetRun(run);
    EnableWindowsOfRun(*run, true);
    wxLogError("Can't create optimization thread");
    return false;
  }
  return true;
}

void RequestRunStop(OptimizationRun& run) {
  run.stopAsked = true;
  run.optimizer->RequestStop();
}

void StopRunAndWait(const std::shared_ptr<OptimizationRun>& run) {
  run->waitedFor = true;
  if (!run->threadFinished) std::cout << "Waiting for the optimization to stop..." << std::endl;
  while (!run->threadFinished) {
    // Asked again and again, though once is enough for a run started here: an
    // optimiser may also have been run without announcing it.
    RequestRunStop(*run);
    if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
    wxMilliSleep(5);
  }
  HandleRunEnd(run);
}

void StopAllOptimizationRunsAndWait() {
  // A copy: each end removes its run from the list.
  const std::vector<std::shared_ptr<OptimizationRun>> runs = ActiveRuns();
  for (const auto& run : runs) RequestRunStop(*run);
  for (const auto& run : runs) StopRunAndWait(run);
}

bool IsAnyOptimizationRunning() {
  if (IsAnyOptimizationRunActive()) return true;
  const ObjRegistry<OptimizationObj>& optimizers = *gOptimizationObjRegistry;
  for (long i = 0; i < optimizers.GetNb(); ++i)
    if (optimizers.GetObj(i).IsOptimizing()) return true;
  return false;
}

}  // namespace Quillmar
