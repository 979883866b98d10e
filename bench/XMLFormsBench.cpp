// Writing and reading back the elements of a large crystal (1000 atoms) and a
// long powder pattern (10000 observed points with a background and a phase),
// and the whole document that holds both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "persistence/EnvironmentXML.h"
#include "refinable/XMLCrystTag.h"

namespace {

using namespace Quillmar;

constexpr float kRight = 1.5707964f;
// Factor from degrees to radians: 5 degrees become about 0.0873.
constexpr float kDegree = 0.017453293f;

void Quietly(const std::function<void()>& call) {
  std::ostringstream sink;
  std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
  call();
  std::cout.rdbuf(previous);
}

// Positions come from the index alone, with no random numbers, so each call with the same count
// builds the same crystal. Atom 10, for instance, is "A10", an O (10 % 4 = 2), at x = 0.01, y =
// 0.37 * 3 / 7 and z = 0.11 / 9. With 1000 atoms x stays below 1.
std::unique_ptr<Crystal> MakeLargeCrystal(int nbAtom) {
  auto crystal = std::make_unique<Crystal>(20.5f, 21.2f, 22.7f, kRight, 1.75f, kRight, "P21/c");
  crystal->SetName("large");
  const char* symbols[4] = {"C", "N", "O", "S"};
  ScatteringPowerAtom* powers[4];
  for (int p = 0; p < 4; ++p) {
    powers[p] = new ScatteringPowerAtom(symbols[p], symbols[p], 1.0f + 0.1f * p);
    crystal->AddScatteringPower(powers[p]);
  }
  for (int i = 0; i < nbAtom; ++i)
    crystal->AddScatterer(new Atom(0.001f * i, 0.37f * (i % 7) / 7, 0.11f * (i % 9) / 9, "A" + std::to_string(i),
                                   powers[i % 4]));
  return crystal;
}

std::string Written(const RefinableObj& object) {
  std::ostringstream text;
  object.XMLOutput(text, 1);
  return text.str();
}

// The opening tag must be taken off the stream first: XMLInput receives it ready-made and goes on
// reading from just behind it. Text from `Written` has this form.
template <class Object>
void ReadInto(Object& object, const std::string& text) {
  std::istringstream stream(text);
  XMLCrystTag opening(stream);
  object.XMLInput(stream, opening);
}

void BM_WriteCrystalOf1000Atoms(benchmark::State& state) {
  std::unique_ptr<Crystal> crystal;
  Quietly([&] { crystal = MakeLargeCrystal(1000); });
  for (auto _ : state) benchmark::DoNotOptimize(Written(*crystal));
}
BENCHMARK(BM_WriteCrystalOf1000Atoms)->Unit(benchmark::kMillisecond);

void BM_ReadCrystalOf1000Atoms(benchmark::State& state) {
  std::unique_ptr<Crystal> crystal;
  Quietly([&] { crystal = MakeLargeCrystal(1000); });
  // The text is made once, outside the timing. Each pass then reads it into a new object, so the
  // time includes constructing and destroying that object as well as parsing.
  const std::string text = Written(*crystal);
  for (auto _ : state) {
    Quietly([&] {
      Crystal read;
      ReadInto(read, text);
    });
  }
}
BENCHMARK(BM_ReadCrystalOf1000Atoms)->Unit(benchmark::kMillisecond);

// The pattern's phase refers to the crystal, so `crystal` is declared first and outlives `pattern`
// on destruction.
struct LongPattern {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<PowderPattern> pattern;
  LongPattern() {
    Quietly([&] {
      crystal = MakeLargeCrystal(20);
      pattern = std::make_unique<PowderPattern>();
      pattern->SetWavelength("Cu", 0.5f);
      // Start, step and number of points: 10000 steps of 0.01 degree from 5 put the last point at
      // 104.99 degrees.
      pattern->SetPowderPatternPar(5 * kDegree, 0.01f * kDegree, 10000);
      auto* background = new PowderPatternBackground;
      CrystVector<float> tth(20), intensity(20);
      // Twenty background points from 5 to 100 degrees, 5 apart, with intensities falling from 100
      // to 81.
      for (long i = 0; i < 20; ++i) tth(i) = (5 + 5.0f * i) * kDegree, intensity(i) = 100 - i;
      background->SetInterpolationPoints(tth, intensity);
      pattern->AddPowderPatternComponent(*background);
      auto* phase = new PowderPatternDiffraction;
      phase->SetCrystal(*crystal);
      pattern->AddPowderPatternComponent(*phase);
      // One value for each point of the range set above. They climb from 100 to 196 and start
      // again every 97 points, so neighbouring values differ.
      CrystVector<float> obs(10000);
      for (long i = 0; i < obs.GetSize(); ++i) obs(i) = 100 + static_cast<float>(i % 97);
      pattern->SetPowderPatternObs(obs);
    });
  }
};

void BM_WritePatternOf10000Points(benchmark::State& state) {
  LongPattern setup;
  for (auto _ : state) benchmark::DoNotOptimize(Written(*setup.pattern));
}
BENCHMARK(BM_WritePatternOf10000Points)->Unit(benchmark::kMillisecond);

void BM_ReadPatternOf10000Points(benchmark::State& state) {
  LongPattern setup;
  const std::string text = Written(*setup.pattern);
  for (auto _ : state) {
    Quietly([&] {
      PowderPattern read;
      ReadInto(read, text);
    });
  }
}
BENCHMARK(BM_ReadPatternOf10000Points)->Unit(benchmark::kMillisecond);

// The whole document of a 1000-atom crystal and a 10000-point pattern of it, as
// the main window saves and loads it (a file, the temporary and its rename).
struct LargeDocument {
  // This brings its own 20-atom crystal, the one its phase uses. The 1000-atom crystal stands
  // beside it, so two crystals exist while the document lives.
  LongPattern pattern;
  std::unique_ptr<Crystal> crystal;
  LargeDocument() {
    Quietly([&] { crystal = MakeLargeCrystal(1000); });
  }
};

void BM_SaveDocument(benchmark::State& state) {
  // The variable is not passed on: SaveEnvironmentXML gets only a file name. It has to stay alive
  // through the loop for its objects to be there to save. Each pass writes to the same file name,
  // removed at the end.
  LargeDocument document;
  for (auto _ : state) Quietly([] { SaveEnvironmentXML("bench-document.xml"); });
  std::remove("bench-document.xml");
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

void BM_LoadDocument(benchmark::State& state) {
  LargeDocument document;
  Quietly([] { SaveEnvironmentXML("bench-document.xml"); });
  // Counts taken with the document's own objects already present. They mark where the entries
  // added by a load begin.
  const long crystals = gCrystalRegistry->GetNb(), patterns = gPowderPatternRegistry->GetNb();
  for (auto _ : state) {
    Quietly([] { LoadEnvironmentXML("bench-document.xml"); });
    // Clearing up is kept out of the measured time. Without it every load would add to the
    // registries and later passes would run with ever more objects.
    state.PauseTiming();
    // Patterns go before crystals because their phases refer to crystals. Deleting the last entry
    // until the noted count is back leaves the entries below it, which `document` still owns. The
    // loop relies on each deletion shortening the registry.
    while (gPowderPatternRegistry->GetNb() > patterns)
      delete &gPowderPatternRegistry->GetObj(gPowderPatternRegistry->GetNb() - 1);
    while (gCrystalRegistry->GetNb() > crystals) delete &gCrystalRegistry->GetObj(gCrystalRegistry->GetNb() - 1);
    state.ResumeTiming();
  }
  std::remove("bench-document.xml");
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
