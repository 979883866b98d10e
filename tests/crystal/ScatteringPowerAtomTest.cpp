/*
 * Tests how an atomic scattering power turns an element or ion symbol into tabulated data and then
 * into factors for X-rays, neutrons and electrons. Construction and Init both load from a symbol,
 * and the tests follow the result through form factors, the temperature factor, resonant terms,
 * colour and radius. Others cover the Biso parameter with its clock and restraint, and membership
 * in the two global registries. The last group deals with symbols that are unknown or lack a table
 * row: the former throw, the latter print a message and give zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "crystal/ScatteringPowerAtom.h"
#include "elements/ElementTables.h"
#include "refinable/QuillmarException.h"

using namespace Quillmar;

namespace {

// Builds the vector of sin(theta)/lambda values, one per reflection, that the factor functions
// take.
CrystVector<float> SinThetaOverLambda(std::initializer_list<float> values) {
  CrystVector<float> s(static_cast<long>(values.size()));
  long i = 0;
  for (const float v : values) s(i++) = v;
  return s;
}

// Expected table data for one symbol; the colour components run from 0 to 1.
struct ElementCase {
  const char* symbol;
  int Z;
  const char* colourName;
  float red, green, blue;
};

}  // namespace

// The lower-case cu shows that the element is found whatever the case, while GetSymbol returns the
// symbol as it was given. Xe is drawn White.
TEST(ScatteringPowerAtom, TakesAtomicNumberIndexAndColourFromTheElement) {
  const ElementCase cases[] = {
      {"Fe", 26, "Orange", 1, 0.5f, 0},
      {"O", 8, "Red", 1, 0, 0},
      {"Cl", 17, "SeaGreen", 0.137255f, 0.556863f, 0.419608f},
      {"cu", 29, "Copper", 0.72f, 0.45f, 0.2f},
      {"Xe", 54, "White", 1, 1, 1},
      {"Hg", 80, "VioletRed", 0.8f, 0.196078f, 0.6f},
  };
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(c.symbol);
    const ScatteringPowerAtom power("P", c.symbol, 1.0f);
    EXPECT_EQ(c.Z, power.GetAtomicNumber());
    EXPECT_EQ(c.Z, power.GetDynPopCorrIndex());
    EXPECT_EQ(c.colourName, power.GetColourName());
    EXPECT_FLOAT_EQ(c.red, power.GetColourRGB()[0]);
    EXPECT_FLOAT_EQ(c.green, power.GetColourRGB()[1]);
    EXPECT_FLOAT_EQ(c.blue, power.GetColourRGB()[2]);
    EXPECT_EQ(c.symbol, power.GetSymbol());
    EXPECT_FLOAT_EQ(FindRadius(c.symbol, false)->radius, power.GetRadius());
  }
}

TEST(ScatteringPowerAtom, IonTakesItsOwnFormFactorRowAndTheBestMatchingOthers) {
  const ScatteringPowerAtom oxide("Ox", "O2-", 1.0f);
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  const FormFactorWK95Record* ionRow = FindFormFactorWK95("O2-", false);
  ASSERT_NE(nullptr, ionRow);
  // At sin(theta)/lambda = 0 each Gaussian equals its amplitude, so the forward factor is the
  // constant c plus the sum of the a values.
  float forward = ionRow->c;
  for (const float a : ionRow->a) forward += a;
  EXPECT_FLOAT_EQ(forward, oxide.GetForwardScatteringFactor(RAD_XRAY));
  EXPECT_NE(oxygen.GetForwardScatteringFactor(RAD_XRAY), oxide.GetForwardScatteringFactor(RAD_XRAY));
  EXPECT_EQ(8, oxide.GetAtomicNumber());
  // The radius and neutron length have no row of their own for the ion here: 5.803 is also what
  // plain O gives.
  EXPECT_FLOAT_EQ(1.21f, oxide.GetRadius());
  EXPECT_FLOAT_EQ(5.803f, oxide.GetNeutronScattLengthReal());
}

TEST(ScatteringPowerAtom, XrayFactorFollowsTheFiveGaussiansAndEqualsTheForwardFactorAtZero) {
  const ScatteringPowerAtom iron("Fe1", "Fe", 1.0f);
  const FormFactorWK95Record* row = FindFormFactorWK95("Fe", false);
  ASSERT_NE(nullptr, row);
  const CrystVector<float> f = iron.ScatteringFactors(SinThetaOverLambda({0.0f, 0.25f, 0.5f, 1.0f}), RAD_XRAY);
  ASSERT_EQ(4, f.GetSize());
  // Exact equality is wanted, as the forward factor and the curve at zero must agree to the last
  // bit.
  EXPECT_EQ(iron.GetForwardScatteringFactor(RAD_XRAY), f(0));
  EXPECT_NEAR(26.0f, f(0), 0.05f);
  // The table function takes the square of sin(theta)/lambda, so 0.25 becomes 0.0625 and 0.5
  // becomes 0.25.
  EXPECT_NEAR(EvalFormFactorWK95(*row, 0.0625), f(1), 1e-4);
  EXPECT_NEAR(EvalFormFactorWK95(*row, 0.25), f(2), 1e-4);
  EXPECT_NEAR(EvalFormFactorWK95(*row, 1.0), f(3), 1e-4);
  EXPECT_GT(f(1), f(2));
}

TEST(ScatteringPowerAtom, NeutronFactorIsTheScatteringLengthAtEveryReflection) {
  const ScatteringPowerAtom iron("Fe1", "Fe", 1.0f);
  const CrystVector<float> f = iron.ScatteringFactors(SinThetaOverLambda({0.0f, 0.3f, 0.9f}), RAD_NEUTRON);
  // A nucleus is tiny against the wavelength, so the factor does not fall off with angle.
  for (long i = 0; i < f.GetSize(); ++i) EXPECT_FLOAT_EQ(9.45f, f(i));
  EXPECT_FLOAT_EQ(9.45f, iron.GetForwardScatteringFactor(RAD_NEUTRON));
}

// The factor is exp(-Biso s^2). With Biso 1.5 and s = 0.5 the exponent is -1.5 * 0.25 = -0.375,
// about 0.687. No radiation is passed, and a changed Biso must show in the next call.
TEST(ScatteringPowerAtom, TemperatureFactorFollowsBisoWhateverTheRadiation) {
  ScatteringPowerAtom iron("Fe1", "Fe", 1.5f);
  const CrystVector<float> s = SinThetaOverLambda({0.0f, 0.5f, 1.0f});
  CrystVector<float> t = iron.TemperatureFactors(s);
  EXPECT_FLOAT_EQ(1.0f, t(0));
  EXPECT_FLOAT_EQ(std::exp(-1.5f * 0.25f), t(1));
  EXPECT_FLOAT_EQ(std::exp(-1.5f), t(2));
  iron.SetBiso(0.5f);
  t = iron.TemperatureFactors(s);
  EXPECT_FLOAT_EQ(std::exp(-0.5f), t(2));
}

TEST(ScatteringPowerAtom, ResonantTermsPerRadiation) {
  const ScatteringPowerAtom copper("Cu1", "Cu", 1.0f);
  // The start value 99 is far from any expected result, so an output left unwritten would be
  // noticed.
  float fPrime = 99, fSecond = 99;
  copper.ResonantTerms(RAD_XRAY, 1.5406f, fPrime, fSecond);
  EXPECT_NEAR(-1.97f, fPrime, 0.01f);
  EXPECT_NEAR(0.61f, fSecond, 0.01f);

  // 0.3 Angstrom is 41 keV, above the table: no resonant terms.
  copper.ResonantTerms(RAD_XRAY, 0.3f, fPrime, fSecond);
  // Both variables still held the copper values from the call before, so zeros here show that the
  // function writes them even when it has no table entry.
  EXPECT_EQ(0, fPrime);
  EXPECT_EQ(0, fSecond);

  copper.ResonantTerms(RAD_ELECTRON, 1.5406f, fPrime, fSecond);
  EXPECT_EQ(0, fPrime);
  EXPECT_EQ(0, fSecond);

  // Neutrons: f' is 0, f'' the imaginary scattering length.
  const ScatteringPowerAtom gadolinium("Gd1", "Gd", 1.0f);
  gadolinium.ResonantTerms(RAD_NEUTRON, 1.5406f, fPrime, fSecond);
  EXPECT_EQ(0, fPrime);
  EXPECT_FLOAT_EQ(-13.82f, fSecond);

  // Plutonium has no anomalous table.
  const ScatteringPowerAtom plutonium("Pu1", "Pu", 1.0f);
  plutonium.ResonantTerms(RAD_XRAY, 1.5406f, fPrime, fSecond);
  EXPECT_EQ(0, fPrime);
  EXPECT_EQ(0, fSecond);
}

TEST(ScatteringPowerAtom, ElectronScatteringFactorsAreRefused) {
  const ScatteringPowerAtom iron("Fe1", "Fe", 1.0f);
  // Both ways to a factor must throw for electrons, so that a caller cannot mistake a made-up
  // number for a real one.
  EXPECT_THROW(iron.ScatteringFactors(SinThetaOverLambda({0.1f}), RAD_ELECTRON), QuillmarException);
  EXPECT_THROW(iron.GetForwardScatteringFactor(RAD_ELECTRON), QuillmarException);
}

TEST(ScatteringPowerAtom, BisoIsAFixedLimitedRestrainedParameter) {
  ScatteringPowerAtom iron("Fe1", "Fe", 1.0f);
  ASSERT_EQ(1, iron.GetNbPar());
  const RefinablePar& biso = iron.GetPar(0);
  EXPECT_EQ("Biso", biso.GetName());
  EXPECT_EQ(iron.GetBiso(), biso.GetValue());
  EXPECT_FLOAT_EQ(0.1f, biso.GetMin());
  EXPECT_FLOAT_EQ(5.0f, biso.GetMax());
  EXPECT_TRUE(biso.IsFixed());
  EXPECT_TRUE(biso.IsLimited());
  EXPECT_TRUE(biso.IsUsed());
  EXPECT_FALSE(biso.IsPeriodic());
  EXPECT_FLOAT_EQ(0.5f, biso.GetGlobalOptimStep());
  EXPECT_FLOAT_EQ(0.001f, biso.GetDerivStep());
  // The cast gives both sides the same pointer type; the comparison is of addresses, not of the
  // types' contents.
  EXPECT_EQ(static_cast<const RefParType*>(gpRefParTypeScattPowTemperatureIso), biso.GetType());

  // Restrained to 1 with sigma 0.2; the parameter clicks the power's clock.
  const RefinableObjClock before = iron.GetClock();
  // The value is set through the parameter and not through SetBiso, yet the power's clock has to
  // move, or cached factors would look up to date. At 1.2 the value lies one sigma from 1, which
  // costs 1.
  iron.GetPar(0).SetValue(1.2f);
  EXPECT_GT(iron.GetClock(), before);
  EXPECT_NEAR(1.0f, iron.GetValueRestraintCost(), 1e-4);
}

TEST(ScatteringPowerAtom, PrintsNameSymbolAndBiso) {
  const ScatteringPowerAtom iron("Fe1", "Fe", 1.5f);
  testing::internal::CaptureStdout();
  iron.Print();
  // The symbol is padded to four characters and Biso takes ten with four decimals.
  EXPECT_EQ("ScatteringPowerAtom (Fe1,Fe  ) :    1.5000 \n", testing::internal::GetCapturedStdout());
}

TEST(ScatteringPowerAtom, BelongsToBothPowerRegistriesUntilDestroyed) {
  // The registries are global and may already hold other powers, so the counts are compared with
  // these starting values instead of with fixed numbers.
  const long atomCount = gScatteringPowerAtomRegistry->GetNb();
  const long powerCount = gScatteringPowerRegistry->GetNb();
  {
    const ScatteringPowerAtom iron("Fe1", "Fe", 1.0f);
    EXPECT_EQ("Global ScatteringPowerAtom Registry", gScatteringPowerAtomRegistry->GetName());
    EXPECT_EQ(atomCount + 1, gScatteringPowerAtomRegistry->GetNb());
    EXPECT_EQ(powerCount + 1, gScatteringPowerRegistry->GetNb());
    EXPECT_GE(gScatteringPowerAtomRegistry->Find(iron), 0);
    EXPECT_EQ("ScatteringPowerAtom", iron.GetClassName());
  }
  EXPECT_EQ(atomCount, gScatteringPowerAtomRegistry->GetNb());
  EXPECT_EQ(powerCount, gScatteringPowerRegistry->GetNb());
}

TEST(ScatteringPowerAtom, NewSymbolReloadsEverythingAndClicksTheClock) {
  ScatteringPowerAtom power("P1", "Fe", 1.0f);
  const RefinableObjClock before = power.GetClock();
  // Init on a power already in use replaces name, symbol and Biso along with the table data; no
  // iron value may remain.
  power.Init("P2", "O", 2.0f);
  EXPECT_GT(power.GetClock(), before);
  EXPECT_EQ("P2", power.GetName());
  EXPECT_EQ("O", power.GetSymbol());
  EXPECT_EQ(8, power.GetDynPopCorrIndex());
  EXPECT_EQ("Red", power.GetColourName());
  EXPECT_FLOAT_EQ(2.0f, power.GetBiso());
  EXPECT_FLOAT_EQ(5.803f, power.GetForwardScatteringFactor(RAD_NEUTRON));
  EXPECT_NEAR(8.0f, power.GetForwardScatteringFactor(RAD_XRAY), 0.05f);
}

TEST(ScatteringPowerAtom, UnknownSymbolIsRefusedAndLeavesThePowerAsItWas) {
  ScatteringPowerAtom power("Fe1", "Fe", 1.5f);
  // Reading through a const reference keeps the checks themselves from changing the power.
  const ScatteringPowerAtom& unchanged = power;
  const float forward = power.GetForwardScatteringFactor(RAD_XRAY);
  const RefinableObjClock clock = power.GetClock();
  // The symbol has to be checked before anything is stored: name, Biso and colour are all compared
  // afterwards, and the clock must not have moved.
  EXPECT_THROW(power.Init("Q1", "Xx", 3.0f), QuillmarException);
  EXPECT_FALSE(unchanged.GetClock() > clock);
  EXPECT_EQ("Fe1", unchanged.GetName());
  EXPECT_EQ("Fe", unchanged.GetSymbol());
  EXPECT_EQ(26, unchanged.GetAtomicNumber());
  EXPECT_FLOAT_EQ(1.5f, unchanged.GetBiso());
  EXPECT_EQ("Orange", unchanged.GetColourName());
  EXPECT_EQ(forward, unchanged.GetForwardScatteringFactor(RAD_XRAY));

  // A power made with an unknown symbol does not linger in the registries.
  const long atomCount = gScatteringPowerAtomRegistry->GetNb();
  const long powerCount = gScatteringPowerRegistry->GetNb();
  // When a constructor throws, the destructor of that object does not run, only those of its
  // finished bases and members. The unchanged counts show that no registry entry is left pointing
  // at a dead object.
  EXPECT_THROW(ScatteringPowerAtom("Q", "Q", 1.0f), QuillmarException);
  EXPECT_THROW(ScatteringPowerAtom("Empty", "", 1.0f), QuillmarException);
  EXPECT_EQ(atomCount, gScatteringPowerAtomRegistry->GetNb());
  EXPECT_EQ(powerCount, gScatteringPowerRegistry->GetNb());
}

TEST(ScatteringPowerAtom, ElementWithoutFormFactorRowGetsZeroCoefficients) {
  // Einsteinium is an element, but the five-Gaussian table has no coefficients for it.
  testing::internal::CaptureStdout();
  // A missing row is no error here: the power is built, a message names the symbol, and the X-ray
  // factors are 0 at every angle.
  const ScatteringPowerAtom einsteinium("Es1", "Es", 1.0f);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, output.find("no X-ray form factor for Es")) << output;
  EXPECT_EQ(99, einsteinium.GetAtomicNumber());
  EXPECT_EQ(0, einsteinium.GetForwardScatteringFactor(RAD_XRAY));
  const CrystVector<float> f = einsteinium.ScatteringFactors(SinThetaOverLambda({0.0f, 0.5f}), RAD_XRAY);
  EXPECT_EQ(0, f(0));
  EXPECT_EQ(0, f(1));
}

TEST(ScatteringPowerAtom, ARowOfAnotherElementIsNeverBorrowed) {
  // The neutron table stops at Bi, Th and U: its best prefix for Pu and Np is
  // the row of P or N, which must not stand for them.
  struct Case {
    const char* symbol;
    int z;
  } cases[] = {{"Pu", 94}, {"Np", 93}, {"Cf", 98}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const ScatteringPowerAtom power("p", c.symbol, 1.0f);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find(std::string("no neutron scattering length for ") + c.symbol)) << output;
    EXPECT_EQ(c.z, power.GetAtomicNumber());
    EXPECT_EQ(0, power.GetForwardScatteringFactor(RAD_NEUTRON)) << c.symbol;
    // Only the neutron row is missing. The X-ray factor must still be near the atomic number, for
    // Pu above 94 - 5 = 89.
    EXPECT_GT(power.GetForwardScatteringFactor(RAD_XRAY), c.z - 5) << c.symbol;
  }
  // Rows of the element itself, ions and valence rows included, are used.
  testing::internal::CaptureStdout();
  // Empty output means that a usable row was found for all three, also for the ion O2- and the
  // valence symbol Sival.
  const ScatteringPowerAtom uranium("U1", "U", 1.0f), oxide("O2-", "O2-", 1.0f), silicon("Si", "Sival", 1.0f);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_NE(0, uranium.GetForwardScatteringFactor(RAD_NEUTRON));
  EXPECT_NE(0, oxide.GetForwardScatteringFactor(RAD_NEUTRON));
}

TEST(ScatteringPowerAtom, DefaultPowerIsEmptyButDefined) {
  // Without a symbol no table row is loaded, so the factors are 0, but the Biso parameter already
  // exists with the value 1.
  const ScatteringPowerAtom power;
  EXPECT_EQ("", power.GetSymbol());
  EXPECT_EQ(0, power.GetAtomicNumber());
  EXPECT_EQ(0, power.GetForwardScatteringFactor(RAD_XRAY));
  EXPECT_EQ(0, power.GetForwardScatteringFactor(RAD_NEUTRON));
  EXPECT_EQ(1, power.GetNbPar());
  EXPECT_FLOAT_EQ(1.0f, power.GetBiso());
}
