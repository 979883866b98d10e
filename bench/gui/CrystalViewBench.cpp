// Trials per second of a PbSO4 powder run (parallel tempering, same problem and
// seed) with the crystal's 3-D view open against the same run without a view.
// With the view, every new best configuration makes the run wait while the GUI
// thread recompiles the crystal's display list; the view must not cost the run
// more than a tenth of its trials. Needs an X display (run it under xvfb-run,
// with LIBGL_ALWAYS_SOFTWARE=1 for the software renderer).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <thread>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "examples/PbSO4.h"
#include "gui/CrystalDisplayList.h"
#include "gui/ProgramStartUp.h"
#include "gui/WXCrystObjBasic.h"
#include "gui/WXGLCrystalCanvas.h"
#include "gui/WXWindowFactory.h"
#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"

namespace {

using namespace Quillmar;

constexpr float kDegree = static_cast<float>(M_PI / 180);
constexpr unsigned int kSeed = 1234;

class BenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// What the crystal's window does for its view: each pull from the model
// rebuilds the display list, from whichever thread asked.
class CrystalWindowStandIn : public WXCrystObjBasic {
 public:
  CrystalWindowStandIn(wxWindow* parent, Crystal& crystal) : WXCrystObjBasic(parent), mDisplayList(crystal) {}
  void PullFromModel() override { mDisplayList.RebuildWithViewLimits(); }
  void PushToControls() override {}
  CrystalDisplayList& DisplayList() { return mDisplayList; }

 private:
  CrystalDisplayList mDisplayList;
};

RefinablePar& ParNamed(RefinableObj& object, const std::string& name) {
  for (long i = 0; i < object.GetNbPar(); ++i)
    if (object.GetPar(i).GetName() == name) return object.GetPar(i);
  throw QuillmarException("CrystalViewBench: no parameter " + name);
}

// PbSO4 against a pattern simulated from its known structure.
struct PowderProblem {
  std::unique_ptr<Crystal> crystal = pbso4::MakeCrystal();
  std::unique_ptr<PowderPattern> pattern = std::make_unique<PowderPattern>();

  PowderProblem() {
    auto* background = new PowderPatternBackground;
    auto* phase = new PowderPatternDiffraction;
    phase->SetCrystal(*crystal);
    pattern->AddPowderPatternComponent(*background);
    pattern->AddPowderPatternComponent(*phase);
    pattern->SetWavelength("Cu", 0.5f);
    pattern->SetPowderPatternPar(10 * kDegree, 0.02f * kDegree, 4500);
    CrystVector<float> tth(2), intensity(2);
    tth(0) = 10 * kDegree, tth(1) = 100 * kDegree, intensity(0) = 300, intensity(1) = 130;
    background->SetInterpolationPoints(tth, intensity);
    ParNamed(*phase, "W").SetValue(3e-6f);
    ParNamed(*phase, "Eta0").SetValue(0.5f);
    pattern->Prepare();
    CrystVector<float> observed(pattern->GetPowderPatternCalc());
    pattern->SetPowderPatternObs(observed);
  }
};

void RunWithView(benchmark::State& state, bool viewOpen) {
  const long nbTrialPerRun = state.range(0);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(10, 10), wxSize(300, 200));
  auto* page = new WXRegistryPage(frame);
  frame->Show();
  PowderProblem problem;
  InstallWXWindowFactory().SetObjectWindowMaker(
      "Crystal", [](wxWindow* parent, RefinableObj& object) -> WXCrystObjBasic* {
        return new CrystalWindowStandIn(parent, dynamic_cast<Crystal&>(object));
      });
  auto* window = dynamic_cast<CrystalWindowStandIn*>(AsWXWindow(problem.crystal->WXCreate(page)));
  if (viewOpen) {
    window->DisplayList().OpenView(frame, problem.crystal->GetName());
    window->DisplayList().Rebuild(false, DisplayLimits());
  }
  MonteCarloObj optimizer("PbSO4 bench");
  optimizer.AddRefinableObj(*problem.crystal);
  optimizer.AddCostFunction(*problem.pattern, 1, 1.0f);

  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  long nbTrialDone = 0;
  double runSeconds = 0;
  std::cout.setstate(std::ios::failbit);
  for (auto _ : state) {
    QuillmarSeedRandomForRepeatableRun(kSeed);
    problem.crystal->RandomizeConfiguration();
    std::atomic<bool> done = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
      long nbTrial = nbTrialPerRun;
      optimizer.Optimize(nbTrial, true, 0);
      done = true;
    });
    while (!done) {
      loop.DispatchTimeout(10);
      wxTheApp->ProcessPendingEvents();
    }
    worker.join();
    runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    nbTrialDone += nbTrialPerRun;
  }
  std::cout.clear();
  state.counters["trials_per_s"] = static_cast<double>(nbTrialDone) / runSeconds;
  state.counters["list_compilations"] = static_cast<double>(window->DisplayList().GetNbCompilations());
  window->DisplayList().CloseView();
  problem.crystal.reset();
  frame->Destroy();
  wxTheApp->ProcessPendingEvents();
}

void BM_PowderRunWithoutView(benchmark::State& state) { RunWithView(state, false); }
void BM_PowderRunWithViewOpen(benchmark::State& state) { RunWithView(state, true); }

}  // namespace

BENCHMARK(BM_PowderRunWithoutView)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PowderRunWithViewOpen)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  wxApp::SetInstance(new BenchApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::cerr << "cannot start the window toolkit (is there a display?)" << std::endl;
    return 1;
  }
  StartUpProgram();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutDownProgram();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
