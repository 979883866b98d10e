#ifndef QUILLMAR_GUI_WXCRYSTOBJBASIC_H
#define QUILLMAR_GUI_WXCRYSTOBJBASIC_H

#include <wx/event.h>
#include <wx/window.h>

#include <mutex>
#include <vector>

#include "refinable/WindowFactory.h"

namespace Quillmar {

class WXCrystObjBasicList;
class WXField;

// The event an object window posts to itself when the model asks it to refresh
// from another thread. A type of its own, not wxEVT_UPDATE_UI, which the toolkit
// also sends at idle time.
wxDECLARE_EVENT(wxEVT_WXCRYST_REFRESH, wxCommandEvent);
// Window id of the refresh event of object windows.
constexpr int ID_WXOBJ_REFRESH = 26;

// True on the thread that runs the toolkit's event loop, the only one that may
// touch controls.
bool IsGuiThread();

// The base of every object window and field. A refresh has two phases: the pull
// copies model values into the window's caches (any thread), the push writes the
// caches into the controls (GUI thread only). The cache lock guards the caches
// between those two threads; it is never held while waiting for the GUI thread.
class WXCrystObjBasic : public wxWindow, public ModelWindow {
 public:
  explicit WXCrystObjBasic(wxWindow* parent);
  ~WXCrystObjBasic() override;

  void PullFromModel() override = 0;
  virtual void PushToControls() = 0;

  // Start and end of a run: carried to the GUI thread, in the order asked.
  void EnableFromModel(bool enable) override;
  // The model is done with this window. Subclasses first forget the model
  // parts that die with it, then call this.
  void DestroyFromModel() override;

  wxWindow* GetWXParent() const { return mWXParent; }

 protected:
  // Runs the push now on the GUI thread; elsewhere posts the refresh event,
  // whose handler pushes.
  void PushNowOrPost();

  wxWindow* mWXParent;
  bool mNeedUpdateUI = true;
  mutable std::mutex mCacheMutex;

 private:
  friend class WXCrystObjBasicList;
  // The lists that hold this window: it leaves them when it is destroyed, so
  // that no list pulls or pushes through a dangling pointer.
  std::vector<WXCrystObjBasicList*> mHoldingLists;
};

// The children a window pulls and pushes, in order. Holds the pointers only:
// the toolkit owns the windows through their parent.
class WXCrystObjBasicList {
 public:
  WXCrystObjBasicList();
  WXCrystObjBasicList(const WXCrystObjBasicList&) = delete;
  WXCrystObjBasicList& operator=(const WXCrystObjBasicList&) = delete;
  ~WXCrystObjBasicList();

  unsigned long GetNb() const { return mNbWXCrystObj; }
  unsigned long GetCapacity() const { return mMaxNbWXCrystObj; }
  void Add(WXCrystObjBasic* window);
  void Remove(WXCrystObjBasic* window);
  WXCrystObjBasic* Get(unsigned long i);
  void PullAll();
  void PushAll();

 private:
  friend class WXCrystObjBasic;
  // Takes a dying window out without the diagnostic of Remove.
  void Forget(WXCrystObjBasic* window);
  long IndexOf(const WXCrystObjBasic* window) const;
  void RemoveAt(unsigned long i);

  unsigned long mNbWXCrystObj = 0;
  unsigned long mMaxNbWXCrystObj = 32;
  WXCrystObjBasic** mpWXCrystObj;
};

// The one field whose text the user changed and which the model has not yet
// seen. GUI thread only.
void CommitPendingEdit();
// A text change in the field: commits another field's pending edit first.
void BecomePendingEdit(WXField* field);
// A destroyed field stops being pending without being committed.
void ForgetPendingEdit(WXField* field);
WXField* GetPendingEdit();

}  // namespace Quillmar

#endif
