/*
 * Compiles a crystal's drawing into an OpenGL display list and coordinates that work between the
 * GUI thread and worker threads. On the GUI thread, Rebuild goes through RebuildOnGuiThread to
 * Compile; a worker instead posts a numbered request to the view and blocks until
 * ServeRebuildRequest marks that number done, the view closes or the wait times out. One mutex
 * guards the shared state and one condition variable announces its changes. The busy flag is
 * separate: it is held while the list is compiled, whereas the mutex is taken only briefly.
 */
#include "gui/CrystalDisplayList.h"

#include <GL/gl.h>

#include "crystal/Crystal.h"
#include "gui/WXCrystObjBasic.h"
#include "gui/WXGLCrystalCanvas.h"
#include "gui/WXGlobalOptimRunThread.h"

namespace Quillmar {

namespace {

// Compiles into one display list for one scope: the list is ended, and the
// matrix pushed at its start popped, even when the drawing fails half-way.
class ListCompilation {
 public:
  explicit ListCompilation(int number) {
    glNewList(static_cast<GLuint>(number), GL_COMPILE);
    glPushMatrix();
  }
  ListCompilation(const ListCompilation&) = delete;
  ListCompilation& operator=(const ListCompilation&) = delete;
  ~ListCompilation() {
    // The push and pop are recorded in the list, so the pop must come before glEndList; otherwise
    // each replay would leave one more matrix on the stack.
    glPopMatrix();
    glEndList();
  }
};

}  // namespace

CrystalDisplayList::CrystalDisplayList(const Crystal& crystal) : mCrystal(crystal) {}

// Closing the view makes the waiting workers' conditions true; the count must then reach zero
// before the mutex and condition they still use are destroyed.
CrystalDisplayList::~CrystalDisplayList() {
  CloseView();
  std::unique_lock lock(mMutex);
  mChanged.wait(lock, [this] { return mNbWorkersInside == 0; });
}

bool CrystalDisplayList::OpenView(wxWindow* parent, const std::string& title) {
  if (GetView() != nullptr) return false;
  auto* frame = new wxFrame(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxSize(400, 400));
  auto* view = new WXGLCrystalCanvas(this, frame);
  {
    std::lock_guard lock(mMutex);
    mpView = view;
  }
  frame->Show();
  return true;
}

void CrystalDisplayList::CloseView() {
  WXGLCrystalCanvas* view = nullptr;
  {
    std::lock_guard lock(mMutex);
    view = mpView;
    // Cleared before the window is destroyed, so woken workers see null and a later
    // NotifyViewClosed from this view changes nothing.
    mpView = nullptr;
    mDeferred.reset();
  }
  mChanged.notify_all();
  if (view == nullptr) return;
  view->DetachDisplayList();
  view->GetParent()->Destroy();
}

WXGLCrystalCanvas* CrystalDisplayList::GetView() const {
  std::lock_guard lock(mMutex);
  return mpView;
}

void CrystalDisplayList::SetViewTitle(const std::string& title) {
  if (WXGLCrystalCanvas* view = GetView()) view->GetParent()->SetLabel(wxString::FromUTF8(title));
}

bool CrystalDisplayList::IsCrystalBeingRefined() const {
  return mCrystal.IsBeingRefined() || (IsGuiThread() && OptimizationUsing(mCrystal) != nullptr);
}

void CrystalDisplayList::Rebuild(bool onlyIndependentAtoms, const DisplayLimits& limits) {
  if (!IsGuiThread()) {
    RequestFromWorker();
    return;
  }
  CommitPendingEdit();
  RebuildOnGuiThread({onlyIndependentAtoms, limits});
}

void CrystalDisplayList::RebuildWithViewLimits() {
  if (!IsGuiThread()) {
    RequestFromWorker();
    return;
  }
  CommitPendingEdit();
  if (WXGLCrystalCanvas* view = GetView()) RebuildOnGuiThread({false, view->GetDisplayLimits()});
}

void CrystalDisplayList::RebuildOnGuiThread(const Compilation& compilation) {
  WXGLCrystalCanvas* view = GetView();
  if (view == nullptr) return;
  // During a run the optimisation thread moves the crystal: its own requests
  // rebuild the list while it waits, anything else only replays it.
  if (!IsCrystalBeingRefined()) Compile(compilation);
  PostCanvasRefresh(view);
}

void CrystalDisplayList::Compile(const Compilation& compilation) {
  WXGLCrystalCanvas* view = GetView();
  if (view == nullptr) return;
  if (!view->MakeContextCurrent()) {
    // Not on screen yet: the first paint compiles it.
    std::lock_guard lock(mMutex);
    mDeferred = compilation;
    return;
  }
  // Taking the busy flag locks mMutex, which is not recursive, so Compile must be called without
  // that mutex held.
  DisplayListUse use(*this);
  int number = use.Number();
  // 0 means no list has been generated yet; later compilations reuse the stored number and replace
  // its contents.
  if (number == 0) {
    number = static_cast<int>(glGenLists(1));
    std::lock_guard lock(mMutex);
    mListNumber = number;
  }
  {
    ListCompilation listCompilation(number);
    const DisplayLimits& box = compilation.limits;
    mCrystal.DrawIntoDisplayList(compilation.onlyIndependentAtoms, box.xMin, box.xMax, box.yMin, box.yMax, box.zMin,
                                 box.zMax);
  }
  // Declared after `use`, this lock is released first, which lets the destructor of `use` lock the
  // same mutex to clear the busy flag.
  std::lock_guard lock(mMutex);
  mDeferred.reset();
  ++mNbCompilations;
}

void CrystalDisplayList::CompileDeferred() {
  std::optional<Compilation> deferred;
  {
    std::lock_guard lock(mMutex);
    // Copied rather than taken: Compile clears the original once it succeeds, and during a run it
    // stays for a later call.
    deferred = mDeferred;
  }
  if (deferred && !IsCrystalBeingRefined()) Compile(*deferred);
}

void CrystalDisplayList::ServeRebuildRequest(unsigned long serial) {
  WXGLCrystalCanvas* view = GetView();
  if (view == nullptr) return;
  if (serial == 0) {
    Rebuild(false, view->GetDisplayLimits());
    return;
  }
  {
    std::lock_guard lock(mMutex);
    if (serial != mWaitedRequest) {
      // The worker stopped waiting and may be moving the crystal again.
      PostCanvasRefresh(view);
      return;
    }
    // Marked under the same lock as the check above, so a worker whose timeout expires sees either
    // an unserved request, which it abandons, or a served one, which it waits out. If request 7
    // was abandoned, mWaitedRequest is 0 or a later number, and 7 no longer matches.
    mServedRequest = serial;
  }
  // Its destructor also runs when Compile throws; without it the worker, which has no timeout once
  // served, would stay blocked.
  struct Done {
    CrystalDisplayList& list;
    unsigned long serial;
    ~Done() {
      {
        std::lock_guard lock(list.mMutex);
        list.mServedRequest = 0;
        list.mDoneRequest = serial;
      }
      list.mChanged.notify_all();
    }
  } done{*this, serial};
  // Calls Compile directly because Rebuild would skip compiling during a run; here the waiting
  // worker keeps the model still.
  Compile({false, view->GetDisplayLimits()});
  PostCanvasRefresh(view);
}

void CrystalDisplayList::RequestFromWorker() {
  std::unique_lock lock(mMutex);
  // The owner's destructor waits until no worker is left in here.
  ++mNbWorkersInside;
  struct Leave {
    CrystalDisplayList& list;
    ~Leave() {
      --list.mNbWorkersInside;
      list.mChanged.notify_all();
    }
  } leave{*this};
  // One request at a time, and none while the GUI thread holds the list.
  mChanged.wait(lock, [this] { return mpView == nullptr || (mWaitedRequest == 0 && !mIsBusy); });
  if (mpView == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // With the 200 ms default, a request 150 ms after the last wait ended is dropped and one at 200
  // ms goes ahead. The first request has no earlier time and passes.
  if (IsCrystalBeingRefined() && mLastWorkerRebuild && now - *mLastWorkerRebuild < mWorkerRebuildInterval) return;
  const unsigned long request = ++mLastRequest;
  mWaitedRequest = request;
  // Posted with the mutex held: CloseView needs it to clear mpView before destroying the window,
  // so the pointer stays valid here.
  mpView->PostRebuildRequest(request);
  const auto doneOrClosed = [this, request] { return mpView == nullptr || mDoneRequest >= request; };
  // Once the GUI thread has begun the rebuild, it ends it shortly.
  if (!mChanged.wait_for(lock, mWorkerWaitTimeout, doneOrClosed) && mServedRequest == request)
    mChanged.wait(lock, doneOrClosed);
  // Lets the next worker in, woken by `leave`, and makes a late serve of this request replay only.
  mWaitedRequest = 0;
  mLastWorkerRebuild = std::chrono::steady_clock::now();
}

// Not re-entrant: a thread that already holds the flag would wait here for itself.
int CrystalDisplayList::AcquireDisplayList() {
  std::unique_lock lock(mMutex);
  mChanged.wait(lock, [this] { return !mIsBusy; });
  mIsBusy = true;
  return mListNumber;
}

// An empty result means busy; a contained 0 means the flag was taken but no list exists yet, and
// it must still be released.
std::optional<int> CrystalDisplayList::TryAcquireDisplayList() {
  std::lock_guard lock(mMutex);
  if (mIsBusy) return std::nullopt;
  mIsBusy = true;
  return mListNumber;
}

void CrystalDisplayList::ReleaseDisplayList() {
  {
    std::lock_guard lock(mMutex);
    mIsBusy = false;
  }
  mChanged.notify_all();
}

bool CrystalDisplayList::IsDisplayListBusy() const {
  std::lock_guard lock(mMutex);
  return mIsBusy;
}

void CrystalDisplayList::NotifyViewClosed(WXGLCrystalCanvas* view) {
  {
    std::lock_guard lock(mMutex);
    if (mpView != view) return;
    mpView = nullptr;
    mDeferred.reset();
  }
  mChanged.notify_all();
}

unsigned long CrystalDisplayList::GetNbCompilations() const {
  std::lock_guard lock(mMutex);
  return mNbCompilations;
}

bool CrystalDisplayList::IsWorkerWaiting() const {
  std::lock_guard lock(mMutex);
  return mWaitedRequest != 0;
}

}  // namespace Quillmar
