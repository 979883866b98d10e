#ifndef QUILLMAR_TESTS_OPTIM_TESTOBJECTS_H
#define QUILLMAR_TESTS_OPTIM_TESTOBJECTS_H

// Refinable objects whose cost has a known minimum, and tools to steer and watch
// an optimiser's trials.
#include <array>
#include <atomic>
#include <fstream>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "optim/MonteCarloObj.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"
#include "refinable/RefinableObj.h"

namespace optimtest {

// An object with a few float parameters, one cost function (or more) computed
// by `cost`, and a count of its moves. When `move` is set it replaces the
// random move, so that a test can script the configurations a run tries.
class TestObject : public Quillmar::RefinableObj {
 public:
  explicit TestObject(const std::string& name) { SetName(name); }

  Quillmar::RefinablePar& AddValue(const std::string& name, float start, float min, float max, bool limited,
                                   bool periodic = false, float period = 1) {
    float& value = mValues[static_cast<std::size_t>(GetNbPar())];
    value = start;
    Quillmar::RefinablePar par(name, &value, min, max, Quillmar::gpRefParTypeQuillmar, 0, limited, false, true,
                               periodic, 1, period);
    // Value changes click their own clock: the master clock is for changes of the list.
    par.AssignClock(mValueClock);
    AddPar(par);
    return GetPar(GetNbPar() - 1);
  }
  float& Value(long i) { return mValues[static_cast<std::size_t>(i)]; }

  const std::string& GetClassName() const override {
    static const std::string name = "TestObject";
    return name;
  }
  unsigned int GetNbCostFunction() const override { return nbCostFunction; }
  const std::string& GetCostFunctionName(unsigned int id) const override { return kNames[id]; }
  const std::string& GetCostFunctionDescription(unsigned int id) const override { return kDescriptions[id]; }
  float GetCostFunctionValue(unsigned int id) override {
    ++nbCostEvaluation;
    if (throwAtEvaluation == nbCostEvaluation) {
      if (throwInteger) throw 0;
      throw Quillmar::QuillmarException("TestObject::GetCostFunctionValue(): failing on purpose");
    }
    return cost ? cost(*this, id) : 0;
  }
  float GetRestraintCost() const override { return restraintCost; }
  void GlobalOptRandomMove(float amplitude) override {
    if (mRandomMoveIsDone) return;
    ++nbMove;
    if (recordAmplitudes) amplitudes.push_back(amplitude);
    if (move) {
      move(*this, amplitude);
      mRandomMoveIsDone = true;
    } else {
      RefinableObj::GlobalOptRandomMove(amplitude);
    }
  }

  unsigned int nbCostFunction = 1;
  std::function<float(TestObject&, unsigned int)> cost;
  std::function<void(TestObject&, float)> move;
  float restraintCost = 0;
  long throwAtEvaluation = -1;
  bool throwInteger = false;
  bool recordAmplitudes = false;
  std::vector<float> amplitudes;
  std::atomic<long> nbMove{0};
  std::atomic<long> nbCostEvaluation{0};

 private:
  inline static const std::string kNames[] = {"Cost A", "Cost B", "Cost C"};
  inline static const std::string kDescriptions[] = {"First test cost", "Second test cost", "Third test cost"};
  Quillmar::RefinableObjClock mValueClock;
  std::array<float, 16> mValues{};
};

// One minimum, cost 0 at x = 1.25, y = 7, phase = 0.3: a limited x in [-2, 3], a
// limited y in [0, 10] and a phase of period 1 without limits.
class Bowl : public TestObject {
 public:
  static constexpr float kX = 1.25f, kY = 7, kPhase = 0.3f;
  explicit Bowl(const std::string& name = "bowl") : TestObject(name) {
    AddValue("x", -1.5f, -2, 3, true);
    AddValue("y", 1, 0, 10, true);
    AddValue("phase", 0.8f, 0, 1, false, true, 1);
    cost = [](TestObject& o, unsigned int) {
      const double dx = o.Value(0) - kX, dy = (o.Value(1) - kY) / 5;
      return static_cast<float>(dx * dx + dy * dy + 1 - std::cos(2 * std::numbers::pi * (o.Value(2) - kPhase)));
    };
  }
};

// Rastrigin's function in two dimensions on [-5.12, 5.12]: a local minimum near
// every point of integer coordinates, the global one, cost 0, at the origin; the
// nearest others cost about 1.
class Rastrigin : public TestObject {
 public:
  explicit Rastrigin(const std::string& name = "rastrigin") : TestObject(name) {
    AddValue("u", 4.1f, -5.12f, 5.12f, true);
    AddValue("v", -3.9f, -5.12f, 5.12f, true);
    cost = [](TestObject& o, unsigned int) {
      double sum = 20;
      for (long i = 0; i < 2; ++i) sum += o.Value(i) * o.Value(i) - 10 * std::cos(2 * std::numbers::pi * o.Value(i));
      return static_cast<float>(sum);
    };
  }
};

// Replaces the generator's draws for the life of the object: the scripted values
// first, then `afterwards` for ever.
class ScriptedDraws {
 public:
  explicit ScriptedDraws(std::vector<int> values, int afterwards = 0) {
    sValues = std::move(values);
    sNext = 0;
    sAfterwards = afterwards;
    Quillmar::ReplaceRandomDrawSourceForTests(&Draw);
  }
  ~ScriptedDraws() { Quillmar::RestoreRandomDrawSource(); }
  ScriptedDraws(const ScriptedDraws&) = delete;
  ScriptedDraws& operator=(const ScriptedDraws&) = delete;

 private:
  static int Draw() { return sNext < sValues.size() ? sValues[sNext++] : sAfterwards; }
  inline static std::vector<int> sValues;
  inline static std::size_t sNext = 0;
  inline static int sAfterwards = 0;
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

inline long CountLinesStartingWith(const std::string& text, const std::string& start) {
  long count = 0;
  for (const std::string& line : Lines(text))
    if (line.rfind(start, 0) == 0) ++count;
  return count;
}

inline std::vector<std::string> FileLines(const std::string& fileName) {
  std::ifstream file(fileName);
  std::stringstream text;
  text << file.rdbuf();
  return Lines(text.str());
}

// The end of a search for the single minimum of the bowl.
inline void ExpectAtBowlMinimum(Bowl& bowl, float finalCost) {
  EXPECT_NEAR(bowl.Value(0), Bowl::kX, 0.05);
  EXPECT_NEAR(bowl.Value(1), Bowl::kY, 0.25);
  EXPECT_NEAR(std::remainder(bowl.Value(2) - Bowl::kPhase, 1.0), 0, 0.02);
  EXPECT_LT(finalCost, 0.002);
}

// The search must end in the basin of the origin, the nearest other minima
// lying a whole unit away.
inline void ExpectAtRastriginMinimum(Rastrigin& rastrigin, float finalCost) {
  EXPECT_NEAR(rastrigin.Value(0), 0, 0.05);
  EXPECT_NEAR(rastrigin.Value(1), 0, 0.05);
  EXPECT_LT(finalCost, 0.5);
}

// Runs the optimiser and returns what it printed; an error still ends the capture.
inline std::string RunCapturingOutput(Quillmar::MonteCarloObj& optimizer, long& nbSteps, bool silent = false,
                                      float finalCost = 0) {
  testing::internal::CaptureStdout();
  try {
    optimizer.Optimize(nbSteps, silent, finalCost);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

// An optimiser refining one test object, with the object's first cost function.
struct OneObjectRun {
  explicit OneObjectRun(const std::string& name = "run") : optimizer(name) {}
  void Refine(TestObject& object) {
    optimizer.AddRefinableObj(object);
    optimizer.AddCostFunction(object, 0, 1);
  }
  Quillmar::MonteCarloObj optimizer;
};

// A parameter x whose value is the cost and whose moves are scripted.
class Scripted : public TestObject {
 public:
  explicit Scripted(float start = 5, float min = 0, float max = 10, bool limited = false) : TestObject("scripted") {
    AddValue("x", start, min, max, limited);
    cost = [](TestObject& o, unsigned int) { return o.Value(0); };
  }
  // The values x had when each move began.
  std::vector<float> startsOfMoves;
  void Script(std::function<float(long moveNumber, float x)> next) {
    move = [this, next](TestObject& o, float) {
      startsOfMoves.push_back(o.Value(0));
      o.GetPar(0).MutateTo(next(nbMove, o.Value(0)));
    };
  }
};

}  // namespace optimtest

#endif
