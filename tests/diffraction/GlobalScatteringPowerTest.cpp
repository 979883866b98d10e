// The global scattering power approximation: the molecule's orientation-
// averaged amplitude against a direct average computed here, for single-crystal
// data and a powder phase; its temporary crystal and data are internal and
// leave nothing behind; its dynamical-occupancy index fits the anti-bump
// tables; switching the approximation on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "crystal/GlobalScatteringPower.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZScatterer.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPatternComponent.h"
#include "refinable/QuillmarException.h"
#include "tests/crystal/ZMatrixFixtures.h"
#include "tests/diffraction/DiffractionFixtures.h"
#include "tests/diffraction/PowderPhaseFixtures.h"

using namespace Quillmar;
using fixture::Point;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The spy recognises the temporary data by this name. It has to be the name the approximation
// gives them; otherwise no call is noted and the test of the registries stops at its count of
// calls.
const std::string kDataCopyName = "GlobalScatteringPowerData!";

// What the registries held while a power was evaluated on the temporary data.
struct RegistryCounts {
  // The initial values cannot pass for a result: no registry holds -1 objects, and the test
  // expects crystalRegistered to be false, so a record the spy did not fill fails the checks.
  long crystals = -1, topObjects = -1, refinableObjects = -1, singleCrystalData = -1, powderComponents = -1;
  bool crystalRegistered = true;
};

// Leaves crystalRegistered at its initial value, as only the spy knows which crystal to look for.
RegistryCounts CountRegistries() {
  RegistryCounts counts;
  counts.crystals = gCrystalRegistry->GetNb();
  counts.topObjects = gTopRefinableObjRegistry->GetNb();
  counts.refinableObjects = gRefinableObjRegistry->GetNb();
  counts.singleCrystalData = gDiffractionDataSingleCrystalRegistry->GetNb();
  counts.powderComponents = gPowderPatternComponentRegistry->GetNb();
  return counts;
}

// A Gaussian power that notes the registries when the orientational average
// evaluates it.
class SpyPower : public fixture::GaussianPower {
 public:
  using GaussianPower::GaussianPower;
  CrystVector<float> GetScatteringFactor(const ScatteringData& data) const override {
    // Calls for any other data go straight to the base class. Each noted call overwrites the
    // record, so it describes the latest evaluation. The members are mutable because the
    // evaluation is const.
    if (data.GetName() == kDataCopyName) {
      mDuringAverage = CountRegistries();
      mDuringAverage.crystalRegistered = gCrystalRegistry->Find(data.GetCrystal()) >= 0;
      ++mNbAverageCalls;
    }
    return GaussianPower::GetScatteringFactor(data);
  }
  mutable RegistryCounts mDuringAverage;
  mutable int mNbAverageCalls = 0;
};

// R = Rchi . Rphi . Rpsi applied to p, in double precision.
Point Rotate(const Point& p, double phi, double chi, double psi) {
  // The turns are applied from right to left: psi about x, then phi about z, then chi about y. For
  // example (1, 0, 0) is left alone by psi, goes to (0, 1, 0) with phi = 90 degrees, and goes to
  // (0, 0, 1) with phi = 0 and chi = 90 degrees.
  const Point afterPsi = {p.x, std::cos(psi) * p.y - std::sin(psi) * p.z, std::sin(psi) * p.y + std::cos(psi) * p.z};
  const Point afterPhi = {std::cos(phi) * afterPsi.x - std::sin(phi) * afterPsi.y,
                          std::sin(phi) * afterPsi.x + std::cos(phi) * afterPsi.y, afterPsi.z};
  return {std::cos(chi) * afterPhi.x - std::sin(chi) * afterPhi.z, afterPhi.y,
          std::sin(chi) * afterPhi.x + std::cos(chi) * afterPhi.z};
}

struct MoleculeAtom {
  Point own;  // in the molecule's own frame
  const fixture::GaussianPower* power;
};

// sum over orientations of cos(Phi) |F(h)| / sum of cos(Phi), F summed
// directly over the atoms turned by each orientation.
std::vector<double> DirectOrientationalAverage(const ScatteringData& data, const Crystal& crystal,
                                               const std::vector<MoleculeAtom>& atoms) {
  const long nbRefl = data.GetNbRefl();
  std::vector<double> average(static_cast<std::size_t>(nbRefl), 0.0);
  double weightSum = 0;
  std::vector<Point> fractional(atoms.size());
  // Nine steps of pi/8 per angle, from -90 to 90 degrees, give 729 orientations. The weights
  // cos(phi) add up to about 5.027 over phi, and to 81 times that, about 407.2, over all three
  // loops. The grid belongs to the definition of the average: a finer one would give other numbers
  // than those under test.
  for (int k = -4; k <= 4; ++k)
    for (int j = -4; j <= 4; ++j)
      for (int i = -4; i <= 4; ++i) {
        const double chi = k * kPi / 8, phi = j * kPi / 8, psi = i * kPi / 8;
        for (std::size_t a = 0; a < atoms.size(); ++a) {
          const Point r = Rotate(atoms[a].own, phi, chi, psi);
          // CartesianToFractional() converts its arguments in place, and in single precision, so
          // the double coordinates are copied into floats first.
          float x = static_cast<float>(r.x), y = static_cast<float>(r.y), z = static_cast<float>(r.z);
          crystal.CartesianToFractional(x, y, z);
          fractional[a] = {x, y, z};
        }
        const double weight = std::cos(phi);
        for (long h = 0; h < nbRefl; ++h) {
          const float s = data.GetSinThetaOvLambda()(h);
          std::complex<double> f = 0;
          for (std::size_t a = 0; a < atoms.size(); ++a) {
            const double phase = 2 * kPi *
                                 (data.GetH()(h) * fractional[a].x + data.GetK()(h) * fractional[a].y +
                                  data.GetL()(h) * fractional[a].z);
            // The temperature factor is part of each atom's amplitude here, because the power
            // under test includes it in its scattering factor and reports a temperature factor of
            // 1.
            f += std::polar(static_cast<double>(atoms[a].power->ScatteringFactorAt(s) *
                                                atoms[a].power->TemperatureFactorAt(s)),
                            phase);
          }
          // The modulus is averaged, not the complex value. Shifting the whole molecule changes
          // only the phase of f, so the position of the pivot does not matter.
          average[static_cast<std::size_t>(h)] += weight * std::abs(f);
        }
        weightSum += weight;
      }
  for (double& value : average) value /= weightSum;
  return average;
}

// The tolerance is absolute for small factors and relative for large ones: 2e-4 at an expected 0,
// and 0.0056 at 27, the sum of the four f0. The sizes are compared first so that the loop stays
// within both lists.
void ExpectSameFactors(const CrystVector<float>& factor, const std::vector<double>& expected, const std::string& what) {
  ASSERT_EQ(factor.GetSize(), static_cast<long>(expected.size())) << what;
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_NEAR(factor(static_cast<long>(i)), expected[i], 2e-4 * (1 + expected[i])) << what << ": reflection " << i;
}

// A bent four-atom molecule of Gaussian powers, in a crystal of its own.
struct GlobalMolecule : ::testing::Test {
  std::unique_ptr<Crystal> crystal;
  ZScatterer* molecule = nullptr;
  std::vector<SpyPower*> powers;

  // The powers are added to the crystal before the molecule that uses them. The molecule starts
  // with nonzero angles on purpose, so that an average depending on its present orientation would
  // not match the direct one.
  void MakeCrystal(const std::string& group, float beta = fixture::kRightAngle) {
    crystal = fixture::MakeCrystal(8.5f, 9.5f, 10.5f, fixture::kRightAngle, beta, fixture::kRightAngle, group);
    const float f0[4] = {6, 8, 7, 6}, biso[4] = {0.5f, 1.0f, 1.5f, 2.0f};
    for (int i = 0; i < 4; ++i) {
      powers.push_back(new SpyPower("G" + std::to_string(i), f0[i], biso[i]));
      crystal->AddScatteringPower(powers.back());
    }
    molecule = new ZScatterer("Mol", *crystal, 0.2f, 0.3f, 0.4f, 0.4f, 0.2f, 1.1f);
    fixture::Quietly([&] {
      // Each atom is placed relative to earlier ones, so the order of these calls is fixed. A3,
      // for instance, lies 1.5 from atom 2, at an angle of 1.9 rad with atom 1 and a dihedral
      // angle of 1.0 rad with atom 0.
      molecule->AddAtom("A0", powers[0], 0, 0, 0, 0, 0, 0);
      molecule->AddAtom("A1", powers[1], 0, 1.4f, 0, 0, 0, 0);
      molecule->AddAtom("A2", powers[2], 1, 1.3f, 0, 2.0f, 0, 0);
      molecule->AddAtom("A3", powers[3], 2, 1.5f, 1, 1.9f, 0, 1.0f);
    });
    crystal->AddScatterer(molecule);
  }
  // The molecule's own-frame coordinates: its atoms with the orientation and
  // the pivot taken out.
  std::vector<MoleculeAtom> OwnFrame() {
    // The angles are set to zero only while the coordinates are taken and are then restored, so
    // the molecule is left as it was. The tests that need these coordinates take them before
    // SwitchOn().
    const float phi = molecule->GetPhi(), chi = molecule->GetChi(), psi = molecule->GetPsi();
    molecule->SetPhi(0), molecule->SetChi(0), molecule->SetPsi(0);
    const std::vector<Point> p = fixture::Coordinates(*molecule);
    molecule->SetPhi(phi), molecule->SetChi(chi), molecule->SetPsi(psi);
    std::vector<MoleculeAtom> atoms;
    // Subtracting atom 0 puts the pivot at the origin. Coordinates and powers are paired by index,
    // which relies on the atoms having been added in the order of the powers.
    for (std::size_t i = 0; i < p.size(); ++i) atoms.push_back({p[i] - p[0], powers[i]});
    return atoms;
  }
  // The molecule's only component leads to the new power. The component points to it as const, and
  // the cast gives the tests a modifiable reference.
  GlobalScatteringPower& SwitchOn() {
    fixture::Quietly([&] { molecule->SetUseGlobalScatteringPower(true); });
    const ScatteringComponentList& list = molecule->GetScatteringComponentList();
    EXPECT_EQ(list.GetNbComponent(), 1);
    auto* power = dynamic_cast<const GlobalScatteringPower*>(list(0).mpScattPow);
    EXPECT_NE(power, nullptr);
    return const_cast<GlobalScatteringPower&>(*power);
  }
};

TEST_F(GlobalMolecule, SingleCrystalFactorIsTheDirectOrientationalAverage) {
  MakeCrystal("P1");
  const std::vector<MoleculeAtom> atoms = OwnFrame();
  GlobalScatteringPower& power = SwitchOn();
  std::unique_ptr<DiffractionDataSingleCrystal> data;
  fixture::Quietly([&] { data = std::make_unique<DiffractionDataSingleCrystal>(*crystal); });
  // The box gives 5 x 5 x 5 - 1 = 124 reflections, with both signs of every index.
  fixture::SetHKLBox(*data, 2);
  CrystVector<float> factor;
  fixture::Quietly([&] { factor = power.GetScatteringFactor(*data); });
  ExpectSameFactors(factor, DirectOrientationalAverage(*data, *crystal, atoms), "single crystal");
  EXPECT_EQ(power.GetTemperatureFactor(*data).GetSize(), data->GetNbRefl());
  // The atoms' temperature factors are already in the averaged amplitude; any value other than 1
  // would apply them twice.
  EXPECT_EQ(power.GetTemperatureFactor(*data)(5), 1.0f);
  EXPECT_EQ(power.GetRadius(), 3.0f);
  EXPECT_EQ(power.GetResonantImagPart(*data)(0), 0.0f);
  EXPECT_EQ(power.GetName(), "Mol_Global");
  EXPECT_EQ(power.GetMoleculeCopy().GetName(), "Mol_GlobalCopy");

  // The crystal's structure factors use it: one component at the pivot, so in
  // P1 |F| is the averaged amplitude.
  const CrystVector<float>& re = data->GetFhklCalcReal();
  const CrystVector<float>& im = data->GetFhklCalcImag();
  // P1 has a single position per component, so the sum has one term and its modulus is the factor
  // itself, wherever the pivot lies.
  for (long i = 0; i < data->GetNbReflBelowMaxSinThetaOvLambda(); ++i)
    ASSERT_NEAR(std::hypot(re(i), im(i)), factor(i), 1e-3f * (1 + factor(i))) << "reflection " << i;
}

TEST_F(GlobalMolecule, PowderPhaseFactorHasOneValuePerReflectionOfThePhase) {
  // The oblique cell makes the conversion to fractional coordinates matter. The direct average
  // needs no symmetry operations, since the factor describes one molecule and not the contents of
  // the cell.
  MakeCrystal("P21/c", 1.75f);
  const std::vector<MoleculeAtom> atoms = OwnFrame();
  GlobalScatteringPower& power = SwitchOn();
  fixture::PowderSetup powder(*crystal, 5, 0.05f, 700);
  ASSERT_GT(powder.phase->GetNbRefl(), 50);
  CrystVector<float> factor;
  fixture::Quietly([&] { factor = power.GetScatteringFactor(*powder.phase); });
  ExpectSameFactors(factor, DirectOrientationalAverage(*powder.phase, *crystal, atoms), "powder phase");
  float total = 0;
  // A finite, positive sum shows that the factor passes through the whole calculation of the
  // pattern. The check for finiteness is needed as well, since infinity is also greater than 0.
  fixture::Quietly([&] { total = powder.Calc().Sum(); });
  EXPECT_GT(total, 0) << "the pattern of the approximated molecule";
  EXPECT_TRUE(std::isfinite(total));
}

TEST_F(GlobalMolecule, TemporaryCrystalAndDataAreInternalAndLeaveNothingBehind) {
  MakeCrystal("P1");
  GlobalScatteringPower& power = SwitchOn();
  std::unique_ptr<DiffractionDataSingleCrystal> data;
  fixture::Quietly([&] { data = std::make_unique<DiffractionDataSingleCrystal>(*crystal); });
  fixture::SetHKLBox(*data, 1);
  // Taken once the molecule is switched on and the data exist, so that any difference comes from
  // the evaluation alone.
  const RegistryCounts before = CountRegistries();
  fixture::Quietly([&] { power.GetScatteringFactor(*data); });
  const RegistryCounts during = powers[0]->mDuringAverage;
  // An ASSERT, because the comparisons below mean something only if the spy was called during the
  // average.
  ASSERT_GT(powers[0]->mNbAverageCalls, 0);
  EXPECT_FALSE(during.crystalRegistered);
  // The counts must be equal even while the temporary objects exist. Comparing only before and
  // after would miss objects that are registered for a time and then removed.
  EXPECT_EQ(during.crystals, before.crystals);
  EXPECT_EQ(during.topObjects, before.topObjects);
  EXPECT_EQ(during.refinableObjects, before.refinableObjects);
  EXPECT_EQ(during.singleCrystalData, before.singleCrystalData);
  EXPECT_EQ(during.powderComponents, before.powderComponents);
  const RegistryCounts after = CountRegistries();
  EXPECT_EQ(after.crystals, before.crystals);
  EXPECT_EQ(after.refinableObjects, before.refinableObjects);
  // The copy is back on the molecule's crystal, and no temporary object is
  // left among its clients.
  const ZScatterer& copy = power.GetMoleculeCopy();
  EXPECT_EQ(copy.GetCrystal(), crystal.get());
  EXPECT_EQ(copy.GetClientRegistry().GetNb(), 0);
  // The copy has to keep its four atoms: it is what the average is computed from, so it cannot be
  // replaced by a single averaged component itself.
  EXPECT_FALSE(copy.IsUsingGlobalScatteringPower());
  EXPECT_EQ(copy.GetNbComponent(), 4);
  // A second evaluation works on the same copy.
  CrystVector<float> again;
  // The copy must have been left in a usable state by the first evaluation, its crystal included,
  // for a second one to succeed.
  fixture::Quietly([&] { again = power.GetScatteringFactor(*data); });
  EXPECT_EQ(again.GetSize(), data->GetNbRefl());
}

TEST_F(GlobalMolecule, SwitchingOnAndOff) {
  MakeCrystal("P1");
  const long nbParOff = molecule->GetNbPar();
  GlobalScatteringPower& power = SwitchOn();
  std::vector<std::string> names;
  for (long i = 0; i < molecule->GetNbPar(); ++i) names.push_back(molecule->GetPar(i).GetName());
  // The comparison fixes the order as well as the names. The parameters of the orientation and of
  // the bonds are gone, since the averaged component does not depend on the first and is made for
  // a fixed shape.
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z", "Occupancy"}));
  EXPECT_EQ(molecule->GetNbComponent(), 1);
  EXPECT_EQ(molecule->GetComponentName(0), "Mol");
  fixture::Quietly([&] { molecule->SetUseGlobalScatteringPower(true); });
  EXPECT_EQ(molecule->GetScatteringComponentList()(0).mpScattPow, &power) << "a second switch-on changes nothing";
  EXPECT_EQ(molecule->GetNbPar(), 4);
  // Its component sits at the molecule's position with its occupancy.
  const ScatteringComponent& component = molecule->GetScatteringComponentList()(0);
  EXPECT_EQ(component.mX, 0.2f);
  EXPECT_EQ(component.mY, 0.3f);
  EXPECT_EQ(component.mZ, 0.4f);
  // Atoms cannot be added while the approximation is on. The count after the refusal shows that
  // the atom was not added before the exception.
  EXPECT_THROW(fixture::Quietly([&] { molecule->AddAtom("A4", powers[0], 3, 1.5f, 2, 1.9f, 1, 1.0f); }),
               QuillmarException);
  EXPECT_EQ(molecule->GetNbZAtom(), 4);

  // A copy carries the approximation, with a power of its own.
  std::unique_ptr<ZScatterer> copy;
  fixture::Quietly([&] { copy.reset(molecule->CreateCopy()); });
  EXPECT_TRUE(copy->IsUsingGlobalScatteringPower());
  EXPECT_EQ(copy->GetNbComponent(), 1);
  EXPECT_NE(copy->GetScatteringComponentList()(0).mpScattPow, &power);
  // The copy is destroyed before the original is switched off, so the checks that follow also show
  // that its end did no harm to the original's powers.
  copy.reset();

  fixture::Quietly([&] { molecule->SetUseGlobalScatteringPower(false); });
  // The second call must change nothing, as with switching on; otherwise the parameters could be
  // created twice and their number would differ from nbParOff.
  fixture::Quietly([&] { molecule->SetUseGlobalScatteringPower(false); });
  EXPECT_EQ(molecule->GetNbPar(), nbParOff);
  EXPECT_NE(molecule->GetPhiPar(), nullptr);
  EXPECT_NE(molecule->GetPsiPar(), nullptr);
  // Starts at 1 because the first atom has no bond. The recreated limits are 10 % on either side
  // of the length: 1.26 to 1.54 for the bond of 1.4.
  for (long i = 1; i < 4; ++i) {
    const RefinablePar& length = *molecule->GetZBondLengthPar(i);
    EXPECT_NEAR(length.GetMin(), 0.9f * length.GetValue(), 1e-5f) << i;
    EXPECT_NEAR(length.GetMax(), 1.1f * length.GetValue(), 1e-5f) << i;
  }
  const ScatteringComponentList& list = molecule->GetScatteringComponentList();
  ASSERT_EQ(list.GetNbComponent(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list(i).mpScattPow, powers[static_cast<std::size_t>(i)]) << i;
}

// ---- Forward factor and dynamical-occupancy index of real atoms ------------------------------

struct AtomMolecule : ::testing::Test {
  // Unlike the crystal of the Gaussian molecule, this one has the dynamical occupancy correction
  // on, which is what uses the index of a power.
  std::unique_ptr<Crystal> crystal;
  void SetUp() override {
    crystal = fixture::MakeCrystal(12, 13, 14, fixture::kRightAngle, fixture::kRightAngle, fixture::kRightAngle,
                                   "P21/c", true);
  }
  ZScatterer& Molecule(const std::vector<std::string>& symbols) {
    // The carbon chain supplies the geometry and only the element symbols are replaced, so a
    // molecule of any composition has the same kind of shape.
    std::vector<fixture::ZRecord> records = fixture::CarbonChain(static_cast<int>(symbols.size()));
    for (std::size_t i = 0; i < symbols.size(); ++i) records[i].symbol = symbols[i];
    return fixture::AddMolecule(*crystal, records, "M", 0.1f, 0.2f, 0.3f);
  }
  const GlobalScatteringPower& On(ZScatterer& molecule) {
    fixture::Quietly([&] { molecule.SetUseGlobalScatteringPower(true); });
    // The cast to a reference throws if the component has another kind of power, so a failed
    // switch-on ends the test here.
    return dynamic_cast<const GlobalScatteringPower&>(*molecule.GetScatteringComponentList()(0).mpScattPow);
  }
};

TEST_F(AtomMolecule, ForwardFactorIsTheSumOfTheAtoms) {
  ZScatterer& molecule = Molecule({"C", "O"});
  const GlobalScatteringPower& power = On(molecule);
  for (int radiation : {RAD_XRAY, RAD_NEUTRON})
    EXPECT_NEAR(power.GetForwardScatteringFactor(radiation),
                fixture::PowerOf(*crystal, "C")->GetForwardScatteringFactor(radiation) +
                    fixture::PowerOf(*crystal, "O")->GetForwardScatteringFactor(radiation),
                1e-5f)
        << radiation;
  // The index is the sum of the atomic numbers, 6 for carbon and 8 for oxygen.
  EXPECT_EQ(power.GetDynPopCorrIndex(), 6 + 8);
}

// Forty carbons sum to 240: the index stays on the tables' last row, so the
// occupancy correction and the anti-bump cost of a crystal holding it read
// only inside their 200 x 200 tables.
TEST_F(AtomMolecule, LargeMoleculeIndexStaysWithinTheAntiBumpTables) {
  ZScatterer& molecule = Molecule(std::vector<std::string>(40, "C"));
  const GlobalScatteringPower& power = On(molecule);
  EXPECT_EQ(power.GetDynPopCorrIndex(), Crystal::kNbBumpIndices - 1);
  const auto& carbon = dynamic_cast<const ScatteringPowerAtom&>(*fixture::PowerOf(*crystal, "C"));
  auto* atom = new Atom(0.6f, 0.6f, 0.6f, "C100", &carbon);
  crystal->AddScatterer(atom);
  // Distances are set for the pair with carbon and for the power with itself. The second uses the
  // last row and the last column together, the outermost entry of the tables.
  crystal->SetBumpDistance(power, carbon, 2.5f);
  crystal->SetBumpDistance(power, power, 4.0f);
  // Starts at -1, so the check below fails unless the call has delivered a cost.
  float cost = -1;
  fixture::Quietly([&] { cost = crystal->BumpMergeCost(); });
  EXPECT_GE(cost, 0);
  fixture::Quietly([&] { crystal->CalcDynPopCorr(1.0f, 0.0f); });
  // The forty atoms count as one component, and the single carbon atom is the other.
  EXPECT_EQ(crystal->GetScatteringComponentList().GetNbComponent(), 2);
}

}  // namespace
