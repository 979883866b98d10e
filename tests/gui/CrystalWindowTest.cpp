// The crystal window: its menus and fields, the handlers that build the
// structure, the refusals that keep the model sound, the space-group field,
// and the display list it keeps for a 3-D view.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "CrystalWindowSupport.h"
#include "crystal/Atom.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZPolyhedron.h"
#include "crystal/ZScatterer.h"
#include "gui/WXGLCrystalCanvas.h"
#include "gui/WXScatterer.h"
#include "gui/WXScatteringPowerAtom.h"

namespace guitest {
namespace {

using namespace crystalwindows;

using Kind = ExpectedDialog::Kind;
using namespace Quillmar;

// Each test starts with its own frame and a P1 crystal of 5 x 6 x 7 shown on the frame's page. The
// tests act on the window as a user would, through menu commands, scripted dialog answers and text
// typed into fields, and then read the result from the model, from the window or from both. Tests
// that need scattering powers call AddPowers() first.
class CrystalWindowTest : public ::testing::Test {
 protected:
  // Two atomic powers, "O" (index 0) and "Si" (index 1).
  void AddPowers() {
    // The order of the two AddScatteringPower calls matters: the selection numbers scripted with
    // Choose() are positions in this registry, so 0 picks oxygen and 1 picks silicon. The tests
    // hand the raw pointers to the crystal and never delete them.
    oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    silicon = new ScatteringPowerAtom("Si", "Si", 0.5f);
    shown.crystal.AddScatteringPower(oxygen);
    shown.crystal.AddScatteringPower(silicon);
  }
  // Valid only while the crystal window exists. After shown.crystal.WXDelete() the pointer behind
  // it is stale, so a test that deletes the window must fetch what it needs beforehand.
  WXCrystal& Window() { return *shown.window; }

  // Members are built from top to bottom and destroyed in reverse, and the order is needed. The
  // crystal takes its window down while the frame that holds it still stands, and the stream
  // format is put back last, after anything the other members may print.
  CoutFormatKeeper coutFormat;
  TestFrame frame;
  ShownCrystal shown{frame};
  // Both stay null until AddPowers() runs.
  ScatteringPowerAtom* oxygen = nullptr;
  ScatteringPowerAtom* silicon = nullptr;
};

// Pins the ids, labels and order of the menus, since other tests here send some of these commands
// by bare number.
TEST_F(CrystalWindowTest, MenusItemsAndIdsAreThoseOfTheCrystalWindow) {
  ASSERT_NE(shown.window, nullptr);
  const WXCrystMenuBar& bar = *Window().GetMenuBar();
  struct Item {
    int id;
    const char* label;
  };
  struct Menu {
    const char* name;
    std::vector<Item> items;
  };
  const std::vector<Menu> expected = {
      {"File", {{39, "Save as text"}}},
      {"Parameters",
       {{43, "Add Antibump distance"}, {31, "Fix all"}, {32, "Unfix all"}, {33, "Randomize Configuration"}}},
      {"Scatterers",
       {{45, "Add Atomic Scattering Power"},
        {44, "Remove Scattering Power"},
        {46, "Add Atom"},
        {47, "Add Z-Matrix Scatterer"},
        {48, "Add Tetrahedron"},
        {49, "Add Octahedron"},
        {50, "Add Triangle Plane"},
        {51, "Add Square Plane"},
        {52, "Add Cube"},
        {53, "Add Antiprism Tetragonal"},
        {54, "Add Prism Trigonal"},
        {55, "Add Icosahedron"},
        {56, "Remove Scatterer"},
        {57, "Duplicate Scatterer"}}},
      {"Display", {{41, "3D Display"}}},
  };
  ASSERT_EQ(bar.GetNbMenu(), static_cast<int>(expected.size()));
  for (std::size_t m = 0; m < expected.size(); ++m) {
    EXPECT_EQ(bar.GetButton(static_cast<int>(m))->GetLabel(), expected[m].name);
    // Menu buttons are numbered from 10 by position, so File is 10 and Display, the fourth, is 13.
    EXPECT_EQ(bar.GetButton(static_cast<int>(m))->GetId(), 10 + static_cast<int>(m));
    const wxMenuItemList& items = bar.GetMenu(static_cast<int>(m))->GetMenuItems();
    // The toolkit puts the menu's title and a separator first.
    std::vector<const wxMenuItem*> commands;
    // Title and separator entries carry negative ids in wxWidgets, so keeping ids from 0 up leaves
    // just the commands.
    for (const wxMenuItem* item : items)
      if (item->GetId() >= 0) commands.push_back(item);
    // This must stop the test on a mismatch: the loop below indexes the expected items by position
    // and would run past their end if the menu held more commands.
    ASSERT_EQ(commands.size(), expected[m].items.size()) << expected[m].name;
    std::size_t i = 0;
    for (const wxMenuItem* item : commands) {
      EXPECT_EQ(item->GetId(), expected[m].items[i].id);
      EXPECT_EQ(item->GetItemLabelText(), expected[m].items[i].label);
      EXPECT_EQ(item->GetHelp(), "");
      ++i;
    }
  }
}

TEST_F(CrystalWindowTest, ShowsTheCellTheSpaceGroupAndBothRegistries) {
  EXPECT_EQ(Window().GetNameField()->GetForegroundColour(), wxColour(255, 0, 0));
  const char* labels[6] = {"a:", "b:", "c:", "alpha:", "beta:", "gamma:"};
  // The crystal is built with angles in radians and the fields show degrees: 1.5 rad is 85.943,
  // 1.6 rad is 91.673 and 1.7 rad is 97.402. Only as many characters as the expected text has are
  // compared, so further decimals in a field do not matter.
  const char* values[6] = {"5.000000", "6.000000", "7.000000", "85.943", "91.673", "97.402"};
  for (int i = 0; i < 6; ++i) {
    WXFieldRefPar* field = Window().GetCellField(i);
    ASSERT_NE(field, nullptr) << labels[i];
    EXPECT_EQ(field->GetChildren().front()->GetLabel(), labels[i]);
    EXPECT_EQ(ShownFieldText(*field).substr(0, std::string(values[i]).size()), values[i]);
  }
  EXPECT_EQ(Window().GetSpaceGroupField()->GetFieldId(), 58);
  EXPECT_EQ(Window().GetSpaceGroupField()->GetChildren().front()->GetLabel(), "SpaceGroup:");
  EXPECT_EQ(ShownFieldText(*Window().GetSpaceGroupField()), "P1");
  ASSERT_NE(Window().GetScatteringPowerRegistryWindow(), nullptr);
  ASSERT_NE(Window().GetScattererRegistryWindow(), nullptr);
  // Column order: the power registry above the scatterer registry.
  EXPECT_LT(Window().GetScatteringPowerRegistryWindow()->GetPosition().y,
            Window().GetScattererRegistryWindow()->GetPosition().y);
}

// A monoclinic group with b as its unique axis leaves only beta free among the angles, and a cubic
// one leaves only the length a. The test goes from P1 to P 1 21/c 1, back to P1 and on to P m -3
// m, so fields have to reappear as well as vanish.
TEST_F(CrystalWindowTest, ASpaceGroupChangeShowsOnlyTheCellParametersItUses) {
  using Labels = std::vector<std::string>;
  const Labels all = {"a:", "b:", "c:", "alpha:", "beta:", "gamma:"};
  TypeAndEnter(*Window().GetSpaceGroupField(), "P 1 21/c 1");
  EXPECT_EQ(shown.crystal.GetSpaceGroup().GetSpaceGroupNumber(), 14);
  EXPECT_EQ(ShownLabels(*Window().GetCellRow()), (Labels{"a:", "b:", "c:", "beta:"}));
  EXPECT_NEAR(shown.crystal.LatticePar(0), 5, 1e-5);
  // Index 4 is beta, which the new group leaves free, so it keeps 1.6 rad. Index 3 is alpha, which
  // the group fixes, so its 1.5 rad is replaced by pi/2.
  EXPECT_NEAR(shown.crystal.LatticePar(4), 1.6f, 1e-5);
  EXPECT_NEAR(shown.crystal.LatticePar(3), 1.5707963f, 1e-5);
  EXPECT_EQ(shown.crystal.GetName(), "test crystal");
  // Back to P1: alpha and gamma come back, at the right angles P 21/c left.
  TypeAndEnter(*Window().GetSpaceGroupField(), "P1");
  EXPECT_EQ(ShownLabels(*Window().GetCellRow()), all);
  EXPECT_EQ(ShownFieldText(*Window().GetCellField(3)).substr(0, 5), "90.00");
  TypeAndEnter(*Window().GetSpaceGroupField(), "P m -3 m");
  EXPECT_EQ(ShownLabels(*Window().GetCellRow()), (Labels{"a:"}));
}

TEST_F(CrystalWindowTest, AnUnknownSpaceGroupKeepsTheGroupAndTheFieldShowsIt) {
  // The space group reports the symbol it cannot read on the console.
  TypeAndEnter(*Window().GetSpaceGroupField(), "Q 9 z");
  // Both sides are checked: the model must still be in group 1, and the rejected text, which
  // TypeAndEnter() put into the control, must have been replaced by the symbol in force.
  EXPECT_EQ(shown.crystal.GetSpaceGroup().GetSpaceGroupNumber(), 1);
  EXPECT_EQ(ShownFieldText(*Window().GetSpaceGroupField()), "P1");
}

TEST_F(CrystalWindowTest, AddAtomicScatteringPowerAddsAPlaceholderHydrogen) {
  SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM);
  ASSERT_EQ(shown.crystal.GetScatteringPowerRegistry().GetNb(), 1);
  auto& power = dynamic_cast<ScatteringPowerAtom&>(shown.crystal.GetScatteringPowerRegistry().GetObj(0));
  // The spelling differs from the placeholder of new scatterers, which is "Change Me!" with a
  // capital M and an exclamation mark.
  EXPECT_EQ(power.GetName(), "Change me");
  EXPECT_EQ(power.GetSymbol(), "H");
  EXPECT_FLOAT_EQ(power.GetBiso(), 1.0f);
  EXPECT_NE(power.WXGet(), nullptr);
}

TEST_F(CrystalWindowTest, AddAtomAsksForAnAtomicPowerAndPlacesTheAtomAtTheOrigin) {
  AddPowers();
  {
    // The inner block ends the life of this script before the results are checked and before the
    // second script below is set up. Selection 1 is silicon, as the check on the atom's power
    // confirms.
    ScriptedDialogs dialogs({Choose("Choose an atom type (ScatteringPower):", 1)});
    SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDATOM);
  }
  ASSERT_EQ(shown.crystal.GetScattererCount(), 1);
  auto& atom = dynamic_cast<Atom&>(shown.crystal.GetScatterer(0));
  EXPECT_EQ(atom.GetName(), "Change Me!");
  EXPECT_EQ(atom.GetScatteringPower(), silicon);
  EXPECT_FLOAT_EQ(atom.GetX(), 0);
  EXPECT_FLOAT_EQ(atom.GetOccupancy(), 1);
  EXPECT_NE(dynamic_cast<WXAtom*>(AsWXWindow(atom.WXGet())), nullptr);
  // Cancel adds nothing.
  ScriptedDialogs dialogs({Choose("Choose an atom type (ScatteringPower):", 0, wxID_CANCEL)});
  SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDATOM);
  EXPECT_EQ(shown.crystal.GetScattererCount(), 1);
}

TEST_F(CrystalWindowTest, AddZMatrixScattererAsksNothing) {
  SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER);
  ASSERT_EQ(shown.crystal.GetScattererCount(), 1);
  // The reference form of dynamic_cast throws std::bad_cast if the new scatterer is of another
  // type, so the test fails here instead of going on with a wrong object.
  auto& molecule = dynamic_cast<ZScatterer&>(shown.crystal.GetScatterer(0));
  EXPECT_EQ(molecule.GetName(), "Change Me!");
  EXPECT_EQ(molecule.GetNbZAtom(), 0);
  EXPECT_NE(dynamic_cast<WXZScatterer*>(AsWXWindow(molecule.WXGet())), nullptr);
}

TEST_F(CrystalWindowTest, EachPolyhedronItemBuildsItsShapeWithTheChosenAtoms) {
  frame.Frame().SetSize(1000, 1000);
  AddPowers();
  struct Case {
    int menuId;
    long type;
    int ligands;
    int dummies;  // axis atoms that only give a direction
  };
  // The menu order is not the order of the type numbers.
  const Case cases[] = {{48, 0, 4, 0}, {49, 1, 6, 0}, {50, 10, 3, 1}, {51, 2, 4, 1},
                        {52, 3, 8, 1}, {53, 4, 8, 1}, {54, 7, 6, 1},  {55, 9, 12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menuId);
    EXPECT_EQ(PolyhedronTypeOfMenu(c.menuId), c.type);
    // The crystal is not emptied between cases, so the polyhedra pile up. The count taken before
    // the command is also the index of the new scatterer, which is appended at the end.
    const long before = shown.crystal.GetScattererCount();
    {
      // The dialogs are listed in the order the command opens them: centre, corner, bond length.
      // Centre and corner get different powers, so that a swap of the two would show in the checks
      // below.
      ScriptedDialogs dialogs({Choose("Central atom type (ScatteringPower):", 1),
                               Choose("Corner atom type (ScatteringPower):", 0),
                               Type("Bond length", "Enter bond length (Angstroems)", "1", "1.6")});
      SendMenu(Window(), c.menuId);
    }
    ASSERT_EQ(shown.crystal.GetScattererCount(), before + 1);
    auto& polyhedron = dynamic_cast<ZScatterer&>(shown.crystal.GetScatterer(before));
    EXPECT_EQ(polyhedron.GetName(), "Change Me!");
    // One centre and the ligands; dummy axis atoms add Z-atoms, not components.
    EXPECT_EQ(polyhedron.GetNbComponent(), 1 + c.ligands);
    EXPECT_EQ(polyhedron.GetNbZAtom(), 1 + c.ligands + c.dummies);
    EXPECT_EQ(polyhedron.GetNbDummyZAtom(), c.dummies);
    EXPECT_EQ(polyhedron.GetZAtom(0).GetScatteringPower(), silicon);
    for (long i = 1; i < polyhedron.GetNbZAtom(); ++i) {
      // The typed length is demanded only of oxygen atoms whose bond refers to atom 0, the centre.
      // Dummies and atoms placed relative to another atom may have other lengths and are passed
      // over.
      if (polyhedron.GetZAtom(i).GetScatteringPower() == oxygen && polyhedron.GetZBondAtom(i) == 0) {
        EXPECT_NEAR(polyhedron.GetZBondLength(i), 1.6f, 1e-5) << i;
      }
    }
    auto* window = dynamic_cast<WXZScatterer*>(AsWXWindow(polyhedron.WXGet()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetZAtomRegistryWindow()->GetChildren().size() > 0, true);
  }
  SaveScreenshot(frame.Frame(), "crystal_window_polyhedra");
}

TEST_F(CrystalWindowTest, PolyhedraRefuseABondLengthNotAboveZeroAndStopOnCancel) {
  AddPowers();
  // Zero, a negative number and text that is no number all end in the same message, which comes
  // after the three questions have been answered.
  for (const char* text : {"0", "-1.5", "abc"}) {
    SCOPED_TRACE(text);
    ScriptedDialogs dialogs(
        {Choose("Central atom type (ScatteringPower):", 1), Choose("Corner atom type (ScatteringPower):", 0),
         Type("Bond length", "Enter bond length (Angstroems)", "1", text), Whooops("Bond length must be > 0 !")});
    SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON);
  }
  {
    // The text "2" would be a valid length, so it is the Cancel answer alone that stops the
    // command here, and no message is expected after it.
    ScriptedDialogs dialogs({Choose("Central atom type (ScatteringPower):", 1),
                             Choose("Corner atom type (ScatteringPower):", 0),
                             Type("Bond length", "Enter bond length (Angstroems)", "1", "2", wxID_CANCEL)});
    SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDOCTAHEDRON);
  }
  // Checked once after all four attempts: none of them may leave a scatterer behind, not even a
  // partly built one.
  EXPECT_EQ(shown.crystal.GetScattererCount(), 0);
}

TEST_F(CrystalWindowTest, RemovingAPowerStillInUseIsRefusedNamingEveryUser) {
  AddPowers();
  // Oxygen gets two users of different kinds: an atom directly in the crystal, reported as "O1",
  // and one inside a molecule, reported with the molecule's name in front as "water:Ow". Si9 sits
  // in the same molecule but uses silicon, so it must not be listed.
  shown.crystal.AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "O1", oxygen));
  auto* molecule = new ZScatterer("water", shown.crystal);
  molecule->AddAtom("Ow", oxygen, 0, 0, 0, 0, 0, 0);
  molecule->AddAtom("Si9", silicon, 0, 1.6f, 0, 0, 0, 0);
  shown.crystal.AddScatterer(molecule);
  {
    ScriptedDialogs dialogs({Choose("Choose Scattering Power to remove:", 0),
                             Whooops("The scattering power O is still used by:\n  O1\n  water:Ow\n"
                                     "Change or remove them first.")});
    SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW);
  }
  EXPECT_EQ(shown.crystal.GetScatteringPowerRegistry().GetNb(), 2);
  // A power nobody uses goes, and the crystal's XML form is printed.
  auto* unused = new ScatteringPowerAtom("Fe", "Fe");
  // Added after O and Si, this power has index 2, the selection scripted below.
  shown.crystal.AddScatteringPower(unused);
  // Google Test allows one capture of standard output at a time, so this one has to be closed by
  // GetCapturedStdout() before another can begin.
  testing::internal::CaptureStdout();
  {
    ScriptedDialogs dialogs({Choose("Choose Scattering Power to remove:", 2)});
    SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_REMOVESCATTPOW);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown.crystal.GetScatteringPowerRegistry().GetNb(), 2);
  EXPECT_NE(printed.find("<Crystal Name=\"test crystal\""), std::string::npos) << printed;
  EXPECT_NE(printed.find("Name=\"Si\""), std::string::npos) << printed;
  // Finding Si but not Fe in the output shows that the XML is printed after the removal, from the
  // crystal as it then stands.
  EXPECT_EQ(printed.find("Name=\"Fe\""), std::string::npos) << printed;
}

TEST_F(CrystalWindowTest, RemoveAndDuplicateScatterer) {
  AddPowers();
  shown.crystal.AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "Si1", silicon));
  shown.crystal.AddScatterer(new Atom(0.4f, 0.2f, 0.3f, "O1", oxygen));
  {
    ScriptedDialogs dialogs({Choose("Select the Scatterer to duplicate:", 0)});
    SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_DUPLICSCATTERER);
  }
  ASSERT_EQ(shown.crystal.GetScattererCount(), 3);
  EXPECT_EQ(shown.crystal.GetScatterer(0).GetName(), "Si1");
  // The copy goes to the end and not next to its source, so the order is now Si1, O1, Si1(copy).
  EXPECT_EQ(shown.crystal.GetScatterer(2).GetName(), "Si1(copy)");
  EXPECT_FLOAT_EQ(shown.crystal.GetScatterer(2).GetX(), 0.1f);
  EXPECT_NE(shown.crystal.GetScatterer(2).WXGet(), nullptr);
  {
    ScriptedDialogs dialogs({Choose("Select the Scatterer to remove:", 1)});
    SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_REMOVESCATTERER);
  }
  ASSERT_EQ(shown.crystal.GetScattererCount(), 2);
  EXPECT_EQ(shown.crystal.GetScatterer(0).GetName(), "Si1");
  // Removing index 1 takes O1 away and moves the copy down from index 2 to 1.
  EXPECT_EQ(shown.crystal.GetScatterer(1).GetName(), "Si1(copy)");
}

TEST_F(CrystalWindowTest, AntibumpDistanceAsksTwoPowersAndADistance) {
  AddPowers();
  // The two selections name the pair oxygen and silicon, and the atoms added below are one of
  // each, so the distance applies to them. The typed 2.5 replaces the offered 1.2.
  ScriptedDialogs dialogs(
      {Choose("Atom type (ScatteringPower) #1", 0), Choose("Atom type (ScatteringPower) #2", 1),
       Type("Antibump Distance", "Enter antibmup distance (<bond length) (Angstroems)", "1.2", "2.5")});
  SendMenu(Window(), ID_CRYSTAL_MENU_PAR_ADDANTIBUMP);
  // Two atoms 1 A apart now cost something; before the distance they did not.
  shown.crystal.AddScatterer(new Atom(0, 0, 0, "O1", oxygen));
  // The a axis is 5 long, so a step of 0.2 in x is 1 A, well under the 2.5 A entered.
  shown.crystal.AddScatterer(new Atom(0.2f, 0, 0, "Si1", silicon));
  EXPECT_GT(shown.crystal.BumpMergeCost(), 0);
}

TEST_F(CrystalWindowTest, SaveAsTextWritesTheListingAndTheMinimalDistances) {
  AddPowers();
  shown.crystal.AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "Si1", silicon));
  const std::string path = (std::filesystem::current_path() / "crystal.txt").string();
  {
    FileDialogAnswers files({path});
    SendMenu(Window(), ID_CRYSTAL_MENU_SAVETEXT);
    // Stops the test if no dialog was recorded, because the lines below read element 0 of the
    // recorded lists.
    ASSERT_EQ(files.styles.size(), 1u);
    EXPECT_TRUE(files.styles[0] & wxFD_SAVE);
    EXPECT_TRUE(files.styles[0] & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(files.messages[0], "Choose a file");
    EXPECT_EQ(files.wildcards[0], "*.txt");
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The expected text is made from the live model, not stored, so it follows changes in the
  // listing's wording. The whole file is compared, so the listing must come first and the
  // distances, with the same 0.05 limit, directly after it.
  std::ostringstream expected;
  shown.crystal.WriteText(expected);
  shown.crystal.PrintMinimalDistances(0.05f, expected);
  EXPECT_EQ(text.str(), expected.str());
  // A file that cannot be created is skipped without a word.
  std::filesystem::create_directory("blocked.txt");
  // There is no check after the command, but the destructor of this object still fails the test if
  // the file dialog was never shown.
  FileDialogAnswers files({(std::filesystem::current_path() / "blocked.txt").string()});
  SendMenu(Window(), ID_CRYSTAL_MENU_SAVETEXT);
}

TEST_F(CrystalWindowTest, ACrystalDestroyedWithItsWindowsOpenTakesThemWithIt) {
  // A second frame and crystal are used because the fixture's own crystal must outlive the test
  // body. The frame has to be alive when the crystal is deleted, as its page is inspected
  // afterwards.
  TestFrame other;
  auto* crystal = new Crystal(5, 6, 7, 1.5f, 1.6f, 1.7f, "P 1 21/c 1");
  auto* power = new ScatteringPowerAtom("O", "O", 1.0f);
  crystal->AddScatteringPower(power);
  crystal->AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "O1", power));
  auto* molecule = new ZScatterer("water", *crystal);
  molecule->AddAtom("Ow", power, 0, 0, 0, 0, 0, 0);
  // An atom with a null power is a dummy, so the teardown also covers a molecule that has one.
  molecule->AddAtom("X", nullptr, 0, 1.0f, 0, 0, 0, 0);
  crystal->AddScatterer(molecule);
  ASSERT_NE(crystal->WXCreate(other.Page()), nullptr);
  other.Page()->AddRegistryWindow(AsWXWindow(crystal->WXGet()));
  other.ShowAll();
  delete crystal;
  // Window deletions that the toolkit defers to its event loop get their turn before the page is
  // checked for leftovers.
  ProcessEvents();
  EXPECT_TRUE(other.Page()->GetChildren().empty());
}

TEST_F(CrystalWindowTest, AUserTypesLeadSulphateIntoTheCrystalAndAtomWindows) {
  // The values of ../shared/realdata/edl_examples_old_PbSO4.cif, typed in as a
  // user would: Uiso 0.01 A^2 is Biso = 8 pi^2 0.01.
  frame.Frame().SetSize(1100, 1000);
  // With the group set first, the angles are already fixed at 90 degrees and only the three
  // lengths remain to be typed.
  TypeAndEnter(*Window().GetSpaceGroupField(), "P n m a");
  const char* cell[3] = {"8.480", "5.398", "6.958"};
  for (int i = 0; i < 3; ++i) TypeAndEnter(*Window().GetCellField(i), cell[i]);
  const char* elements[3] = {"Pb", "S", "O"};
  for (const char* element : elements) {
    SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDSCATTPOWATOM);
    // The power just added is the last in the registry. Adding Pb, S and O in turn gives them
    // indices 0, 1 and 2, the numbers used in the site table below.
    ScatteringPower& power = shown.crystal.GetScatteringPowerRegistry().GetObj(
        shown.crystal.GetScatteringPowerRegistry().GetNb() - 1);
    auto& window = dynamic_cast<WXScatteringPowerAtom&>(*AsWXWindow(power.WXGet()));
    TypeAndEnter(*window.GetNameField(), element);
    TypeAndEnter(*window.GetSymbolField(), element);
    ProcessEvents();
    ASSERT_NE(window.GetBisoField(), nullptr);
    // 8 pi^2 x 0.01 is 0.78957, rounded here to four decimals.
    TypeAndEnter(*window.GetBisoField(), "0.7896");
  }
  struct Site {
    const char* label;
    // Used twice: as the selection in the atom type dialog and as the index into the element names
    // when the result is checked. The registry and that array must therefore keep the same order.
    int power;
    const char* x;
    const char* y;
    const char* z;
  };
  const Site sites[5] = {{"Pb", 0, "0.188", "0.25", "0.167"},
                         {"S", 1, "0.063", "0.25", "0.686"},
                         {"O1", 2, "-0.095", "0.25", "0.600"},
                         {"O2", 2, "0.181", "0.25", "0.543"},
                         {"O3", 2, "0.085", "0.026", "0.806"}};
  for (const Site& site : sites) {
    {
      ScriptedDialogs dialogs({Choose("Choose an atom type (ScatteringPower):", site.power)});
      SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDATOM);
    }
    Scatterer& atom = shown.crystal.GetScatterer(shown.crystal.GetScattererCount() - 1);
    auto& window = dynamic_cast<WXAtom&>(*AsWXWindow(atom.WXGet()));
    TypeAndEnter(*window.GetNameField(), site.label);
    TypeAndEnter(*window.GetPositionRow().GetField(0), site.x);
    TypeAndEnter(*window.GetPositionRow().GetField(1), site.y);
    TypeAndEnter(*window.GetPositionRow().GetField(2), site.z);
  }

  EXPECT_EQ(shown.crystal.GetSpaceGroup().GetSpaceGroupNumber(), 62);
  EXPECT_EQ(ShownLabels(*Window().GetCellRow()), (std::vector<std::string>{"a:", "b:", "c:"}));
  EXPECT_NEAR(shown.crystal.LatticePar(0), 8.480f, 1e-5);
  EXPECT_NEAR(shown.crystal.LatticePar(1), 5.398f, 1e-5);
  EXPECT_NEAR(shown.crystal.LatticePar(2), 6.958f, 1e-5);
  // Indices 3 to 5 are the angles, held in radians; an orthorhombic group fixes all three at pi/2.
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(shown.crystal.LatticePar(i), 1.5707963f, 1e-6);
  ASSERT_EQ(shown.crystal.GetScattererCount(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(sites[i].label);
    const auto& atom = dynamic_cast<const Atom&>(shown.crystal.GetScatterer(i));
    EXPECT_EQ(atom.GetName(), sites[i].label);
    EXPECT_EQ(atom.GetScatteringPower()->GetSymbol(), elements[sites[i].power]);
    EXPECT_NEAR(atom.GetScatteringPower()->GetBiso(), 0.7896f, 1e-5);
    // Coordinates are periodic: O1's x of -0.095 is kept as 0.905.
    const float x = std::strtof(sites[i].x, nullptr);
    EXPECT_NEAR(atom.GetX(), x < 0 ? x + 1 : x, 1e-5);
    EXPECT_NEAR(atom.GetZ(), std::strtof(sites[i].z, nullptr), 1e-5);
  }
  // The listing counts the 4 + 4 + 4 + 4 + 8 atoms of the cell.
  std::ostringstream listing;
  shown.crystal.WriteText(listing);
  // The general position of P n m a has 8 equivalents. Pb, S, O1 and O2 lie at y = 0.25 on the
  // mirror plane and so have 4 each, while O3 at y = 0.026 has the full 8, which makes 24.
  EXPECT_NE(listing.str().find("Total number of components (atoms) in one unit cell : 24"), std::string::npos)
      << listing.str();
  SaveScreenshot(frame.Frame(), "crystal_window_pbso4");
}

// ---- The 3-D view -------------------------------------------------------------

// Runs a refresh of the crystal from another thread, as a run does, while the
// GUI thread does `meanwhile` and then serves its events (once `meanwhile`
// returns true); returns how long the worker took.
std::chrono::steady_clock::duration RefreshFromWorker(Crystal& crystal, const std::function<bool()>& meanwhile) {
  // Written by the worker and polled by the calling thread, hence atomic. The worker captures it
  // and the crystal by reference, so the function must join the worker before it returns.
  std::atomic<bool> done{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    crystal.UpdateDisplay();
    done = true;
  });
  // The 20 second limit ends only the serving of events; the join below still waits until the
  // refresh returns.
  while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    // The callback runs on each round, about every 2 ms, so it must stand being called many times.
    // As long as it returns false, no events are served and a worker that waits for the GUI thread
    // stays waiting. If the worker finishes at once, the callback may not run at all.
    if (meanwhile()) ProcessEvents();
    wxMilliSleep(2);
  }
  worker.join();
  return std::chrono::steady_clock::now() - start;
}

TEST_F(CrystalWindowTest, ThreeDDisplayOpensOneViewTitledWithTheCrystal) {
  SendMenu(Window(), ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
  WXGLCrystalCanvas* view = Window().GetDisplayList().GetView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetParent()->GetLabel(), "test crystal");
  SendMenu(Window(), ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
  // The same pointer as before shows that a second command reuses the open view instead of
  // creating another.
  EXPECT_EQ(Window().GetDisplayList().GetView(), view);
  shown.crystal.SetName("renamed");
  shown.crystal.UpdateDisplay();
  EXPECT_EQ(view->GetParent()->GetLabel(), "renamed");
  // Adding a scatterer rebuilds the list the view replays.
  const unsigned long compiled = Window().GetDisplayList().GetNbCompilations();
  SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER);
  EXPECT_GT(Window().GetDisplayList().GetNbCompilations(), compiled);
  // Closed by the user, it opens afresh.
  view->GetParent()->Close(true);
  // The frame is destroyed while events are processed, so the display list is checked only
  // afterwards. From here on the old view pointer must not be used.
  ProcessEvents();
  EXPECT_EQ(Window().GetDisplayList().GetView(), nullptr);
  SendMenu(Window(), ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
  ASSERT_NE(Window().GetDisplayList().GetView(), nullptr);
  EXPECT_FLOAT_EQ(Window().GetDisplayList().GetView()->GetDistance(), 60);
}

TEST_F(CrystalWindowTest, AWorkersRefreshLeavesAPendingEditToTheGuiThread) {
  SendMenu(Window(), ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
  auto* text = dynamic_cast<wxTextCtrl*>(Window().GetCellField(0)->FindWindow(ID_WXFIELD));
  ASSERT_NE(text, nullptr);
  text->SetValue("9.5");  // typed, Enter not pressed
  // Confirms that the typed text counts as a pending edit; without this, the checks after the
  // refresh would prove nothing.
  ASSERT_EQ(GetPendingEdit(), Window().GetCellField(0));
  // The GUI thread serves its events throughout, so neither the worker nor any event it causes may
  // commit the edit. The model must still hold 5 and the field must still be pending.
  RefreshFromWorker(shown.crystal, [] { return true; });
  EXPECT_EQ(GetPendingEdit(), Window().GetCellField(0));
  EXPECT_NEAR(shown.crystal.LatticePar(0), 5, 1e-6);
  // A menu command on the GUI thread commits it.
  SendMenu(Window(), ID_CRYSTAL_MENU_SCATT_ADDZSCATTERER);
  EXPECT_EQ(GetPendingEdit(), nullptr);
  EXPECT_NEAR(shown.crystal.LatticePar(0), 9.5f, 1e-6);
}

TEST_F(CrystalWindowTest, TheCrystalWindowClosesItsViewBeforeItDies) {
  SendMenu(Window(), ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
  ASSERT_NE(Window().GetDisplayList().GetView(), nullptr);
  // A weak reference turns null when the window is destroyed, whereas a plain pointer would dangle
  // and could not be tested.
  wxWeakRef<wxWindow> viewFrame = Window().GetDisplayList().GetView()->GetParent();
  // The destructor of ShownCrystal calls WXDelete() once more, so a second call with the window
  // already gone has to be harmless.
  shown.crystal.WXDelete();
  ProcessEvents();
  EXPECT_FALSE(viewFrame);
}

TEST_F(CrystalWindowTest, AWorkersRefreshWithTheViewOpenReturnsAlsoWhenTheViewCloses) {
  SendMenu(Window(), ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
  ProcessEvents();
  ASSERT_NE(Window().GetDisplayList().GetView(), nullptr);
  const auto serve = [] { return true; };
  EXPECT_LT(RefreshFromWorker(shown.crystal, serve), std::chrono::seconds(1));
  // The view closes while the worker waits for it: the worker is woken
  // before its wait would time out.
  bool closed = false;
  // The callback returns false until it has closed the view, so no events are served that could
  // release the worker early. IsWorkerWaiting() makes sure the close comes while the worker is
  // really waiting. The flag keeps later rounds from calling GetView() again, which may be null by
  // then.
  const auto elapsed = RefreshFromWorker(shown.crystal, [&] {
    if (!closed && Window().GetDisplayList().IsWorkerWaiting()) {
      Window().GetDisplayList().GetView()->GetParent()->Close(true);
      closed = true;
    }
    return closed;
  });
  // Guards the time check that follows: a refresh that never waited would also be quick, but would
  // not have exercised the wake-up.
  EXPECT_TRUE(closed);
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
  // Also the condition for the last refresh, whose callback always returns false: with no events
  // served, the worker can finish in time only if it does not wait for the GUI thread.
  EXPECT_EQ(Window().GetDisplayList().GetView(), nullptr);
  // No view: the worker's refresh asks nothing of the GUI thread.
  EXPECT_LT(RefreshFromWorker(shown.crystal, [] { return false; }), std::chrono::seconds(1));
}

}  // namespace
}  // namespace guitest
