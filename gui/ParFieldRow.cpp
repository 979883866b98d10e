#include "gui/ParFieldRow.h"

#include <algorithm>

#include "gui/WXParFieldLabel.h"

namespace Quillmar {

ParFieldRow::ParFieldRow(WXCrystObjBasic& owner, wxSizer& row, WXCrystObjBasicList& list)
    : mOwner(owner), mRow(row), mList(list), mFirstPosition(row.GetItemCount()) {}

void ParFieldRow::Add(const std::string& label, Finder finder) {
  mSlots.push_back(Slot{label, std::move(finder), nullptr});
  RefreshSlot(mSlots.size() - 1);
}

WXFieldRefPar* ParFieldRow::GetField(std::size_t i) const { return mSlots[i].field.get(); }

std::size_t ParFieldRow::RowPosition(std::size_t i) const {
  std::size_t position = mFirstPosition;
  for (std::size_t j = 0; j < i; ++j)
    if (mSlots[j].field) ++position;
  return std::min(position, mRow.GetItemCount());
}

bool ParFieldRow::RefreshSlot(std::size_t i) {
  Slot& slot = mSlots[i];
  RefinablePar* par = slot.finder();
  WXFieldRefPar* field = slot.field.get();
  bool changed = false;
  // A field left on another parameter than the one found (the list was
  // rebuilt and the old parameter kept its field alive elsewhere) goes.
  if (field != nullptr && field->GetPar() != par) {
    field->Destroy();
    slot.field = nullptr;
    field = nullptr;
    changed = true;
  }
  if (par == nullptr) return changed;
  if (field == nullptr) {
    if (par->WXGet() != nullptr) return changed;  // shown by another window
    field = dynamic_cast<WXFieldRefPar*>(MakeLabelledParField(&mOwner, *par, slot.label));
    if (field == nullptr) return changed;
    mRow.Insert(RowPosition(i), field, 0);
    mList.Add(field);
    field->PullFromModel();
    field->PushToControls();
    slot.field = field;
    changed = true;
  }
  if (field->IsShown() != par->IsUsed()) {
    field->Show(par->IsUsed());
    changed = true;
  }
  return changed;
}

bool ParFieldRow::Refresh() {
  bool changed = false;
  for (std::size_t i = 0; i < mSlots.size(); ++i) changed = RefreshSlot(i) || changed;
  return changed;
}

void QueuedOnce::Ask(wxEvtHandler& owner, std::function<void()> work) {
  if (mIsQueued) return;
  mIsQueued = true;
  // The toolkit drops the call if the owner dies first.
  owner.CallAfter([this, work = std::move(work)] {
    mIsQueued = false;
    work();
  });
}

}  // namespace Quillmar
