#include "DataWindowTestSupport.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

namespace guitest {

ScriptedFileDialogs::ScriptedFileDialogs(std::deque<ExpectedFile> script) : mScript(std::move(script)) {
  Register();
}

ScriptedFileDialogs::~ScriptedFileDialogs() {
  Unregister();
  EXPECT_TRUE(mScript.empty()) << mScript.size() << " expected file dialog(s) never shown";
}

int ScriptedFileDialogs::Enter(wxDialog* dialog) {
  auto* files = dynamic_cast<wxFileDialog*>(dialog);
  if (files == nullptr) return wxID_NONE;
  if (mScript.empty()) {
    ADD_FAILURE() << "unexpected file dialog \"" << files->GetMessage() << "\"";
    return wxID_CANCEL;
  }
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
  if (expected.path.empty()) return wxID_CANCEL;
  files->SetPath(wxString::FromUTF8(expected.path));
  return wxID_OK;
}

std::vector<std::string> MenuItemLabels(wxMenu& menu) {
  std::vector<std::string> labels;
  for (const wxMenuItem* item : menu.GetMenuItems()) labels.push_back(item->GetItemLabel().utf8_string());
  return labels;
}

std::string RealDataFile(const std::string& name) { return std::string(QUILLMAR_REALDATA_DIR) + "/" + name; }

}  // namespace guitest
