#include "gui/WXCostFunction.h"

#include "gui/WXGlobalOptimRunThread.h"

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
  // A run moves the object, or objects its cost is computed from, on its own
  // thread: the GUI thread then leaves the value as it was. (The run's thread
  // refreshes the rows of the running optimiser itself.)
  if (IsGuiThread() && OptimizationUsing(*mpObj) != nullptr) return;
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
