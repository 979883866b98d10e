// The powder-pattern plot: its ticks, view, drawing, status text, zoom, the
// busy flag shared with curve updates, empty patterns, and closing it and its
// pattern window in either order.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

#include "DataWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "diffraction/PowderPattern.h"
#include "gui/PopupMenu.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternGraph.h"

namespace guitest {
namespace {

using Quillmar::PowderGraphTicks;
using Quillmar::WXPowderPattern;
using Quillmar::WXPowderPatternGraph;

// Radians per degree. The pattern and SetCurves take angles in radians, while the plot's 2theta
// getters answer in degrees, so inputs are multiplied by this and expected values are not.
constexpr float kDegree = 0.017453292519943295f;
// Pixels kept free around the plot area. It must equal the margin the plot itself uses, because
// XOf and YOf rebuild the plot's scaling from it.
constexpr int kMargin = 50;

// "r,g,b" of a pixel, for readable failures.
std::string Rgb(const wxImage& image, int x, int y) {
  return std::to_string(image.GetRed(x, y)) + "," + std::to_string(image.GetGreen(x, y)) + "," +
         std::to_string(image.GetBlue(x, y));
}
// Whether a pixel within one of (x, y) has about the colour: the toolkit may
// draw a one-pixel line across two rows, or blend its edge.
bool HasColourNear(const wxImage& image, int x, int y, const wxColour& colour) {
  // Rows above or below the image are skipped, so a curve along the edge can be tested too. The
  // column stays fixed, which suits the flat curves looked for here.
  for (int dy = -1; dy <= 1; ++dy) {
    const int row = y + dy;
    if (row < 0 || row >= image.GetHeight()) continue;
    if (std::abs(image.GetRed(x, row) - colour.Red()) <= 40 && std::abs(image.GetGreen(x, row) - colour.Green()) <= 40 &&
        std::abs(image.GetBlue(x, row) - colour.Blue()) <= 40)
      return true;
  }
  return false;
}
const std::string kWhite = "255,255,255", kBlack = "0,0,0";

// A straight line of n values with both ends included: Ramp(1000, 0, 900) ends at exactly 900 for
// i = 999. n must be at least 2, as one point would divide zero by zero.
CrystVector<float> Ramp(long n, float from, float to) {
  CrystVector<float> v(n);
  for (long i = 0; i < n; ++i) v(i) = from + (to - from) * static_cast<float>(i) / static_cast<float>(n - 1);
  return v;
}

struct TickCase {
  float lo, hi;
  std::vector<float> expected;
};

// The step is a tenth of the range cut down to one leading digit: 350 gives 300, 0.075 gives 0.07,
// 98.3 gives 90. Ticks are multiples of the step, starting at or below the lower end, and in these
// cases stop short of the upper end: 15 to 65 ends at 60.
TEST(PowderGraphTicksTest, StepIsOneToNineTimesAPowerOfTenAboutATenthOfTheRange) {
  const TickCase cases[] = {
      {0, 1000, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}},
      {0, 3500, {0, 300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700, 3000, 3300}},
      {0, 0.75f, {0, 0.07f, 0.14f, 0.21f, 0.28f, 0.35f, 0.42f, 0.49f, 0.56f, 0.63f, 0.70f}},
      // The first tick may lie below the range.
      {15, 65, {15, 20, 25, 30, 35, 40, 45, 50, 55, 60}},
      {17, 1000, {0, 90, 180, 270, 360, 450, 540, 630, 720, 810, 900, 990}},
  };
  for (const TickCase& c : cases) {
    const std::vector<float> ticks = PowderGraphTicks(c.lo, c.hi);
    // Fatal on a mismatch, because the loop below indexes the expected values by the position in
    // the returned ones.
    ASSERT_EQ(ticks.size(), c.expected.size()) << c.lo << " to " << c.hi;
    // The tolerance grows with the range, 0.1 for 0 to 1000 but 0.000075 for 0 to 0.75, so
    // rounding passes and a wrong step does not.
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.expected[i], 1e-4f * (c.hi - c.lo));
  }
}

TEST(PowderGraphTicksTest, UnusableRangesGiveNoTicksAndTheLoopsAlwaysEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // An empty range, a reversed one, and a NaN or an infinity at either end.
  for (const auto& [lo, hi] : {std::pair{5.0f, 5.0f}, {5.0f, 1.0f}, {nan, 1.0f}, {0.0f, nan}, {0.0f, inf}, {-inf, 0.0f}})
    EXPECT_TRUE(PowderGraphTicks(lo, hi).empty()) << lo << " to " << hi;
  // A step far below the float resolution of the values.
  EXPECT_LE(PowderGraphTicks(1.0e8f, 1.0e8f + 8.0f).size(), 64u);
  // Both ends are finite, but their difference, 6e38, exceeds the largest float and becomes
  // infinite.
  EXPECT_LE(PowderGraphTicks(-3.0e38f, 3.0e38f).size(), 64u);
}

class PowderPatternGraphTest : public ::testing::Test {
 protected:
  // Builds the whole chain each test starts from: a pattern, its window, and the plot opened
  // through the window's menu. The fatal checks keep a missing window or plot from being
  // dereferenced further on.
  void SetUp() override {
    pattern = std::make_unique<Quillmar::PowderPattern>();
    pattern->SetName("plotted");
    // 0 to 100 degrees in 1000 points, observed all 1.
    pattern->SetPowderPatternPar(0, 100.0f / 999.0f * kDegree, 1000);
    CrystVector<float> ones(1000);
    ones = 1.0f;
    pattern->SetPowderPatternObs(ones);
    window = ShowModelWindow<WXPowderPattern>(frame, *pattern);
    ASSERT_NE(window, nullptr);
    SendMenu(*window, Quillmar::ID_POWDER_MENU_GRAPH);
    graph = window->GetGraph();
    ASSERT_NE(graph, nullptr);
    ProcessEvents();
  }
  // The popup hook goes first, since a test may have installed a lambda that refers to its own
  // local variables. Deleting the pattern also closes its window and plot, and the event pass lets
  // pending deletions finish while the frame still exists.
  void TearDown() override {
    Quillmar::SetPopupMenuShower(nullptr);
    pattern.reset();
    ProcessEvents();
  }

  // A mouse event at a pixel of the plot, with the buttons held as given.
  void Mouse(wxEventType type, int x, int y, bool leftDown = false, bool rightDown = false) {
    // The event goes straight to the plot's handlers, which have run by the time this returns. The
    // real pointer is not involved, so the position may even lie outside the window.
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetLeftDown(leftDown);
    event.SetRightDown(rightDown);
    event.SetEventObject(graph);
    graph->ProcessWindowEvent(event);
  }
  // Column of a 2theta in degrees under the current view, so it has to be asked again after a
  // zoom. The lowest angle falls on the margin and the highest on the right edge: for a width of
  // 450 and 0 to 100 degrees, 50 gives 50 * 400 / 100 + 50 = 250.
  int XOf(float tth) const {
    const wxSize size = graph->GetSize();
    return static_cast<int>(std::lround((tth - graph->Get2ThetaMin()) * (size.x - kMargin) /
                                        (graph->Get2ThetaMax() - graph->Get2ThetaMin()) +
                                        kMargin));
  }
  // Row of an intensity under the current view. Rows count downwards, hence the subtraction, and
  // there is a margin above as well as below: for a height of 250 and 0 to 1000, 800 gives 250 -
  // 50 - 800 * 150 / 1000 = 80.
  int YOf(float intensity) const {
    const wxSize size = graph->GetSize();
    return static_cast<int>(std::lround(size.y - kMargin - (intensity - graph->GetIntensityMin()) *
                                                               (size.y - 2 * kMargin) /
                                                               (graph->GetIntensityMax() - graph->GetIntensityMin())));
  }
  // A complete left-button drag between two points given in plot units. The motion at the starting
  // point comes before the one to the far corner, and the last position is worked out before the
  // release can change the view.
  void Drag(float tth0, float i0, float tth1, float i1) {
    Mouse(wxEVT_LEFT_DOWN, XOf(tth0), YOf(i0), true);
    Mouse(wxEVT_MOTION, XOf(tth0), YOf(i0), true);
    Mouse(wxEVT_MOTION, XOf(tth1), YOf(i1), true);
    Mouse(wxEVT_LEFT_UP, XOf(tth1), YOf(i1), false);
  }
  std::string Status() const { return graph->GetFrame()->GetStatusBar()->GetStatusText(0).utf8_string(); }
  // The plot drawn at its window's size, as the paint handler draws it.
  wxImage Drawn() {
    const wxSize size = graph->GetSize();
    wxBitmap bitmap(size);
    {
      // The device context lives in its own block so that it lets go of the bitmap before the
      // bitmap is converted to an image.
      wxMemoryDC dc(bitmap);
      EXPECT_TRUE(graph->Draw(dc, size));
    }
    return bitmap.ConvertToImage();
  }

  // Members are destroyed in reverse order, so the pattern goes before the frame that holds its
  // window. The two raw pointers own nothing and dangle once their window is closed; tests that
  // reopen the plot ask the window for the new one.
  TestFrame frame;
  std::unique_ptr<Quillmar::PowderPattern> pattern;
  WXPowderPattern* window = nullptr;
  WXPowderPatternGraph* graph = nullptr;
};

TEST_F(PowderPatternGraphTest, OpensOneFrameOfFiveHundredByThreeHundredTitledWithThePattern) {
  EXPECT_EQ(graph->GetFrame()->GetTitle(), "plotted");
  EXPECT_EQ(graph->GetFrame()->GetSize(), wxSize(500, 300));
  EXPECT_EQ(graph->GetFrame()->GetStatusBar()->GetFieldsCount(), 2);
  EXPECT_EQ(graph->GetFrame()->GetParent(), window);
  // Asking for the graph a second time must keep the plot that is already open.
  SendMenu(*window, Quillmar::ID_POWDER_MENU_GRAPH);
  EXPECT_EQ(window->GetGraph(), graph);
  EXPECT_EQ(MenuItemLabels(graph->GetPopupMenu()), std::vector<std::string>{"&Update"});
  EXPECT_EQ(MenuItemIds(graph->GetPopupMenu()), std::vector<int>{Quillmar::ID_POWDERGRAPH_MENU_UPDATE});
  EXPECT_EQ(graph->GetPopupMenu().GetTitle(), "Crystal");
  // Renaming the pattern retitles the frame at the next refresh.
  pattern->SetName("renamed");
  window->PullFromModel();
  EXPECT_EQ(graph->GetFrame()->GetTitle(), "renamed");
}

TEST_F(PowderPatternGraphTest, ResetViewRaisesANegativeMinimumToZero) {
  // The maximum comes from the higher curve, 1000 against 900, and the minimum would be -5 if it
  // were not raised to zero. The angles run from 10 to 10 + 999 * 0.02 = 29.98 degrees.
  graph->SetCurves(Ramp(1000, 0, 1000), Ramp(1000, -5, 900), 10 * kDegree, 0.02f * kDegree);
  EXPECT_FLOAT_EQ(graph->GetIntensityMin(), 0);
  EXPECT_FLOAT_EQ(graph->GetIntensityMax(), 1000);
  EXPECT_NEAR(graph->Get2ThetaMin(), 10, 1e-4);
  EXPECT_NEAR(graph->Get2ThetaMax(), 10 + 999 * 0.02f, 1e-3);
  EXPECT_EQ(graph->GetFirstShownPoint(), 0);
  EXPECT_EQ(graph->GetLastShownPoint(), 999);
  EXPECT_EQ(PowderGraphTicks(graph->GetIntensityMin(), graph->GetIntensityMax()),
            (std::vector<float>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}));
}

TEST_F(PowderPatternGraphTest, DrawsWhiteBackgroundBlackAxesCyanObservedAndRedCalculated) {
  // Observed flat at 800, calculated flat at 200, over 0 to 1000.
  CrystVector<float> obs(500), calc(500);
  obs = 800.0f;
  calc = 200.0f;
  // The first points alone stretch the intensity range to 0 to 1000, leaving the rest of each
  // curve flat at a known row.
  obs(0) = 1000.0f, calc(0) = 0.0f;
  graph->SetCurves(obs, calc, 0, 0.1f * kDegree);
  const wxImage image = Drawn();
  const wxSize size = graph->GetSize();
  EXPECT_EQ(Rgb(image, size.x - 5, 10), kWhite);  // above the plot area
  EXPECT_EQ(Rgb(image, kMargin, size.y / 2), kBlack);                // intensity axis
  EXPECT_EQ(Rgb(image, size.x * 3 / 4, size.y - kMargin), kBlack);   // 2theta axis
  // Far enough right to miss the steep first segments, which join the points at 1000 and 0 to the
  // flat parts.
  const int middle = size.x * 2 / 3;
  EXPECT_TRUE(HasColourNear(image, middle, YOf(800), *wxCYAN)) << Rgb(image, middle, YOf(800));
  EXPECT_TRUE(HasColourNear(image, middle, YOf(200), *wxRED)) << Rgb(image, middle, YOf(200));
  // Halfway between the curves the background must show through.
  EXPECT_EQ(Rgb(image, middle, YOf(500)), kWhite);
  SaveScreenshot(*graph->GetFrame(), "powder_graph_flat_curves");
}

TEST_F(PowderPatternGraphTest, AShorterCalculatedCurveIsDrawnAsFarAsItGoes) {
  // At 0.1 degree per point the observed curve spans the full width, up to 39.9 degrees, and the
  // calculated one stops at 19.9, about half way across.
  CrystVector<float> obs(400), calc(200);
  obs = 900.0f;
  calc = 300.0f;
  obs(0) = 1000.0f, calc(0) = 0.0f;
  graph->SetCurves(obs, calc, 0, 0.1f * kDegree);
  const wxImage image = Drawn();
  const wxSize size = graph->GetSize();
  const int y = YOf(300);
  // A quarter and three quarters of the way across the plot area, about 10 and 30 degrees: one
  // well inside the shorter curve, the other well past its end.
  const int firstHalf = kMargin + (size.x - kMargin) / 4, secondHalf = kMargin + (size.x - kMargin) * 3 / 4;
  EXPECT_TRUE(HasColourNear(image, firstHalf, y, *wxRED)) << Rgb(image, firstHalf, y);
  EXPECT_FALSE(HasColourNear(image, secondHalf, y, *wxRED)) << Rgb(image, secondHalf, y);
}

TEST_F(PowderPatternGraphTest, StatusShowsTwoThetaIntensityAndPointUnderTheMouse) {
  // The simulated pattern: observed 1, nothing calculated, from 0 degrees.
  const wxSize size = graph->GetSize();
  // The corner where the axes meet stands for the lowest angle and the lowest intensity, so the
  // text can be compared exactly.
  Mouse(wxEVT_MOTION, kMargin, size.y - kMargin);
  EXPECT_EQ(Status(), "2Theta=  0.00    ,I=        0.00.   pixel=#0");
  Mouse(wxEVT_MOTION, XOf(50), size.y - kMargin);
  EXPECT_NE(Status().find("pixel=#"), std::string::npos);
  float tth = 0;
  ASSERT_EQ(std::sscanf(Status().c_str(), "2Theta=%f", &tth), 1);
  // A plot at most 450 pixels wide spreads 100 degrees so that one pixel covers 0.22 degree or
  // more; the tolerance allows for that rounding.
  EXPECT_NEAR(tth, 50, 0.3);
  // Outside the window nothing changes.
  const std::string before = Status();
  Mouse(wxEVT_MOTION, size.x + 10, 10);
  EXPECT_EQ(Status(), before);
}

TEST_F(PowderPatternGraphTest, DragZoomsOnlyBeyondThresholdsAndDoubleClickResets) {
  // Each refused drag below fails one threshold and clears the other, so the two limits are tested
  // separately.
  graph->SetCurves(Ramp(1000, 0, 1000), Ramp(1000, 0, 900), 10 * kDegree, 0.02f * kDegree);
  Drag(20, 900, 20.2f, 100);  // 0.2 degree: too narrow
  EXPECT_FLOAT_EQ(graph->Get2ThetaMin(), 10);
  Drag(20, 500, 25, 520);  // 2 % of the maximum intensity: too flat
  EXPECT_FLOAT_EQ(graph->Get2ThetaMin(), 10);
  EXPECT_FALSE(graph->IsDragging());
  // Half a degree is wide enough. The drag runs from high to low intensity, and the new view must
  // still have its minimum below its maximum.
  Drag(20, 900, 20.5f, 100);
  EXPECT_NEAR(graph->Get2ThetaMin(), 20, 0.05);
  EXPECT_NEAR(graph->Get2ThetaMax(), 20.5, 0.05);
  EXPECT_NEAR(graph->GetIntensityMin(), 100, 5);
  EXPECT_NEAR(graph->GetIntensityMax(), 900, 5);
  // The shown points: the first at or above each end.
  EXPECT_NEAR(graph->GetFirstShownPoint(), 500, 3);
  // (20.5 - 10) / 0.02 = 525. The allowance of three points, 0.06 degree, covers the rounding of
  // the mouse position to a whole pixel.
  EXPECT_NEAR(graph->GetLastShownPoint(), 525, 3);
  EXPECT_TRUE(Drawn().IsOk());
  Mouse(wxEVT_LEFT_DCLICK, 200, 100);
  EXPECT_FLOAT_EQ(graph->Get2ThetaMin(), 10);
  EXPECT_FLOAT_EQ(graph->GetIntensityMax(), 1000);
  EXPECT_EQ(graph->GetFirstShownPoint(), 0);
  EXPECT_EQ(graph->GetLastShownPoint(), 999);
}

TEST_F(PowderPatternGraphTest, WhileACurveUpdateHoldsTheLockMouseAndPaintWait) {
  graph->SetCurves(Ramp(1000, 0, 1000), Ramp(1000, 0, 900), 10 * kDegree, 0.02f * kDegree);
  Mouse(wxEVT_LEFT_DOWN, XOf(20), YOf(900), true);
  Mouse(wxEVT_MOTION, XOf(20), YOf(900), true);
  ASSERT_TRUE(graph->IsDragging());
  // The test takes the lock itself to play the part of a curve update in progress.
  ASSERT_TRUE(graph->TryLock());
  // This handler runs on the thread that holds the lock, so waiting for it here would never end.
  // The motion instead gives up and cancels the drag.
  Mouse(wxEVT_MOTION, XOf(22), YOf(100), true);
  EXPECT_FALSE(graph->IsDragging());
  wxBitmap bitmap(graph->GetSize());
  {
    wxMemoryDC dc(bitmap);
    EXPECT_FALSE(graph->Draw(dc, graph->GetSize()));
  }
  // A curve update from another thread waits for the lock.
  std::thread update([&] { graph->SetCurves(Ramp(10, 0, 5), Ramp(10, 0, 5), 0, kDegree); });
  // Gives the other thread time to reach the lock; the old curves must still be in place
  // afterwards.
  wxMilliSleep(30);
  EXPECT_EQ(graph->GetLastShownPoint(), 999);
  // The lock must be released before the join, or the two threads would wait for each other.
  graph->Unlock();
  update.join();
  EXPECT_EQ(graph->GetLastShownPoint(), 9);
  Mouse(wxEVT_LEFT_UP, XOf(3), YOf(1));
  EXPECT_EQ(graph->GetLastShownPoint(), 9);  // the cancelled drag zooms nothing
}

// Pixels of about the colour in the image.
long CountColour(const wxImage& image, const wxColour& colour) {
  long n = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      n += std::abs(image.GetRed(x, y) - colour.Red()) <= 40 && std::abs(image.GetGreen(x, y) - colour.Green()) <= 40 &&
           std::abs(image.GetBlue(x, y) - colour.Blue()) <= 40;
  return n;
}

// Both curves as the X server shows them: a cyan and a red line across the plot.
void ExpectBothCurvesShown(wxWindow& graph, const char* when) {
  wxImage shown;
  // Repainting and the screen copy take their time, so this polls for about a second before it
  // fails. A line across the plot gives more than the 300 pixels required of each colour, which
  // stray pixels would not.
  for (int wait = 0; wait < 100; ++wait) {
    shown = ScreenImage(graph);
    if (shown.IsOk() && CountColour(shown, *wxCYAN) > 300 && CountColour(shown, *wxRED) > 300) return;
    wxMilliSleep(10);
  }
  ASSERT_TRUE(shown.IsOk()) << when;
  ADD_FAILURE() << when << ": cyan " << CountColour(shown, *wxCYAN) << ", red " << CountColour(shown, *wxRED)
                << " pixels shown";
}

TEST_F(PowderPatternGraphTest, APaintThatFindsThePlotBusyIsFollowedByTheFullPicture) {
  graph->SetCurves(Ramp(1000, 0, 1000), Ramp(1000, 0, 900), 10 * kDegree, 0.02f * kDegree);
  graph->GetFrame()->Raise();
  ExpectBothCurvesShown(*graph, "before");
  ASSERT_TRUE(graph->TryLock());
  // Refresh marks the plot as needing a paint and Update carries it out at once, while the lock is
  // still held.
  graph->Refresh();
  graph->Update();
  ProcessEvents();
  // The paint gave up: what was drawn is gone.
  const wxImage whileBusy = ScreenImage(*graph);
  EXPECT_LT(CountColour(whileBusy, *wxCYAN), 50);
  graph->Unlock();
  // The test asks for no repaint after unlocking: the plot has to make up for the missed paint by
  // itself.
  ExpectBothCurvesShown(*graph, "once the plot is free");
  SaveScreenshot(*graph->GetFrame(), "powder_plot_after_a_busy_paint");
}

// As a user meets it: a window over the plot closes while the pointer moves
// over the plot, whose status text the mouse handler writes meanwhile.
TEST_F(PowderPatternGraphTest, APlotUncoveredUnderTheMovingPointerIsPaintedWhole) {
  graph->SetCurves(Ramp(1000, 0, 1000), Ramp(1000, 0, 900), 10 * kDegree, 0.02f * kDegree);
  wxFrame& plotFrame = *graph->GetFrame();
  plotFrame.Raise();
  ProcessEvents();
  wxUIActionSimulator pointer;
  const wxPoint middle = graph->ClientToScreen(wxPoint(graph->GetSize().x / 2, graph->GetSize().y / 2));
  for (int round = 0; round < 3; ++round) {
    // The dialog has the plot's exact position and size, so closing it exposes the whole plot.
    auto* cover = new wxDialog(&plotFrame, wxID_ANY, "over the plot", graph->GetScreenPosition(), graph->GetSize());
    cover->Show();
    ProcessEvents();
    pointer.MouseMove(middle);
    ProcessEvents();
    cover->Destroy();
    // Small pointer steps mixed with event handling let status text updates fall between the
    // uncovering and the paint that follows it.
    for (int step = 0; step < 10; ++step) {
      pointer.MouseMove(middle + wxPoint(step, step));
      wxTheApp->ProcessPendingEvents();
      wxYield();
    }
    ExpectBothCurvesShown(*graph, "after the cover closed");
  }
  EXPECT_EQ(Status().rfind("2Theta=", 0), 0u) << Status();
}

TEST_F(PowderPatternGraphTest, RightClickPopsUpdateWhichRecomputesOutsideARunOnly) {
  bool shown = false;
  // Stands in for the real popup, which would wait for a user's choice. It records the call in a
  // local variable, so it must not outlive the test; TearDown removes it.
  Quillmar::SetPopupMenuShower([&](wxWindow&, wxMenu& menu, const wxPoint&) {
    shown = true;
    EXPECT_EQ(menu.GetTitle(), "Crystal");
  });
  Mouse(wxEVT_RIGHT_DOWN, 200, 100, false, true);
  EXPECT_TRUE(shown);
  // A new observed pattern reaches the plot through "Update".
  CrystVector<float> obs(1000);
  obs = 7.0f;
  pattern->SetPowderPatternObs(obs);
  pattern->BeginOptimization();
  SendMenu(*graph, Quillmar::ID_POWDERGRAPH_MENU_UPDATE);
  // The plot still shows the maximum of 1 from SetUp, although the pattern already holds 7.
  EXPECT_FLOAT_EQ(graph->GetIntensityMax(), 1);  // during a run: redrawn only
  pattern->EndOptimization();
  SendMenu(*graph, Quillmar::ID_POWDERGRAPH_MENU_UPDATE);
  EXPECT_FLOAT_EQ(graph->GetIntensityMax(), 7);
}

TEST_F(PowderPatternGraphTest, AWorkersRefreshHandsTheCurvesAndTheRepaintArrivesOnTheGuiThread) {
  CrystVector<float> obs(1000);
  obs = 3.0f;
  pattern->SetPowderPatternObs(obs);
  bool repainted = false;
  graph->Bind(
      Quillmar::wxEVT_WXCRYST_REFRESH,
      [&](wxCommandEvent& event) {
        repainted = true;
        // Passes the event on, so that the plot's own handler still runs after this observer.
        event.Skip();
      },
      Quillmar::ID_POWDERGRAPH_REFRESH);
  std::thread worker([&] { window->PullFromModel(); });
  worker.join();
  // The curves are stored by the time the worker ends, but the repaint is just an event in the
  // queue. It runs when the GUI thread processes its events below.
  EXPECT_FLOAT_EQ(graph->GetIntensityMax(), 3);
  EXPECT_FALSE(repainted);
  ProcessEvents();
  EXPECT_TRUE(repainted);
}

TEST_F(PowderPatternGraphTest, DuringARunScaleFitsAreRefusedAndANewPlotWaitsForTheRun) {
  pattern->BeginOptimization();
  {
    // The expected message is set up before the command, because the dialog opens while the
    // command is being handled.
    ScriptedDialogs dialogs({{.kind = ExpectedDialog::Kind::kMessage, .caption = "Error",
                              .message = "An optimisation is running: the scale factors cannot be fitted now."}});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_FITSCALE_R);
  }
  graph->GetFrame()->Close(true);
  ProcessEvents();
  CrystVector<float> obs(1000);
  obs = 9.0f;
  pattern->SetPowderPatternObs(obs);
  SendMenu(*window, Quillmar::ID_POWDER_MENU_GRAPH);
  ASSERT_NE(window->GetGraph(), nullptr);
  // -1 as the last shown point means that the plot has no points. From here on the new plot is
  // reached through the window, as the fixture's pointer refers to the closed one.
  EXPECT_EQ(window->GetGraph()->GetLastShownPoint(), -1);  // no curves until the run hands them
  pattern->EndOptimization();
  window->PullFromModel();
  EXPECT_FLOAT_EQ(window->GetGraph()->GetIntensityMax(), 9);
}

TEST_F(PowderPatternGraphTest, ClosingThePlotClearsTheWindowsPointerAndShowGraphOpensAnother) {
  graph->GetFrame()->Close(true);
  ProcessEvents();
  EXPECT_EQ(window->GetGraph(), nullptr);
  SendMenu(*window, Quillmar::ID_POWDER_MENU_GRAPH);
  ASSERT_NE(window->GetGraph(), nullptr);
  EXPECT_NE(window->GetGraph()->GetFrame(), nullptr);
}

TEST_F(PowderPatternGraphTest, PullsOfARunWhileThePlotClosesAndOpensAgainReachOnlyAnOpenPlot) {
  // The run's thread pulls the pattern while the user closes the plot and
  // opens another: each pull finds the plot open or gone, never one going.
  pattern->BeginOptimization();
  CrystVector<float> obs(1000);
  obs = 5.0f;
  pattern->SetPowderPatternObs(obs);
  // Written by the GUI thread and read by the run's thread, hence atomic.
  std::atomic<bool> userDone{false};
  std::thread run([&] {
    // Paced as a run's refreshes are, so that the GUI thread keeps up with them.
    while (!userDone) {
      window->PullFromModel();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (int i = 0; i < 5; ++i) {
    window->GetGraph()->GetFrame()->Close(true);
    ProcessEvents();
    // The pointer must stay cleared although the other thread keeps pulling: a pull may not bring
    // a closed plot back.
    EXPECT_EQ(window->GetGraph(), nullptr);
    SendMenu(*window, Quillmar::ID_POWDER_MENU_GRAPH);
    ASSERT_NE(window->GetGraph(), nullptr);
    ProcessEvents();
  }
  // Set before the join, since the thread's loop ends on nothing else.
  userDone = true;
  run.join();
  // The last plot may have opened after the thread's final pull, so one more pull makes sure that
  // it has the curves.
  window->PullFromModel();
  ProcessEvents();
  EXPECT_FLOAT_EQ(window->GetGraph()->GetIntensityMax(), 5);
  pattern->EndOptimization();
}

TEST_F(PowderPatternGraphTest, DestroyingThePatternWithItsPlotOpenClosesBoth) {
  pattern.reset();  // the pattern deletes its window, which takes the plot along
  ProcessEvents();
  // The test is that this point is reached without a crash. TearDown's own reset then finds an
  // empty pointer and does nothing.
  SUCCEED();
}

TEST(EmptyPowderPatternGraphTest, ShowsEmptyAxesOverUnitRangesWithoutReadout) {
  TestFrame frame;
  // Declared after the frame and so destroyed before it, the same order as in the fixture.
  Quillmar::PowderPattern pattern;
  auto* window = ShowModelWindow<WXPowderPattern>(frame, pattern);
  ASSERT_NE(window, nullptr);
  SendMenu(*window, Quillmar::ID_POWDER_MENU_GRAPH);
  WXPowderPatternGraph* graph = window->GetGraph();
  ASSERT_NE(graph, nullptr);
  EXPECT_FLOAT_EQ(graph->GetIntensityMin(), 0);
  EXPECT_FLOAT_EQ(graph->GetIntensityMax(), 1);
  EXPECT_FLOAT_EQ(graph->Get2ThetaMin(), 0);
  EXPECT_FLOAT_EQ(graph->Get2ThetaMax(), 1);
  wxBitmap bitmap(graph->GetSize());
  {
    wxMemoryDC dc(bitmap);
    EXPECT_TRUE(graph->Draw(dc, graph->GetSize()));
  }
  wxMouseEvent motion(wxEVT_MOTION);
  motion.SetPosition(wxPoint(100, 100));
  graph->ProcessWindowEvent(motion);
  EXPECT_EQ(graph->GetFrame()->GetStatusBar()->GetStatusText(0), "");
  // One point: a single 2theta and a single intensity.
  CrystVector<float> one(1);
  one = 5.0f;
  // One point with a zero step would give both axes a range of zero width, by which the scaling
  // would have to divide. The view must be widened on each axis before anything is drawn.
  graph->SetCurves(one, one, 0.3f, 0.0f);
  EXPECT_GT(graph->Get2ThetaMax(), graph->Get2ThetaMin());
  EXPECT_GT(graph->GetIntensityMax(), graph->GetIntensityMin());
  {
    wxMemoryDC dc(bitmap);
    EXPECT_TRUE(graph->Draw(dc, graph->GetSize()));
  }
  SaveScreenshot(*graph->GetFrame(), "powder_graph_empty");
}

}  // namespace
}  // namespace guitest
