// The 3-D crystal view in a real X server with software OpenGL: what the first
// paint shows, zoom and rotation, the display-limit dialogs, and rebuilds asked
// from another thread while the view is open, closing, or busy.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "gui/CrystalDisplayList.h"
#include "gui/WXFieldPar.h"
#include "gui/Trackball.h"
#include "gui/WXGLCrystalCanvas.h"
#include "refinable/QuillmarException.h"

namespace guitest {
namespace {

using namespace Quillmar;
using Clock = std::chrono::steady_clock;

constexpr float kRightAngle = static_cast<float>(M_PI / 2);

// An atom whose drawing fails, as a scatterer left in a bad state would.
class AtomThatCannotBeDrawn : public Atom {
 public:
  using Atom::Atom;
  void DrawIntoDisplayList(bool, float, float, float, float, float, float, bool) const override {
    throw QuillmarException("AtomThatCannotBeDrawn::DrawIntoDisplayList(): cannot draw");
  }
};

// A pixel counts as lit when at least one channel is over 40 of 255: (41, 0, 0) is lit, (40, 40,
// 40) is dark. The counts and corner checks below rest on this threshold.
bool IsLit(const wxImage& image, int x, int y) {
  return image.GetRed(x, y) > 40 || image.GetGreen(x, y) > 40 || image.GetBlue(x, y) > 40;
}

long CountLit(const wxImage& image) {
  long lit = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) lit += IsLit(image, x, y);
  return lit;
}

// Compares lit against dark, not colours: a pixel that goes from red to blue is no difference, one
// that goes from black to red is.
long CountDifferent(const wxImage& a, const wxImage& b) {
  if (a.GetSize() != b.GetSize()) return -1;
  long different = 0;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x) different += IsLit(a, x, y) != IsLit(b, x, y);
  return different;
}

// Nothing is drawn within 10 pixels of any corner.
void ExpectBlackCorners(const wxImage& image) {
  // ShownImage returns an invalid image when the capture fails; this check stops the helper before
  // it reads pixels. A failed ASSERT leaves the helper only, and the calling test goes on with its
  // next statement.
  ASSERT_TRUE(image.IsOk());
  const int w = image.GetWidth(), h = image.GetHeight();
  for (int dy = 0; dy < 10; ++dy)
    for (int dx = 0; dx < 10; ++dx) {
      // The four checks mirror one 10 by 10 square: in an image 400 wide, dx from 0 to 9 reads
      // columns 0 to 9 and 399 down to 390.
      ASSERT_FALSE(IsLit(image, dx, dy));
      ASSERT_FALSE(IsLit(image, w - 1 - dx, dy));
      ASSERT_FALSE(IsLit(image, dx, h - 1 - dy));
      ASSERT_FALSE(IsLit(image, w - 1 - dx, h - 1 - dy));
    }
}

// What the X server shows in the view's window, as a person sees it.
wxImage ShownImage(WXGLCrystalCanvas& view) {
  // Lets pending paints run first, so that the capture does not show an older frame.
  ProcessEvents();
  // PNG files cannot be decoded until a handler is registered. The test adds it on the first
  // capture only, and wxImage owns it from then on.
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  const std::string path = (std::filesystem::current_path() / "shown.png").string();
  const wxString command = wxString::Format("import -window 0x%lx %s", static_cast<unsigned long>(view.GetXWindow()),
                                            wxString::FromUTF8(path));
  wxArrayString output, errors;
  // wxEXEC_SYNC waits until the command has ended, and wxEXEC_NODISABLE keeps the program's
  // windows enabled meanwhile. Captures share one file name, so the picture is loaded at once,
  // before the next call overwrites it.
  if (wxExecute(command, output, errors, wxEXEC_SYNC | wxEXEC_NODISABLE) != 0) return wxImage();
  return wxImage(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

// The near and far planes of the perspective projection now loaded.
struct Planes {
  float nearPlane, farPlane;
};
Planes ProjectionPlanes(WXGLCrystalCanvas& view) {
  // The matrix is read from the current context, so the view's own must be current. EXPECT is used
  // because ASSERT cannot leave a function that returns a value.
  EXPECT_TRUE(view.MakeContextCurrent());
  GLfloat p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  // OpenGL stores the matrix by columns, with p[10] = -(f + n) / (f - n) and p[14] = -2fn / (f -
  // n), so dividing by p[10] - 1 leaves n and by p[10] + 1 leaves f. With n = 1 and f = 161, p[10]
  // is -1.0125 and p[14] is -2.0125, which gives -2.0125 / -2.0125 = 1 and -2.0125 / -0.0125 =
  // 161.
  return {p[14] / (p[10] - 1), p[14] / (p[10] + 1)};
}

// Hands the event straight to the view's handlers, past the X server, so positions far outside the
// window are possible and the handlers have run when this returns.
void SendMouse(WXGLCrystalCanvas& view, wxEventType type, int x, int y, bool left, bool middle) {
  wxMouseEvent event(type);
  event.SetPosition(wxPoint(x, y));
  event.SetLeftDown(left);
  event.SetMiddleDown(middle);
  event.SetEventObject(&view);
  view.ProcessWindowEvent(event);
}

// One press, one motion and one release. The left flag alone picks the button of the press and the
// release; the release carries both buttons up.
void Drag(WXGLCrystalCanvas& view, wxPoint from, wxPoint to, bool left, bool middle) {
  SendMouse(view, left ? wxEVT_LEFT_DOWN : wxEVT_MIDDLE_DOWN, from.x, from.y, left, middle);
  SendMouse(view, wxEVT_MOTION, to.x, to.y, left, middle);
  SendMouse(view, left ? wxEVT_LEFT_UP : wxEVT_MIDDLE_UP, to.x, to.y, false, false);
}

// One key as the user presses it, with the modifiers held.
struct Keystroke {
  const char* name;
  int key;
  int modifiers;
};
// '+' is Shift with '=' on a US keyboard: GTK reports the key '=' and types '+'.
constexpr Keystroke kPlus{"Shift+=", '=', wxMOD_SHIFT};
constexpr Keystroke kMinus{"-", '-', wxMOD_NONE};

void PressKey(WXGLCrystalCanvas& view, const Keystroke& keystroke) {
  ASSERT_TRUE(TypeKey(view, keystroke.key, keystroke.modifiers)) << "the view never got the focus";
}
void PressKey(WXGLCrystalCanvas& view, char letterOrDigit) { PressKey(view, {"", letterOrDigit, wxMOD_NONE}); }

// Pumps events until the condition holds or the time is up.
template <class Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  // The condition is tested before the clock, so one that already holds succeeds without pumping,
  // and one that comes true during the last pump counts even if the limit has just passed.
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    // Takes the events queued in the application, then lets the toolkit's own run. A worker's
    // request gets its answer here while a test waits.
    wxTheApp->ProcessPendingEvents();
    wxYield();
    // The pause leaves time to worker threads and keeps the loop from spinning.
    wxMilliSleep(5);
  }
  return true;
}

// A 10 Angstrom cubic cell with two iron atoms, and the display list its
// window would own; the view is opened as "3D Display" does.
class CrystalView : public ::testing::Test {
 protected:
  CrystalView() : crystal(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P1") {
    crystal.SetName("Test crystal");
    iron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
    crystal.AddScatteringPower(iron);
    crystal.AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "Fe1", iron));
    crystal.AddScatterer(new Atom(0.2f, 0.3f, 0.7f, "Fe2", iron));
    frame.ShowAll();
  }
  ~CrystalView() override {
    // The display list goes while the crystal and the frame still exist. Member destruction would
    // keep that order too, but would process no events in between, and destroyed windows may have
    // some left.
    displayList.reset();
    ProcessEvents();
  }

  void OpenView() {
    // CloseView leaves the list in place, so a view opened again uses the same object and its
    // compilation count runs on. A new list is made only at the first call or after a reset.
    if (!displayList) displayList = std::make_unique<CrystalDisplayList>(crystal);
    // OpenView refuses while a view is open, so a test that loops over cases must close the view
    // before it calls this again.
    ASSERT_TRUE(displayList->OpenView(&frame.Frame(), crystal.GetName()));
    // The rebuild is asked before the wait for a frame, so the view has painted at least once when
    // a test goes on to read its picture or GL state.
    displayList->Rebuild(false, DisplayLimits());
    ASSERT_TRUE(PumpUntil([this] { return View().GetNbFramesDrawn() > 0; })) << "the view was never painted";
  }
  // GetView() is null when no view is open: call this only between OpenView and the closing of the
  // view.
  WXGLCrystalCanvas& View() { return *displayList->GetView(); }
  // Asks the view to render its scene into an image, whereas ShownImage reads back what the X
  // server holds.
  wxImage Picture() { return View().RenderToImage(); }

  // Declared first and so destroyed last, after the display list and the crystal that use its
  // windows.
  TestFrame frame;
  Crystal crystal;
  ScatteringPowerAtom* iron;
  std::unique_ptr<CrystalDisplayList> displayList;
};

TEST_F(CrystalView, TheFirstPaintShowsTheCellAndItsLabelsOnBlack) {
  OpenView();
  EXPECT_TRUE(View().IsSetUp());
  EXPECT_EQ(View().GetParent()->GetLabel(), "Test crystal");
  EXPECT_EQ(View().GetParent()->GetSize(), wxSize(400, 400));
  const wxImage shown = ShownImage(View());
  ExpectBlackCorners(shown);
  EXPECT_GT(CountLit(shown), 500);
  SaveScreenshot(*View().GetParent(), "crystal-view-first-paint");

  // The labels are those the program's start-up installs: the same scene
  // without them has fewer lit pixels.
  const AxisLabelDrawer labelsOfTheProgram = GetAxisLabelDrawer();
  // With no drawer installed, the two pictures compared below would both lack labels and the count
  // would prove nothing.
  ASSERT_NE(labelsOfTheProgram, nullptr) << "the program's start-up installs no axis labels";
  // The drawer is global, so it must be put back for the tests that follow. No ASSERT stands
  // between here and that call, as a failing one would leave the test without restoring it.
  SetAxisLabelDrawer(nullptr);
  displayList->RebuildWithViewLimits();
  const long withoutLabels = CountLit(Picture());
  SetAxisLabelDrawer(labelsOfTheProgram);
  // The labels are part of what a rebuild compiles, so changing the drawer shows only after
  // another one.
  displayList->RebuildWithViewLimits();
  EXPECT_GT(CountLit(shown), withoutLabels + 30);
  // The X server's copy of the frame matches the frame drawn, but for the
  // odd pixel at the threshold.
  EXPECT_LT(CountDifferent(Picture(), shown), CountLit(shown) / 10);
}

// GL calls reach no window until it is on screen: a rebuild asked meanwhile is
// compiled at the next paint.
TEST_F(CrystalView, ARebuildAskedWhileTheViewIsOffScreenIsDrawnAtItsNextPaint) {
  OpenView();
  const wxImage before = ShownImage(View());
  View().GetParent()->Hide();
  ProcessEvents();
  crystal.AddScatterer(new Atom(0.8f, 0.8f, 0.5f, "Fe3", iron));
  displayList->RebuildWithViewLimits();
  // Read after the rebuild request and before Show(), so that a higher count can only come from a
  // paint that follows the request.
  const unsigned long frames = View().GetNbFramesDrawn();
  View().GetParent()->Show();
  ASSERT_TRUE(PumpUntil([&] { return View().GetNbFramesDrawn() > frames; }));
  EXPECT_GT(CountLit(ShownImage(View())), CountLit(before) + 50) << "the new atom is not shown";
}

TEST_F(CrystalView, KeysAndDragsRotateAndZoomThePicture) {
  OpenView();
  const wxImage start = Picture();
  PressKey(View(), 'r');
  const wxImage turned = Picture();
  EXPECT_GT(CountDifferent(start, turned), 100);
  ExpectBlackCorners(turned);

  PressKey(View(), kPlus);
  // One step nearer multiplies the distance by 0.95: 60 becomes 57.
  EXPECT_FLOAT_EQ(View().GetDistance(), 60 * 0.95f);
  const wxImage nearer = Picture();
  EXPECT_GT(CountLit(nearer), CountLit(turned));

  Drag(View(), {200, 200}, {260, 200}, true, false);
  EXPECT_GT(CountDifferent(nearer, Picture()), 100);

  const float distance = View().GetDistance(), fieldOfView = View().GetFieldOfView();
  // The drag moves along both axes because the test wants both the distance and the field of view
  // to change.
  Drag(View(), {200, 200}, {180, 160}, false, true);
  EXPECT_NE(View().GetDistance(), distance);
  EXPECT_NE(View().GetFieldOfView(), fieldOfView);

  // A press and a motion to the same place turn nothing.
  float before[4];
  // The four values are copied, not the pointer, so that the drag cannot change what they are
  // compared with.
  std::copy_n(View().GetOrientation(), 4, before);
  Drag(View(), {123, 45}, {123, 45}, true, false);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(View().GetOrientation()[i], before[i]);
  SaveScreenshot(*View().GetParent(), "crystal-view-turned");
}

struct ZoomKeyCase {
  Keystroke keystroke;
  // A factor of 1 stands for a key that must not zoom.
  float distanceFactor;
};

// Each key the user reaches '+' or '-' with zooms one step, as in other GTK
// programs; a key that is delivered as a key-down and then as a character
// acts once.
TEST_F(CrystalView, EveryPlusAndMinusKeyZoomsOneStep) {
  const ZoomKeyCase cases[] = {
      {kPlus, 0.95f},
      {{"keypad +", WXK_NUMPAD_ADD, wxMOD_NONE}, 0.95f},
      {kMinus, 1.05f},
      {{"keypad -", WXK_NUMPAD_SUBTRACT, wxMOD_NONE}, 1.05f},
      {{"= alone", '=', wxMOD_NONE}, 1},
      {{"Shift+- (underscore)", '-', wxMOD_SHIFT}, 1},
  };
  for (const ZoomKeyCase& c : cases) {
    OpenView();
    PressKey(View(), c.keystroke);
    // One step gives 57 or 63. A key that acted twice, as key-down and as character, would give 60
    // * 0.95 * 0.95 = 54.15 and fail.
    EXPECT_FLOAT_EQ(View().GetDistance(), 60 * c.distanceFactor) << c.keystroke.name;
    // A new view starts at 60 again, so the steps of one case do not add to the next.
    displayList->CloseView();
    ProcessEvents();
  }
}

struct TurnKeyCase {
  Keystroke keystroke;
  float endX, endY;  // the trackball end point of one step from the centre
};

TEST_F(CrystalView, EveryTurnKeyTurnsOneStep) {
  const TurnKeyCase cases[] = {
      {{"r", 'R', wxMOD_NONE}, 0, 0.05f},      {{"Shift+r", 'R', wxMOD_SHIFT}, 0, 0.05f},
      {{"8", '8', wxMOD_NONE}, 0, 0.05f},      {{"c", 'C', wxMOD_NONE}, 0, -0.05f},
      {{"2", '2', wxMOD_NONE}, 0, -0.05f},     {{"f", 'F', wxMOD_NONE}, 0.05f, 0},
      {{"6", '6', wxMOD_NONE}, 0.05f, 0},      {{"d", 'D', wxMOD_NONE}, -0.05f, 0},
      {{"4", '4', wxMOD_NONE}, -0.05f, 0},
  };
  for (const TurnKeyCase& c : cases) {
    OpenView();
    float expected[4];
    // A new view has the identity orientation (0, 0, 0, 1), so after one step its orientation is
    // the quaternion of that step alone and can be compared part by part.
    TrackballSpin(expected, 0, 0, c.endX, c.endY);
    PressKey(View(), c.keystroke);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(View().GetOrientation()[i], expected[i], 1e-6f) << c.keystroke.name;
    EXPECT_FLOAT_EQ(View().GetDistance(), 60) << c.keystroke.name;
    displayList->CloseView();
    ProcessEvents();
  }
}

TEST_F(CrystalView, FieldOfViewAndDistanceStayInRangeWhateverTheMouseDoes) {
  OpenView();
  // The ends lie far outside the window, just past its edges and inside it. The view stays open
  // for all three rounds, so the 24 drags add up and push the values towards their limits.
  const wxPoint ends[] = {{-100000, 200}, {100000, 200}, {200, -100000}, {200, 100000},
                          {599, 0},       {-400, -400},  {0, 399},       {1, 1}};
  for (int round = 0; round < 3; ++round)
    for (const wxPoint& end : ends) {
      Drag(View(), {200, 200}, end, false, true);
      const float fieldOfView = View().GetFieldOfView(), distance = View().GetDistance();
      ASSERT_GT(fieldOfView, kMinFieldOfView) << end.x << "," << end.y;
      ASSERT_LT(fieldOfView, kMaxFieldOfView) << end.x << "," << end.y;
      ASSERT_TRUE(std::isfinite(distance) && distance > 0) << end.x << "," << end.y;
      // The projection is read back from OpenGL after each drag, because a range kept in the
      // view's own numbers does not prove that usable planes were loaded.
      const Planes planes = ProjectionPlanes(View());
      ASSERT_TRUE(std::isfinite(planes.nearPlane) && planes.nearPlane > 0);
      ASSERT_GT(planes.farPlane, planes.nearPlane);
    }
}

TEST_F(CrystalView, ZoomingPastOneHundredMovesTheNearPlaneAndAResizeRestoresIt) {
  OpenView();
  while (View().GetDistance() <= 100) PressKey(View(), kMinus);
  // Eleven steps of 5 % take 60 to about 102.6, the first distance over 100. The near plane is
  // then expected at 2.6 and the far one at 202.6, each within 1.0.
  float d = View().GetDistance();
  Planes planes = ProjectionPlanes(View());
  EXPECT_NEAR(planes.nearPlane, d - 100, 1e-2f * d);
  EXPECT_NEAR(planes.farPlane, d + 100, 1e-2f * d);

  while (View().GetDistance() > 100) PressKey(View(), kPlus);
  // One step back gives about 97.5, so the near plane is at 1 again and the far one at 197.5.
  d = View().GetDistance();
  planes = ProjectionPlanes(View());
  EXPECT_NEAR(planes.nearPlane, 1, 1e-3f);
  EXPECT_NEAR(planes.farPlane, d + 100, 1e-2f * d);

  // The size is unchanged; the event alone makes the view load its projection anew, now with the
  // far plane at twice the distance: 195.0 instead of 197.5. The tolerance of about 0.97 tells the
  // two apart.
  wxSizeEvent resize(View().GetSize());
  View().ProcessWindowEvent(resize);
  planes = ProjectionPlanes(View());
  EXPECT_NEAR(planes.nearPlane, 1, 1e-3f);
  EXPECT_NEAR(planes.farPlane, 2 * d, 1e-2f * d);
}

// LimitDialog("x", true, "1.100000", "2") expects a text entry titled "x max" that asks "Enter the
// maximum x value (reduced coords)" and already shows 1.100000, then answers it with 2 and OK.
ExpectedDialog LimitDialog(const std::string& axis, bool maximum, const std::string& shown,
                           const std::string& typed, int answer = wxID_OK) {
  ExpectedDialog dialog;
  dialog.kind = ExpectedDialog::Kind::kTextEntry;
  dialog.caption = axis + (maximum ? " max" : " min");
  dialog.message = "Enter the " + std::string(maximum ? "maximum " : "minimum ") + axis + " value (reduced coords)";
  dialog.defaultText = shown;
  dialog.textAnswer = typed;
  dialog.answer = answer;
  return dialog;
}

// Kind and answer stay at the defaults of ExpectedDialog.
ExpectedDialog MessageBox(const std::string& caption, const std::string& message) {
  ExpectedDialog box;
  box.caption = caption;
  box.message = message;
  return box;
}

TEST_F(CrystalView, DisplayLimitsAreAskedInPairsAndKeptOnlyWhenAllAreValid) {
  // The default limits as the prompts show them, with six decimals; the texts must match exactly.
  const std::string low = "-0.100000", high = "1.100000";
  struct Case {
    const char* what;
    std::vector<ExpectedDialog> dialogs;
    bool changed;
    DisplayLimits expected;
  };
  const DisplayLimits unchanged;
  // Each pair is checked as soon as its maximum is given: equal x limits end the sequence before y
  // is asked. A bad z pair or a cancel also drops the valid pairs entered before it, and a cancel
  // brings no message. In the last case "abc" reads as 0, "0.75xyz" as 0.75 and "1e0" as 1.
  const Case cases[] = {
      {"all valid",
       {LimitDialog("x", false, low, "0"), LimitDialog("x", true, high, "2"), LimitDialog("y", false, low, "-0.5"),
        LimitDialog("y", true, high, "1.5"), LimitDialog("z", false, low, "0.2"), LimitDialog("z", true, high, "0.8")},
       true,
       {0, 2, -0.5f, 1.5f, 0.2f, 0.8f}},
      {"x max equal to x min",
       {LimitDialog("x", false, low, "0.3"), LimitDialog("x", true, high, "0.3"),
        MessageBox("Whooops", "max <= min !!!")},
       false,
       unchanged},
      {"z max below z min",
       {LimitDialog("x", false, low, "0"), LimitDialog("x", true, high, "1"), LimitDialog("y", false, low, "0"),
        LimitDialog("y", true, high, "1"), LimitDialog("z", false, low, "0.5"), LimitDialog("z", true, high, "0.4"),
        MessageBox("Whooops", "max <= min !!!")},
       false,
       unchanged},
      {"cancel at y max",
       {LimitDialog("x", false, low, "0"), LimitDialog("x", true, high, "1"), LimitDialog("y", false, low, "0"),
        LimitDialog("y", true, high, "1", wxID_CANCEL)},
       false,
       unchanged},
      {"texts read by their leading number",
       {LimitDialog("x", false, low, "abc"), LimitDialog("x", true, high, "0.75xyz"),
        LimitDialog("y", false, low, " -1"), LimitDialog("y", true, high, "1e0"), LimitDialog("z", false, low, "0"),
        LimitDialog("z", true, high, "1")},
       true,
       {0, 0.75f, -1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    // A new view has the default limits, which is why each case can expect the same two texts in
    // its prompts, even after a case that changed them.
    OpenView();
    const unsigned long compilations = displayList->GetNbCompilations();
    {
      ScriptedDialogs dialogs(c.dialogs);
      SendMenu(View(), ID_GLCRYSTAL_MENU_CHANGELIMITS);
    }
    EXPECT_TRUE(View().GetDisplayLimits() == c.expected) << c.what;
    // Accepted limits cost exactly one compilation, refused ones none.
    EXPECT_EQ(displayList->GetNbCompilations(), compilations + (c.changed ? 1 : 0)) << c.what;
    displayList->CloseView();
    ProcessEvents();
  }
}

TEST_F(CrystalView, AViewOpenedAgainStartsFromTheDefaultsAndOnlyOneIsOpenAtATime) {
  OpenView();
  // The refused call leaves the first view open, and the keys below go to it.
  EXPECT_FALSE(displayList->OpenView(&frame.Frame(), "second"));
  PressKey(View(), kPlus);
  PressKey(View(), 'f');
  displayList->CloseView();
  ProcessEvents();
  EXPECT_EQ(displayList->GetView(), nullptr);
  OpenView();
  EXPECT_FLOAT_EQ(View().GetDistance(), 60);
  EXPECT_FLOAT_EQ(View().GetFieldOfView(), 15);
  EXPECT_TRUE(View().GetDisplayLimits() == DisplayLimits());
  // The fourth part of the quaternion is exactly 1 only for the identity, so the turn made in the
  // first view is gone.
  EXPECT_EQ(View().GetOrientation()[3], 1);
  ExpectBlackCorners(ShownImage(View()));
  EXPECT_GT(CountLit(ShownImage(View())), 500);
  displayList->SetViewTitle("Renamed");
  EXPECT_EQ(View().GetParent()->GetLabel(), "Renamed");
}

TEST_F(CrystalView, TheUserClosingTheFrameLetsTheOwnerOpenANewView) {
  OpenView();
  // The argument forces the close, so no handler can veto it. The toolkit destroys a closed frame
  // later, from its event loop, hence the call that follows.
  View().GetParent()->Close(true);
  ProcessEvents();
  EXPECT_EQ(displayList->GetView(), nullptr);
  displayList->RebuildWithViewLimits();  // no view: nothing to draw into
  OpenView();
}

TEST_F(CrystalView, DuringARunUpdateOnlyReplaysAndNewLimitsAreRefused) {
  OpenView();
  const unsigned long compilations = displayList->GetNbCompilations();
  crystal.BeginOptimization();
  SendMenu(View(), ID_GLCRYSTAL_MENU_UPDATE);
  EXPECT_EQ(displayList->GetNbCompilations(), compilations);
  {
    // The script holds the message box alone: no limit may be asked during a run.
    ScriptedDialogs dialogs(
        {MessageBox("Huh ?", "The display limits cannot be changed while the crystal is being optimized")});
    SendMenu(View(), ID_GLCRYSTAL_MENU_CHANGELIMITS);
  }
  EXPECT_TRUE(View().GetDisplayLimits() == DisplayLimits());
  crystal.EndOptimization();
  SendMenu(View(), ID_GLCRYSTAL_MENU_UPDATE);
  // Exactly one more: the update asked during the run was not kept for later.
  EXPECT_EQ(displayList->GetNbCompilations(), compilations + 1);
}

TEST_F(CrystalView, AnErrorWhileDrawingEndsTheListAndReleasesTheBusyFlag) {
  OpenView();
  // Added once the view is open, so that the first rebuild succeeds and the failure comes from the
  // menu command.
  crystal.AddScatterer(new AtomThatCannotBeDrawn(0.1f, 0.1f, 0.1f, "Bad", iron));
  {
    ScriptedDialogs dialogs({MessageBox("Error", "The operation failed: the message is printed in the console.")});
    SendMenu(View(), ID_GLCRYSTAL_MENU_UPDATE);
  }
  EXPECT_FALSE(displayList->IsDisplayListBusy());
  ASSERT_TRUE(View().MakeContextCurrent());
  // Starts at -1 so that a query that writes nothing cannot pass for 0, which is what OpenGL
  // reports when no list is being compiled.
  GLint compiling = -1;
  glGetIntegerv(GL_LIST_INDEX, &compiling);
  EXPECT_EQ(compiling, 0) << "a display list is still being compiled";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The view goes on painting.
  const unsigned long frames = View().GetNbFramesDrawn();
  View().Refresh(false);
  EXPECT_TRUE(PumpUntil([&] { return View().GetNbFramesDrawn() > frames; }));
}

// ---- rebuilds asked from another thread ----------------------------------

TEST_F(CrystalView, AWorkersRebuildIsDoneByTheGuiThreadWhileTheWorkerWaits) {
  OpenView();
  // The timeout is far above the 10 seconds checked below, so a worker that returns in time was
  // answered and did not just give up.
  displayList->SetWorkerWaitTimeout(std::chrono::seconds(30));
  const unsigned long compilations = displayList->GetNbCompilations();
  std::atomic<bool> returned = false;
  const auto start = Clock::now();
  std::thread worker([&] {
    displayList->RebuildWithViewLimits();
    returned = true;
  });
  // The request is served on this thread, so it has to pump events; a plain join would leave the
  // worker waiting until its timeout.
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(displayList->GetNbCompilations(), compilations + 1);
}

TEST_F(CrystalView, AWaitingWorkerIsReleasedWhenTheViewCloses) {
  for (const bool byOwner : {true, false}) {
    OpenView();
    // Set in each round, because the first one destroys the list and OpenView makes another.
    displayList->SetWorkerWaitTimeout(std::chrono::seconds(30));
    const unsigned long compilations = displayList->GetNbCompilations();
    std::atomic<bool> returned = false;
    std::thread worker([&] {
      displayList->RebuildWithViewLimits();
      returned = true;
    });
    while (!displayList->IsWorkerWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above only sleeps: processing events there would answer the request, and no worker
    // would be left waiting when the view closes.
    const auto closed = Clock::now();
    if (byOwner) {
      displayList.reset();  // the crystal's window dies with its view open
    } else {
      delete View().GetParent();  // the toolkit destroys the frame
    }
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_LT(Clock::now() - closed, std::chrono::seconds(5)) << (byOwner ? "owner" : "frame");
    ProcessEvents();  // the request left in the queue goes nowhere
    // Null after the round in which the owner went.
    if (displayList) {
      EXPECT_EQ(displayList->GetNbCompilations(), compilations);
    }
  }
}

// Many requests in a row, the view closing somewhere among them: every one
// returns soon after.
TEST_F(CrystalView, AWorkerAskingAgainAndAgainWhileTheViewClosesNeverHangs) {
  // With 0 the view may close before the first request is made; with 3 or 20 it closes among them.
  for (const int closeAfter : {0, 3, 20}) {
    OpenView();
    displayList->SetWorkerWaitTimeout(std::chrono::seconds(30));
    std::atomic<int> nbReturned = 0;
    std::thread worker([&] {
      for (int i = 0; i < 50; ++i) {
        displayList->RebuildWithViewLimits();
        ++nbReturned;
      }
    });
    EXPECT_TRUE(PumpUntil([&] { return nbReturned >= closeAfter; }));
    const auto closed = Clock::now();
    displayList->CloseView();
    // The join blocks this thread, so no event is processed from here on: the remaining requests
    // must return without its help.
    worker.join();
    EXPECT_EQ(nbReturned, 50);
    EXPECT_LT(Clock::now() - closed, std::chrono::seconds(5));
    ProcessEvents();
  }
}

TEST_F(CrystalView, AWorkerThatStoppedWaitingIsNotAnsweredByARebuild) {
  OpenView();
  displayList->SetWorkerWaitTimeout(std::chrono::milliseconds(50));
  const unsigned long compilations = displayList->GetNbCompilations();
  std::thread worker([&] { displayList->RebuildWithViewLimits(); });
  worker.join();  // no event is processed meanwhile: the wait times out
  EXPECT_FALSE(displayList->IsWorkerWaiting());
  // The request that timed out may still be queued; processing it now must not compile anything.
  ProcessEvents();
  EXPECT_EQ(displayList->GetNbCompilations(), compilations);
}

// Asks for a rebuild from another thread, as a run's refresh does, and pumps
// the GUI thread's events until that thread is done.
void RebuildFromWorker(CrystalDisplayList& displayList) {
  std::atomic<bool> returned = false;
  std::thread worker([&] {
    displayList.RebuildWithViewLimits();
    returned = true;
  });
  // EXPECT and not ASSERT, since the thread must be joined on failure too: it uses the local flag,
  // and destroying a joinable thread ends the program.
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
}

TEST_F(CrystalView, DuringARunTheWorkersRebuildsAreSpacedAndTheEndOfTheRunIsShown) {
  OpenView();
  // Much longer than the test takes, so the second request always comes too soon.
  displayList->SetWorkerRebuildInterval(std::chrono::seconds(30));
  const unsigned long compilations = displayList->GetNbCompilations();
  crystal.BeginOptimization();
  RebuildFromWorker(*displayList);
  EXPECT_EQ(displayList->GetNbCompilations(), compilations + 1);
  RebuildFromWorker(*displayList);  // too soon after the last: skipped
  EXPECT_EQ(displayList->GetNbCompilations(), compilations + 1);
  crystal.EndOptimization();
  // The 30 seconds have not passed, yet this one is compiled: the spacing holds only during a run,
  // so the final state is not lost.
  RebuildFromWorker(*displayList);
  EXPECT_EQ(displayList->GetNbCompilations(), compilations + 2);
}

TEST_F(CrystalView, OnlyTheGuiThreadCommitsThePendingFieldEdit) {
  OpenView();
  float value = 1;
  auto* field = new WXFieldPar<float>(frame.Page(), "v", -1, &value, 120);
  field->PushToControls();
  auto& text = *dynamic_cast<wxTextCtrl*>(field->FindWindow(ID_WXFIELD));
  // SetValue sends a text event as typing does, which makes the field the pending edit; the ASSERT
  // below confirms it.
  text.SetValue("3");
  ASSERT_EQ(GetPendingEdit(), field);
  // The rebuild itself runs on the GUI thread, but on behalf of a worker, and so must leave the
  // half-typed value alone.
  RebuildFromWorker(*displayList);
  EXPECT_FLOAT_EQ(value, 1);
  EXPECT_EQ(GetPendingEdit(), field);
  // Asked directly from the GUI thread, the same call commits the edit first.
  displayList->RebuildWithViewLimits();
  EXPECT_FLOAT_EQ(value, 3);
  EXPECT_EQ(GetPendingEdit(), nullptr);
}

}  // namespace
}  // namespace guitest
