// The windows of atoms, Z-matrix molecules, their Z-atoms and atomic
// scattering powers: what they show, the fields that follow parameters the
// model rebuilds, the "Add an Atom" questions, the relative limits, and the
// Fenske-Hall import and export through the menus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CrystalWindowSupport.h"
#include "crystal/Atom.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZScatterer.h"
#include "gui/WXScatterer.h"
#include "gui/WXScatteringPowerAtom.h"

namespace guitest {
namespace {

using namespace crystalwindows;

using Kind = ExpectedDialog::Kind;
using namespace Quillmar;
using Labels = std::vector<std::string>;

// Each test starts from a crystal already shown in a frame, with two powers in it. The tests then
// act as a user would, through menu commands, scripted dialogs and typed fields, and compare the
// model with what the windows show. The shown crystal is built on the frame, so the frame has to
// be declared before it.
class ScattererWindowTest : public ::testing::Test {
 protected:
  // The order of these two additions matters: the scripts choose a power by its index, so 0 means
  // carbon and 1 means oxygen throughout the tests.
  void SetUp() override {
    carbon = new ScatteringPowerAtom("C", "C", 1.0f);
    oxygen = new ScatteringPowerAtom("O", "O", 1.5f);
    shown.crystal.AddScatteringPower(carbon);
    shown.crystal.AddScatteringPower(oxygen);
  }
  // Gets the window from the model object itself and casts it to the class asked for. W is named
  // by the caller and T is deduced, as in WindowOf<WXAtom>(*atom). A missing window or one of
  // another class is recorded as a failure.
  template <class W, class T>
  W& WindowOf(T& object) {
    auto* window = dynamic_cast<W*>(AsWXWindow(object.WXGet()));
    EXPECT_NE(window, nullptr);
    return *window;
  }
  // The molecule is handed to the crystal and the tests never delete it; they work through the
  // reference returned here.
  ZScatterer& AddMolecule(const std::string& name = "mol") {
    auto* molecule = new ZScatterer(name, shown.crystal, 0.1f, 0.2f, 0.3f);
    shown.crystal.AddScatterer(molecule);
    return *molecule;
  }
  // The questions "Add an Atom" asks for the n-th atom, answered with the
  // power and references given (lengths in A, angles in degrees).
  static std::vector<ExpectedDialog> AddAtomAnswers(long n, int power, const int refs[3], const char* values[3]) {
    // The power is asked for first, whatever the atom's place. A bonded, angle or dihedral
    // reference then adds two dialogs each, so atom n expects 1 + 2 * min(n, 3) of them: for n = 2
    // that is 5.
    std::vector<ExpectedDialog> script = {Choose("Choose an atom type (ScatteringPower):", power)};
    const char* choosers[3] = {"Choose the bonded atom", "Angle Atom", "Dihedral angle Atom"};
    const char* captions[3] = {"Bond length", "Bond Angle", "Dihedral Angle"};
    const char* messages[3] = {"Enter bond length (Angstroems)", "Enter bond angle (degrees)",
                               "Enter dihedral angle (degrees)"};
    const char* defaults[3] = {"1.5", "110", "0"};
    // An atom can only refer to atoms before it, and never needs more than three references. For n
    // = 1 only the bond pair is added, and for n = 4 the loop still stops after the dihedral pair.
    for (long q = 0; q < 3 && q < n; ++q) {
      script.push_back(Choose(choosers[q], refs[q]));
      script.push_back(Type(captions[q], messages[q], defaults[q], values[q]));
    }
    return script;
  }
  // Builds C1, O2, C3, C4 as a user would through "Add an Atom".
  void AddFourAtoms(ZScatterer& molecule) {
    // Each row holds the bond, angle and dihedral references, as indices from 0. Only the first n
    // entries of row n are read, the rest are padding. The last row bonds C4 to C3 (2), with its
    // angle to C1 (0) and its dihedral to O2 (1).
    const int refs[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {2, 0, 1}};
    const char* values[4][3] = {{"", "", ""}, {"1.2", "", ""}, {"1.4", "120", ""}, {"1.5", "109.5", "60"}};
    // Indices of the powers added in SetUp: carbon, oxygen, carbon, carbon.
    const int powers[4] = {0, 1, 0, 0};
    for (long n = 0; n < 4; ++n) {
      // The script lives for one atom only, so a missing or extra dialog is caught at the atom
      // that caused it and not carried over to the next.
      ScriptedDialogs dialogs(AddAtomAnswers(n, powers[n], refs[n], values[n]));
      SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_ATOM_ADD);
    }
  }

  CoutFormatKeeper coutFormat;
  TestFrame frame;
  ShownCrystal shown{frame};
  ScatteringPowerAtom* carbon = nullptr;
  ScatteringPowerAtom* oxygen = nullptr;
};

TEST_F(ScattererWindowTest, AnAtomShowsItsPositionOccupancyAndPower) {
  auto* atom = new Atom(0.1f, 0.2f, 0.3f, "C1", carbon);
  // The capture has to start before the atom is added, because adding it is what makes its window
  // and prints the line counted below.
  testing::internal::CaptureStdout();
  shown.crystal.AddScatterer(atom);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Printed once on creation.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  WXAtom& window = WindowOf<WXAtom>(*atom);
  EXPECT_EQ(window.GetNameField()->GetForegroundColour(), wxColour(0, 100, 0));
  EXPECT_EQ(ShownLabels(window.GetPositionRow()), (Labels{"x:", "y:", "z:", "Occup:"}));
  // Field 1 is y, going by the order of the labels, and 0.2 is shown with six decimals.
  EXPECT_EQ(ShownFieldText(*window.GetPositionRow().GetField(1)), "0.200000");
  EXPECT_EQ(window.GetPowerChooser()->GetFieldId(), 37);
  EXPECT_EQ(window.GetPowerChooser()->FindWindow(37)->GetLabel(), "C");
}

TEST_F(ScattererWindowTest, ChangingAnAtomsPowerRebuildsItsRowOfFields) {
  auto* atom = new Atom(0.1f, 0.2f, 0.3f, "C1", carbon);
  shown.crystal.AddScatterer(atom);
  WXAtom& window = WindowOf<WXAtom>(*atom);
  {
    // Index 1 is oxygen, while the atom was built with carbon, so the choice is a real change.
    ScriptedDialogs dialogs({Choose("Choose a new Scattering Power", 1)});
    wxCommandEvent click(wxEVT_BUTTON, ID_ATOM_SCATTPOW);
    window.GetPowerChooser()->FindWindow(ID_ATOM_SCATTPOW)->ProcessWindowEvent(click);
    // Lets pending events run while the script is still in place, before the row is read again.
    ProcessEvents();
  }
  EXPECT_EQ(atom->GetScatteringPower(), oxygen);
  EXPECT_EQ(window.GetPowerChooser()->FindWindow(37)->GetLabel(), "O");
  // An assertion that stops the test, since the lines below take fields 0 and 3 of this row by
  // index.
  ASSERT_EQ(ShownLabels(window.GetPositionRow()), (Labels{"x:", "y:", "z:", "Occup:"}));
  // The new fields are those of the new parameters: typing reaches the atom.
  TypeAndEnter(*window.GetPositionRow().GetField(0), "0.45");
  EXPECT_FLOAT_EQ(atom->GetX(), 0.45f);
  // Field 3 is the occupancy, the last of the four labels checked above.
  TypeAndEnter(*window.GetPositionRow().GetField(3), "0.5");
  EXPECT_FLOAT_EQ(atom->GetOccupancy(), 0.5f);
  // Compares addresses, not values: a field still tied to a parameter from before the change would
  // fail here even if it showed the same number. If the parameter has no window, the field is
  // expected to have no parameter either.
  EXPECT_EQ(window.GetPositionRow().GetField(0)->GetPar(), atom->GetPar(0L).WXGet() ? &atom->GetPar(0L) : nullptr);
  SaveScreenshot(frame.Frame(), "atom_window");
}

// The default constructor gives the atom no scattering power, which is why the row stops at z and
// the chooser reads "Dummy".
TEST_F(ScattererWindowTest, ADummyAtomShowsNoOccupancyFieldAndPrintsWithoutAPower) {
  auto* dummy = new Atom();
  dummy->SetName("X1");
  shown.crystal.AddScatterer(dummy);
  WXAtom& window = WindowOf<WXAtom>(*dummy);
  EXPECT_EQ(ShownLabels(window.GetPositionRow()), (Labels{"x:", "y:", "z:"}));
  EXPECT_EQ(window.GetPowerChooser()->FindWindow(37)->GetLabel(), "Dummy");
  // Given a power, it gains its occupancy field.
  ScriptedDialogs dialogs({Choose("Choose a new Scattering Power", 0)});
  wxCommandEvent click(wxEVT_BUTTON, ID_ATOM_SCATTPOW);
  window.GetPowerChooser()->FindWindow(ID_ATOM_SCATTPOW)->ProcessWindowEvent(click);
  ProcessEvents();
  // The row is fetched again from the window after the events have run, so this reads the labels
  // as they are after the change.
  EXPECT_EQ(ShownLabels(window.GetPositionRow()), (Labels{"x:", "y:", "z:", "Occup:"}));
}

TEST_F(ScattererWindowTest, AZMatrixWindowHasItsMenusAndPrintsTheMoleculeTwice) {
  testing::internal::CaptureStdout();
  ZScatterer& molecule = AddMolecule();
  const std::string printed = testing::internal::GetCapturedStdout();
  WXZScatterer& window = WindowOf<WXZScatterer>(molecule);
  std::ostringstream once;
  {
    // A reference copy of the molecule's text, taken from one explicit Print() once the first
    // capture has ended. Nothing changes the molecule in between, so two of these copies joined
    // must equal what its creation printed.
    testing::internal::CaptureStdout();
    molecule.Print();
    once << testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(printed, once.str() + once.str());
  const WXCrystMenuBar& bar = *window.GetMenuBar();
  struct Item {
    int id;
    const char* label;
  };
  // The ids are written as plain numbers, so this table does not follow along if a named constant
  // is renumbered: the test fails instead.
  const std::vector<std::pair<std::string, std::vector<Item>>> expected = {
      {"File", {{74, "Import Fenske-Hall Zmatrix"}, {75, "Save as Fenske-Hall Zmatrix"}}},
      {"Parameters",
       {{31, "Fix all"},
        {32, "Unfix all"},
        {33, "Randomize Configuration"},
        {70, "Set limits (relative) on all bondlengths"},
        {71, "Set limits (relative) on all bond angles"},
        {72, "Set limits (relative) on all dihedral angles"}}},
      {"Atom", {{68, "Add an Atom"}, {69, "Change Pivot Atom"}}},
  };
  // The loop indexes both the bar and the table up to 2, so any other number of menus has to stop
  // the test here.
  ASSERT_EQ(bar.GetNbMenu(), 3);
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(bar.GetButton(m)->GetLabel(), expected[m].first);
    std::vector<Item> items;
    // Separators have a negative id in wxWidgets (wxID_SEPARATOR) and are skipped, which leaves
    // the entries a user can choose. The label stays null because the text is looked up by id
    // further down.
    for (const wxMenuItem* item : bar.GetMenu(m)->GetMenuItems())
      if (item->GetId() >= 0) items.push_back({item->GetId(), nullptr});
    ASSERT_EQ(items.size(), expected[m].second.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].id, expected[m].second[i].id);
      // GetItemLabelText() returns the label without mnemonics and accelerators, so the table
      // holds the plain words.
      EXPECT_EQ(bar.GetMenu(m)->FindItem(items[i].id)->GetItemLabelText(), expected[m].second[i].label);
    }
  }
  EXPECT_EQ(ShownLabels(window.GetPositionRow()), (Labels{"x:", "y:", "z:", "Occup:"}));
  EXPECT_EQ(ShownLabels(window.GetOrientationRow()), (Labels{"Phi:", "Chi:", "Psi:"}));
}

TEST_F(ScattererWindowTest, AddAnAtomAsksMoreForEachOfTheFirstFourAtoms) {
  ZScatterer& molecule = AddMolecule();
  // 1, 3, 5 and then 7 dialogs: the scripts fail the test on any other count.
  AddFourAtoms(molecule);
  ASSERT_EQ(molecule.GetNbZAtom(), 4);
  const char* names[4] = {"C1", "O2", "C3", "C4"};
  // A name is the power's symbol followed by the atom's place counted from 1, so the powers 0, 1,
  // 0, 0 give C1, O2, C3, C4.
  for (long i = 0; i < 4; ++i) EXPECT_EQ(molecule.GetZAtom(i).GetName(), names[i]);
  EXPECT_NEAR(molecule.GetZBondLength(1), 1.2f, 1e-6);
  // Angles are typed in degrees but kept in radians: 120 becomes about 2.0944. Lengths are kept as
  // typed.
  EXPECT_NEAR(molecule.GetZAngle(2), 120 * M_PI / 180, 1e-6);
  EXPECT_NEAR(molecule.GetZDihedralAngle(3), 60 * M_PI / 180, 1e-6);
  // These three follow the last row of references in AddFourAtoms, {2, 0, 1}, in the order bond,
  // angle, dihedral.
  EXPECT_EQ(molecule.GetZBondAtom(3), 2);
  EXPECT_EQ(molecule.GetZAngleAtom(3), 0);
  EXPECT_EQ(molecule.GetZDihedralAngleAtom(3), 1);
  // A fifth with 4 components already is named after them.
  const int refs[3] = {3, 2, 0};
  const char* values[3] = {"1.1", "109", "180"};
  // Atom index 4 gets the same seven questions as index 3, since the number of references stops
  // growing at three. Power 1 makes it an oxygen.
  ScriptedDialogs dialogs(AddAtomAnswers(4, 1, refs, values));
  SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_ATOM_ADD);
  EXPECT_EQ(molecule.GetZAtom(4).GetName(), "O5");
}

TEST_F(ScattererWindowTest, AddAnAtomRefusesCoincidentReferenceAtoms) {
  ZScatterer& molecule = AddMolecule();
  AddFourAtoms(molecule);
  struct Case {
    const char* what;
    int refs[3];
  };
  // Three references form three pairs, and each case makes exactly one of them equal: {1, 1, 0}
  // repeats the bond atom as angle atom, while the dihedral atom still differs.
  const Case cases[] = {{"bond = angle", {1, 1, 0}}, {"dihedral = bond", {3, 2, 3}}, {"dihedral = angle", {3, 2, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* values[3] = {"1.1", "109", "180"};
    std::vector<ExpectedDialog> script = AddAtomAnswers(4, 0, c.refs, values);
    // The refusal comes after all seven questions have been answered, not at the first repeated
    // atom, so the message is the last entry of the script.
    script.push_back(Whooops("Bond, angle an dihedral atoms *must* be different"));
    ScriptedDialogs dialogs(script);
    SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_ATOM_ADD);
  }
  // Checked after the loop: had one of the three refused atoms been added, the count would be
  // above 4.
  EXPECT_EQ(molecule.GetNbZAtom(), 4);
}

TEST_F(ScattererWindowTest, ZAtomRowsShowTheFieldsTheirPlaceInTheMatrixNeeds) {
  ZScatterer& molecule = AddMolecule();
  AddFourAtoms(molecule);
  // Resized as a user would, once the rows are there.
  frame.Frame().SetSize(900, 1000);
  // Bonded to atom 0, with its angle to atom 1 and its dihedral to atom 2, which gives the last
  // row of labels expected below. The null power makes it a dummy.
  molecule.AddAtom("X5", nullptr, 0, 1.0f, 1, 1.0f, 2, 0.5f);
  // The atom was added through the model and not the menu, so the window is told to refresh its
  // rows before they are read.
  WindowOf<WXZScatterer>(molecule).RefreshFields();
  // Row i has min(i, 3) labels, each naming the atom it refers to. C4, with references {2, 0, 1},
  // therefore shows C3, C1 and O2 in that order.
  const Labels expected[5] = {{},
                              {"Bond(w/C1)"},
                              {"Bond(w/C1)", "Angle(w/O2)"},
                              {"Bond(w/C3)", "Angle(w/C1)", "DihedralAngle(w/O2)"},
                              {"Bond(w/C1)", "Angle(w/O2)", "DihedralAngle(w/C3)"}};
  const char* types[5] = {"C", "O", "C", "C", "Dummy"};
  for (long i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Each Z-atom has a window of its own, reached through the Z-atom and not through the
    // molecule's window.
    auto* row = dynamic_cast<WXZAtom*>(AsWXWindow(molecule.GetZAtom(i).WXGet()));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ShownLabels(row->GetConformationRow()), expected[i]);
    EXPECT_EQ(row->GetPowerChooser()->FindWindow(ID_ZATOM_SCATTPOW)->GetLabel(), types[i]);
    EXPECT_EQ(row->GetNameField()->GetFieldId(), ID_ZATOM_NAME);
    EXPECT_EQ(ShownFieldText(*row->GetNameField()), molecule.GetZAtom(i).GetName());
  }
  // The bond field edits the bond, the name field the name.
  auto* row = dynamic_cast<WXZAtom*>(AsWXWindow(molecule.GetZAtom(1).WXGet()));
  // The only field of the second atom's row is its bond to C1, so field 0 is the bond length.
  TypeAndEnter(*row->GetConformationRow().GetField(0), "1.25");
  EXPECT_NEAR(molecule.GetZBondLength(1), 1.25f, 1e-6);
  TypeAndEnter(*row->GetNameField(), "O2b");
  EXPECT_EQ(molecule.GetZAtom(1).GetName(), "O2b");
  // A Z-atom's power is chosen from the crystal's powers.
  ScriptedDialogs dialogs({Choose("Choose a new Scattering Power", 0)});
  wxCommandEvent click(wxEVT_BUTTON, ID_ZATOM_SCATTPOW);
  // The same row pointer is used again after the events have run: changing a Z-atom's power must
  // leave its row window in place and only change what it shows.
  row->GetPowerChooser()->FindWindow(ID_ZATOM_SCATTPOW)->ProcessWindowEvent(click);
  ProcessEvents();
  EXPECT_EQ(molecule.GetZAtom(1).GetScatteringPower(), carbon);
  EXPECT_EQ(row->GetPowerChooser()->FindWindow(ID_ZATOM_SCATTPOW)->GetLabel(), "C");
  SaveScreenshot(frame.Frame(), "zmatrix_window");
}

TEST_F(ScattererWindowTest, RelativeLimitsAreSetAroundTheCurrentValuesAndMustBePositive) {
  ZScatterer& molecule = AddMolecule();
  AddFourAtoms(molecule);
  // Shared by the bond angle and dihedral scripts, as both ask for a shift in degrees. The bond
  // length question has its own text in Angstroems.
  const std::string angleMessage =
      "Enter maximum shift in Degrees\n The limits are taken symmetrically around current position:\n X0-l < X < X0+l ";
  {
    ScriptedDialogs dialogs({Type("Set limits (relative) for bond angles", angleMessage, ".1", "5")});
    SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_ANGLE);
  }
  // Atom 2 is the first with an angle, typed as 120 degrees. A shift of 5 must give limits of 115
  // and 125 degrees, which the parameter holds in radians, about 2.007 and 2.182.
  const RefinablePar& angle = *molecule.GetZAnglePar(2);
  EXPECT_NEAR(angle.GetMin(), molecule.GetZAngle(2) - 5 * M_PI / 180, 1e-5);
  EXPECT_NEAR(angle.GetMax(), molecule.GetZAngle(2) + 5 * M_PI / 180, 1e-5);
  {
    ScriptedDialogs dialogs({Type("Set limits (relative) for bondlengths",
                                  "Enter maximum shift in Angstroems\n The limits are taken symmetrically around "
                                  "current position:\n X0-l < X < X0+l ",
                                  ".1", "0.2")});
    SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_BOND);
  }
  // The bond of C4 was typed as 1.5, so a shift of 0.2 puts the upper limit at 1.7.
  EXPECT_NEAR(molecule.GetZBondLengthPar(3)->GetMax(), 1.5f + 0.2f, 1e-5);
  // Zero is tried as well as a negative number, because the limit has to be strictly positive.
  for (const char* text : {"0", "-3"}) {
    ScriptedDialogs dialogs(
        {Type("Set limits (relative) for dihedral angles", angleMessage, ".1", text), Whooops("Limit must be > 0 !")});
    SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_PAR_LIMITS_RELAT_DIHED);
  }
  ScriptedDialogs dialogs({Choose("Choose the new Pivot atom", 2)});
  SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_ATOM_CHANGE_PIVOT);
  EXPECT_EQ(molecule.GetPivotAtom(), 2);
}

TEST_F(ScattererWindowTest, FenskeHallExportThenImportThroughTheMenusGivesTheSameZMatrix) {
  ZScatterer& source = AddMolecule("source");
  AddFourAtoms(source);
  // An absolute path in the working directory. The export writes this file and the import below
  // reads it back, so the two blocks must stay in this order.
  const std::string path = (std::filesystem::current_path() / "round.fhz").string();
  {
    // Supplies the path in place of a user and records the style and wildcard each file dialog was
    // opened with.
    FileDialogAnswers files({path});
    SendMenu(WindowOf<WXZScatterer>(source), ID_ZSCATTERER_MENU_EXPORT_FHZ);
    // Makes sure one dialog was recorded before its style and wildcard are read by index.
    ASSERT_EQ(files.styles.size(), 1u);
    EXPECT_TRUE(files.styles[0] & wxFD_SAVE);
    // An existing file is not overwritten without asking.
    EXPECT_TRUE(files.styles[0] & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(files.wildcards[0], "*.fhz");
  }
  // The copy goes into the same crystal as the source, so both pick from the same two powers and
  // these can be compared by pointer below.
  ZScatterer& copy = AddMolecule("copy");
  {
    FileDialogAnswers files({path});
    SendMenu(WindowOf<WXZScatterer>(copy), ID_ZSCATTERER_MENU_IMPORT_FHZ);
    EXPECT_TRUE(files.styles[0] & wxFD_FILE_MUST_EXIST);
  }
  ASSERT_EQ(copy.GetNbZAtom(), 4);
  for (long i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(copy.GetZAtom(i).GetScatteringPower(), source.GetZAtom(i).GetScatteringPower());
    EXPECT_EQ(copy.GetZBondAtom(i), source.GetZBondAtom(i));
    EXPECT_EQ(copy.GetZAngleAtom(i), source.GetZAngleAtom(i));
    EXPECT_EQ(copy.GetZDihedralAngleAtom(i), source.GetZDihedralAngleAtom(i));
    // Lengths and angles have been through a text file, so the tolerance is 1e-3 here and not the
    // 1e-6 used for values typed in directly. For the angles, in radians, that is about 0.06
    // degrees.
    EXPECT_NEAR(copy.GetZBondLength(i), source.GetZBondLength(i), 1e-3);
    EXPECT_NEAR(copy.GetZAngle(i), source.GetZAngle(i), 1e-3);
    EXPECT_NEAR(copy.GetZDihedralAngle(i), source.GetZDihedralAngle(i), 1e-3);
  }
  // The imported atoms have rows with working fields.
  auto* row = dynamic_cast<WXZAtom*>(AsWXWindow(copy.GetZAtom(3).WXGet()));
  ASSERT_NE(row, nullptr);
  // The fourth atom needs a bond, an angle and a dihedral, hence three labels.
  EXPECT_EQ(ShownLabels(row->GetConformationRow()).size(), 3u);
}

TEST_F(ScattererWindowTest, FenskeHallFailuresAreReportedAndLeaveTheMoleculeUnchanged) {
  ZScatterer& molecule = AddMolecule();
  AddFourAtoms(molecule);
  const std::filesystem::path folder = std::filesystem::current_path();
  struct Case {
    const char* file;
    const char* text;
  };
  // A truncated record, a reference to a later atom, a symbol that names no
  // power of the crystal and no element.
  const Case cases[] = {
      {"short.fhz", "2\nC 1\nO 1\n"}, {"forward.fhz", "2\nC 1\nO 3 1.2\n"}, {"unknown.fhz", "2\nC 1\nXq 1 1.9\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (folder / c.file).string();
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the import opens it.
    std::ofstream(path) << c.text;
    // The file answers are registered last: they see the dialogs first.
    ScriptedDialogs dialogs({ErrorBox("Cannot import the Fenske-Hall Z-matrix file " + path +
                                      ": the molecule is unchanged. The reason is printed in the console.")});
    FileDialogAnswers files({path});
    SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_IMPORT_FHZ);
  }
  // Each file announces 2 atoms and the molecule has 4, so an import that replaced or added atoms
  // before failing would show in this count.
  EXPECT_EQ(molecule.GetNbZAtom(), 4);
  // A file that cannot be written.
  std::filesystem::create_directory(folder / "folder.fhz");
  const std::string blocked = (folder / "folder.fhz").string();
  ScriptedDialogs dialogs({ErrorBox("Cannot write the Fenske-Hall Z-matrix file " + blocked)});
  FileDialogAnswers files({blocked});
  SendMenu(WindowOf<WXZScatterer>(molecule), ID_ZSCATTERER_MENU_EXPORT_FHZ);
  EXPECT_EQ(molecule.GetNbZAtom(), 4);
}

TEST_F(ScattererWindowTest, AScatteringPowerWindowEditsSymbolBisoAndColour) {
  WXScatteringPowerAtom& window = WindowOf<WXScatteringPowerAtom>(*carbon);
  EXPECT_EQ(window.GetNameField()->GetForegroundColour(), wxColour(0, 200, 0));
  EXPECT_EQ(window.GetSymbolField()->GetFieldId(), 34);
  EXPECT_EQ(ShownFieldText(*window.GetSymbolField()), "C");
  ASSERT_NE(window.GetBisoField(), nullptr);
  // The label is the first child of the field's window.
  EXPECT_EQ(window.GetBisoField()->GetChildren().front()->GetLabel(), "Biso:");
  const WXCrystMenuBar& bar = *window.GetMenuBar();
  ASSERT_EQ(bar.GetNbMenu(), 1);
  EXPECT_EQ(bar.GetButton(0)->GetLabel(), "Colour");
  EXPECT_NE(bar.GetMenu(0)->FindItem(36), nullptr);
  EXPECT_EQ(bar.GetMenu(0)->FindItem(36)->GetItemLabelText(), "Set RGB Colour");

  // A new symbol reloads the element; the Biso field follows the new parameter.
  TypeAndEnter(*window.GetSymbolField(), "N");
  // The pending events run first, so that the Biso field fetched below is the one made for the new
  // parameter. A pointer to the field kept from before the symbol change should not be used here.
  ProcessEvents();
  EXPECT_EQ(carbon->GetSymbol(), "N");
  EXPECT_EQ(carbon->GetAtomicNumber(), 7);
  ASSERT_NE(window.GetBisoField(), nullptr);
  TypeAndEnter(*window.GetBisoField(), "2.5");
  EXPECT_FLOAT_EQ(carbon->GetBiso(), 2.5f);
  {
    // An unknown symbol changes nothing and the field shows the symbol kept.
    ScriptedDialogs dialogs({ErrorBox("The operation failed: the message is printed in the console.")});
    TypeAndEnter(*window.GetSymbolField(), "Qq");
  }
  EXPECT_EQ(carbon->GetSymbol(), "N");
  EXPECT_EQ(ShownFieldText(*window.GetSymbolField()), "N");

  {
    // The current components are offered, as "%g".
    char shown[3][32];
    // Reads the colour the power has now, so the test does not depend on its default. The local
    // array hides the fixture's member of the same name inside this block, and is declared before
    // the script that uses its strings.
    for (int i = 0; i < 3; ++i) std::snprintf(shown[i], sizeof shown[i], "%g", carbon->GetColourRGB()[i]);
    ScriptedDialogs dialogs({Type("Red", "Enter Red component (0.<r<1.)", shown[0], "0.25"),
                             Type("Green", "Enter Green component (0.<g<1.)", shown[1], "0.5"),
                             Type("Blue", "Enter Blue component (0.<b<1.)", shown[2], "0.75")});
    SendMenu(window, ID_SCATTPOWATOM_MENU_COLOUR_SETRGB);
  }
  // Three different values were typed, so components stored in the wrong order would be noticed.
  const float* rgb = carbon->GetColourRGB();
  EXPECT_FLOAT_EQ(rgb[0], 0.25f);
  EXPECT_FLOAT_EQ(rgb[1], 0.5f);
  EXPECT_FLOAT_EQ(rgb[2], 0.75f);
  // Cancel on the last one changes nothing.
  ScriptedDialogs dialogs({Type("Red", "Enter Red component (0.<r<1.)", "0.25", "0.9"),
                           Type("Green", "Enter Green component (0.<g<1.)", "0.5", "0.9"),
                           Type("Blue", "Enter Blue component (0.<b<1.)", "0.75", "0.9", wxID_CANCEL)});
  SendMenu(window, ID_SCATTPOWATOM_MENU_COLOUR_SETRGB);
  // Red is the component to check: its 0.9 was accepted before the cancel on blue, so storing each
  // answer as it came would have changed it.
  EXPECT_FLOAT_EQ(carbon->GetColourRGB()[0], 0.25f);
}

}  // namespace
}  // namespace guitest
