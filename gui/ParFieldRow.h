#ifndef QUILLMAR_GUI_PARFIELDROW_H
#define QUILLMAR_GUI_PARFIELDROW_H

// clang-format off
#include <type_traits>  // before wx/weakref.h, which needs it
// clang-format on
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/WXCrystObjBasic.h"
#include "gui/WXFieldRefPar.h"

namespace Quillmar {

// A row of labelled fields, each on one parameter of a model object that is
// looked up anew at every refresh. The model rebuilds the parameter lists of
// some objects (a new scattering power, a new space group, a Z-matrix that
// grows): destroying a parameter destroys its field, and a parameter that
// exists again, or for the first time, gets a new field in its place. A
// parameter that does not exist (a dummy atom's occupancy) leaves its place
// empty, and a field whose parameter is not used is hidden.
class ParFieldRow {
 public:
  using Finder = std::function<RefinablePar*()>;

  // The fields are made as children of `owner`, put into `row` and added to
  // `list`, the children the owner pulls and pushes.
  ParFieldRow(WXCrystObjBasic& owner, wxSizer& row, WXCrystObjBasicList& list);

  void Add(const std::string& label, Finder finder);
  // GUI thread. Returns true when a field was made, destroyed or shown or
  // hidden, so that the owner lays itself out again.
  bool Refresh();

  WXFieldRefPar* GetField(std::size_t i) const;
  std::size_t GetNb() const { return mSlots.size(); }

 private:
  struct Slot {
    std::string label;
    Finder finder;
    wxWeakRef<WXFieldRefPar> field;
  };
  bool RefreshSlot(std::size_t i);
  // Where slot i goes among the row's windows: after the live fields before it.
  std::size_t RowPosition(std::size_t i) const;

  WXCrystObjBasic& mOwner;
  wxSizer& mRow;
  WXCrystObjBasicList& mList;
  std::size_t mFirstPosition;
  std::vector<Slot> mSlots;
};

// Runs a window's work once, after the events queued so far, however often it
// is asked before then: a push can come while the model is in the middle of
// rebuilding the parameters the work looks up.
class QueuedOnce {
 public:
  void Ask(wxEvtHandler& owner, std::function<void()> work);

 private:
  bool mIsQueued = false;
};

}  // namespace Quillmar

#endif
