// Object windows, their menu bars, the generic parameter menu commands, and
// the error boxes that keep a failing handler from ending the program.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <new>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "SampleModel.h"
#include "crystal/Crystal.h"
#include "gui/HandlerGuard.h"
#include "gui/PopupMenu.h"
#include "gui/WXCrystMenuBar.h"
#include "gui/WXFieldOption.h"

namespace guitest {
namespace {

using Kind = ExpectedDialog::Kind;

// Fixture that gives each test its own frame, sample and sample window. Members are destroyed in
// reverse order, so the sample goes while the frame still stands. The window is held as a plain
// pointer and is not deleted here.
class ObjectWindowTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the window
  // without checking it again.
  void SetUp() override {
    window = ShowSampleWindow(frame, sample);
    ASSERT_NE(window, nullptr);
  }
  // The shower installed by the menu button test captures that test's locals by reference.
  // Resetting it here keeps a later popup from calling into variables that are gone.
  void TearDown() override { Quillmar::SetPopupMenuShower(nullptr); }
  wxTextCtrl& NameText() {
    return *dynamic_cast<wxTextCtrl*>(window->GetNameField()->FindWindow(Quillmar::ID_WXFIELD));
  }
  // A ticked box means that the parameter is free, despite the name of the control's id: after
  // "fix all" this returns false.
  bool BoxTicked(long par) {
    return dynamic_cast<wxCheckBox*>(window->Field(par)->FindWindow(Quillmar::ID_REFPAR_FIXBUTTON))->GetValue();
  }

  TestFrame frame;
  Sample sample{"first name"};
  WXSample* window = nullptr;
};

TEST_F(ObjectWindowTest, ShowsClassNameNameMenuBarOptionsThenTheSubclassFields) {
  EXPECT_EQ(window->GetNameField()->GetChildren().front()->GetLabel(), "Sample");
  EXPECT_EQ(NameText().GetValue(), "first name");
  // The column, top to bottom.
  const wxSizerItemList& column = window->GetInnerSizer()->GetChildren();
  // Five entries are read through the iterator below, so a shorter column must end the test here.
  // Further rows are allowed.
  ASSERT_GE(column.size(), 5u);
  auto it = column.begin();
  EXPECT_EQ((*it++)->GetWindow(), window->GetNameField());
  EXPECT_EQ((*it++)->GetWindow(), window->GetMenuBar());
  EXPECT_EQ((*it++)->GetWindow(), Quillmar::AsWXWindow(sample.mMode.WXGet()));
  EXPECT_EQ((*it++)->GetWindow(), window->Field(0));
  EXPECT_EQ((*it++)->GetWindow(), window->Field(1));
}

TEST_F(ObjectWindowTest, ANewCrystalWindowIsLabelledCrystal) {
  Quillmar::Crystal crystal(5, 6, 7, 90, 90, 90, "P1");
  crystal.SetName("quartz");
  auto* shown = dynamic_cast<Quillmar::WXRefinableObj*>(Quillmar::AsWXWindow(crystal.WXCreate(frame.Page())));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetNameField()->GetChildren().front()->GetLabel(), "Crystal");
  EXPECT_EQ(shown->GetNameField()->GetValue(), "quartz");
  crystal.WXDelete();
}

TEST_F(ObjectWindowTest, EditingTheNameAndPressingEnterRenamesTheObject) {
  NameText().SetValue("renamed");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, Quillmar::ID_WXFIELD);
  enter.SetEventObject(&NameText());
  // SetValue does not press Enter, so the event is built by hand. It is handled before
  // ProcessWindowEvent returns, and the new name can be checked at once.
  NameText().ProcessWindowEvent(enter);
  EXPECT_EQ(sample.GetName(), "renamed");
  // The opposite direction: a name set in the model is expected in the control after
  // UpdateDisplay.
  sample.SetName("set by the model");
  sample.UpdateDisplay();
  EXPECT_EQ(NameText().GetValue(), "set by the model");
}

TEST_F(ObjectWindowTest, FixAllAndUnfixAllReachTheCheckBoxes) {
  SendMenu(*window, Quillmar::ID_REFOBJ_MENU_PAR_FIXALL);
  EXPECT_TRUE(sample.GetPar(0).IsFixed());
  EXPECT_TRUE(sample.GetPar(1).IsFixed());
  EXPECT_FALSE(BoxTicked(0));
  EXPECT_FALSE(BoxTicked(1));
  SendMenu(*window, Quillmar::ID_REFOBJ_MENU_PAR_UNFIXALL);
  EXPECT_FALSE(sample.GetPar(0).IsFixed());
  EXPECT_TRUE(BoxTicked(0));
}

TEST_F(ObjectWindowTest, RandomizeMovesFreeParametersAndPrintsTheListing) {
  testing::internal::CaptureStdout();
  bool moved = false;
  // A random move could leave the value at 0.25, so the command is sent up to five times and the
  // loop ends at the first change.
  for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
    SendMenu(*window, Quillmar::ID_REFOBJ_MENU_PAR_RANDOMIZE);
    moved = sample.mX != 0.25f;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(moved);
  EXPECT_NE(out.find("first name"), std::string::npos) << out;
  // The control must show the moved value as "%f" prints it, with six decimals: 0.25 would read
  // "0.250000".
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(window->Field(0)->FindWindow(Quillmar::ID_WXFIELD))->GetValue(),
            wxString::Format("%f", sample.mX));
}

TEST_F(ObjectWindowTest, AFailingHandlerShowsAnErrorBoxAndTheWindowGoesOn) {
  sample.mRandomizeThrows = true;
  {
    // The box carries only a general sentence, while the text of the exception goes to stdout. The
    // test checks both halves.
    ScriptedDialogs dialogs({{Kind::kMessage, "Error", "The operation failed: the message is printed in the console."}});
    testing::internal::CaptureStdout();
    SendMenu(*window, Quillmar::ID_REFOBJ_MENU_PAR_RANDOMIZE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sample::RandomizeConfiguration(): refused"), std::string::npos);
  }
  sample.mRandomizeThrows = false;
  // The same window must still carry out a command after the failure.
  SendMenu(*window, Quillmar::ID_REFOBJ_MENU_PAR_FIXALL);
  EXPECT_TRUE(sample.GetPar(0).IsFixed());
}

TEST_F(ObjectWindowTest, EveryKindOfErrorBecomesAMessage) {
  struct Case {
    std::function<void()> fail;
    const char* message;
  };
  // An int and a QuillmarException do not have their details handled alike: the int's value
  // appears in the box, the exception's text does not. A runtime_error has its what() text in the
  // box, and bad_alloc gets a sentence of its own.
  const Case cases[] = {
      {[] { throw 0; }, "The operation failed (internal error 0): see the console."},
      {[] { throw std::bad_alloc(); }, "Not enough memory for this operation."},
      {[] { throw std::runtime_error("disk full"); }, "The operation failed: disk full"},
      {[] { throw Quillmar::QuillmarException("Test::Fail(): no"); },
       "The operation failed: the message is printed in the console."},
  };
  for (const Case& c : cases) {
    ScriptedDialogs dialogs({{Kind::kMessage, "Error", c.message}});
    testing::internal::CaptureStdout();
    Quillmar::RunGuarded(window, c.fail);
    // The output is dropped, but the capture has to end on each turn because GoogleTest allows
    // only one capture of stdout at a time.
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(ObjectWindowTest, MenuButtonsAreNumberedFromTenAndOpenTheirMenuAtTheButton) {
  Quillmar::WXCrystMenuBar* bar = window->GetMenuBar();
  bar->AppendMenu("File", 1);
  bar->AppendMenu("Parameters", 2);
  // Items are added by the number given to AppendMenu, while GetMenu and GetButton count from
  // zero. Menu 2, "Parameters", is therefore GetMenu(1), and its button has the id 10 + 1 = 11.
  bar->AppendMenuItem(2, Quillmar::ID_REFOBJ_MENU_PAR_FIXALL, "Fix all");
  bar->AppendMenuItem(2, Quillmar::ID_REFOBJ_MENU_PAR_UNFIXALL, "Unfix all");
  bar->AppendMenuItem(1, 40, "Save", "", true);
  window->Layout();
  frame.ShowAll();
  EXPECT_EQ(bar->GetButton(0)->GetId(), 10);
  EXPECT_EQ(bar->GetButton(1)->GetId(), 11);
  EXPECT_EQ(bar->GetButton(1)->GetLabel(), "Parameters");
  EXPECT_EQ(bar->GetMenu(1)->GetLabel(Quillmar::ID_REFOBJ_MENU_PAR_UNFIXALL), "Unfix all");
  EXPECT_EQ(bar->GetMenu(0)->FindItem(Quillmar::ID_REFOBJ_MENU_PAR_UNFIXALL), nullptr);
  EXPECT_TRUE(bar->GetMenu(0)->FindItem(40)->IsCheckable());
  SaveScreenshot(frame.Frame(), "object_window_with_menus");

  wxMenu* opened = nullptr;
  wxPoint where;
  // A real popup would wait for the user to dismiss it. This replacement only notes which menu was
  // asked for and where, then returns.
  Quillmar::SetPopupMenuShower([&](wxWindow&, wxMenu& menu, const wxPoint& at) {
    opened = &menu;
    where = at;
  });
  wxCommandEvent click(wxEVT_BUTTON, 11);
  click.SetEventObject(bar->GetButton(1));
  bar->GetButton(1)->ProcessWindowEvent(click);
  EXPECT_EQ(opened, bar->GetMenu(1));
  EXPECT_EQ(where, bar->GetButton(1)->GetPosition());

  // A command from the popped-up menu travels from the bar up to the window.
  wxCommandEvent command(wxEVT_MENU, Quillmar::ID_REFOBJ_MENU_PAR_FIXALL);
  command.SetEventObject(bar);
  bar->ProcessWindowEvent(command);
  EXPECT_TRUE(sample.GetPar(0).IsFixed());
}

TEST_F(ObjectWindowTest, TheCollapseButtonDoesNothing) {
  auto* collapse = dynamic_cast<wxButton*>(window->FindWindow(Quillmar::ID_WXOBJ_COLLAPSE));
  ASSERT_NE(collapse, nullptr);
  EXPECT_EQ(collapse->GetLabel(), "-");
  const wxSize before = window->GetSize();
  wxCommandEvent click(wxEVT_BUTTON, Quillmar::ID_WXOBJ_COLLAPSE);
  click.SetEventObject(collapse);
  collapse->ProcessWindowEvent(click);
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->GetSize(), before);
}

// A container whose push lays it out again, as a window does whose push
// changes the size of a label.
class RelayingOutWindow : public Quillmar::WXCrystObj {
 public:
  explicit RelayingOutWindow(wxWindow* parent) : WXCrystObj(parent, wxHORIZONTAL, false) {}
  bool NameEdited(int) override { return false; }
  // Counts the push and then asks for a layout from inside it. If a layout always pushed again,
  // the two would call each other without end.
  void PushToControls() override {
    ++mNbPush;
    WXCrystObj::PushToControls();
    Layout();
  }
  int mNbPush = 0;
};

TEST_F(ObjectWindowTest, ALayoutAskedForDuringALayoutIsNotReentered) {
  auto* window = new RelayingOutWindow(frame.Page());
  // Building the window may already have pushed, so the count restarts just before the layout
  // under test.
  window->mNbPush = 0;
  window->Layout();
  // One push proves that the outer layout did its work and that the layout asked for inside it did
  // not push a second time.
  EXPECT_EQ(window->mNbPush, 1);
  window->Destroy();
}

TEST_F(ObjectWindowTest, WithoutAParentWindowTheObjectGetsNoWindow) {
  Sample orphan("orphan");
  EXPECT_EQ(orphan.WXCreate(nullptr), nullptr);
  EXPECT_EQ(orphan.GetPar(0).WXCreate(nullptr), nullptr);
  // With no window to refresh, updating the display has to pass without effect.
  orphan.UpdateDisplay();
}

TEST_F(ObjectWindowTest, AWindowDestroyedWithItsParentTellsItsObject) {
  Sample other("other");
  auto* otherWindow = Quillmar::AsWXWindow(other.WXCreate(frame.Page()));
  ASSERT_NE(otherWindow, nullptr);
  otherWindow->Destroy();
  // The window was destroyed directly, not through its object. The object, its option and its
  // parameter must all have dropped their pointers, or a later update would reach a dead window.
  EXPECT_EQ(other.WXGet(), nullptr);
  EXPECT_EQ(other.mMode.WXGet(), nullptr);
  EXPECT_EQ(other.GetPar(0).WXGet(), nullptr);
}

}  // namespace
}  // namespace guitest
