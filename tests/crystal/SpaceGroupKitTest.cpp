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
