/*
 * Lets tests run code that opens file dialogs, and reads menus and fields by what they show. A
 * script object hooks into wxWidgets' modal dialogs for as long as it lives, checks each file
 * dialog against its next entry and answers in the user's place. The other helpers search the
 * window tree or a menu and keep no state.
 */
#include "DataWindowTestSupport.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace guitest {

ScriptedFileDialogs::ScriptedFileDialogs(std::deque<ExpectedFile> script) : mScript(std::move(script)) {
  Register();
}

ScriptedFileDialogs::~ScriptedFileDialogs() {
  // The hook goes first, then entries left over fail the test: a dialog that was expected but
  // never opened is an error too.
  Unregister();
  EXPECT_TRUE(mScript.empty()) << mScript.size() << " expected file dialog(s) never shown";
}

int ScriptedFileDialogs::Enter(wxDialog* dialog) {
  auto* files = dynamic_cast<wxFileDialog*>(dialog);
  // wxID_NONE leaves a dialog of another kind to the other hooks, or to be shown as usual.
  if (files == nullptr) return wxID_NONE;
  if (mScript.empty()) {
    ADD_FAILURE() << "unexpected file dialog \"" << files->GetMessage() << "\"";
    return wxID_CANCEL;
  }
  // A copy, because pop_front destroys the entry.
  const ExpectedFile expected = mScript.front();
  mScript.pop_front();
  EXPECT_EQ(files->GetMessage().utf8_string(), expected.message);
  EXPECT_EQ(files->GetWildcard().utf8_string(), expected.wildcard);
  const long style = files->GetWindowStyle();
  if (expected.save) {
    EXPECT_TRUE(style & wxFD_SAVE);
    EXPECT_TRUE(style & wxFD_OVERWRITE_PROMPT);
  } else {
    EXPECT_TRUE(style & wxFD_OPEN);
    EXPECT_TRUE(style & wxFD_FILE_MUST_EXIST);
  }
  // An empty path stands for Cancel; message, wildcard and style have been checked by then.
  if (expected.path.empty()) return wxID_CANCEL;
  // GTK's chooser takes a file name in after its folder is read, on the event
  // loop: the path reads back only once the loop has run, which on a loaded
  // machine or under a sanitizer may take seconds.
  const wxString path = wxFileName(wxString::FromUTF8(expected.path)).GetAbsolutePath();
  files->SetPath(path);
  // Up to 3000 rounds of 10 ms, so at least 30 seconds before giving up.
  for (int i = 0; i < 3000 && files->GetPath() != path; ++i) {
    wxMilliSleep(10);
    wxYield();
  }
  EXPECT_EQ(files->GetPath(), path);
  // Lets a test have a file vanish between its choice and its use.
  if (expected.removeAfterChoosing) wxRemoveFile(path);
  return wxID_OK;
}

std::vector<std::string> MenuItemLabels(wxMenu& menu) {
  std::vector<std::string> labels;
  // GTK shows a menu's title as its first entries, with negative ids.
  for (const wxMenuItem* item : menu.GetMenuItems())
    if (item->GetId() >= 0) labels.push_back(item->GetItemLabel().utf8_string());
  return labels;
}

// Searches depth first and returns the first match, or null. The window passed in is not tested
// itself.
Quillmar::WXField* FindFieldLabelled(wxWindow& window, const std::string& label) {
  for (wxWindow* child : window.GetChildren()) {
    if (auto* field = dynamic_cast<Quillmar::WXField*>(child)) {
      for (wxWindow* part : field->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(part); text != nullptr && text->GetLabel().utf8_string() == label)
          return field;
    }
    if (Quillmar::WXField* inner = FindFieldLabelled(*child, label)) return inner;
  }
  return nullptr;
}

namespace {
wxTextCtrl* FirstTextControl(wxWindow& window) {
  for (wxWindow* child : window.GetChildren())
    if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
  return nullptr;
}
}  // namespace

std::string FieldText(Quillmar::WXField& field) {
  wxTextCtrl* text = FirstTextControl(field);
  // A field without a text control reads as empty, just like an empty one.
  return text == nullptr ? std::string() : text->GetValue().utf8_string();
}

void TypeInto(Quillmar::WXField& field, const std::string& text) {
  // Only changes the text; no Enter is sent.
  if (wxTextCtrl* control = FirstTextControl(field)) control->SetValue(wxString::FromUTF8(text));
}

std::vector<std::string> MenuTitles(Quillmar::WXCrystMenuBar& bar) {
  std::vector<std::string> titles;
  for (int i = 0; i < bar.GetNbMenu(); ++i) titles.push_back(bar.GetButton(i)->GetLabel().utf8_string());
  return titles;
}

// Skips the same entries as MenuItemLabels, so the two lists match index by index.
std::vector<int> MenuItemIds(wxMenu& menu) {
  std::vector<int> ids;
  for (const wxMenuItem* item : menu.GetMenuItems())
    if (item->GetId() >= 0) ids.push_back(item->GetId());
  return ids;
}

std::string RealDataFile(const std::string& name) { return std::string(QUILLMAR_REALDATA_DIR) + "/" + name; }

}  // namespace guitest
