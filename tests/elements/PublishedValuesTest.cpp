// Checks the built-in tables against values copied by hand from their source
// data files (see the header comments of the generated tables), and checks the
// shape of every table: row counts, order, terminators and zero rows.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "elements/ElementTables.h"

using namespace Quillmar;

namespace {

// A table has no stored length: its end is the first row with a null label. The count leaves that
// terminator out, so the result is also the index of the terminator, and `rows - 1` is the last
// real row.
template <class Row>
int CountRows(const Row* table) {
  int rows = 0;
  while (table[rows].label != nullptr) ++rows;
  return rows;
}

// The element table has no `label` field to test, so its end is found by Z = 0, a number no
// element has.
int CountElementRows() {
  int rows = 0;
  while (ElementTable[rows].Z != 0) ++rows;
  return rows;
}

// The comparison is exact and respects case, so "H", "H'" and "H1-" are three different rows. The
// first match wins, and a label that is absent gives null, which callers must test before use.
template <class Row>
const Row* FindExactRow(const Row* table, const char* label) {
  for (const Row* row = table; row->label != nullptr; ++row)
    if (std::strcmp(row->label, label) == 0) return row;
  return nullptr;
}

// An element symbol with an optional charge ("Fe", "O2-"); false for special
// labels such as "Cval" or "H'".
bool ParseIonLabel(const char* label, std::string& symbol, int& charge) {
  const auto isUpper = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
  const auto isLower = [](char ch) { return ch >= 'a' && ch <= 'z'; };
  // A one-letter label is read safely below, because `label[1]` is then the terminating zero,
  // which is not a lower-case letter.
  if (!isUpper(label[0])) return false;
  // A lower-case second letter is taken as part of the symbol. "Cval" is thus split into "Cv" and
  // "al", and the rest then fails the charge test.
  const int symbolLength = isLower(label[1]) ? 2 : 1;
  symbol.assign(label, symbolLength);
  const char* rest = label + symbolLength;
  // The two outputs are written before the rest of the label is checked, so they mean something
  // only when the function returns true.
  charge = 0;
  if (rest[0] == '\0') return true;
  // One digit and one sign must follow, and nothing else. The tests run left to right and stop
  // early, so `rest[1]` and `rest[2]` are read only when the character before them is not the end
  // of the string.
  if (rest[0] < '0' || rest[0] > '9' || (rest[1] != '+' && rest[1] != '-') || rest[2] != '\0') return false;
  // "Fe3+" gives 3 and "O2-" gives -2.
  charge = (rest[0] - '0') * (rest[1] == '+' ? 1 : -1);
  return true;
}

// The list ends at the first point of energy zero, so a real point can't have that energy. The
// result is the index of the terminator.
int CountPoints(const AnomalousRecord& record) {
  int points = 0;
  while (record.points[points].energy != 0.0f) ++points;
  return points;
}

TEST(TableShape, HasEveryRow) {
  // The 104 rows are Z = 1 to 103 plus the separate row for deuterium.
  EXPECT_EQ(CountElementRows(), 104);
  EXPECT_EQ(CountRows(FormFactorIT92Table), 220);
  EXPECT_EQ(CountRows(FormFactorWK95Table), 218);
  EXPECT_EQ(CountRows(RadiusTable), 442);
  int tubeLines = 0;
  while (TubeLineTable[tubeLines].name != nullptr) ++tubeLines;
  EXPECT_EQ(tubeLines, 15);
  EXPECT_EQ(CountRows(NeutronTable), 86);
  EXPECT_EQ(CountRows(AnomalousTable), 92);
}

TEST(TableShape, ElementsRunFromHydrogenToLawrenciumWithDeuteriumAfterHydrogen) {
  EXPECT_STREQ(ElementTable[0].symbol, "H");
  EXPECT_STREQ(ElementTable[1].symbol, "D");
  EXPECT_EQ(ElementTable[1].Z, 1);
  // Deuterium takes index 1, which makes the index equal to Z from helium onwards: helium is row 2
  // and lawrencium is row 103.
  for (int z = 2; z <= 103; ++z) EXPECT_EQ(ElementTable[z].Z, z);
  EXPECT_STREQ(ElementTable[103].name, "lawrencium");
  // CountElementRows() stops on Z alone, so the pointers of the terminating row are checked here.
  EXPECT_EQ(ElementTable[104].symbol, nullptr);
  EXPECT_EQ(ElementTable[104].name, nullptr);
}

TEST(TableShape, FiveGaussianRowsAreAtomsThenIonsThenZeroRows) {
  // The valence rows are named one by one because ParseIonLabel() rejects them, yet they stand
  // among the ions in the table. A neutral atom parses with charge 0 and is not an ion row.
  const auto isIonRow = [](const char* label) {
    std::string symbol;
    int charge = 0;
    return std::strcmp(label, "Cval") == 0 || std::strcmp(label, "Sival") == 0 ||
           (ParseIonLabel(label, symbol, charge) && charge != 0);
  };
  const int rows = CountRows(FormFactorWK95Table);
  EXPECT_STREQ(FormFactorWK95Table[0].label, "H");
  EXPECT_STREQ(FormFactorWK95Table[1].label, "D");
  EXPECT_STREQ(FormFactorWK95Table[98].label, "Cf");
  EXPECT_STREQ(FormFactorWK95Table[99].label, "H1-");
  EXPECT_STREQ(FormFactorWK95Table[rows - 6].label, "Pu6+");
  // With 218 rows, the zero rows are 213 to 217 and "Pu6+" is row 212. Rows 0 to 98 must be atoms
  // (Z up to 98, plus deuterium) and rows 99 to 212 ions, so one row out of place fails with its
  // index.
  for (int i = 0; i < rows - 5; ++i) EXPECT_EQ(isIonRow(FormFactorWK95Table[i].label), i >= 99) << i;
  const char* zeroRows[] = {"Es", "Fm", "Md", "No", "Lr"};
  for (int i = 0; i < 5; ++i) {
    const FormFactorWK95Record& wk = FormFactorWK95Table[rows - 5 + i];
    EXPECT_STREQ(wk.label, zeroRows[i]);
    // The comparison with zero is exact, as these rows hold no data to round.
    EXPECT_EQ(EvalFormFactorWK95(wk, 0.0), 0.0);
    // The index is taken from the end of this table, whose length differs from the other one: 220
    // rows put "Es" at 215.
    const FormFactorIT92Record& it = FormFactorIT92Table[CountRows(FormFactorIT92Table) - 5 + i];
    EXPECT_STREQ(it.label, zeroRows[i]);
    EXPECT_EQ(EvalFormFactorIT92(it, 0.0), 0.0);
  }
}

// At s = 0 a form factor counts the electrons: Z for an atom, Z - q for an ion
// of charge q. This catches coefficients shifted between columns anywhere.
TEST(TableShape, FormFactorsAtZeroAngleCountTheElectrons) {
  // False means that the row can't be checked this way, either because its label is a special one
  // or because its symbol is unknown. The callers then skip the row.
  auto electrons = [&](const char* label, int& count) {
    std::string symbol;
    int charge = 0;
    if (!ParseIonLabel(label, symbol, charge)) return false;
    const ElementRecord* element = FindElement(symbol.c_str(), true);
    if (element == nullptr) return false;
    // The charge is subtracted with its sign: "O2-" gives 8 + 2 = 10 electrons.
    count = element->Z - charge;
    return true;
  };
  int checked = 0;
  for (const FormFactorWK95Record* row = FormFactorWK95Table; row->label != nullptr; ++row) {
    int count = 0;
    // The limit of 98 leaves out Es to Lr. Their rows evaluate to 0, not to 99 and more.
    if (!electrons(row->label, count) || count > 98) continue;
    // At s = 0 each exponential is 1, so the value is the sum of the a coefficients plus c. For
    // "Fe" that is 26.2995 - 0.3049 = 25.9946, well within 0.1 of 26.
    EXPECT_NEAR(EvalFormFactorWK95(*row, 0.0), count, 0.1) << row->label;
    ++checked;
  }
  for (const FormFactorIT92Record* row = FormFactorIT92Table; row->label != nullptr; ++row) {
    int count = 0;
    if (!electrons(row->label, count) || count > 98) continue;
    EXPECT_NEAR(EvalFormFactorIT92(*row, 0.0), count, 0.1) << row->label;
    ++checked;
  }
  // Rows are skipped silently above, so without this count a parser that rejected the labels would
  // let the test pass. The tables have 438 rows together, 10 of them zero rows, which leaves some
  // room for special labels.
  EXPECT_GT(checked, 400);
}

TEST(TableShape, EveryOtherRowNamesAKnownElement) {
  for (const RadiusRecord* row = RadiusTable; row->label != nullptr; ++row) {
    std::string symbol;
    int charge = 0;
    // A label that doesn't parse ends the test, since the symbol looked up next would mean
    // nothing.
    ASSERT_TRUE(ParseIonLabel(row->label, symbol, charge)) << row->label;
    EXPECT_NE(FindElement(symbol.c_str(), true), nullptr) << row->label;
  }
  for (const NeutronRecord* row = NeutronTable; row->label != nullptr; ++row)
    EXPECT_NE(FindElement(row->label, true), nullptr) << row->label;
  EXPECT_STREQ(NeutronTable[0].label, "H");
  EXPECT_STREQ(NeutronTable[1].label, "D");
  // With deuterium at index 1, bismuth stands at the index equal to its Z, 83. The table then goes
  // straight to thorium and uranium, and index 85 is the last of its 86 rows.
  EXPECT_STREQ(NeutronTable[83].label, "Bi");
  EXPECT_STREQ(NeutronTable[84].label, "Th");
  EXPECT_STREQ(NeutronTable[85].label, "U");
}

TEST(TableShape, AnomalousListsFollowTheElementsAndRiseInEnergy) {
  for (int z = 1; z <= 92; ++z) {
    // This table has no separate deuterium row, so element Z stands at index Z - 1, unlike in the
    // element table.
    const AnomalousRecord& record = AnomalousTable[z - 1];
    const ElementRecord* element = FindElement(record.label, true);
    ASSERT_NE(element, nullptr) << record.label;
    EXPECT_EQ(element->Z, z) << record.label;
    const int points = CountPoints(record);
    EXPECT_GE(points, 501) << record.label;
    EXPECT_LE(points, 909) << record.label;
    EXPECT_FLOAT_EQ(record.points[points - 1].energy, 30000.0f) << record.label;
    const AnomalousPoint& end = record.points[points];
    // CountPoints() looks at the energy alone, so the other two fields of the terminator are
    // checked here.
    EXPECT_TRUE(end.energy == 0.0f && end.f1 == 0.0f && end.f2 == 0.0f) << record.label;
    bool missingPart = true;  // f1 is missing only at the lowest energies
    for (int i = 0; i < points; ++i) {
      // The missing value is a marker stored as it is, so an exact comparison is right.
      const bool missing = record.points[i].f1 == kMissingAnomalousValue;
      // `missingPart` holds whether the previous point was missing. Once one point has a value, a
      // later missing one fails: missing, missing, value passes, but missing, value, missing does
      // not.
      EXPECT_FALSE(missing && !missingPart) << record.label << " point " << i;
      missingPart = missing;
      if (i == 0) continue;
      const bool rises = record.points[i].energy > record.points[i - 1].energy;
      // Silicon's file lists one point of its K edge out of order (1838.9 eV after 1839 eV).
      const bool knownMisprint = z == 14 && record.points[i].energy == 1838.9f;
      // The rise must be strict, so a repeated energy fails too. The exception covers a single
      // energy of silicon and leaves the rest of its list under the same rule.
      EXPECT_TRUE(rises || knownMisprint) << record.label << " point " << i;
    }
  }
}

// ---- published values, copied from the source files --------------------------

struct ElementValue {
  const char* symbol;
  int z;
  const char* name;
  float mass;
};

TEST(PublishedValues, Elements) {
  for (const ElementValue& v :
       {ElementValue{"H", 1, "hydrogen", 1.008f}, ElementValue{"D", 1, "deuterium", 2.0f},
        ElementValue{"He", 2, "helium", 4.003f}, ElementValue{"Fe", 26, "iron", 55.847f},
        ElementValue{"U", 92, "uranium", 238.028f}, ElementValue{"Lr", 103, "lawrencium", 260.0f}}) {
    // Hydrogen and deuterium share Z = 1, so the search by symbol is what tells the two rows
    // apart.
    const ElementRecord* row = FindElement(v.symbol, true);
    ASSERT_NE(row, nullptr) << v.symbol;
    EXPECT_EQ(row->Z, v.z);
    EXPECT_STREQ(row->name, v.name);
    EXPECT_FLOAT_EQ(row->mass, v.mass) << v.symbol;
  }
}

// The row of the same label as `expected` has the same coefficients.
template <class Row>
void ExpectPublishedCoefficients(const Row* table, const Row& expected) {
  const Row* row = FindExactRow(table, expected.label);
  ASSERT_NE(row, nullptr) << expected.label;
  // The number of terms comes from the array in the record type, 4 for IT92 and 5 for WK95, so one
  // template serves both.
  constexpr int terms = sizeof(expected.a) / sizeof(expected.a[0]);
  for (int i = 0; i < terms; ++i) {
    // The message counts from 1: index 0 is reported as a1.
    EXPECT_FLOAT_EQ(row->a[i], expected.a[i]) << expected.label << " a" << i + 1;
    EXPECT_FLOAT_EQ(row->b[i], expected.b[i]) << expected.label << " b" << i + 1;
  }
  EXPECT_FLOAT_EQ(row->c, expected.c) << expected.label;
}

// The sample mixes plain atoms, ions and the special labels "H'" and "Siv", which the electron
// count skips. Deuterium is expected to repeat the coefficients of "H'".
TEST(PublishedValues, FourGaussianFormFactors) {
  for (const FormFactorIT92Record& v :
       {FormFactorIT92Record{
            "H'", {0.489918f, 0.262003f, 0.196767f, 0.049879f}, {20.6593f, 7.74039f, 49.5519f, 2.20159f}, 0.001305f},
        FormFactorIT92Record{
            "D", {0.489918f, 0.262003f, 0.196767f, 0.049879f}, {20.6593f, 7.74039f, 49.5519f, 2.20159f}, 0.001305f},
        FormFactorIT92Record{"Cu", {13.338f, 7.1676f, 5.6158f, 1.6735f}, {3.5828f, 0.247f, 11.3966f, 64.8126f}, 1.191f},
        FormFactorIT92Record{
            "Ru4+", {18.5003f, 13.1787f, 4.71304f, 2.18535f}, {0.844582f, 8.12534f, 0.36495f, 20.8504f}, 1.42357f},
        FormFactorIT92Record{
            "Pu", {36.5254f, 23.8083f, 16.7707f, 3.47947f}, {0.499384f, 3.26371f, 14.9455f, 105.98f}, 13.3812f},
        FormFactorIT92Record{
            "Siv", {5.66269f, 3.07164f, 2.62446f, 1.3932f}, {2.6652f, 38.6634f, 0.916946f, 93.5458f}, 1.24707f},
        FormFactorIT92Record{
            "O2-", {3.7504f, 2.84294f, 1.54298f, 1.62091f}, {16.5151f, 6.59203f, 0.319201f, 43.3486f}, 0.24206f}})
    ExpectPublishedCoefficients(FormFactorIT92Table, v);
}

// Negative coefficients are valid data. For "Y3+" the a terms add up to 16.9534, and with c =
// 19.0238 the total is 35.9772, close to the 36 electrons of the ion.
TEST(PublishedValues, FiveGaussianFormFactors) {
  for (const FormFactorWK95Record& v :
       {FormFactorWK95Record{"H",
                             {0.413048f, 0.294953f, 0.187491f, 0.080701f, 0.023736f},
                             {15.569946f, 32.398468f, 5.711404f, 61.889874f, 1.334118f},
                             0.000049f},
        FormFactorWK95Record{"D",
                             {0.413048f, 0.294953f, 0.187491f, 0.080701f, 0.023736f},
                             {15.569946f, 32.398468f, 5.711404f, 61.889874f, 1.334118f},
                             0.000049f},
        FormFactorWK95Record{"O2-",
                             {3.990247f, 2.300563f, 0.607200f, 1.907882f, 1.167080f},
                             {16.639956f, 5.636819f, 0.108493f, 47.299709f, 0.379984f},
                             0.025429f},
        FormFactorWK95Record{"Fe",
                             {12.311098f, 1.876623f, 3.066177f, 2.070451f, 6.975185f},
                             {5.009415f, 0.014461f, 18.743040f, 82.767876f, 0.346506f},
                             -0.304931f},
        FormFactorWK95Record{"Sival",
                             {2.879033f, 3.072960f, 1.515981f, 1.390030f, 4.995051f},
                             {1.239713f, 38.706276f, 0.081481f, 93.616333f, 2.770293f},
                             0.146030f},
        FormFactorWK95Record{"Y3+",
                             {46.660366f, 10.369686f, 4.623042f, -62.170834f, 17.471146f},
                             {-0.019971f, 13.180257f, 0.176398f, -0.016727f, 1.467348f},
                             19.023842f},
        FormFactorWK95Record{"U6+",
                             {15.333844f, 31.770849f, 21.274414f, 13.872636f, 0.048519f},
                             {0.067644f, 0.646384f, 3.317894f, 14.650250f, 75.339699f},
                             3.700591f}})
    ExpectPublishedCoefficients(FormFactorWK95Table, v);
}

// A radius can be negative, as for "H1+" and "C4+", so code that uses this table can't take the
// sign for granted.
TEST(PublishedValues, Radii) {
  struct Value {
    const char* label;
    float radius;
  };
  for (const Value& v :
       {Value{"H", 0.78f}, Value{"H1+", -0.38f}, Value{"H1-", 1.4f}, Value{"D", 0.78f}, Value{"C", 0.86f},
        Value{"C4+", -0.08f}, Value{"O2-", 1.21f}, Value{"Fe3+", 0.49f}, Value{"Cf", 1.42f}, Value{"Lr", 1.42f}}) {
    const RadiusRecord* row = FindExactRow(RadiusTable, v.label);
    ASSERT_NE(row, nullptr) << v.label;
    EXPECT_FLOAT_EQ(row->radius, v.radius) << v.label;
  }
}

TEST(PublishedValues, NeutronScattering) {
  struct Value {
    const char* label;
    float real;
    float imag;
    float absorption;
  };
  for (const Value& v :
       {Value{"H", -3.739f, 0.0f, 0.3326f}, Value{"D", 6.671f, 0.0f, 0.000519f}, Value{"B", 5.3f, -0.213f, 767.0f},
        Value{"V", -0.3824f, 0.0f, 5.08f}, Value{"Cu", 7.718f, 0.0f, 3.78f}, Value{"Gd", 6.5f, -13.82f, 49700.0f},
        Value{"U", 8.417f, 0.0f, 7.57f}}) {
    const NeutronRecord* row = FindExactRow(NeutronTable, v.label);
    ASSERT_NE(row, nullptr) << v.label;
    EXPECT_FLOAT_EQ(row->scatteringLengthReal, v.real) << v.label;
    EXPECT_FLOAT_EQ(row->scatteringLengthImag, v.imag) << v.label;
    EXPECT_FLOAT_EQ(row->absorption, v.absorption) << v.label;
  }
  // Only the strong absorbers have an imaginary part.
  std::string absorbers;
  // Labels are joined in table order with a space after each, so the expected text ends with a
  // space and a change of order fails as well.
  for (const NeutronRecord* row = NeutronTable; row->label != nullptr; ++row)
    if (row->scatteringLengthImag != 0.0f) absorbers += std::string(row->label) + " ";
  EXPECT_EQ(absorbers, "B Cd In Sm Eu Gd Dy ");
}

TEST(PublishedValues, AnomalousPoints) {
  struct Value {
    const char* label;
    int index;
    AnomalousPoint point;
  };
  // Points 66 and 67 of copper lie on either side of the place where f1 begins: the first still
  // has the missing marker, the second has a value.
  for (const Value& v :
       {Value{"Cu", 66, {28.8337f, kMissingAnomalousValue, 4.62195f}}, Value{"Cu", 67, {29.3f, 1.5525f, 4.708f}},
        Value{"Cu", 418, {7920.68f, 27.1381f, 0.625722f}}, Value{"Cu", 419, {8048.79f, 27.0246f, 0.607548f}},
        Value{"Zr", 0, {1.0f, kMissingAnomalousValue, 0.187064f}},
        Value{"U", 0, {10.0f, kMissingAnomalousValue, 1.627f}},
        Value{"H", 0, {10.0f, kMissingAnomalousValue, 0.23954e-16f}}}) {
    const AnomalousRecord* record = FindExactRow(AnomalousTable, v.label);
    ASSERT_NE(record, nullptr) << v.label;
    // The indices used here stay below 501, the smallest list length that the shape test accepts.
    const AnomalousPoint& p = record->points[v.index];
    EXPECT_FLOAT_EQ(p.energy, v.point.energy) << v.label << " point " << v.index;
    EXPECT_FLOAT_EQ(p.f1, v.point.f1) << v.label << " point " << v.index;
    // The tolerance of this check scales with the value. That matters for hydrogen, where f2 is
    // about 2.4e-17 and a fixed tolerance would accept zero.
    EXPECT_FLOAT_EQ(p.f2, v.point.f2) << v.label << " point " << v.index;
  }
  // The loop above has already asserted that a row labelled "U" exists, and a failed assertion
  // leaves the test, so the pointer can be used without another check.
  const AnomalousRecord* u = FindExactRow(AnomalousTable, "U");
  const AnomalousPoint& last = u->points[CountPoints(*u) - 1];
  EXPECT_FLOAT_EQ(last.energy, 30000.0f);
  EXPECT_FLOAT_EQ(last.f1, 90.6603f);
  EXPECT_FLOAT_EQ(last.f2, 7.15894f);
}

}  // namespace
