/*
 * Builds the main window and carries out its menu commands. CreateMainFrame constructs the frame,
 * whose constructor makes the menus, the status bar and one notebook page per registry, and only
 * then publishes it in gMainFrame and installs the status-bar hook; the destructor undoes both.
 * Menu handlers other than OnQuit run their work through RunGuarded, and those that load or create
 * objects ask RefuseWhileOptimizing before doing so. Closing stops the running optimisations
 * before the windows are destroyed.
 */
#include "gui/WXCrystMainFrame.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include <atomic>

#include "crystal/Crystal.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/HandlerGuard.h"
#include "gui/WXCrystObjBasic.h"
#include "gui/WXField.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXWindowFactory.h"
#include "optim/MonteCarloObj.h"
#include "persistence/EnvironmentXML.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

const std::string kAboutText =
    "Sarvel, version 1.2\n\n"
    "Crystal structures solved from powder and single-crystal diffraction data\n"
    "by global optimisation in direct space (simulated annealing and parallel tempering).\n\n"
    "Written by the Sarvel developers, with wxWidgets, OpenGL and freeglut.";

const std::string kRefusedWhileOptimizingText =
    "An optimization is running: stop it before loading a document or creating new objects.";

namespace {

// Read by the status-bar hook, which any thread may call.
std::atomic<WXCrystMainFrame*> gMainFrame{nullptr};
bool gToolTipsEnabled = true;

constexpr const char* kPlaceholderName = "Change Me!";

// GUI thread only.
void WriteStatusText(const std::string& text) {
  // The pointer is read once, so the test and the call see the same value. It is null until
  // CreateMainFrame stores it and after the frame's destructor, and the text is then dropped.
  WXCrystMainFrame* frame = gMainFrame.load();
  if (frame != nullptr && frame->GetStatusBar() != nullptr) frame->SetStatusText(wxString::FromUTF8(text), 0);
}

// Registry windows sit on scrolled pages, as everything below them grows.
template <class T>
void AddRegistryPage(wxNotebook* notebook, ObjRegistry<T>& registry, const wxString& caption, int nbScrollSteps) {
  auto* page = new WXRegistryPage(notebook);
  // A scroll unit is 10 pixels, so 1000 steps give a virtual height of 10000 pixels and 500 steps
  // give 5000; zero horizontal steps mean no sideways scrolling.
  page->SetScrollbars(10, 10, 0, nbScrollSteps);
  page->AddRegistryWindow(AsWXWindow(registry.WXCreate(page)));
  // Passing true selects each page as it is added, so the last one added is in front once
  // MakePages ends.
  notebook->AddPage(page, caption, true);
}

// A run polls its stop request after every trial or pass over its worlds; its
// thread may wait for the GUI thread meanwhile, so events keep flowing.
void StopRunsAndWait() {
  ObjRegistry<OptimizationObj>& optimizers = *gOptimizationObjRegistry;
  // Every run found optimising is asked to stop before the wait begins, so that they wind down
  // together instead of one after another.
  for (long i = 0; i < optimizers.GetNb(); ++i)
    if (optimizers.GetObj(i).IsOptimizing()) optimizers.GetObj(i).RequestStop();
  while (IsAnyOptimizationRunning()) {
    wxTheApp->ProcessPendingEvents();
    wxMilliSleep(5);
  }
}

}  // namespace

wxBEGIN_EVENT_TABLE(WXCrystMainFrame, wxFrame)
  EVT_MENU(ID_MENU_QUIT, WXCrystMainFrame::OnQuit)
  EVT_MENU(ID_MENU_ABOUT, WXCrystMainFrame::OnAbout)
  EVT_MENU(ID_MENU_TOGGLETOOLTIP, WXCrystMainFrame::OnToggleTooltips)
  EVT_MENU(ID_MENU_LOAD, WXCrystMainFrame::OnLoad)
  EVT_MENU(ID_MENU_SAVE, WXCrystMainFrame::OnSave)
  EVT_MENU(ID_MENU_ADDCRYSTAL, WXCrystMainFrame::OnAddCrystal)
  EVT_MENU(ID_MENU_ADDPOWDERPATTERN, WXCrystMainFrame::OnAddPowderPattern)
  EVT_MENU(ID_MENU_ADDSINGLECRYSTALDATA, WXCrystMainFrame::OnAddSingleCrystalData)
  EVT_MENU(ID_MENU_ADDGLOBALOPTIMOBJ, WXCrystMainFrame::OnAddGlobalOptimObj)
  EVT_CLOSE(WXCrystMainFrame::OnClose)
wxEND_EVENT_TABLE()

WXCrystMainFrame::WXCrystMainFrame(const wxString& title, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN) {
  MakeMenus();
  CreateStatusBar(1);
  SetStatusText("Welcome to Quillmar++!", 0);
  MakePages();
  Show(true);
  Layout();
  wxCommandEvent noEvent;
  // The About box is modal, so the constructor does not return until it is dismissed, and
  // CreateMainFrame installs the pointer and the hook only after that.
  OnAbout(noEvent);
  wxToolTip::SetDelay(500);
}

WXCrystMainFrame::~WXCrystMainFrame() {
  // Messages must never reach a dead frame: from now on they are printed.
  WXCrystMainFrame* self = this;
  // The exchange succeeds only for the frame that gMainFrame names, so destroying another frame
  // leaves pointer and hook alone. On failure it writes the value it found into self, hence the
  // local copy of this. The hook is replaced only if it is still the status-bar one.
  if (gMainFrame.compare_exchange_strong(self, nullptr) && UserMessageHook == &ShowUserMessageInStatusBar)
    UserMessageHook = &PrintUserMessage;
}

void WXCrystMainFrame::MakeMenus() {
  auto* fileMenu = new wxMenu;
  fileMenu->Append(ID_MENU_LOAD, "Load", "Load some objects");
  fileMenu->Append(ID_MENU_SAVE, "Save", "Save Evrything...");
  fileMenu->Append(ID_MENU_QUIT, "E&xit\tAlt-Q", "Quit ");

  auto* objectsMenu = new wxMenu("", wxMENU_TEAROFF);
  objectsMenu->Append(ID_MENU_ADDCRYSTAL, "New Crystal", "Add a new Crystal structure");
  objectsMenu->Append(ID_MENU_ADDPOWDERPATTERN, "New PowderPattern", "Add a new PowderPattern Object");
  objectsMenu->Append(ID_MENU_ADDSINGLECRYSTALDATA, "New Single Crystal Diffraction",
                      "Add a new Single Crystal Diffraction Object");
  objectsMenu->Append(ID_MENU_ADDGLOBALOPTIMOBJ, "New Monte-Carlo Object", "Add a new Monte-Carlo Object");

  auto* helpMenu = new wxMenu;
  helpMenu->Append(ID_MENU_ABOUT, "&About...", "About Quillmar...");
  helpMenu->Append(ID_MENU_TOGGLETOOLTIP, "Toggle Tooltip", "Set Tooltips on/off");

  // The menu bar takes ownership of the appended menus, and the frame that of the bar, so nothing
  // here is deleted by hand.
  auto* menuBar = new wxMenuBar;
  menuBar->Append(fileMenu, "&File");
  menuBar->Append(objectsMenu, "&Objects");
  menuBar->Append(helpMenu, "&Help");
  SetMenuBar(menuBar);
}

void WXCrystMainFrame::MakePages() {
  // GetNotebook finds this window by its name, so the last argument must match the string there.
  auto* notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(notebook, 1, wxEXPAND | wxALL, 2);
  SetSizer(sizer);
  AddRegistryPage(notebook, gCrystalRegistry.get(), "Crystals", 1000);
  AddRegistryPage(notebook, gPowderPatternRegistry.get(), "Powder Diffraction", 500);
  AddRegistryPage(notebook, gDiffractionDataSingleCrystalRegistry.get(), "Single Crystal Diffraction", 500);
  AddRegistryPage(notebook, gOptimizationObjRegistry.get(), "Global Optimization", 500);
}

wxNotebook* WXCrystMainFrame::GetNotebook() const {
  return dynamic_cast<wxNotebook*>(FindWindow("notebook"));
}

// Close sends the close event, so quitting from the menu takes the same path through OnClose as
// the window's close button; true means that the close cannot be vetoed.
void WXCrystMainFrame::OnQuit(wxCommandEvent&) { Close(true); }

void WXCrystMainFrame::OnClose(wxCloseEvent&) {
  // A run's thread refreshes the windows about to die: it ends first. The
  // windows then go, each telling its model object, before the objects do
  // (at the end of the process).
  RunGuarded(this, [] { StopRunsAndWait(); });
  // This stands outside the guarded work, so the window goes even when stopping the runs ended in
  // an error box.
  Destroy();
}

void WXCrystMainFrame::OnAbout(wxCommandEvent&) {
  RunGuarded(this, [this] {
    wxMessageDialog box(this, wxString::FromUTF8(kAboutText), "About Sarvel", wxOK | wxICON_INFORMATION);
    box.ShowModal();
  });
}

void WXCrystMainFrame::OnToggleTooltips(wxCommandEvent&) {
  RunGuarded(this, [] {
    gToolTipsEnabled = !gToolTipsEnabled;
    wxToolTip::Enable(gToolTipsEnabled);
    // GTK 3 ignores the global switch: the fields set or remove their own.
    WXField::EnableToolTips(gToolTipsEnabled);
  });
}

void WXCrystMainFrame::OnLoad(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (RefuseWhileOptimizing()) return;
    wxFileDialog open(this, "Choose File :", "", "", "*.xml", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (open.ShowModal() != wxID_OK) return;
    LoadEnvironmentXML(std::string(open.GetPath().fn_str()));
  });
}

void WXCrystMainFrame::OnSave(wxCommandEvent&) {
  RunGuarded(this, [this] {
    // Unlike loading, saving is not refused while an optimisation runs.
    CommitPendingEdit();
    wxFileDialog save(this, "Choose File to save all objects:", "", "", "*.xml", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (save.ShowModal() != wxID_OK) return;
    SaveEnvironmentXML(std::string(save.GetPath().fn_str()));
  });
}

// The new objects register themselves, and so get their windows at the bottom
// of their pages; the registries keep them.
void WXCrystMainFrame::OnAddCrystal(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (RefuseWhileOptimizing()) return;
    auto* crystal = new Crystal;
    crystal->SetName(kPlaceholderName);
  });
}

void WXCrystMainFrame::OnAddPowderPattern(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (RefuseWhileOptimizing()) return;
    auto* pattern = new PowderPattern;
    pattern->SetName(kPlaceholderName);
  });
}

void WXCrystMainFrame::OnAddSingleCrystalData(wxCommandEvent&) {
  RunGuarded(this, [this] {
    CommitPendingEdit();
    if (RefuseWhileOptimizing()) return;
    int choice = -1;
    Crystal* crystal = ChooseFromRegistry(gCrystalRegistry.get(), this, "Choose a Crystal Structure:", choice);
    // A null choice ends the command before anything is created, since the data object needs its
    // crystal at construction.
    if (crystal == nullptr) return;
    auto* data = new DiffractionDataSingleCrystal(*crystal);
    data->SetName(kPlaceholderName);
  });
}

void WXCrystMainFrame::OnAddGlobalOptimObj(wxCommandEvent&) {
  RunGuarded(this, [this] {
    if (RefuseWhileOptimizing()) return;
    new MonteCarloObj(std::string(kPlaceholderName));
  });
}

// Callers must return at once on true: the user has already been told why and has dismissed the
// modal message by then.
bool WXCrystMainFrame::RefuseWhileOptimizing() {
  if (!IsAnyOptimizationRunning()) return false;
  wxMessageDialog box(this, wxString::FromUTF8(kRefusedWhileOptimizingText), "Optimization running",
                      wxOK | wxICON_EXCLAMATION);
  box.ShowModal();
  return true;
}

WXCrystMainFrame* CreateMainFrame() {
  auto* frame = new WXCrystMainFrame(wxString::FromUTF8(kProgramTitle), wxPoint(50, 50), wxSize(550, 400));
  // Messages sent while the frame was being built went to standard output.
  gMainFrame = frame;
  // The hook is installed after gMainFrame is stored, so a message that comes through it finds the
  // frame.
  UserMessageHook = &ShowUserMessageInStatusBar;
  return frame;
}

WXCrystMainFrame* GetMainFrame() { return gMainFrame.load(); }

void ShowUserMessageInStatusBar(const std::string& text) {
  // The GUI thread writes at once; another thread only queues a copy of the text, so it touches no
  // window itself and does not wait for the text to appear.
  if (IsGuiThread()) {
    WriteStatusText(text);
    return;
  }
  // The frame may be gone by the time the GUI thread runs this: it looks again.
  if (wxTheApp != nullptr) wxTheApp->CallAfter([text] { WriteStatusText(text); });
}

bool AreToolTipsEnabled() { return gToolTipsEnabled; }

void ReportExceptionInMainLoop() {
  // The text is taken first, while the caller's exception is still the current one. The main frame
  // may be null below, which leaves the box without a parent.
  const std::string message = DescribeCurrentException();
  try {
    ShowErrorBox(GetMainFrame(), message);
  } catch (...) {
    // Nothing more can be shown; the message is on standard output.
  }
}

}  // namespace Quillmar
