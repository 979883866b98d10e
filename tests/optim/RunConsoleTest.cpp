#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestObjects.h"
#include "optim/Chronometer.h"
#include "optim/MonteCarloObj.h"

// What the optimisers and the listings print reaches the standard output in a
// number format of their own: the console's format is never changed, and two
// threads printing at once (two runs, or a run and the window's listings) each
// keep their own format and their own lines.

using namespace Quillmar;
using namespace optimtest;

namespace {

const std::ios kDefaultFormat(nullptr);

struct ConsoleWriter {
  std::string name;
  std::function<void()> write;
};

}  // namespace

TEST(RunConsoleTest, ListingsTimesAndRunsLeaveTheConsoleFormatAsItWas) {
  Bowl bowl;
  OneObjectRun run("printing");
  run.Refine(bowl);
  Chronometer chronometer;
  const auto runWith = [&](int algorithm) {
    run.optimizer.GetAlgorithmOption().SetChoice(algorithm);
    long nbSteps = 3000;
    run.optimizer.Optimize(nbSteps);
  };
  const std::vector<ConsoleWriter> writers = {
      {"parameter listing", [&] { bowl.Print(); }},
      {"elapsed time", [&] { chronometer.Print(); }},
      {"annealing run", [&] { runWith(kSimulatedAnnealing); }},
      {"tempering run", [&] { runWith(kParallelTempering); }},
  };
  for (const ConsoleWriter& writer : writers) {
    // A format of the user's own on the console.
    std::cout.setf(std::ios::scientific, std::ios::floatfield);
    std::cout.precision(3);
    const std::ios::fmtflags flags = std::cout.flags();
    testing::internal::CaptureStdout();
    writer.write();
    std::cout << 1.5 << '\n';
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::cout.flags(), flags) << writer.name;
    EXPECT_EQ(std::cout.precision(), 3) << writer.name;
    EXPECT_TRUE(out.ends_with("\n1.500e+00\n")) << writer.name << ":\n" << out;
  }
  std::cout.copyfmt(kDefaultFormat);
}

TEST(RunConsoleTest, TwoThreadsPrintingAtOnceEachKeepTheirOwnFormatAndLines) {
  TestObject limited("limited");
  limited.AddValue("p", 0.25f, 0, 1, true);
  Chronometer chronometer;
  constexpr int kTimes = 400;
  testing::internal::CaptureStdout();
  std::thread lister([&] {
    for (int i = 0; i < kTimes; ++i) limited.Print();
  });
  std::thread timer([&] {
    for (int i = 0; i < kTimes; ++i) chronometer.Print();
  });
  lister.join();
  timer.join();
  const std::string out = testing::internal::GetCapturedStdout();

  int nbHeading = 0, nbParameter = 0, nbTime = 0;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "Refinable Object:limited, with 1 parameters")
      ++nbHeading;
    else if (line == "#0#p:     0.250000000000  Limited (0.000000000000,1.000000000000)")
      ++nbParameter;
    else if (std::regex_match(line, std::regex(R"(Elapsed time : \d+\.\d\d s\.)")))
      ++nbTime;
    else
      ADD_FAILURE() << "a line cut or in another's format: \"" << line << "\"";
  }
  EXPECT_EQ(nbHeading, kTimes);
  EXPECT_EQ(nbParameter, kTimes);
  EXPECT_EQ(nbTime, kTimes);
  EXPECT_EQ(std::cout.flags(), kDefaultFormat.flags());
  EXPECT_EQ(std::cout.precision(), kDefaultFormat.precision());
}

TEST(RunConsoleTest, TwoRunsAtOnceEachPrintInTheFormatTheirListingLeft) {
  // Each run starts by listing its parameters, whose values are written fixed
  // with 12 decimals: the run's later lines follow, whatever the other prints.
  Bowl first("first"), second("second");
  OneObjectRun firstRun("first run"), secondRun("second run");
  firstRun.Refine(first);
  secondRun.Refine(second);
  for (OneObjectRun* run : {&firstRun, &secondRun}) run->optimizer.GetAlgorithmOption().SetChoice(kSimulatedAnnealing);
  testing::internal::CaptureStdout();
  std::thread other([&] {
    long nbSteps = 9000;
    secondRun.optimizer.Optimize(nbSteps);
  });
  long nbSteps = 9000;
  firstRun.optimizer.Optimize(nbSteps);
  other.join();
  const std::string out = testing::internal::GetCapturedStdout();

  const std::string fixed12 = R"(-?[0-9]+\.[0-9]{12})";
  const std::regex progress("Trial :[0-9]+ Temp=" + fixed12 + " Mutation Ampl\\.: " + fixed12 + " Best Cost=" + fixed12 +
                            " Current Cost=" + fixed12 + " Accepting [0-9]+% moves");
  int nbProgress = 0;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("Trial :") || line.find("NEW Best") != std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(line, progress)) << line;
    ++nbProgress;
  }
  EXPECT_EQ(nbProgress, 2 * 3);  // every 3000 trials, in each run
  EXPECT_EQ(std::cout.flags(), kDefaultFormat.flags());
  EXPECT_EQ(std::cout.precision(), kDefaultFormat.precision());
}
