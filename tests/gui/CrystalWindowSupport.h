#ifndef QUILLMAR_TESTS_GUI_CRYSTALWINDOWSUPPORT_H
#define QUILLMAR_TESTS_GUI_CRYSTALWINDOWSUPPORT_H

// What the crystal and scatterer window tests share: answers to file dialogs,
// a crystal shown in its window, and a row's fields by label.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <deque>
#include <iostream>
#include <string>

#include "GuiTestSupport.h"
#include "crystal/Crystal.h"
#include "gui/ParFieldRow.h"
#include "gui/WXCrystal.h"

namespace guitest {
// Kept apart from the helpers of the other window tests, which share names.
namespace crystalwindows {

// Answers each file dialog with the next path (an empty path: Cancel) and
// keeps the style it was opened with. Other dialogs go on to the hooks
// registered before it.
class FileDialogAnswers : public wxModalDialogHook {
 public:
  explicit FileDialogAnswers(std::deque<std::string> paths) : mPaths(std::move(paths)) { Register(); }
  ~FileDialogAnswers() override {
    Unregister();
    EXPECT_TRUE(mPaths.empty()) << mPaths.size() << " file dialog(s) never shown";
  }
  int Enter(wxDialog* dialog) override {
    auto* files = dynamic_cast<wxFileDialog*>(dialog);
    if (files == nullptr) return wxID_NONE;
    if (mPaths.empty()) {
      ADD_FAILURE() << "unexpected file dialog";
      return wxID_CANCEL;
    }
    styles.push_back(files->GetWindowStyle());
    messages.push_back(files->GetMessage().utf8_string());
    wildcards.push_back(files->GetWildcard().utf8_string());
    const std::string path = mPaths.front();
    mPaths.pop_front();
    if (path.empty()) return wxID_CANCEL;
    files->SetPath(wxString::FromUTF8(path));
    // GTK's chooser takes the path in once its main loop has run (seconds on
    // a loaded machine or under a sanitizer).
    for (int i = 0; i < 3000 && files->GetPath().empty(); ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(5);
    }
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}

  std::vector<long> styles;
  std::vector<std::string> messages;
  std::vector<std::string> wildcards;

 private:
  std::deque<std::string> mPaths;
};

// The expected choice of one registry entry, and the expected text entry.
inline ExpectedDialog Choose(const std::string& message, int selection, int answer = wxID_OK) {
  ExpectedDialog dialog;
  dialog.kind = ExpectedDialog::Kind::kSingleChoice;
  dialog.caption = "Choose";
  dialog.message = message;
  dialog.selection = selection;
  dialog.answer = answer;
  return dialog;
}

inline ExpectedDialog Type(const std::string& caption, const std::string& message, const std::string& defaultText,
                           const std::string& answerText, int answer = wxID_OK) {
  ExpectedDialog dialog;
  dialog.kind = ExpectedDialog::Kind::kTextEntry;
  dialog.caption = caption;
  dialog.message = message;
  dialog.defaultText = defaultText;
  dialog.textAnswer = answerText;
  dialog.answer = answer;
  return dialog;
}

inline ExpectedDialog Whooops(const std::string& message) {
  return {ExpectedDialog::Kind::kMessage, "Whooops", message};
}

inline ExpectedDialog ErrorBox(const std::string& message) {
  return {ExpectedDialog::Kind::kMessage, "Error", message};
}

// The model's listings leave fixed notation set on standard output (as the
// listings of a session share one stream); tests that print through them put
// the stream back as they found it, for the tests that come after.
class CoutFormatKeeper {
 public:
  CoutFormatKeeper() : mFlags(std::cout.flags()), mPrecision(std::cout.precision()) {}
  ~CoutFormatKeeper() {
    std::cout.flags(mFlags);
    std::cout.precision(mPrecision);
  }
  CoutFormatKeeper(const CoutFormatKeeper&) = delete;
  CoutFormatKeeper& operator=(const CoutFormatKeeper&) = delete;

 private:
  std::ios_base::fmtflags mFlags;
  std::streamsize mPrecision;
};

// A crystal and its window on the test frame's page.
struct ShownCrystal {
  explicit ShownCrystal(TestFrame& frame, const std::string& spaceGroup = "P1")
      : crystal(5, 6, 7, 1.5f, 1.6f, 1.7f, spaceGroup) {
    crystal.SetName("test crystal");
    window = dynamic_cast<Quillmar::WXCrystal*>(Quillmar::AsWXWindow(crystal.WXCreate(frame.Page())));
    frame.Page()->AddRegistryWindow(Quillmar::AsWXWindow(crystal.WXGet()));
    frame.ShowAll();
  }
  ~ShownCrystal() { crystal.WXDelete(); }
  Quillmar::Crystal crystal;
  Quillmar::WXCrystal* window = nullptr;
};

// The labels of the fields a row shows, in order.
inline std::vector<std::string> ShownLabels(const Quillmar::ParFieldRow& row) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < row.GetNb(); ++i)
    if (Quillmar::WXFieldRefPar* field = row.GetField(i); field != nullptr && field->IsShown())
      labels.push_back(field->GetChildren().front()->GetLabel().utf8_string());
  return labels;
}

// Types a value into a field and presses Enter.
inline void TypeAndEnter(Quillmar::WXField& field, const std::string& text) {
  auto* control = dynamic_cast<wxTextCtrl*>(field.FindWindow(Quillmar::ID_WXFIELD));
  ASSERT_NE(control, nullptr);
  control->SetValue(wxString::FromUTF8(text));
  wxCommandEvent enter(wxEVT_TEXT_ENTER, Quillmar::ID_WXFIELD);
  enter.SetEventObject(control);
  control->ProcessWindowEvent(enter);
  ProcessEvents();
}

inline std::string ShownFieldText(Quillmar::WXField& field) {
  auto* control = dynamic_cast<wxTextCtrl*>(field.FindWindow(Quillmar::ID_WXFIELD));
  return control == nullptr ? std::string() : control->GetValue().utf8_string();
}

}  // namespace crystalwindows
}  // namespace guitest

#endif
