// The powder-pattern window and the windows of what it holds: menus and their
// dialogs, simulation, radiation, imports through the file dialog, excluded
// regions, components and texture phases, and the refresh from a worker.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "DataWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "crystal/Crystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/WXCrystObjBasic.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXRadiation.h"
#include "gui/WXTextureMarchDollase.h"

namespace guitest {
namespace {

using Kind = ExpectedDialog::Kind;
using Quillmar::WXPowderPattern;

// Drives the pattern's window as a user would, by sending menu ids while scripted dialogs stand
// ready with the answers, then checks both the model's getters and the text of the window's
// fields. The fixture gives each test a fresh pattern shown in a frame. A script must be declared
// before the menu command that opens its dialogs and stay alive until that command returns, hence
// the small blocks around the pairs. Angles are typed in degrees but held by the model in radians,
// so expected values are multiplied by this factor.
constexpr float kDegree = 0.017453292519943295f;

// States the prompt, the text the dialog starts with and what the user types over it. The answer
// is a string, so a test can also type something that is not a number.
ExpectedDialog Text(const std::string& caption, const std::string& message, const std::string& defaultText,
                    const std::string& answer) {
  return {.kind = Kind::kTextEntry, .caption = caption, .message = message, .defaultText = defaultText,
          .textAnswer = answer};
}
// Gives no default text, although the dialog has one: for 2Theta Max it is 100, as Simulate
// states.
ExpectedDialog Cancelled(const std::string& caption, const std::string& message) {
  return {.kind = Kind::kTextEntry, .caption = caption, .message = message, .answer = wxID_CANCEL};
}
ExpectedDialog ErrorBox(const std::string& message) {
  return {.kind = Kind::kMessage, .caption = "Error", .message = message};
}

class PowderPatternWindowTest : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so the tests can use the window
  // without checking it again.
  void SetUp() override {
    pattern = std::make_unique<Quillmar::PowderPattern>();
    pattern->SetName("pattern");
    window = ShowModelWindow<WXPowderPattern>(frame, *pattern);
    ASSERT_NE(window, nullptr);
  }
  // Runs before the fixture's members are destroyed, so the pattern goes and the pending events
  // are handled while the frame still exists. A test may already have reset the pattern itself; a
  // second reset does nothing.
  void TearDown() override {
    pattern.reset();
    ProcessEvents();
  }
  // Answers the three prompts in the order the command asks them. A refusal comes after the third
  // answer, so its message box is passed in "after" and joins the end of the same script.
  void Simulate(const std::string& min, const std::string& max, const std::string& n,
                std::vector<ExpectedDialog> after = {}) {
    std::vector<ExpectedDialog> script = {
        Text("2Theta Min", "Enter minimum 2Theta (degrees)", "0", min),
        Text("2Theta Max", "Enter maximum 2Theta (degrees)", "100", max),
        Text("Number of points", "Enter the number of points", "1000", n)};
    script.insert(script.end(), after.begin(), after.end());
    ScriptedDialogs dialogs(script);
    SendMenu(*window, Quillmar::ID_POWDER_MENU_SIMULATE);
  }

  // Declared before the pattern so that it is destroyed after it, as members die in reverse order.
  TestFrame frame;
  std::unique_ptr<Quillmar::PowderPattern> pattern;
  // Not owned by the fixture, and not to be used once the pattern has been reset.
  WXPowderPattern* window = nullptr;
};

TEST_F(PowderPatternWindowTest, MenusInOrderWithTheirItems) {
  Quillmar::WXCrystMenuBar& bar = *window->GetMenuBar();
  // Fatal, because the checks below take menus 0 to 4 by position.
  ASSERT_EQ(MenuTitles(bar), (std::vector<std::string>{"Data", "Parameters", "Components", "Radiation", "Pattern"}));
  EXPECT_EQ(MenuItemLabels(*bar.GetMenu(0)),
            (std::vector<std::string>{"Save spectrum (text)", "Simulation mode (no obs. spectrum)",
                                      "Import Fullprof Pattern", "Import PSI(DMC) Pattern",
                                      "Import ILL(D1A-D1B) Pattern (D1A5)", "Import Xdd Pattern",
                                      "Import Sietronics CPI Pattern", "Import 2Theta-Obs-Sigma Pattern",
                                      "Import 2Theta-Obs Pattern"}));
  EXPECT_EQ(MenuItemLabels(*bar.GetMenu(1)), std::vector<std::string>{"Fix all"});
  EXPECT_EQ(MenuItemLabels(*bar.GetMenu(2)),
            (std::vector<std::string>{"Add Interpolated Background", "Add Crystalline Phase"}));
  EXPECT_EQ(MenuItemLabels(*bar.GetMenu(3)),
            (std::vector<std::string>{"Neutron", "X-Rays", "Monochromatic Wavelength", "X-Ray Tube Ag Ka12",
                                      "X-Ray Tube Ag Ka1", "X-Ray Tube Mo Ka12", "X-Ray Tube Mo Ka1",
                                      "X-Ray Tube Cu Ka12", "X-Ray Tube Cu Ka1", "X-Ray Tube Fe Ka12",
                                      "X-Ray Tube Fe Ka1", "X-Ray Tube Cr Ka12", "X-Ray Tube Cr Ka1"}));
  // The ids do not follow the order of the labels, so both lists are pinned and pair up by
  // position: the eighth label, "X-Ray Tube Cu Ka12", has the eighth id, 96. The Ka12 tubes run
  // from 94 to 98 and the Ka1 tubes from 99 to 103, interleaved by element.
  EXPECT_EQ(MenuItemIds(*bar.GetMenu(3)), (std::vector<int>{92, 91, 93, 94, 99, 95, 100, 96, 101, 97, 102, 98, 103}));
  EXPECT_EQ(MenuItemIds(*bar.GetMenu(0)), (std::vector<int>{79, 80, 81, 82, 83, 84, 85, 86, 87}));
  EXPECT_EQ(MenuItemLabels(*bar.GetMenu(4)), (std::vector<std::string>{"Show Graph", "Fit Scale for R",
                                                                        "Fit Scale for Rw",
                                                                        "Add 2Theta excluded region"}));
}

TEST_F(PowderPatternWindowTest, ShowsRadiationRowCorrectionsAndLimitWithTheirLabels) {
  EXPECT_EQ(window->GetNameField()->GetForegroundColour(), wxColour(255, 0, 0));
  auto* radiation = dynamic_cast<Quillmar::WXRadiation*>(Quillmar::AsWXWindow(pattern->GetRadiation().WXGet()));
  ASSERT_NE(radiation, nullptr);
  // The radiation has a window of its own inside the pattern's, which is why its four labels are
  // looked up there and the corrections in the pattern's window.
  EXPECT_EQ(radiation->GetParent(), window);
  for (const char* label : {"Wavelength:", "Linear Polar Rate:", "Tube-DeltaLambda:", "Tube-Alpha2/Alpha1:"})
    EXPECT_NE(FindFieldLabelled(*radiation, label), nullptr) << label;
  for (const char* label : {"2theta zero:", "2theta displacement:", "2theta transparency:", "Max Sin(theta)/lambda:"})
    EXPECT_NE(FindFieldLabelled(*window, label), nullptr) << label;
  EXPECT_FLOAT_EQ(std::stof(FieldText(*FindFieldLabelled(*window, "Max Sin(theta)/lambda:"))), 10);
}

TEST_F(PowderPatternWindowTest, SimulationWithTheDefaultsGivesAThousandPointsOfOne) {
  Simulate("0", "100", "1000");
  ASSERT_EQ(pattern->GetNbPoint(), 1000u);
  EXPECT_FLOAT_EQ(pattern->Get2ThetaMin(), 0);
  // Both ends of the range are points, so 1000 points make 999 steps: 100 / 999 is about 0.1001
  // degree, or 0.001747 radian.
  EXPECT_NEAR(pattern->Get2ThetaStep(), 100.0f / 999.0f * kDegree, 1e-8);
  const CrystVector<float>& obs = pattern->GetPowderPatternObs();
  ASSERT_EQ(obs.GetSize(), 1000);
  // Fatal, so that a wrong fill stops at the first bad point instead of reporting a thousand.
  for (long i = 0; i < obs.GetSize(); ++i) ASSERT_EQ(obs(i), 1.0f);
}

TEST_F(PowderPatternWindowTest, SimulationRefusesAGridWithoutTwoPointsOrARange) {
  // A valid grid first, with values unlike those tried below, so that a refused command that still
  // changed the pattern would show in the last two checks.
  Simulate("10", "50", "500");
  ASSERT_EQ(pattern->GetNbPoint(), 500u);
  Simulate("0", "100", "1", {ErrorBox("The number of points must be at least 2, not 1.")});
  // Text that is not a number is read as 0, and the message quotes that value rather than what was
  // typed.
  Simulate("0", "100", "points", {ErrorBox("The number of points must be at least 2, not 0.")});
  // Equal limits are refused too: the range must be larger than zero, not merely in the right
  // order.
  Simulate("60", "60", "100", {ErrorBox("The maximum 2Theta must be larger than the minimum.")});
  Simulate("60", "20", "100", {ErrorBox("The maximum 2Theta must be larger than the minimum.")});
  {
    // The minimum is accepted and the maximum cancelled. The script ends there, so neither the
    // number of points nor an error is expected.
    ScriptedDialogs dialogs({Text("2Theta Min", "Enter minimum 2Theta (degrees)", "0", "5"),
                             Cancelled("2Theta Max", "Enter maximum 2Theta (degrees)")});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_SIMULATE);
  }
  EXPECT_EQ(pattern->GetNbPoint(), 500u);
  // Still the 10 degrees of the first simulation: the 5 typed before the cancel must not reach the
  // pattern alone.
  EXPECT_NEAR(pattern->Get2ThetaMin(), 10 * kDegree, 1e-6);
}

// Ties a menu id to the tube name the model knows it by. Names ending in "A1" stand for the single
// line, so they go with type 0.
struct TubeCase {
  int id;
  std::string tube;
  int wavelengthType;  // 0 one line, 1 the doublet
};

TEST_F(PowderPatternWindowTest, RadiationMenuSetsTubesLinesAndTypes) {
  const TubeCase cases[] = {{94, "Ag", 1}, {99, "AgA1", 0}, {95, "Mo", 1}, {100, "MoA1", 0}, {96, "Cu", 1},
                            {101, "CuA1", 0}, {97, "Fe", 1}, {102, "FeA1", 0}, {98, "Cr", 1}, {103, "CrA1", 0}};
  for (const TubeCase& c : cases) {
    Quillmar::Radiation expected;
    // The expected wavelength comes from a second radiation set directly by name, so this checks
    // that the menu id reaches the right tube and not what the wavelengths are.
    expected.SetWavelength(c.tube, 0.5f);
    SendMenu(*window, c.id);
    const Quillmar::Radiation& radiation = pattern->GetRadiation();
    EXPECT_EQ(radiation.GetWavelengthType(), c.wavelengthType) << c.tube;
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), expected.GetWavelength()(0)) << c.tube;
    // The ratio is expected to be 0.5 for the single-line tubes as well, where there is no second
    // line to weigh.
    EXPECT_FLOAT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), 0.5f) << c.tube;
    EXPECT_EQ(radiation.GetRadiationType(), 1);
  }
  // The row shows the new wavelength after the pull.
  auto* row = dynamic_cast<Quillmar::WXRadiation*>(Quillmar::AsWXWindow(pattern->GetRadiation().WXGet()));
  ASSERT_NE(row, nullptr);
  // Compared with a tolerance because the field holds text, which rounds the value.
  EXPECT_NEAR(std::stof(FieldText(*FindFieldLabelled(*row, "Wavelength:"))),
              pattern->GetRadiation().GetWavelength()(0), 1e-5);
  // Set on the model to something other than zero, so that the zero read from the row afterwards
  // proves that the neutron command cleared it and refreshed the field.
  pattern->GetRadiation().GetLinearPolarRate() = 0.8f;
  SendMenu(*window, Quillmar::ID_POWDER_MENU_NEUTRON);
  EXPECT_EQ(pattern->GetRadiation().GetRadiationType(), 0);
  EXPECT_EQ(std::stof(FieldText(*FindFieldLabelled(*row, "Linear Polar Rate:"))), 0);
  SendMenu(*window, Quillmar::ID_POWDER_MENU_XRAY);
  EXPECT_EQ(pattern->GetRadiation().GetRadiationType(), 1);
}

TEST_F(PowderPatternWindowTest, TypedWavelengthMustLieWithinTheRadiationsLimits) {
  const ExpectedDialog asked = Text("new Wavelength:", "Enter new Wavelength (Angstroems)", "1", "1.54056");
  {
    ScriptedDialogs dialogs({asked});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_WAVELENGTH_MONO);
  }
  EXPECT_FLOAT_EQ(pattern->GetRadiation().GetWavelength()(0), 1.54056f);
  // One value above the upper limit of 20, two below 0.05, and "nan", which compares false with
  // both limits and would slip through a test written as "below the minimum or above the maximum".
  for (const char* typed : {"25", "0", "-1", "nan"}) {
    ExpectedDialog bad = asked;
    bad.textAnswer = typed;
    ScriptedDialogs dialogs({bad, ErrorBox("The wavelength must lie between 0.05 and 20 Angstroems.")});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_WAVELENGTH_MONO);
  }
  {
    ScriptedDialogs dialogs({Cancelled("new Wavelength:", "Enter new Wavelength (Angstroems)")});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_WAVELENGTH_MONO);
  }
  // The value of the first, accepted entry: neither the four refusals nor the cancel may alter it.
  EXPECT_FLOAT_EQ(pattern->GetRadiation().GetWavelength()(0), 1.54056f);
}

TEST_F(PowderPatternWindowTest, ExcludedRegionIsAddedOnlyWhenMaxIsNotBelowMin) {
  // Both limits are asked for even when they turn out to be in the wrong order, so the script has
  // two entries in each case.
  const auto exclude = [&](const std::string& min, const std::string& max) {
    ScriptedDialogs dialogs({Text("Min 2Theta", "Enter Min 2Theta to exclude (degrees):", "0", min),
                             Text("Max 2Theta", "Enter Max 2Theta to exclude (degrees):", "5", max)});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_EXCLUSION);
  };
  // Refused without a message: no error box is scripted, and the list of regions stays empty.
  exclude("10", "5");
  EXPECT_EQ(pattern->GetExcludedRegionMin2Theta().GetSize(), 0);
  exclude("0", "5");
  ASSERT_EQ(pattern->GetExcludedRegionMin2Theta().GetSize(), 1);
  // Typed in degrees and stored in radians: 5 degrees is about 0.0873.
  EXPECT_FLOAT_EQ(pattern->GetExcludedRegionMax2Theta()(0), 5 * kDegree);
}

TEST_F(PowderPatternWindowTest, FitScaleDoesNothingWithoutAPlot) {
  Simulate("0", "100", "1000");
  // With simulated points and a component in place, neither is lacking when the fit is asked for;
  // what is lacking is the plot.
  SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_BACKGROUND);
  SendMenu(*window, Quillmar::ID_POWDER_MENU_FITSCALE_R);
  SendMenu(*window, Quillmar::ID_POWDER_MENU_FITSCALE_RW);
  // The fit commands must not open a plot of their own either.
  EXPECT_EQ(window->GetGraph(), nullptr);
}

TEST_F(PowderPatternWindowTest, ATwentyFirstComponentIsRefusedWithAMessage) {
  // Adding a background opens no dialog, so the limit can be reached without a script.
  for (long i = 0; i < Quillmar::PowderPattern::kMaxNbComponent; ++i)
    SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_BACKGROUND);
  ASSERT_EQ(pattern->GetNbPowderPatternComponent(), 20);
  auto* background = dynamic_cast<Quillmar::WXPowderPatternBackground*>(
      Quillmar::AsWXWindow(pattern->GetPowderPatternComponent(0).WXGet()));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(MenuItemLabels(*background->GetMenuBar()->GetMenu(0)), std::vector<std::string>{"Import"});
  const ExpectedDialog refused = ErrorBox("A powder pattern holds at most 20 components: no other can be added.");
  {
    ScriptedDialogs dialogs({refused});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_BACKGROUND);
  }
  {
    ScriptedDialogs dialogs({refused});  // refused before a crystal is asked for
    SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_CRYSTPHASE);
  }
  EXPECT_EQ(pattern->GetNbPowderPatternComponent(), 20);
}

TEST_F(PowderPatternWindowTest, ImportsThroughTheFileDialogAndReportsFailuresNamingTheFile) {
  const std::string real = RealDataFile("cfml_pbsox.dat");
  {
    ScriptedFileDialogs files({{"Choose a file", "*.*", false, real}});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_IMPORT_FULLPROF);
  }
  ASSERT_EQ(pattern->GetNbPoint(), 6001u);
  // Kept to show at the end that the failed imports replaced neither the number of points nor the
  // intensities.
  const float first = pattern->GetPowderPatternObs()(0);
  // Absolute, because the error message is expected to quote exactly the path that the file dialog
  // returned.
  const std::string garbage = std::filesystem::absolute("garbage.dat").string();
  const std::string vanishing = std::filesystem::absolute("vanishing.dat").string();
  const std::string failure = "\". The operation failed: the message is printed in the console.";
  for (const auto& [id, wildcard] : {std::pair{Quillmar::ID_POWDER_MENU_IMPORT_FULLPROF, "*.*"},
                                     {Quillmar::ID_POWDER_MENU_IMPORT_PSI, "*.*"},
                                     {Quillmar::ID_POWDER_MENU_IMPORT_ILL, "*.*"},
                                     {Quillmar::ID_POWDER_MENU_IMPORT_XDD, "*.xdd"},
                                     {Quillmar::ID_POWDER_MENU_IMPORT_CPI, "*.cpi"},
                                     {Quillmar::ID_POWDER_MENU_IMPORT_2THETAOBSSIGMA, "*.*"},
                                     {Quillmar::ID_POWDER_MENU_IMPORT_2THETAOBS, "*.*"}}) {
    // Both files are written again for each format, so no pass depends on what the one before left
    // on disk. The temporary streams close at the end of their statements, before the menu command
    // runs.
    std::ofstream(garbage) << "not a pattern at all\n";
    std::ofstream(vanishing) << "10 100\n";
    {
      // Two scripts are active at once: the file dialog is answered from one, and the message box
      // that follows the failed import from the other.
      ScriptedDialogs dialogs({ErrorBox("Could not import \"" + garbage + failure)});
      ScriptedFileDialogs files({{"Choose a file", wildcard, false, garbage}});
      SendMenu(*window, id);
    }
    {
      ScriptedDialogs dialogs({ErrorBox("Could not import \"" + vanishing + failure)});
      ScriptedFileDialogs files({{"Choose a file", wildcard, false, vanishing, true}});
      SendMenu(*window, id);
    }
  }
  // After fourteen failures, two for each of the seven formats, the first pattern must still be
  // whole.
  EXPECT_EQ(pattern->GetNbPoint(), 6001u);
  EXPECT_EQ(pattern->GetPowderPatternObs()(0), first);
  {
    ScriptedFileDialogs files({{"Choose a file", "*.*", false, ""}});  // Cancel
    // No message box is scripted here: cancelling is not a failure and must stay silent.
    SendMenu(*window, Quillmar::ID_POWDER_MENU_IMPORT_2THETAOBS);
  }
  EXPECT_EQ(pattern->GetNbPoint(), 6001u);
}

TEST_F(PowderPatternWindowTest, SaveSpectrumWritesTheTable) {
  // Eleven points from 0 to 10 degrees, one per degree.
  Simulate("0", "10", "11");
  {
    ScriptedFileDialogs files({{"Choose a file", "*.txt", true, "spectrum.txt"}});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_SAVETEXT);
  }
  std::ifstream in("spectrum.txt");
  std::string line;
  long lines = 0;
  while (std::getline(in, line)) ++lines;
  // A lower bound, so that lines other than the eleven points do not fail the test. A file that
  // was never written counts zero lines and does fail it.
  EXPECT_GE(lines, 11);
}

TEST_F(PowderPatternWindowTest, BackgroundImportFailureLeavesThePointsAndNamesTheFile) {
  SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_BACKGROUND);
  // A cast to a reference throws if the component is of another type, while the pointer cast on
  // the next line gives null and needs its own check.
  auto& background = dynamic_cast<Quillmar::PowderPatternBackground&>(pattern->GetPowderPatternComponent(0));
  auto* shown = dynamic_cast<Quillmar::WXPowderPatternBackground*>(Quillmar::AsWXWindow(background.WXGet()));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetNameField()->GetForegroundColour(), wxColour(0, 255, 0));
  {
    std::ofstream("background.txt") << "10 100\n50 80\n90 60\n";
  }
  {
    ScriptedFileDialogs files({{"Choose background file with 2Theta Ibackgd", "*.*", false, "background.txt"}});
    SendMenu(*shown, Quillmar::ID_POWDERBACKGROUND_MENU_IMPORT);
  }
  ASSERT_EQ(background.GetNbPar(), 3);
  const std::string vanishing = std::filesystem::absolute("vanishing.txt").string();
  // The line has the same form as those imported just above, so its text is no reason for the
  // import to fail.
  std::ofstream(vanishing) << "10 100\n";
  {
    ScriptedDialogs dialogs(
        {ErrorBox("Could not import \"" + vanishing + "\". The operation failed: the message is printed in the console.")});
    ScriptedFileDialogs files({{"Choose background file with 2Theta Ibackgd", "*.*", false, vanishing, true}});
    SendMenu(*shown, Quillmar::ID_POWDERBACKGROUND_MENU_IMPORT);
  }
  // The three points of the first import, neither cleared nor replaced by a partial read.
  EXPECT_EQ(background.GetNbPar(), 3);
}

TEST_F(PowderPatternWindowTest, CrystallinePhaseWindowShowsItsCrystalProfileAndTexturePhases) {
  // Both crystals are locals and would die before TearDown runs, which is why this test resets the
  // pattern itself at its end.
  Quillmar::Crystal crystal(5, 6, 7, 90 * kDegree, 90 * kDegree, 90 * kDegree, "P1");
  crystal.SetName("first crystal");
  Quillmar::Crystal other(4, 4, 4, 90 * kDegree, 90 * kDegree, 90 * kDegree, "P1");
  other.SetName("second crystal");
  // Looked up rather than assumed to be 0, because the registry is global and the dialog selects
  // by position in it.
  const long index = Quillmar::gCrystalRegistry->Find(crystal);
  {
    ScriptedDialogs dialogs({{.kind = Kind::kSingleChoice, .caption = "Choose", .message = "Choose a Crystal Structure:",
                              .selection = static_cast<int>(index)}});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_CRYSTPHASE);
  }
  ASSERT_EQ(pattern->GetNbPowderPatternComponent(), 1);
  auto& phase = dynamic_cast<Quillmar::PowderPatternDiffraction&>(pattern->GetPowderPatternComponent(0));
  EXPECT_EQ(&phase.GetCrystal(), &crystal);
  auto* shown = dynamic_cast<Quillmar::WXPowderPatternDiffraction*>(Quillmar::AsWXWindow(phase.WXGet()));
  ASSERT_NE(shown, nullptr);
  wxWindow* button = shown->GetCrystalChooser()->FindWindow(Quillmar::ID_POWDERDIFF_CRYSTAL);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetLabel(), "first crystal");
  for (const char* label : {"U:", "V:", "W:", "Eta0:", "Eta1:", "Global Biso"})
    EXPECT_NE(FindFieldLabelled(*shown, label), nullptr) << label;
  EXPECT_EQ(MenuItemLabels(*shown->GetMenuBar()->GetMenu(0)), std::vector<std::string>{"Save HKL Fcalc"});

  // Another crystal through the chooser button relabels it.
  {
    ScriptedDialogs dialogs({{.kind = Kind::kSingleChoice, .caption = "Choose", .message = "Choose a Crystal Structure:",
                              .selection = static_cast<int>(Quillmar::gCrystalRegistry->Find(other))}});
    // The chooser is a button and not a menu item, so its click is built by hand, with the id and
    // the source that the handler would see from a real one.
    wxCommandEvent click(wxEVT_BUTTON, Quillmar::ID_POWDERDIFF_CRYSTAL);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    ProcessEvents();
  }
  EXPECT_EQ(&phase.GetCrystal(), &other);
  // Read through the pointer taken before the click: the same button must be relabelled, not
  // replaced by a new one.
  EXPECT_EQ(button->GetLabel(), "second crystal");

  // The texture: "Add Phase" shows a row of five fields.
  Quillmar::WXTextureMarchDollase* texture = nullptr;
  // The condition assigns on each pass, so a child of another type sets the pointer back to null.
  // It is therefore still null after the loop if no child matches.
  for (wxWindow* child : shown->GetChildren())
    if ((texture = dynamic_cast<Quillmar::WXTextureMarchDollase*>(child)) != nullptr) break;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(MenuTitles(*texture->GetMenuBar()), std::vector<std::string>{"Phases"});
  SendMenu(*texture, Quillmar::ID_TEXTURE_MENU_ADDPHASE);
  ASSERT_EQ(phase.GetTexture().GetNbPhase(), 1);
  // In the March-Dollase model a coefficient of 1 means no preferred orientation, so a new phase
  // starts neutral.
  EXPECT_FLOAT_EQ(phase.GetTexture().GetPhaseMarchCoeff(0), 1);
  EXPECT_FLOAT_EQ(phase.GetTexture().GetPhaseH(0), 1);
  // The fields are found in the window of the phase registry, which the texture window holds, not
  // among the texture window's own.
  for (const char* label : {"fraction", "March Coeff.", "H", "K", "L"})
    EXPECT_NE(FindFieldLabelled(*texture->GetPhaseRegistryWindow(), label), nullptr) << label;
  SendMenu(*texture, Quillmar::ID_TEXTURE_MENU_ADDPHASE);
  EXPECT_EQ(phase.GetTexture().GetNbPhase(), 2);
  SaveScreenshot(frame.Frame(), "powder_pattern_window_phase");
  pattern.reset();  // the phase window and its texture rows go before the crystals
}

TEST_F(PowderPatternWindowTest, AWorkersRefreshLeavesThePendingEditToTheGuiThread) {
  Quillmar::WXField* limit = FindFieldLabelled(*window, "Max Sin(theta)/lambda:");
  ASSERT_NE(limit, nullptr);
  // Typing leaves the edit pending: the field shows 0.25 while the model keeps its 10 until
  // something commits it.
  TypeInto(*limit, "0.25");
  ASSERT_EQ(Quillmar::GetPendingEdit(), limit);
  std::thread worker([&] { window->PullFromModel(); });
  // Joined before the model is read, so the checks below see the finished refresh and do not race
  // with it.
  worker.join();
  EXPECT_EQ(Quillmar::GetPendingEdit(), limit);
  // The pull from the worker must neither commit the edit nor drop it, so the model still has its
  // starting value.
  EXPECT_FLOAT_EQ(pattern->GetMaxSinThetaOvLambda(), 10);
  ProcessEvents();
  window->PullFromModel();  // on the GUI thread the edit is committed first
  EXPECT_FLOAT_EQ(pattern->GetMaxSinThetaOvLambda(), 0.25f);
  EXPECT_EQ(Quillmar::GetPendingEdit(), nullptr);
}

TEST_F(PowderPatternWindowTest, TheRadiationRowTellsItsRadiationWhenItDies) {
  // Checked first, so that the null found at the end means the row was forgotten and not that it
  // never existed.
  ASSERT_NE(pattern->GetRadiation().WXGet(), nullptr);
  // Deletes the windows but leaves the pattern alive, so its radiation can still be asked for its
  // window afterwards.
  pattern->WXDelete();
  ProcessEvents();
  EXPECT_EQ(pattern->GetRadiation().WXGet(), nullptr);
  // The option within the radiation keeps a window pointer of its own, which must be cleared as
  // well.
  EXPECT_EQ(pattern->GetRadiation().GetRadiationTypeOption().WXGet(), nullptr);
}

}  // namespace
}  // namespace guitest
