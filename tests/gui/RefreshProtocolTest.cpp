// The two-phase refresh: pulls from any thread, pushes on the GUI thread only;
// enabling and disabling carried to the GUI thread in order.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <thread>

#include "GuiTestSupport.h"
#include "SampleModel.h"

namespace guitest {

namespace {

class RefreshProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ShowSampleWindow(frame, sample);
    ASSERT_NE(window, nullptr);
  }

  TestFrame frame;
  Sample sample{"refreshed"};
  WXSample* window = nullptr;
};

TEST_F(RefreshProtocolTest, ARefreshFromAnotherThreadWaitsForTheGuiThread) {
  EXPECT_EQ(ShownText(*window->Field(0)), "0.250000");
  std::thread worker([this] {
    sample.mX = 0.75f;
    sample.UpdateDisplay();
  });
  worker.join();
  EXPECT_EQ(ShownText(*window->Field(0)), "0.250000") << "a control changed off the GUI thread";
  ProcessEvents();
  EXPECT_EQ(ShownText(*window->Field(0)), "0.750000");
  EXPECT_EQ(window->mNbRefreshEvent, 1);
  SaveScreenshot(frame.Frame(), "object_window");
}

TEST_F(RefreshProtocolTest, ARefreshOnTheGuiThreadShowsAtOnce) {
  sample.mX = 0.5f;
  sample.UpdateDisplay();
  EXPECT_EQ(ShownText(*window->Field(0)), "0.500000");
  ProcessEvents();
  EXPECT_EQ(window->mNbRefreshEvent, 0);
}

TEST_F(RefreshProtocolTest, TwoRefreshesPostTwoEventsAndTheSecondFindsNothingToWrite) {
  std::thread worker([this] {
    sample.mX = 0.125f;
    sample.UpdateDisplay();
    sample.UpdateDisplay();
  });
  worker.join();
  ProcessEvents();
  EXPECT_EQ(window->mNbRefreshEvent, 2);
  EXPECT_EQ(ShownText(*window->Field(0)), "0.125000");
}

TEST_F(RefreshProtocolTest, EnablingFromARunIsCarriedToTheGuiThreadInOrder) {
  std::thread begin([this] { sample.BeginOptimization(); });
  begin.join();
  EXPECT_TRUE(window->IsEnabled());
  ProcessEvents();
  EXPECT_FALSE(window->IsEnabled());

  // A run that ends before the GUI thread looks: disabled, then enabled again.
  std::thread run([this] {
    sample.BeginOptimization();
    sample.mX = 0.625f;
    sample.EndOptimization();
  });
  run.join();
  ProcessEvents();
  EXPECT_TRUE(window->IsEnabled());
  EXPECT_EQ(ShownText(*window->Field(0)), "0.625000");
}

TEST_F(RefreshProtocolTest, PullsFromAWorkerRaceNoPushOnTheGuiThread) {
  // Run under the thread sanitizer or ASan, this shows the caches are shared
  // under a lock: the worker pulls while the GUI thread pushes.
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; i < 2000 && !stop; ++i) {
      sample.mY = static_cast<float>(i % 10) - 5;
      sample.UpdateDisplay();
    }
  });
  for (int i = 0; i < 50; ++i) ProcessEvents();
  stop = true;
  worker.join();
  ProcessEvents();
  EXPECT_EQ(ShownText(*window->Field(1)).ToStdString(), wxString::Format("%f", sample.mY).ToStdString());
}

}  // namespace
}  // namespace guitest
