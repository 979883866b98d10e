// A crystal holding a Z-matrix molecule scatters as the same atoms placed one
// by one: the atoms here are placed from the independent construction of the
// Z-matrix, turned and moved onto the pivot, not from the molecule's own list.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/ZScatterer.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/diffraction/DirectSum.h"
#include "tests/diffraction/PowderPhaseFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

using fixture::Point;
using fixture::kRightAngle;

// The cell holds three lengths followed by three angles in radians. Both crystals of a test are
// built from the same case, so they differ only in how their atoms are described.
struct MoleculeCase {
  const char* group;
  float cell[6];
  int radiationType;
  bool approximations;
  bool occupancyCorrection;
};

// The sites of the Z-matrix turned by (phi, chi, psi) about the pivot atom,
// the pivot placed at the fractional position.
std::vector<fixture::AtomSite> IndependentSites(const Quillmar::Crystal& crystal,
                                               const std::vector<fixture::ZRecord>& records,
                                               std::vector<std::string>& symbols, long pivot, const float xyz[3],
                                               double phi, double chi, double psi) {
  // Works in Cartesian coordinates: each atom is taken relative to the pivot, turned, shifted to
  // the pivot's position in the cell and converted back to fractions.
  const std::vector<Point> own = fixture::PlaceIndependently(records);
  const double c1 = std::cos(phi), s1 = std::sin(phi), c2 = std::cos(chi), s2 = std::sin(chi), c3 = std::cos(psi),
               s3 = std::sin(psi);
  // Rchi . Rphi . Rpsi applied in turn: Rpsi first.
  const auto turn = [&](Point p) {
    // The turns are psi about x, phi about z and chi about y, and they do not commute. Each braced
    // list is complete before p is assigned, so all components come from the previous step.
    p = {p.x, c3 * p.y - s3 * p.z, s3 * p.y + c3 * p.z};
    p = {c1 * p.x - s1 * p.y, s1 * p.x + c1 * p.y, p.z};
    return Point{c2 * p.x - s2 * p.z, p.y, s2 * p.x + c2 * p.z};
  };
  // The conversion writes its result into its arguments, so the constant position is copied first.
  float px = xyz[0], py = xyz[1], pz = xyz[2];
  crystal.FractionalToCartesian(px, py, pz);
  std::vector<fixture::AtomSite> sites;
  symbols.clear();
  // The strings belong to the caller, which keeps the c_str() pointers below valid after the
  // return. All are stored before the first pointer is taken, because a growing vector may move
  // them.
  for (const fixture::ZRecord& r : records) symbols.push_back(r.symbol);
  for (std::size_t i = 0; i < own.size(); ++i) {
    // For the pivot itself the difference is zero, so it lands exactly on the requested position
    // whatever the angles.
    const Point p = Point{px, py, pz} + turn(own[i] - own[pivot]);
    float x = static_cast<float>(p.x), y = static_cast<float>(p.y), z = static_cast<float>(p.z);
    crystal.CartesianToFractional(x, y, z);
    sites.push_back({symbols[i].c_str(), x, y, z});
  }
  return sites;
}

// The crystal, radiation and reflection list are set before the optimisation begins, and the
// structure factors are computed once within it. The caller must end the optimisation.
void SetUpData(fixture::TestScatteringData& data, Quillmar::Crystal& crystal, const MoleculeCase& c) {
  data.SetCrystal(crystal);
  fixture::UseNeutronsOrCopperTube(data, c.radiationType);
  fixture::SetHKLBox(data, 3);
  fixture::Quietly([&] {
    data.BeginOptimization(c.approximations);
    data.GetFhklCalcSq();
  });
}

class MoleculeStructureFactors : public testing::TestWithParam<MoleculeCase> {};

TEST_P(MoleculeStructureFactors, EqualThoseOfTheSameAtomsPlacedOneByOne) {
  const MoleculeCase& c = GetParam();
  const std::vector<fixture::ZRecord> records =
      fixture::ReadFenskeHallRecords(RealDataFile("obabel_aminoquinoline.fh"));
  const float xyz[3] = {0.21f, 0.33f, 0.12f};
  const float phi = 0.4f, chi = 1.1f, psi = 2.3f;
  // Both are zero-based positions in the record list, and the same numbers serve the molecule and
  // the separately placed atoms.
  const long pivot = 5, halfOccupied = 7;

  // The crystal starts empty; its cell also converts the independent sites, so it must exist
  // before they are computed.
  auto moleculeCrystal = fixture::MakeAtomCrystal(c.cell, c.group, {});
  moleculeCrystal->SetDynamicalOccupancyCorrection(c.occupancyCorrection ? 1 : 0);
  Quillmar::ZScatterer& molecule =
      fixture::AddMolecule(*moleculeCrystal, records, "AQ", xyz[0], xyz[1], xyz[2], phi, chi, psi);
  molecule.SetPivotAtom(pivot);
  molecule.GetZOccupancyPar(halfOccupied)->SetValue(0.5f);
  // A dummy placeholder at the end: it must add nothing.
  fixture::Quietly([&] { molecule.AddAtom("X", nullptr, 0, 1.0f, 1, 1.0f, 2, 1.0f, 1); });

  // Declared outside the call below so that the symbol strings outlive the sites that refer to
  // them.
  std::vector<std::string> symbols;
  auto atomCrystal = fixture::MakeAtomCrystal(
      c.cell, c.group, IndependentSites(*moleculeCrystal, records, symbols, pivot, xyz, phi, chi, psi));
  atomCrystal->SetDynamicalOccupancyCorrection(c.occupancyCorrection ? 1 : 0);
  // One scatterer is made per site, in record order, so this index names the same atom as the
  // molecule's occupancy parameter above.
  atomCrystal->GetScatterer(halfOccupied).SetOccupancy(0.5f);
  // The atom crystal has no counterpart of the dummy, so equal counts show that the dummy produced
  // no component.
  ASSERT_EQ(atomCrystal->GetScatteringComponentList().GetNbComponent(),
            moleculeCrystal->GetScatteringComponentList().GetNbComponent());

  fixture::TestScatteringData moleculeData, atomData;
  SetUpData(moleculeData, *moleculeCrystal, c);
  SetUpData(atomData, *atomCrystal, c);
  ASSERT_EQ(moleculeData.GetNbRefl(), atomData.GetNbRefl());
  double largest = 0;
  for (long i = 0; i < atomData.GetNbRefl(); ++i) largest = std::max(largest, std::abs(fixture::Calculated(atomData, i)));
  // Guards against an empty comparison: if all the amplitudes were zero, the two sets would agree
  // without testing anything.
  ASSERT_GT(largest, 1);
  // Tabulated phases differ a little between two sets of float positions.
  const double tolerance = (c.approximations ? 2e-4 : 1e-5) * largest;
  for (long i = 0; i < atomData.GetNbRefl(); ++i) {
    const std::complex<double> molecular = fixture::Calculated(moleculeData, i), atomic = fixture::Calculated(atomData, i);
    // The complex difference catches phase errors as well as wrong moduli. The tolerance follows
    // the strongest reflection, so weak ones are not held to their own size: a largest amplitude
    // of 200 allows 0.002 exact and 0.04 tabulated.
    EXPECT_LE(std::abs(molecular - atomic), tolerance)
        << c.group << " " << atomData.GetH()(i) << " " << atomData.GetK()(i) << " " << atomData.GetL()(i)
        << " molecule " << molecular << " atoms " << atomic;
  }
  moleculeData.EndOptimization();
  atomData.EndOptimization();
}

constexpr int kXRay = Quillmar::RAD_XRAY, kNeutron = Quillmar::RAD_NEUTRON;
// The cases cover a cell without right angles, a monoclinic cell computed exactly, the same cell
// with tabulation and occupancy correction together, and a centred cell with neutrons.
const MoleculeCase kCases[] = {
    {"P1", {7.1f, 8.3f, 9.2f, 1.5f, 1.7f, 1.9f}, kXRay, false, false},
    {"P 21/c", {11.6f, 5.2f, 13.4f, kRightAngle, 1.75f, kRightAngle}, kXRay, false, false},
    {"P 21/c", {11.6f, 5.2f, 13.4f, kRightAngle, 1.75f, kRightAngle}, kXRay, true, true},
    {"C 2/c", {22, 6, 14, kRightAngle, 1.9f, kRightAngle}, kNeutron, false, false},
};

INSTANTIATE_TEST_SUITE_P(Groups, MoleculeStructureFactors, testing::ValuesIn(kCases));

}  // namespace
