// The conformation-keeping move of large flexible molecules and its move
// minimiser: the molecule stays sane and no more changed than the turn alone
// would change it, the minimiser frees only what the molecule leaves free, it
// is internal (no registry, no window, no reseeding), and it goes with every
// rebuild of the molecule's parameters and at the end of an optimisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "crystal/ZMoveMinimizer.h"
#include "crystal/ZScatterer.h"
#include "optim/MonteCarloObj.h"
#include "refinable/RandomGenerator.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/diffraction/DiffractionFixtures.h"

using namespace Quillmar;
using fixture::Point;

namespace {

constexpr double kPi = std::numbers::pi;
// Parameter positions: x, y, z, Occupancy, Phi, Chi, Psi, then four per Z-atom.
constexpr long kPsiPar = 6;
long LengthPar(long atom) { return 7 + 4 * atom; }
long AnglePar(long atom) { return 8 + 4 * atom; }
long DihedPar(long atom) { return 9 + 4 * atom; }

// The generator's draws replaced: the scripted values first, then those of a
// private recurrence, so that the internal annealing gets varied draws while
// the process-wide generator stands still.
class ScriptedThenVaried {
 public:
  explicit ScriptedThenVaried(std::vector<int> values) {
    sValues = std::move(values);
    sNext = 0;
    sState = 12345;
    ReplaceRandomDrawSourceForTests(&Draw);
  }
  ~ScriptedThenVaried() { RestoreRandomDrawSource(); }
  ScriptedThenVaried(const ScriptedThenVaried&) = delete;
  ScriptedThenVaried& operator=(const ScriptedThenVaried&) = delete;
  static std::size_t NbScriptedUsed() { return sNext; }

 private:
  static int Draw() {
    if (sNext < sValues.size()) return sValues[sNext++];
    sState = sState * 1103515245u + 12345u;
    return static_cast<int>((sState / 65536u) % 32768u);
  }
  inline static std::vector<int> sValues;
  inline static std::size_t sNext = 0;
  inline static std::uint32_t sState = 0;
};

// The draws of a conformation-keeping move: below 0.02, candidate `pick` of
// `nbCandidate`, the kind, then a large turn (choice 0 to 4: -2pi/3, -pi/2,
// pi/2, 2pi/3, pi).
std::vector<int> LargeTurnDraws(long pick, long nbCandidate, int kind, int turn) {
  const int candidate = static_cast<int>((pick * 32768 + nbCandidate - 1) / nbCandidate);
  return {0, candidate, kind, 0, turn};
}

float LargeTurn(int turn) {
  const float turns[5] = {static_cast<float>(-2 * kPi / 3), static_cast<float>(-kPi / 2),
                          static_cast<float>(kPi / 2), static_cast<float>(2 * kPi / 3), static_cast<float>(kPi)};
  return turns[turn];
}

struct ChainInCrystal : ::testing::Test {
  std::unique_ptr<Crystal> crystal;
  ZScatterer* molecule = nullptr;

  void SetUp() override {
    fixture::Quietly([&] { crystal = std::make_unique<Crystal>(20, 21, 22, 1.50f, 1.62f, 1.58f, "P1"); });
  }
  ZScatterer& Chain(int nbAtom) {
    molecule = &fixture::AddMolecule(*crystal, fixture::CarbonChain(nbAtom), "Chain", 0.5f, 0.5f, 0.5f, 0.3f,
                                     0.5f, 0.7f);
    molecule->PrepareForRefinement();
    return *molecule;
  }
  void Move(float amplitude = 1) {
    molecule->BeginGlobalOptRandomMove();
    fixture::Quietly([&] { molecule->GlobalOptRandomMove(amplitude); });
  }
  // Many moves from the real generator, seeded.
  void ManyMoves(int nbMove) {
    QuillmarSeedRandom(2024);
    molecule->PrepareForRefinement();
    for (int i = 0; i < nbMove; ++i) Move();
  }
  std::vector<float> Values() const {
    std::vector<float> values;
    for (long i = 0; i < molecule->GetNbPar(); ++i) values.push_back(molecule->GetPar(i).GetValue());
    return values;
  }
  void SetValues(const std::vector<float>& values) {
    for (long i = 0; i < molecule->GetNbPar(); ++i) molecule->GetPar(i).SetValue(values[static_cast<std::size_t>(i)]);
  }
  std::vector<bool> FixedFlags() const {
    std::vector<bool> flags;
    for (long i = 0; i < molecule->GetNbPar(); ++i) flags.push_back(molecule->GetPar(i).IsFixed());
    return flags;
  }
};

// Sum w (r - r0)^2 / sum w, computed here from the coordinates.
double WeightedSquaredDisplacement(const std::vector<Point>& now, const std::vector<Point>& reference,
                                   const CrystVector<float>& weights) {
  double sum = 0, sumWeight = 0;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const double d = fixture::Distance(now[i], reference[i]);
    sum += weights(static_cast<long>(i)) * d * d;
    sumWeight += weights(static_cast<long>(i));
  }
  return sum / sumWeight;
}

// Every bond length and bond angle within its parameter's limits, and the
// coordinates those parameters give.
void ExpectSaneGeometry(ZScatterer& molecule, const std::string& what) {
  const std::vector<Point> p = fixture::Coordinates(molecule);
  for (long i = 1; i < molecule.GetNbZAtom(); ++i) {
    const RefinablePar& length = *molecule.GetZBondLengthPar(i);
    EXPECT_GE(length.GetValue(), length.GetMin() - 1e-6f) << what << ": Z-atom " << i;
    EXPECT_LE(length.GetValue(), length.GetMax() + 1e-6f) << what << ": Z-atom " << i;
    const std::size_t b = static_cast<std::size_t>(molecule.GetZBondAtom(i));
    EXPECT_NEAR(fixture::Distance(p[static_cast<std::size_t>(i)], p[b]), length.GetValue(), 1e-3) << what << ": " << i;
    if (i < 2) continue;
    const RefinablePar& angle = *molecule.GetZAnglePar(i);
    EXPECT_GE(angle.GetValue(), angle.GetMin()) << what << ": Z-atom " << i;
    EXPECT_LE(angle.GetValue(), angle.GetMax()) << what << ": Z-atom " << i;
    const std::size_t a = static_cast<std::size_t>(molecule.GetZAngleAtom(i));
    EXPECT_NEAR(std::cos(fixture::Angle(p[static_cast<std::size_t>(i)], p[b], p[a])), std::cos(angle.GetValue()), 1e-3)
        << what << ": Z-atom " << i;
  }
}

// ---- The move keeps the conformation -------------------------------------------------

struct MoveCase {
  const char* name;
  int kind;
  long pick;  // in the candidates 2 (Psi), 3, ..., 11
  int turn;
};

class ConformationKeepingMove : public ChainInCrystal, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ConformationKeepingMove, KeepsEveryBondAndAngleWithinLimitsAndChangesNoMoreThanTheTurnAlone) {
  const MoveCase& c = GetParam();
  ZScatterer& chain = Chain(12);
  const long moved = c.pick == 0 ? 2 : c.pick + 2;
  const long movedPar = moved == 2 ? kPsiPar : DihedPar(moved);
  if (c.kind == 2) chain.SetPivotAtom(11);
  // A parameter the molecule holds fixed stays as it is, even next to the turn.
  const long bondAtom = chain.GetZBondAtom(moved);
  if (bondAtom >= 1) chain.GetPar(LengthPar(bondAtom)).SetIsFixed(true);
  chain.PrepareForRefinement();
  const std::vector<Point> before = fixture::Coordinates(chain);
  const std::vector<float> valuesBefore = Values();
  const std::vector<bool> flagsBefore = FixedFlags();
  {
    ScriptedThenVaried draws(LargeTurnDraws(c.pick, 10, c.kind, c.turn));
    Move();
    EXPECT_GE(ScriptedThenVaried::NbScriptedUsed(), 5u);
  }
  ASSERT_NE(chain.GetMoveMinimizer(), nullptr);
  ExpectSaneGeometry(chain, c.name);
  EXPECT_EQ(FixedFlags(), flagsBefore) << "the molecule's own flags are untouched";
  const std::vector<float> valuesAfter = Values();
  if (bondAtom >= 1) {
    EXPECT_EQ(valuesAfter[LengthPar(bondAtom)], valuesBefore[LengthPar(bondAtom)]);
  }
  const std::vector<Point> after = fixture::Coordinates(chain);

  if (c.kind == 2) {
    // Atom 0 where it was, or a lattice translation away when the position
    // wrapped round; only the turned parameter and the position changed.
    float dx = static_cast<float>(after[0].x - before[0].x), dy = static_cast<float>(after[0].y - before[0].y),
          dz = static_cast<float>(after[0].z - before[0].z);
    crystal->CartesianToFractional(dx, dy, dz);
    for (float d : {dx, dy, dz}) EXPECT_NEAR(d, std::round(d), 1e-4) << c.name;
    for (long i = 3; i < chain.GetNbPar(); ++i)
      if (i != movedPar) {
        EXPECT_EQ(valuesAfter[i], valuesBefore[i]) << chain.GetPar(i).GetName();
      }
    return;
  }
  // The turn alone, from the same start, measured with the weights the move used.
  const CrystVector<float> weights = chain.GetMoveMinimizer()->GetAtomWeights();
  SetValues(valuesBefore);
  chain.GetPar(movedPar).Mutate(LargeTurn(c.turn));
  const double turnAlone = WeightedSquaredDisplacement(fixture::Coordinates(chain), before, weights);
  SetValues(valuesAfter);
  const double kept = WeightedSquaredDisplacement(fixture::Coordinates(chain), before, weights);
  EXPECT_GT(turnAlone, 0.05) << c.name << ": the turn must call for the minimiser";
  EXPECT_LE(kept, turnAlone + 1e-6) << c.name;
  // A large disturbance gets the longest internal run, which takes back most of it.
  if (turnAlone >= 5) {
    EXPECT_LT(kept, 0.5 * turnAlone) << c.name;
  }
  if (c.kind == 0) {
    for (long i = 0; i < chain.GetNbZAtom(); ++i) EXPECT_EQ(weights(i), i == moved ? 0.0f : 1.0f) << i;
  } else {
    EXPECT_EQ(weights(chain.GetZBondAtom(moved)), 1.0f);
    EXPECT_EQ(weights(chain.GetZAngleAtom(moved)), 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(KindsAndTurns, ConformationKeepingMove,
                         ::testing::Values(MoveCase{"KeepAllButMovedAtomMiddleOfChain", 0, 4, 4},
                                           MoveCase{"KeepAllButMovedAtomNearEndOfChain", 0, 8, 3},
                                           MoveCase{"KeepAllButMovedAtomTurningPsi", 0, 0, 2},
                                           MoveCase{"KeepBondAtomBranchMiddle", 1, 4, 0},
                                           MoveCase{"KeepBondAtomBranchNearStart", 1, 1, 4},
                                           MoveCase{"KeepFirstAtomMiddle", 2, 5, 4},
                                           MoveCase{"KeepFirstAtomTurningPsi", 2, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The optimiser never restores a fixed parameter after a rejected trial, so a
// move must never change one: a fixed translation stays, the free ones follow
// atom 0.
TEST_F(ChainInCrystal, KeepingTheFirstAtomMovesOnlyTheFreeTranslations) {
  ZScatterer& chain = Chain(12);
  chain.SetPivotAtom(11);
  chain.GetPar(0).SetIsFixed(true);
  chain.PrepareForRefinement();
  const float x = chain.GetX(), y = chain.GetY(), z = chain.GetZ();
  {
    ScriptedThenVaried draws(LargeTurnDraws(5, 10, 2, 4));
    Move();
  }
  EXPECT_EQ(chain.GetX(), x);
  EXPECT_NE(chain.GetY(), y);
  EXPECT_NE(chain.GetZ(), z);
}

TEST_F(ChainInCrystal, ASmallTurnNeedsNoInternalRun) {
  ZScatterer& chain = Chain(12);
  const std::vector<float> before = Values();
  {
    // Kind 0, the ordinary-sized turn with u close to 0.5: a change of a few
    // 1e-5 rad, far below the cost that calls for the minimiser.
    ScriptedThenVaried draws({0, 32768 * 4 / 10 + 1, 0, 1, 16384});
    Move();
    EXPECT_EQ(ScriptedThenVaried::NbScriptedUsed(), 5u);
  }
  const std::vector<float> after = Values();
  for (long i = 0; i < chain.GetNbPar(); ++i)
    if (i != DihedPar(6)) {
      EXPECT_EQ(after[i], before[i]) << chain.GetPar(i).GetName();
    }
  EXPECT_NE(after[DihedPar(6)], before[DihedPar(6)]);
}

TEST_F(ChainInCrystal, MinimiserWithoutWeightRunsNothing) {
  ZScatterer& chain = Chain(12);
  ZMoveMinimizer minimizer(chain);
  for (long i = 0; i < chain.GetNbPar(); ++i) minimizer.AddPar(chain.GetPar(i));
  minimizer.FixAllPar();
  minimizer.GetPar(DihedPar(6)).SetIsFixed(false);
  minimizer.SaveReferenceCoordinates();
  CrystVector<float> weights(chain.GetNbZAtom());
  weights = 0.0009f;
  minimizer.SetAtomWeights(weights);
  chain.GetPar(DihedPar(6)).Mutate(1.0f);
  const std::vector<float> before = Values();
  EXPECT_GT(minimizer.GetCostFunctionValue(0), 0.05f);
  minimizer.MinimizeChange(200);
  EXPECT_EQ(Values(), before);
  weights = 1.0f;
  minimizer.SetAtomWeights(weights);
  const float cost = minimizer.GetCostFunctionValue(0);
  minimizer.MinimizeChange(200);
  EXPECT_LT(minimizer.GetCostFunctionValue(0), 0.1f * cost) << "the turn is undone";
}

// The move and its minimiser find the parameters of a Z-atom by position:
// x, y, z, Occupancy, Phi, Chi, Psi, then Length, Angle, Dihed, Occupancy of
// every Z-atom, also after the global approximation went on and off.
TEST_F(ChainInCrystal, ParameterListKeepsTheLayoutTheMoveRelyOn) {
  ZScatterer& chain = Chain(11);
  for (int cycle = 0; cycle < 2; ++cycle) {
    EXPECT_EQ(&chain.GetPar(kPsiPar), chain.GetPsiPar());
    for (long i = 0; i < 11; ++i) {
      EXPECT_EQ(&chain.GetPar(LengthPar(i)), chain.GetZBondLengthPar(i)) << i;
      EXPECT_EQ(&chain.GetPar(AnglePar(i)), chain.GetZAnglePar(i)) << i;
      EXPECT_EQ(&chain.GetPar(DihedPar(i)), chain.GetZDihedralAnglePar(i)) << i;
    }
    fixture::Quietly([&] {
      chain.SetUseGlobalScatteringPower(true);
      chain.SetUseGlobalScatteringPower(false);
    });
  }
}

TEST_F(ChainInCrystal, CostIsTheWeightedMeanSquaredDisplacement) {
  ZScatterer& chain = Chain(12);
  ZMoveMinimizer minimizer(chain);
  EXPECT_EQ(minimizer.GetNbCostFunction(), 1u);
  EXPECT_EQ(minimizer.GetCostFunctionName(7), "Conformation change");
  EXPECT_EQ(minimizer.GetCostFunctionDescription(0), "Conformation change distances squared");
  minimizer.SaveReferenceCoordinates();
  EXPECT_EQ(minimizer.GetAtomWeights().GetSize(), 12);
  EXPECT_EQ(minimizer.GetCostFunctionValue(0), 0.0f);
  const std::vector<Point> reference = fixture::Coordinates(chain);
  CrystVector<float> weights(12);
  for (long i = 0; i < 12; ++i) weights(i) = 0.25f * static_cast<float>(i % 4);
  minimizer.SetAtomWeights(weights);
  chain.GetPar(DihedPar(5)).Mutate(2.0f);
  chain.GetPar(LengthPar(8)).Mutate(0.1f);
  const double expected = WeightedSquaredDisplacement(fixture::Coordinates(chain), reference, weights);
  EXPECT_NEAR(minimizer.GetCostFunctionValue(3), expected, 1e-4 * expected);
}

// ---- When the ordinary move is made instead ---------------------------------------------

struct OrdinaryCase {
  const char* name;
  int nbAtom;
  bool fixDihedrals, fixPsi, globalApproximation, expectMinimiser;
};

class WhichMove : public ChainInCrystal, public ::testing::WithParamInterface<OrdinaryCase> {};

TEST_P(WhichMove, OnlyLargeMoleculesWithAFreeDihedralTurnOne) {
  const OrdinaryCase& c = GetParam();
  ZScatterer& chain = Chain(c.nbAtom);
  if (c.fixDihedrals)
    for (long i = 3; i < c.nbAtom; ++i) chain.GetZDihedralAnglePar(i)->SetIsFixed(true);
  if (c.fixPsi) chain.GetPsiPar()->SetIsFixed(true);
  if (c.globalApproximation) fixture::Quietly([&] { chain.SetUseGlobalScatteringPower(true); });
  const float psi = chain.GetPsi();
  ManyMoves(3000);
  EXPECT_EQ(chain.GetMoveMinimizer() != nullptr, c.expectMinimiser) << c.name;
  if (c.fixPsi) {
    EXPECT_EQ(chain.GetPsi(), psi) << c.name << ": a fixed Psi is never turned";
  }
  if (!c.globalApproximation) ExpectSaneGeometry(chain, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, WhichMove,
    ::testing::Values(OrdinaryCase{"NineAtoms", 9, false, false, false, false},
                      OrdinaryCase{"TwelveAtomsAllDihedralsFixed", 12, true, false, false, false},
                      OrdinaryCase{"TwelveAtomsNothingToTurn", 12, true, true, false, false},
                      OrdinaryCase{"TwelveAtomsInTheGlobalApproximation", 12, false, false, true, false},
                      OrdinaryCase{"TwelveAtomsFixedPsi", 12, false, true, false, true},
                      OrdinaryCase{"TwelveAtomsFree", 12, false, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The minimiser is internal and short-lived ------------------------------------------------

TEST_F(ChainInCrystal, MinimiserIsInNoRegistryHasNoWindowAndNeverReseeds) {
  Chain(12);
  const long nbRefinable = gRefinableObjRegistry->GetNb();
  const long nbOptimizer = gOptimizationObjRegistry->GetNb();
  QuillmarSeedRandom(4321);  // beyond any seed the clock gives (0 to 3599)
  std::vector<int> expected;
  for (int i = 0; i < 5; ++i) expected.push_back(QuillmarRand());
  QuillmarSeedRandom(4321);
  {
    ScriptedThenVaried draws(LargeTurnDraws(4, 10, 0, 4));
    Move();
  }
  ASSERT_NE(molecule->GetMoveMinimizer(), nullptr);
  EXPECT_EQ(gRefinableObjRegistry->GetNb(), nbRefinable);
  EXPECT_EQ(gOptimizationObjRegistry->GetNb(), nbOptimizer);
  EXPECT_EQ(molecule->GetMoveMinimizer()->WXGet(), nullptr);
  EXPECT_EQ(molecule->GetMoveMinimizer()->GetOptimizer().WXGet(), nullptr);
  std::vector<int> drawn;
  for (int i = 0; i < 5; ++i) drawn.push_back(QuillmarRand());
  EXPECT_EQ(drawn, expected);
}

TEST_F(ChainInCrystal, MinimiserGoesAtEveryParameterRebuildAndAtTheEndOfOptimization) {
  ZScatterer& chain = Chain(12);
  const auto turn = [&] {
    chain.PrepareForRefinement();
    ScriptedThenVaried draws(LargeTurnDraws(4, 10, 0, 4));
    Move();
    ASSERT_NE(chain.GetMoveMinimizer(), nullptr);
  };
  turn();
  chain.EndOptimization();
  EXPECT_EQ(chain.GetMoveMinimizer(), nullptr);
  turn();
  fixture::Quietly([&] { chain.AddAtom("C13", fixture::PowerOf(*crystal, "C"), 11, 1.54f, 10, 1.9f, 9, 3.0f); });
  EXPECT_EQ(chain.GetMoveMinimizer(), nullptr);
  turn();
  fixture::Quietly([&] { chain.SetUseGlobalScatteringPower(true); });
  EXPECT_EQ(chain.GetMoveMinimizer(), nullptr);
  fixture::Quietly([&] { chain.SetUseGlobalScatteringPower(false); });
  turn();
  ExpectSaneGeometry(chain, "after the rebuilds");
}

// A whole annealing run of the crystal: moves of both kinds, undone and redone
// by the run's saved sets, and no minimiser left at the end.
TEST_F(ChainInCrystal, AnOptimisationRunEndsWithASaneMoleculeAndNoMinimiser) {
  ZScatterer& chain = Chain(14);
  MonteCarloObj optimizer(true);
  optimizer.SetAlgorithmSimulatedAnnealing(kScheduleExponential, 1, 0.01f, kScheduleExponential, 1, 0.1f);
  optimizer.AddRefinableObj(*crystal);
  optimizer.AddCostFunction(*crystal, 0, 1);
  QuillmarSeedRandom(77);
  long nbTrial = 2000;
  fixture::Quietly([&] { optimizer.Optimize(nbTrial, true); });
  EXPECT_EQ(chain.GetMoveMinimizer(), nullptr);
  ExpectSaneGeometry(chain, "after the run");
}

}  // namespace
