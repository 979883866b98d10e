// The space-group kit against the table it is built on: every one of the 530
// settings is parsed from its Hall symbol, found by its symbols and identified.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crystal/OrthorhombicSettingSymbols.h"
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

// The Hermann-Mauguin symbols the table prints for a setting, with the short
// symbol of an orthorhombic setting as its full symbol gives it (the table
// prints Bbcb for one setting of Bbeb).
std::vector<std::string> TableSymbols(const SpaceGroupSetting& setting) {
  std::vector<std::string> symbols{setting.shortSymbol, setting.fullSymbol};
  if (setting.number >= 16 && setting.number <= 74) symbols.push_back(OrthorhombicShortSymbols(setting.fullSymbol).at(0));
  const std::string& international = setting.internationalSymbol;  // "C 2 = B 1 1 2 = B 2"
  for (std::size_t start = 0;;) {
    const std::size_t equal = international.find(" = ", start);
    symbols.push_back(international.substr(start, equal - start));
    if (equal == std::string::npos) return symbols;
    start = equal + 3;
  }
}

std::string Compact(const std::string& symbol) {
  std::string compact;
  for (const char c : symbol)
    if (c != ' ' && c != '_') compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return compact;
}

// '1' or '2' for a setting with an origin choice, else '\0'.
char OriginChoice(const SpaceGroupSetting& setting) {
  const char first = setting.choice.empty() ? '\0' : setting.choice[0];
  return first == '1' || first == '2' ? first : '\0';
}

// The first setting, in table order, that prints the symbol and, unless origin
// is '\0', has that origin choice.
int FirstSettingWithSymbol(const std::string& symbol, const char origin) {
  for (const SpaceGroupSetting& setting : SpaceGroupSettings()) {
    if (origin != '\0' && OriginChoice(setting) != origin) continue;
    for (const std::string& printed : TableSymbols(setting))
      if (Compact(printed) == Compact(symbol)) return setting.index;
  }
  return 0;
}

bool HasInversion(const std::vector<SeitzMatrix>& group) {
  for (const SeitzMatrix& op : group)
    if (op.rotation == kInversionRotation) return true;
  return false;
}

// --- the settings whose planes hold two glides, now written e ---

// Each of them as International Tables print it: its axes against the
// standard setting, its symbol, and the symbol older tables printed, with one
// of the two glides of the e-plane.
struct DoubleGlideSetting {
  int number;
  const char* axes;
  const char* symbol;
  const char* oldSymbol;
};
const DoubleGlideSetting kDoubleGlideSettings[] = {
    {39, "abc", "Aem2", "Abm2"}, {39, "ba-c", "Bme2", "Bma2"}, {39, "cab", "B2em", "B2cm"},
    {39, "-cba", "C2me", "C2mb"}, {39, "bca", "Cm2e", "Cm2a"}, {39, "a-cb", "Ae2m", "Ac2m"},
    {41, "abc", "Aea2", "Aba2"}, {41, "ba-c", "Bbe2", "Bba2"}, {41, "cab", "B2eb", "B2cb"},
    {41, "-cba", "C2ce", "C2cb"}, {41, "bca", "Cc2e", "Cc2a"}, {41, "a-cb", "Ae2a", "Ac2a"},
    {64, "abc", "Cmce", "Cmca"}, {64, "ba-c", "Ccme", "Ccmb"}, {64, "cab", "Aema", "Abma"},
    {64, "-cba", "Aeam", "Acam"}, {64, "bca", "Bbem", "Bbcm"}, {64, "a-cb", "Bmeb", "Bmab"},
    {67, "abc", "Cmme", "Cmma"}, {67, "ba-c", "Cmme", "Cmmb"}, {67, "cab", "Aemm", "Abmm"},
    {67, "-cba", "Aemm", "Acmm"}, {67, "bca", "Bmem", "Bmcm"}, {67, "a-cb", "Bmem", "Bmam"},
    {68, "abc", "Ccce", "Ccca"}, {68, "ba-c", "Ccce", "Cccb"}, {68, "cab", "Aeaa", "Abaa"},
    {68, "-cba", "Aeaa", "Acaa"}, {68, "bca", "Bbeb", "Bbcb"}, {68, "a-cb", "Bbeb", "Bbab"},
};

// The origin choices a group's settings come in: none, or 1 and 2.
std::vector<std::string> OriginChoices(const int number) {
  return number == 68 ? std::vector<std::string>{"1", "2"} : std::vector<std::string>{""};
}

// The table's choice of a setting: origin choice, then axes unless standard.
std::string TableChoice(const std::string& origin, const std::string& axes) { return origin + (axes == "abc" ? "" : axes); }

int SettingIndex(const int number, const std::string& choice) {
  for (const SpaceGroupSetting& setting : SpaceGroupSettings())
    if (setting.number == number && setting.choice == choice) return setting.index;
  return 0;
}

// The operations in the axes of another setting: axes "ba-c" says its a, b, c
// are the standard b, a and -c, so that x'_i = s_i x_p(i), R' = M R M^T and
// t' = M t with M[i][p(i)] = s_i.
std::vector<SeitzMatrix> InAxes(const std::vector<SeitzMatrix>& operations, const std::string& axes) {
  int change[3][3] = {};
  int row = 0;
  int sign = 1;
  for (const char c : axes) {
    if (c == '-') {
      sign = -1;
      continue;
    }
    change[row++][c - 'a'] = sign;
    sign = 1;
  }
  std::vector<SeitzMatrix> moved;
  for (const SeitzMatrix& operation : operations) {
    SeitzMatrix m;
    for (int i = 0; i < 3; ++i) {
      int t = 0;
      for (int k = 0; k < 3; ++k) t += change[i][k] * operation.translation[k];
      m.translation[i] = ReduceTwelfths(t);
      for (int j = 0; j < 3; ++j) {
        int r = 0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) r += change[i][k] * operation.rotation[3 * k + l] * change[j][l];
        m.rotation[3 * i + j] = r;
      }
    }
    moved.push_back(m);
  }
  return CanonicalOperationSet(moved);
}

// A diagonal rotation: (axis, 1, -1) is the twofold rotation about the axis,
// (axis, -1, 1) the reflection in the plane perpendicular to it.
Rotation AxisRotation(const int axis, const int alongAxis, const int elsewhere) {
  Rotation r{};
  for (int i = 0; i < 3; ++i) r[4 * i] = i == axis ? alongAxis : elsewhere;
  return r;
}

// The glides of the planes perpendicular to an axis: the translations of
// their reflections without the part that places the plane.
std::set<Translation> Glides(const std::vector<SeitzMatrix>& group, const int axis) {
  std::set<Translation> glides;
  for (const SeitzMatrix& op : group)
    if (op.rotation == AxisRotation(axis, -1, 1)) {
      Translation glide = op.translation;
      glide[axis] = 0;
      glides.insert(glide);
    }
  return glides;
}

// Whether a short orthorhombic symbol ("Abm2", "Cmce") says what the
// operations hold: its centring, and along a, b and c a twofold axis or a
// plane with the glide of its letter (e: both glides along the plane's axes).
bool StatesOperations(const std::string& symbol, const std::vector<SeitzMatrix>& group) {
  std::set<Translation> centring;
  for (const SeitzMatrix& op : group)
    if (op.rotation == kIdentityRotation) centring.insert(op.translation);
  const std::map<char, std::set<Translation>> kCentrings{
      {'A', {{0, 0, 0}, {0, 6, 6}}}, {'B', {{0, 0, 0}, {6, 0, 6}}}, {'C', {{0, 0, 0}, {6, 6, 0}}}};
  if (symbol.size() != 4 || centring != kCentrings.at(symbol[0])) return false;
  for (int axis = 0; axis < 3; ++axis) {
    const char letter = symbol[axis + 1];
    if (letter == '2') {
      const Rotation twofold = AxisRotation(axis, 1, -1);
      if (std::none_of(group.begin(), group.end(), [&](const SeitzMatrix& op) { return op.rotation == twofold; })) return false;
      continue;
    }
    std::vector<Translation> wanted;
    for (int along = 0; along < 3; ++along) {
      Translation half{0, 0, 0};
      half[along] = 6;
      if (along != axis && (letter == 'e' || letter == 'a' + along)) wanted.push_back(half);
    }
    if (letter == 'm') wanted.push_back({0, 0, 0});
    const std::set<Translation> glides = Glides(group, axis);
    if (wanted.empty() || std::any_of(wanted.begin(), wanted.end(), [&](const Translation& t) { return glides.count(t) == 0; }))
      return false;
  }
  return true;
}

// The table's full symbol with the old letter of each position for its e.
std::string OldFullSymbol(const std::string& full, const std::string& oldSymbol) {
  std::string old;
  int position = -1;  // the lattice letter comes first
  for (const char c : full) {
    if (c == ' ') ++position;
    old += c == 'e' ? oldSymbol.at(position + 1) : c;
  }
  return old;
}

std::string Spaced(const std::string& shortSymbol) {
  std::string spaced(1, shortSymbol[0]);
  for (std::size_t i = 1; i < shortSymbol.size(); ++i) spaced += std::string(" ") + shortSymbol[i];
  return spaced;
}

// The first setting, in table order, that International Tables print with this
// symbol and origin choice.
int FirstDoubleGlideSetting(const std::string& symbol, const std::string& origin) {
  for (const DoubleGlideSetting& row : kDoubleGlideSettings)
    if (symbol == row.symbol) return SettingIndex(row.number, TableChoice(origin, row.axes));
  return 0;
}

int LookedUp(const std::string& symbol) {
  SpaceGroupNameRecord name;
  return LookUpSpaceGroupSymbol(kAllSettingsTable, symbol, name);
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
    std::vector<std::string> symbols = TableSymbols(setting);
    symbols.push_back(std::to_string(setting.number));
    for (const std::string& symbol : symbols) {
      SpaceGroupNameRecord name;
      EXPECT_EQ(LookUpSpaceGroupSymbol(kAllSettingsTable, symbol + suffix, name), setting.index)
          << symbol << suffix << " for " << Describe(setting);
      EXPECT_EQ(name.hall, setting.hall) << symbol << suffix;
      EXPECT_EQ(name.number, setting.number) << symbol << suffix;
    }
  }
}

TEST(SpaceGroupKitTable, EveryTableSymbolWithoutSuffixOrWithItsOriginChoiceGivesTheFirstSettingWithIt) {
  // A symbol shared by several settings (Pnnn for both origins, Cmme for two
  // axes) gives the first of them; "1" or "2" after it gives the first with
  // that origin choice, whatever its axes: "Pncb:1" is Pncb:1cab.
  for (const SpaceGroupSetting& setting : SpaceGroupSettings()) {
    const char origin = OriginChoice(setting);
    for (const std::string& symbol : TableSymbols(setting)) {
      SpaceGroupNameRecord name;
      EXPECT_EQ(LookUpSpaceGroupSymbol(kAllSettingsTable, symbol, name), FirstSettingWithSymbol(symbol, '\0')) << symbol;
      if (origin == '\0') continue;
      const std::string withOrigin = symbol + ":" + origin;
      EXPECT_EQ(LookUpSpaceGroupSymbol(kAllSettingsTable, withOrigin, name), FirstSettingWithSymbol(symbol, origin))
          << withOrigin;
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
      {"Pncb:1", 50, "P 2 2 -1bc"},    {"Pcna:2", 50, "-P 2a 2c"},      {"Pnmm:1", 59, "P 2bc 2 -1bc"},
      {"Abaa:2", 68, "-A 2a 2c"},      {"Bbeb:2", 68, "-B 2bc 2b"},     {"Bma2", 39, "B 2 -2c"},
      {"B2cm", 39, "B -2c 2"},         {"Bba2", 41, "B 2 -2bc"},        {"Ccmb", 64, "-C 2bc 2bc"},
      {"Abma", 64, "-A 2ac 2ac"},      {"Cmmb", 67, "-C 2b 2b"},        {"C 2/m 2/c 21/a", 64, "-C 2bc 2"},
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
                             "P 2 2 (0 0 1)", "P 4x", "Pnma:1", "Pncb:3", "Pncb:12", "Cmca:1", "Abm2:2", "Cccb:3",
                             "Cmmb:cab", "Abaa:1bca"}) {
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

TEST(SpaceGroupKitDoubleGlide, EverySettingIsTheStandardOneInItsAxesAndHasBothItsSymbols) {
  for (const DoubleGlideSetting& row : kDoubleGlideSettings)
    for (const std::string& origin : OriginChoices(row.number)) {
      const std::string choice = TableChoice(origin, row.axes);
      const int index = SettingIndex(row.number, choice);
      ASSERT_GT(index, 0) << row.number << ":" << choice;
      const std::vector<SeitzMatrix> group = GroupOfSetting(index);
      EXPECT_EQ(group, InAxes(SettingOperations(SettingIndex(row.number, origin)), row.axes)) << row.symbol << ":" << choice;
      EXPECT_TRUE(StatesOperations(row.symbol, group)) << row.symbol << ":" << choice;
      EXPECT_TRUE(StatesOperations(row.oldSymbol, group)) << row.oldSymbol << ":" << choice;
    }
  // The check tells the letters apart: the other glide of Cmca's e-plane is b,
  // but a is no glide of the plane perpendicular to b.
  EXPECT_TRUE(StatesOperations("Cmcb", GroupOfSetting(SettingIndex(64, ""))));
  EXPECT_FALSE(StatesOperations("Cmaa", GroupOfSetting(SettingIndex(64, ""))));
  EXPECT_FALSE(StatesOperations("Amca", GroupOfSetting(SettingIndex(64, ""))));
}

TEST(SpaceGroupKitDoubleGlide, EverySettingIsFoundByItsOldAndNewSymbols) {
  for (const DoubleGlideSetting& row : kDoubleGlideSettings)
    for (const std::string& origin : OriginChoices(row.number)) {
      const std::string choice = TableChoice(origin, row.axes);
      const int index = SettingIndex(row.number, choice);
      const std::string oldFull = OldFullSymbol(GetSpaceGroupSetting(index).fullSymbol, row.oldSymbol);
      // The setting's own choice, and its origin choice alone.
      std::vector<std::string> suffixes{choice.empty() ? "" : ":" + choice};
      if (!origin.empty()) suffixes.push_back(":" + origin);
      for (const std::string& old : {std::string(row.oldSymbol), Spaced(row.oldSymbol), oldFull}) {
        for (const std::string& suffix : suffixes) EXPECT_EQ(LookedUp(old + suffix), index) << old << suffix;
        // Without a suffix: the setting, or its origin choice 1, unless the
        // table prints the old symbol for a setting itself (Bbcb, origin
        // choice 2), which keeps it.
        const int printedBy = FirstSettingWithSymbol(old, '\0');
        if (origin != "2") {
          EXPECT_EQ(LookedUp(old), printedBy != 0 ? printedBy : index) << old;
        }
      }
      for (const std::string& symbol : {std::string(row.symbol), Spaced(row.symbol)}) {
        EXPECT_EQ(LookedUp(symbol + suffixes.front()), index) << symbol << suffixes.front();
        if (!origin.empty()) {
          EXPECT_EQ(LookedUp(symbol + ":" + origin), FirstDoubleGlideSetting(row.symbol, origin)) << symbol << ":" << origin;
        }
      }
    }
}

TEST(SpaceGroupKitDoubleGlide, OldSymbolsNameOneSettingEach) {
  // No old symbol is the symbol of another setting: only the table's own Bbcb,
  // printed for a setting that has it as its old symbol.
  std::set<std::string> seen;
  for (const DoubleGlideSetting& row : kDoubleGlideSettings) {
    EXPECT_TRUE(seen.insert(Compact(row.oldSymbol)).second) << row.oldSymbol;
    for (const SpaceGroupSetting& setting : SpaceGroupSettings())
      for (const std::string& printed : TableSymbols(setting))
        if (Compact(printed) == Compact(row.oldSymbol)) {
          const std::string origin = OriginChoice(setting) != '\0' ? std::string(1, OriginChoice(setting)) : "";
          EXPECT_EQ(setting.number, row.number) << row.oldSymbol;
          EXPECT_EQ(setting.choice, TableChoice(origin, row.axes)) << row.oldSymbol;
        }
  }
  // An old symbol of a standard setting still takes the suffix of another
  // setting with the same new symbol, as it always has.
  EXPECT_EQ(LookedUp("Cmma:ba-c"), LookedUp("Cmmb"));
  EXPECT_EQ(LookedUp("Ccca:2ba-c"), LookedUp("Cccb:2"));
}
