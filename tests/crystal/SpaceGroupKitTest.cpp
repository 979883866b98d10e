// The space-group kit against the table it is built on: every one of the 530
// settings is parsed from its Hall symbol, found by its symbols and identified.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crystal/SpaceGroupKit.h"
#include "crystal/SpaceGroupSettingsTable.h"

using namespace Quillmar;

namespace {

std::vector<SeitzMatrix> GroupOfRecord(const SpaceGroupOperationsRecord& record) {
  return CanonicalOperationSet(ListAllOperations(record));
}

std::vector<SeitzMatrix> GroupOfSetting(const int index) { return CanonicalOperationSet(SettingOperations(index)); }

std::string Describe(const SpaceGroupSetting& setting) {
  return std::to_string(setting.index) + " (" + std::to_string(setting.number) + " " + setting.shortSymbol + ":" +
         setting.choice + ", Hall '" + setting.hall + "')";
}

SpaceGroupOperationsRecord Parsed(const std::string& hall, const int options = kStrictHallBlanks) {
  SpaceGroupOperationsRecord record;
  ResetSpaceGroupOperations(record);
  EXPECT_GT(ParseHallSymbol(hall, record, options), 0) << hall;
  return record;
}

void ExpectRecordInvariants(const SpaceGroupOperationsRecord& record, const std::string& what) {
  ASSERT_GE(record.nOperations, 1) << what;
  ASSERT_LE(record.nOperations, kMaxRecordOperations) << what;
  ASSERT_GE(record.nLatticeTranslations, 1) << what;
  ASSERT_LE(record.nLatticeTranslations, kMaxLatticeTranslations) << what;
  const SpaceGroupRecordOperation& first = record.operations[0];
  EXPECT_EQ(std::vector<int>(first.rotation, first.rotation + 9), std::vector<int>(kIdentityRotation.begin(), kIdentityRotation.end())) << what;
  EXPECT_EQ(std::vector<int>(first.translation, first.translation + 3), std::vector<int>({0, 0, 0})) << what;
  EXPECT_EQ(std::vector<int>(record.latticeTranslations[0], record.latticeTranslations[0] + 3), std::vector<int>({0, 0, 0})) << what;
  auto inRange = [](const int* t) { return t[0] >= 0 && t[0] < 12 && t[1] >= 0 && t[1] < 12 && t[2] >= 0 && t[2] < 12; };
  for (int i = 0; i < record.nOperations; ++i) {
    EXPECT_TRUE(inRange(record.operations[i].translation)) << what;
    Rotation r;
    std::copy(record.operations[i].rotation, record.operations[i].rotation + 9, r.begin());
    if (record.centricFlag == 2) {
      EXPECT_EQ(Determinant(r), 1) << what << " operation " << i;
    }
  }
  for (int i = 0; i < record.nLatticeTranslations; ++i) EXPECT_TRUE(inRange(record.latticeTranslations[i])) << what;
  EXPECT_TRUE(inRange(record.inversionTranslation)) << what;
  EXPECT_TRUE(record.centricFlag == 1 || record.centricFlag == 2) << what;
}

bool HasInversion(const std::vector<SeitzMatrix>& group) {
  for (const SeitzMatrix& op : group)
    if (op.rotation == kInversionRotation) return true;
  return false;
}

}  // namespace

TEST(SpaceGroupKitTable, EveryHallSymbolOfTheTableParsesToTheTablesOperations) {
  ASSERT_EQ(SpaceGroupSettings().size(), static_cast<std::size_t>(kNbSpaceGroupSettings));
  for (const SpaceGroupSetting& setting : SpaceGroupSettings()) {
    const SpaceGroupOperationsRecord record = Parsed(setting.hall);
    ExpectRecordInvariants(record, Describe(setting));
    const std::vector<SeitzMatrix> table = GroupOfSetting(setting.index);
    EXPECT_EQ(GroupOfRecord(record), table) << Describe(setting);
    EXPECT_EQ(record.centricFlag == 2, HasInversion(table)) << Describe(setting);

    // The table's own list, stored as it is, gives the same record contents.
    SpaceGroupOperationsRecord stored;
    ResetSpaceGroupOperations(stored);
    stored.noExpand = 1;
    ASSERT_TRUE(StoreGroupInRecord(SettingOperations(setting.index), stored)) << Describe(setting);
    EXPECT_EQ(stored.nOperations, record.nOperations) << Describe(setting);
    EXPECT_EQ(stored.nLatticeTranslations, record.nLatticeTranslations) << Describe(setting);
    EXPECT_EQ(std::vector<int>(stored.inversionTranslation, stored.inversionTranslation + 3),
              std::vector<int>(record.inversionTranslation, record.inversionTranslation + 3))
        << Describe(setting);
    EXPECT_EQ(GroupOfRecord(stored), table) << Describe(setting);
  }
}

TEST(SpaceGroupKitTable, EverySettingIsFoundByItsSymbolsWithTheirSuffix) {
  for (const SpaceGroupSetting& setting : SpaceGroupSettings()) {
    const std::string suffix = setting.choice.empty() ? "" : ":" + setting.choice;
    for (const std::string& symbol :
         {std::to_string(setting.number) + suffix, setting.shortSymbol + suffix, setting.fullSymbol + suffix}) {
      SpaceGroupNameRecord name;
      EXPECT_EQ(LookUpSpaceGroupSymbol(kAllSettingsTable, symbol, name), setting.index) << symbol << " for " << Describe(setting);
      EXPECT_EQ(name.hall, setting.hall) << symbol;
      EXPECT_EQ(name.number, setting.number) << symbol;
    }
  }
}

TEST(SpaceGroupKitTable, IdentificationOfEveryParsedSettingGivesItsNumberAndHallSymbol) {
  for (const SpaceGroupSetting& setting : SpaceGroupSettings()) {
    SpaceGroupNameRecord name;
    IdentifySpaceGroup(Parsed(setting.hall), name);
    EXPECT_EQ(name.number, setting.number) << Describe(setting);
    EXPECT_EQ(name.hall, setting.hall) << Describe(setting);
  }
}

TEST(SpaceGroupKitTable, EveryTableHallSymbolLooksUpToTheSameGroup) {
  // "P 2", "A 2" and "I 2" are read as the short Hermann-Mauguin symbols
  // (unique axis b) before the Hall symbols (axis c); every other Hall symbol
  // finds its own operations.
  for (const SpaceGroupSetting& setting : SpaceGroupSettings()) {
    SpaceGroupNameRecord name;
    const int index = LookUpSpaceGroupSymbol(kAllSettingsTable, setting.hall, name);
    ASSERT_GT(index, 0) << Describe(setting);
    if (GroupOfSetting(index) != GroupOfSetting(setting.index)) {
      EXPECT_EQ(name.number, setting.number) << Describe(setting);
      EXPECT_EQ(name.hall, setting.hall.substr(0, 3) + "y") << Describe(setting);
    }
  }
}

TEST(SpaceGroupKitLookUp, FindsWhatUsersType) {
  const struct {
    const char* symbol;
    int number;
    const char* hall;
  } kCases[] = {
      {"P21/c", 14, "-P 2ybc"},        {"P 21/c", 14, "-P 2ybc"},      {"P2_1/c", 14, "-P 2ybc"},
      {"P 1 21/c 1", 14, "-P 2ybc"},   {"  p21/c ", 14, "-P 2ybc"},     {"P21/n", 14, "-P 2yn"},
      {"P 1 1 21/n", 14, "-P 2n"},     {"P21/a", 14, "-P 2yab"},        {"C2/c", 15, "-C 2yc"},
      {"Pnma", 62, "-P 2ac 2n"},       {"P n m a", 62, "-P 2ac 2n"},    {"Pbnm", 62, "-P 2c 2ab"},
      {"Fd-3m", 227, "F 4d 2 3 -1d"},  {"Fd-3m:2", 227, "-F 4vw 2vw 3"}, {"Fd-3m:1", 227, "F 4d 2 3 -1d"},
      {"R-3", 148, "-R 3"},            {"R-3:H", 148, "-R 3"},          {"R-3:R", 148, "-P 3*"},
      {"R 3 2:R", 155, "P 3* 2"},      {"C2h^5", 14, "-P 2ybc"},        {"C2h5", 14, "-P 2ybc"},
      {"D2h^16", 62, "-P 2ac 2n"},     {"14", 14, "-P 2ybc"},           {"14:b2", 14, "-P 2yn"},
      {"14:c", 14, "-P 2ac"},          {"227:2", 227, "-F 4vw 2vw 3"},  {"148:R", 148, "-P 3*"},
      {"5:c1", 5, "A 2"},              {"1", 1, "P 1"},                  {"P1", 1, "P 1"},
      {"P-1", 2, "-P 1"},              {"P 2", 3, "P 2y"},              {"P2", 3, "P 2y"},
      {"P 42", 77, "P 4c"},            {"P 4 2", 89, "P 4 2"},          {"-P 2ybc", 14, "-P 2ybc"},
      {"Cmca", 64, "-C 2bc 2"},        {"Ccca:2", 68, "-C 2b 2bc"},      {"Pnnn", 48, "P 2 2 -1n"},
      {"Ia-3d", 230, "-I 4bd 2c 3"},   {"P6_3/mmc", 194, "-P 6c 2c"},  {"P63/mmc", 194, "-P 6c 2c"},
  };
  for (const auto& c : kCases) {
    SpaceGroupNameRecord name;
    EXPECT_GT(LookUpSpaceGroupSymbol(kAllSettingsTable, c.symbol, name), 0) << c.symbol;
    EXPECT_EQ(name.number, c.number) << c.symbol;
    EXPECT_EQ(name.hall, c.hall) << c.symbol;
  }
}

TEST(SpaceGroupKitLookUp, FillsTheNameRecordOfTheSetting) {
  SpaceGroupNameRecord name;
  ASSERT_GT(LookUpSpaceGroupSymbol(kAllSettingsTable, "P21/n", name), 0);
  EXPECT_EQ(name.hermannMauguin, "P 1 21/n 1");
  EXPECT_EQ(name.schoenflies, "C2h^5");
  EXPECT_EQ(name.settingExtension, "b2");
  EXPECT_EQ(name.originOrAxesCode, ' ');
  ASSERT_GT(LookUpSpaceGroupSymbol(kAllSettingsTable, "Fd-3m:2", name), 0);
  EXPECT_EQ(name.hermannMauguin, "F d -3 m");
  EXPECT_EQ(name.originOrAxesCode, '2');
  ASSERT_GT(LookUpSpaceGroupSymbol(kAllSettingsTable, "R-3m:R", name), 0);
  EXPECT_EQ(name.originOrAxesCode, 'R');
}

TEST(SpaceGroupKitLookUp, RejectsWhatIsNotInTheTable) {
  for (const char* symbol : {"", "   ", "0", "231", "-1", "P 21/x", "Q1", "C2h^7", "14:z", "Pnma:3", "R-3:2", "14:", ":2",
                             "P 2 2 (0 0 1)", "P 4x"}) {
    SpaceGroupNameRecord name;
    EXPECT_EQ(LookUpSpaceGroupSymbol(kAllSettingsTable, symbol, name), 0) << symbol;
  }
  SpaceGroupNameRecord name;
  EXPECT_LT(LookUpSpaceGroupSymbol('B', "P21/c", name), 0);
}

TEST(SpaceGroupKitHall, BlanksAreRequiredOnlyWhenStrict) {
  SpaceGroupOperationsRecord record;
  for (const char* loose : {"P2yb", "-P2ybc", "P 2 2(0 0 1)", "-P1"}) {
    EXPECT_EQ(ParseHallSymbol(loose, record, kStrictHallBlanks), 0) << loose;
    EXPECT_GT(ParseHallSymbol(loose, record, 0), 0) << loose;
  }
  EXPECT_EQ(GroupOfRecord(Parsed("-P2ybc", 0)), GroupOfRecord(Parsed("-P 2ybc")));
  EXPECT_EQ(GroupOfRecord(Parsed("  P  2   2  (0 0 1) ")), GroupOfRecord(Parsed("P 2 2 (0 0 1)")));
}

TEST(SpaceGroupKitHall, RejectsWhatIsNotAHallSymbolAndLeavesP1) {
  for (const char* bad : {"", "P", "Q 1", "P 5", "P 2 2 2 2 2", "P 4 4", "P 2q", "P 1 2", "P 3'", "P 2 2 (0 0",
                          "P 2 2 (0 0 1) x", "P 2 2 (x,y)", "P 2 2 (2x,y,z)", "P 2 2 (x,y,z+1/5)", "P 4 3", "P 22 2",
                          "P 2 - 2", "P 3 2*", "P 45", "-", "P 2 2 (0 0 1)(0 0 1)",
                          "P 4 3x", "P 6 4x"}) {
    SpaceGroupOperationsRecord record;
    ResetSpaceGroupOperations(record);
    record.nOperations = 7;
    EXPECT_EQ(ParseHallSymbol(bad, record, kStrictHallBlanks), 0) << bad;
    EXPECT_EQ(record.nOperations, 1) << bad;
    EXPECT_EQ(record.nLatticeTranslations, 1) << bad;
    EXPECT_EQ(record.centricFlag, 1) << bad;
  }
}

TEST(SpaceGroupKitHall, ChangeOfBasisByShiftOrOperator) {
  EXPECT_EQ(GroupOfRecord(Parsed("P 2 2 (x,y,z+1/4)")), GroupOfRecord(Parsed("P 2 2 (0 0 3)")));
  EXPECT_EQ(GroupOfRecord(Parsed("-P 2ybc (x,y,z)")), GroupOfRecord(Parsed("-P 2ybc")));
  // New coordinates (z, x, y): the twofold along the old b lies along the new c.
  EXPECT_EQ(GroupOfRecord(Parsed("-P 2ybc (z,x,y)")), GroupOfRecord(Parsed("-P 2ac")));
  // A centring survives the change: A-centring of P 1 1 2 becomes B under (z,x,y)?
  // No: (0,1/2,1/2) in old coordinates is (1/2,0,1/2) in new ones.
  EXPECT_EQ(GroupOfRecord(Parsed("A 2y (z,x,y)")), GroupOfRecord(Parsed("B 2")));
}

TEST(SpaceGroupKitHall, LatticeSymbolsAndTheInversionTranslation) {
  const struct {
    const char* hall;
    int nLattice;
    int centric;
    std::vector<int> inversion;
  } kCases[] = {{"P 1", 1, 1, {0, 0, 0}},     {"-P 1", 1, 2, {0, 0, 0}},        {"F 2 2", 4, 1, {0, 0, 0}},
                {"R 3", 3, 1, {0, 0, 0}},     {"S 3y", 3, 1, {0, 0, 0}},        {"T 3x", 3, 1, {0, 0, 0}},
                {"P 2 2 -1n", 1, 2, {6, 6, 6}}, {"F 4d 2 3 -1d", 4, 2, {3, 3, 3}}, {"-I 2 2 (1 1 1)", 2, 2, {2, 2, 2}}};
  for (const auto& c : kCases) {
    const SpaceGroupOperationsRecord record = Parsed(c.hall);
    EXPECT_EQ(record.nLatticeTranslations, c.nLattice) << c.hall;
    EXPECT_EQ(record.centricFlag, c.centric) << c.hall;
    EXPECT_EQ(std::vector<int>(record.inversionTranslation, record.inversionTranslation + 3), c.inversion) << c.hall;
  }
}

TEST(SpaceGroupKitIdentify, NamesShiftedAndUnlistedSettings) {
  SpaceGroupNameRecord name;
  IdentifySpaceGroup(Parsed("-P 2ybc (1 2 3)"), name);
  EXPECT_EQ(name.number, 14);
  EXPECT_EQ(name.hermannMauguin, "P 1 21/c 1");
  EXPECT_EQ(GroupOfRecord(Parsed(name.hall)), GroupOfRecord(Parsed("-P 2ybc (1 2 3)"))) << name.hall;

  IdentifySpaceGroup(Parsed("P 31 2c (0 0 5)"), name);
  EXPECT_EQ(name.number, 151);
  EXPECT_EQ(GroupOfRecord(Parsed(name.hall)), GroupOfRecord(Parsed("P 31 2c (0 0 5)"))) << name.hall;

  // A fourfold along a: P4 in a setting the table does not list.
  IdentifySpaceGroup(Parsed("P 4x"), name);
  EXPECT_EQ(name.number, 75);
  EXPECT_EQ(name.hall, "");
  EXPECT_EQ(name.schoenflies, "C4^1");
}
