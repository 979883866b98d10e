/*
 * Shows a cost function's value in two steps: PullFromModel asks the model object and caches the
 * number, PushToControls writes the cached number into the text control.
 */
#include "gui/WXCostFunction.h"

namespace Quillmar {

WXCostFunction::WXCostFunction(wxWindow* parent, RefinableObj* object, int costFunctionIndex, float* weight)
    : WXField(parent,
              object->GetName() + ":" + object->GetCostFunctionName(static_cast<unsigned int>(costFunctionIndex)) +
                  "=",
              -1),
      mpObj(object),
      mCostFunctionIndex(costFunctionIndex) {
  mpValue = MakeTextControl(-1, TextKind::kReadOnly);
  mpWeight = new WXFieldPar<float>(this, ",weight=", -1, weight, 50);
  AddToRow(mpWeight);
  PullFromModel();
  Layout();
}

void WXCostFunction::PullFromModel() {
  // The model is asked before the lock is taken, so a push that needs the cache is not held up by
  // the calculation.
  const float value = mpObj->GetCostFunctionValue(static_cast<unsigned int>(mCostFunctionIndex));
  std::lock_guard lock(mCacheMutex);
  mValue = value;
}

void WXCostFunction::PushToControls() {
  float value;
  {
    std::lock_guard lock(mCacheMutex);
    value = mValue;
  }
  WriteOwnText(mpValue, FormatFieldValue(value));
  mpWeight->PushToControls();
}

}  // namespace Quillmar
