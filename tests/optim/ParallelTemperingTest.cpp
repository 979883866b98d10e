// GCC 12 under the sanitizers sees uninitialised members inside <regex>, wrongly.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "TestObjects.h"
#include "optim/MonteCarloObj.h"

using namespace Quillmar;
using namespace optimtest;

namespace {

// Whole parallel tempering runs go through RunCapturingOutput, and the printed lines, the moves a
// scripted object recorded or the history file are then compared with values worked out by hand.
// The numbers rest on one layout: 30 worlds, world 0 the hottest, take ten trials each in turn, so
// a pass is 300 trials. A new OneObjectRun tempers unless told otherwise. Schedules, scripts and
// seeds have to be in place before the run starts, while costs and parameters are read once it has
// returned.
std::vector<float> ParseFloats(const std::vector<std::string>& lines, std::size_t first, std::size_t count) {
  std::vector<float> values;
  // A count reaching past the last line throws from at() and fails the test instead of reading
  // beyond the vector.
  for (std::size_t i = first; i < first + count; ++i) values.push_back(std::stof(lines.at(i)));
  return values;
}

// The number after `key` in a line.
float NumberAfter(const std::string& line, const std::string& key) {
  // std::stof stops at the first character that cannot continue a number, so the "(" after the
  // overall cost does no harm. The key has to occur in the line.
  return std::stof(line.substr(line.find(key) + key.size()));
}

}  // namespace

TEST(ParallelTemperingTest, TheWorldsTemperaturesAndAmplitudesArePrintedEvenWhenSilent) {
  struct Case {
    int temperatureSchedule, amplitudeSchedule;
  };
  // The first case spreads both quantities over the worlds; in the second, all 30 worlds start
  // alike, at the geometric means of the same bounds: sqrt(1 * 1e-6) = 0.001 and sqrt(8 * 0.125) =
  // 1.
  for (const Case& c : {Case{kScheduleExponential, kScheduleExponential}, Case{kScheduleSmart, kScheduleConstant}}) {
    Bowl bowl;
    OneObjectRun run;
    run.Refine(bowl);
    run.optimizer.GetTemperatureScheduleOption().SetChoice(c.temperatureSchedule);
    run.optimizer.GetAmplitudeScheduleOption().SetChoice(c.amplitudeSchedule);
    // With no trials asked for, the output is just the two tables: 30 temperatures, a blank line,
    // 30 amplitudes and another blank line, 62 lines in all.
    long nbSteps = 0;
    const std::vector<std::string> lines = Lines(RunCapturingOutput(run.optimizer, nbSteps, true));
    ASSERT_EQ(lines.size(), 62u);
    EXPECT_EQ(lines[30], "");
    EXPECT_EQ(lines[61], "");
    const std::vector<float> temperatures = ParseFloats(lines, 0, 30), amplitudes = ParseFloats(lines, 31, 30);
    for (int i = 0; i < 30; ++i) {
      SCOPED_TRACE(i);
      if (c.temperatureSchedule == kScheduleExponential) {
        // The ratio is compared with 1 to make the tolerance relative. The coldest temperature is
        // 1e-6, so an absolute tolerance of 1e-5 would accept even 0 there.
        EXPECT_NEAR(temperatures[i] / std::pow(10.0, -6.0 * i / 29), 1, 1e-5);
        EXPECT_NEAR(amplitudes[i] / (8 * std::pow(1 / 64.0, i / 29.0)), 1, 1e-5);
      } else {
        EXPECT_NEAR(temperatures[i], 0.001, 1e-8);
        EXPECT_NEAR(amplitudes[i], 1, 1e-6);
      }
    }
  }
}

TEST(ParallelTemperingTest, ABetterConfigurationTravelsDownToTheColdestWorldInOnePass) {
  // Each move puts x at the world's amplitude (8 in world 0 down to 0.125 in
  // world 29) and the cost is 1/x, so the hottest world holds the best
  // configuration after the first pass. Every colder world is then worse than
  // its hotter neighbour, so every exchange is taken, upwards.
  Scripted object(0.01f);
  object.cost = [](TestObject& o, unsigned int) { return 1 / o.Value(0); };
  object.move = [&object](TestObject& o, float amplitude) {
    // The value is noted before it is overwritten, so each entry shows the configuration with
    // which a world began that trial.
    object.startsOfMoves.push_back(o.Value(0));
    o.GetPar(0).MutateTo(amplitude);
  };
  OneObjectRun run;
  run.Refine(object);
  run.optimizer.GetTemperatureScheduleOption().SetChoice(kScheduleConstant);
  ScriptedDraws draws({}, 0);
  // Two passes: the first gives the worlds their configurations, and the starts of the second show
  // where the exchanges left them.
  long nbSteps = 600;
  RunCapturingOutput(run.optimizer, nbSteps, true);
  ASSERT_EQ(object.startsOfMoves.size(), 600u);
  const auto amplitude = [](int world) { return TemperingWorldAmplitude(kScheduleExponential, world, 0.125f, 8); };
  // Entry 300 + 10 * world is that world's first trial in the second pass. World 3, for example,
  // reads entry 330 and has to start from the amplitude of world 4, moved up by one exchange.
  for (int world = 0; world < 29; ++world)
    EXPECT_FLOAT_EQ(object.startsOfMoves[300 + 10 * world], amplitude(world + 1)) << world;
  // The 8 found by world 0 has crossed 29 exchanges in one go. This needs the pairs to be treated
  // from hot to cold; in the opposite order it would get no further than world 1 in a pass.
  EXPECT_FLOAT_EQ(object.startsOfMoves[300 + 10 * 29], 8);
  EXPECT_FLOAT_EQ(object.Value(0), 8);
}

TEST(ParallelTemperingTest, ProgressIsReportedAfterThePassesThatReachAThousandTrials) {
  Bowl bowl;
  OneObjectRun run;
  run.Refine(bowl);
  long nbSteps = 3000;
  const std::string out = RunCapturingOutput(run.optimizer, nbSteps);
  const std::vector<std::string> lines = Lines(out);
  std::vector<long> reportTrials;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    // The other lines of the output, such as new bests and tables, are passed over; a report is
    // recognised by its complete first line.
    if (!std::regex_match(lines[i], match, std::regex(R"(Trial :(\d+) Best Cost=[0-9.e+-]+ Elapsed time : \d+\.\d\d s\.)")))
      continue;
    reportTrials.push_back(std::stol(match[1]));
    // The report's 30 world lines follow directly, so this has to stop the test before the loop
    // below indexes past the end.
    ASSERT_LT(i + 30, lines.size());
    for (int world = 0; world < 30; ++world)
      EXPECT_TRUE(std::regex_match(lines[i + 1 + world],
                                   std::regex("   World :" + std::to_string(world) +
                                              R"( Temp\.: [0-9.e+-]+ Mutation Ampl\.: [0-9.e+-]+ Current Cost=[0-9.e+-]+ Accepting \d+% moves )")))
          << lines[i + 1 + world];
  }
  // A report waits for the end of the pass that reaches the next multiple of 1000: 1000 falls
  // inside the pass ending at 1200, 2000 inside the one ending at 2100, and 3000 is itself the end
  // of a pass.
  EXPECT_EQ(reportTrials, (std::vector<long>{1200, 2100, 3000}));
}

TEST(ParallelTemperingTest, ARunPrintsItsStartNewBestsAndItsEnd) {
  Bowl bowl;
  OneObjectRun run;
  run.Refine(bowl);
  long nbSteps = 300;
  const std::string out = RunCapturingOutput(run.optimizer, nbSteps, false, 1e9f);
  const std::vector<std::string> lines = Lines(out);
  // Gives lines.size() when the text is absent, which the assertion on start turns into a failure.
  const auto at = [&](const std::string& text) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
  };
  const std::size_t start = at("Starting Parallel Tempering Optimization");
  ASSERT_LT(start, lines.size());
  // Offsets from the starting line: 1 to 30 temperatures, 31 blank, 32 to 61 amplitudes, 62 blank,
  // 63 to 65 one line for each of the bowl's three parameters, then the first new best at 66.
  EXPECT_EQ(lines[start + 31], "");
  EXPECT_EQ(lines[start + 62], "");
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(std::regex_match(lines[start + 63 + i], std::regex(R"(Gene Group:\d+ :(x|y|phase) : .* Step:.*)")))
        << lines[start + 63 + i];
  const std::string number = R"([0-9.e+-]+)";
  EXPECT_TRUE(std::regex_match(lines[start + 66], std::regex("->Trial :\\d+ World=\\d+ Temp=" + number + " Mutation Ampl\\.: " +
                                                                 number + " NEW Best Cost=" + number)))
      << lines[start + 66];
  const std::size_t n = lines.size();
  // The end is checked backwards from the last line; without this, n - 7 could wrap round, as n is
  // unsigned.
  ASSERT_GT(n, 6u);
  EXPECT_EQ(lines[n - 7], "");
  EXPECT_EQ(lines[n - 6], "");
  EXPECT_TRUE(std::regex_match(lines[n - 5], std::regex("Refinement Stopped:" + number)));
  EXPECT_TRUE(std::regex_match(lines[n - 4], std::regex("TestObject:bowl:Cost A=" + number + ", weight=" + number)));
  EXPECT_TRUE(std::regex_match(lines[n - 3], std::regex("TestObject:bowl:Cost A=" + number + ", weight=" + number)));
  EXPECT_TRUE(std::regex_match(lines[n - 2], std::regex("Overall cost:" + number + "\\(" + number + "\\)")));
  EXPECT_TRUE(std::regex_match(lines[n - 1], std::regex("Elapsed time : \\d+\\.\\d\\d s\\.")));
  EXPECT_FLOAT_EQ(NumberAfter(lines[n - 2], "Overall cost:"), run.optimizer.GetBestCost());
}

TEST(ParallelTemperingTest, AWorldAcceptingEveryMoveReportsOver100PercentAndCoolsBySix) {
  TestObject flat("flat");
  flat.AddValue("x", 1, 0, 2, true);
  flat.cost = [](TestObject&, unsigned int) { return 1.0f; };  // every move costs the same: all accepted
  OneObjectRun run;
  run.Refine(flat);
  ScriptedDraws draws({}, 100);
  // Seven passes, which give two reports: after trial 1200 and after trial 2100.
  long nbSteps = 2100;
  const std::vector<std::string> lines = Lines(RunCapturingOutput(run.optimizer, nbSteps));
  std::vector<std::string> world5;
  for (const std::string& line : lines)
    if (line.rfind("   World :5 ", 0) == 0) world5.push_back(line);
  ASSERT_EQ(world5.size(), 2u);
  // The share is scaled as if a report covered 1000 trials. Four passes accept 40 moves in this
  // world, and 40 * 30 / 1000 gives 120%; the next three passes accept 30, which gives 90%.
  EXPECT_NE(world5[0].find(" Accepting 120% moves "), std::string::npos) << world5[0];
  EXPECT_NE(world5[1].find(" Accepting 90% moves "), std::string::npos) << world5[1];
  EXPECT_NEAR(NumberAfter(world5[0], "Temp.: "), 0.001, 1e-9);
  // The first report still shows the starting temperature; the division by six is visible in the
  // second.
  EXPECT_NEAR(NumberAfter(world5[1], "Temp.: ") / (0.001 / 6), 1, 1e-4);
}

TEST(ParallelTemperingTest, WithoutProgressWorldsRevertTwiceThenRestartAndTheBestOfAllIsKept) {
  // The first move reaches cost 0 exactly; nothing ever beats it, and after the
  // restarts the configurations stay where the random start put them.
  Scripted object(1, 0, 1, true);
  object.Script([](long move, float x) { return move == 1 ? 0.0f : x; });
  OneObjectRun run;
  run.Refine(object);
  MonteCarloObj& optimizer = run.optimizer;
  optimizer.SetAlgorithmSimulatedAnnealing(kScheduleSmart, 1, 1e-6f, kScheduleExponential, 8, 0.125f, 0, 0, 500);
  // The call above also selects annealing, so tempering has to be chosen after it.
  optimizer.GetAlgorithmOption().SetChoice(kParallelTempering);
  QuillmarSeedRandom(11);
  long nbSteps = 4200;
  // A goal of -1 lies below the reachable cost of 0; with a goal the first move could meet, the
  // run would end before any world is reverted or restarted.
  const std::string out = RunCapturingOutput(optimizer, nbSteps, false, -1);
  std::vector<std::string> decisions;
  // The prefix is 32 characters long, so substr(32) keeps the decision with its leading space.
  for (const std::string& line : Lines(out))
    if (line.rfind("More than 500trials since best!:", 0) == 0) decisions.push_back(line.substr(32));
  EXPECT_EQ(decisions, (std::vector<std::string>{" reverting all worlds to best config", " reverting all worlds to best config",
                                                 " Again!!! Restart from random config",
                                                 " Again!!! Restart from random config"}));
  EXPECT_EQ(object.Value(0), 0.0f) << "the reserve configuration, of cost 0, is restored";
  EXPECT_EQ(optimizer.GetCurrentCost(), 0.0f);
  EXPECT_EQ(optimizer.GetBestCost(), 0.0f);
}

TEST(ParallelTemperingTest, FindsTheGlobalMinimumOfKnownCosts) {
  {
    Bowl bowl;
    OneObjectRun run;
    run.Refine(bowl);
    // A fixed seed makes the search repeatable, so the number of trials can be chosen to suffice
    // for it.
    QuillmarSeedRandom(5);
    long nbSteps = 9000;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    ExpectAtBowlMinimum(bowl, run.optimizer.GetCurrentCost());
  }
  {
    // Moves of up to 16 steps let the hot worlds hop between the basins.
    Rastrigin rastrigin;
    OneObjectRun run;
    run.Refine(rastrigin);
    run.optimizer.GetMutationAmplitudeMax() = 16;
    QuillmarSeedRandom(5);
    long nbSteps = 30000;
    RunCapturingOutput(run.optimizer, nbSteps, true);
    ExpectAtRastriginMinimum(rastrigin, run.optimizer.GetCurrentCost());
  }
}

TEST(ParallelTemperingTest, HistoryRecordsCarryTheWorldIndex) {
  Bowl bowl;
  OneObjectRun run;
  run.Refine(bowl);
  run.optimizer.GetSaveParameterEvolutionOption().SetChoice(3);
  long nbSteps = 300;
  RunCapturingOutput(run.optimizer, nbSteps, true);
  const std::vector<std::string> lines = FileLines("GlobalOptim_history.out");
  // Choice 3 records all trials, refused ones included: 300 records and the header.
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines[0], "Trial World OverallCost Cost x y phase ");
  for (long trial = 0; trial < 300; ++trial) {
    std::istringstream record(lines[trial + 1]);
    long readTrial, world;
    ASSERT_TRUE(record >> readTrial >> world);
    EXPECT_EQ(readTrial, trial);
    // Trials count from 0 in these records, so trials 0 to 9 belong to world 0 and 290 to 299 to
    // world 29.
    EXPECT_EQ(world, trial / 10);
  }
}
