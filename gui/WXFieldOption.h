#ifndef QUILLMAR_GUI_WXFIELDOPTION_H
#define QUILLMAR_GUI_WXFIELDOPTION_H

#include <wx/choice.h>

#include "gui/WXField.h"
#include "refinable/RefObjOpt.h"

namespace Quillmar {

// An option of the model: a choice list of its choice names. A selection is
// written to the option at once.
class WXFieldOption : public WXField {
 public:
  WXFieldOption(wxWindow* parent, int fieldId, RefObjOpt* option);
  ~WXFieldOption() override;

  void PullFromModel() override;
  void PushToControls() override;
  void RestorePrevious() override;
  void CommitInput() override {}
  // The option dies with its owner object: it is not told of this field's end.
  void ForgetModel() { mpOption = nullptr; }
  void DestroyFromModel() override;

 private:
  void OnChoice(wxCommandEvent& event);

  int mChoice = -1;
  int mChoiceOld = -1;
  RefObjOpt* mpOption;
  wxChoice* mpList;
};

}  // namespace Quillmar

#endif
