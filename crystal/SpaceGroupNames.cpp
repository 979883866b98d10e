// The naming half of the space-group kit: finding a typed symbol in the table
// of settings, and naming the group a record of operations describes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "crystal/OrthorhombicSettingSymbols.h"
#include "crystal/SpaceGroupKit.h"
#include "crystal/SpaceGroupSettingsTable.h"

namespace Quillmar {

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string WithoutCharacters(const std::string& text, const char* characters) {
  std::string kept;
  for (const char c : text)
    if (std::string(characters).find(c) == std::string::npos) kept += c;
  return kept;
}

// Runs of blanks made one blank, none at either end.
std::string CollapsedBlanks(const std::string& text) {
  std::string collapsed;
  for (const char c : Trimmed(text)) {
    const char blank = c == '\t' ? ' ' : c;
    if (blank == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += blank;
  }
  return collapsed;
}

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A Hermann-Mauguin symbol as compared with blanks kept: no underscores, one
// blank between parts, any case.
std::string LiteralForm(const std::string& symbol) { return Lowercase(CollapsedBlanks(WithoutCharacters(symbol, "_"))); }
// As compared without blanks (also how Schoenflies symbols are compared).
std::string CompactForm(const std::string& symbol) { return Lowercase(WithoutCharacters(symbol, " \t_^")); }

bool IsMonoclinic(const int number) { return number >= 3 && number <= 15; }
bool IsOrthorhombic(const int number) { return number >= 16 && number <= 74; }

// "P 1 2_1/n 1" -> "P 2_1/n": the short symbol of a monoclinic setting, which
// the table only gives for the standard setting.
std::string MonoclinicShortSymbol(const std::string& full) {
  std::string shortSymbol;
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t end = full.find(' ', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (!part.empty() && part != "1") shortSymbol += (shortSymbol.empty() ? "" : " ") + part;
    start = end + 1;
  }
  return shortSymbol;
}

// "P 2_1/c = P 1 2_1/c 1" -> its two symbols.
std::vector<std::string> InternationalParts(const std::string& international) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t equal = international.find('=', start);
    parts.push_back(Trimmed(international.substr(start, equal - start)));
    if (equal == std::string::npos) return parts;
    start = equal + 1;
  }
}

// What a setting answers to, in the forms used for comparison.
struct SettingNames {
  std::vector<std::string> literalHermannMauguin;
  std::vector<std::string> compactHermannMauguin;
  // The symbols with the glide letters printed before e.
  std::vector<std::string> literalOldGlideLetters;
  std::vector<std::string> compactOldGlideLetters;
  std::string compactShortSymbol;
  std::string compactSchoenflies;
  std::string hall;
  std::string choice;
  int number = 0;
  bool standard = false;  // the group's first setting in the table
};

std::vector<SettingNames> BuildSettingNames() {
  std::vector<SettingNames> table;
  for (const SpaceGroupSetting& setting : SpaceGroupSettings()) {
    SettingNames names;
    std::vector<std::string> symbols = InternationalParts(setting.internationalSymbol);
    symbols.push_back(setting.shortSymbol);
    symbols.push_back(setting.fullSymbol);
    if (IsMonoclinic(setting.number)) symbols.push_back(MonoclinicShortSymbol(setting.fullSymbol));
    // The table prints one orthorhombic short symbol in the old letters (Bbcb
    // for origin choice 2 of Bbeb); the full symbol gives the new one.
    if (IsOrthorhombic(setting.number))
      for (const std::string& shortSymbol : OrthorhombicShortSymbols(setting.fullSymbol)) symbols.push_back(shortSymbol);
    for (const std::string& symbol : symbols) {
      names.literalHermannMauguin.push_back(LiteralForm(symbol));
      names.compactHermannMauguin.push_back(CompactForm(symbol));
    }
    for (const std::string& symbol : OldGlideLetterSymbols(setting)) {
      names.literalOldGlideLetters.push_back(LiteralForm(symbol));
      names.compactOldGlideLetters.push_back(CompactForm(symbol));
    }
    names.compactShortSymbol = CompactForm(setting.shortSymbol);
    names.compactSchoenflies = CompactForm(setting.schoenflies);
    names.hall = CollapsedBlanks(setting.hall);
    names.choice = Lowercase(setting.choice);
    names.number = setting.number;
    names.standard = table.empty() || table.back().number != setting.number;
    table.push_back(names);
  }
  return table;
}

const std::vector<SettingNames>& SettingNamesTable() {
  static const std::vector<SettingNames> table = BuildSettingNames();
  return table;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The old symbol of a standard setting names the group as its new symbol does,
// and a suffix then chooses among the settings with that symbol: "Cmma:ba-c"
// is Cmme:ba-c, the setting whose own old symbol is Cmmb.
std::string WithNewGlideLetters(const std::string& compact) {
  for (const SettingNames& names : SettingNamesTable())
    if (names.standard && Contains(names.compactOldGlideLetters, compact)) return names.compactShortSymbol;
  return compact;
}

std::optional<int> ParseGroupNumber(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int number = std::atoi(text.c_str());
  if (number < 1 || number > 230) return std::nullopt;
  return number;
}

bool IsOriginChoice(const std::string& choice) { return choice == "1" || choice == "2"; }

// The readings of a requested choice, most exact first: the choice itself; the
// first cell choice ("b" for "b1"); an origin choice in any axes ("1" for
// "1cab", as International Tables print origin choice 1 of Pncb).
bool AnswersChoice(const std::string& settingChoice, const std::string& requested, const int reading) {
  switch (reading) {
    case 0:
      return settingChoice == requested;
    case 1:
      return settingChoice == requested + "1";
    default:
      return IsOriginChoice(requested) && settingChoice.size() > 1 && settingChoice[0] == requested[0];
  }
}

// The first setting, in table order, that answers to the symbol and has the
// requested choice ("" for any), under the most exact reading of the choice
// that some setting has.
template <class Matches>
int FirstSetting(const std::string& choice, Matches matches) {
  const std::vector<SettingNames>& table = SettingNamesTable();
  for (int reading = 0; reading < (choice.empty() ? 1 : 3); ++reading)
    for (std::size_t i = 0; i < table.size(); ++i)
      if (matches(table[i]) && (choice.empty() || AnswersChoice(table[i].choice, choice, reading)))
        return static_cast<int>(i) + 1;
  return 0;
}

int FindSetting(const std::string& symbol) {
  std::string base = Trimmed(symbol);
  std::string choice;
  const std::size_t colon = base.rfind(':');
  if (colon != std::string::npos) {
    choice = Lowercase(Trimmed(base.substr(colon + 1)));
    base = Trimmed(base.substr(0, colon));
    if (choice.empty()) return 0;
  }
  if (base.empty()) return 0;
  if (const std::optional<int> number = ParseGroupNumber(base))
    return FirstSetting(choice, [&](const SettingNames& names) { return names.number == *number; });

  // Blanks first kept, then dropped: "P 2" is P 1 2 1, "P 4 2" the Hall symbol
  // of P 4 2 2, and only "P 42" or "P42" is P 42.
  const std::string literal = LiteralForm(base);
  if (int index = FirstSetting(choice, [&](const SettingNames& names) { return Contains(names.literalHermannMauguin, literal); }))
    return index;
  if (choice.empty()) {
    const std::string hall = CollapsedBlanks(base);
    if (int index = FirstSetting(choice, [&](const SettingNames& names) { return names.hall == hall; })) return index;
  }
  const std::string compact = CompactForm(base);
  const std::string newLetters = WithNewGlideLetters(compact);
  if (int index = FirstSetting(choice, [&](const SettingNames& names) {
        return Contains(names.compactHermannMauguin, newLetters) || names.compactSchoenflies == compact;
      }))
    return index;
  // The old glide letters last, so that every symbol of the table keeps its
  // setting (the table itself prints Bbcb for one setting of Bbeb).
  return FirstSetting(choice, [&](const SettingNames& names) {
    return Contains(names.literalOldGlideLetters, literal) || Contains(names.compactOldGlideLetters, compact);
  });
}

std::string HermannMauguinForNames(const SpaceGroupSetting& setting) {
  const std::string symbol = IsMonoclinic(setting.number) ? setting.fullSymbol : InternationalParts(setting.internationalSymbol).front();
  return WithoutCharacters(symbol, "_");
}

char OriginOrAxesCode(const std::string& choice) {
  if (choice == "H" || choice == "R") return choice[0];
  if (!choice.empty() && (choice[0] == '1' || choice[0] == '2')) return choice[0];
  return ' ';
}

void FillFromSetting(const SpaceGroupSetting& setting, SpaceGroupNameRecord& name) {
  name.number = setting.number;
  name.schoenflies = setting.schoenflies;
  name.settingExtension = setting.choice;
  name.hermannMauguin = HermannMauguinForNames(setting);
  name.originOrAxesCode = OriginOrAxesCode(setting.choice);
  name.hall = setting.hall;
}

// --- identification ---

bool ContainsOperation(const std::vector<SeitzMatrix>& sortedSet, const SeitzMatrix& operation) {
  return std::binary_search(sortedSet.begin(), sortedSet.end(), operation);
}

SeitzMatrix ShiftedOrigin(const SeitzMatrix& operation, const Translation& shift) {
  SeitzMatrix shifted = operation;
  const Translation rotated = RotateTranslation(operation.rotation, shift);
  for (int i = 0; i < 3; ++i) shifted.translation[i] = ReduceTwelfths(operation.translation[i] + shift[i] - rotated[i]);
  return shifted;
}

// The origin shift v, in twelfths, that carries the setting's operations onto
// the group: every (R, T + v - R·v) is in it.
std::optional<Translation> FindOriginShift(const std::vector<SeitzMatrix>& setting, const std::vector<SeitzMatrix>& group) {
  if (setting.size() != group.size()) return std::nullopt;
  for (int x = 0; x < kTwelfths; ++x)
    for (int y = 0; y < kTwelfths; ++y)
      for (int z = 0; z < kTwelfths; ++z) {
        const Translation shift{x, y, z};
        const bool all = std::all_of(setting.begin(), setting.end(),
                                     [&](const SeitzMatrix& op) { return ContainsOperation(group, ShiftedOrigin(op, shift)); });
        if (all) return shift;
      }
  return std::nullopt;
}

// The table's Hall symbol with a further origin shift added to its own.
std::string HallWithShift(const std::string& hall, const Translation& shift) {
  Translation total = shift;
  std::string base = hall;
  const std::size_t open = hall.find('(');
  if (open != std::string::npos) {
    int own[3] = {0, 0, 0};
    if (std::sscanf(hall.c_str() + open, "(%d %d %d)", &own[0], &own[1], &own[2]) != 3) return "";
    for (int i = 0; i < 3; ++i) total[i] += own[i];
    base = Trimmed(hall.substr(0, open));
  }
  char text[64];
  int signedShift[3];
  for (int i = 0; i < 3; ++i) {
    signedShift[i] = ReduceTwelfths(total[i]);
    if (signedShift[i] > 6) signedShift[i] -= kTwelfths;
  }
  if (signedShift[0] == 0 && signedShift[1] == 0 && signedShift[2] == 0) return base;
  std::snprintf(text, sizeof(text), " (%d %d %d)", signedShift[0], signedShift[1], signedShift[2]);
  return base + text;
}

std::vector<SeitzMatrix> CanonicalGroupOfHall(const std::string& hall) {
  SpaceGroupOperationsRecord record;
  if (ParseHallSymbol(hall, record, kStrictHallBlanks) <= 0) return {};
  return CanonicalOperationSet(ListAllOperations(record));
}

}  // namespace

int LookUpSpaceGroupSymbol(const char tableSelector, const std::string& symbol, SpaceGroupNameRecord& name) {
  if (tableSelector != kAllSettingsTable) return -1;
  const int index = FindSetting(symbol);
  if (index == 0) return 0;
  FillFromSetting(GetSpaceGroupSetting(index), name);
  return index;
}

void IdentifySpaceGroup(const SpaceGroupOperationsRecord& record, SpaceGroupNameRecord& name) {
  name = SpaceGroupNameRecord{};
  const std::vector<SeitzMatrix> group = CanonicalOperationSet(ListAllOperations(record));
  const int index = IdentifySettingIndex(group);
  if (index == 0) return;
  const SpaceGroupSetting& found = GetSpaceGroupSetting(index);
  name.number = found.number;
  name.schoenflies = found.schoenflies;

  std::vector<const SpaceGroupSetting*> candidates;
  for (const SpaceGroupSetting& setting : SpaceGroupSettings())
    if (setting.number == found.number) candidates.push_back(&setting);
  for (const SpaceGroupSetting* setting : candidates)
    if (CanonicalOperationSet(SettingOperations(setting->index)) == group) {
      FillFromSetting(*setting, name);
      return;
    }
  // Not a setting of the table as it stands: perhaps one with its origin moved.
  for (const SpaceGroupSetting* setting : candidates) {
    const std::optional<Translation> shift = FindOriginShift(CanonicalOperationSet(SettingOperations(setting->index)), group);
    if (!shift) continue;
    const std::string hall = HallWithShift(setting->hall, *shift);
    if (hall.empty() || CanonicalGroupOfHall(hall) != group) continue;
    FillFromSetting(*setting, name);
    name.hall = hall;
    if (name.originOrAxesCode == '1' || name.originOrAxesCode == '2') name.originOrAxesCode = ' ';
    return;
  }
}

}  // namespace Quillmar
