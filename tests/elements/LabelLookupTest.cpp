/*
 * Checks how element and ion labels written by hand are resolved to rows of the built-in tables,
 * and how numbers are computed from those rows. It starts with the normalised spelling of a label,
 * goes on to the lookups that return a row or null, and ends with the form factor sums and the
 * interpolated anomalous terms. Many lookups take an exact flag: without it an ion may fall back
 * on its atom's row, with it the label has to match as a whole. The tests share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "elements/ElementTables.h"

using namespace Quillmar;

namespace {

struct NormaliseCase {
  // Must not be null, because the printer walks it up to its terminator; the null label has a test
  // of its own.
  const char* label;
  // Decides what trailing text does: "H2O" gives "H" when false and an empty result when true. A
  // blank still ends the label in both modes, so "Fe 3+" gives "FE" even when true.
  bool exact;
  // Counts the terminator and must stay below 16, the size of the test's buffer. For "Fe3+", 5
  // keeps everything, 4 leaves room for "FE+" without the digit, 3 leaves "FE".
  int size;
  const char* expected;
};

// Names the cases readably in test listings.
void PrintTo(const NormaliseCase& c, std::ostream* os) {
  *os << '[';
  // Blanks and tabs become underscores so that leading and inner whitespace stays visible in the
  // listing: " \tfe" prints as "__fe".
  for (const char* ch = c.label; *ch != '\0'; ++ch) *os << (*ch == ' ' || *ch == '\t' ? '_' : *ch);
  *os << ']' << (c.exact ? "_exact" : "") << "_size_" << c.size;
}

class NormaliseElementLabelTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseElementLabelTest, WritesTheCanonicalLabel) {
  const NormaliseCase& c = GetParam();
  char buffer[16];
  // The fill gives every byte a known value, so that a write just beyond the size handed over
  // shows up below.
  std::memset(buffer, 'x', sizeof buffer);
  const int written = NormaliseElementLabel(c.label, c.exact, buffer, c.size);
  EXPECT_STREQ(buffer, c.expected);
  // The return value is the length without the terminator, hence 0 for an empty result.
  EXPECT_EQ(written, static_cast<int>(std::strlen(c.expected)));
  EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
}

// A size of 6 is a buffer of five usable characters, 3 one of two.
INSTANTIATE_TEST_SUITE_P(
    Examples, NormaliseElementLabelTest,
    ::testing::Values(NormaliseCase{"Fe3+", false, 6, "FE3+"}, NormaliseCase{"cu+", false, 6, "CU1+"},
                      NormaliseCase{"O2-", false, 6, "O2-"}, NormaliseCase{"Fe 3+", false, 6, "FE"},
                      NormaliseCase{"Fe3", false, 6, "FE"}, NormaliseCase{"H2O", false, 6, "H"},
                      NormaliseCase{"H2O", true, 6, ""}, NormaliseCase{"O2-", false, 3, "O-"},
                      NormaliseCase{"Fe3+", false, 3, "FE"}, NormaliseCase{"Fe", false, 3, "FE"},
                      NormaliseCase{" \tfe", false, 3, "FE"}, NormaliseCase{"Fe3+", true, 3, ""},
                      NormaliseCase{"Fe 3+", true, 6, "FE"}, NormaliseCase{"O22-", false, 6, "O"},
                      NormaliseCase{"O2-x", false, 6, "O2-"}, NormaliseCase{"O2-x", true, 6, ""},
                      NormaliseCase{"Sival", false, 6, "SIVAL"}, NormaliseCase{"Fe3+", false, 5, "FE3+"},
                      NormaliseCase{"Fe3+", false, 4, "FE+"}, NormaliseCase{"", false, 6, ""},
                      NormaliseCase{"   ", false, 6, ""}, NormaliseCase{"Fe", false, 1, ""}));

TEST(NormaliseElementLabel, ToleratesANullLabelAndAnEmptyBuffer) {
  char buffer[4] = "abc";
  // A null label still has to terminate the buffer: the "abc" it held must be gone afterwards.
  EXPECT_EQ(NormaliseElementLabel(nullptr, false, buffer, 4), 0);
  EXPECT_STREQ(buffer, "");
  // With size 0 there is no room even for a terminator, so only the return value is checked.
  EXPECT_EQ(NormaliseElementLabel("Fe", false, buffer, 0), 0);
  EXPECT_EQ(NormaliseElementLabel("Fe", false, nullptr, 4), 0);
}

TEST(FindElement, MatchesSymbolsInAnyCaseAndIgnoresCharges) {
  for (const char* label : {"fe", "Fe", "FE", "Fe3+", " Fe2+"}) {
    const ElementRecord* fe = FindElement(label, false);
    ASSERT_NE(fe, nullptr) << label;
    EXPECT_EQ(fe->Z, 26) << label;
    // Symbols are stored in mixed case, unlike the upper-case text that normalising gives.
    EXPECT_STREQ(fe->symbol, "Fe");
  }
  // Deuterium has a row of its own: it shares Z = 1 with hydrogen and differs in name and mass.
  const ElementRecord* d = FindElement("D", false);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "deuterium");
  EXPECT_EQ(d->Z, 1);
  EXPECT_FLOAT_EQ(d->mass, 2.0f);
  EXPECT_EQ(FindElement("Xx", false), nullptr);
  EXPECT_EQ(FindElement("", false), nullptr);
  EXPECT_EQ(FindElement(nullptr, false), nullptr);
}

TEST(FindElement, OneLetterDoesNotMatchATwoLetterSymbol) {
  EXPECT_STREQ(FindElement("C", false)->symbol, "C");
  EXPECT_STREQ(FindElement("Ca", false)->symbol, "Ca");
  // "CX" shares its first letter with the one-letter symbol only.
  EXPECT_STREQ(FindElement("Cx", false)->symbol, "C");
  // Exact switches off the fallback to the first letter that found carbon above.
  EXPECT_EQ(FindElement("Cx", true), nullptr);
  EXPECT_STREQ(FindElement("Cu", true)->symbol, "Cu");
  // With exact set a charge does not fit in the two-letter key: nothing matches.
  EXPECT_EQ(FindElement("Cu+", true), nullptr);
}

// A charge without a digit counts as 1, so "o-" finds "O1-". A charge with no row drops to the
// neutral atom as a whole: "O1+" gives "O", not the "O1-" row that shares its first two
// characters.
TEST(FindFormFactorWK95, PicksTheIonRowOrFallsBackOnTheAtomWithoutEndingInsideACharge) {
  struct Case {
    const char* label;
    const char* row;
  };
  for (const Case& c : {Case{"O2-", "O2-"}, Case{"O3-", "O"}, Case{"O1+", "O"}, Case{"O", "O"}, Case{"o-", "O1-"},
                        Case{"Fe3+", "Fe3+"}, Case{"Fe4+", "Fe"}, Case{"Sival", "Sival"}, Case{"Cval", "Cval"},
                        Case{"Y3+", "Y3+"}, Case{"D", "D"}, Case{"Cu+", "Cu1+"}}) {
    const FormFactorWK95Record* row = FindFormFactorWK95(c.label, false);
    ASSERT_NE(row, nullptr) << c.label;
    EXPECT_STREQ(row->label, c.row) << c.label;
  }
  EXPECT_EQ(FindFormFactorWK95("Fe4+", true), nullptr);
  EXPECT_EQ(FindFormFactorWK95("Xx", false), nullptr);
}

TEST(FindFormFactors, RowsWithoutCoefficientsCountAsMissing) {
  for (const char* label : {"Es", "Fm", "Md", "No", "Lr"}) {
    EXPECT_EQ(FindFormFactorWK95(label, false), nullptr) << label;
    EXPECT_EQ(FindFormFactorIT92(label, false), nullptr) << label;
  }
  // Nor does an ion of such an element borrow the row of zeros, or another element's row.
  EXPECT_EQ(FindFormFactorWK95("Es3+", false), nullptr);
  // The label begins with N, so shortening it too far would end at nitrogen.
  EXPECT_EQ(FindFormFactorIT92("No2+", false), nullptr);
  EXPECT_STREQ(FindFormFactorIT92("Cf", false)->label, "Cf");
}

// Exact is set here, so each label must have its own row and cannot pass through a fallback.
TEST(FindFormFactorIT92, FindsTheSpecialLabels) {
  for (const char* label : {"H", "H'", "D", "Cval", "Siv", "Sival", "O2-"}) {
    const FormFactorIT92Record* row = FindFormFactorIT92(label, true);
    ASSERT_NE(row, nullptr) << label;
    EXPECT_STREQ(row->label, label);
  }
  EXPECT_STREQ(FindFormFactorIT92("Fe4+", false)->label, "Fe");
}

// The expected value is c plus the sum of a * exp(-b * s2). With s2 = 0.3 the first b of 0.5 gives
// exp(-0.15) and the fifth, 8, gives exp(-2.4).
TEST(EvalFormFactors, SumTheGaussians) {
  const FormFactorIT92Record it = {"t", {1.0f, 2.0f, 3.0f, 4.0f}, {0.5f, 1.0f, 2.0f, 4.0f}, 0.25f};
  const double s2 = 0.3;
  EXPECT_NEAR(EvalFormFactorIT92(it, s2),
              0.25 + std::exp(-0.15) + 2 * std::exp(-0.3) + 3 * std::exp(-0.6) + 4 * std::exp(-1.2), 1e-6);
  const FormFactorWK95Record wk = {"t", {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {0.5f, 1.0f, 2.0f, 4.0f, 8.0f}, -0.5f};
  EXPECT_NEAR(
      EvalFormFactorWK95(wk, s2),
      -0.5 + std::exp(-0.15) + 2 * std::exp(-0.3) + 3 * std::exp(-0.6) + 4 * std::exp(-1.2) + 5 * std::exp(-2.4), 1e-6);
  // At s2 = 0 each exponential is 1, which leaves 1 + 2 + 3 + 4 + 5 - 0.5 = 14.5.
  EXPECT_NEAR(EvalFormFactorWK95(wk, 0.0), 14.5, 1e-6);
}

// "Ca5+" has no row and must stop at "Ca" rather than shrink to "C". Radii can be negative, as for
// "H1+", so the sign cannot serve as a sign of a missing row.
TEST(FindRadius, PrefersTheExactRowThenTheLongestPrefix) {
  struct Case {
    const char* label;
    const char* row;
    float radius;
  };
  for (const Case& c :
       {Case{"C", "C", 0.86f}, Case{"Ca5+", "Ca", 1.97f}, Case{"H1+", "H1+", -0.38f}, Case{"h-", "H1-", 1.4f},
        Case{"C4+", "C4+", -0.08f}, Case{"D", "D", 0.78f}, Case{"Cf", "Cf", 1.42f}}) {
    const RadiusRecord* row = FindRadius(c.label, false);
    ASSERT_NE(row, nullptr) << c.label;
    EXPECT_STREQ(row->label, c.row) << c.label;
    EXPECT_FLOAT_EQ(row->radius, c.radius) << c.label;
  }
  EXPECT_EQ(FindRadius("Ca5+", true), nullptr);
}

TEST(FindNeutronScatteringLength, UsesTheAtomForAnIon) {
  const NeutronRecord* fe = FindNeutronScatteringLength("Fe3+", false);
  ASSERT_NE(fe, nullptr);
  EXPECT_STREQ(fe->label, "Fe");
  EXPECT_STREQ(FindNeutronScatteringLength("d", false)->label, "D");
  EXPECT_EQ(FindNeutronScatteringLength("Xx", false), nullptr);
}

// Deuterium has no separate anomalous table, unlike in the neutron, radius and form factor
// lookups, where "D" finds its own row.
TEST(FindAnomalousTable, UsesHydrogenForDeuterium) {
  EXPECT_STREQ(FindAnomalousTable("D", false)->label, "H");
  EXPECT_STREQ(FindAnomalousTable("Cu2+", false)->label, "Cu");
  EXPECT_EQ(FindAnomalousTable("Cu2+", true), nullptr);
  EXPECT_EQ(FindAnomalousTable("Xx", false), nullptr);
}

TEST(FindTubeWavelength, NeedsTheWholeNameInAnyCase) {
  struct Case {
    const char* name;
    float wavelength;
  };
  for (const Case& c : {Case{"Cu", 1.54180f}, Case{"cua2", 1.54439f}, Case{"CUA1", 1.54056f}, Case{"Cr", 2.29090f},
                        Case{"MoA1", 0.70930f}, Case{"Ag", 0.56080f}, Case{"feA2", 1.93998f}}) {
    const TubeLineRecord* row = FindTubeWavelength(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_FLOAT_EQ(row->wavelength, c.wavelength) << c.name;
  }
  // Neither a prefix ("C", "CuA") nor a name with something added ("CuA12", "Cu K") may match.
  for (const char* name : {"Ka", "Cu K", "CuA", "CuA12", "", "C"}) EXPECT_EQ(FindTubeWavelength(name), nullptr) << name;
  EXPECT_EQ(FindTubeWavelength(nullptr), nullptr);
}

struct Terms {
  double fPrime;
  double fSecond;
};

// Turns the two output arguments into one returned value; both start at 0, which is what a call
// that wrote nothing would leave.
Terms AnomalousAt(const char* label, double energy) {
  Terms terms{0.0, 0.0};
  GetAnomalousFactors(label, energy, terms.fPrime, terms.fSecond);
  return terms;
}

// Both terms must be missing together, and they are compared exactly because the marker is a
// constant, not a computed value.
void ExpectMissing(const char* label, double energy) {
  const Terms terms = AnomalousAt(label, energy);
  EXPECT_EQ(terms.fPrime, kMissingAnomalousValue) << label << " at " << energy;
  EXPECT_EQ(terms.fSecond, kMissingAnomalousValue) << label << " at " << energy;
}

TEST(GetAnomalousFactors, InterpolatesCopperAtItsKAlphaEnergy) {
  // Photon energy in eV from a wavelength in Angstrom, about 8047.8 eV, just below the tabulated
  // point at 8048.79.
  const double energy = 12398.4 / 1.5406;
  const Terms cu = AnomalousAt("Cu", energy);
  EXPECT_NEAR(cu.fPrime, -1.97, 0.005);
  EXPECT_NEAR(cu.fSecond, 0.61, 0.005);
  // Between the tabulated points (7920.68 eV: 27.1381, 0.625722) and (8048.79 eV: 27.0246, 0.607548).
  const double fraction = (energy - 7920.68) / (8048.79 - 7920.68);
  // The table holds f1, and f' is f1 minus copper's 29 electrons. The fraction is about 0.992, so
  // f1 is about 27.0255 and f' about -1.9745.
  EXPECT_NEAR(cu.fPrime, 27.1381 + (27.0246 - 27.1381) * fraction - 29, 1e-4);
  EXPECT_NEAR(cu.fSecond, 0.625722 + (0.607548 - 0.625722) * fraction, 1e-5);
  // An ion uses its atom's terms; on a tabulated point the value is the point's.
  const Terms ion = AnomalousAt("Cu2+", 8048.79);
  EXPECT_NEAR(ion.fPrime, 27.0246 - 29, 1e-4);
  EXPECT_NEAR(ion.fSecond, 0.607548, 1e-5);
}

TEST(GetAnomalousFactors, GivesDeuteriumTheTermsOfHydrogen) {
  const Terms h = AnomalousAt("H", 8000.0);
  const Terms d = AnomalousAt("D", 8000.0);
  // For Z = 1, a value above -1 means that f1 itself is positive, so the equalities below compare
  // real terms.
  EXPECT_GT(h.fPrime, -1.0);
  EXPECT_DOUBLE_EQ(d.fPrime, h.fPrime);
  EXPECT_DOUBLE_EQ(d.fSecond, h.fSecond);
}

TEST(GetAnomalousFactors, ReportsMissingTermsAsMissing) {
  ExpectMissing("Cu", 40000.0);  // above the table
  ExpectMissing("Xx", 8000.0);   // no such element
  ExpectMissing("Es", 8000.0);   // beyond the tabulated elements
  // Elements past uranium must not borrow the terms of a one-letter neighbour.
  for (const char* label : {"Pu", "Np", "Cm", "Bk", "Cf", "No", "Fm"}) ExpectMissing(label, 8000.0);
  // Copper's f1 is tabulated from 29.3 eV on; at 28.8337 eV it is not.
  ExpectMissing("Cu", 29.0);
  ExpectMissing("Cu", 5.0);  // below the first point, which is itself missing
  // NaN compares false with every energy, so tests for "below" or "above" the table alone would
  // not catch it.
  ExpectMissing("Cu", std::numeric_limits<double>::quiet_NaN());
  // Just past the first usable point at 29.3 eV; above -29 means that f1 is positive.
  EXPECT_GT(AnomalousAt("Cu", 29.5).fPrime, -29.0);
  EXPECT_GT(AnomalousAt("Cu", 30000.0).fPrime, -1.0);  // the last point still counts
}

}  // namespace
