// A program that only builds objects and runs an optimiser, and never calls a
// save or a load of its own, still gets the crash save of the library exception
// and the periodic saves of its runs. This program must call no persistence
// function (checked on its object files by the test
// test_linking_calls_no_save_of_its_own).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "crystal/Crystal.h"
#include "optim/MonteCarloObj.h"
#include "refinable/QuillmarException.h"
#include "tests/optim/TestObjects.h"
#include "tests/support/OwnFolderTest.h"
#include "tests/support/TestFiles.h"

#ifdef QUILLMAR_PERSISTENCE_ENVIRONMENTXML_H
#error "this program must reach the saves only through the library's own hooks"
#endif

using namespace Quillmar;
using namespace optimtest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesMatching(const fs::path& folder, const std::regex& pattern) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, pattern)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class SavesWithoutSetUp : public testsupport::OwnFolderTest {};

}  // namespace

TEST_F(SavesWithoutSetUp, TheLibraryExceptionWritesTheCrashFile) {
  Crystal crystal;
  crystal.SetName("kept by the crash save");
  testing::internal::CaptureStdout();
  QuillmarException("abc");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::vector<std::string> files =
      FilesMatching(".", std::regex(R"(Quillmar\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.xml)"));
  ASSERT_EQ(files.size(), 1u) << out;
  EXPECT_NE(out.find("Attempting to save Quillmar++ environment to file:" + files[0] + "\n"), std::string::npos) << out;
  const std::string text = ReadFileText(files[0]);
  EXPECT_EQ(text.rfind("<Quillmar Date=", 0), 0u) << text;
  EXPECT_NE(text.find("<Crystal Name=\"kept by the crash save\""), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 11), "</Quillmar>");
}

TEST_F(SavesWithoutSetUp, EveryNewBestOfARunWritesItsFile) {
  for (int algorithm : {kSimulatedAnnealing, kParallelTempering}) {
    const std::string name = algorithm == kSimulatedAnnealing ? "annealing" : "tempering";
    SCOPED_TRACE(name);
    Bowl bowl;
    OneObjectRun run(name);
    run.Refine(bowl);
    run.optimizer.GetAlgorithmOption().SetChoice(algorithm);
    run.optimizer.GetSaveBestConfigOption().SetChoice(4);
    long nbSteps = 600;
    const std::string out = RunCapturingOutput(run.optimizer, nbSteps, false);
    const long nbNewBest = CountLinesStartingWith(out, algorithm == kSimulatedAnnealing ? "Trial :" : "->Trial :");
    ASSERT_GT(nbNewBest, 2);
    // Two new bests within one second whose costs print alike share a name.
    const std::vector<std::string> files =
        FilesMatching(".", std::regex(name + R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-Cost-\d+\.\d{6}\.xml)"));
    EXPECT_GT(static_cast<long>(files.size()), 2);
    EXPECT_LE(static_cast<long>(files.size()), nbNewBest);
    char best[64];
    std::snprintf(best, sizeof(best), "-Cost-%f.xml", run.optimizer.GetBestCost());
    const auto last = std::find_if(files.begin(), files.end(),
                                   [&](const std::string& file) { return file.find(best) != std::string::npos; });
    ASSERT_NE(last, files.end()) << "no file holds the best cost " << best;
    EXPECT_NE(ReadFileText(*last).find("<GlobalOptimObj Name=\"" + name + "\">"), std::string::npos);
  }
}
