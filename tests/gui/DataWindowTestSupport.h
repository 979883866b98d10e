#ifndef QUILLMAR_TESTS_GUI_DATAWINDOWTESTSUPPORT_H
#define QUILLMAR_TESTS_GUI_DATAWINDOWTESTSUPPORT_H

// What the tests of the data windows (powder pattern, its plot, single-crystal
// data) share: answers to file dialogs, and a shown model window.
#include <wx/modalhook.h>

#include <deque>
#include <string>

#include "GuiTestSupport.h"
#include "gui/WXCrystMenuBar.h"
#include "gui/WXField.h"
#include "refinable/RefinableObj.h"

namespace guitest {

// One file dialog a test expects: its message, wildcard and kind, and the path
// chosen (an empty path answers Cancel).
struct ExpectedFile {
  std::string message;
  std::string wildcard;
  bool save = false;
  std::string path;
  // The file vanishes between the choice and the read (as another program
  // may remove it).
  bool removeAfterChoosing = false;
};

// Answers the file dialogs of a test in order and lets every other dialog
// through to the hooks registered before it (a ScriptedDialogs). Register it
// after those: the toolkit asks the newest hook first.
class ScriptedFileDialogs : public wxModalDialogHook {
 public:
  explicit ScriptedFileDialogs(std::deque<ExpectedFile> script);
  ~ScriptedFileDialogs() override;
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  std::deque<ExpectedFile> mScript;
};

// The window the model makes for an object, put on the frame's page and shown.
template <class Window>
Window* ShowModelWindow(TestFrame& frame, Quillmar::RefinableObj& object) {
  auto* window = dynamic_cast<Window*>(Quillmar::AsWXWindow(object.WXCreate(frame.Page())));
  if (window == nullptr) return nullptr;
  frame.Page()->AddRegistryWindow(window);
  frame.ShowAll();
  return window;
}

// The labels of a window's menu items, in order, by menu title.
std::vector<std::string> MenuItemLabels(wxMenu& menu);
std::vector<int> MenuItemIds(wxMenu& menu);

// The first field inside a window whose label reads so; null when none.
Quillmar::WXField* FindFieldLabelled(wxWindow& window, const std::string& label);
// The text of the first text control of a field.
std::string FieldText(Quillmar::WXField& field);
// Types into the first text control of a field, as a user would (the field
// becomes the pending edit).
void TypeInto(Quillmar::WXField& field, const std::string& text);

// The labels of the menu bar's buttons, and of the items of each menu.
std::vector<std::string> MenuTitles(Quillmar::WXCrystMenuBar& bar);

// The path of a file of the shared real data.
std::string RealDataFile(const std::string& name);

}  // namespace guitest

#endif
