// The main window: its menus, status bar and four registry pages, the objects
// its menus create, saving and loading documents, the status-bar message hook,
// refusals while a run is on, and closing with objects and windows open.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "GuiTestSupport.h"
#include "SampleModel.h"
#include "crystal/Crystal.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "gui/WXCrystMainFrame.h"
#include "gui/WXRegistry.h"
#include "optim/MonteCarloObj.h"

namespace guitest {
namespace {

using Kind = ExpectedDialog::Kind;
using Quillmar::WXCrystMainFrame;

// Takes the text from the program's own constant, so rewording the box does not break the tests.
ExpectedDialog AboutBox() { return {Kind::kMessage, "About Sarvel", Quillmar::kAboutText}; }

ExpectedDialog RefusalBox() {
  return {Kind::kMessage, "Optimization running", Quillmar::kRefusedWhileOptimizingText};
}

ExpectedDialog ErrorBox() {
  return {Kind::kMessage, "Error", "The operation failed: the message is printed in the console."};
}

// One file dialog a test expects: its message and style, and the path typed
// before OK (Cancel when empty).
struct ExpectedFileDialog {
  std::string message;
  // Compared as an exact set of the four open and save flags, so a flag too many fails as well as
  // one missing.
  long style;
  std::string path;
};

// Answers the file dialogs of a test in order; other dialogs go on to the
// scripted answers registered before it.
class ScriptedFileDialogs : public wxModalDialogHook {
 public:
  // A separate class from the one of the same name in DataWindowTestSupport.h; the unnamed
  // namespace keeps the two apart when the tests are linked together.
  explicit ScriptedFileDialogs(std::vector<ExpectedFileDialog> script) : mScript(script.begin(), script.end()) {
    Register();
  }
  ~ScriptedFileDialogs() override {
    Unregister();
    EXPECT_TRUE(mScript.empty()) << mScript.size() << " file dialog(s) never shown";
  }
  int Enter(wxDialog* dialog) override {
    auto* file = dynamic_cast<wxFileDialog*>(dialog);
    // Leaves dialogs that are not file dialogs to the hooks registered earlier.
    if (file == nullptr) return wxID_NONE;
    if (mScript.empty()) {
      ADD_FAILURE() << "unexpected file dialog \"" << file->GetMessage() << "\"";
      return wxID_CANCEL;
    }
    const ExpectedFileDialog expected = mScript.front();
    mScript.pop_front();
    EXPECT_EQ(file->GetMessage().utf8_string(), expected.message);
    EXPECT_EQ(file->GetWildcard(), "*.xml");
    // The mask removes unrelated window style bits before the comparison. An open dialog that also
    // carried the overwrite prompt would fail here.
    EXPECT_EQ(file->GetWindowStyle() & (wxFD_OPEN | wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_FILE_MUST_EXIST),
              expected.style);
    if (expected.path.empty()) return wxID_CANCEL;
    file->SetPath(wxString::FromUTF8(expected.path));
    // The GTK chooser takes the path once it has read the folder.
    for (int wait = 0; wait < 300 && file->GetPath().empty(); ++wait) {
      // Yielding lets the chooser do its reading. After 300 rounds of 10 ms, about 3 s, the loop
      // gives up and the check below fails on the empty path.
      wxYield();
      wxMilliSleep(10);
    }
    EXPECT_EQ(file->GetPath().utf8_string(), expected.path);
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}

 private:
  std::deque<ExpectedFileDialog> mScript;
};

// An empty path scripts a Cancel; the message and style are checked all the same.
ExpectedFileDialog SaveDialog(const std::string& path) {
  return {"Choose File to save all objects:", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, path};
}

ExpectedFileDialog LoadDialog(const std::string& path) {
  return {"Choose File :", wxFD_OPEN | wxFD_FILE_MUST_EXIST, path};
}

// The number of objects in each of the four process-wide registries, in the
// order of the notebook's pages.
using RegistryCounts = std::array<long, 4>;

// Index 0 holds crystals, 1 powder patterns, 2 single-crystal data and 3 optimisers. The tests use
// the same index for a page and for its registry, so the order must stay that of the notebook.
RegistryCounts CountObjects() {
  return {Quillmar::gCrystalRegistry->GetNb(), Quillmar::gPowderPatternRegistry->GetNb(),
          Quillmar::gDiffractionDataSingleCrystalRegistry->GetNb(), Quillmar::gOptimizationObjRegistry->GetNb()};
}

// Deletes from the end, so the first nbKept objects stay untouched. It relies on an object leaving
// its registry when it is deleted: the loop ends only because the count falls.
template <class T>
void DeleteAllBut(Quillmar::ObjRegistry<T>& registry, long nbKept) {
  while (registry.GetNb() > nbKept) delete &registry.GetObj(registry.GetNb() - 1);
}

// Deletes the objects registered after `before`: optimisers and data sets
// first, as they refer to the crystals.
void DeleteObjectsMadeSince(const RegistryCounts& before) {
  DeleteAllBut(Quillmar::gOptimizationObjRegistry.get(), before[3]);
  DeleteAllBut(Quillmar::gDiffractionDataSingleCrystalRegistry.get(), before[2]);
  DeleteAllBut(Quillmar::gPowderPatternRegistry.get(), before[1]);
  DeleteAllBut(Quillmar::gCrystalRegistry.get(), before[0]);
}

// Runs the idle-time work of the toolkit, which deletes destroyed frames.
void ProcessIdleWork() {
  // Queued events are handled first, while the windows they are meant for still exist; the idle
  // rounds then carry out the deferred deletions.
  ProcessEvents();
  for (int round = 0; round < 5; ++round) wxTheApp->ProcessIdle();
}

// Gives each test a new main window. The registries belong to the whole process, so the fixture
// notes their sizes before the test and afterwards deletes what was added.
class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mBefore = CountObjects();
    // Creating the main window opens the About box, so its answer must be registered first. The
    // script ends with SetUp and fails the test if the box did not appear.
    ScriptedDialogs about({AboutBox()});
    frame = Quillmar::CreateMainFrame();
    ProcessEvents();
  }
  void TearDown() override {
    // Asks for the current main window and does not use the frame member, which points to a
    // deleted window after a test that quits.
    if (Quillmar::GetMainFrame() != nullptr) {
      Quillmar::GetMainFrame()->Destroy();
      ProcessIdleWork();
    }
    // Runs once the main window is gone, so the objects are deleted without a page still showing
    // them.
    DeleteObjectsMadeSince(mBefore);
  }
  wxNotebook& Notebook() { return *frame->GetNotebook(); }
  // The registry window shown on a page of the notebook.
  Quillmar::WXRegistry* RegistryWindowOfPage(size_t page) {
    for (wxWindow* child : Notebook().GetPage(page)->GetChildren())
      if (auto* registry = dynamic_cast<Quillmar::WXRegistry*>(child)) return registry;
    return nullptr;
  }
  // The object windows of a page, top to bottom.
  std::vector<wxWindow*> ObjectWindowsOfPage(size_t page) {
    std::vector<wxWindow*> shown;
    Quillmar::WXRegistry* registry = RegistryWindowOfPage(page);
    if (registry == nullptr) return shown;
    // The registry's title sits in the same sizer as the object windows, so it is left out of the
    // list.
    for (wxSizerItem* item : registry->GetInnerSizer()->GetChildren())
      if (item->GetWindow() != registry->GetTitle()) shown.push_back(item->GetWindow());
    return shown;
  }
  // The object must have its window already. Calling SetValue on the returned control counts as
  // typing and makes the name the pending edit.
  wxTextCtrl& NameText(Quillmar::RefinableObj& object) {
    auto* window = dynamic_cast<Quillmar::WXCrystObj*>(Quillmar::AsWXWindow(object.WXGet()));
    return *dynamic_cast<wxTextCtrl*>(window->GetNameField()->FindWindow(Quillmar::ID_WXFIELD));
  }
  // The test program works in a scratch directory that it removes at the end, so files made here
  // need no cleanup of their own.
  std::string ScratchPath(const std::string& name) {
    return (std::filesystem::current_path() / name).string();
  }

  RegistryCounts mBefore{};
  WXCrystMainFrame* frame = nullptr;
};

TEST_F(MainFrameTest, StartsWithTitleWelcomeAndFourPagesTheLastInFront) {
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Quillmar::GetMainFrame(), frame);
  EXPECT_EQ(frame->GetTitle(), "Sarvel v1.2");
  EXPECT_TRUE(frame->IsShown());
  ASSERT_NE(frame->GetStatusBar(), nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Welcome to Quillmar++!");
  EXPECT_EQ(Notebook().GetName(), "notebook");

  const std::array<std::pair<const char*, const char*>, 4> pages = {{
      {"Crystals", "List of all Crystals"},
      {"Powder Diffraction", "List of all PowderPattern objects"},
      {"Single Crystal Diffraction", "Global DiffractionDataSingleCrystal Registry"},
      {"Global Optimization", "List of all Optimization objects"},
  }};
  // Fatal on purpose: the loop below indexes the pages by this count.
  ASSERT_EQ(Notebook().GetPageCount(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(Notebook().GetPageText(i), pages[i].first);
    Quillmar::WXRegistry* registry = RegistryWindowOfPage(i);
    ASSERT_NE(registry, nullptr) << pages[i].first;
    EXPECT_EQ(registry->GetTitle()->GetLabel(), pages[i].second);
  }
  // Of the four pages, index 3, the optimisers, is the one in front at the start.
  EXPECT_EQ(Notebook().GetSelection(), 3);
  EXPECT_EQ(Quillmar::UserMessageHook, &Quillmar::ShowUserMessageInStatusBar);
  SaveScreenshot(*frame, "main_window");
}

TEST_F(MainFrameTest, MenusCarryTheirTitlesItemsIdsAndHelpTexts) {
  struct Item {
    int id;
    const char* text;
    const char* help;
  };
  struct Menu {
    const char* title;
    std::vector<Item> items;
  };
  // The ids are plain numbers and not the ID_MENU_ constants, so a renumbering of the constants
  // fails this test. The labels include the mnemonic marks and the shortcut after the tab.
  const std::vector<Menu> menus = {
      {"&File", {{3, "Load", "Load some objects"}, {5, "Save", "Save Evrything..."}, {0, "E&xit\tAlt-Q", "Quit "}}},
      {"&Objects",
       {{6, "New Crystal", "Add a new Crystal structure"},
        {7, "New PowderPattern", "Add a new PowderPattern Object"},
        {8, "New Single Crystal Diffraction", "Add a new Single Crystal Diffraction Object"},
        {9, "New Monte-Carlo Object", "Add a new Monte-Carlo Object"}}},
      {"&Help", {{1, "&About...", "About Quillmar..."}, {2, "Toggle Tooltip", "Set Tooltips on/off"}}},
  };
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), menus.size());
  for (size_t m = 0; m < menus.size(); ++m) {
    EXPECT_EQ(bar->GetMenuLabel(m), menus[m].title);
    wxMenu* menu = bar->GetMenu(m);
    // Fatal on purpose: FindItemByPosition below needs a position that exists.
    ASSERT_EQ(menu->GetMenuItemCount(), menus[m].items.size()) << menus[m].title;
    for (size_t i = 0; i < menus[m].items.size(); ++i) {
      const wxMenuItem* item = menu->FindItemByPosition(i);
      EXPECT_EQ(item->GetId(), menus[m].items[i].id);
      EXPECT_EQ(item->GetItemLabel(), menus[m].items[i].text);
      EXPECT_EQ(item->GetHelp(), menus[m].items[i].help);
      EXPECT_FALSE(item->IsCheckable());
    }
  }
  EXPECT_TRUE(bar->GetMenu(1)->GetStyle() & wxMENU_TEAROFF);
}

TEST_F(MainFrameTest, AboutFromTheHelpMenuShowsTheBoxAgain) {
  ScriptedDialogs about({AboutBox()});
  SendMenu(*frame, Quillmar::ID_MENU_ABOUT);
}

TEST_F(MainFrameTest, UserMessagesGoToTheStatusBarFromTheGuiThreadAtOnceFromAWorkerOnceItLooks) {
  testing::internal::CaptureStdout();
  Quillmar::UserMessageHook("from the GUI thread");
  // The output must be empty: a message goes either to the status bar or to the console, not to
  // both.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the message was also printed";
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "from the GUI thread");

  std::thread worker([] { Quillmar::UserMessageHook("from a worker"); });
  // After the join the worker's call is complete, yet no event has been handled since. The old
  // text must therefore still be shown, and the new one appears only when the GUI thread pumps its
  // events.
  worker.join();
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "from the GUI thread")
      << "the status bar changed off the GUI thread";
  ProcessEvents();
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "from a worker");
}

TEST_F(MainFrameTest, TogglingTooltipsTwiceLeavesThemOn) {
  RegisterSampleWindow();
  Sample sample("with tooltips");
  auto* window = dynamic_cast<WXSample*>(Quillmar::AsWXWindow(sample.WXCreate(
      dynamic_cast<Quillmar::WXRegistryPage*>(frame->GetNotebook()->GetPage(0)))));
  ASSERT_NE(window, nullptr);
  Quillmar::WXFieldRefPar* field = window->Field(0);
  EXPECT_TRUE(Quillmar::AreToolTipsEnabled());
  SendMenu(*frame, Quillmar::ID_MENU_TOGGLETOOLTIP);
  EXPECT_FALSE(Quillmar::AreToolTipsEnabled());
  EXPECT_EQ(field->GetToolTip(), nullptr);
  // The second toggle also restores a setting that the whole process shares, for the tests that
  // follow.
  SendMenu(*frame, Quillmar::ID_MENU_TOGGLETOOLTIP);
  EXPECT_TRUE(Quillmar::AreToolTipsEnabled());
  EXPECT_EQ(field->GetToolTipText(), "right-click label to change limits");
}

// Each "New" item makes one object named "Change Me!", registered and shown at
// the bottom of its page.
TEST_F(MainFrameTest, NewObjectsAreNamedChangeMeAndShownInCreationOrderOnTheirPage) {
  struct Case {
    int menuId;
    size_t page;
    std::function<std::string(long)> nameOf;
    std::function<Quillmar::ModelWindow*(long)> windowOf;
  };
  // Single-crystal data is not in this table because its menu item first asks for a crystal; it
  // has a test of its own. The page number also selects the registry in CountObjects.
  const std::vector<Case> cases = {
      {Quillmar::ID_MENU_ADDCRYSTAL, 0, [](long i) { return Quillmar::gCrystalRegistry->GetObj(i).GetName(); },
       [](long i) { return Quillmar::gCrystalRegistry->GetObj(i).WXGet(); }},
      {Quillmar::ID_MENU_ADDPOWDERPATTERN, 1,
       [](long i) { return Quillmar::gPowderPatternRegistry->GetObj(i).GetName(); },
       [](long i) { return Quillmar::gPowderPatternRegistry->GetObj(i).WXGet(); }},
      {Quillmar::ID_MENU_ADDGLOBALOPTIMOBJ, 3,
       [](long i) { return Quillmar::gOptimizationObjRegistry->GetObj(i).GetName(); },
       [](long i) -> Quillmar::ModelWindow* { return Quillmar::gOptimizationObjRegistry->GetObj(i).WXGet(); }},
  };
  for (const Case& c : cases) {
    // The two new objects take the indices before and before + 1, since registries append. With an
    // empty registry these are 0 and 1.
    const long before = CountObjects()[c.page];
    SendMenu(*frame, c.menuId);
    SendMenu(*frame, c.menuId);
    ASSERT_EQ(CountObjects()[c.page], before + 2) << "menu " << c.menuId;
    EXPECT_EQ(c.nameOf(before), "Change Me!");
    EXPECT_EQ(c.nameOf(before + 1), "Change Me!");
    // Optimisers show a window once their window class exists.
    if (c.windowOf(before) == nullptr) continue;
    const std::vector<wxWindow*> shown = ObjectWindowsOfPage(c.page);
    ASSERT_GE(shown.size(), 2u);
    // Only the last two windows are compared, so objects already on the page do not matter. Two
    // objects are needed to tell creation order from its reverse.
    EXPECT_EQ(shown[shown.size() - 2], Quillmar::AsWXWindow(c.windowOf(before)));
    EXPECT_EQ(shown.back(), Quillmar::AsWXWindow(c.windowOf(before + 1)));
  }
  // Named after its window was made, a crystal shows its name from the next
  // push on: the layout that the second crystal's window brings.
  EXPECT_EQ(NameText(Quillmar::gCrystalRegistry->GetObj(mBefore[0])).GetValue(), "Change Me!");
  Notebook().SetSelection(0);
  SaveScreenshot(*frame, "main_window_two_crystals");
}

TEST_F(MainFrameTest, NewSingleCrystalDataAsksForItsCrystalAndMakesNothingWithoutOne) {
  // The first part needs an empty list of crystals, so a leftover one stops the test here and not
  // with a misleading failure later.
  ASSERT_EQ(mBefore[0], 0) << "a crystal left by another test";
  {
    ExpectedDialog nothingToPick{Kind::kSingleChoice, "Choose", "Choose a Crystal Structure:"};
    // Nothing is selected but the answer is still OK, so the menu handler has to cope with an OK
    // that carries no choice.
    nothingToPick.selection = -1;
    ScriptedDialogs chooser({nothingToPick});
    SendMenu(*frame, Quillmar::ID_MENU_ADDSINGLECRYSTALDATA);
  }
  EXPECT_EQ(CountObjects(), mBefore) << "made something with no crystal to choose";

  SendMenu(*frame, Quillmar::ID_MENU_ADDCRYSTAL);
  SendMenu(*frame, Quillmar::ID_MENU_ADDCRYSTAL);
  // The newest crystal is the last in the registry. Using the second one shows that the choice is
  // followed and the first is not simply taken.
  Quillmar::Crystal& second = Quillmar::gCrystalRegistry->GetObj(Quillmar::gCrystalRegistry->GetNb() - 1);
  {
    ExpectedDialog cancel{Kind::kSingleChoice, "Choose", "Choose a Crystal Structure:"};
    cancel.answer = wxID_CANCEL;
    ScriptedDialogs chooser({cancel});
    SendMenu(*frame, Quillmar::ID_MENU_ADDSINGLECRYSTALDATA);
  }
  // A cancelled choice must leave no data object behind, even though crystals now exist.
  EXPECT_EQ(Quillmar::gDiffractionDataSingleCrystalRegistry->GetNb(), mBefore[2]);

  // The menu commits the name being typed before it lists the crystals.
  NameText(second).SetValue("typed, not entered");
  ExpectedDialog pick{Kind::kSingleChoice, "Choose", "Choose a Crystal Structure:"};
  // The dialog lists the crystals in registry order, so the index is the same in both: with two
  // crystals the second is entry 1.
  pick.selection = static_cast<int>(Quillmar::gCrystalRegistry->GetNb() - 1);
  pick.size = wxSize(300, 300);
  {
    ScriptedDialogs chooser({pick});
    SendMenu(*frame, Quillmar::ID_MENU_ADDSINGLECRYSTALDATA);
  }
  EXPECT_EQ(second.GetName(), "typed, not entered");
  ASSERT_EQ(Quillmar::gDiffractionDataSingleCrystalRegistry->GetNb(), mBefore[2] + 1);
  auto& data = Quillmar::gDiffractionDataSingleCrystalRegistry->GetObj(mBefore[2]);
  EXPECT_EQ(data.GetName(), "Change Me!");
  // Compares addresses, as names would not show which of the crystal objects was taken.
  EXPECT_EQ(&data.GetCrystal(), &second);
  ASSERT_NE(data.WXGet(), nullptr);
  EXPECT_EQ(ObjectWindowsOfPage(2).back(), Quillmar::AsWXWindow(data.WXGet()));
}

TEST_F(MainFrameTest, SaveCommitsThePendingEditAndLoadDoesNot) {
  SendMenu(*frame, Quillmar::ID_MENU_ADDCRYSTAL);
  Quillmar::Crystal& crystal = Quillmar::gCrystalRegistry->GetObj(Quillmar::gCrystalRegistry->GetNb() - 1);
  NameText(crystal).SetValue("before load");
  {
    // Cancelling the load keeps the registries as they are, so the test sees only what the menu
    // item does to the edit: the crystal keeps its old name and the edit stays pending.
    ScriptedFileDialogs files({LoadDialog("")});
    SendMenu(*frame, Quillmar::ID_MENU_LOAD);
  }
  EXPECT_EQ(crystal.GetName(), "Change Me!");
  EXPECT_NE(Quillmar::GetPendingEdit(), nullptr);
  {
    // The save is cancelled too, yet the name is stored: the commit comes before the dialog and
    // does not depend on a file being written.
    ScriptedFileDialogs files({SaveDialog("")});
    SendMenu(*frame, Quillmar::ID_MENU_SAVE);
  }
  EXPECT_EQ(crystal.GetName(), "before load");
  EXPECT_EQ(Quillmar::GetPendingEdit(), nullptr);
}

// Whether objects of this kind write themselves into a document yet.
bool WritesAnXMLForm(const std::function<void(std::ostream&)>& write) {
  std::ostringstream text;
  write(text);
  return !text.str().empty();
}

TEST_F(MainFrameTest, SaveThenLoadThroughTheMenuDoublesEveryRegistry) {
  SendMenu(*frame, Quillmar::ID_MENU_ADDCRYSTAL);
  SendMenu(*frame, Quillmar::ID_MENU_ADDPOWDERPATTERN);
  {
    // The defaults of ExpectedDialog answer OK with entry 0, so the data takes the first crystal.
    ScriptedDialogs chooser({{Kind::kSingleChoice, "Choose", "Choose a Crystal Structure:"}});
    SendMenu(*frame, Quillmar::ID_MENU_ADDSINGLECRYSTALDATA);
  }
  SendMenu(*frame, Quillmar::ID_MENU_ADDGLOBALOPTIMOBJ);
  const RegistryCounts saved = CountObjects();
  // Found out by writing one object of each kind into a string. A kind that writes nothing cannot
  // come back from the document, so the doubling check skips it.
  const std::array<bool, 4> hasXMLForm = {
      WritesAnXMLForm([](std::ostream& os) { Quillmar::gCrystalRegistry->GetObj(0).XMLOutput(os); }),
      WritesAnXMLForm([](std::ostream& os) { Quillmar::gPowderPatternRegistry->GetObj(0).XMLOutput(os); }),
      WritesAnXMLForm(
          [](std::ostream& os) { Quillmar::gDiffractionDataSingleCrystalRegistry->GetObj(0).XMLOutput(os); }),
      WritesAnXMLForm([](std::ostream& os) { Quillmar::gOptimizationObjRegistry->GetObj(0).XMLOutput(os); }),
  };
  // Guards against a test that passes because every registry was skipped.
  ASSERT_TRUE(hasXMLForm[3]) << "optimisers write their XML form";

  const std::string document = ScratchPath("all objects.xml");
  {
    // One script covers both actions, so the save dialog must come first and the load dialog
    // second.
    ScriptedFileDialogs files({SaveDialog(document), LoadDialog(document)});
    SendMenu(*frame, Quillmar::ID_MENU_SAVE);
    // Stops here when no file was written, so a failed save is not reported as a failed load.
    ASSERT_TRUE(std::filesystem::exists(document));
    SendMenu(*frame, Quillmar::ID_MENU_LOAD);
  }
  const RegistryCounts loaded = CountObjects();
  for (size_t r = 0; r < loaded.size(); ++r) {
    if (!hasXMLForm[r]) continue;
    // Loading adds to the registries and replaces nothing: one saved object becomes two.
    EXPECT_EQ(loaded[r], 2 * saved[r]) << "registry of page " << Notebook().GetPageText(r);
  }
  const Quillmar::OptimizationObj& copy = Quillmar::gOptimizationObjRegistry->GetObj(loaded[3] - 1);
  EXPECT_EQ(copy.GetName(), "Change Me!");
  // The copy has the same name as the saved object, so only its address shows that loading made a
  // new one.
  EXPECT_NE(&copy, &Quillmar::gOptimizationObjRegistry->GetObj(saved[3] - 1));
}

TEST_F(MainFrameTest, AFileNameWithAccentsIsSavedAndLoadedUnderThatName) {
  SendMenu(*frame, Quillmar::ID_MENU_ADDGLOBALOPTIMOBJ);
  // The name is spelled as UTF-8 bytes, two for the accented letter and three for the last
  // character, so the test does not depend on the encoding of the source file.
  const std::string document = ScratchPath("structure r\xC3\xA9solue \xE6\x99\xB6.xml");
  {
    ScriptedFileDialogs files({SaveDialog(document), LoadDialog(document)});
    SendMenu(*frame, Quillmar::ID_MENU_SAVE);
    // u8path reads the bytes as UTF-8, so the check looks for the exact name that was asked for.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(document)));
    SendMenu(*frame, Quillmar::ID_MENU_LOAD);
  }
  // One object comes from the menu and one from the loaded document.
  EXPECT_EQ(Quillmar::gOptimizationObjRegistry->GetNb(), mBefore[3] + 2);
}

TEST_F(MainFrameTest, ASaveThatFailsIsAMessageAndTheProgramGoesOn) {
  {
    // The order of these two matters. The newest hook is asked first, so the file hook must come
    // second; otherwise the error script would be used up by the file dialog.
    ScriptedDialogs error({ErrorBox()});
    // /proc does not let ordinary files be created, even by root, so the save fails without any
    // preparation of permissions.
    ScriptedFileDialogs files({SaveDialog("/proc/document.xml")});
    testing::internal::CaptureStdout();
    SendMenu(*frame, Quillmar::ID_MENU_SAVE);
    // The box only points to the console, so the printed text has to name the file that could not
    // be written.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("/proc/document.xml"), std::string::npos) << printed;
  }
  EXPECT_TRUE(frame->IsShown());
  {
    // Opening another dialog shows that the menus still work after the failure.
    ScriptedDialogs about({AboutBox()});
    SendMenu(*frame, Quillmar::ID_MENU_ABOUT);
  }
}

TEST_F(MainFrameTest, ATruncatedDocumentIsAMessageAndAddsNothing) {
  const std::string document = ScratchPath("cut short.xml");
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before the load. Neither the optimiser element nor the root is closed, so reading fails after
  // an object has been started.
  std::ofstream(document) << "<Quillmar>\n"
                             "  <GlobalOptimObj Name=\"cut\">\n"
                             "    <Option Name=\"Algorithm\" Choice=\"1\"/>\n";
  {
    ScriptedDialogs error({ErrorBox()});
    ScriptedFileDialogs files({LoadDialog(document)});
    SendMenu(*frame, Quillmar::ID_MENU_LOAD);
  }
  // Compares all four registries, so an optimiser left half read would be noticed.
  EXPECT_EQ(CountObjects(), mBefore);
  EXPECT_TRUE(frame->IsShown());
}

TEST_F(MainFrameTest, AnErrorThatReachesTheEventLoopIsShownAndTheProgramGoesOn) {
  ScriptedDialogs error({ErrorBox()});
  try {
    throw Quillmar::QuillmarException("an error no handler caught");
  } catch (...) {
    // Called inside the catch block because it takes no argument: the exception is the current one
    // only until the handler ends.
    Quillmar::ReportExceptionInMainLoop();
  }
}

// A run on its own thread, over one sample object, until it is asked to stop.
class RunningOptimization {
 public:
  // Returns once the run is on or has failed, so a test can rely on IsOptimizing from the start.
  // The thread is started in the body, when every member it uses has been built.
  RunningOptimization() : mOptimizer(std::string("running")) {
    mOptimizer.AddRefinableObj(mSample);
    mOptimizer.AddCostFunction(mSample, 0, 1);
    mThread = std::thread([this] {
      // Large enough that the run is still going when a test looks at it; it is meant to end
      // through RequestStop.
      long nbTrial = 1000000000L;
      try {
        mOptimizer.Optimize(nbTrial, true);
      } catch (...) {
        // An exception leaving a thread function would end the whole program. The flag also
        // releases the constructor's wait, which would otherwise never finish after an early
        // failure.
        mFailed = true;
      }
    });
    while (!mOptimizer.IsOptimizing() && !mFailed) wxMilliSleep(1);
  }
  ~RunningOptimization() {
    // Stopping comes first, or the join would wait for the full number of trials. The join must
    // come before the members are destroyed, as the thread uses the sample and the optimiser.
    mOptimizer.RequestStop();
    mThread.join();
  }
  Quillmar::MonteCarloObj& Optimizer() { return mOptimizer; }

 private:
  // Declared before the optimiser and so destroyed after it, because the optimiser refers to this
  // object.
  Sample mSample{"moved by the run"};
  Quillmar::MonteCarloObj mOptimizer;
  std::atomic<bool> mFailed{false};
  std::thread mThread;
};

TEST_F(MainFrameTest, LoadAndNewObjectsAreRefusedWhileARunIsOn) {
  const std::string document = ScratchPath("before the run.xml");
  {
    ScriptedFileDialogs files({SaveDialog(document)});
    SendMenu(*frame, Quillmar::ID_MENU_SAVE);
  }
  RunningOptimization run;
  ASSERT_TRUE(run.Optimizer().IsOptimizing());
  // Counted once the run exists, so that whatever the run itself registers is not mistaken for the
  // work of a menu item.
  const RegistryCounts during = CountObjects();
  for (int id : {Quillmar::ID_MENU_LOAD, Quillmar::ID_MENU_ADDCRYSTAL, Quillmar::ID_MENU_ADDPOWDERPATTERN,
                 Quillmar::ID_MENU_ADDSINGLECRYSTALDATA, Quillmar::ID_MENU_ADDGLOBALOPTIMOBJ}) {
    // A new script for each item, so each must show exactly one refusal. Load is refused before it
    // asks for a file: a file dialog would not match the message box expected here.
    ScriptedDialogs refusal({RefusalBox()});
    SendMenu(*frame, id);
  }
  EXPECT_EQ(CountObjects(), during);
  EXPECT_TRUE(run.Optimizer().IsOptimizing());
}

TEST_F(MainFrameTest, ExitDuringARunStopsTheRunBeforeTheWindowsGo) {
  RunningOptimization run;
  // No refusal box is scripted: unlike the items of the previous test, Quit is accepted during a
  // run.
  SendMenu(*frame, Quillmar::ID_MENU_QUIT);
  // Checked before the idle work that deletes the frame, so the run has to be over by the time the
  // menu command returns.
  EXPECT_FALSE(run.Optimizer().IsOptimizing());
  ProcessIdleWork();
  EXPECT_EQ(Quillmar::GetMainFrame(), nullptr);
}

TEST_F(MainFrameTest, ExitWithObjectsAndWindowsOpenLeavesTheObjectsWithoutWindows) {
  SendMenu(*frame, Quillmar::ID_MENU_ADDCRYSTAL);
  SendMenu(*frame, Quillmar::ID_MENU_ADDPOWDERPATTERN);
  {
    ScriptedDialogs chooser({{Kind::kSingleChoice, "Choose", "Choose a Crystal Structure:"}});
    SendMenu(*frame, Quillmar::ID_MENU_ADDSINGLECRYSTALDATA);
  }
  SendMenu(*frame, Quillmar::ID_MENU_ADDGLOBALOPTIMOBJ);
  Quillmar::Crystal& crystal = Quillmar::gCrystalRegistry->GetObj(Quillmar::gCrystalRegistry->GetNb() - 1);
  // Leaves an edit pending in a field that the exit is about to destroy; the pending pointer must
  // be cleared along with it.
  NameText(crystal).SetValue("pending when the window closed");

  SendMenu(*frame, Quillmar::ID_MENU_QUIT);
  ProcessIdleWork();

  EXPECT_EQ(Quillmar::GetMainFrame(), nullptr);
  EXPECT_EQ(Quillmar::GetPendingEdit(), nullptr);
  // The hook has to go back to printing, as the status bar it wrote to no longer exists.
  EXPECT_EQ(Quillmar::UserMessageHook, &Quillmar::PrintUserMessage);
  // The registries and objects outlive the windows, so each must have forgotten its window; a
  // pointer kept here would lead to deleted memory at the next refresh.
  EXPECT_EQ(Quillmar::gCrystalRegistry->WXGet(), nullptr);
  EXPECT_EQ(Quillmar::gPowderPatternRegistry->WXGet(), nullptr);
  EXPECT_EQ(Quillmar::gDiffractionDataSingleCrystalRegistry->WXGet(), nullptr);
  EXPECT_EQ(Quillmar::gOptimizationObjRegistry->WXGet(), nullptr);
  EXPECT_EQ(crystal.WXGet(), nullptr);
  // The index mBefore[1] is that of the first pattern made in this test, as new objects are
  // appended after those counted in SetUp.
  EXPECT_EQ(Quillmar::gPowderPatternRegistry->GetObj(mBefore[1]).WXGet(), nullptr);
  EXPECT_EQ(Quillmar::gDiffractionDataSingleCrystalRegistry->GetObj(mBefore[2]).WXGet(), nullptr);
  // The objects live on and refresh nothing.
  crystal.UpdateDisplay();
  testing::internal::CaptureStdout();
  // With the window gone, the message appears on the console, followed by a line end.
  Quillmar::UserMessageHook("after the window");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "after the window\n");
}

}  // namespace
}  // namespace guitest
