#ifndef QUILLMAR_TESTS_GUI_RUNTESTSUPPORT_H
#define QUILLMAR_TESTS_GUI_RUNTESTSUPPORT_H

// What the tests of runs share: waiting for a run while the GUI thread's
// events flow, and a problem a user would run (a small crystal and a powder
// pattern simulated from it, the pattern's Rw the cost to minimise).
#include <wx/utils.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "GuiTestSupport.h"

namespace guitest {

// Pumps the GUI thread's events until `done` or the time runs out.
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ProcessEvents();
    wxMilliSleep(5);
  }
  return true;
}

// A small crystal and a powder pattern simulated from it.
struct PowderProblem {
  std::unique_ptr<Quillmar::Crystal> crystal;
  std::unique_ptr<Quillmar::PowderPattern> pattern = std::make_unique<Quillmar::PowderPattern>();

  PowderProblem() {
    const float right = static_cast<float>(M_PI / 2);
    crystal = std::make_unique<Quillmar::Crystal>(8.48f, 5.40f, 6.96f, right, right, right, "Pnma");
    crystal->SetName("PbSO4");
    auto* lead = new Quillmar::ScatteringPowerAtom("Pb", "Pb", 0.8f);
    auto* sulphur = new Quillmar::ScatteringPowerAtom("S", "S", 0.8f);
    crystal->AddScatteringPower(lead);
    crystal->AddScatteringPower(sulphur);
    crystal->AddScatterer(new Quillmar::Atom(0.188f, 0.25f, 0.167f, "Pb", lead));
    crystal->AddScatterer(new Quillmar::Atom(0.063f, 0.25f, 0.686f, "S", sulphur));
    pattern->SetName("PbSO4 pattern");
    auto* phase = new Quillmar::PowderPatternDiffraction;
    phase->SetCrystal(*crystal);
    pattern->AddPowderPatternComponent(*phase);
    pattern->SetWavelength("Cu", 0.5f);
    const float degree = static_cast<float>(M_PI / 180);
    pattern->SetPowderPatternPar(10 * degree, 0.05f * degree, 1200);
    pattern->Prepare();
    CrystVector<float> observed(pattern->GetPowderPatternCalc());
    pattern->SetPowderPatternObs(observed);
  }
  ~PowderProblem() {
    pattern.reset();
    crystal.reset();
  }
};

}  // namespace guitest

#endif
