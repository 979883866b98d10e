// Numbers typed into the fields of the main window as a user types them, key
// by key through the X server and the fields' character filters: what reaches
// the model, what the field shows after, and what the status bar says.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DataWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "crystal/Crystal.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "gui/WXCrystMainFrame.h"
#include "gui/WXDataDialogs.h"
#include "gui/WXFieldPar.h"
#include "gui/WXMonteCarloObj.h"
#include "optim/MonteCarloObj.h"

namespace guitest {
namespace {

using namespace Quillmar;
using Kind = ExpectedDialog::Kind;

// The notebook pages of the main window.
constexpr int kCrystalsPage = 0, kPowderPage = 1, kSingleCrystalPage = 2, kOptimizationPage = 3;

wxTextCtrl& TextControlOf(WXField& field) { return *dynamic_cast<wxTextCtrl*>(field.FindWindow(ID_WXFIELD)); }

// The main window as the program opens it, with a crystal, a powder pattern,
// a single-crystal data set and a Monte-Carlo optimiser made from its menus.
class TypedNumberTest : public ::testing::Test {
 public:
  void SetUp() override {
    {
      ScriptedDialogs about({{Kind::kMessage, "About Sarvel", kAboutText}});
      frame = CreateMainFrame();
    }
    ProcessEvents();
    SendMenu(*frame, ID_MENU_ADDCRYSTAL);
    crystal = &gCrystalRegistry->GetObj(gCrystalRegistry->GetNb() - 1);
    SendMenu(*frame, ID_MENU_ADDPOWDERPATTERN);
    pattern = &gPowderPatternRegistry->GetObj(gPowderPatternRegistry->GetNb() - 1);
    data = new DiffractionDataSingleCrystal(*crystal);
    SendMenu(*frame, ID_MENU_ADDGLOBALOPTIMOBJ);
    optimizer = dynamic_cast<MonteCarloObj*>(&gOptimizationObjRegistry->GetObj(gOptimizationObjRegistry->GetNb() - 1));
    ASSERT_NE(optimizer, nullptr);
    ProcessEvents();
  }
  void TearDown() override {
    delete optimizer;
    delete data;
    delete pattern;
    delete crystal;
    if (GetMainFrame() != nullptr) GetMainFrame()->Destroy();
    ProcessEvents();
    for (int round = 0; round < 5; ++round) wxTheApp->ProcessIdle();
  }

  // The field labelled so in an object's window, its page in front.
  WXField& FieldOf(RefinableObj& object, int page, const std::string& label) {
    frame->GetNotebook()->SetSelection(page);
    ProcessEvents();
    WXField* field = FindFieldLabelled(*AsWXWindow(object.WXGet()), label);
    EXPECT_NE(field, nullptr) << label;
    return *field;
  }
  WXField& FieldOf(OptimizationObj& object, const std::string& label) {
    frame->GetNotebook()->SetSelection(kOptimizationPage);
    ProcessEvents();
    auto* window = dynamic_cast<wxWindow*>(object.WXGet());
    WXField* field = window == nullptr ? nullptr : FindFieldLabelled(*window, label);
    EXPECT_NE(field, nullptr) << label;
    return *field;
  }

  // What a user does before typing: the focus in the field, its text selected
  // and erased.
  static void ClickInAndErase(wxTextCtrl& control) {
    ASSERT_TRUE(FocusForTyping(control));
    wxUIActionSimulator keys;
    keys.Char('A', wxMOD_CONTROL);
    keys.Char(WXK_BACK);
    ProcessEvents();
  }

  // What a user does: the field's text erased, the text typed, then Enter.
  void TypeAndEnter(WXField& field, const std::string& text) {
    wxTextCtrl& control = TextControlOf(field);
    ClickInAndErase(control);
    ASSERT_TRUE(TypeText(control, text));
    ASSERT_TRUE(TypeKey(control, WXK_RETURN));
  }
  std::string Status() const { return frame->GetStatusBar()->GetStatusText(0).utf8_string(); }

  WXCrystMainFrame* frame = nullptr;
  Crystal* crystal = nullptr;
  PowderPattern* pattern = nullptr;
  DiffractionDataSingleCrystal* data = nullptr;
  MonteCarloObj* optimizer = nullptr;
};

// One number field of the main window, and the model value it edits.
struct NumberField {
  const char* what;
  std::function<WXField&(TypedNumberTest&)> find;
  std::function<double(TypedNumberTest&)> value;
};

struct TypedCase {
  const char* typed;
  const char* controlText;  // what the field holds once typed: its filter drops letters
  std::optional<double> stored;  // none: the value stays and the field shows it again
};

class TypedNumbers : public TypedNumberTest {
 public:
  void Check(const NumberField& field, const TypedCase& c) {
    SCOPED_TRACE(std::string(field.what) + ", typed \"" + c.typed + "\"");
    WXField& shown = field.find(*this);
    const double before = field.value(*this);
    const std::string shownBefore = TextControlOf(shown).GetValue().utf8_string();
    frame->SetStatusText("", 0);
    TypeAndEnter(shown, c.typed);
    ProcessEvents();
    if (c.stored) {
      EXPECT_NEAR(field.value(*this), *c.stored, 1e-6);
      EXPECT_EQ(Status(), "");
      return;
    }
    EXPECT_EQ(field.value(*this), before);
    EXPECT_EQ(TextControlOf(shown).GetValue().utf8_string(), shownBefore);
    const std::string label = dynamic_cast<wxStaticText*>(shown.GetChildren()[0])->GetLabel().utf8_string();
    EXPECT_EQ(Status(), label + " \"" + c.controlText + "\" is not a number: the value stays " + shownBefore);
  }
};

const NumberField kNumberFields[] = {
    {"cell length a",
     [](TypedNumberTest& t) -> WXField& { return t.FieldOf(*t.crystal, kCrystalsPage, "a:"); },
     [](TypedNumberTest& t) { return static_cast<double>(t.crystal->LatticePar(0)); }},
    {"Temperature Max",
     [](TypedNumberTest& t) -> WXField& { return t.FieldOf(*t.optimizer, "Temperature Max:"); },
     [](TypedNumberTest& t) { return static_cast<double>(t.optimizer->GetTemperatureMax()); }},
    {"Number of trials to go",
     [](TypedNumberTest& t) -> WXField& { return t.FieldOf(*t.optimizer, "Number of trials to go:"); },
     [](TypedNumberTest& t) {
       return static_cast<double>(dynamic_cast<WXMonteCarloObj*>(AsWXWindow(t.optimizer->WXGet()))->GetNbTrial());
     }},
    {"powder Max Sin(theta)/lambda",
     [](TypedNumberTest& t) -> WXField& { return t.FieldOf(*t.pattern, kPowderPage, "Max Sin(theta)/lambda:"); },
     [](TypedNumberTest& t) { return static_cast<double>(t.pattern->GetMaxSinThetaOvLambda()); }},
};

TEST_F(TypedNumbers, TextThatIsNotOneNumberLeavesTheValueShowsItAgainAndSaysSo) {
  const TypedCase bad[] = {{"abc", "", {}}, {"1e999", "1e999", {}}, {"2,5", "2,5", {}}, {"", "", {}}};
  for (const NumberField& field : kNumberFields)
    for (const TypedCase& c : bad) Check(field, c);
}

TEST_F(TypedNumbers, AWholeNumberIsStored) {
  Check(kNumberFields[0], {"12.5", "12.5", 12.5});
  Check(kNumberFields[1], {"0.25", "0.25", 0.25});
  Check(kNumberFields[3], {"0.5", "0.5", 0.5});
  // The trial count is what the run is handed.
  Check(kNumberFields[2], {"5000", "5000", 5000});
}

// A bad text is also caught when the user leaves it to edit another field.
TEST_F(TypedNumbers, StartingToEditAnotherFieldCatchesTheBadTextOfTheFirst) {
  WXField& a = FieldOf(*crystal, kCrystalsPage, "a:");
  WXField& b = FieldOf(*crystal, kCrystalsPage, "b:");
  TypeAndEnter(a, "12");
  ASSERT_FLOAT_EQ(crystal->LatticePar(0), 12);
  wxTextCtrl& textA = TextControlOf(a);
  ClickInAndErase(textA);
  ASSERT_TRUE(TypeText(textA, "2,5"));
  ASSERT_TRUE(TypeText(TextControlOf(b), "3"));
  EXPECT_FLOAT_EQ(crystal->LatticePar(0), 12);
  EXPECT_EQ(textA.GetValue(), "12.000000");
  EXPECT_EQ(Status(), "a: \"2,5\" is not a number: the value stays 12.000000");
}

// A maximum sin(theta)/lambda not above 0 would leave no reflection, and a
// run would show a perfect fit at once: it is refused with a message.
TEST_F(TypedNumberTest, AMaximumSinThetaOverLambdaNotAboveZeroIsRefusedWithAMessage) {
  struct Window {
    const char* what;
    RefinableObj* object;
    int page;
    std::function<float()> value;
  };
  const Window windows[] = {
      {"single-crystal data", data, kSingleCrystalPage, [this] { return data->GetMaxSinThetaOvLambda(); }},
      {"powder pattern", pattern, kPowderPage, [this] { return pattern->GetMaxSinThetaOvLambda(); }},
  };
  for (const Window& window : windows) {
    WXField& field = FieldOf(*window.object, window.page, "Max Sin(theta)/lambda:");
    const float before = window.value();
    const std::string shownBefore = TextControlOf(field).GetValue().utf8_string();
    for (const char* typed : {"0", "-0.5", "-0"}) {
      SCOPED_TRACE(std::string(window.what) + ", typed " + typed);
      {
        ScriptedDialogs refusal({{Kind::kMessage, "Error", kMaxSinThetaOvLambdaRefusedText}});
        TypeAndEnter(field, typed);
        ProcessEvents();
      }
      EXPECT_EQ(window.value(), before);
      EXPECT_EQ(TextControlOf(field).GetValue().utf8_string(), shownBefore);
    }
    TypeAndEnter(field, "0.4");
    EXPECT_FLOAT_EQ(window.value(), 0.4f) << window.what;
  }
}

// A field grown to show a wider value keeps the height of the fields beside
// it, and the rows below stay where they were.
TEST_F(TypedNumberTest, AFieldGrownForAWiderValueKeepsTheHeightOfItsRow) {
  WXField& a = FieldOf(*crystal, kCrystalsPage, "a:");
  WXField& b = FieldOf(*crystal, kCrystalsPage, "b:");
  WXField& below = FieldOf(*crystal, kCrystalsPage, "SpaceGroup:");
  wxTextCtrl& grown = TextControlOf(a);
  wxTextCtrl& unchanged = TextControlOf(b);
  const int widthBefore = grown.GetSize().GetWidth();
  const int belowBefore = below.GetScreenPosition().y;
  // The cell length is kept to its upper limit, shown in full at the next
  // refresh.
  TypeAndEnter(a, "1000");
  crystal->UpdateDisplay();
  ProcessEvents();
  SaveScreenshot(*frame, "numbers_grown_field");
  ASSERT_EQ(grown.GetValue(), "100.000000");
  ASSERT_GT(grown.GetSize().GetWidth(), widthBefore) << grown.GetValue();
  EXPECT_EQ(grown.GetSize().GetHeight(), unchanged.GetSize().GetHeight());
  EXPECT_EQ(grown.GetScreenPosition().y, unchanged.GetScreenPosition().y);
  EXPECT_EQ(a.GetSize().GetHeight(), b.GetSize().GetHeight());
  EXPECT_EQ(below.GetScreenPosition().y, belowBefore);
}

// The dark pixels of the text a control shows, as the X server shows it: the
// width from the first to the last column that holds one, or 0.
int ShownTextWidth(const wxImage& shot, const wxRect& control) {
  int first = -1, last = -1;
  for (int x = control.x + 3; x < control.GetRight() - 2; ++x)
    for (int y = control.y + 5; y < control.GetBottom() - 4; ++y) {
      if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight()) continue;
      const int luminance = (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y)) / 3;
      if (luminance < 110) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return first < 0 ? 0 : last - first + 1;
}

void CollectNumberControls(wxWindow& window, std::vector<wxTextCtrl*>& found) {
  for (wxWindow* child : window.GetChildren()) {
    auto* text = dynamic_cast<wxTextCtrl*>(child);
    if (text != nullptr && text->IsShownOnScreen() && text->IsEditable() &&
        dynamic_cast<WXField*>(text->GetParent()) != nullptr && ReadTypedFloat(text->GetValue()))
      found.push_back(text);
    CollectNumberControls(*child, found);
  }
}

// Each number field of each page, seen in a screenshot, shows its whole value:
// the text drawn is as wide as the value's text (a value cut at the edge, as
// "90.00000(" for 90.000000, is narrower).
TEST_F(TypedNumberTest, EveryNumberFieldShowsItsWholeValue) {
  frame->SetSize(1250, 1000);
  const std::pair<int, const char*> pages[] = {{kCrystalsPage, "numbers_crystal_window"},
                                               {kPowderPage, "numbers_powder_window"},
                                               {kSingleCrystalPage, "numbers_single_crystal_window"},
                                               {kOptimizationPage, "numbers_optimization_window"}};
  for (const auto& [page, name] : pages) {
    frame->GetNotebook()->SetSelection(page);
    ProcessEvents();
    const std::string path = SaveScreenshot(*frame, name);
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    const wxImage shot(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(shot.IsOk()) << path;
    std::vector<wxTextCtrl*> controls;
    CollectNumberControls(*frame->GetNotebook()->GetPage(page), controls);
    EXPECT_FALSE(controls.empty()) << name;
    const wxPoint origin = frame->GetScreenPosition();
    for (wxTextCtrl* control : controls) {
      wxRect area = control->GetScreenRect();
      area.Offset(-origin.x, -origin.y);
      if (!wxRect(shot.GetSize()).Contains(area)) continue;  // scrolled out of the page
      const wxString value = control->GetValue();
      const int drawn = ShownTextWidth(shot, area);
      const int expected = control->GetTextExtent(value).GetWidth();
      EXPECT_GE(drawn, expected - 3) << name << ": \"" << value << "\" drawn " << drawn << " of " << expected
                                     << " pixels in a field " << area.width << " wide";
    }
  }
}

}  // namespace
}  // namespace guitest
