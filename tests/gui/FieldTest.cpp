// The editable fields: formats, parsing, the pending edit, parameter fields
// with their limits menu, option fields and cost-function rows.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <cmath>
#include <optional>
#include <string>

#include "GuiTestSupport.h"
#include "SampleModel.h"
#include "gui/PopupMenu.h"
#include "gui/WXCostFunction.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldPar.h"
#include "gui/WXFieldRefPar.h"

namespace guitest {
namespace {

using Quillmar::WXField;
using Quillmar::WXFieldPar;

// Finds the control by window id among the field's descendants, so it serves number fields,
// parameter fields and cost rows alike. The window passed must hold a wxTextCtrl with that id.
wxTextCtrl& TextOf(wxWindow& field) { return *dynamic_cast<wxTextCtrl*>(field.FindWindow(Quillmar::ID_WXFIELD)); }

// As the user types: the control reports the change.
void Type(wxWindow& field, const std::string& text) { TextOf(field).SetValue(text); }

// Typing alone leaves the model as it was; this event commits the edit. ProcessWindowEvent runs
// the handlers before it returns, so a test can check the model on the next line.
void PressEnter(wxWindow& field) {
  wxCommandEvent enter(wxEVT_TEXT_ENTER, Quillmar::ID_WXFIELD);
  enter.SetEventObject(&TextOf(field));
  TextOf(field).ProcessWindowEvent(enter);
}

// Fields are made as children of the frame's page, so the toolkit deletes them with the frame and
// the tests need no delete.
class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override { frame.ShowAll(); }
  template <class T>
  WXFieldPar<T>* NumberField(T* value) {
    auto* field = new WXFieldPar<T>(frame.Page(), "v", -1, value, 120);
    // Fills the control from the value, so that a test reads the formatted number straight away.
    field->PushToControls();
    return field;
  }
  TestFrame frame;
};

// A float shows six decimals, so 1.5 reads 1.500000; a long shows plain digits, without exponent
// or separators even for nine figures.
TEST_F(FieldTest, NumbersShowInTheirOwnFormat) {
  float half = 1.5f;
  long count = 100000000;
  EXPECT_EQ(TextOf(*NumberField(&half)).GetValue(), "1.500000");
  EXPECT_EQ(TextOf(*NumberField(&count)).GetValue(), "100000000");
}

// Only a whole number the type holds reaches the model; any other text leaves
// the value as it was and the field shows it again.
TEST_F(FieldTest, TypedTextMustBeOneWholeNumberElseTheValueStays) {
  struct Case {
    const char* typed;
    std::optional<float> stored;  // none: the value stays
  };
  // Blanks around a number and exponents are accepted. Refused are trailing characters, a decimal
  // comma, nan and infinities, and text without digits. 3.5e38 would fit a double but lies above
  // the largest float, about 3.4e38, so it is refused like 1e999.
  const Case floats[] = {{"abc", {}},   {"2.5x", {}},  {"2,5", {}},    {"1.5.2", {}},     {"  7", 7},
                         {" 7 ", 7},    {"1e1", 10},   {"1e999", {}},  {"nan", {}},       {"-inf", {}},
                         {"3.5e38", {}}, {"-1e-3", -1e-3f}, {"", {}},  {"-", {}}};
  for (const Case& c : floats) {
    // No accepted case stores 42, so a value still at 42 proves that nothing was written.
    float value = 42;
    auto* field = NumberField(&value);
    Type(*field, c.typed);
    PressEnter(*field);
    EXPECT_FLOAT_EQ(value, c.stored.value_or(42)) << "typed \"" << c.typed << "\"";
    // The text is compared for refusals alone: after an accepted edit the control keeps what was
    // typed until the next pull.
    if (!c.stored) {
      EXPECT_EQ(TextOf(*field).GetValue(), "42.000000") << "typed \"" << c.typed << "\"";
    }
  }
  struct LongCase {
    const char* typed;
    std::optional<long> stored;
  };
  // For a long, a decimal point or an exponent is refused even where the number is whole, as in
  // 1e3. The twenty nines exceed a 64-bit long.
  const LongCase longs[] = {{"12abc", {}}, {"x", {}}, {"99999999999999999999", {}}, {"-3", -3},
                            {"2.5", {}},   {"1e3", {}}, {" 5000 ", 5000}};
  for (const LongCase& c : longs) {
    long value = 42;
    auto* field = NumberField(&value);
    Type(*field, c.typed);
    PressEnter(*field);
    EXPECT_EQ(value, c.stored.value_or(42)) << "typed \"" << c.typed << "\"";
    if (!c.stored) {
      EXPECT_EQ(TextOf(*field).GetValue(), "42") << "typed \"" << c.typed << "\"";
    }
  }
}

// Enter stores 2.5 but leaves the typed text; the pull rewrites it as 2.500000. RestorePrevious
// then brings back the value from before the edit, 1, in the model and in the control without
// another pull.
TEST_F(FieldTest, TheNextPullShowsTheStoredValueInTheFieldsFormat) {
  float value = 1;
  auto* field = NumberField(&value);
  Type(*field, "2.5");
  PressEnter(*field);
  EXPECT_EQ(TextOf(*field).GetValue(), "2.5");
  field->PullFromModel();
  EXPECT_EQ(TextOf(*field).GetValue(), "2.500000");
  field->RestorePrevious();
  EXPECT_FLOAT_EQ(value, 1);
  EXPECT_EQ(TextOf(*field).GetValue(), "1.000000");
}

// One pending edit is shared by all fields. Typing 3 makes the first field pending while its value
// stays 1; typing 4 in the second stores the 3 and takes over the pending place.
TEST_F(FieldTest, StartingToEditAnotherFieldCommitsTheFirst) {
  float a = 1;
  float b = 2;
  auto* fieldA = NumberField(&a);
  auto* fieldB = NumberField(&b);
  Quillmar::CommitPendingEdit();  // nothing pending: nothing happens
  EXPECT_EQ(Quillmar::GetPendingEdit(), nullptr);

  Type(*fieldA, "3");
  EXPECT_EQ(Quillmar::GetPendingEdit(), fieldA);
  EXPECT_FLOAT_EQ(a, 1);
  Type(*fieldB, "4");
  EXPECT_FLOAT_EQ(a, 3);
  EXPECT_EQ(Quillmar::GetPendingEdit(), fieldB);
  // Enter in any field commits the pending edit, whichever field holds it.
  PressEnter(*fieldA);
  EXPECT_FLOAT_EQ(b, 4);
  EXPECT_EQ(Quillmar::GetPendingEdit(), nullptr);
}

// A pull sets the text from code. If that counted as typing, a mere refresh would leave a pending
// edit, and the next commit would write the rounded text back over the model value.
TEST_F(FieldTest, AFieldWritingItsOwnControlDoesNotBecomePending) {
  float a = 1;
  auto* field = NumberField(&a);
  a = 8;
  field->PullFromModel();
  EXPECT_EQ(TextOf(*field).GetValue(), "8.000000");
  EXPECT_EQ(Quillmar::GetPendingEdit(), nullptr);
}

// The pending edit is a pointer to a field, so destroying that field has to clear it; otherwise
// the next commit would reach a deleted window. The typed 5 is dropped and the value stays 1.
TEST_F(FieldTest, APendingFieldThatIsDestroyedIsNotCommitted) {
  float a = 1;
  auto* field = NumberField(&a);
  Type(*field, "5");
  field->Destroy();
  EXPECT_EQ(Quillmar::GetPendingEdit(), nullptr);
  Quillmar::CommitPendingEdit();
  EXPECT_FLOAT_EQ(a, 1);
}

// The string field shows the model's text from construction on, with no push. Enter writes to the
// string it was given, and a pull reads a change made there by other code.
TEST_F(FieldTest, AStringFieldWritesTheModelString) {
  std::string model = "first";
  auto* field = new Quillmar::WXFieldString(frame.Page(), model, -1, 150);
  EXPECT_EQ(TextOf(*field).GetValue(), "first");
  Type(*field, "second");
  PressEnter(*field);
  EXPECT_EQ(model, "second");
  model = "third";
  field->PullFromModel();
  EXPECT_EQ(TextOf(*field).GetValue(), "third");
}

// A parameter field inside its object's window, as the model makes it.
class ParFieldTest : public FieldTest {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests use window and field
  // without checking them.
  void SetUp() override {
    window = ShowSampleWindow(frame, sample);
    ASSERT_NE(window, nullptr);
    field = window->Field(0);
    ASSERT_NE(field, nullptr);
  }
  // A test may install a callback that refers to its own local variables. Resetting it here, which
  // happens even after a failed assertion, keeps later tests from calling it.
  void TearDown() override { Quillmar::SetPopupMenuShower(nullptr); }
  void ClickFix(bool ticked) {
    auto* box = dynamic_cast<wxCheckBox*>(field->FindWindow(Quillmar::ID_REFPAR_FIXBUTTON));
    // SetValue on a check box sends no event, so the click is built by hand, with the new state as
    // its integer.
    box->SetValue(ticked);
    wxCommandEvent click(wxEVT_CHECKBOX, Quillmar::ID_REFPAR_FIXBUTTON);
    click.SetEventObject(box);
    click.SetInt(ticked);
    box->ProcessWindowEvent(click);
  }
  Quillmar::RefinablePar& par() { return sample.GetPar(0); }

  // Declared in the derived fixture, the sample is destroyed before the base's frame, so the page
  // still exists while the model lets go of its windows.
  Sample sample{"with fields"};
  WXSample* window = nullptr;
  Quillmar::WXFieldRefPar* field = nullptr;
};

// A tick means free, not fixed: the box starts ticked, clearing it fixes the parameter and ticking
// it frees it again.
TEST_F(ParFieldTest, TheCheckBoxFixesAndFreesAndPrintsTheParameter) {
  auto* box = dynamic_cast<wxCheckBox*>(field->FindWindow(Quillmar::ID_REFPAR_FIXBUTTON));
  EXPECT_TRUE(box->GetValue());
  testing::internal::CaptureStdout();
  ClickFix(false);
  EXPECT_TRUE(par().IsFixed());
  ClickFix(true);
  EXPECT_FALSE(par().IsFixed());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("x : 0.25 Fixed:1"), std::string::npos) << out;
  EXPECT_NE(out.find("x : 0.25 Fixed:0"), std::string::npos) << out;
}

// The upper limit is 1, so Enter stores 1 at once, while the control goes on showing 5 until
// UpdateDisplay rewrites it.
TEST_F(ParFieldTest, ATypedValueOutsideTheLimitsShowsClampedAtTheNextRefresh) {
  Type(*field, "5");
  PressEnter(*field);
  EXPECT_FLOAT_EQ(sample.mX, 1);
  EXPECT_EQ(TextOf(*field).GetValue(), "5");
  sample.UpdateDisplay();
  EXPECT_EQ(TextOf(*field).GetValue(), "1.000000");
}

// Clearing the used flag is not enough for a refresh to hide the field; the refresh after a
// changed parameter value applies it.
TEST_F(ParFieldTest, TheUsedFlagShowsOrHidesTheFieldWithTheNextChange) {
  par().SetIsUsed(false);
  sample.UpdateDisplay();
  EXPECT_TRUE(field->IsShown()) << "nothing changed on screen yet";
  sample.mX = 0.5f;
  sample.UpdateDisplay();
  EXPECT_FALSE(field->IsShown());
}

TEST_F(ParFieldTest, ARightClickOnTheLabelOpensTheLimitsMenuAtTheTopLeftCorner) {
  wxWindow* shownOn = nullptr;
  wxMenu* shown = nullptr;
  wxPoint where(-1, -1);
  // Records the request in place of a real popup, which would wait for a user. The menu is
  // inspected after the handler has returned, so it must outlive the call.
  Quillmar::SetPopupMenuShower([&](wxWindow& window, wxMenu& menu, const wxPoint& at) {
    shownOn = &window;
    shown = &menu;
    where = at;
  });
  // The click goes to the label, the field's first child, yet the menu must open on the field
  // itself.
  wxWindow* label = field->GetChildren().front();
  wxMouseEvent click(wxEVT_RIGHT_DOWN);
  click.SetEventObject(label);
  label->ProcessWindowEvent(click);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shownOn, field);
  EXPECT_EQ(where, wxPoint(0, 0));
  EXPECT_EQ(shown->GetTitle(), "Refinable Parameter");
  EXPECT_EQ(shown->GetLabel(Quillmar::ID_REFPAR_POPUP_SET_LIMITS), "Set Limits");
  EXPECT_EQ(shown->GetLabel(Quillmar::ID_REFPAR_POPUP_REMOVE_LIMITS), "Remove Limits");
}

using Kind = ExpectedDialog::Kind;

// The text in shown is compared with what the dialog offers at first; typed is entered when the
// answer is OK.
ExpectedDialog AskMin(const std::string& shown, const std::string& typed, int answer = wxID_OK) {
  return {Kind::kTextEntry, "Minimum", "Enter the minimum value", shown, answer, typed};
}
ExpectedDialog AskMax(const std::string& shown, const std::string& typed, int answer = wxID_OK) {
  return {Kind::kTextEntry, "Maximum", "Enter the maximum value", shown, answer, typed};
}

TEST_F(ParFieldTest, SetLimitsAsksMinimumThenMaximum) {
  {
    // The inner scope ends the script before the limits are checked: its destructor removes the
    // hook and reports any dialog that did not appear.
    ScriptedDialogs dialogs({AskMin("0.000000", "0.1"), AskMax("1.000000", "0.9")});
    SendMenu(*field, Quillmar::ID_REFPAR_POPUP_SET_LIMITS);
  }
  EXPECT_FLOAT_EQ(par().GetMin(), 0.1f);
  EXPECT_FLOAT_EQ(par().GetMax(), 0.9f);
  EXPECT_TRUE(par().IsLimited());
  SendMenu(*field, Quillmar::ID_REFPAR_POPUP_REMOVE_LIMITS);
  EXPECT_FALSE(par().IsLimited());
}

TEST_F(ParFieldTest, AMaximumNotAboveTheMinimumOrACancelChangesNothing) {
  const ExpectedDialog whooops{Kind::kMessage, "Whooops", "max <= min !!!"};
  // Equal limits are refused, and so is nan, although nan <= 0.5 is false in C++. A cancel at the
  // second dialog must also discard the minimum of 0.5 already entered.
  const std::vector<std::vector<ExpectedDialog>> refusals = {
      {AskMin("0.000000", "0.5"), AskMax("1.000000", "0.5"), whooops},
      {AskMin("0.000000", "0.5"), AskMax("1.000000", "nan"), whooops},
      {AskMin("0.000000", "0.5", wxID_CANCEL)},
      {AskMin("0.000000", "0.5"), AskMax("1.000000", "0.7", wxID_CANCEL)},
  };
  for (const auto& script : refusals) {
    {
      ScriptedDialogs dialogs(script);
      SendMenu(*field, Quillmar::ID_REFPAR_POPUP_SET_LIMITS);
    }
    EXPECT_FLOAT_EQ(par().GetMin(), 0);
    EXPECT_FLOAT_EQ(par().GetMax(), 1);
    EXPECT_TRUE(par().IsLimited());
  }
}

TEST_F(ParFieldTest, ADestroyedParameterTakesItsFieldOutOfTheWindow) {
  const unsigned long before = window->GetChildList().GetNb();
  // Makes the doomed field the pending edit, so its removal has to clear that pointer as well as
  // the window's list entry.
  Type(*window->Field(1), "3");
  sample.GetPar(1).WXDelete();
  EXPECT_EQ(window->GetChildList().GetNb(), before - 1);
  EXPECT_EQ(Quillmar::GetPendingEdit(), nullptr);
  sample.mX = 0.5f;
  sample.UpdateDisplay();  // pulls and pushes only the windows still there
  EXPECT_EQ(TextOf(*field).GetValue(), "0.500000");
}

// The switch is static and outlives the test, so the test ends with the tips turned on again.
TEST_F(ParFieldTest, TooltipsAreSetAndRemovedFieldByField) {
  EXPECT_EQ(field->GetToolTipText(), "right-click label to change limits");
  WXField::EnableToolTips(false);
  EXPECT_EQ(field->GetToolTip(), nullptr);
  WXField::EnableToolTips(true);
  EXPECT_EQ(field->GetToolTipText(), "right-click label to change limits");
}

TEST_F(ParFieldTest, AnOptionFieldWritesANewChoiceOnly) {
  auto* option = dynamic_cast<Quillmar::WXFieldOption*>(sample.mMode.WXGet());
  ASSERT_NE(option, nullptr);
  auto* list = dynamic_cast<wxChoice*>(option->FindWindow(Quillmar::ID_WXFIELD));
  ASSERT_EQ(list->GetCount(), 3u);
  EXPECT_EQ(list->GetString(2), "Fast");
  EXPECT_EQ(list->GetSelection(), 0);
  // SetSelection sends no event, so the choice event is sent by hand to reach the option's
  // handler.
  auto select = [&](int choice) {
    list->SetSelection(choice);
    wxCommandEvent event(wxEVT_CHOICE, Quillmar::ID_WXFIELD);
    event.SetEventObject(list);
    event.SetInt(choice);
    list->ProcessWindowEvent(event);
  };
  // Choosing the current entry again must not advance the option's clock; a new choice must, so
  // that code comparing clocks sees a change.
  const auto clockBefore = sample.mMode.GetClock();
  select(0);
  EXPECT_FALSE(clockBefore < sample.mMode.GetClock());
  select(2);
  EXPECT_EQ(sample.mMode.GetChoice(), 2);
  EXPECT_TRUE(clockBefore < sample.mMode.GetClock());
  sample.mMode.SetChoice(1);
  sample.UpdateDisplay();
  EXPECT_EQ(list->GetSelection(), 1);
}

// The cost is twice x: 0.25 gives 0.500000, and after x becomes 1 a pull and push show 2.000000.
// The weight is a field of its own that writes to the caller's float.
TEST_F(FieldTest, ACostFunctionRowShowsItsValueAtEveryPushAndEditsTheWeight) {
  Sample sample("costly");
  float weight = 1;
  auto* row = new Quillmar::WXCostFunction(frame.Page(), &sample, 0, &weight);
  row->PushToControls();
  EXPECT_EQ(row->GetChildren().front()->GetLabel(), "costly:Twice x=");
  EXPECT_EQ(TextOf(*row).GetValue(), "0.500000");
  sample.mX = 1;
  row->PullFromModel();
  row->PushToControls();
  EXPECT_EQ(TextOf(*row).GetValue(), "2.000000");
  Type(*row->GetWeightField(), "3");
  PressEnter(*row->GetWeightField());
  EXPECT_FLOAT_EQ(weight, 3);
  // The row points to the sample and the weight, locals that end before the fixture's frame does,
  // so it is destroyed here.
  row->Destroy();
}

}  // namespace
}  // namespace guitest
