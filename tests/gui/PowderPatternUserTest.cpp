// A user's road through the powder windows with real data: the PbSO4 X-ray
// pattern imported from its file dialog, the Cu tube chosen, a background
// imported, the PbSO4 phase added and given a narrower profile, the plot shown,
// the scale fitted, and a zoom dragged on the plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DataWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "examples/PbSO4.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXPowderPatternGraph.h"

namespace guitest {
namespace {

using Kind = ExpectedDialog::Kind;

constexpr float kRadianToDegree = 57.29578f;

// The lowest observed value in each of 20 windows, as "2theta intensity"
// lines: what a user would pick by eye for a background.
std::string WriteBackgroundFile(const Quillmar::PowderPattern& pattern, const std::string& name) {
  const std::string path = std::filesystem::absolute(name).string();
  std::ofstream out(path);
  const CrystVector<float>& obs = pattern.GetPowderPatternObs();
  const long n = obs.GetSize(), width = n / 20;
  for (long w = 0; w < 20; ++w) {
    long lowest = w * width;
    for (long i = w * width; i < std::min(n, (w + 1) * width); ++i)
      if (obs(i) < obs(lowest)) lowest = i;
    out << (pattern.Get2ThetaMin() + pattern.Get2ThetaStep() * lowest) * kRadianToDegree << " " << obs(lowest)
        << "\n";
  }
  return path;
}

TEST(PowderPatternUserTest, ImportsPbSO4AddsThePhaseAndPlotsBothCurves) {
  TestFrame frame("PbSO4 powder pattern");
  auto crystal = pbso4::MakeCrystal();
  auto pattern = std::make_unique<Quillmar::PowderPattern>();
  pattern->SetName("PbSO4 X-rays");
  auto* window = ShowModelWindow<Quillmar::WXPowderPattern>(frame, *pattern);
  ASSERT_NE(window, nullptr);

  SendMenu(*window, 96);  // "X-Ray Tube Cu Ka12"
  {
    ScriptedFileDialogs files({{"Choose a file", "*.*", false, RealDataFile("cfml_pbsox.dat")}});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_IMPORT_FULLPROF);
  }
  ASSERT_EQ(pattern->GetNbPoint(), 6001u);

  SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_BACKGROUND);
  ASSERT_EQ(pattern->GetNbPowderPatternComponent(), 1);
  auto* backgroundWindow = dynamic_cast<Quillmar::WXPowderPatternBackground*>(
      Quillmar::AsWXWindow(pattern->GetPowderPatternComponent(0).WXGet()));
  ASSERT_NE(backgroundWindow, nullptr);
  {
    ScriptedFileDialogs files({{"Choose background file with 2Theta Ibackgd", "*.*", false,
                                WriteBackgroundFile(*pattern, "pbso4.bgr")}});
    SendMenu(*backgroundWindow, Quillmar::ID_POWDERBACKGROUND_MENU_IMPORT);
  }
  ASSERT_EQ(pattern->GetPowderPatternComponent(0).GetNbPar(), 20);

  {
    ScriptedDialogs dialogs({{.kind = Kind::kSingleChoice, .caption = "Choose", .message = "Choose a Crystal Structure:",
                              .selection = static_cast<int>(Quillmar::gCrystalRegistry->Find(*crystal))}});
    SendMenu(*window, Quillmar::ID_POWDER_MENU_ADD_CRYSTPHASE);
  }
  ASSERT_EQ(pattern->GetNbPowderPatternComponent(), 2);
  auto& phase = dynamic_cast<Quillmar::PowderPatternDiffraction&>(pattern->GetPowderPatternComponent(1));
  EXPECT_EQ(&phase.GetCrystal(), crystal.get());
  auto* phaseWindow = dynamic_cast<Quillmar::WXPowderPatternDiffraction*>(Quillmar::AsWXWindow(phase.WXGet()));
  ASSERT_NE(phaseWindow, nullptr);
  // A laboratory instrument: peaks about 0.1 degree wide.
  Quillmar::WXField* width = FindFieldLabelled(*phaseWindow, "W:");
  ASSERT_NE(width, nullptr);
  TypeInto(*width, "0.01");
  SaveScreenshot(frame.Frame(), "pbso4_powder_window");

  SendMenu(*window, Quillmar::ID_POWDER_MENU_GRAPH);  // commits the typed width first
  Quillmar::WXPowderPatternGraph* graph = window->GetGraph();
  ASSERT_NE(graph, nullptr);
  EXPECT_NEAR(phase.Fwhm(0.2f) * kRadianToDegree, 0.1, 0.02);
  SendMenu(*window, Quillmar::ID_POWDER_MENU_FITSCALE_R);
  const float r = pattern->R();
  std::cout << "PbSO4 with the known structure, scale fitted: R = " << r << std::endl;
  // The known structure with its CIF values, unrefined (no zero shift, one
  // Biso, no absorption): far below the 1 of an unrelated model.
  EXPECT_LT(r, 0.6f);
  EXPECT_EQ(graph->GetLastShownPoint(), 6000);
  EXPECT_FLOAT_EQ(graph->Get2ThetaMin(), 10);
  EXPECT_NEAR(graph->Get2ThetaMax(), 160, 1e-3);
  const CrystVector<float>& calc = pattern->GetPowderPatternCalc();
  EXPECT_GT(calc.Max(), 0.5f * pattern->GetPowderPatternObs().Max());

  graph->GetFrame()->SetSize(900, 500);
  ProcessEvents();
  SaveScreenshot(*graph->GetFrame(), "pbso4_powder_plot");

  // Zoom on the strongest peaks by a left-button drag, as the mouse would.
  const wxSize size = graph->GetSize();
  const auto x = [&](float tth) {
    return static_cast<int>((tth - graph->Get2ThetaMin()) * (size.x - 50) /
                            (graph->Get2ThetaMax() - graph->Get2ThetaMin()) + 50);
  };
  const auto mouse = [&](wxEventType type, int px, int py, bool left) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(px, py));
    event.SetLeftDown(left);
    event.SetEventObject(graph);
    graph->ProcessWindowEvent(event);
  };
  mouse(wxEVT_LEFT_DOWN, x(25), 55, true);
  mouse(wxEVT_MOTION, x(25), 55, true);
  mouse(wxEVT_MOTION, x(33), size.y - 51, true);
  mouse(wxEVT_LEFT_UP, x(33), size.y - 51, false);
  EXPECT_NEAR(graph->Get2ThetaMin(), 25, 0.3);
  EXPECT_NEAR(graph->Get2ThetaMax(), 33, 0.3);
  ProcessEvents();
  SaveScreenshot(*graph->GetFrame(), "pbso4_powder_plot_zoomed");

  pattern.reset();
}

}  // namespace
}  // namespace guitest
