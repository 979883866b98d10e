#ifndef QUILLMAR_GUI_WXCRYSTOBJ_H
#define QUILLMAR_GUI_WXCRYSTOBJ_H

#include <wx/button.h>
#include <wx/sizer.h>

#include "gui/WXCrystObjBasic.h"
#include "gui/WXField.h"

namespace Quillmar {

constexpr int ID_WXOBJ_COLLAPSE = 1;
constexpr int ID_WXOBJ_NAME = 2;

// A container window: a "-" button on the left and, to its right, a column
// with an optional name field and the child windows it pulls and pushes.
class WXCrystObj : public WXCrystObjBasic {
 public:
  WXCrystObj(wxWindow* parent, int topSizerOrientation = wxHORIZONTAL, bool hasName = true);

  // A name field of this window committed a new text; true when the id was
  // handled.
  virtual bool NameEdited(int fieldId) = 0;

  void PullFromModel() override;
  void PushToControls() override;
  // Lays the column out, sizes the window to it and carries the new size up to
  // the parent. Not re-entered: sizing a child can ask for a layout again.
  bool Layout() override;
  // Lays the window out once the events queued so far have run, however often
  // it is asked before then (a field that grew to show its value asks).
  void AskLayout();

  wxBoxSizer* GetInnerSizer() const { return mpSizer; }
  WXFieldName* GetNameField() const { return mpWXTitle; }
  WXCrystObjBasicList& GetChildList() { return mList; }
  bool IsExpanded() const { return mIsExpanded; }

 protected:
  // Appends a window to the column and to the windows pulled and pushed.
  void AddChildToColumn(WXCrystObjBasic* child);

  wxBoxSizer* mpTopSizer;
  wxBoxSizer* mpSizer;
  WXFieldName* mpWXTitle = nullptr;
  bool mIsExpanded = true;
  WXCrystObjBasicList mList;
  wxButton* mpCollapseButton;

 private:
  void OnCollapseButton(wxCommandEvent& event);
  bool mIsLayingOut = false;
  bool mIsLayoutAsked = false;
};

}  // namespace Quillmar

#endif
