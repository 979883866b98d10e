// Structure factors against a direct sum, written here independently, over
// every symmetry-equivalent position the space group lists (centring and
// inverted copies included), in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "diffraction/PhaseSums.h"
#include "diffraction/TabulatedTrigonometry.h"
#include "refinable/RandomGenerator.h"
#include "tests/diffraction/DiffractionFixtures.h"
#include "tests/diffraction/DirectSum.h"

using fixture::GaussianPower;
using fixture::kRightAngle;
using fixture::MakeCrystal;
using fixture::PointScatterer;
using fixture::Quietly;
using fixture::TestScatteringData;
using Quillmar::Crystal;

namespace {

// 120 degrees in radians, the gamma angle of the hexagonal cells below.
constexpr float kTwoThirdsPi = 2.0943951f;

using fixture::Calculated;
using fixture::IsAbsent;
using fixture::kPi;
using fixture::Reference;

// The reference for the stand-in power of the fixtures.
Reference DirectSum(const TestScatteringData& data, const Crystal& crystal, long i) {
  const float wavelength = data.GetRadiation().GetWavelength()(0);
  const bool ignoreImag = data.IsIgnoringImagScattFact();
  return fixture::DirectSum(data, crystal, i, [&](const Quillmar::ScatteringPower& p, float s) {
    // The cast to a reference throws std::bad_cast for any other kind of power, so this reference
    // works only for crystals made of the fixtures' powers.
    const auto& power = dynamic_cast<const GaussianPower&>(p);
    // The factor is f0(s) + f' + i f''. Ignoring the imaginary part drops f'' alone and leaves f'
    // in place.
    const std::complex<double> f(power.ScatteringFactorAt(s) + power.FPrime(wavelength),
                                 ignoreImag ? 0 : power.FSecond(wavelength));
    // The temperature factor damps the real and the imaginary part alike.
    return f * static_cast<double>(power.TemperatureFactorAt(s));
  });
}


// A crystal of its group with `nbAtom` random atoms of two powers.
struct RandomStructure {
  std::unique_ptr<Crystal> crystal;
  GaussianPower* light;
  GaussianPower* heavy;

  // Draws from the shared random generator, so a test must seed it before building a structure if
  // it wants the same atoms in each run.
  RandomStructure(const char* group, const float cell[6], int nbAtom, float fSecond) {
    crystal = MakeCrystal(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], group);
    light = new GaussianPower("O", 8, 0.6f, 0.05f, 0.02f);
    heavy = new GaussianPower("Fe", 26, 0.4f, -1.1f, fSecond);
    crystal->AddScatteringPower(light);
    crystal->AddScatteringPower(heavy);
    for (int a = 0; a < nbAtom; ++a) {
      // The three draws happen in the order x, y, z because each declarator is complete before the
      // next begins. As arguments of one call their order would be left to the compiler.
      const float x = Quillmar::QuillmarUniformRandom(), y = Quillmar::QuillmarUniformRandom(),
                  z = Quillmar::QuillmarUniformRandom();
      // Atoms 0, 3, 6 and so on are heavy. With five atoms that makes two heavy and three light
      // ones.
      auto* atom = new PointScatterer("A" + std::to_string(a), a % 3 == 0 ? heavy : light, x, y, z);
      // Partial occupancies, from one half upwards, make an implementation that leaves the
      // occupancy out fail the comparison.
      atom->SetOccupancy(0.5f + 0.5f * Quillmar::QuillmarUniformRandom());
      crystal->AddScatterer(atom);
    }
  }
};

// The cell holds the three edges followed by the three angles in radians.
struct GroupCase {
  const char* group;
  float cell[6];
};

// Each cell has to satisfy the metric its group demands, such as equal a and b with gamma at 120
// degrees for the hexagonal axes. The list mixes acentric and centrosymmetric groups, several
// centrings, and a group whose inversion centre is not at the origin.
const GroupCase kGroups[] = {
    {"P1", {7.1f, 8.3f, 9.2f, 1.5f, 1.7f, 1.9f}},
    {"P-1", {7.1f, 8.3f, 9.2f, 1.5f, 1.7f, 1.9f}},
    {"P 21/c", {6, 7, 8, kRightAngle, 1.85f, kRightAngle}},
    {"C 2/c", {12, 6, 9, kRightAngle, 1.9f, kRightAngle}},
    {"P 21 21 21", {6, 7, 8, kRightAngle, kRightAngle, kRightAngle}},
    {"Pnma", {8.48f, 5.398f, 6.958f, kRightAngle, kRightAngle, kRightAngle}},
    {"I 41/a m d:1", {7, 7, 9, kRightAngle, kRightAngle, kRightAngle}},
    {"R -3:H", {9, 9, 11, kRightAngle, kRightAngle, kTwoThirdsPi}},
    // R-centring in the reverse setting: the shortcut for obverse R must not apply.
    {"-T 3", {9, 9, 11, kRightAngle, kRightAngle, kTwoThirdsPi}},
    {"F m -3 m", {8, 8, 8, kRightAngle, kRightAngle, kRightAngle}},
};

class StructureFactorsInGroup : public testing::TestWithParam<GroupCase> {};

TEST_P(StructureFactorsInGroup, AgreeWithTheDirectSumOverAllEquivalentAtoms) {
  const GroupCase& c = GetParam();
  // A fixed seed gives the same structure each time, so a failing reflection can be found again.
  Quillmar::QuillmarSeedRandom(7);
  RandomStructure structure(c.group, c.cell, 5, 3.2f);
  TestScatteringData data;
  data.SetCrystal(*structure.crystal);
  data.GetRadiation().SetWavelength(1.2f);
  // A global Biso other than zero makes its damping part of the comparison, on top of the powers'
  // own temperature factors.
  data.GetPar(0).SetValue(0.3f);  // global Biso
  fixture::SetHKLBox(data, 4);
  const Quillmar::SpaceGroup& group = structure.crystal->GetSpaceGroup();

  long nbAbsent = 0;
  for (long i = 0; i < data.GetNbRefl(); ++i) {
    const Reference ref = DirectSum(data, *structure.crystal, i);
    const std::complex<double> f = Calculated(data, i);
    // Amplitude and phase, to 1e-4 of |F| (and a few float roundings of the sum).
    EXPECT_LE(std::abs(f - ref.f), 1e-4 * std::abs(ref.f) + 3e-6 * ref.bound)
        << c.group << " " << data.GetH()(i) << " " << data.GetK()(i) << " " << data.GetL()(i) << " calc " << f
        << " direct " << ref.f;
    if (IsAbsent(group, data.GetH()(i), data.GetK()(i), data.GetL()(i))) {
      ++nbAbsent;
      // For an absent reflection the true value is zero and a tolerance relative to |F| would
      // vanish with it, so only the bound on rounding is used.
      EXPECT_LE(std::abs(f), 3e-6 * ref.bound) << c.group << " absent " << data.GetH()(i) << data.GetK()(i)
                                               << data.GetL()(i);
    }
    // The squared modulus is stored separately from the two parts, so it is checked against them.
    EXPECT_FLOAT_EQ(data.GetFhklCalcSq()(i), static_cast<float>(std::norm(f)));
  }
  // Every group here but P1 and P-1 has centring or screw or glide absences.
  const std::string name = c.group;
  // Guards the check on absent reflections above, which would pass unnoticed if none were ever
  // found.
  if (name != "P1" && name != "P-1") {
    EXPECT_GT(nbAbsent, 0) << name;
  }
}

TEST_P(StructureFactorsInGroup, TabulatedAgreeWithinTheQuantisation) {
  const GroupCase& c = GetParam();
  Quillmar::QuillmarSeedRandom(11);
  RandomStructure structure(c.group, c.cell, 5, 3.2f);
  TestScatteringData data;
  data.SetCrystal(*structure.crystal);
  fixture::SetHKLBox(data, 4);
  // Starting an optimisation with true switches to the tables. The first calculation is requested
  // here too, so that what it may print is kept quiet along with it.
  Quietly([&] { data.BeginOptimization(true); data.GetFhklCalcSq(); });
  for (long i = 0; i < data.GetNbRefl(); ++i) {
    const Reference ref = DirectSum(data, *structure.crystal, i);
    // Each coordinate is cut to 1/10000 of the cell edge.
    const double indices = std::fabs(data.GetH()(i)) + std::fabs(data.GetK()(i)) + std::fabs(data.GetL()(i));
    // An error of 1e-4 in each coordinate turns the phase by at most 2 pi 1e-4 (|h| + |k| + |l|).
    // For (4 4 4) the tolerance is 2 pi 1e-4 x 13, about 0.8 % of the bound. The added 1 leaves
    // some room for reflections with small indices.
    EXPECT_LE(std::abs(Calculated(data, i) - ref.f), 2 * kPi * 1e-4 * (indices + 1) * ref.bound)
        << c.group << " " << data.GetH()(i) << " " << data.GetK()(i) << " " << data.GetL()(i);
  }
}

// Centric reflections: with f'' = 0 the structure factor of a centrosymmetric
// group is real, once the phase of the inversion centre is taken out.
TEST_P(StructureFactorsInGroup, CentrosymmetricGroupsGiveRealStructureFactors) {
  const GroupCase& c = GetParam();
  Quillmar::QuillmarSeedRandom(5);
  RandomStructure structure(c.group, c.cell, 5, 0);
  // The light power is built with f'' = 0.02, so it has to be cleared here. The heavy one already
  // got 0 through the constructor, and a single complex factor would be enough to make F complex.
  structure.light->SetResonant(0.05f, 0);
  const Quillmar::SpaceGroup& group = structure.crystal->GetSpaceGroup();
  // The skip also leaves the test body, so the lines below may assume an inversion centre.
  if (!group.HasInversionCenter()) GTEST_SKIP() << c.group << " is acentric";
  TestScatteringData data;
  data.SetCrystal(*structure.crystal);
  fixture::SetHKLBox(data, 4);
  const int* inversion = group.GetGroupRecord().inversionTranslation;
  for (long i = 0; i < data.GetNbRefl(); ++i) {
    const std::complex<double> f = Calculated(data, i);
    if (group.IsInversionCenterAtOrigin()) {
      // With the centre at the origin, each atom and its inverted copy have opposite phases and
      // their sines cancel. The comparison is exact because the part must be zero, not just small.
      EXPECT_EQ(data.GetFhklCalcImag()(i), 0) << c.group;
    } else {
      // The record counts in units that the division by 24 turns into fractions of a cell. For h =
      // 1 and a first entry of 6, with k = l = 0, delta is 2 pi 6/24, a quarter turn.
      const double delta = 2 * kPi *
                           (data.GetH()(i) * inversion[0] + data.GetK()(i) * inversion[1] + data.GetL()(i) * inversion[2]) /
                           24;
      // Turning F back by delta brings it onto the real axis. The fixed 1e-4 covers reflections
      // where |F| is close to zero and the relative part gives no room.
      EXPECT_NEAR((f * std::polar(1.0, -delta)).imag(), 0, 1e-4 * std::abs(f) + 1e-4) << c.group;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, StructureFactorsInGroup, testing::ValuesIn(kGroups),
                         [](const testing::TestParamInfo<GroupCase>& info) {
                           // Test names may hold only letters, digits and underscores, and must
                           // differ from each other. Writing the minus sign as a word keeps P-1
                           // (Pbar1) apart from P1, and P 21/c becomes P21_c. Blanks and colons
                           // are dropped.
                           std::string name;
                           for (const char* p = info.param.group; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             else if (*p == '-') name += "bar";
                             else if (*p == '/') name += "_";
                           }
                           return name;
                         });

// ---- Single cases ---------------------------------------------------------------

struct OneCrystal {
  // The data set refers to the crystal, so it is declared after it and destroyed before it.
  std::unique_ptr<Crystal> crystal;
  TestScatteringData data;
  explicit OneCrystal(const char* group) {
    crystal = MakeCrystal(7, 8, 9, kRightAngle, 1.8f, kRightAngle, group);
    // The crystal is attached while it is still empty. Powers and atoms added later must be picked
    // up by the next calculation without attaching it again.
    data.SetCrystal(*crystal);
    fixture::SetHKLBox(data, 3);
  }
  // Returns the power itself, so a test can change it later and see whether the data set notices.
  GaussianPower& AddPower(const char* name, float f0, float biso, float fPrime = 0, float fSecond = 0) {
    auto* power = new GaussianPower(name, f0, biso, fPrime, fSecond);
    crystal->AddScatteringPower(power);
    return *power;
  }
  PointScatterer& AddAtom(const GaussianPower* power, float x, float y, float z) {
    // The name comes from the current number of scatterers, giving at0, at1 and so on.
    auto* atom = new PointScatterer("at" + std::to_string(crystal->GetScattererCount()), power, x, y, z);
    crystal->AddScatterer(atom);
    return *atom;
  }
  void ExpectDirectSum(const char* when) {
    for (long i = 0; i < data.GetNbRefl(); ++i) {
      const Reference ref = DirectSum(data, *crystal, i);
      // An assertion in a helper leaves only the helper. The test goes on with its next stage, and
      // the label in the message tells which stage failed.
      ASSERT_LE(std::abs(Calculated(data, i) - ref.f), 1e-4 * std::abs(ref.f) + 3e-6 * ref.bound) << when << " " << i;
    }
  }
};

TEST(StructureFactors, OneAtomAtTheOriginGivesItsScatteringFactor) {
  OneCrystal one("P1");
  // A Biso of 0 makes the temperature factor 1, and an atom at the origin has phase 0 for every
  // reflection. F is then the bare scattering factor, with no imaginary part.
  GaussianPower& power = one.AddPower("X", 10, 0);
  one.AddAtom(&power, 0, 0, 0);
  const CrystVector<float>& sq = one.data.GetFhklCalcSq();
  for (long i = 0; i < one.data.GetNbRefl(); ++i) {
    const float f = power.ScatteringFactorAt(one.data.GetSinThetaOvLambda()(i));
    EXPECT_FLOAT_EQ(one.data.GetFhklCalcReal()(i), f);
    EXPECT_EQ(one.data.GetFhklCalcImag()(i), 0);
    EXPECT_FLOAT_EQ(sq(i), f * f);
  }
}

TEST(StructureFactors, IgnoringTheImaginaryPartMakesFriedelMatesConjugate) {
  OneCrystal one("P1");
  GaussianPower& power = one.AddPower("X", 10, 0.5f, 0.3f, 4.0f);
  one.AddAtom(&power, 0.1f, 0.27f, 0.61f);
  one.AddAtom(&power, 0.5f, 0.8f, 0.33f);
  // Kept by value, because the loop below needs these numbers after the setting has changed and
  // the data set has recalculated.
  const CrystVector<float> withImag = one.data.GetFhklCalcImag();
  one.data.SetIsIgnoringImagScattFact(true);
  one.ExpectDirectSum("no f''");
  const long n = one.data.GetNbRefl();
  bool imagMattered = false;
  // The box lists (h,k,l) at i and (-h,-k,-l) at n-1-i.
  for (long i = 0; i < n; ++i) {
    // With real scattering factors, F(-h,-k,-l) is the complex conjugate of F(h,k,l): equal real
    // parts and opposite imaginary parts.
    EXPECT_NEAR(one.data.GetFhklCalcReal()(i), one.data.GetFhklCalcReal()(n - 1 - i), 1e-4f);
    EXPECT_NEAR(one.data.GetFhklCalcImag()(i), -one.data.GetFhklCalcImag()(n - 1 - i), 1e-4f);
    imagMattered = imagMattered || std::fabs(withImag(i) - one.data.GetFhklCalcImag()(i)) > 0.1f;
  }
  // Shows that f'' had a visible effect before it was ignored. Otherwise the setting could do
  // nothing and the test would still pass.
  EXPECT_TRUE(imagMattered);
}

TEST(StructureFactors, SwitchingToTablesAndBackRecomputes) {
  OneCrystal one("P 21/c");
  GaussianPower& power = one.AddPower("X", 10, 0.5f);
  // Five decimals are more than a table step of 1/10000 can hold. The x of 0.12345 lies between
  // two steps, so tabulated and exact results have to differ.
  one.AddAtom(&power, 0.12345f, 0.27777f, 0.61111f);
  const CrystVector<float> exact = one.data.GetFhklCalcReal();
  Quietly([&] { one.data.BeginOptimization(true); });
  const CrystVector<float> tabulated = one.data.GetFhklCalcReal();
  one.data.EndOptimization();
  const CrystVector<float> again = one.data.GetFhklCalcReal();
  bool differ = false;
  for (long i = 0; i < exact.GetSize(); ++i) {
    differ = differ || tabulated(i) != exact(i);
    // Exact equality is intended: the same inputs through the same calculation must give the same
    // floats once the tables are switched off again.
    EXPECT_EQ(again(i), exact(i));
  }
  // Without a difference somewhere there would be no sign that the tables had been used at all.
  EXPECT_TRUE(differ);
}

TEST(StructureFactors, EveryChangedInputIsSeen) {
  OneCrystal one("P1");
  GaussianPower& light = one.AddPower("O", 8, 0.6f, 0.1f, 0.05f);
  GaussianPower& heavy = one.AddPower("Fe", 26, 0.3f, -1, 2);
  PointScatterer& moving = one.AddAtom(&heavy, 0.1f, 0.2f, 0.3f);
  one.AddAtom(&light, 0.6f, 0.7f, 0.1f);
  one.ExpectDirectSum("start");

  // A copy of the clock, taken after the check above has brought the structure factors up to date.
  // A second request with nothing changed must not move the original past it.
  const Quillmar::RefinableObjClock computed = one.data.GetClockFhkl();
  one.data.GetFhklCalcSq();
  EXPECT_FALSE(one.data.GetClockFhkl() > computed) << "nothing changed, nothing recomputed";

  // From here on each step changes one input and asks for the results straight away. No call
  // announces the change, so a dependency that is not tracked shows up as stale values at its own
  // stage.
  moving.SetX(0.42f);
  one.ExpectDirectSum("an atom moved");
  moving.SetOccupancy(0.4f);
  one.ExpectDirectSum("an occupancy changed");
  heavy.SetBiso(1.5f);
  one.ExpectDirectSum("a temperature factor changed");
  one.data.GetRadiation().SetWavelength(0.7f);  // f' and f'' follow the wavelength
  one.ExpectDirectSum("the wavelength changed");
  one.data.GetPar(0).SetValue(0.8f);
  one.ExpectDirectSum("the global Biso changed");
  // Unlike the earlier changes, this one alters the list of equivalent positions: each atom gains
  // an inverted copy.
  Quietly([&] { one.crystal->GetSpaceGroup().ChangeSpaceGroup("P-1"); });
  one.ExpectDirectSum("the space group changed");
}

TEST(StructureFactors, TheNumberOfPowersInUseMayChangeWithinTheSameIndexRange) {
  OneCrystal one("P1");
  GaussianPower& first = one.AddPower("O", 8, 0.6f);
  GaussianPower& second = one.AddPower("Fe", 26, 0.3f);  // the larger global index
  one.AddAtom(&second, 0.1f, 0.2f, 0.3f);
  one.ExpectDirectSum("one power");
  // Both powers belong to the crystal, but only one has an atom. The count follows use, not
  // registration.
  EXPECT_EQ(one.data.NbPowerInUse(), 1);
  PointScatterer& added = one.AddAtom(&first, 0.6f, 0.7f, 0.1f);
  one.ExpectDirectSum("two powers");
  EXPECT_EQ(one.data.NbPowerInUse(), 2);
  EXPECT_EQ(one.data.NbGeometricArrays(), 2u);
  // The reference to the removed atom must not be used after this line.
  one.crystal->RemoveScatterer(&added);
  one.ExpectDirectSum("one power again");
  // The array of the power that dropped out has to go as well, or its old contribution could still
  // be summed.
  EXPECT_EQ(one.data.NbGeometricArrays(), 1u);
}

TEST(StructureFactors, ADummyAtomScattersNothing) {
  OneCrystal one("P 21/c");
  GaussianPower& power = one.AddPower("O", 8, 0.6f);
  one.AddAtom(&power, 0.1f, 0.2f, 0.3f);
  const CrystVector<float> alone = one.data.GetFhklCalcSq();
  // An atom without a scattering power is allowed. It must neither be dereferenced nor change a
  // sum, hence the exact comparison below.
  one.AddAtom(nullptr, 0.4f, 0.4f, 0.4f);
  const CrystVector<float>& withDummy = one.data.GetFhklCalcSq();
  for (long i = 0; i < alone.GetSize(); ++i) EXPECT_EQ(withDummy(i), alone(i));
}

TEST(StructureFactors, AnotherCrystalGivesItsOwnStructureFactors) {
  OneCrystal before("P1");  // the older clocks
  GaussianPower& power = before.AddPower("O", 8, 0.6f);
  before.AddAtom(&power, 0.3f, 0.1f, 0.2f);
  OneCrystal after("P 21/c");
  GaussianPower& other = after.AddPower("Fe", 26, 0.2f);
  after.AddAtom(&other, 0.1f, 0.2f, 0.3f);
  after.data.GetFhklCalcSq();
  // The crystal attached here was built before the one it replaces, so its changes all lie in the
  // past. Comparing clocks alone could take the stored results for current, and the switch itself
  // must force a recalculation.
  after.data.SetCrystal(*before.crystal);
  for (long i = 0; i < after.data.GetNbRefl(); ++i) {
    const Reference ref = DirectSum(after.data, *before.crystal, i);
    ASSERT_LE(std::abs(Calculated(after.data, i) - ref.f), 1e-4 * std::abs(ref.f) + 3e-6 * ref.bound) << i;
  }
  // A negative position means not found: the crystal left behind must no longer list the data set
  // among its clients.
  EXPECT_LT(after.crystal->GetClientRegistry().Find(after.data), 0);
}

// Fills one buffer of 3n floats with the reduced h, then k, then l. The returned structure points
// into that buffer, so the caller must keep it alive as long as the indices are used.
Quillmar::TableIndices IndicesForTables(const float* h, const float* k, const float* l, int n, float* reduced) {
  for (int i = 0; i < n; ++i) {
    reduced[i] = Quillmar::ReduceIndexForTables(static_cast<long>(h[i]));
    reduced[n + i] = Quillmar::ReduceIndexForTables(static_cast<long>(k[i]));
    reduced[2 * n + i] = Quillmar::ReduceIndexForTables(static_cast<long>(l[i]));
  }
  Quillmar::TableIndices indices;
  indices.h = reduced, indices.k = reduced + n, indices.l = reduced + 2 * n;
  // Works on the reduced indices, not the given ones, since those are what the table lookup
  // multiplies.
  indices.largestSinglePrecisionPosition = Quillmar::LargestSinglePrecisionPosition(indices.h, indices.k, indices.l, n);
  return indices;
}

// The table position is the true modulo for any index and position, also where
// h x + k y + l z is far below zero or beyond 32 bits: with the small indices of
// ordinary lists, whose positions single precision forms exactly once reduced,
// and with indices so large that some are formed in integers.
TEST(PhaseSums, TabulatedPhasesHoldForLargeIndicesAndFarPositions) {
  constexpr int n = 6;
  const struct {
    float h[n], k[n], l[n];
    bool reducedPositionsInSinglePrecision;
  } cases[] = {
      {{1, -3, 250, -997, 40, 1118}, {0, 7, -310, 2, -45, 9}, {0, -2, 18, 651, 39, -1118}, true},
      {{4321, -2718, 1119, 9999, -123456, 5000}, {0, 7, -310, 2, -45, -5001}, {0, -2, 18, 651, 39, 20000}, false},
  };
  for (const auto& c : cases) {
    float reduced[3 * n];
    const Quillmar::TableIndices indices = IndicesForTables(c.h, c.k, c.l, n, reduced);
    // A position taken modulo 10000 can be brought within 5000 of zero. A limit of at least 5000
    // therefore means that single precision is enough for every position after reduction.
    EXPECT_EQ(indices.largestSinglePrecisionPosition >= 5000, c.reducedPositionsInSinglePrecision);
    // Covers both signs, values near zero and one beyond 32 bits. For 4321, integer division makes
    // the other two coordinates -1440 and 617.
    for (const long position : {-123456789L, -5000000L, -1L, 4321L, 98765432L, 3000000000L}) {
      // The function adds to what is already there, so both arrays start from zero for each
      // position.
      float re[n] = {}, im[n] = {};
      Quillmar::AddPhaseTermsTabulated(indices, n, position, -position / 3, position / 7, 1, re, im);
      for (int i = 0; i < n; ++i) {
        // The phase in turns, exactly, from the integer positions.
        const long double turns = (static_cast<long double>(c.h[i]) * position +
                                   c.k[i] * static_cast<long double>(-position / 3) +
                                   c.l[i] * static_cast<long double>(position / 7)) / 10000;
        // Subtracting the floor leaves a fraction between 0 and 1 for negative turns too: -0.3
        // becomes 0.7. Doing it before the conversion to double keeps the digits that a large
        // whole part would take up.
        const double angle = 2 * kPi * static_cast<double>(turns - std::floor(turns));
        EXPECT_NEAR(re[i], std::cos(angle), 1e-6) << position << " " << c.h[i];
        EXPECT_NEAR(im[i], std::sin(angle), 1e-6) << position << " " << c.h[i];
      }
    }
  }
}

// Every position of the tables gives their entry, whichever way it is formed:
// in single precision from the positions as given or reduced, or in integers.
TEST(PhaseSums, TabulatedTermsAreTheTableEntries) {
  constexpr int n = Quillmar::kTrigTableSize;
  // Small indices, (i / 100, i % 100, 0), and large ones, (i, 0, 0): every
  // table position at least once at each of the positions below.
  std::vector<float> small(3 * n, 0), large(3 * n, 0), smallReduced(3 * n), largeReduced(3 * n);
  // For i = 1234 the indices are (12, 34, 0), and at position (100, 1, 0) they give 12 x 100 + 34
  // = 1234: each i meets its own table entry.
  for (int i = 0; i < n; ++i) small[i] = static_cast<float>(i / 100), small[n + i] = static_cast<float>(i % 100);
  for (int i = 0; i < n; ++i) large[i] = static_cast<float>(i);
  const Quillmar::TableIndices smallIndices =
      IndicesForTables(small.data(), small.data() + n, small.data() + 2 * n, n, smallReduced.data());
  const Quillmar::TableIndices largeIndices =
      IndicesForTables(large.data(), large.data() + n, large.data() + 2 * n, n, largeReduced.data());
  const float* cosines = nullptr;
  const float* sines = nullptr;
  Quietly([&] { cosines = Quillmar::TabulatedCosines(), sines = Quillmar::TabulatedSines(); });

  const struct {
    const std::vector<float>& indices;
    const Quillmar::TableIndices& reduced;
    long ix, iy;
    const char* how;
  } cases[] = {
      {small, smallIndices, 100, 1, "single precision"},
      {small, smallIndices, 100 + 9 * 10000L, 1 - 30 * 10000L, "single precision, reduced"},
      {large, largeIndices, 1, 0, "single precision, large indices"},
      {large, largeIndices, 4001, 0, "integers"},  // 4001 and 10000 have no common factor
      {large, largeIndices, 4001 - 12345 * 10000L, 5, "integers, reduced"},
  };
  for (const auto& c : cases) {
    // Fresh zeroed sums for each case, because the terms are added to them.
    std::vector<float> re(n, 0), im(n, 0), reCentric(n, 0);
    Quillmar::AddPhaseTermsTabulated(c.reduced, n, c.ix, c.iy, 0, 1, re.data(), im.data());
    // A null pointer for the sines asks for the cosine sums only. Those must come out identical to
    // the ones of the full call.
    Quillmar::AddPhaseTermsTabulated(c.reduced, n, c.ix, c.iy, 0, 1, reCentric.data(), nullptr);
    for (int i = 0; i < n; ++i) {
      const long sum = static_cast<long>(c.indices[i]) * c.ix + static_cast<long>(c.indices[n + i]) * c.iy;
      // The remainder of a negative number is negative in C++, so n is added before the second
      // modulo. In the second case i = 1234 gives the sum -9118766, whose remainder -8766 becomes
      // 1234.
      const long position = ((sum % n) + n) % n;
      // The entries are the float cosine and sine of a float angle, which is
      // up to 2.4e-7 away from 2 pi position / 10000; the sums are closer to that.
      ASSERT_NEAR(re[i], cosines[position], 3e-7) << c.how << " " << i;
      ASSERT_NEAR(im[i], sines[position], 3e-7) << c.how << " " << i;
      ASSERT_NEAR(re[i], std::cos(2 * kPi * position / n), 1e-7) << c.how << " " << i;
      ASSERT_NEAR(im[i], std::sin(2 * kPi * position / n), 1e-7) << c.how << " " << i;
      ASSERT_EQ(reCentric[i], re[i]) << c.how << " " << i;
    }
  }
  // The cases above take every way.
  EXPECT_GT(smallIndices.largestSinglePrecisionPosition, 100);
  EXPECT_LT(smallIndices.largestSinglePrecisionPosition, 9 * 10000L);
  EXPECT_GT(largeIndices.largestSinglePrecisionPosition, 1);
  EXPECT_LT(largeIndices.largestSinglePrecisionPosition, 4001);
}

TEST(PhaseSums, ExactPhasesAreGoodToFloatPrecision) {
  const int n = 2000;
  std::vector<float> h(n), k(n), l(n), re(n, 0), im(n, 0), reCentric(n, 0);
  // The periods 41, 17 and 29 have no common factor and their product is above 2000, so no triple
  // repeats. All three indices take both signs.
  for (int i = 0; i < n; ++i) h[i] = static_cast<float>(i % 41 - 20), k[i] = static_cast<float>(i % 17 - 8), l[i] = static_cast<float>(i % 29 - 14);
  // One coordinate is negative and one is beyond 2, so positions outside the unit cell are covered
  // as well.
  const float x = 0.3719f, y = -1.257f, z = 2.0101f, w = 0.75f;
  Quillmar::AddPhaseTermsExact(h.data(), k.data(), l.data(), n, x, y, z, w, re.data(), im.data());
  Quillmar::AddPhaseTermsExact(h.data(), k.data(), l.data(), n, x, y, z, w, reCentric.data(), nullptr);
  for (int i = 0; i < n; ++i) {
    const double phase = 2 * kPi * (static_cast<double>(h[i]) * x + static_cast<double>(k[i]) * y + static_cast<double>(l[i]) * z);
    // The phase itself is a float sum: a few units of its last place.
    const double tolerance = 1e-6 + 2 * kPi * 2.4e-7 * (std::fabs(h[i] * x) + std::fabs(k[i] * y) + std::fabs(l[i] * z));
    EXPECT_NEAR(re[i], w * std::cos(phase), tolerance) << i;
    EXPECT_NEAR(im[i], w * std::sin(phase), tolerance) << i;
    EXPECT_EQ(reCentric[i], re[i]);
  }
}

}  // namespace
