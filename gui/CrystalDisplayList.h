#ifndef QUILLMAR_GUI_CRYSTALDISPLAYLIST_H
#define QUILLMAR_GUI_CRYSTALDISPLAYLIST_H

// The OpenGL display list of one crystal and the 3-D view that replays it.
//
// The crystal's window owns one of these and hands it its work:
//   - "3D Display": OpenView (parent, title), then Rebuild (false, DisplayLimits ());
//   - its pull from the model (any thread, also the optimisation thread):
//     RebuildWithViewLimits ();
//   - its push to the controls: SetViewTitle (crystal name);
//   - it dies: the destructor closes the view first, so that the view never
//     calls into a half-destroyed window.
// The view (WXGLCrystalCanvas) uses AcquireDisplayList / ReleaseDisplayList,
// IsDisplayListBusy, ServeRebuildRequest and NotifyViewClosed.
//
// Threads: every GL call, the compilation of the list included, is made on the
// GUI thread. A rebuild asked from another thread posts a request to the view
// and waits, on a condition with a timeout, until the GUI thread has compiled
// the list, or the view has closed, or the timeout has passed; while it waits,
// the model stands still, so the GUI thread may read it. A request the worker
// stopped waiting for is only replayed: by then the model may be moving again.
// While the crystal is being optimised, a worker's requests that follow the
// last rebuild more closely than the rebuild interval are skipped: the run
// would otherwise spend much of its time waiting for the GUI thread at every
// new best configuration, and nobody follows more than a few pictures a second.
// The end of a run always rebuilds, so the view shows the final structure.
#include <wx/window.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace Quillmar {

class Crystal;
class WXGLCrystalCanvas;

// A box of fractional coordinates to draw.
struct DisplayLimits {
  float xMin = -0.1f, xMax = 1.1f, yMin = -0.1f, yMax = 1.1f, zMin = -0.1f, zMax = 1.1f;
  bool operator==(const DisplayLimits&) const = default;
};

class CrystalDisplayList {
 public:
  explicit CrystalDisplayList(const Crystal& crystal);
  CrystalDisplayList(const CrystalDisplayList&) = delete;
  CrystalDisplayList& operator=(const CrystalDisplayList&) = delete;
  ~CrystalDisplayList();

  // GUI thread. Opens the view in a 400 x 400 frame of its own, unless one is
  // open already; returns whether it opened one.
  bool OpenView(wxWindow* parent, const std::string& title);
  // GUI thread. Closes the open view, if any, and wakes a waiting worker.
  void CloseView();
  // GUI thread. The open view, or null.
  WXGLCrystalCanvas* GetView() const;
  void SetViewTitle(const std::string& title);

  // Any thread. Recompiles the list with the given box (on the GUI thread,
  // after committing the pending field edit), or has the GUI thread recompile
  // it with the view's own box (elsewhere). Nothing happens while no view is
  // open. On the GUI thread, while the crystal is being optimised, the list is
  // only replayed: the worker moves the crystal.
  void Rebuild(bool onlyIndependentAtoms, const DisplayLimits& limits);
  void RebuildWithViewLimits();

  // The busy flag, a lock over the list: Acquire waits until it is free and
  // takes it, returning the list number; TryAcquire takes it only when free.
  int AcquireDisplayList();
  std::optional<int> TryAcquireDisplayList();
  void ReleaseDisplayList();
  bool IsDisplayListBusy() const;

  // GUI thread, from the view's update command: serial 0 is the user's
  // "Update", any other a worker's request.
  void ServeRebuildRequest(unsigned long serial);
  // GUI thread, first paint: compiles a list asked for before the view's
  // window could take its GL context.
  void CompileDeferred();
  // From the view's destructor.
  void NotifyViewClosed(WXGLCrystalCanvas* view);

  // Whether a run moves the crystal; on the GUI thread also whether a run is
  // about to, or computes with it (it is then read by that run's thread).
  bool IsCrystalBeingRefined() const;

  // How long a worker waits for the GUI thread to start a rebuild.
  void SetWorkerWaitTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(mMutex);
    mWorkerWaitTimeout = timeout;
  }
  // The shortest time between two rebuilds asked by a worker during a run.
  void SetWorkerRebuildInterval(std::chrono::milliseconds interval) {
    std::lock_guard lock(mMutex);
    mWorkerRebuildInterval = interval;
  }
  // Seen by tests: how many times the list was compiled, and whether a worker
  // waits for a rebuild now.
  unsigned long GetNbCompilations() const;
  bool IsWorkerWaiting() const;

 private:
  struct Compilation {
    bool onlyIndependentAtoms;
    DisplayLimits limits;
  };
  void RebuildOnGuiThread(const Compilation& compilation);
  void Compile(const Compilation& compilation);
  void RequestFromWorker();

  const Crystal& mCrystal;
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  // Everything below is guarded by mMutex.
  WXGLCrystalCanvas* mpView = nullptr;
  int mListNumber = 0;
  bool mIsBusy = false;
  std::optional<Compilation> mDeferred;
  unsigned long mNbCompilations = 0;
  // The worker's requests, numbered from 1: the one waited for (0 none), the
  // one the GUI thread compiles now (0 none) and the last one done.
  unsigned long mLastRequest = 0;
  unsigned long mWaitedRequest = 0;
  unsigned long mServedRequest = 0;
  unsigned long mDoneRequest = 0;
  int mNbWorkersInside = 0;
  std::chrono::milliseconds mWorkerWaitTimeout{2000};
  std::chrono::milliseconds mWorkerRebuildInterval{200};
  std::optional<std::chrono::steady_clock::time_point> mLastWorkerRebuild;
};

// Holds the busy flag for one scope, and releases it whatever ends the scope.
class DisplayListUse {
 public:
  explicit DisplayListUse(CrystalDisplayList& list) : mList(list), mNumber(list.AcquireDisplayList()) {}
  DisplayListUse(const DisplayListUse&) = delete;
  DisplayListUse& operator=(const DisplayListUse&) = delete;
  ~DisplayListUse() { mList.ReleaseDisplayList(); }
  int Number() const { return mNumber; }

 private:
  CrystalDisplayList& mList;
  int mNumber;
};

}  // namespace Quillmar

#endif
