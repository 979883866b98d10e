// The March-Dollase correction against direct sums, its refusals, the inputs
// that make it recompute, and the moves and restraint of an optimisation.
#include <gtest/gtest.h>

#include <cmath>

#include "diffraction/TextureMarchDollase.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"
#include "tests/diffraction/DiffractionFixtures.h"

namespace {

using fixture::kRightAngle;
using fixture::Quietly;
using Quillmar::QuillmarException;
using Quillmar::TextureMarchDollase;

// March-Dollase function of one direction.
double MarchDollase(double r, double cosAlpha) {
  // With r = 1 the base reduces to cos² + 1 - cos² = 1, so the result is 1 whatever the direction.
  // r must be above zero, since it divides the second term.
  return std::pow(r * r * cosAlpha * cosAlpha + (1 - cosAlpha * cosAlpha) / r, -1.5);
}

class Texture : public testing::Test {
 protected:
  // The tests address these five reflections by position, so their order matters: 0 is parallel to
  // the c axis, 1 is perpendicular to it, and 2 to 4 are oblique. Equal defaults for a and c give
  // a cubic cell.
  void MakeData(const std::string& group, float a = 5, float c = 5) {
    crystal = fixture::MakeCrystal(a, a, c, kRightAngle, kRightAngle, kRightAngle, group);
    data.SetCrystal(*crystal);
    SetList({{0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 1, 3}});
    data.GetRadiation().SetWavelength(1.5f);
  }
  void SetList(std::initializer_list<std::array<float, 3>> reflections) {
    const long n = static_cast<long>(reflections.size());
    CrystVector<float> h(n), k(n), l(n);
    long i = 0;
    // The comma operator runs left to right, so i advances after all three indices of the
    // reflection have been stored.
    for (const auto& r : reflections) h(i) = r[0], k(i) = r[1], l(i) = r[2], ++i;
    data.SetHKL(h, k, l);
  }
  // The fraction comes before the March coefficient, then the direction as Miller indices.
  void AddPhase(TextureMarchDollase& texture, float fraction, float r, float h, float k, float l) {
    Quietly([&] { texture.AddPhase(fraction, r, h, k, l); });
  }
  // Cosine between reflection i and the direction (h, k, l) in a cell with
  // orthogonal axes a, a, c.
  double Cosine(long i, double h, double k, double l, double a = 5, double c = 5) const {
    // Dividing each index by its axis length gives Cartesian components, which holds for right
    // angles alone. The lengths cancel, so (0,0,2) gives the same cosine as (0,0,1). For (1,1,1)
    // against (0,0,1) with both axes 5: 0.04 / sqrt(0.12 * 0.04) = 0.577.
    const double x = data.GetH()(i) / a, y = data.GetK()(i) / a, z = data.GetL()(i) / c;
    const double u = h / a, v = k / a, w = l / c;
    return (x * u + y * v + z * w) / std::sqrt((x * x + y * y + z * z) * (u * u + v * v + w * w));
  }

  // Declared before data so that it is destroyed after it: data was handed a reference to this
  // crystal.
  std::unique_ptr<Quillmar::Crystal> crystal;
  fixture::TestScatteringData data;
};

TEST_F(Texture, RandomPowdersGiveOne) {
  MakeData("P1");
  TextureMarchDollase texture(data);
  for (long i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(texture.GetCorr()(i), 1) << "no phase, " << i;
  // A coefficient of 1 describes no preferred orientation, so the textured and random shares add
  // up to 0.7 + 0.3 * 1 = 1.
  AddPhase(texture, 0.3f, 1, 1, 2, 3);
  for (long i = 0; i < 5; ++i) EXPECT_NEAR(texture.GetCorr()(i), 1, 1e-6) << "r = 1, " << i;
}

TEST_F(Texture, PlateletsAlongOneAxisInP1) {
  MakeData("P1");
  TextureMarchDollase texture(data);
  // A fraction of 1 leaves no random share, so the correction is the bare March-Dollase function
  // of the single direction.
  AddPhase(texture, 1, 0.5f, 0, 0, 1);
  EXPECT_NEAR(texture.GetCorr()(0), 8, 1e-4);                    // parallel: r^-3
  EXPECT_NEAR(texture.GetCorr()(1), std::pow(0.5, 1.5), 1e-6);  // perpendicular: r^(3/2)
  for (long i = 2; i < 5; ++i) EXPECT_NEAR(texture.GetCorr()(i), MarchDollase(0.5, Cosine(i, 0, 0, 1)), 1e-4) << i;
}

// In P4/mmm the direction (1,0,0) stands for (1,0,0) and (0,1,0); two phases
// whose fractions sum to 2 count with half their fraction each and leave no
// random part.
TEST_F(Texture, EquivalentDirectionsAndFractionsAboveOne) {
  // Unequal axes make the cosines depend on the cell, so an angle taken from the bare indices
  // would not match.
  MakeData("P4/mmm", 5, 7);
  TextureMarchDollase texture(data);
  AddPhase(texture, 1.2f, 0.6f, 1, 0, 0);
  AddPhase(texture, 0.8f, 1.7f, 0, 0, 1);
  for (long i = 0; i < 5; ++i) {
    // The equivalent directions are averaged, not summed. For (0,0,1) both cosines are 0, so first
    // = 0.6^1.5 = 0.465 and second = 1.7^-3 = 0.204, and the correction is 0.6 * 0.465 + 0.4 *
    // 0.204 = 0.360.
    const double first = 0.5 * (MarchDollase(0.6, Cosine(i, 1, 0, 0, 5, 7)) + MarchDollase(0.6, Cosine(i, 0, 1, 0, 5, 7)));
    const double second = MarchDollase(1.7, Cosine(i, 0, 0, 1, 5, 7));
    EXPECT_NEAR(texture.GetCorr()(i), 0.6 * first + 0.4 * second, 1e-4 * (first + second)) << i;
  }
}

TEST_F(Texture, ReflectionsAboveTheLimitKeepTheRandomShare) {
  MakeData("P1");
  // The next reflection, (1,1,0), has 1/(2d) = sqrt(2)/10 = 0.141 and so already lies above the
  // limit.
  data.SetMaxSinThetaOvLambda(0.12f);  // (0,0,1) and (1,0,0) only: 1/(2d) = 0.1
  TextureMarchDollase texture(data);
  AddPhase(texture, 0.4f, 0.5f, 0, 0, 1);
  EXPECT_NEAR(texture.GetCorr()(0), 0.6 + 0.4 * 8, 1e-4);
  // Above the limit the textured phase adds nothing, which leaves 1 - 0.4 = 0.6 instead of a full
  // correction.
  for (long i = 2; i < 5; ++i) EXPECT_FLOAT_EQ(texture.GetCorr()(i), 0.6f) << i;
}

TEST_F(Texture, DegeneratePhasesAreRefused) {
  MakeData("P1");
  TextureMarchDollase texture(data);
  // Each row is a coefficient followed by h, k, l: a zero direction, a zero coefficient and a
  // negative coefficient.
  const float cases[][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {-1, 1, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_THROW(Quietly([&] { texture.AddPhase(0.5f, c[0], c[1], c[2], c[3]); }), QuillmarException)
        << c[0] << " " << c[1] << c[2] << c[3];
  }
  // A refusal must leave the object as it was, with neither a phase nor any of its parameters
  // registered.
  EXPECT_EQ(texture.GetNbPhase(), 0);
  EXPECT_EQ(texture.GetNbPar(), 0);
}

TEST_F(Texture, ADirectionEditedToZeroCountsAsRandom) {
  MakeData("P1");
  TextureMarchDollase texture(data);
  AddPhase(texture, 0.5f, 0.5f, 0, 0, 1);
  // K is already 0, so clearing H and L leaves a direction without length, for which no cosine
  // exists. The phase then counts as 1, and the total is 0.5 + 0.5 * 1.
  texture.GetPar(2L).SetValue(0);  // H
  texture.GetPar(4L).SetValue(0);  // L
  for (long i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(texture.GetCorr()(i), 1) << i;
  // The restraint on the direction is scaled by its norm, taken when the optimisation begins. That
  // norm is 0 here, and the cost must still come out finite.
  Quietly([&] { texture.BeginOptimization(); });
  EXPECT_TRUE(std::isfinite(texture.GetValueRestraintCost()));
}

TEST_F(Texture, ParametersNamedByPhase) {
  MakeData("P1");
  TextureMarchDollase texture(data);
  AddPhase(texture, 0.5f, 0.5f, 0, 0, 1);
  AddPhase(texture, 0.2f, 2, 1, 0, 0);
  const char* names[] = {"Fraction_0", "MarchCoeff_0", "H_0", "K_0", "L_0",
                         "Fraction_1", "MarchCoeff_1", "H_1", "K_1", "L_1"};
  // Each phase owns five consecutive parameters, so index 6 is offset 1 of the second phase, its
  // March coefficient. The count is asserted first because the loop indexes all ten.
  ASSERT_EQ(texture.GetNbPar(), 10);
  for (long i = 0; i < 10; ++i) {
    EXPECT_EQ(texture.GetPar(i).GetName(), names[i]);
    EXPECT_TRUE(texture.GetPar(i).IsFixed());
  }
  EXPECT_FLOAT_EQ(texture.GetPar(1L).GetMin(), 0.1f);
  EXPECT_FLOAT_EQ(texture.GetPar(6L).GetMax(), 10);
  EXPECT_FLOAT_EQ(texture.GetPhaseMarchCoeff(1), 2);
  EXPECT_EQ(texture.GetName(), "TextureMarchDollase");
  EXPECT_EQ(texture.GetClassName(), "TextureMarchDollase");
}

// Each input changed on its own: the cached correction must equal that of a
// texture computed from scratch.
TEST_F(Texture, RecomputedWhenAnyInputChanges) {
  MakeData("P1", 5, 6);
  TextureMarchDollase texture(data);
  AddPhase(texture, 0.7f, 0.4f, 1, 1, 1);
  const auto expectFresh = [&](const char* what) {
    // The correction is copied before the second texture is built, so the comparison holds what
    // the long-lived texture returned after the change. The changes below accumulate; none is
    // undone.
    const CrystVector<float> cached = texture.GetCorr();
    TextureMarchDollase fresh(data);
    AddPhase(fresh, texture.GetPhaseFraction(0), texture.GetPhaseMarchCoeff(0), texture.GetPhaseH(0),
             texture.GetPhaseK(0), texture.GetPhaseL(0));
    // Replacing the list shrinks it from five reflections to three, so the sizes must agree before
    // the elements are compared.
    ASSERT_EQ(cached.GetSize(), fresh.GetCorr().GetSize()) << what;
    for (long i = 0; i < cached.GetSize(); ++i) EXPECT_FLOAT_EQ(cached(i), fresh.GetCorr()(i)) << what << " " << i;
  };
  expectFresh("start");
  texture.GetPar(1L).SetValue(2.5f);
  expectFresh("coefficient");
  // Lengthens c from 6 to 8, which changes the angles between the reflections and the direction
  // (1,1,1).
  crystal->GetPar(2L).MutateTo(8);
  expectFresh("lattice");
  // The cell (5, 5, 8, right angles) suits the new group, which only adds
  // the equivalent directions (1,1,-1), (-1,1,1)...
  Quietly([&] { crystal->GetSpaceGroup().ChangeSpaceGroup("P4/m"); });
  expectFresh("space group");
  SetList({{1, 0, 0}, {0, 0, 2}, {3, 1, 1}});
  expectFresh("reflection list");
  // In the cell (5, 5, 8) this cuts off (3,1,1), whose 1/(2d) is about 0.32, and keeps (1,0,0) at
  // 0.1 and (0,0,2) at 0.125.
  data.SetMaxSinThetaOvLambda(0.2f);
  expectFresh("limit");
}

TEST_F(Texture, FreeingOneComponentFreesTheDirection) {
  MakeData("P1");
  TextureMarchDollase texture(data);
  AddPhase(texture, 0.5f, 0.5f, 0, 0, 1);
  // Only H is freed here; BeginOptimization must free K and L with it, because the direction moves
  // as a whole. The fraction and the coefficient stay fixed.
  texture.GetPar(2L).SetIsFixed(false);
  Quietly([&] { texture.BeginOptimization(); });
  EXPECT_FALSE(texture.GetPar(3L).IsFixed());
  EXPECT_FALSE(texture.GetPar(4L).IsFixed());
  EXPECT_TRUE(texture.GetPar(0L).IsFixed());
  EXPECT_TRUE(texture.GetPar(1L).IsFixed());
}

TEST_F(Texture, DirectionMovesKeepTheLength) {
  // With c unlike a, a rotation in index space would change the Cartesian length, so the test can
  // tell the two apart.
  MakeData("P1", 5, 9);
  Quillmar::QuillmarSeedRandom(7);
  for (bool coefficientFree : {false, true}) {
    TextureMarchDollase texture(data);
    AddPhase(texture, 0.5f, 0.5f, 1, 2, 1);
    texture.GetPar(2L).SetIsFixed(false);
    texture.GetPar(1L).SetIsFixed(!coefficientFree);
    Quietly([&] { texture.BeginOptimization(); });
    // MillerToCartesian overwrites its arguments, hence the local copies of h, k and l.
    const auto length = [&] {
      float h = texture.GetPhaseH(0), k = texture.GetPhaseK(0), l = texture.GetPhaseL(0);
      crystal->MillerToCartesian(h, k, l);
      return std::sqrt(h * h + k * k + l * l);
    };
    const float start = length();
    for (int trial = 0; trial < 200; ++trial) {
      // Each trial needs this call before the move; without it the move would be skipped, as
      // OneMovePerTrial checks.
      texture.BeginGlobalOptRandomMove();
      texture.GlobalOptRandomMove(1);
    }
    EXPECT_NEAR(length(), start, 1e-4 * start) << coefficientFree;
    // An unmoved direction would also keep its length, so the test requires that H has changed.
    EXPECT_NE(texture.GetPhaseH(0), 1) << coefficientFree;
    if (coefficientFree)
      EXPECT_NE(texture.GetPhaseMarchCoeff(0), 0.5f);
    else
      EXPECT_EQ(texture.GetPhaseMarchCoeff(0), 0.5f);
    EXPECT_EQ(texture.GetPhaseFraction(0), 0.5f);
  }
}

TEST_F(Texture, OneMovePerTrial) {
  MakeData("P1");
  TextureMarchDollase texture(data);
  AddPhase(texture, 0.5f, 0.5f, 0, 0, 1);
  texture.GetPar(0L).SetIsFixed(false);
  Quietly([&] { texture.BeginOptimization(); });
  texture.BeginGlobalOptRandomMove();
  texture.GlobalOptRandomMove(1);
  const float moved = texture.GetPhaseFraction(0);
  // No BeginGlobalOptRandomMove comes in between, so this second call must leave the fraction
  // where the first one put it.
  texture.GlobalOptRandomMove(1);
  EXPECT_EQ(texture.GetPhaseFraction(0), moved);
  EXPECT_LE(std::fabs(moved - 0.5f), 0.04f);
}

TEST_F(Texture, RestraintCostOfEachKindOfChange) {
  MakeData("P1", 4, 4);
  TextureMarchDollase texture(data);
  AddPhase(texture, 0.5f, 0.5f, 0, 0, 2);
  Quietly([&] { texture.BeginOptimization(); });  // norm = 2/4 = 0.5
  // The stored values are the reference from which the later costs are measured, so the cost
  // starts at 0.
  texture.StoreRestrainedValues();
  EXPECT_FLOAT_EQ(texture.GetValueRestraintCost(), 0);
  texture.GetPar(0L).SetValue(0.54f);
  EXPECT_NEAR(texture.GetValueRestraintCost(), 1, 1e-4);
  // Each parameter is put back before the next one changes, so that each cost comes from one kind
  // of change.
  texture.GetPar(0L).SetValue(0.5f);
  texture.GetPar(1L).SetValue(5);
  // The expected value equals (log10(5 / 0.5) / 0.04)^2 = 25^2, for a tenfold change of the
  // coefficient.
  EXPECT_NEAR(texture.GetValueRestraintCost(), 625, 1e-2);
  texture.GetPar(1L).SetValue(0.5f);
  texture.GetPar(2L).SetValue(1);  // |B (1,0,0)|^2 = 1/16, over the norm 0.5
  EXPECT_NEAR(texture.GetValueRestraintCost(), 25.0 / 16 / 0.5, 1e-4);
}

}  // namespace
