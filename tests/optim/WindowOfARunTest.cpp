// The optimiser's window while its run goes on in another thread: the run
// reaches the window (UpdateDisplay, the trial count) until it has stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../refinable/FakeWindows.h"
#include "TestObjects.h"
#include "optim/MonteCarloObj.h"

using namespace Quillmar;
using namespace optimtest;

namespace {

// As the desktop program's window does, it ends its optimiser's run before it
// goes, and notes whether the run could still reach it meanwhile.
class StoppingWindow : public fake::OptimizerWindow {
 public:
  StoppingWindow(std::vector<std::string>& log, OptimizationObj& optimizer, std::thread& run)
      : OptimizerWindow(log, "optimizer " + optimizer.GetName(), [&optimizer] { optimizer.WXNotifyDelete(); }),
        mOptimizer(optimizer),
        mRun(run) {}
  void DestroyFromModel() override {
    reachableWhileStopping = mOptimizer.WXGet() == this;
    mOptimizer.RequestStop();
    mRun.join();
    OptimizerWindow::DestroyFromModel();
  }
  inline static bool reachableWhileStopping = false;

 private:
  OptimizationObj& mOptimizer;
  std::thread& mRun;
};

class StoppingWindowFactory : public fake::Factory {
 public:
  explicit StoppingWindowFactory(std::thread& run) : mRun(run) {}
  OptimizationWindow* CreateOptimizationWindow(ModelWindow*, OptimizationObj& optimizer) override {
    return new StoppingWindow(log, optimizer, mRun);
  }

 private:
  std::thread& mRun;
};

}  // namespace

TEST(WindowOfARunTest, TheWindowIsLetGoOnlyAfterItHasEndedTheRun) {
  for (int algorithm : {kSimulatedAnnealing, kParallelTempering}) {
    SCOPED_TRACE(algorithm);
    std::thread run;
    StoppingWindowFactory factory(run);
    InstallWindowFactory(&factory);
    Bowl bowl;
    OneObjectRun optimization;
    optimization.Refine(bowl);
    optimization.optimizer.GetAlgorithmOption().SetChoice(algorithm);
    ASSERT_NE(optimization.optimizer.WXCreate(nullptr), nullptr);
    StoppingWindow::reachableWhileStopping = false;
    long nbSteps = 1000000000;
    run = std::thread([&] { optimization.optimizer.Optimize(nbSteps, true); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!optimization.optimizer.IsOptimizing() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_TRUE(optimization.optimizer.IsOptimizing());
    // Let the run refresh its window a few times.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    optimization.optimizer.WXDelete();
    EXPECT_FALSE(run.joinable());
    EXPECT_TRUE(StoppingWindow::reachableWhileStopping);
    EXPECT_EQ(optimization.optimizer.WXGet(), nullptr);
    EXPECT_FALSE(optimization.optimizer.IsOptimizing());
    InstallWindowFactory(nullptr);
  }
}
