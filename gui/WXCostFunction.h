#ifndef QUILLMAR_GUI_WXCOSTFUNCTION_H
#define QUILLMAR_GUI_WXCOSTFUNCTION_H

#include "gui/WXFieldPar.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

// One cost function of an optimiser: its current value (read-only, rewritten at
// every push) and its weight, edited in the optimiser's own weight element.
class WXCostFunction : public WXField {
 public:
  WXCostFunction(wxWindow* parent, RefinableObj* object, int costFunctionIndex, float* weight);

  void PullFromModel() override;
  void PushToControls() override;
  void RestorePrevious() override {}
  void CommitInput() override {}
  WXFieldPar<float>* GetWeightField() const { return mpWeight; }

 private:
  wxTextCtrl* mpValue;
  float mValue = 0;
  RefinableObj* mpObj;
  int mCostFunctionIndex;
  WXFieldPar<float>* mpWeight;
};

}  // namespace Quillmar

#endif
