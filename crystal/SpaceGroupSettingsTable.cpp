/*
 * Copies spglib's built-in table of space-group settings into the project's own structures and
 * converts symmetry operations to and from spglib's arrays. The settings are read once, on the
 * first request, and later lookups return references into that one vector. Translations become
 * whole twelfths on the way out of spglib and doubles again on the way in, so a list from
 * SettingOperations has the form IdentifySettingIndex takes.
 */
#include "crystal/SpaceGroupSettingsTable.h"

#include <cmath>

#include <spglib.h>

#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

std::vector<SpaceGroupSetting> ReadSettings() {
  std::vector<SpaceGroupSetting> settings;
  settings.reserve(kNbSpaceGroupSettings);
  for (int index = 1; index <= kNbSpaceGroupSettings; ++index) {
    const SpglibSpacegroupType type = spg_get_spacegroup_type(index);
    SpaceGroupSetting setting;
    setting.index = index;
    setting.number = type.number;
    setting.shortSymbol = type.international_short;
    setting.fullSymbol = type.international_full;
    setting.internationalSymbol = type.international;
    setting.schoenflies = type.schoenflies;
    setting.hall = type.hall_symbol;
    setting.choice = type.choice;
    settings.push_back(setting);
  }
  return settings;
}

// The database holds translations as doubles; they are exact twelfths.
int ToTwelfths(const double fraction) {
  // Rounding comes before the cast because a cast truncates: 1/3 stored slightly low gives
  // 3.9999999, which must become 4 and not 3.
  const double twelfths = fraction * kTwelfths;
  const double rounded = std::round(twelfths);
  if (std::fabs(twelfths - rounded) > 1e-6)
    throw QuillmarException("SpaceGroupSettingsTable: a translation of the table is not a multiple of 1/12");
  return ReduceTwelfths(static_cast<int>(rounded));
}

}  // namespace

const std::vector<SpaceGroupSetting>& SpaceGroupSettings() {
  static const std::vector<SpaceGroupSetting> settings = ReadSettings();
  return settings;
}

// Indices start at 1, so index 1 reads entry 0; at() throws std::out_of_range for 0 or for
// anything past the table.
const SpaceGroupSetting& GetSpaceGroupSetting(const int index) { return SpaceGroupSettings().at(index - 1); }

std::vector<SeitzMatrix> SettingOperations(const int index) {
  int rotations[kMaxGroupOperations][3][3];
  double translations[kMaxGroupOperations][3];
  const int count = spg_get_symmetry_from_database(rotations, translations, index);
  std::vector<SeitzMatrix> operations(count);
  for (int n = 0; n < count; ++n)
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) operations[n].rotation[3 * i + j] = rotations[n][i][j];
      operations[n].translation[i] = ToTwelfths(translations[n][i]);
    }
  return operations;
}

int IdentifySettingIndex(const std::vector<SeitzMatrix>& allOperations) {
  const int count = static_cast<int>(allOperations.size());
  // The arrays below hold kMaxGroupOperations entries, so a longer list must be turned away before
  // the copy.
  if (count == 0 || count > kMaxGroupOperations) return 0;
  int rotations[kMaxGroupOperations][3][3];
  double translations[kMaxGroupOperations][3];
  for (int n = 0; n < count; ++n)
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) rotations[n][i][j] = allOperations[n].rotation[3 * i + j];
      // The cast makes this a real division: 6 twelfths gives 0.5.
      translations[n][i] = static_cast<double>(allOperations[n].translation[i]) / kTwelfths;
    }
  return spg_get_hall_number_from_symmetry(rotations, translations, count, 1e-5);
}

}  // namespace Quillmar
