/*
 * Drives windows the way a user would, with menu events, simulated keys and scripted answers to
 * dialogs, and captures what the screen shows. Actions pump the event queue before they return, so
 * a caller can check their effect at once. A script of dialogs hooks itself in for its lifetime:
 * each modal dialog takes the next expected entry, is checked against it and gets its answer
 * without being shown, and the destructor reports entries left over. Keys and captures go through
 * the X server, so they need a visible window.
 */
#include "GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <filesystem>

namespace guitest {

void ProcessEvents() {
  // A handler may queue further events, so one pass is not enough; the fixed number of rounds
  // returns even if handlers keep posting.
  for (int round = 0; round < 5; ++round) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

// The handler runs inside this call, along with any modal dialog it opens, so a ScriptedDialogs
// must already exist. The pumping then delivers what the handler posted.
void SendMenu(wxWindow& window, int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(&window);
  window.ProcessWindowEvent(event);
  ProcessEvents();
}

TestFrame::TestFrame(const std::string& title)
    : mFrame(new wxFrame(nullptr, wxID_ANY, title, wxPoint(10, 10), wxSize(700, 600))),
      mPage(new Quillmar::WXRegistryPage(mFrame)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(mPage, 1, wxEXPAND);
  mFrame->SetSizer(sizer);
  mFrame->Show();
  ProcessEvents();
}

TestFrame::~TestFrame() {
  // Destroying a top-level window defers its deletion, so the toolkit gets a turn afterwards.
  mFrame->Destroy();
  ProcessEvents();
}

void TestFrame::ShowAll() {
  mFrame->Layout();
  mFrame->Show();
  mFrame->Raise();
  mFrame->Update();
  ProcessEvents();
}

bool FocusForTyping(wxWindow& window) {
  wxWindow* frame = wxGetTopLevelParent(&window);
  if (frame == nullptr) return false;
  frame->Show();
  frame->Raise();
  ProcessEvents();
  // Focus arrives asynchronously, so the request is repeated until it shows; 200 waits of 5 ms
  // give up after at least a second.
  for (int wait = 0; wait < 200; ++wait) {
    if (wxWindow::FindFocus() == &window) return true;
    window.SetFocus();
    ProcessEvents();
    wxMilliSleep(5);
  }
  return false;
}

namespace {

// Lets the X server deliver what XTest sent, and the toolkit handle it.
void LetKeysArrive() {
  for (int round = 0; round < 4; ++round) {
    wxMilliSleep(5);
    ProcessEvents();
  }
}

}  // namespace

bool TypeKey(wxWindow& window, int key, int modifiers) {
  if (!FocusForTyping(window)) return false;
  wxUIActionSimulator simulator;
  const bool sent = simulator.Char(key, modifiers);
  LetKeysArrive();
  return sent;
}

bool TypeText(wxWindow& window, const std::string& text) {
  if (!FocusForTyping(window)) return false;
  wxUIActionSimulator simulator;
  // A failure midway returns false with the earlier characters already typed.
  for (const char c : text) {
    // Each character from the key that types it on a US keyboard.
    int key = c, modifiers = wxMOD_NONE;
    if (c >= 'A' && c <= 'Z') modifiers = wxMOD_SHIFT;
    if (c == '+') key = '=', modifiers = wxMOD_SHIFT;
    if (!simulator.Char(key, modifiers)) return false;
    LetKeysArrive();
  }
  return true;
}

namespace {

// Crops the root window of the X server to the window's place on screen.
bool CaptureScreen(wxWindow& window, const std::string& path) {
  const wxRect area = window.GetScreenRect();
  if (area.width <= 0 || area.height <= 0) return false;
  const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d %s", area.width, area.height,
                                            area.x, area.y, wxString::FromUTF8(path));
  wxArrayString output;
  wxArrayString errors;
  // A synchronous wxExecute returns the exit code, or -1 if the program did not start, so 0 covers
  // both. Without wxEXEC_NODISABLE the windows would be disabled during the capture and could look
  // grey.
  return wxExecute(command, output, errors, wxEXEC_SYNC | wxEXEC_NODISABLE) == 0;
}

}  // namespace

std::string SaveScreenshot(wxWindow& window, const std::string& name) {
  ProcessEvents();
  window.Update();
  // Let the theme's transitions (a check box's tick fades in) finish.
  for (int i = 0; i < 8; ++i) {
    wxMilliSleep(50);
    ProcessEvents();
  }
  // What the X server shows, as a person would see it: child controls have
  // windows of their own, which a device context of the frame does not hold.
  std::filesystem::create_directories(QUILLMAR_SCREENSHOT_DIR);
  const std::string path = std::string(QUILLMAR_SCREENSHOT_DIR) + "/" + name + ".png";
  CaptureScreen(window, path);
  return path;
}

wxImage ScreenImage(wxWindow& window) {
  ProcessEvents();
  // The handler is added once, since later calls find it; wxImage takes ownership of it.
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  const std::string path = (std::filesystem::current_path() / "screen.png").string();
  if (!CaptureScreen(window, path)) return wxImage();
  return wxImage(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

namespace {

// Every static text of a dialog, for finding its message.
void CollectTexts(wxWindow* window, std::vector<std::string>& texts) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel().utf8_string());
    CollectTexts(child, texts);
  }
}

wxListBox* FindListBox(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* list = dynamic_cast<wxListBox*>(child)) return list;
    if (wxListBox* inner = FindListBox(child)) return inner;
  }
  return nullptr;
}

void ExpectMessageShown(wxDialog* dialog, const std::string& message) {
  std::vector<std::string> texts;
  CollectTexts(dialog, texts);
  // A dialog may spread a message over several static texts. Joining them with line breaks lets a
  // message of several lines match.
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  EXPECT_NE(all.find(message), std::string::npos) << "dialog texts:\n" << all;
}

}  // namespace

ScriptedDialogs::ScriptedDialogs(std::vector<ExpectedDialog> script) : mScript(script.begin(), script.end()) {
  Register();
}

ScriptedDialogs::~ScriptedDialogs() {
  Unregister();
  EXPECT_TRUE(mScript.empty()) << mScript.size() << " expected dialog(s) never shown, the first: "
                               << (mScript.empty() ? "" : mScript.front().caption);
}

int ScriptedDialogs::Enter(wxDialog* dialog) {
  if (mScript.empty()) {
    ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle() << "\"";
    return wxID_CANCEL;
  }
  // Copied because pop_front destroys the entry. The entry is used up even when the dialog turns
  // out to be of another kind, so the following dialog meets the next one.
  const ExpectedDialog expected = mScript.front();
  mScript.pop_front();
  using Kind = ExpectedDialog::Kind;
  if (expected.kind == Kind::kMessage) {
    // A message box is checked through its own caption and message, not through child windows,
    // which a native box need not have.
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (box == nullptr) {
      ADD_FAILURE() << "expected a message box \"" << expected.caption << "\", got \"" << dialog->GetTitle() << "\"";
      return wxID_CANCEL;
    }
    EXPECT_EQ(box->GetCaption().utf8_string(), expected.caption);
    EXPECT_EQ(box->GetMessage().utf8_string(), expected.message);
    return expected.answer;
  }
  EXPECT_EQ(dialog->GetTitle().utf8_string(), expected.caption);
  ExpectMessageShown(dialog, expected.message);
  if (expected.kind == Kind::kTextEntry) {
    auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
    if (entry == nullptr) {
      ADD_FAILURE() << "expected a text entry dialog \"" << expected.caption << "\"";
      return wxID_CANCEL;
    }
    if (expected.defaultText) {
      EXPECT_EQ(entry->GetValue().utf8_string(), *expected.defaultText);
    }
    // The caller reads the entry's value after an OK, so the text is put there although the dialog
    // is not shown.
    if (expected.answer == wxID_OK) entry->SetValue(wxString::FromUTF8(expected.textAnswer));
    return expected.answer;
  }
  auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog);
  if (choice == nullptr) {
    ADD_FAILURE() << "expected a single choice dialog \"" << expected.caption << "\"";
    return wxID_CANCEL;
  }
  if (!expected.entries.empty()) {
    std::vector<std::string> entries;
    if (wxListBox* list = FindListBox(dialog))
      for (unsigned int i = 0; i < list->GetCount(); ++i) entries.push_back(list->GetString(i).utf8_string());
    EXPECT_EQ(entries, expected.entries);
  }
  if (expected.size) {
    EXPECT_EQ(dialog->GetSize(), *expected.size);
  }
  // A selection of -1 leaves the dialog's own selection in place.
  if (expected.answer == wxID_OK && expected.selection >= 0) choice->SetSelection(expected.selection);
  return expected.answer;
}

}  // namespace guitest
