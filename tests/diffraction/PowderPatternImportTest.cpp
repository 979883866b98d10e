/*
 * Checks how observed data enter a powder pattern, either through the file importers or as a bare
 * vector of values. An import is compared with what the matching free reader returns for the same
 * file, then the sigmas, weights, point count and user message derived from it are checked. Other
 * tests cover refused input, which must leave the earlier data and grid in place, and interval
 * sums and printed tables, which must follow the current data. Small input files are written to
 * the working directory, and messages are collected by swapping a global hook while an action
 * runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternFiles.h"
#include "refinable/QuillmarException.h"
#include "tests/diffraction/PowderPatternFixtures.h"
#include "tests/support/TestPaths.h"

using namespace Quillmar;
using fixture::AddPhase;
using fixture::kDegToRad;
using fixture::MakePattern;
using fixture::Vector;

namespace {

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before the name is returned. Binary mode keeps the line ends exactly as given.
std::string WriteFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

// The user messages sent while `action` runs.
std::vector<std::string> MessagesOf(const std::function<void()>& action) {
  // Static, so that the lambda below can reach it without a capture. It points at a local of the
  // current call and is meaningful only while the hook is installed.
  static std::vector<std::string>* sink = nullptr;
  std::vector<std::string> messages;
  sink = &messages;
  const UserMessageFunction previous = UserMessageHook;
  UserMessageHook = [](const std::string& text) { sink->push_back(text); };
  // The hook must be put back on the throwing path too: left in place, it would push later
  // messages into a vector that no longer exists.
  try {
    action();
  } catch (...) {
    UserMessageHook = previous;
    throw;
  }
  UserMessageHook = previous;
  return messages;
}

// Pairs an importer of the pattern with the free reader of the same format, so that the reader's
// result serves as the expected value.
struct ImportCase {
  const char* file;
  std::function<void(PowderPattern&, const std::string&)> import;
  std::function<ObservedPowderData(const std::string&)> read;
};

// Runs each importer on an empty pattern and expects the reader's grid, values and sigmas, plus
// weights derived from those sigmas.
TEST(PowderPatternImport, EveryReaderCommitsItsFileIntoThePattern) {
  WriteFile("pattern.xdd", "title\n10.0 0.5 11.0 1 2 3\n4 9 16\n");
  const std::vector<ImportCase> cases = {
      {"cfml_pbsox.dat", &PowderPattern::ImportPowderPatternFullprof, ReadPowderPatternFullprof},
      {"xylib_PSI_DMC.dat", &PowderPattern::ImportPowderPatternPSI_DMC, ReadPowderPatternPSI_DMC},
      {"xylib_D1A5.dat", &PowderPattern::ImportPowderPatternILL_D1AD2B, ReadPowderPatternILL_D1AD2B},
      {"sietronics_scan.cpi", &PowderPattern::ImportPowderPatternSietronicsCPI, ReadPowderPatternSietronicsCPI},
      {"edl_examples_old_D1A_ILL.xye",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 1); },
       [](const std::string& f) { return ReadPowderPattern2ThetaObsSigma(f, 1); }},
      {"g2tut_Magnetic-III_Ba6Co6.xye", [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f); },
       [](const std::string& f) { return ReadPowderPattern2ThetaObs(f, 0); }},
      {"pattern.xdd", &PowderPattern::ImportPowderPatternXdd, ReadPowderPatternXdd},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.file);
    // The .xdd file was written above into the working directory; the other names are resolved by
    // RealDataFile.
    const std::string file = std::string(c.file) == "pattern.xdd" ? c.file : RealDataFile(c.file);
    const ObservedPowderData expected = c.read(file);
    const long n = expected.obs.GetSize();
    PowderPattern pattern;
    // A copy, not a reference, so that it keeps the time before the import.
    const RefinableObjClock before = pattern.GetClockPowderPatternPar();
    const std::vector<std::string> messages = MessagesOf([&] { c.import(pattern, file); });
    // Fatal on mismatch, as are the size checks below, because the loop further down indexes up to
    // n - 1.
    ASSERT_EQ(pattern.GetNbPoint(), static_cast<unsigned long>(n));
    EXPECT_TRUE(pattern.GetClockPowderPatternPar() > before);
    EXPECT_FLOAT_EQ(pattern.Get2ThetaMin(), expected.twoThetaMin);
    EXPECT_FLOAT_EQ(pattern.Get2ThetaStep(), expected.step);
    ASSERT_EQ(pattern.GetPowderPatternObs().GetSize(), n);
    ASSERT_EQ(pattern.GetPowderPatternObsSigma().GetSize(), n);
    ASSERT_EQ(pattern.GetPowderPatternWeight().GetSize(), n);
    // The second argument is the floor as a fraction of the largest sigma: with a largest sigma of
    // 100, smaller ones count as 0.1.
    const CrystVector<float> weights = WeightsFromSigma(expected.sigma, 0.001f);
    // First, middle and last point. Equality is exact because both sides should hold the same
    // floats, not values computed in two ways.
    for (const long i : {0L, n / 2, n - 1}) {
      EXPECT_EQ(pattern.GetPowderPatternObs()(i), expected.obs(i));
      EXPECT_EQ(pattern.GetPowderPatternObsSigma()(i), expected.sigma(i));
      EXPECT_EQ(pattern.GetPowderPatternWeight()(i), weights(i));
    }
    // The message gives the last point's 2theta, not the header's maximum.
    char text[200];
    // The last point lies n - 1 steps from the first: 10 degrees, step 0.5 and 3 points end at 11,
    // not 11.5. The factor turns radians into degrees.
    std::snprintf(text, sizeof text, "Imported powder pattern: %d points, 2theta=%7.3f -> %7.3f, step=%6.3f",
                  static_cast<int>(n), expected.twoThetaMin * 57.29577951308232,
                  (expected.twoThetaMin + (n - 1) * static_cast<double>(expected.step)) * 57.29577951308232,
                  expected.step * 57.29577951308232);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], text);
  }
}

// An import has to read and check the whole file before it touches the pattern; the three points
// set here must survive each failure.
TEST(PowderPatternImport, RefusedFileLeavesThePatternAsItWas) {
  auto pattern = MakePattern(10, 0.5f, Vector({1, 2, 3}));
  const RefinableObjClock grid = pattern->GetClockPowderPatternPar();
  // The bad value comes last, after two good ones, so an importer storing values as it reads them
  // would be caught.
  WriteFile("bad.dat", "10.0 0.5 11.0\n1 2 x\n");
  // A zero step cannot span 10 to 11 degrees with any number of points.
  WriteFile("step.dat", "10.0 0 11.0\n1 2 3\n");
  const std::vector<std::function<void()>> imports = {
      [&] { pattern->ImportPowderPatternFullprof("bad.dat"); },
      [&] { pattern->ImportPowderPatternFullprof("step.dat"); },
      [&] { pattern->ImportPowderPatternPSI_DMC("missing.dat"); },
      [&] { pattern->ImportPowderPattern2ThetaObs("bad.dat", 0); },
  };
  for (const auto& import : imports) {
    // Keeps whatever the failing import prints out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_THROW(import(), QuillmarException);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pattern->GetNbPoint(), 3u);
    EXPECT_FLOAT_EQ(pattern->Get2ThetaStep(), 0.5f * kDegToRad);
    EXPECT_EQ(pattern->GetPowderPatternObs()(2), 3);
    // An unmoved clock tells dependents that the grid is unchanged, so nothing is recomputed after
    // a refusal.
    EXPECT_FALSE(pattern->GetClockPowderPatternPar() > grid);
  }
}

// Without given sigmas, each is the square root of its value. The weight is the inverse square of
// the sigma, after raising it to a thousandth of the largest.
TEST(PowderPatternImport, ObservedValuesOnTheGridGetRootSigmasAndFlooredWeights) {
  PowderPattern pattern;
  pattern.SetPowderPatternPar(10 * kDegToRad, 0.02f * kDegToRad, 3);
  const std::vector<std::string> messages = MessagesOf([&] { pattern.SetPowderPatternObs(Vector({0, 4, 10000})); });
  EXPECT_FLOAT_EQ(pattern.GetPowderPatternObsSigma()(1), 2);
  // Sigmas 0, 2 and 100: the floor is 0.1.
  EXPECT_FLOAT_EQ(pattern.GetPowderPatternWeight()(0), 100);
  // This sigma of 2 is above the floor and keeps its own weight, 1 / 2². The zero sigma before it
  // became 0.1, hence 1 / 0.1² = 100.
  EXPECT_FLOAT_EQ(pattern.GetPowderPatternWeight()(1), 0.25f);
  EXPECT_FLOAT_EQ(pattern.GetPowderPatternWeight()(2), 0.0001f);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Changed powder pattern: 3 points, 2theta= 10.000 ->  10.040, step= 0.020");

  // Every sigma 0: nothing to weigh by, every weight 1.
  pattern.SetPowderPatternObs(Vector({0, 0, 0}));
  for (const float w : pattern.GetPowderPatternWeight()) EXPECT_EQ(w, 1);

  testing::internal::CaptureStdout();
  // Two values do not fit the three-point grid; the call throws and the three earlier values stay,
  // as the size check below shows.
  EXPECT_THROW(pattern.SetPowderPatternObs(Vector({1, 2})), QuillmarException);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("does not have the expected number of points"), std::string::npos);
  EXPECT_EQ(pattern.GetPowderPatternObs().GetSize(), 3);
}

TEST(PowderPatternImport, WeightsStayFiniteForTheSmallestSigmasAndIntensities) {
  // Data in units that make every value tiny: the floor of the sigmas
  // underflows in float, yet no weight may become infinite.
  PowderPattern pattern;
  // The largest sigma 2e-30 gives a floor of 2e-33, whose square is far below the smallest float,
  // so a plain inverse would divide by zero.
  WriteFile("tiny.xye", "10 1 1e-30\n10.02 1 2e-30\n10.04 1 0\n");
  MessagesOf([&] { pattern.ImportPowderPattern2ThetaObsSigma("tiny.xye", 0); });
  ASSERT_EQ(pattern.GetNbPoint(), 3u);
  for (const float w : pattern.GetPowderPatternWeight()) EXPECT_TRUE(std::isfinite(w) && w > 0) << w;
  // The roots are near 1e-20, so their inverse squares near 1e40 exceed the float maximum of about
  // 3.4e38. The collected messages are dropped.
  MessagesOf([&] { pattern.SetPowderPatternObs(Vector({1e-40f, 2e-40f, 0})); });
  for (const float w : pattern.GetPowderPatternWeight()) EXPECT_TRUE(std::isfinite(w) && w > 0) << w;
}

// The sum over points 0 to 3, both included, goes from 1 + 2 + 3 + 4 = 10 to 4 x 2 = 8 and then 4
// x 5 = 20.
TEST(PowderPatternImport, NewObservedValuesRebuildTheIntervalSums) {
  auto pattern = MakePattern(10, 1, Vector({1, 2, 3, 4}));
  fixture::StandInPhase& phase = AddPhase(*pattern, "phase", Vector({1, 1, 1, 1}));
  phase.SetLimits(fixture::Indices({0}), fixture::Indices({3}));
  pattern->PrepareIntegratedRfactor();
  EXPECT_EQ(pattern->GetIntegratedObs()(0), 10);
  testing::internal::CaptureStdout();
  pattern->SetPowderPatternObs(Vector({2, 2, 2, 2}));
  // Four points from 10 by 1, the grid already in use, so the new values alone must trigger the
  // rebuild.
  WriteFile("same-grid.dat", "10.0 1.0 13.0\n5 5 5 5\n");
  pattern->PrepareIntegratedRfactor();
  EXPECT_EQ(pattern->GetIntegratedObs()(0), 8);
  pattern->ImportPowderPatternFullprof("same-grid.dat");
  testing::internal::GetCapturedStdout();
  pattern->PrepareIntegratedRfactor();
  EXPECT_EQ(pattern->GetIntegratedObs()(0), 20);
}

// Nothing asks for the calculated pattern before printing, so the table itself has to bring it up
// to date.
TEST(PowderPatternImport, TextTableComputesThePatternFirst) {
  auto pattern = MakePattern(10, 0.5f, Vector({1, 4, 9}));
  pattern->SetName("pbso4");
  AddPhase(*pattern, "phase", Vector({2, 3, 5}));
  std::ostringstream os;
  pattern->PrintObsCalcData(os);
  std::istringstream lines(os.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "PowderPattern : pbso4");
  std::getline(lines, line);
  EXPECT_EQ(line, "      2Theta      Obs          Sigma        Calc        Weight");
  std::vector<std::vector<float>> rows;
  while (std::getline(lines, line)) {
    std::istringstream row(line);
    std::vector<float> values;
    // Extraction stops at the end of the row, so the number of values shows how many columns were
    // printed.
    for (float v; row >> v;) values.push_back(v);
    rows.push_back(values);
  }
  ASSERT_EQ(rows.size(), 3u);
  // Third point: 10 + 2 x 0.5 degrees, observed 9, sigma 3, calculated 5 at the initial scale,
  // weight 1 / 3².
  const std::vector<float> last = {11.0f, 9, 3, 5, 1.0f / 9};
  ASSERT_EQ(rows[2].size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(rows[2][k], last[k], 1e-4) << k;

  // A grid without observed data yet: every column still has one row per point.
  PowderPattern simulated;
  // Four points and the two heading lines give the six lines expected below.
  simulated.SetPowderPatternPar(0.1f, 0.01f, 4);
  std::ostringstream table;
  simulated.PrintObsCalcData(table);
  std::istringstream tableLines(table.str());
  long nbLines = 0;
  while (std::getline(tableLines, line)) ++nbLines;
  EXPECT_EQ(nbLines, 6);
}

}  // namespace
