// Closing the main window while a run goes on: the run ends before any window
// under the main window dies, and nothing of the run reaches a dead window.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>

#include "GuiTestSupport.h"
#include "RunTestSupport.h"
#include "gui/WXCrystMainFrame.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXMonteCarloObj.h"
#include "optim/MonteCarloObj.h"

namespace guitest {
namespace {

TEST(MainWindowRunTest, ClosingTheMainWindowDuringARunEndsTheRunBeforeTheWindowsGo) {
  Quillmar::WXCrystMainFrame* frame = nullptr;
  {
    ExpectedDialog about;
    about.caption = "About Sarvel";
    about.message = Quillmar::kAboutText;
    ScriptedDialogs dialogs({about});
    frame = new Quillmar::WXCrystMainFrame(Quillmar::kProgramTitle, wxPoint(50, 50), wxSize(550, 400));
  }
  // Made after the main window: each gets its window on its page at once.
  PowderProblem problem;
  Quillmar::MonteCarloObj optimizer("closing");
  optimizer.AddRefinableObj(*problem.crystal);
  optimizer.AddCostFunction(*problem.pattern, 1, 1);
  auto* window = dynamic_cast<Quillmar::WXMonteCarloObj*>(Quillmar::AsWXWindow(optimizer.WXGet()));
  ASSERT_NE(window, nullptr);
  wxWindow* crystalWindow = Quillmar::AsWXWindow(problem.crystal->WXGet());
  ASSERT_NE(crystalWindow, nullptr);
  ProcessEvents();

  testing::internal::CaptureStdout();
  SendMenu(*window, Quillmar::ID_GLOBOPT_MENU_OPT_RUN);
  ASSERT_TRUE(PumpUntil([&] { return optimizer.IsOptimizing() && !crystalWindow->IsEnabled(); }, 60));
  SaveScreenshot(*frame, "main-window-running");
  frame->Close(true);
  // The run has ended before the close returned; the windows go at idle time.
  EXPECT_FALSE(optimizer.IsOptimizing());
  EXPECT_EQ(Quillmar::FindOptimizationRun(optimizer), nullptr);
  ASSERT_TRUE(PumpUntil(
      [&] {
        wxTheApp->ProcessIdle();
        return Quillmar::GetMainFrame() == nullptr && optimizer.WXGet() == nullptr;
      },
      30));
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("\nExiting refinement thread \n\n"), std::string::npos);
  EXPECT_EQ(optimizer.WXGet(), nullptr);
  EXPECT_EQ(problem.crystal->WXGet(), nullptr);
  EXPECT_EQ(problem.pattern->WXGet(), nullptr);
  // The model lives on without windows: another run works.
  long nbTrial = 300;
  optimizer.Optimize(nbTrial, true);
  EXPECT_EQ(nbTrial, 0);
}

}  // namespace
}  // namespace guitest
