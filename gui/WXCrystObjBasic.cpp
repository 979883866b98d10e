/*
 * Keeps object windows in step with the model across threads, keeps child lists free of dead
 * pointers, and tracks the one field whose edit is still uncommitted. Away from the GUI thread,
 * enabling and pushing go through the window's event queue instead of touching controls directly.
 * A window and the lists that hold it record each other, so whichever is destroyed first takes
 * itself out of the other. The pending edit is a single unlocked pointer, which is why it belongs
 * to the GUI thread.
 */
#include "gui/WXCrystObjBasic.h"

#include <wx/thread.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "gui/WXField.h"

namespace Quillmar {

wxDEFINE_EVENT(wxEVT_WXCRYST_REFRESH, wxCommandEvent);

bool IsGuiThread() { return wxThread::IsMain(); }

// ---- WXCrystObjBasic ------------------------------------------------------

WXCrystObjBasic::WXCrystObjBasic(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr), mWXParent(parent) {}

WXCrystObjBasic::~WXCrystObjBasic() {
  for (WXCrystObjBasicList* list : mHoldingLists) list->Forget(this);
}

void WXCrystObjBasic::EnableFromModel(bool enable) {
  if (IsGuiThread()) {
    Enable(enable);
    return;
  }
  // Queued events run in the order they were queued, so a disable and the
  // enable that follows it at the end of a short run arrive in that order.
  CallAfter([this, enable] { Enable(enable); });
}

void WXCrystObjBasic::DestroyFromModel() {
  // Copied to a local because Destroy may delete this object at once, after which mWXParent could
  // no longer be read.
  wxWindow* parent = mWXParent;
  Destroy();
  if (parent != nullptr && !parent->IsBeingDeleted()) parent->Layout();
}

void WXCrystObjBasic::PushNowOrPost() {
  if (IsGuiThread()) {
    PushToControls();
    return;
  }
  // wxQueueEvent takes ownership of the event, so it is not deleted here.
  wxQueueEvent(this, new wxCommandEvent(wxEVT_WXCRYST_REFRESH, ID_WXOBJ_REFRESH));
}

// ---- WXCrystObjBasicList --------------------------------------------------

WXCrystObjBasicList::WXCrystObjBasicList() : mpWXCrystObj(new WXCrystObjBasic*[mMaxNbWXCrystObj]) {}

WXCrystObjBasicList::~WXCrystObjBasicList() {
  // The windows may outlive the list (they die later, with their parent).
  for (unsigned long i = 0; i < mNbWXCrystObj; ++i) std::erase(mpWXCrystObj[i]->mHoldingLists, this);
  delete[] mpWXCrystObj;
}

// The array starts with 32 slots and grows by 16 when full: the 33rd window moves 32 pointers into
// an array of 48. A window added twice gets two entries and two back-references.
void WXCrystObjBasicList::Add(WXCrystObjBasic* window) {
  if (mNbWXCrystObj == mMaxNbWXCrystObj) {
    WXCrystObjBasic** grown = new WXCrystObjBasic*[mMaxNbWXCrystObj + 16];
    std::copy(mpWXCrystObj, mpWXCrystObj + mNbWXCrystObj, grown);
    delete[] mpWXCrystObj;
    mpWXCrystObj = grown;
    mMaxNbWXCrystObj += 16;
  }
  mpWXCrystObj[mNbWXCrystObj++] = window;
  window->mHoldingLists.push_back(this);
}

long WXCrystObjBasicList::IndexOf(const WXCrystObjBasic* window) const {
  for (unsigned long i = 0; i < mNbWXCrystObj; ++i)
    if (mpWXCrystObj[i] == window) return static_cast<long>(i);
  return -1;
}

// Fills the hole with the last entry instead of shifting the rest: removing index 1 from A, B, C,
// D leaves A, D, C. The index must be below the count.
void WXCrystObjBasicList::RemoveAt(unsigned long i) {
  --mNbWXCrystObj;
  if (i < mNbWXCrystObj) mpWXCrystObj[i] = mpWXCrystObj[mNbWXCrystObj];
}

void WXCrystObjBasicList::Remove(WXCrystObjBasic* window) {
  const long index = IndexOf(window);
  if (index < 0) {
    std::cout << "WXCrystObjBasicList::Remove(): the window " << static_cast<const void*>(window)
              << " is not in this list !" << std::endl;
    for (unsigned long i = 0; i < mNbWXCrystObj; ++i)
      std::cout << "  " << i << ": " << static_cast<const void*>(mpWXCrystObj[i]) << std::endl;
    return;
  }
  RemoveAt(static_cast<unsigned long>(index));
  // A window held twice stays tied to the list until its last entry goes.
  if (IndexOf(window) < 0) std::erase(window->mHoldingLists, this);
}

// Searches again after each removal, because RemoveAt moves another entry into the freed slot. The
// window's mHoldingLists is left alone, since the destructor calling this is iterating over it.
void WXCrystObjBasicList::Forget(WXCrystObjBasic* window) {
  for (long index = IndexOf(window); index >= 0; index = IndexOf(window))
    RemoveAt(static_cast<unsigned long>(index));
}

WXCrystObjBasic* WXCrystObjBasicList::Get(unsigned long i) {
  if (i >= mNbWXCrystObj) {
    std::cout << "WXCrystObjBasicList::Get(i): i out of range !" << std::endl;
    throw 0;
  }
  return mpWXCrystObj[i];
}

void WXCrystObjBasicList::PullAll() {
  for (unsigned long i = 0; i < mNbWXCrystObj; ++i) mpWXCrystObj[i]->PullFromModel();
}

void WXCrystObjBasicList::PushAll() {
  for (unsigned long i = 0; i < mNbWXCrystObj; ++i) mpWXCrystObj[i]->PushToControls();
}

// ---- Pending edit ---------------------------------------------------------

namespace {
WXField* gPendingEdit = nullptr;
}

void CommitPendingEdit() {
  if (gPendingEdit == nullptr) return;
  // Cleared first: whatever the commit sets off cannot commit the field again.
  WXField* field = gPendingEdit;
  gPendingEdit = nullptr;
  field->CommitInput();
}

// Further changes in the same field return early, so they commit nothing. If committing the
// previous field throws, the new field is not recorded.
void BecomePendingEdit(WXField* field) {
  if (gPendingEdit == field) return;
  CommitPendingEdit();
  gPendingEdit = field;
}

void ForgetPendingEdit(WXField* field) {
  if (gPendingEdit == field) gPendingEdit = nullptr;
}

WXField* GetPendingEdit() { return gPendingEdit; }

}  // namespace Quillmar
