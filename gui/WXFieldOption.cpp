/*
 * Shows a model option as a list filled once with its choice names. A pull caches the option's
 * index and a push selects it, while a user's selection goes straight to the option without
 * becoming the pending edit.
 */
#include "gui/WXFieldOption.h"

#include "gui/HandlerGuard.h"

namespace Quillmar {

WXFieldOption::WXFieldOption(wxWindow* parent, int fieldId, RefObjOpt* option)
    : WXField(parent, option->GetName(), fieldId), mpOption(option) {
  wxArrayString choices;
  for (int i = 0; i < option->GetNbChoice(); ++i) choices.Add(wxString::FromUTF8(option->GetChoiceName(i)));
  mpList = new wxChoice(this, ID_WXFIELD, wxDefaultPosition, wxDefaultSize, choices);
  AddToRow(mpList);
  Bind(wxEVT_CHOICE, &WXFieldOption::OnChoice, this, ID_WXFIELD);
  Layout();
}

WXFieldOption::~WXFieldOption() {
  if (mpOption != nullptr) mpOption->WXNotifyDelete();
}

void WXFieldOption::DestroyFromModel() {
  // Cleared before the base call, so the destructor does not notify an option that is already
  // going.
  mpOption = nullptr;
  WXField::DestroyFromModel();
}

void WXFieldOption::PullFromModel() {
  if (mpOption == nullptr) return;
  const int choice = mpOption->GetChoice();
  std::lock_guard lock(mCacheMutex);
  if (choice == mChoice) return;
  mChoice = choice;
  mNeedUpdateUI = true;
}

void WXFieldOption::PushToControls() {
  int choice;
  {
    std::lock_guard lock(mCacheMutex);
    if (!mNeedUpdateUI) return;
    choice = mChoice;
    mNeedUpdateUI = false;
  }
  // An index outside the list, such as the initial -1, leaves the selection as it is.
  if (choice >= 0 && choice < static_cast<int>(mpList->GetCount())) mpList->SetSelection(choice);
}

void WXFieldOption::RestorePrevious() {
  std::lock_guard lock(mCacheMutex);
  mChoice = mChoiceOld;
  mNeedUpdateUI = true;
}

void WXFieldOption::OnChoice(wxCommandEvent&) {
  RunGuarded(this, [this] {
    const int selected = mpList->GetSelection();
    {
      std::lock_guard lock(mCacheMutex);
      if (selected == mChoice) return;
      mChoiceOld = mChoice;
      mChoice = selected;
    }
    // Reached after the lock has ended, and skipped when the choice is the cached one.
    if (mpOption != nullptr) mpOption->SetChoice(selected);
  });
}

}  // namespace Quillmar
