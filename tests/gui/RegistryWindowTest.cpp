// Registry windows kept in step with their registries, dying cleanly in either
// order, and the modal choice of one registered object.
#include <gtest/gtest.h>
#include <wx/stattext.h>

#include "GuiTestSupport.h"
#include "SampleModel.h"
#include "crystal/Crystal.h"
#include "gui/ChooseFromRegistry.h"
#include "gui/WXRegistry.h"

namespace guitest {
namespace {

using Kind = ExpectedDialog::Kind;
using Quillmar::ObjRegistry;
using Quillmar::RefinableObj;

// Checks that a registry's window follows its registry as objects are registered, removed or
// destroyed, and that whichever of window, registry and object dies first leaves no stale pointer
// in the others. The fixture creates a registry's window on the frame's page and reads back the
// object windows in display order; the tests compare these with what the objects themselves
// report. The frame outlives the registries local to a test, while the global crystal registry
// outlives the frame and has to drop its window before the test ends. The chooser tests reuse the
// fixture for its frame and script the modal dialog.
class RegistryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterSampleWindow(); }
  // The registry creates the window and remembers it, so the page can be handed the same one
  // through WXGet. The cast gives null if the window is of another type.
  Quillmar::WXRegistry* Show(ObjRegistry<RefinableObj>& registry) {
    auto* window = dynamic_cast<Quillmar::WXRegistry*>(Quillmar::AsWXWindow(registry.WXCreate(frame.Page())));
    frame.Page()->AddRegistryWindow(Quillmar::AsWXWindow(registry.WXGet()));
    frame.ShowAll();
    return window;
  }
  // Walks the sizer and not the list of children, because the sizer's order is the order on
  // screen. The title is left out by comparing pointers: with a title and two objects, the result
  // has two entries.
  std::vector<wxWindow*> Shown(Quillmar::WXRegistry& window) {
    std::vector<wxWindow*> shown;
    for (wxSizerItem* item : window.GetInnerSizer()->GetChildren())
      if (item->GetWindow() != window.GetTitle()) shown.push_back(item->GetWindow());
    return shown;
  }
  TestFrame frame;
};

TEST_F(RegistryWindowTest, TheTitleComesFirstAndEachRegisteredObjectShowsBelowIt) {
  // Declared before the registry, so that the samples are still alive when it is destroyed.
  Sample a("A"), b("B");
  ObjRegistry<RefinableObj> registry("List of all Samples");
  registry.Register(a);
  Quillmar::WXRegistry* window = Show(registry);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle()->GetLabel(), "List of all Samples");
  EXPECT_EQ(window->GetTitle()->GetBackgroundColour(), wxColour(250, 250, 200));
  EXPECT_EQ(window->GetTitle()->GetForegroundColour(), wxColour(0, 0, 255));
  // The typed zero selects the overload that takes an index; a plain 0 could also be a null window
  // or sizer pointer.
  EXPECT_EQ(window->GetInnerSizer()->GetItem(size_t{0})->GetWindow(), window->GetTitle());
  // Registered after the window is shown, so the new row must appear without a refresh being asked
  // for.
  registry.Register(b);
  EXPECT_EQ(Shown(*window), (std::vector<wxWindow*>{Quillmar::AsWXWindow(a.WXGet()), Quillmar::AsWXWindow(b.WXGet())}));
  EXPECT_TRUE(Quillmar::AsWXWindow(b.WXGet())->IsShown());
  SaveScreenshot(frame.Frame(), "registry_window");
  registry.WXDelete();
}

TEST_F(RegistryWindowTest, RemovingTheMiddleObjectRemovesOnlyItsWindow) {
  Sample a("A"), b("B"), c("C");
  ObjRegistry<RefinableObj> registry("three");
  for (Sample* sample : {&a, &b, &c}) registry.Register(*sample);
  Quillmar::WXRegistry* window = Show(registry);
  // Taken before the removal, to prove that the neighbours keep their windows and are not rebuilt.
  wxWindow* first = Quillmar::AsWXWindow(a.WXGet());
  wxWindow* last = Quillmar::AsWXWindow(c.WXGet());
  registry.DeRegister(b);
  EXPECT_EQ(b.WXGet(), nullptr);
  EXPECT_EQ(Shown(*window), (std::vector<wxWindow*>{first, last}));
  // The window's list of children is kept apart from the sizer, and the two must agree.
  EXPECT_EQ(window->GetChildList().GetNb(), 2u);
  registry.WXDelete();
}

TEST_F(RegistryWindowTest, AnObjectThatDiesFirstLeavesTheWindow) {
  ObjRegistry<RefinableObj> registry("mortal");
  // On the heap, so that it can die before the registry and the other sample. It is taken out of
  // the registry before it is deleted.
  auto* doomed = new Sample("doomed");
  Sample kept("kept");
  registry.Register(*doomed);
  registry.Register(kept);
  Quillmar::WXRegistry* window = Show(registry);
  registry.DeRegister(*doomed);
  delete doomed;
  EXPECT_EQ(window->GetChildList().GetNb(), 1u);
  // The survivor must still refresh after its neighbour's window has gone.
  kept.UpdateDisplay();
  registry.WXDelete();
}

TEST_F(RegistryWindowTest, ARegistryThatDiesFirstTakesItsWindowButNotItsObjects) {
  Sample a("A");
  {
    ObjRegistry<RefinableObj> registry("short-lived");
    registry.Register(a);
    Show(registry);
    EXPECT_NE(a.WXGet(), nullptr);
  }
  EXPECT_EQ(a.WXGet(), nullptr);
  EXPECT_TRUE(frame.Page()->GetChildren().empty());
  // An object without a window must accept a refresh.
  a.UpdateDisplay();
}

TEST_F(RegistryWindowTest, AWindowThatDiesFirstIsForgottenByItsRegistryAndObjects) {
  Sample a("A");
  ObjRegistry<RefinableObj> registry("outlives its window");
  registry.Register(a);
  // The window is a child and not a top-level frame, so it is deleted at once and the pointers can
  // be checked without handling events first.
  Show(registry)->Destroy();
  EXPECT_EQ(registry.WXGet(), nullptr);
  EXPECT_EQ(a.WXGet(), nullptr);
  Sample b("B");
  registry.Register(b);  // no window to add to
  EXPECT_EQ(b.WXGet(), nullptr);
}

TEST_F(RegistryWindowTest, ANewCrystalShowsAtOnceAtTheBottomOfTheCrystalList) {
  Quillmar::Crystal before(5, 5, 5, 90, 90, 90, "P1");
  auto* window = dynamic_cast<Quillmar::WXRegistry*>(
      Quillmar::AsWXWindow(Quillmar::gCrystalRegistry->WXCreate(frame.Page())));
  ASSERT_NE(window, nullptr);
  frame.Page()->AddRegistryWindow(window);
  EXPECT_EQ(window->GetTitle()->GetLabel(), "List of all Crystals");
  {
    // Nothing in this test registers the crystal: constructing it is enough to list it, and the
    // end of the block takes it off again.
    Quillmar::Crystal created(6, 7, 8, 90, 90, 90, "P1");
    created.SetName("Change Me!");
    frame.ShowAll();
    const std::vector<wxWindow*> shown = Shown(*window);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back(), Quillmar::AsWXWindow(created.WXGet()));
    created.UpdateDisplay();
    SaveScreenshot(frame.Frame(), "crystal_list");
  }
  EXPECT_EQ(Shown(*window).size(), 1u);
  // The page dies with the frame; the global registry must forget the window.
  Quillmar::gCrystalRegistry->WXDelete();
  EXPECT_EQ(before.WXGet(), nullptr);
}

class ChooserTest : public RegistryWindowTest {};

TEST_F(ChooserTest, ListsClassAndNameInRegistryOrderAndReturnsThePick) {
  Quillmar::Crystal first(5, 5, 5, 90, 90, 90, "P1");
  Quillmar::Crystal second(6, 6, 6, 90, 90, 90, "P1");
  first.SetName("first");
  second.SetName("second");
  ObjRegistry<Quillmar::Crystal> crystals("some crystals");
  crystals.Register(first);
  crystals.Register(second);
  // A value that is no valid position, so that the 1 found after the pick must have been written
  // by the call.
  int index = -7;
  ExpectedDialog pick{Kind::kSingleChoice, "Choose", "Choose a Crystal Structure:"};
  pick.entries = {"Crystal:first", "Crystal:second"};
  // The second entry, which must give both the object "second" and the index 1.
  pick.selection = 1;
  pick.size = wxSize(300, 300);
  {
    ScriptedDialogs dialogs({pick});
    EXPECT_EQ(Quillmar::ChooseFromRegistry(crystals, &frame.Frame(), "Choose a Crystal Structure:", index), &second);
  }
  EXPECT_EQ(index, 1);
  ExpectedDialog cancel = pick;
  cancel.answer = wxID_CANCEL;
  {
    ScriptedDialogs dialogs({cancel});
    EXPECT_EQ(Quillmar::ChooseFromRegistry(crystals, &frame.Frame(), "Choose a Crystal Structure:", index), nullptr);
  }
  EXPECT_EQ(index, 1);
}

TEST_F(ChooserTest, AnEmptyRegistryGivesNoObject) {
  ObjRegistry<RefinableObj> empty("empty");
  // Must come back unchanged, since there is no position to report.
  int index = 4;
  {
    ExpectedDialog nothingToPick{Kind::kSingleChoice, "Choose", "Choose object to optimize:"};
    nothingToPick.selection = -1;
    ScriptedDialogs dialogs({nothingToPick});
    EXPECT_EQ(Quillmar::ChooseFromRegistry(empty, &frame.Frame(), "Choose object to optimize:", index), nullptr);
  }
  EXPECT_EQ(index, 4);
}

TEST_F(ChooserTest, AReadOnlyRegistryKeepsTheDefaultDialogSize) {
  Sample a("A");
  ObjRegistry<RefinableObj> registry("read-only");
  registry.Register(a);
  // The const reference selects the read-only form of the chooser. The expected dialog gives no
  // size here, unlike the 300 by 300 of the modifiable registry.
  const ObjRegistry<RefinableObj>& readOnly = registry;
  int index = -1;
  ExpectedDialog pick{Kind::kSingleChoice, "Choose", "Choose a power:"};
  pick.entries = {"Sample:A"};
  {
    ScriptedDialogs dialogs({pick});
    EXPECT_EQ(Quillmar::ChooseFromRegistry(readOnly, &frame.Frame(), "Choose a power:", index), &a);
  }
  EXPECT_EQ(index, 0);
}

}  // namespace
}  // namespace guitest
