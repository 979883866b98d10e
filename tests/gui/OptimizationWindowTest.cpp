// The optimiser's window and the run thread: menus, rows and fields, the
// refusals that keep a run safe, errors inside a run, stopping and closing
// during a run, and a real run on a crystal and a powder pattern from it.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "GuiTestSupport.h"
#include "RunTestSupport.h"
#include "SampleModel.h"
#include "crystal/Crystal.h"
#include "diffraction/PowderPattern.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/WXCostFunction.h"
#include "gui/WXFieldOption.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXMonteCarloObj.h"
#include "optim/MonteCarloObj.h"

namespace guitest {
namespace {

using Kind = ExpectedDialog::Kind;
using Quillmar::MonteCarloObj;
using Quillmar::WXMonteCarloObj;

// Tells whether a run is registered for the optimizer. This can hold before IsOptimizing does, so
// tests that need the optimizer at work wait for IsOptimizing, and tests that need the run gone
// wait for this to turn false.
bool RunActive(const MonteCarloObj& optimizer) { return Quillmar::FindOptimizationRun(optimizer) != nullptr; }

// Kind and answer keep their defaults, a message box answered with OK.
ExpectedDialog Message(const std::string& caption, const std::string& message) {
  ExpectedDialog dialog;
  dialog.caption = caption;
  dialog.message = message;
  return dialog;
}

// An empty list of entries leaves the offered list unchecked, while the dialog size of 300 by 300
// is checked for each choice.
ExpectedDialog Choice(const std::string& message, int selection, std::vector<std::string> entries = {}) {
  ExpectedDialog dialog;
  dialog.kind = Kind::kSingleChoice;
  dialog.caption = "Choose";
  dialog.message = message;
  dialog.selection = selection;
  dialog.entries = std::move(entries);
  dialog.size = wxSize(300, 300);
  return dialog;
}

const std::string kAlreadyRunning = "The optimization is already running !";

// A sample whose cost function fails once asked to, from the run's thread.
class FailingSample : public Sample {
 public:
  using Sample::Sample;
  // Not the sample's own window, whose push computes the cost on the GUI thread.
  const std::string& GetClassName() const override { return kFailingClassName; }
  float GetCostFunctionValue(unsigned int id) override {
    // The throw comes before the count, so a failed call is not counted.
    if (mFail) throw Quillmar::QuillmarException("FailingSample::GetCostFunctionValue(): failed on purpose");
    ++mNbEvaluated;
    return Sample::GetCostFunctionValue(id);
  }
  // Atomic because the test sets it on the GUI thread while the run's thread reads it.
  std::atomic<bool> mFail{false};
  // Costs computed without failing: the run's first one sets its best cost.
  std::atomic<long> mNbEvaluated{0};
  // GetClassName returns a reference, so the string has to outlive each sample.
  static inline const std::string kFailingClassName = "FailingSample";
};

// Each test gets an optimizer with a shown window and a sample that it may add. The frame is
// declared first and so destroyed last, after the models whose windows it holds.
class OptimizationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { window = Show(optimizer); }
  // A run's thread uses the optimizer and the sample, so runs are stopped before the members go,
  // even after a failed assertion. A test whose own locals take part in a run must end it sooner,
  // since locals are destroyed before this is called. The pumping delivers events that the ended
  // run left behind while the windows still exist.
  void TearDown() override {
    Quillmar::StopAllOptimizationRunsAndWait();
    ProcessEvents();
  }
  WXMonteCarloObj* Show(MonteCarloObj& shown) {
    auto* made = dynamic_cast<WXMonteCarloObj*>(Quillmar::AsWXWindow(shown.WXCreate(frame.Page())));
    if (made != nullptr) frame.Page()->AddRegistryWindow(made);
    frame.ShowAll();
    return made;
  }
  // The field rows of the window, in column order, after the menu bar.
  Quillmar::WXCrystObjBasic* Row(unsigned long i) { return window->GetChildList().Get(i + 1); }
  std::string RowText(unsigned long i) { return ShownText(*Row(i)).utf8_string(); }
  std::string Label(wxWindow* field) { return field->GetChildren().front()->GetLabel().utf8_string(); }
  std::string ShownTrialCount() { return ShownText(*window->GetTrialCountField()).utf8_string(); }
  // Setting the text makes the field the pending edit, as typing does; the commit then stores it
  // as Enter would.
  void SetTrialCount(const std::string& text) {
    auto* control = dynamic_cast<wxTextCtrl*>(window->GetTrialCountField()->FindWindow(Quillmar::ID_WXFIELD));
    control->SetValue(text);
    Quillmar::CommitPendingEdit();
  }
  void Run() { SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OPT_RUN); }
  void Stop() { SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OPT_STOP); }
  // Pumps events while it waits, because the end of a run also involves work on the GUI thread.
  // False means that the time ran out.
  bool WaitForEnd(MonteCarloObj& which, double seconds = 60) {
    return PumpUntil([&] { return !RunActive(which); }, seconds);
  }
  // Starts a run that lasts until stopped, on the sample.
  void StartLongRun() {
    // The trial count is left at its default of 100000000, which is what makes the run last until
    // it is stopped.
    optimizer.AddRefinableObj(sample);
    optimizer.AddCostFunction(sample, 0, 1);
    Run();
    ASSERT_TRUE(PumpUntil([&] { return optimizer.IsOptimizing(); }));
  }

  TestFrame frame{"Optimization window"};
  MonteCarloObj optimizer{"Change Me!"};
  Sample sample{"walker"};
  WXMonteCarloObj* window = nullptr;
};

TEST_F(OptimizationWindowTest, ShowsTheNameInRedTheMenusTheOptionsTheBoundsAndTheTrialCount) {
  ASSERT_NE(window, nullptr);
  Quillmar::WXFieldName* name = window->GetNameField();
  EXPECT_EQ(Label(name), "Global Optimization:");
  EXPECT_EQ(name->GetChildren().front()->GetForegroundColour(), wxColour(255, 0, 0));
  EXPECT_EQ(name->GetValue(), "Change Me!");
  EXPECT_EQ(ShownText(*name), "Change Me!");

  Quillmar::WXCrystMenuBar* bar = window->GetMenuBar();
  ASSERT_EQ(bar->GetNbMenu(), 2);
  // A doubled ampersand in a wx label stands for one visible ampersand; a single one would mark a
  // shortcut key.
  EXPECT_EQ(bar->GetButton(0)->GetLabel(), "Objects && Cost Functions");
  EXPECT_EQ(bar->GetButton(1)->GetLabel(), "Run/Stop");
  struct Item {
    int menu, id;
    const char* text;
  };
  // The ids are written as plain numbers, so renumbering the menu constants fails this test even
  // if the menus still work.
  for (const Item& item : {Item{0, 113, "Add object to optimize"}, Item{0, 115, "Add Cost Function"},
                           Item{1, 118, "Run Optimization"}, Item{1, 119, "Stop Optimization"}}) {
    wxMenuItem* shown = bar->GetMenu(item.menu)->FindItem(item.id);
    ASSERT_NE(shown, nullptr) << item.text;
    EXPECT_EQ(shown->GetItemLabelText(), item.text);
    EXPECT_FALSE(shown->IsCheckable());
  }

  // Options, bounds and trial count, in column order.
  const char* labels[] = {"Algorithm", "Temperature Schedule", "Temperature Max:", "Temperature Min:",
                          "Displacement Amplitude Schedule", "Save evolution of all parameters (for tests ONLY!!!)",
                          "Save Best Config Regularly", "Amplitude Max:", "Amplitude Min:",
                          "Number of trials to go:"};
  const char* values[] = {"", "", "1.000000", "0.000001", "", "", "", "8.000000", "0.125000", "100000000"};
  // Eleven children: the menu bar, which Row skips, and the ten labelled rows. Rows added later
  // for objects and cost functions therefore start at index 10.
  ASSERT_EQ(window->GetChildList().GetNb(), 1u + std::size(labels));
  for (unsigned long i = 0; i < std::size(labels); ++i) {
    EXPECT_EQ(Label(Row(i)), labels[i]);
    if (*values[i] != 0) {
      EXPECT_EQ(RowText(i), values[i]) << labels[i];
    }
  }
  // An option row holds a wxChoice, not a text control, so its value is read from the selection.
  EXPECT_EQ(dynamic_cast<wxChoice*>(Row(0)->FindWindow(Quillmar::ID_WXFIELD))->GetStringSelection(),
            "Parallel Tempering");
  SaveScreenshot(frame.Frame(), "optimization-window");
}

TEST_F(OptimizationWindowTest, AddsObjectsAndCostFunctionsFromItsMenus) {
  auto crystal = std::make_unique<Quillmar::Crystal>(5, 6, 7, 1.5708f, 1.5708f, 1.5708f, "P1");
  crystal->SetName("quartz");
  Quillmar::PowderPattern pattern;
  pattern.SetName("pattern");
  // The chooser lists every top-level object: pick the crystal and then the sample.
  const wxArrayString top = Quillmar::RegistryChoices(*Quillmar::gTopRefinableObjRegistry);
  // The registry also holds other top-level objects, so positions are looked up by text. Index
  // gives -1 for a missing entry, which the assertions below catch before it could serve as a
  // selection.
  const int crystalEntry = top.Index("Crystal:quartz");
  const int patternEntry = top.Index("PowderPattern:pattern");
  ASSERT_GE(crystalEntry, 0);
  ASSERT_GE(patternEntry, 0);
  {
    // The two choices are used in the order of the two menu commands, so the crystal takes row 10
    // and the pattern row 11.
    ScriptedDialogs dialogs({Choice("Choose object to optimize:", crystalEntry),
                             Choice("Choose object to optimize:", patternEntry)});
    SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDOBJ);
    SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDOBJ);
  }
  ASSERT_EQ(optimizer.GetRefinedObjRegistry().GetNb(), 2);
  EXPECT_EQ(Label(Row(10)), "Optimized object:");
  EXPECT_EQ(RowText(10), "Crystal:quartz");
  EXPECT_EQ(RowText(11), "PowderPattern:pattern");

  // The crystal's cost functions come first, as name:function.
  std::vector<std::string> offered;
  // The expected list follows the order in which the objects were added, each with its functions
  // in index order.
  for (unsigned int j = 0; j < crystal->GetNbCostFunction(); ++j)
    offered.push_back("quartz:" + crystal->GetCostFunctionName(j));
  // The pattern's entries start after the crystal's. If the crystal offers 3 functions, this is 3
  // and entry 4 is the pattern's function 1, which is the id checked below.
  const int firstOfPattern = static_cast<int>(offered.size());
  for (unsigned int j = 0; j < pattern.GetNbCostFunction(); ++j)
    offered.push_back("pattern:" + pattern.GetCostFunctionName(j));
  ASSERT_GE(offered.size(), 2u);
  {
    ScriptedDialogs dialogs({Choice("Choose a new cost function", firstOfPattern + 1, offered)});
    SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC);
  }
  ASSERT_EQ(optimizer.GetNbCostFunction(), 1u);
  EXPECT_EQ(&optimizer.GetCostFunctionObj(0), &pattern);
  EXPECT_EQ(optimizer.GetCostFunctionId(0), 1);
  // Rows 10 and 11 are the two objects, so the first cost function is row 12.
  auto* row = dynamic_cast<Quillmar::WXCostFunction*>(Row(12));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(Label(row), "pattern:" + pattern.GetCostFunctionName(1) + "=");
  EXPECT_EQ(ShownText(*row->GetWeightField()), "1.000000");
  // Cancel adds nothing.
  {
    // The full list is expected again: a function already added is still offered.
    ExpectedDialog cancel = Choice("Choose a new cost function", 0, offered);
    cancel.answer = wxID_CANCEL;
    ScriptedDialogs dialogs({cancel});
    SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC);
  }
  EXPECT_EQ(optimizer.GetNbCostFunction(), 1u);
  SaveScreenshot(frame.Frame(), "optimization-window-rows");
  // Locals are destroyed in reverse order, which would take the pattern first. The explicit reset
  // makes the crystal go first, while the pattern, the optimizer and its window still exist.
  crystal.reset();
}

// The optimizer has no object yet, so there is nothing to choose from. No dialog script is active,
// so a chooser opened here would wait for a user.
TEST_F(OptimizationWindowTest, AddCostFunctionWithoutAnyOfferedPrintsTheCountAndShowsNoDialog) {
  testing::internal::CaptureStdout();
  SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0:0\n");
}

TEST_F(OptimizationWindowTest, ATwentyFirstCostFunctionIsRefused) {
  optimizer.AddRefinableObj(sample);
  // The same function is added twenty times: duplicates are accepted and count towards the limit.
  for (unsigned long i = 0; i < Quillmar::OptimizationObj::kMaxNbCostFunction; ++i)
    optimizer.AddCostFunction(sample, 0, 1);
  {
    // The script holds the refusal alone, so the limit has to be checked before the chooser opens.
    ScriptedDialogs dialogs({Message("Add Cost Function",
                                     "This optimization already has 20 cost functions, the most it can hold.")});
    SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC);
  }
  EXPECT_EQ(optimizer.GetNbCostFunction(), 20u);
}

TEST_F(OptimizationWindowTest, ARenameReachesTheOptimizerAndItsSavesStayInTheWorkingFolder) {
  Quillmar::WXFieldName* name = window->GetNameField();
  auto* control = dynamic_cast<wxTextCtrl*>(name->FindWindow(Quillmar::ID_WXFIELD));
  control->SetValue("../elsewhere/run");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, Quillmar::ID_WXFIELD);
  enter.SetEventObject(control);
  control->ProcessWindowEvent(enter);
  // The optimizer keeps the name exactly as typed; only the file name made from it is changed.
  EXPECT_EQ(optimizer.GetName(), "../elsewhere/run");
  const std::string file = Quillmar::BestConfigFileName(optimizer.GetName(), 0.25f);
  EXPECT_EQ(file.find('/'), std::string::npos) << file;
  // The leading dot and both slashes become underscores, so "../elsewhere/run" turns into
  // "_._elsewhere_run" and cannot lead out of the folder. rfind with position 0 tests for a
  // prefix.
  EXPECT_EQ(file.rfind("_._elsewhere_run", 0), 0u) << file;
  // The name shown is refreshed from the optimiser at every push.
  optimizer.SetName("set by the model");
  optimizer.UpdateDisplay();
  EXPECT_EQ(ShownText(*name), "set by the model");
}

TEST_F(OptimizationWindowTest, RunRefusesBoundsThatCannotRun) {
  optimizer.AddRefinableObj(sample);
  struct Case {
    float tMax, tMin, aMax, aMin;
    const char* fault;
  };
  // Each case breaks one rule: a minimum of zero, a minimum above the maximum, and the same kinds
  // of fault for the amplitude. The amplitude cases carry valid temperatures, so the message can
  // name the amplitude alone.
  const Case cases[] = {
      {1, 0, 8, 0.125f, "Temperature Min (0.000000) must be positive and not above Temperature Max (1.000000)"},
      {1, 2, 8, 0.125f, "Temperature Min (2.000000) must be positive and not above Temperature Max (1.000000)"},
      {1, 0.01f, 8, -1, "Amplitude Min (-1.000000) must be positive and not above Amplitude Max (8.000000)"},
      {1, 0.01f, 8, 9, "Amplitude Min (9.000000) must be positive and not above Amplitude Max (8.000000)"},
  };
  for (const Case& c : cases) {
    // These getters return references, so the bounds are set in the optimizer itself, without
    // passing through the window's fields.
    optimizer.GetTemperatureMax() = c.tMax;
    optimizer.GetTemperatureMin() = c.tMin;
    optimizer.GetMutationAmplitudeMax() = c.aMax;
    optimizer.GetMutationAmplitudeMin() = c.aMin;
    {
      ScriptedDialogs dialogs(
          {Message("Run Optimization", std::string("Cannot run the optimizer \"Change Me!\": ") + c.fault + ".")});
      Run();
    }
    // The refusal comes before any run is registered, so there is nothing to wait for or stop
    // between cases.
    EXPECT_FALSE(RunActive(optimizer)) << c.fault;
  }
}

TEST_F(OptimizationWindowTest, ANegativeTrialCountAsksForAGoalCostAndTheCountEndsAtZero) {
  optimizer.AddRefinableObj(sample);
  optimizer.AddCostFunction(sample, 0, 1);
  // The minus sign asks for the goal dialog; the number of trials is still 5000.
  SetTrialCount("-5000");
  EXPECT_EQ(window->GetNbTrial(), -5000);
  ExpectedDialog goal;
  goal.kind = Kind::kTextEntry;
  goal.caption = "Goal Cost";
  goal.message = "Enter desired cost for the optimization to stop";
  goal.defaultText = ".20";
  goal.answer = wxID_CANCEL;  // the run starts all the same, with no goal
  testing::internal::CaptureStdout();
  {
    ScriptedDialogs dialogs({goal});
    Run();
  }
  // The exit line is printed as the run ends, so the capture may be read only after this wait.
  ASSERT_TRUE(WaitForEnd(optimizer));
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("\nEntering refinement thread \n\n"), std::string::npos);
  EXPECT_NE(output.find("\nExiting refinement thread \n\n"), std::string::npos);
  // Parallel tempering runs whole passes of 300 trials: 5100 trials for 5000,
  // yet the count shown ends at 0.
  EXPECT_EQ(optimizer.GetCurrentTrial(), 5100);
  // 16 passes make 4800 trials, too few, so a 17th brings 5100. A plain subtraction would leave
  // -100, and a negative count would make the next Run ask for a goal cost.
  EXPECT_EQ(window->GetNbTrial(), 0);
  EXPECT_EQ(ShownTrialCount(), "0");
  EXPECT_TRUE(window->GetTrialCountField()->IsEnabled());
}

TEST_F(OptimizationWindowTest, RunFixesTheCellParametersOfTheCrystals) {
  Quillmar::Crystal crystal(5, 6, 7, 1.5708f, 1.5708f, 1.5708f, "P1");
  // Frees the cell parameters first, so that their being fixed afterwards can come only from the
  // run.
  crystal.UnFixAllPar();
  optimizer.AddRefinableObj(crystal);
  // A few trials are enough, because the parameters are expected to be fixed whatever the run
  // finds.
  SetTrialCount("10");
  Run();
  ASSERT_TRUE(WaitForEnd(optimizer));
  const std::set<std::string> cell = {"a", "b", "c", "alpha", "beta", "gamma"};
  int nbCell = 0;
  for (long i = 0; i < crystal.GetNbPar(); ++i) {
    if (cell.count(crystal.GetPar(i).GetName()) == 0) continue;
    ++nbCell;
    EXPECT_TRUE(crystal.GetPar(i).IsFixed()) << crystal.GetPar(i).GetName();
  }
  // Without this count the loop would pass even if no parameter had one of the expected names.
  EXPECT_EQ(nbCell, 6);
}

TEST_F(OptimizationWindowTest, DuringARunASecondRunAndChangesToWhatItOptimizesAreRefused) {
  StartLongRun();
  EXPECT_FALSE(window->GetTrialCountField()->IsEnabled());
  const std::string refusal = "The optimization is running: %s cannot be changed until it ends (Stop "
                              "Optimization first).";
  // Builds the expected text by putting what is refused in place of the two characters %s. Each
  // call works on a fresh copy, so the pattern can be used again.
  auto refused = [&](const std::string& what) {
    std::string text = refusal;
    return Message("Optimization running", text.replace(text.find("%s"), 2, what));
  };
  {
    // Listed in the order of the actions below: the second Run, the two menu commands, then the
    // rename.
    ScriptedDialogs dialogs({Message("Huh ?", kAlreadyRunning), refused("the objects it optimizes"),
                             refused("its cost functions"), refused("its name")});
    Run();
    SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDOBJ);
    SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC);
    auto* control = dynamic_cast<wxTextCtrl*>(window->GetNameField()->FindWindow(Quillmar::ID_WXFIELD));
    // The rename is refused when the edit is committed, not while it is typed. The control must
    // then show the old name again, as checked below.
    control->SetValue("renamed mid-run");
    Quillmar::CommitPendingEdit();
  }
  EXPECT_TRUE(optimizer.IsOptimizing());
  EXPECT_EQ(optimizer.GetName(), "Change Me!");
  EXPECT_EQ(ShownText(*window->GetNameField()), "Change Me!");
  EXPECT_EQ(optimizer.GetRefinedObjRegistry().GetNb(), 1);
  EXPECT_EQ(optimizer.GetNbCostFunction(), 1u);

  Stop();
  ASSERT_TRUE(WaitForEnd(optimizer, 20));
  EXPECT_FALSE(optimizer.IsOptimizing());
  // A stopped run leaves its remaining trials in the window, and the next Run starts with that
  // number.
  EXPECT_GT(window->GetNbTrial(), 0);
  EXPECT_EQ(ShownTrialCount(), std::to_string(window->GetNbTrial()));
  // What the run left is the next run's count.
  Run();
  // This run is left going; TearDown stops it.
  EXPECT_TRUE(RunActive(optimizer));
}

TEST_F(OptimizationWindowTest, ARunIsRefusedOnObjectsAnotherRunRefines) {
  StartLongRun();
  MonteCarloObj second("second");
  second.AddRefinableObj(sample);
  WXMonteCarloObj* secondWindow = Show(second);
  ASSERT_NE(secondWindow, nullptr);
  {
    // The message names the object and the optimizer that holds it, so the user knows which run to
    // stop.
    ScriptedDialogs dialogs({Message("Run Optimization",
                                     "Sample:walker is being optimized by \"Change Me!\": stop that optimization "
                                     "first.")});
    SendMenu(*secondWindow, Quillmar::ID_GLOBOPT_MENU_OPT_RUN);
  }
  EXPECT_FALSE(RunActive(second));
  // Nor may another run compute a cost function of an object being moved, or of
  // an object that holds one (a pattern whose phase is of a crystal being moved).
  Sample other("other");
  MonteCarloObj costOnly("cost only");
  costOnly.AddRefinableObj(other);
  costOnly.AddCostFunction(sample, 0, 1);
  Sample holder("holder");
  // The holder is not being refined itself, but computing its cost would read the sample while the
  // first run moves it.
  holder.AddSubRefObj(sample);
  MonteCarloObj holding("holding");
  holding.AddRefinableObj(other);
  holding.AddCostFunction(holder, 0, 1);
  // Both optimizers refine an object that is free, so the refusal can come only from the objects
  // of their cost functions.
  for (MonteCarloObj* refused : {&costOnly, &holding}) {
    WXMonteCarloObj* refusedWindow = Show(*refused);
    ScriptedDialogs dialogs({Message("Run Optimization",
                                     "Sample:walker is being optimized by \"Change Me!\": stop that optimization "
                                     "first.")});
    SendMenu(*refusedWindow, Quillmar::ID_GLOBOPT_MENU_OPT_RUN);
    EXPECT_FALSE(RunActive(*refused)) << refused->GetName();
  }
  // Another object may run at the same time.
  MonteCarloObj third("third");
  third.AddRefinableObj(other);
  third.AddCostFunction(other, 0, 1);
  WXMonteCarloObj* thirdWindow = Show(third);
  SendMenu(*thirdWindow, Quillmar::ID_GLOBOPT_MENU_OPT_RUN);
  EXPECT_TRUE(RunActive(third));
  EXPECT_TRUE(Quillmar::IsAnyOptimizationRunActive());
  // The third optimizer and its object are locals, destroyed before TearDown, so their run has to
  // end here. The call waits for the threads, so the checks below hold without pumping events.
  Quillmar::StopAllOptimizationRunsAndWait();
  EXPECT_FALSE(Quillmar::IsAnyOptimizationRunActive());
  EXPECT_FALSE(RunActive(optimizer));
  EXPECT_FALSE(RunActive(third));
  EXPECT_FALSE(optimizer.IsOptimizing());
  EXPECT_FALSE(third.IsOptimizing());
}

TEST_F(OptimizationWindowTest, AnErrorInsideARunIsShownAndTheNextRunWorks) {
  FailingSample failing("failing");
  failing.mX = 0.5f;
  optimizer.AddRefinableObj(failing);
  optimizer.AddCostFunction(failing, 0, 1);
  wxWindow* failingWindow = Quillmar::AsWXWindow(failing.WXCreate(frame.Page()));
  ASSERT_NE(failingWindow, nullptr);
  frame.Page()->AddRegistryWindow(failingWindow);
  // Computations made before the run would count too, so the counter starts again here.
  failing.mNbEvaluated = 0;
  Run();
  // The windows are disabled from the moment Run is chosen: the failure waits
  // for trials of the run itself, which then has a best configuration.
  ASSERT_TRUE(PumpUntil([&] {
    return optimizer.IsOptimizing() && !failingWindow->IsEnabled() && failing.mNbEvaluated > 2;
  }));
  {
    // The script is in place before the failure is switched on, because the error can arrive at
    // any time after that. The wait and the pumping stay inside the scope, so the dialog has
    // appeared before the script checks for leftovers.
    ScriptedDialogs dialogs({Message("Error",
                                     "The optimization stopped on an error: The operation failed: the message is "
                                     "printed in the console.")});
    failing.mFail = true;
    ASSERT_TRUE(WaitForEnd(optimizer));
    ProcessEvents();
  }
  EXPECT_FALSE(optimizer.IsOptimizing());
  EXPECT_TRUE(failingWindow->IsEnabled());
  EXPECT_FALSE(failing.IsBeingRefined());
  EXPECT_TRUE(window->GetTrialCountField()->IsEnabled());
  EXPECT_GE(window->GetNbTrial(), 0);
  // The best configuration found is back in place.
  EXPECT_FLOAT_EQ(failing.mX * 2, optimizer.GetBestCost());

  failing.mFail = false;
  // 600 is two whole passes of 300, so the trial number ends at exactly 600, with no overshoot.
  SetTrialCount("600");
  Run();
  ASSERT_TRUE(WaitForEnd(optimizer));
  EXPECT_EQ(optimizer.GetCurrentTrial(), 600);
  EXPECT_EQ(window->GetNbTrial(), 0);
}

TEST_F(OptimizationWindowTest, ClosingTheWindowDuringARunStopsTheRunFirst) {
  StartLongRun();
  // A child window is deleted during Destroy, so the run has to be over when this returns; the
  // checks follow without any pumping.
  window->Destroy();
  window = nullptr;
  EXPECT_FALSE(RunActive(optimizer));
  EXPECT_FALSE(optimizer.IsOptimizing());
  EXPECT_EQ(optimizer.WXGet(), nullptr);
  ProcessEvents();
}

TEST_F(OptimizationWindowTest, ClosingTheTopLevelWindowEndsTheRunBeforeItsOwnHandlers) {
  // Bound before the windows below: it runs after theirs, and keeps the frame.
  MonteCarloObj closing("closing");
  bool runEndedFirst = false;
  bool closeHeard = false;
  // Handlers bound later are called first. This one therefore sees the state that the optimizer
  // windows' handlers left behind, and records whether the run had already ended. The veto keeps
  // the frame, which the fixture still needs.
  frame.Frame().Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
    closeHeard = true;
    runEndedFirst = !closing.IsOptimizing() && !RunActive(closing);
    event.Veto();
  });
  // A window that died before the close is not called.
  MonteCarloObj gone("gone");
  // Its window must withdraw from the frame's close event when it dies, or the close below would
  // call a deleted window.
  ASSERT_NE(Show(gone), nullptr);
  gone.WXDelete();
  closing.AddRefinableObj(sample);
  closing.AddCostFunction(sample, 0, 1);
  WXMonteCarloObj* closingWindow = Show(closing);
  SendMenu(*closingWindow, Quillmar::ID_GLOBOPT_MENU_OPT_RUN);
  ASSERT_TRUE(PumpUntil([&] { return closing.IsOptimizing(); }));

  wxCloseEvent close(wxEVT_CLOSE_WINDOW, frame.Frame().GetId());
  // A close event may be vetoed only when it says so; the handler above calls Veto without asking.
  close.SetCanVeto(true);
  close.SetEventObject(&frame.Frame());
  frame.Frame().ProcessWindowEvent(close);
  EXPECT_TRUE(closeHeard);
  EXPECT_TRUE(runEndedFirst);
  EXPECT_GE(closingWindow->GetNbTrial(), 0);
}

TEST_F(OptimizationWindowTest, DestroyingTheOptimizerDuringARunStopsTheRunFirst) {
  auto doomed = std::make_unique<MonteCarloObj>("doomed");
  doomed->AddRefinableObj(sample);
  doomed->AddCostFunction(sample, 0, 1);
  WXMonteCarloObj* doomedWindow = Show(*doomed);
  SendMenu(*doomedWindow, Quillmar::ID_GLOBOPT_MENU_OPT_RUN);
  ASSERT_TRUE(PumpUntil([&] { return doomed->IsOptimizing(); }));
  // The run's thread uses the optimizer, so the destructor has to end the run before the memory
  // goes.
  doomed.reset();
  // Delivers events that the run posted before it ended; their window and optimizer no longer
  // exist, so none may still refer to them.
  ProcessEvents();
  // The sample outlives the optimizer, so it must not stay marked as being refined, which would
  // block later runs on it.
  EXPECT_FALSE(sample.IsBeingRefined());
}

TEST_F(OptimizationWindowTest, AStopPressedAtAnyMomentAfterRunEndsThatRun) {
  // A crystal and its powder pattern: the run's start (objects prepared, the
  // pattern computed) lasts long enough for a Stop to arrive in the middle of it.
  PowderProblem problem;
  optimizer.AddRefinableObj(*problem.crystal);
  optimizer.AddCostFunction(*problem.pattern, 1, 1);
  optimizer.GetAlgorithmOption().SetChoice(Quillmar::kSimulatedAnnealing);
  testing::internal::CaptureStdout();
  // The delays repeat every 31 runs, so 300 runs try each of them at least nine times.
  constexpr int kNbRun = 300;
  int nbEnded = 0;
  std::string lostStop;
  for (int i = 0; i < kNbRun; ++i) {
    // 0 to 3 ms after Run, in steps of 100 us.
    const auto delay = std::chrono::microseconds(i % 31 * 100);
    Run();
    // Spun, not slept in the event loop: nothing of the run's start is handled
    // before the Stop.
    const auto stopAt = std::chrono::steady_clock::now() + delay;
    // Busy waiting also keeps to steps of 100 us, which a sleep could overshoot.
    while (std::chrono::steady_clock::now() < stopAt) {
    }
    Stop();
    // Without the Stop the run would go on for 100000000 trials.
    if (!WaitForEnd(optimizer, 60)) {
      // Noted and reported after the loop, not asserted here: leaving the test at once would
      // destroy the problem while its run goes on, and would leave the output captured.
      lostStop = "the run went on after a Stop " + std::to_string(delay.count()) + " us after Run";
      break;
    }
    ++nbEnded;
  }
  // Before the model goes.
  Quillmar::StopAllOptimizationRunsAndWait();
  // Ends the capture before the checks, so that their messages reach the console.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lostStop, "");
  EXPECT_EQ(nbEnded, kNbRun);
  // Each run starts with the trials that the last one left, so the count falls over the 300 runs
  // but must not be used up.
  EXPECT_GT(window->GetNbTrial(), 0);
  EXPECT_FALSE(optimizer.IsOptimizing());
}

// ---- A real run, as a user starts it -------------------------------------

TEST_F(OptimizationWindowTest, ARealRunFromTheMenuDisablesTheRefinedWindowsAndStopsOnRequest) {
  PowderProblem problem;
  wxWindow* crystalWindow = Quillmar::AsWXWindow(problem.crystal->WXCreate(frame.Page()));
  wxWindow* patternWindow = Quillmar::AsWXWindow(problem.pattern->WXCreate(frame.Page()));
  ASSERT_NE(crystalWindow, nullptr);
  ASSERT_NE(patternWindow, nullptr);
  frame.Page()->AddRegistryWindow(crystalWindow);
  frame.Page()->AddRegistryWindow(patternWindow);
  optimizer.AddRefinableObj(*problem.crystal);
  optimizer.AddRefinableObj(*problem.pattern);
  optimizer.AddCostFunction(*problem.pattern, 1, 1);
  // Starts the run from a random configuration, not from the one the problem was set up with.
  problem.crystal->RandomizeConfiguration();
  frame.ShowAll();

  testing::internal::CaptureStdout();
  Run();
  ASSERT_TRUE(PumpUntil([&] { return optimizer.IsOptimizing(); }));
  // The windows are disabled through events on the GUI thread, which may come after the optimizer
  // has started, so this is waited for as well.
  ASSERT_TRUE(PumpUntil([&] { return !crystalWindow->IsEnabled() && !patternWindow->IsEnabled(); }));
  // The run reports progress into the window as it goes.
  ASSERT_TRUE(PumpUntil([&] { return ShownTrialCount() != "100000000"; }, 120));
  // The optimizer's own window must stay enabled, or Stop could not be chosen.
  EXPECT_TRUE(window->IsEnabled());
  SaveScreenshot(frame.Frame(), "optimization-running");

  const auto stopAsked = std::chrono::steady_clock::now();
  Stop();
  ASSERT_TRUE(WaitForEnd(optimizer, 30));
  EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, std::chrono::seconds(30));
  // Handles what the run posted at its end, so that the windows are enabled and refreshed before
  // they are checked.
  ProcessEvents();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("\nEntering refinement thread \n\n"), std::string::npos);
  EXPECT_NE(output.find("\nExiting refinement thread \n\n"), std::string::npos);
  EXPECT_NE(output.find("Refinement Stopped:"), std::string::npos);

  EXPECT_TRUE(crystalWindow->IsEnabled());
  EXPECT_TRUE(patternWindow->IsEnabled());
  EXPECT_GE(window->GetNbTrial(), 0);
  EXPECT_EQ(ShownTrialCount(), std::to_string(window->GetNbTrial()));
  EXPECT_GE(std::strtol(ShownTrialCount().c_str(), nullptr, 10), 0);
  // The cost row shows the cost of the best configuration, now in place.
  auto* costRow = dynamic_cast<Quillmar::WXCostFunction*>(Row(12));
  ASSERT_NE(costRow, nullptr);
  // The row shows six decimals, so the text may differ from the computed cost by rounding; 1e-5
  // allows for that.
  EXPECT_NEAR(std::strtod(ShownText(*costRow).c_str(), nullptr), problem.pattern->GetCostFunctionValue(1), 1e-5);
  SaveScreenshot(frame.Frame(), "optimization-stopped");
  // Takes the two windows away while the problem and the page both still exist.
  problem.crystal->WXDelete();
  problem.pattern->WXDelete();
}

}  // namespace
}  // namespace guitest
