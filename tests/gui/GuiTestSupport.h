#ifndef QUILLMAR_TESTS_GUI_GUITESTSUPPORT_H
#define QUILLMAR_TESTS_GUI_GUITESTSUPPORT_H

// What the window tests share: a shown frame to put windows in, event pumping,
// scripted answers to modal dialogs, and screenshots for people to look at.
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/sizer.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "gui/WXWindowFactory.h"

namespace guitest {

// Runs the events the toolkit has queued (posted events, CallAfter, paints).
void ProcessEvents();

// Sends a menu command to a window as the menu would.
void SendMenu(wxWindow& window, int id);

// A shown frame holding one scrolled page, the parent the model gives its
// windows (as a notebook page of the main window); destroyed with the fixture.
class TestFrame {
 public:
  explicit TestFrame(const std::string& title = "Sarvel test");
  ~TestFrame();
  wxFrame& Frame() { return *mFrame; }
  Quillmar::WXRegistryPage* Page() { return mPage; }
  // Lays out, shows and lets the toolkit realise the windows.
  void ShowAll();

 private:
  wxFrame* mFrame;
  Quillmar::WXRegistryPage* mPage;
};

// Keys typed as a person types them: through the X server (XTest), so the
// toolkit delivers the key-down, character and key-up events a keyboard gives,
// and a text control's validator sees every character. The window's frame is
// raised and the window given the focus first; false when it never got it.
bool FocusForTyping(wxWindow& window);
bool TypeKey(wxWindow& window, int key, int modifiers = wxMOD_NONE);
// Letters, digits and the signs of numbers, one key each (Shift for capitals).
bool TypeText(wxWindow& window, const std::string& text);

// Saves a PNG of the window, as the X server shows it, into the build
// folder's screenshots/ for people to look at; returns its path.
std::string SaveScreenshot(wxWindow& window, const std::string& name);
// What the X server shows of the window now (its children included), for
// checks; not ok when it cannot be read.
wxImage ScreenImage(wxWindow& window);

// One modal dialog a test expects, what it checks and how it is answered.
struct ExpectedDialog {
  enum class Kind { kMessage, kTextEntry, kSingleChoice };
  Kind kind = Kind::kMessage;
  std::string caption = {};
  std::string message = {};
  std::optional<std::string> defaultText = {};  // text entry: the text shown at first
  int answer = wxID_OK;                    // wxID_OK or wxID_CANCEL
  std::string textAnswer = {};             // text entry: typed before OK
  int selection = 0;                       // single choice: the entry picked, -1 none
  std::vector<std::string> entries = {};   // single choice: checked when not empty
  std::optional<wxSize> size = {};         // single choice: checked when given
};

// Answers the modal dialogs of one test in the order expected, checks each,
// and fails the test on any dialog it did not expect or any left unseen.
class ScriptedDialogs : public wxModalDialogHook {
 public:
  explicit ScriptedDialogs(std::vector<ExpectedDialog> script);
  ~ScriptedDialogs() override;
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  std::deque<ExpectedDialog> mScript;
};

}  // namespace guitest

#endif
