// The single-crystal data window: menus, radiation, crystal choice, simulated
// reflection lists usable as observed data, and imports through the dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DataWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "examples/PbSO4.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXRadiation.h"

namespace guitest {
namespace {

using Kind = ExpectedDialog::Kind;
using Quillmar::WXDiffractionSingleCrystal;

// Opens with the closing quote of the path: tests build the full text as Could not import ", then
// the path, then this.
const std::string kFailure = "\". The operation failed: the message is printed in the console.";

// Script entry for the angle prompt. The prefilled "50" belongs to the expected dialog whatever
// answer is typed; passing wxID_CANCEL as the button scripts a cancel.
ExpectedDialog ThetaMax(const std::string& answer, int button = wxID_OK) {
  return {.kind = Kind::kTextEntry, .caption = "Enter maximum Theta (degrees)", .message = "Theta Max",
          .defaultText = "50", .answer = button, .textAnswer = answer};
}
// Selection 0 keeps the Friedel mates and 1 keeps unique reflections only, in the order of the
// entries below.
ExpectedDialog Method(int selection, int button = wxID_OK) {
  return {.kind = Kind::kSingleChoice, .caption = "Choose method for Reflection generation",
          .message = "Choose method", .answer = button, .selection = selection,
          .entries = {"all reflections (keep Friedel&Bijvoet mates)", "only unique reflections"}};
}
// There is no button parameter, so the answer stays at the default of ExpectedDialog.
ExpectedDialog Count(const std::string& answer) {
  return {.kind = Kind::kTextEntry, .caption = "Enter The number of reflections to import",
          .message = "Number of reflections", .defaultText = "50", .textAnswer = answer};
}
ExpectedDialog ErrorBox(const std::string& message) {
  return {.kind = Kind::kMessage, .caption = "Error", .message = message};
}

// 60 records h k l Iobs, with a sigma of 3 when asked, one a line.
std::string WriteReflections(const std::string& name, bool withSigma) {
  // Made absolute so that the same string can be given to the file dialog and looked for in the
  // error message.
  const std::string path = std::filesystem::absolute(name).string();
  std::ofstream out(path);
  // The first record is "1 1 1 10", the twentieth "0 0 2 200" and the last "0 0 4 600". The third
  // index is at least 1, so 0 0 0 never occurs, and no h k l repeats.
  for (int i = 1; i <= 60; ++i)
    out << i % 5 << " " << i % 4 << " " << 1 + i / 20 << " " << 10 * i << (withSigma ? " 3\n" : "\n");
  // The stream is closed as the function returns, so the file is complete before an import opens
  // it.
  return path;
}

class SingleCrystalWindowTest : public ::testing::Test {
 protected:
  // The crystal comes first because the data is built on a reference to it, and the window comes
  // last because it shows the data. The fatal assertion keeps a test body from running with a null
  // window.
  void SetUp() override {
    crystal = pbso4::MakeCrystal();
    data = std::make_unique<Quillmar::DiffractionDataSingleCrystal>(*crystal);
    data->SetName("single crystal");
    window = ShowModelWindow<WXDiffractionSingleCrystal>(frame, *data);
    ASSERT_NE(window, nullptr);
  }
  // Runs the other way round from SetUp: the data refers to the crystal, so it goes first. Events
  // are then processed while the frame still exists, since members are destroyed only after
  // TearDown.
  void TearDown() override {
    data.reset();
    crystal.reset();
    ProcessEvents();
  }
  // Looked up afresh at each call. The result is dereferenced unchecked, so the chooser must hold
  // a child with this id.
  wxWindow& ChooserButton() { return *window->GetCrystalChooser()->FindWindow(Quillmar::ID_SINGLECRYST_CRYSTAL); }

  // Declared first and so destroyed last, after the crystal and the data.
  TestFrame frame;
  std::unique_ptr<Quillmar::Crystal> crystal;
  std::unique_ptr<Quillmar::DiffractionDataSingleCrystal> data;
  // Not owned here: the fixture never deletes it.
  WXDiffractionSingleCrystal* window = nullptr;
};

TEST_F(SingleCrystalWindowTest, MenusRadiationRowChooserAndLimit) {
  Quillmar::WXCrystMenuBar& bar = *window->GetMenuBar();
  // Fatal, because the checks below index menus 0 and 1.
  ASSERT_EQ(MenuTitles(bar), (std::vector<std::string>{"File", "Radiation"}));
  EXPECT_EQ(MenuItemLabels(*bar.GetMenu(0)),
            (std::vector<std::string>{"Save HKL Iobs Icalc (text)", "Simulation mode (generate HKL list)",
                                      "Import HKL Iobs", "Import HKL Iobs Sigma", "Import Jana M91"}));
  EXPECT_EQ(MenuItemIds(*bar.GetMenu(0)), (std::vector<int>{120, 121, 122, 123, 124}));
  // The order on screen is not numeric: from 131 on, each id is followed by the one five higher.
  // The pair 133 and 138, for example, is Cu Ka12 and Cu Ka1.
  EXPECT_EQ(MenuItemIds(*bar.GetMenu(1)),
            (std::vector<int>{129, 128, 130, 131, 136, 132, 137, 133, 138, 134, 139, 135, 140}));
  EXPECT_EQ(window->GetNameField()->GetForegroundColour(), wxColour(255, 0, 0));
  ASSERT_NE(dynamic_cast<Quillmar::WXRadiation*>(Quillmar::AsWXWindow(data->GetRadiation().WXGet())), nullptr);
  // The label must show the crystal given at construction, before anything has been chosen.
  EXPECT_EQ(ChooserButton().GetLabel(), "PbSO4");
  EXPECT_NE(FindFieldLabelled(*window, "Max Sin(theta)/lambda:"), nullptr);
  SaveScreenshot(frame.Frame(), "single_crystal_window");
}

TEST_F(SingleCrystalWindowTest, SimulatedUniqueReflectionsServeAsObservedData) {
  {
    // The angle is asked first, then the method. The braces end this script before the next one is
    // made.
    ScriptedDialogs dialogs({ThetaMax("50"), Method(1)});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_SIMULATE);
  }
  // The same generation, asked of the model directly.
  Quillmar::DiffractionDataSingleCrystal oracle(*crystal);
  // The model takes radians, so 50 degrees becomes about 0.873. The true asks for unique
  // reflections, matching Method(1).
  oracle.GenHKLFullSpace(50 * static_cast<float>(M_PI) / 180, true);
  const long nb = data->GetNbRefl();
  ASSERT_GT(nb, 50);
  EXPECT_EQ(nb, oracle.GetNbRefl());
  EXPECT_TRUE(data->HasObservedData());
  // The sizes are fatal checks because the loop below indexes all these arrays up to nb.
  ASSERT_EQ(data->GetIobs().GetSize(), nb);
  ASSERT_EQ(data->GetSigma().GetSize(), nb);
  ASSERT_EQ(data->GetWeight().GetSize(), nb);
  // Each simulated intensity is 100 with sigma 10, its square root, but the weight is 1 and not
  // 1/sigma^2, which would be 0.01. Comparing H position by position also ties the order of the
  // list to the direct generation.
  for (long i = 0; i < nb; ++i) {
    ASSERT_EQ(data->GetIobs()(i), 100);
    ASSERT_FLOAT_EQ(data->GetSigma()(i), 10);
    ASSERT_EQ(data->GetWeight()(i), 1);
    ASSERT_EQ(data->GetH()(i), oracle.GetH()(i));
  }
  EXPECT_TRUE(std::isfinite(data->GetCostFunctionValue(0)));
  EXPECT_TRUE(std::isfinite(data->GetCostFunctionValue(1)));

  // Friedel mates kept: more reflections.
  {
    // The angle is the same as before, so any growth of the list comes from the method alone.
    ScriptedDialogs dialogs({ThetaMax("50"), Method(0)});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_SIMULATE);
  }
  EXPECT_GT(data->GetNbRefl(), nb);
}

TEST_F(SingleCrystalWindowTest, SimulationRefusesThetaOutsideZeroToNinetyAndCancelChangesNothing) {
  {
    // A small angle sets the baseline: a later run at 40 degrees that went through would give a
    // longer list.
    ScriptedDialogs dialogs({ThetaMax("20"), Method(1)});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_SIMULATE);
  }
  const long nb = data->GetNbRefl();
  const std::string refused = "The maximum Theta must lie above 0 and at most 90 degrees.";
  // Zero is an excluded bound, 90.5 lies just past the upper one and "theta" is no number. A NaN
  // fails every comparison, so a test for being out of range would let it through. The method
  // dialog is not scripted, since a refusal ends the command.
  for (const char* typed : {"0", "-5", "90.5", "theta", "nan"}) {
    ScriptedDialogs dialogs({ThetaMax(typed), ErrorBox(refused)});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_SIMULATE);
  }
  {
    // Cancelling is no error, so no message box is scripted, even with the text left empty.
    ScriptedDialogs dialogs({ThetaMax("", wxID_CANCEL)});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_SIMULATE);
  }
  {
    ScriptedDialogs dialogs({ThetaMax("40"), Method(1, wxID_CANCEL)});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_SIMULATE);
  }
  // One check covers all seven attempts, as each must leave the baseline list alone.
  EXPECT_EQ(data->GetNbRefl(), nb);
}

TEST_F(SingleCrystalWindowTest, RadiationMenuTubesLinesNeutronsAndTypedWavelength) {
  SendMenu(*window, 133);  // "X-Ray Tube Cu Ka12"
  EXPECT_EQ(data->GetRadiation().GetXRayTubeName(), "Cu");
  EXPECT_EQ(data->GetRadiation().GetWavelengthType(), 1);
  EXPECT_FLOAT_EQ(data->GetRadiation().GetXRayTubeAlpha2Alpha1Ratio(), 0.5f);
  SendMenu(*window, 138);  // "X-Ray Tube Cu Ka1"
  EXPECT_EQ(data->GetRadiation().GetWavelengthType(), 0);
  // A separate object set by name supplies the expected wavelength, so no number is written here.
  Quillmar::Radiation copperAlpha1;
  copperAlpha1.SetWavelength("CuA1");
  EXPECT_FLOAT_EQ(data->GetRadiation().GetWavelength()(0), copperAlpha1.GetWavelength()(0));

  // The accessor returns a reference, so this writes into the model. Starting from 0.9 makes the
  // return to 0 under neutrons visible.
  data->GetRadiation().GetLinearPolarRate() = 0.9f;
  SendMenu(*window, 129);  // "Neutron"
  EXPECT_EQ(data->GetRadiation().GetRadiationType(), 0);
  auto* row = dynamic_cast<Quillmar::WXRadiation*>(Quillmar::AsWXWindow(data->GetRadiation().WXGet()));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::stof(FieldText(*FindFieldLabelled(*row, "Linear Polar Rate:"))), 0);

  // The offered default is "1" both times, even when the current wavelength is already 0.71.
  const ExpectedDialog wavelength{.kind = Kind::kTextEntry, .caption = "Enter new Wavelength (Angstroems)",
                                  .message = "new Wavelength:", .defaultText = "1", .textAnswer = "0.71"};
  {
    ScriptedDialogs dialogs({wavelength});
    SendMenu(*window, 130);
  }
  EXPECT_FLOAT_EQ(data->GetRadiation().GetWavelength()(0), 0.71f);
  EXPECT_NEAR(std::stof(FieldText(*FindFieldLabelled(*row, "Wavelength:"))), 0.71, 1e-5);
  ExpectedDialog tooLong = wavelength;
  // Beyond the upper limit of 20, so the model must keep the 0.71 set before.
  tooLong.textAnswer = "100";
  {
    ScriptedDialogs dialogs({tooLong, ErrorBox("The wavelength must lie between 0.05 and 20 Angstroems.")});
    SendMenu(*window, 130);
  }
  EXPECT_FLOAT_EQ(data->GetRadiation().GetWavelength()(0), 0.71f);
}

TEST_F(SingleCrystalWindowTest, ChoosingACrystalRelabelsTheButton) {
  // The angles are in radians. This crystal is a local and dies before TearDown releases the data,
  // hence the SetCrystal call at the end.
  Quillmar::Crystal other(5, 5, 5, static_cast<float>(M_PI / 2), static_cast<float>(M_PI / 2),
                          static_cast<float>(M_PI / 2), "P1");
  other.SetName("cubic P1");
  {
    // The row to pick is looked up in the registry, so the test does not depend on how many
    // crystals are registered.
    ScriptedDialogs dialogs({{.kind = Kind::kSingleChoice, .caption = "Choose", .message = "Choose a Crystal Structure:",
                              .selection = static_cast<int>(Quillmar::gCrystalRegistry->Find(other))}});
    // The click is synthesised with the button as its source and handled before ProcessWindowEvent
    // returns, so the scripted dialog must already be in place.
    wxCommandEvent click(wxEVT_BUTTON, Quillmar::ID_SINGLECRYST_CRYSTAL);
    click.SetEventObject(&ChooserButton());
    ChooserButton().ProcessWindowEvent(click);
    ProcessEvents();
  }
  // Addresses are compared: the data must refer to this very crystal, not to an equal copy.
  EXPECT_EQ(&data->GetCrystal(), &other);
  EXPECT_EQ(ChooserButton().GetLabel(), "cubic P1");
  data->SetCrystal(*crystal);  // before the other crystal dies
}

TEST_F(SingleCrystalWindowTest, ImportsTheCountTypedAndRefusesBadCountsAndFiles) {
  const std::string path = WriteReflections("reflections.hkl", true);
  {
    // The file has 60 records, so stopping at 50 shows that the typed count is obeyed.
    ScriptedDialogs dialogs({Count("50")});
    ScriptedFileDialogs files({{"Choose file to import from", "*.*", false, path}});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBSSIGMA);
  }
  ASSERT_EQ(data->GetNbRefl(), 50);
  EXPECT_FLOAT_EQ(data->GetSigma()(0), 3);
  {
    // A count other than 50 shows that the second import replaced the first list.
    ScriptedDialogs dialogs({Count("55")});
    ScriptedFileDialogs files({{"Choose file to import from", "*.*", false, WriteReflections("iobs.hkl", false)}});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBS);
  }
  ASSERT_EQ(data->GetNbRefl(), 55);
  // The file is a good one, so only the count can be the cause of the refusal.
  for (const char* typed : {"0", "-3", "many"}) {
    ScriptedDialogs dialogs({Count(typed), ErrorBox("The number of reflections to import must be a whole number above 0.")});
    ScriptedFileDialogs files({{"Choose file to import from", "*.*", false, path}});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBS);
  }
  const std::string garbage = std::filesystem::absolute("garbage.hkl").string();
  // The temporary stream closes at the end of the statement. The "x" stands where the third index
  // is read.
  std::ofstream(garbage) << "1 2 x 4\n";
  for (const int id : {Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBS, Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBSSIGMA}) {
    ScriptedDialogs dialogs({Count("50"), ErrorBox("Could not import \"" + garbage + kFailure)});
    ScriptedFileDialogs files({{"Choose file to import from", "*.*", false, garbage}});
    SendMenu(*window, id);
  }
  const std::string vanishing = WriteReflections("vanishing.hkl", false);
  {
    // The contents match those of iobs.hkl, which imported above. Only the extra true in the file
    // script differs, and the failure must be reported like that of the garbage file.
    ScriptedDialogs dialogs({Count("50"), ErrorBox("Could not import \"" + vanishing + kFailure)});
    ScriptedFileDialogs files({{"Choose file to import from", "*.*", false, vanishing, true}});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBS);
  }
  // The failed imports asked for 50, so a list replaced even in part would no longer count 55.
  EXPECT_EQ(data->GetNbRefl(), 55);
  SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_IMPORT_JANAM91);  // no dialog, no change
  EXPECT_EQ(data->GetNbRefl(), 55);
  {
    // The third value is true for this saving dialog and false for the opening ones above.
    ScriptedFileDialogs files({{"Choose a file", "*.txt", true, "listing.txt"}});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_SAVEHKLIOBSICALC);
  }
  EXPECT_TRUE(std::filesystem::exists("listing.txt"));
}

TEST_F(SingleCrystalWindowTest, TheRealShelxFileImportsThroughTheWindow) {
  {
    ScriptedDialogs dialogs({Count("50")});
    // Only the count and the presence of data are checked for this file, not its values.
    ScriptedFileDialogs files({{"Choose file to import from", "*.*", false, RealDataFile("shelxfile_p21c.hkl")}});
    SendMenu(*window, Quillmar::ID_SINGLECRYST_MENU_IMPORT_HKLIOBSSIGMA);
  }
  EXPECT_EQ(data->GetNbRefl(), 50);
  EXPECT_TRUE(data->HasObservedData());
}

}  // namespace
}  // namespace guitest
