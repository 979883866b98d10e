#ifndef QUILLMAR_GUI_WXCRYSTMAINFRAME_H
#define QUILLMAR_GUI_WXCRYSTMAINFRAME_H

#include <wx/frame.h>
#include <wx/notebook.h>

#include <string>

namespace Quillmar {

// Menu commands of the main window.
enum MainFrameMenuId {
  ID_MENU_QUIT = 0,
  ID_MENU_ABOUT = 1,
  ID_MENU_TOGGLETOOLTIP = 2,
  ID_MENU_LOAD = 3,
  ID_MENU_SAVE = 5,
  ID_MENU_ADDCRYSTAL = 6,
  ID_MENU_ADDPOWDERPATTERN = 7,
  ID_MENU_ADDSINGLECRYSTALDATA = 8,
  ID_MENU_ADDGLOBALOPTIMOBJ = 9,
};

// The program's name and version, the main window's title.
inline const std::string kProgramTitle = "Sarvel v1.2";
// The text of the About box.
extern const std::string kAboutText;
// The text the main window shows when a run forbids loading or new objects.
extern const std::string kRefusedWhileOptimizingText;

// The one main window: File, Objects and Help menus, a status bar for the
// library's short messages, and a notebook whose four pages show the windows of
// the process-wide registries of crystals, powder patterns, single-crystal
// data and optimisers; every object window lives inside one of these pages.
class WXCrystMainFrame : public wxFrame {
 public:
  // Shows itself and then the About box, modally.
  WXCrystMainFrame(const wxString& title, const wxPoint& position, const wxSize& size);
  ~WXCrystMainFrame() override;

  void OnQuit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnToggleTooltips(wxCommandEvent& event);
  void OnLoad(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnAddCrystal(wxCommandEvent& event);
  void OnAddPowderPattern(wxCommandEvent& event);
  void OnAddSingleCrystalData(wxCommandEvent& event);
  void OnAddGlobalOptimObj(wxCommandEvent& event);

  wxNotebook* GetNotebook() const;

 private:
  void MakeMenus();
  void MakePages();
  void OnClose(wxCloseEvent& event);
  // Loading and new objects change the lists a run and its saves walk: while
  // any optimisation runs they are refused with a message (true when refused).
  bool RefuseWhileOptimizing();

  wxDECLARE_EVENT_TABLE();
};

// The start of the program once the toolkit runs: the main window at (50, 50),
// 550 by 400, then the library's user messages go to its status bar.
WXCrystMainFrame* CreateMainFrame();
// The main window, null before CreateMainFrame and once it is destroyed.
WXCrystMainFrame* GetMainFrame();

// The user-message hook of the program: field 0 of the main window's status bar.
// From another thread the text is carried to the GUI thread.
void ShowUserMessageInStatusBar(const std::string& text);

// The tooltips of every window are on at start; the Help menu toggles them.
bool AreToolTipsEnabled();

// The last chance for an error that escaped an event handler: shown in a
// message box, and the program goes on. Call inside a catch block.
void ReportExceptionInMainLoop();

}  // namespace Quillmar

#endif
