// What a run uses stays out of the user's hands while the run lasts: the
// windows of the objects it moves, computes or reads are disabled, and every
// command that would change or compute them, or hand them to another
// optimiser, is refused with a message. A run that the user tried to disturb
// ends exactly as it ends when nobody touches anything.
#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "RunTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/WXCrystal.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXMonteCarloObj.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"

namespace guitest {
namespace {

using Kind = ExpectedDialog::Kind;
using Quillmar::Crystal;
using Quillmar::DiffractionDataSingleCrystal;
using Quillmar::MonteCarloObj;
using Quillmar::PowderPattern;

constexpr unsigned int kSeed = 20270102;
constexpr long kNbTrial = 300000;

// Observed intensities of the data set: those of the crystal as it is.
void ObserveCalculated(DiffractionDataSingleCrystal& data) {
  data.GenHKLFullSpace(0.45f, true);
  const long nb = data.GetNbRefl();
  CrystVector<long> h(nb), k(nb), l(nb);
  CrystVector<float> iobs(data.GetIcalc()), sigma(nb), weight(nb);
  for (long i = 0; i < nb; ++i) {
    h(i) = std::lround(data.GetH()(i));
    k(i) = std::lround(data.GetK()(i));
    l(i) = std::lround(data.GetL()(i));
    sigma(i) = std::sqrt(iobs(i)) + 1e-3f;
  }
  weight = 1.0f;
  data.SetHklIobsSigma(h, k, l, iobs, sigma);
  data.SetWeight(weight);
}

std::unique_ptr<Crystal> MakeCrystal(const std::string& name) {
  PowderProblem problem;  // its crystal, without the pattern
  problem.pattern.reset();
  problem.crystal->SetName(name);
  return std::move(problem.crystal);
}

// Optimiser "A" refines the crystal "PbSO4" against the data set "data". The
// crystal has a second data set, and a powder pattern has a phase of it; none
// of the "other" objects has anything to do with the run. Optimiser "B" holds
// the run's data set as an object to refine, added before the run.
struct RunModel {
  TestFrame& frame;
  // One frame per kind of object, as the pages of the main window.
  TestFrame crystalFrame{"Crystals"};
  TestFrame powderFrame{"Powder patterns"};
  TestFrame optimizationFrame{"Global Optimization"};
  std::unique_ptr<Crystal> crystal = MakeCrystal("PbSO4");
  std::unique_ptr<Crystal> otherCrystal = MakeCrystal("other crystal");
  std::unique_ptr<DiffractionDataSingleCrystal> data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
  std::unique_ptr<DiffractionDataSingleCrystal> second = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
  std::unique_ptr<DiffractionDataSingleCrystal> otherData =
      std::make_unique<DiffractionDataSingleCrystal>(*otherCrystal);
  std::unique_ptr<PowderPattern> pattern = std::make_unique<PowderPattern>();
  std::unique_ptr<PowderPattern> otherPattern = std::make_unique<PowderPattern>();
  Quillmar::PowderPatternDiffraction* phase = new Quillmar::PowderPatternDiffraction;
  std::unique_ptr<MonteCarloObj> optimizer = std::make_unique<MonteCarloObj>("A");
  std::unique_ptr<MonteCarloObj> other = std::make_unique<MonteCarloObj>("B");

  Quillmar::WXCrystal* crystalWindow = nullptr;
  Quillmar::WXDiffractionSingleCrystal* dataWindow = nullptr;
  Quillmar::WXDiffractionSingleCrystal* secondWindow = nullptr;
  Quillmar::WXDiffractionSingleCrystal* otherDataWindow = nullptr;
  Quillmar::WXPowderPattern* patternWindow = nullptr;
  Quillmar::WXPowderPattern* otherPatternWindow = nullptr;
  Quillmar::WXMonteCarloObj* window = nullptr;
  Quillmar::WXMonteCarloObj* otherWindow = nullptr;

  explicit RunModel(TestFrame& shownIn) : frame(shownIn) {
    data->SetName("data");
    second->SetName("second");
    otherData->SetName("other data");
    pattern->SetName("pattern");
    otherPattern->SetName("other pattern");
    phase->SetCrystal(*crystal);
    pattern->AddPowderPatternComponent(*phase);
    ObserveCalculated(*data);
    ObserveCalculated(*second);
    // A start away from the answer, the same for every model.
    Quillmar::QuillmarSeedRandomForRepeatableRun(kSeed);
    crystal->RandomizeConfiguration();
    optimizer->AddRefinableObj(*crystal);
    optimizer->AddCostFunction(*data, 0, 1);
    optimizer->GetAlgorithmOption().SetChoice(Quillmar::kSimulatedAnnealing);
    other->AddRefinableObj(*data);
    crystalWindow = ShowModelWindow<Quillmar::WXCrystal>(crystalFrame, *crystal);
    dataWindow = ShowModelWindow<Quillmar::WXDiffractionSingleCrystal>(frame, *data);
    secondWindow = ShowModelWindow<Quillmar::WXDiffractionSingleCrystal>(frame, *second);
    otherDataWindow = ShowModelWindow<Quillmar::WXDiffractionSingleCrystal>(frame, *otherData);
    patternWindow = ShowModelWindow<Quillmar::WXPowderPattern>(powderFrame, *pattern);
    otherPatternWindow = ShowModelWindow<Quillmar::WXPowderPattern>(powderFrame, *otherPattern);
    window = ShowOptimizer(*optimizer);
    otherWindow = ShowOptimizer(*other);
    auto* count = dynamic_cast<wxTextCtrl*>(window->GetTrialCountField()->FindWindow(Quillmar::ID_WXFIELD));
    count->SetValue(std::to_string(kNbTrial));
    Quillmar::CommitPendingEdit();
    ProcessEvents();
  }
  ~RunModel() {
    Quillmar::StopAllOptimizationRunsAndWait();
    ProcessEvents();
    optimizer.reset();
    other.reset();
    pattern.reset();
    otherPattern.reset();
    data.reset();
    second.reset();
    otherData.reset();
    crystal.reset();
    otherCrystal.reset();
    ProcessEvents();
  }
  Quillmar::WXMonteCarloObj* ShowOptimizer(MonteCarloObj& shown) {
    auto* made =
        dynamic_cast<Quillmar::WXMonteCarloObj*>(Quillmar::AsWXWindow(shown.WXCreate(optimizationFrame.Page())));
    optimizationFrame.Page()->AddRegistryWindow(made);
    optimizationFrame.ShowAll();
    return made;
  }
  std::vector<wxWindow*> WindowsTheRunTouches() {
    return {crystalWindow, dataWindow, secondWindow, patternWindow};
  }
  std::vector<wxWindow*> WindowsOfOtherObjects() { return {otherDataWindow, otherPatternWindow}; }
  bool Running() { return Quillmar::FindOptimizationRun(*optimizer) != nullptr; }

  // What a run leaves: its best cost and the crystal's parameters.
  std::vector<float> Result() {
    std::vector<float> result{optimizer->GetBestCost()};
    for (long i = 0; i < crystal->GetNbPar(); ++i) result.push_back(crystal->GetPar(i).GetValue());
    return result;
  }
};

std::string Refusal(const std::string& object) {
  return object + " is used by the optimization \"A\", which is running: stop that optimization first.";
}
ExpectedDialog Refused(const std::string& object) {
  return {.kind = Kind::kMessage, .caption = "Optimization running", .message = Refusal(object)};
}
ExpectedDialog Choice(const std::string& message, int selection) {
  return {.kind = Kind::kSingleChoice, .caption = "Choose", .message = message, .selection = selection};
}
int EntryOf(const wxArrayString& entries, const std::string& entry) { return entries.Index(wxString::FromUTF8(entry)); }

// Puts the focus into the text control, types over its text and presses
// Enter, as a user does; keys reach only a control that can take the focus.
void TypeAsUser(wxWindow& control, const std::string& text) {
  wxWindow* top = wxGetTopLevelParent(&control);
  top->Raise();
  wxUIActionSimulator user;
  // Keys go to the window under the pointer when no window manager runs.
  user.MouseMove(top->GetScreenRect().GetLeftTop() + wxPoint(20, 20));
  control.SetFocus();
  for (int i = 0; i < 10; ++i) {
    wxMilliSleep(5);
    ProcessEvents();
  }
  if (auto* edit = dynamic_cast<wxTextCtrl*>(&control); edit != nullptr && control.HasFocus()) edit->SelectAll();
  user.Text(text.c_str());
  user.Char(WXK_RETURN);
  for (int i = 0; i < 20; ++i) {
    wxMilliSleep(5);
    ProcessEvents();
  }
}

wxWindow& MaxSinControl(wxWindow& window) {
  Quillmar::WXField* field = FindFieldLabelled(window, "Max Sin(theta)/lambda:");
  EXPECT_NE(field, nullptr);
  return *field->FindWindow(Quillmar::ID_WXFIELD);
}

class RunProtectionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Quillmar::StopAllOptimizationRunsAndWait();
    ProcessEvents();
  }
  // Runs A with the seed, making the attempt once the run goes on (or at once,
  // while the run is still pending), and answers what the run left.
  std::vector<float> RunWith(RunModel& model, const std::function<void()>& attempt, bool whilePending = false) {
    // The run's console output is left in the log: a failure of the attempt,
    // reported while the run goes on, must not be captured with it.
    Quillmar::QuillmarSeedRandomForRepeatableRun(kSeed);
    SendMenu(*model.window, Quillmar::ID_GLOBOPT_MENU_OPT_RUN);
    // Waited for without handling events: the run's refreshes would keep the
    // GUI thread busy until the run is over.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!whilePending && !model.optimizer->IsOptimizing() && std::chrono::steady_clock::now() < giveUp)
      wxMilliSleep(1);
    bool going = model.Running() && (whilePending || model.optimizer->IsOptimizing());
    if (going && attempt) {
      attempt();
      going = model.optimizer->IsOptimizing();
      for (wxWindow* touched : model.WindowsTheRunTouches()) EXPECT_FALSE(touched->IsEnabled());
      for (wxWindow* untouched : model.WindowsOfOtherObjects()) EXPECT_TRUE(untouched->IsEnabled());
    }
    const bool ended = PumpUntil([&] { return !model.Running(); }, 120);
    EXPECT_TRUE(going) << "the run ended before the attempt was over: make it longer";
    EXPECT_TRUE(ended);
    ProcessEvents();
    for (wxWindow* touched : model.WindowsTheRunTouches()) EXPECT_TRUE(touched->IsEnabled());
    EXPECT_EQ(model.window->GetNbTrial(), 0) << "the run went its whole length";
    return model.Result();
  }

  TestFrame frame{"Run protection"};
};

TEST_F(RunProtectionTest, TypingReachesAMaxSinThetaOverLambdaFieldWhenNoRunUsesIt) {
  RunModel model(frame);
  TypeAsUser(MaxSinControl(*model.dataWindow), "0.3");
  EXPECT_FLOAT_EQ(model.data->GetMaxSinThetaOvLambda(), 0.3f);
}

// One attempt to disturb a run, made while it goes on (or while it is still
// pending); the case name is the attempt's, in words.
struct DisturbingAttempt {
  const char* name;
  std::function<void(RunModel&)> attempt;
  bool whilePending = false;
};
void PrintTo(const DisturbingAttempt& attempt, std::ostream* os) { *os << attempt.name; }
const std::string kCrystal = "Crystal:PbSO4";

const DisturbingAttempt kDisturbingAttempts[] = {
      {"import HKL Iobs Sigma into the run's data set",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused("DiffractionDataSingleCrystal:data")});
         SendMenu(*m.dataWindow, Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBSSIGMA);
       }},
      {"import while the run is pending",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused("DiffractionDataSingleCrystal:data")});
         SendMenu(*m.dataWindow, Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBS);
       },
       true},
      {"simulation mode of the run's data set",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused("DiffractionDataSingleCrystal:data")});
         SendMenu(*m.dataWindow, Quillmar::ID_SINGLECRYST_MENU_SIMULATE);
       }},
      {"typed Max Sin(theta)/lambda of the run's data set",
       [](RunModel& m) {
         const float before = m.data->GetMaxSinThetaOvLambda();
         wxWindow& control = MaxSinControl(*m.dataWindow);
         EXPECT_FALSE(control.IsEnabled());
         m.frame.Frame().SetFocus();
         TypeAsUser(control, "0.2");
         EXPECT_EQ(m.data->GetMaxSinThetaOvLambda(), before);
       }},
      {"save HKL Iobs Icalc of a second data set of the crystal",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused("DiffractionDataSingleCrystal:second")});
         SendMenu(*m.secondWindow, Quillmar::ID_SINGLECRYST_MENU_SAVEHKLIOBSICALC);
       }},
      {"simulation mode of a second data set of the crystal",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused("DiffractionDataSingleCrystal:second")});
         SendMenu(*m.secondWindow, Quillmar::ID_SINGLECRYST_MENU_SIMULATE);
       }},
      {"import into a pattern with a phase of the crystal",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused("PowderPattern:pattern")});
         SendMenu(*m.patternWindow, Quillmar::ID_POWDER_MENU_IMPORT_2THETAOBS);
       }},
      {"save HKL Fcalc of a phase of the crystal",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused("PowderPatternDiffraction:" + m.phase->GetName())});
         SendMenu(*Quillmar::AsWXWindow(m.phase->WXGet()), Quillmar::ID_POWDERDIFF_MENU_SAVEHKLFCALC);
       }},
      {"add a phase of the crystal to another pattern",
       [](RunModel& m) {
         const int entry = EntryOf(Quillmar::RegistryChoices(*Quillmar::gCrystalRegistry), kCrystal);
         ScriptedDialogs dialogs({Choice("Choose a Crystal Structure:", entry), Refused(kCrystal)});
         SendMenu(*m.otherPatternWindow, Quillmar::ID_POWDER_MENU_ADD_CRYSTPHASE);
         EXPECT_EQ(m.otherPattern->GetNbPowderPatternComponent(), 0);
       }},
      {"choose the crystal for another data set",
       [](RunModel& m) {
         const int entry = EntryOf(Quillmar::RegistryChoices(*Quillmar::gCrystalRegistry), kCrystal);
         ScriptedDialogs dialogs({Choice("Choose a Crystal Structure:", entry), Refused(kCrystal)});
         wxCommandEvent click(wxEVT_BUTTON, Quillmar::ID_SINGLECRYST_CRYSTAL);
         m.otherDataWindow->ProcessWindowEvent(click);
         EXPECT_EQ(&m.otherData->GetCrystal(), m.otherCrystal.get());
       }},
      {"randomize the crystal from its window",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused(kCrystal)});
         SendMenu(*m.crystalWindow, Quillmar::ID_REFOBJ_MENU_PAR_RANDOMIZE);
       }},
      {"add an atom to the crystal",
       [](RunModel& m) {
         ScriptedDialogs dialogs({Refused(kCrystal)});
         SendMenu(*m.crystalWindow, Quillmar::ID_CRYSTAL_MENU_SCATT_ADDATOM);
       }},
      {"another optimizer adds the crystal",
       [](RunModel& m) {
         const int entry = EntryOf(Quillmar::RegistryChoices(*Quillmar::gTopRefinableObjRegistry), kCrystal);
         ScriptedDialogs dialogs({Choice("Choose object to optimize:", entry), Refused(kCrystal)});
         SendMenu(*m.otherWindow, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDOBJ);
         EXPECT_EQ(m.other->GetRefinedObjRegistry().GetNb(), 1);
       }},
      {"another optimizer adds a cost function of the run's data set",
       [](RunModel& m) {
         ScriptedDialogs dialogs(
             {Choice("Choose a new cost function", 0), Refused("DiffractionDataSingleCrystal:data")});
         SendMenu(*m.otherWindow, Quillmar::ID_GLOBOPT_MENU_OBJECTS_ADDCOSTFUNC);
         EXPECT_EQ(m.other->GetNbCostFunction(), 0u);
         EXPECT_TRUE(m.crystal->IsBeingRefined());
       }},
};

class DisturbedRunTest : public RunProtectionTest, public ::testing::WithParamInterface<DisturbingAttempt> {
 protected:
  // The result of the run nobody touches, computed once for all cases.
  const std::vector<float>& UntouchedResult() {
    static const std::vector<float> untouched = [this] {
      RunModel model(frame);
      return RunWith(model, nullptr);
    }();
    return untouched;
  }
};

TEST_P(DisturbedRunTest, WhatARunUsesIsRefusedOrDisabledAndTheRunEndsAsUntouched) {
  const std::vector<float>& untouched = UntouchedResult();
  const DisturbingAttempt& c = GetParam();
  RunModel model(frame);
  const std::vector<float> result = RunWith(model, [&] { c.attempt(model); }, c.whilePending);
  EXPECT_EQ(result, untouched);
}

std::string AttemptName(const ::testing::TestParamInfo<DisturbingAttempt>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    if (*p == '\'') continue;  // "the run's" reads "TheRuns"
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Attempts, DisturbedRunTest, ::testing::ValuesIn(kDisturbingAttempts), AttemptName);

TEST_F(RunProtectionTest, ObjectsARunWouldTouchHoldWhatItMovesComputesAndWhatReadsThose) {
  RunModel model(frame);
  const std::vector<const Quillmar::RefinableObj*> touched = Quillmar::ObjectsARunWouldTouch(*model.optimizer);
  auto holds = [&](const Quillmar::RefinableObj& object) {
    return std::find(touched.begin(), touched.end(), &object) != touched.end();
  };
  using Object = const Quillmar::RefinableObj*;
  const std::vector<Object> expected = {model.crystal.get(), &model.crystal->GetScatterer(0), model.data.get(),
                                        model.second.get(),  model.phase,                      model.pattern.get()};
  for (Object object : expected) EXPECT_TRUE(holds(*object)) << object->GetClassName() << ":" << object->GetName();
  const std::vector<Object> apart = {model.otherCrystal.get(), model.otherData.get(), model.otherPattern.get()};
  for (Object object : apart) EXPECT_FALSE(holds(*object)) << object->GetClassName() << ":" << object->GetName();
  // No run yet: nothing is in use.
  EXPECT_EQ(Quillmar::OptimizationUsing(*model.second), nullptr);
}

}  // namespace
}  // namespace guitest
