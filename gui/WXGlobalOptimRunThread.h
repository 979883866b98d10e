#ifndef QUILLMAR_GUI_WXGLOBALOPTIMRUNTHREAD_H
#define QUILLMAR_GUI_WXGLOBALOPTIMRUNTHREAD_H

#include <wx/thread.h>
#include <wx/window.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "optim/OptimizationObj.h"

namespace Quillmar {

// The trial count of an optimiser's next run. The window shows it and the run
// counts it down; it is shared with the run's thread, so that it stays valid
// whatever window dies while the run lasts.
using TrialCount = std::shared_ptr<long>;

// One run of an optimiser, from the moment its window decides to start it
// ("run pending", before the thread exists) until the GUI thread has seen it
// end. Everything but the two atomic marks and the error text is set before
// the thread starts; the error text is written by the thread before it sets
// its finished mark, and read by the GUI thread after.
struct OptimizationRun {
  OptimizationObj* optimizer = nullptr;
  TrialCount nbTrial;
  float goalCost = 0;
  // What the run moves or computes (ObjectsARunWouldTouch, at its start): no
  // other run may touch them at the same time.
  std::vector<const RefinableObj*> refinedObjects;
  // A stop asked for before the optimiser began its run: the thread does not begin it.
  std::atomic<bool> stopAsked{false};
  std::atomic<bool> threadFinished{false};
  std::string error;
  // GUI thread only: the end has been handled (windows told, error shown).
  bool endHandled = false;
  // GUI thread only: the optimiser is being destroyed, so the end of the run
  // must not reach it or its window.
  bool optimizerGone = false;
  // GUI thread only: the run is being stopped so that windows or objects it
  // uses can die.
  bool waitedFor = false;
};

// The worker that runs one optimisation, so that the windows stay live. It is
// detached: it deletes itself once the run has ended. No error leaves it: an
// error of the run is kept in the run and shown by the GUI thread.
class WXGlobalOptimRunThread : public wxThread {
 public:
  explicit WXGlobalOptimRunThread(std::shared_ptr<OptimizationRun> run);
  ExitCode Entry() override;
  void OnExit() override;

 private:
  std::shared_ptr<OptimizationRun> mRun;
};

// The runs that are pending or going on (GUI thread only).
// The run of this optimiser, or null.
std::shared_ptr<OptimizationRun> FindOptimizationRun(const OptimizationObj& optimizer);
// What a run of the optimiser moves or computes: its refined objects and the
// objects of its cost functions, each with all its sub-objects, each once.
std::vector<const RefinableObj*> ObjectsARunMovesOrComputes(const OptimizationObj& optimizer);
// What a run of the optimiser would touch: what it moves or computes, and every
// object whose computation reads one of those (a second data set or a powder
// phase of a crystal being refined, the pattern holding that phase).
std::vector<const RefinableObj*> ObjectsARunWouldTouch(const OptimizationObj& optimizer);
// The optimiser whose run, pending or going on, moves or computes the object
// or anything the object reads (GUI thread only); null when none does. Such an
// object may be neither changed nor computed until that run ends.
const OptimizationObj* OptimizationUsing(const RefinableObj& object);
// Tells the user, over `parent`, that the object cannot be changed or computed
// while the run using it lasts, and answers true; false when no run uses it.
bool RefuseWhileARunUses(wxWindow* parent, const RefinableObj& object);
// True while any run is pending or going on, its thread started or about to be.
bool IsAnyOptimizationRunActive();
// True while any optimiser runs or a run from a window is about to start:
// handlers that change or recompute the model refuse then, since the
// optimisation thread is moving it (an optimiser may also run without a window).
bool IsAnyOptimizationRunning();
// The run, other than `optimizer`'s own, that refines `object`, or null.
std::shared_ptr<OptimizationRun> FindRunRefining(const RefinableObj& object, const OptimizationObj& optimizer);

// Marks the run pending and starts its thread. False, with the run forgotten
// again, when the thread cannot be made.
bool StartOptimizationRun(const std::shared_ptr<OptimizationRun>& run);

// Asks the run to stop, including a run whose thread has not begun it yet.
void RequestRunStop(OptimizationRun& run);

// Asks the run to stop and waits for its thread to end, processing the GUI
// thread's events meanwhile (the run may be waiting for the GUI thread), then
// handles its end. For the windows and objects the run uses, before they die.
void StopRunAndWait(const std::shared_ptr<OptimizationRun>& run);
// The same for every run (the program is closing).
void StopAllOptimizationRunsAndWait();

}  // namespace Quillmar

#endif
