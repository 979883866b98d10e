#include "crystal/OrthorhombicSettingSymbols.h"

#include <array>
#include <optional>

namespace Quillmar {

namespace {

// A full orthorhombic symbol: the lattice letter, then what lies along (or
// perpendicular to) a, b and c: "C", {"2/m", "2/c", "2_1/e"}.
struct OrthorhombicSymbol {
  char lattice = 'P';
  std::array<std::string, 3> positions;
};

std::vector<std::string> BlankSeparatedParts(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text + ' ') {
    if (c != ' ') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  return parts;
}

std::optional<OrthorhombicSymbol> ParseFullSymbol(const std::string& full) {
  const std::vector<std::string> parts = BlankSeparatedParts(full);
  if (parts.size() != 4 || parts[0].size() != 1) return std::nullopt;
  OrthorhombicSymbol symbol;
  symbol.lattice = parts[0][0];
  for (int axis = 0; axis < 3; ++axis) symbol.positions[axis] = parts[axis + 1];
  return symbol;
}

std::string WrittenFull(const OrthorhombicSymbol& symbol) {
  std::string full(1, symbol.lattice);
  for (const std::string& position : symbol.positions) full += " " + position;
  return full;
}

// "Cmce" or "C m c e": the letter after each '/' stands for its position.
std::string WrittenShort(const OrthorhombicSymbol& symbol, const std::string& separator) {
  std::string shortSymbol(1, symbol.lattice);
  for (const std::string& position : symbol.positions) {
    const std::size_t slash = position.find('/');
    shortSymbol += separator + (slash == std::string::npos ? position : position.substr(slash + 1));
  }
  return shortSymbol;
}

// Where each axis of a setting lies in the standard setting, read from the
// table's choice after any origin-choice digit: "cab" or "1cab" says that the
// setting's a, b and c lie along the standard c, a and b, so entry i is the
// standard axis of axis i. The signs ("ba-c") change no symbol and are dropped.
std::optional<std::array<int, 3>> SettingAxes(const std::string& choice) {
  const std::size_t start = !choice.empty() && (choice[0] == '1' || choice[0] == '2') ? 1 : 0;
  std::array<int, 3> axes{0, 1, 2};
  int nAxes = 0;
  for (std::size_t i = start; i < choice.size(); ++i) {
    if (choice[i] == '-') continue;
    if (choice[i] < 'a' || choice[i] > 'c' || nAxes == 3) return std::nullopt;
    axes[nAxes++] = choice[i] - 'a';
  }
  const bool permutation = axes[0] != axes[1] && axes[1] != axes[2] && axes[0] != axes[2];
  if ((nAxes != 0 && nAxes != 3) || !permutation) return std::nullopt;
  return axes;
}

// A letter that names a standard axis ('a' to 'c', or 'A' to 'C' for a
// centring) renamed after the setting's axis along it.
char RenamedAxisLetter(const char letter, const std::array<int, 3>& axes, const char first) {
  if (letter < first || letter > first + 2) return letter;
  for (int axis = 0; axis < 3; ++axis)
    if (axes[axis] == letter - first) return static_cast<char>(first + axis);
  return letter;
}

// The standard setting's symbol written in the axes of another setting: each
// position moves with its axis, and glide and centring letters take the names
// of the new axes ("C m c a" in the axes cab is "A b m a").
OrthorhombicSymbol InSettingAxes(const OrthorhombicSymbol& standard, const std::array<int, 3>& axes) {
  OrthorhombicSymbol moved;
  moved.lattice = RenamedAxisLetter(standard.lattice, axes, 'A');
  for (int axis = 0; axis < 3; ++axis) {
    moved.positions[axis] = standard.positions[axes[axis]];
    for (char& c : moved.positions[axis]) c = RenamedAxisLetter(c, axes, 'a');
  }
  return moved;
}

// The letter older tables printed in the standard setting of each group where
// a plane holds two glides now written e: Abm2, Aba2, Cmca, Cmma, Ccca.
std::optional<char> StandardOldGlideLetter(const int number) {
  static const struct {
    int number;
    char letter;
  } kOldLetters[] = {{39, 'b'}, {41, 'b'}, {64, 'a'}, {67, 'a'}, {68, 'a'}};
  for (const auto& old : kOldLetters)
    if (old.number == number) return old.letter;
  return std::nullopt;
}

const SpaceGroupSetting& StandardSetting(const int number) {
  for (const SpaceGroupSetting& setting : SpaceGroupSettings())
    if (setting.number == number) return setting;
  return SpaceGroupSettings().front();
}

}  // namespace

std::vector<std::string> OrthorhombicShortSymbols(const std::string& fullSymbol) {
  const std::optional<OrthorhombicSymbol> symbol = ParseFullSymbol(fullSymbol);
  if (!symbol) return {};
  return {WrittenShort(*symbol, ""), WrittenShort(*symbol, " ")};
}

std::vector<std::string> OldGlideLetterSymbols(const SpaceGroupSetting& setting) {
  const std::optional<char> letter = StandardOldGlideLetter(setting.number);
  if (!letter) return {};
  std::string oldStandard = StandardSetting(setting.number).fullSymbol;
  for (char& c : oldStandard)
    if (c == 'e') c = *letter;
  const std::optional<OrthorhombicSymbol> standard = ParseFullSymbol(oldStandard);
  const std::optional<std::array<int, 3>> axes = SettingAxes(setting.choice);
  if (!standard || !axes) return {};
  const OrthorhombicSymbol old = InSettingAxes(*standard, *axes);
  return {WrittenFull(old), WrittenShort(old, ""), WrittenShort(old, " ")};
}

}  // namespace Quillmar
