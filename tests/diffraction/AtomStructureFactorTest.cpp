// Structure factors of random structures of real atoms, X-ray (with the
// resonant terms of a copper tube) and neutron, exact and tabulated, against
// the direct sum over every equivalent atom.
#include <gtest/gtest.h>

#include <memory>

#include "crystal/Atom.h"
#include "crystal/ScatteringPowerAtom.h"
#include "refinable/RandomGenerator.h"
#include "tests/diffraction/DiffractionFixtures.h"
#include "tests/diffraction/DirectSum.h"

namespace {

using fixture::kRightAngle;
using Quillmar::Atom;
using Quillmar::ScatteringPowerAtom;

// 120 degrees in radians, the gamma of a hexagonal cell.
constexpr float kTwoThirdsPi = 2.0943951f;

struct AtomCase {
  const char* group;
  // Three lengths, then three angles in radians, passed in this order to MakeCrystal.
  float cell[6];
  int radiationType;
  bool approximations;
};

class AtomStructureFactors : public testing::TestWithParam<AtomCase> {};

TEST_P(AtomStructureFactors, AgreeWithTheDirectSum) {
  const AtomCase& c = GetParam();
  auto crystal = fixture::MakeCrystal(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], c.group);
  const char* symbols[4] = {"Pb", "S", "O", "Fe"};
  ScatteringPowerAtom* powers[4];
  for (int p = 0; p < 4; ++p) {
    // The last argument runs through 0.3, 0.5, 0.7 and 0.9, so a mix-up between two elements can't
    // cancel out.
    powers[p] = new ScatteringPowerAtom(symbols[p], symbols[p], 0.3f + 0.2f * p);
    crystal->AddScatteringPower(powers[p]);
  }
  // Seeding before the atoms are drawn gives each case the same coordinates on every run.
  Quillmar::QuillmarSeedRandom(17);
  // Six atoms share four scattering powers: a % 4 gives Pb and S two atoms each, O and Fe one.
  for (int a = 0; a < 6; ++a)
    crystal->AddScatterer(new Atom(Quillmar::QuillmarUniformRandom(), Quillmar::QuillmarUniformRandom(),
                                   Quillmar::QuillmarUniformRandom(), "A" + std::to_string(a), powers[a % 4]));

  fixture::TestScatteringData data;
  data.SetCrystal(*crystal);
  fixture::UseNeutronsOrCopperTube(data, c.radiationType);
  fixture::SetHKLBox(data, 4);
  // The calculation is run here once, after the crystal, radiation and reflections are set, since
  // the flag given to BeginOptimization selects the exact or tabulated form.
  fixture::Quietly([&] { data.BeginOptimization(c.approximations); data.GetFhklCalcSq(); });
  const float wavelength = data.GetRadiation().GetWavelength()(0);
  const Quillmar::SpaceGroup& group = crystal->GetSpaceGroup();
  for (long i = 0; i < data.GetNbRefl(); ++i) {
    const fixture::Reference ref = fixture::DirectSum(data, *crystal, i, [&](const Quillmar::ScatteringPower& p, float s) {
      return fixture::AtomFactor(p, s, c.radiationType, wavelength);
    });
    const double indices = std::fabs(data.GetH()(i)) + std::fabs(data.GetK()(i)) + std::fabs(data.GetL()(i));
    // An error in a coordinate shifts the phase in proportion to the index, so the tabulated
    // tolerance grows with the indices: for 2 1 -1 it is 2 pi * 1e-4 * 5, about 0.3% of the bound.
    // In the exact form, the share of the bound keeps the tolerance above zero where the atoms
    // nearly cancel.
    const double tolerance = c.approximations ? 2 * fixture::kPi * 1e-4 * (indices + 1) * ref.bound
                                              : 1e-4 * std::abs(ref.f) + 3e-6 * ref.bound;
    const std::complex<double> f = fixture::Calculated(data, i);
    EXPECT_LE(std::abs(f - ref.f), tolerance)
        << c.group << " " << data.GetH()(i) << " " << data.GetK()(i) << " " << data.GetL()(i) << " calc " << f
        << " direct " << ref.f;
    // Agreement alone would pass if both sums were wrong together, so an absent reflection must
    // also vanish by itself.
    if (fixture::IsAbsent(group, data.GetH()(i), data.GetK()(i), data.GetL()(i))) {
      EXPECT_LE(std::abs(f), c.approximations ? tolerance : 3e-6 * ref.bound) << c.group << " absent";
    }
  }
  data.EndOptimization();
}

constexpr int kXRay = Quillmar::RAD_XRAY, kNeutron = Quillmar::RAD_NEUTRON;
// I 41/a m d:1 has its inversion centre away from the origin, so its factors are not simply real.
// R -3:H uses hexagonal axes, hence the 120 degree angle.
const AtomCase kCases[] = {
    {"P1", {7.1f, 8.3f, 9.2f, 1.5f, 1.7f, 1.9f}, kXRay, false},
    {"P-1", {7.1f, 8.3f, 9.2f, 1.5f, 1.7f, 1.9f}, kNeutron, true},
    {"P 21/c", {6, 7, 8, kRightAngle, 1.85f, kRightAngle}, kXRay, false},
    {"P 21/c", {6, 7, 8, kRightAngle, 1.85f, kRightAngle}, kXRay, true},
    {"C 2/c", {12, 6, 9, kRightAngle, 1.9f, kRightAngle}, kNeutron, false},
    {"P 21 21 21", {6, 7, 8, kRightAngle, kRightAngle, kRightAngle}, kXRay, true},
    {"Pnma", {8.48f, 5.398f, 6.958f, kRightAngle, kRightAngle, kRightAngle}, kXRay, false},
    {"I 41/a m d:1", {7, 7, 9, kRightAngle, kRightAngle, kRightAngle}, kXRay, false},
    {"I 41/a m d:1", {7, 7, 9, kRightAngle, kRightAngle, kRightAngle}, kNeutron, true},
    {"R -3:H", {9, 9, 11, kRightAngle, kRightAngle, kTwoThirdsPi}, kXRay, false},
    {"F m -3 m", {8, 8, 8, kRightAngle, kRightAngle, kRightAngle}, kXRay, true},
};

// Cases are named by their index, so inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Groups, AtomStructureFactors, testing::ValuesIn(kCases));

}  // namespace
