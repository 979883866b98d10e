#ifndef QUILLMAR_GUI_WXREFINABLEOBJ_H
#define QUILLMAR_GUI_WXREFINABLEOBJ_H

#include "gui/WXCrystMenuBar.h"
#include "gui/WXCrystObj.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

constexpr int ID_REFOBJ_MENU_PAR_FIXALL = 31;
constexpr int ID_REFOBJ_MENU_PAR_UNFIXALL = 32;
constexpr int ID_REFOBJ_MENU_PAR_RANDOMIZE = 33;

// The window of any refinable object: its class name and editable name, a menu
// bar, one choice field per option, and what a subclass adds below.
//
// A subclass adds its fields in its own constructor, after this one has run and
// pushed. Its PushToControls must not touch controls it has not made yet (a
// layout during construction pushes): it sets a flag of its own once all its
// controls exist and pushes only its base part before that.
class WXRefinableObj : public WXCrystObj {
 public:
  WXRefinableObj(wxWindow* parent, RefinableObj* object);
  ~WXRefinableObj() override;

  void PullFromModel() override;
  void PushToControls() override;
  bool NameEdited(int fieldId) override;
  virtual void OnRefreshEvent(wxCommandEvent& event);
  bool Layout() override;
  void DestroyFromModel() override;

  RefinableObj* GetObject() const { return mpRefinableObj; }
  WXCrystMenuBar* GetMenuBar() const { return mpMenuBar; }

 protected:
  // Builds a field for a parameter through the model (so that the parameter
  // knows its field) and appends it to the column.
  void AddParField(RefinablePar& par);

  // Every menu command and button of the window, before its handler: refused
  // while a run uses the object (the window is disabled then, but a window
  // made during the run, or a command sent to it, would still arrive here).
  bool TryBefore(wxEvent& event) override;

  void OnMenuFixAll(wxCommandEvent& event);
  void OnMenuUnFixAll(wxCommandEvent& event);
  void OnMenuRandomize(wxCommandEvent& event);

  WXCrystMenuBar* mpMenuBar;
  RefinableObj* mpRefinableObj;
};

}  // namespace Quillmar

#endif
