// The crystal's descriptions of itself: the text listing with its table of
// minimal distances, and the CIF text.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "crystal/Crystal.h"
#include "crystal/GlobalScatteringPower.h"
#include "crystal/ZScatterer.h"
#include "numeric/CrystMatrix.h"
#include "numeric/FormatFloat.h"
#include "numeric/FormatString.h"

namespace Quillmar {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

float Degrees(float radians) { return static_cast<float>(radians * kDegreesPerRadian); }

// The cell the crystal computes with (the stored values with the constraints
// of its space group), lengths in Å and angles in degrees. A cell stored
// without b or gamma in a hexagonal group is listed as it is used.
void CellValues(const Crystal& crystal, float cell[6]) {
  for (int i = 0; i < 3; ++i) cell[i] = crystal.LatticePar(i);
  for (int i = 3; i < 6; ++i) cell[i] = Degrees(crystal.LatticePar(i));
}

// Calls visit(scatterer, k, i) for component k of every scatterer, in registry
// order, with i counting the components of the whole crystal.
template <class Visit>
void ForEachComponent(const Crystal& crystal, Visit visit) {
  long i = 0;
  for (long s = 0; s < crystal.GetScattererCount(); ++s) {
    const Scatterer& scatterer = crystal.GetScatterer(s);
    const ScatteringComponentList& own = scatterer.GetScatteringComponentList();
    for (int k = 0; k < own.GetNbComponent(); ++k, ++i) visit(scatterer, own(k), k, i);
  }
}

// ---- CIF values ----

bool IsCifReservedWord(const std::string& lower) {
  for (const char* prefix : {"data_", "save_", "loop_", "global_", "stop_"})
    if (lower.rfind(prefix, 0) == 0) return true;
  return false;
}

// CIF 1.1 is ASCII. A name in another alphabet ("α-quartz") is kept in UTF-8
// inside quotes, which CIF 2.0 readers and the common CIF 1.1 parsers read;
// a byte that starts no valid UTF-8 character (a broken sequence, text in an
// older 8-bit encoding) becomes '_', and a control character (a line end in a
// name) a blank, so that every value stays on its line.

// The length of the UTF-8 character of two to four bytes at text[i], or 0 when
// none starts there (overlong forms and surrogates are not characters).
std::size_t Utf8CharacterLength(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  const unsigned char second = byte(i + 1);
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  for (std::size_t k = i + 2; k < i + length; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  return length;
}

// The text with blanks for control characters and '_' for bytes of no UTF-8
// character; `nonAscii`, when given, replaces every whole non-ASCII character.
std::string CifPrintable(const std::string& text, const char* nonAscii = nullptr) {
  std::string printable;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      printable += c < ' ' || c == 0x7f ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t length = Utf8CharacterLength(text, i);
    if (length == 0 || nonAscii != nullptr) {
      printable += nonAscii != nullptr ? nonAscii : "_";
      i += std::max<std::size_t>(length, 1);
    } else {
      printable += text.substr(i, length);
      i += length;
    }
  }
  return printable;
}

// A CIF value as written: left bare when CIF allows it, else quoted with a
// quote character that the text does not hold followed by a blank. A text that
// no quotes can hold goes on one line of its own, as a text field. An empty
// text is the empty quoted value.
std::string CifValue(const std::string& text) {
  const std::string value = CifPrintable(text);
  if (value.empty()) return "''";
  std::string lower;
  bool needsQuotes = value == "." || value == "?";
  for (char c : value) {
    const unsigned char code = static_cast<unsigned char>(c);
    lower += static_cast<char>(std::tolower(code));
    if (code <= ' ' || code >= 0x7f || c == '\'' || c == '"' || c == '#') needsQuotes = true;
  }
  const char first = value[0];
  if (first == '_' || first == '$' || first == '[' || first == ']' || first == ';') needsQuotes = true;
  if (IsCifReservedWord(lower)) needsQuotes = true;
  if (!needsQuotes) return value;
  for (char quote : {'\'', '"'})
    if (value.find(std::string(1, quote) + ' ') == std::string::npos && value.back() != quote)
      return quote + value + quote;
  return "\n;" + value + "\n;\n";
}

// A value padded to `width`, and always followed by a blank.
std::string CifColumn(const std::string& text, std::size_t width) {
  std::string value = CifValue(text);
  if (value.size() < width) value.resize(width, ' ');
  return value + ' ';
}

// A data block name: ASCII without blank nor control character; those, and
// every character that is not ASCII, become '_'.
std::string CifDataBlockName(const std::string& name) {
  std::string cleaned = CifPrintable(name, "_");
  for (char& c : cleaned)
    if (c == ' ') c = '_';
  if (cleaned.empty()) cleaned = "crystal";
  return cleaned.substr(0, 70);
}

// A name written into a comment, cut or padded to `width` bytes: on its line.
std::string CifCommentText(const std::string& name, unsigned int width) {
  std::ostringstream formatted;
  formatted << FormatString(name, width);
  return CifPrintable(formatted.str());
}

const char* const kScatteringFactorSource = "International Tables for Crystallography (Vol. IV)";

// The atoms a molecule holds, element by element in the order they first
// come: "C6 O2 N".
std::string Composition(const ZScatterer& molecule) {
  std::vector<std::pair<std::string, int>> counts;
  const ScatteringComponentList& components = molecule.GetScatteringComponentList();
  for (int i = 0; i < components.GetNbComponent(); ++i) {
    if (components(i).mpScattPow == nullptr) continue;
    const std::string& symbol = components(i).mpScattPow->GetSymbol();
    auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& count) { return count.first == symbol; });
    if (found == counts.end()) counts.emplace_back(symbol, 1);
    else ++found->second;
  }
  std::string text;
  for (const auto& [symbol, count] : counts)
    text += (text.empty() ? "" : " ") + symbol + (count > 1 ? std::to_string(count) : "");
  return text;
}

// The atom-type row of a power that an atom site names. A molecule in the
// global approximation scatters as one site whose factor is the average of
// its atoms' over all orientations: its type says which atoms those are and
// where the factor comes from, so that no reader takes it for an element.
void WriteAtomTypeRow(std::ostream& os, const ScatteringPower& power) {
  std::string description = power.GetSymbol();
  std::string source = kScatteringFactorSource;
  if (const auto* global = dynamic_cast<const GlobalScatteringPower*>(&power)) {
    description = Composition(global->GetMoleculeCopy());
    source = "orientation average of the atoms of a molecule, " + source;
  }
  os << "    " << CifValue(power.GetName()) << " " << CifValue(description) << " " << CifValue(source) << std::endl;
}

// The powers of atom sites that the crystal's registry does not hold (the
// power of a molecule in the global approximation), each once.
std::vector<const ScatteringPower*> PowersOutsideRegistry(const Crystal& crystal) {
  std::vector<const ScatteringPower*> powers;
  const ObjRegistry<ScatteringPower>& registry = crystal.GetScatteringPowerRegistry();
  const ScatteringComponentList& list = crystal.GetScatteringComponentList();
  for (long i = 0; i < list.GetNbComponent(); ++i) {
    const ScatteringPower* power = list(i).mpScattPow;
    if (power == nullptr || registry.Find(*power) >= 0) continue;
    if (std::find(powers.begin(), powers.end(), power) == powers.end()) powers.push_back(power);
  }
  return powers;
}

std::string WithoutUnderscores(std::string symbol) {
  for (char& c : symbol)
    if (c == '_') c = ' ';
  return symbol;
}

}  // namespace

void Crystal::WriteText(std::ostream& os) const {
  float cell[6];
  CellValues(*this, cell);
  os << "crystal : " << GetName() << "(" << mSpaceGroup.GetName() << ")" << std::endl;
  os << "    Cell dimensions : ";
  for (int i = 0; i < 6; ++i) os << FormatFloat(cell[i], 8, 5) << (i < 5 ? "  " : "");
  os << std::endl;
  const ScatteringComponentList& list = GetScatteringComponentList();
  os << "List of scattering components (atoms): " << list.GetNbComponent() << std::endl;
  ForEachComponent(*this, [&](const Scatterer& scatterer, const ScatteringComponent& component, int k, long i) {
    // A dummy atom has no power: it marks a place and scatters nothing.
    const ScatteringPower* power = component.mpScattPow;
    os << FormatString(scatterer.GetComponentName(k), 16) << " at : " << FormatFloat(component.mX, 7, 4)
       << FormatFloat(component.mY, 7, 4) << FormatFloat(component.mZ, 7, 4)
       << ", Occup=" << FormatFloat(component.mOccupancy, 6, 4) << " * " << FormatFloat(list(i).mDynPopCorr, 6, 4)
       << " ,ScattPow:" << FormatString(power != nullptr ? power->GetName() : "(dummy)", 16)
       << ", Biso=" << FormatFloat(power != nullptr ? power->GetBiso() : 0.0f, 10, 4) << std::endl;
  });
  os << std::endl
     << "Occupancy = occ * dyn, where:" << std::endl
     << "        - occ is the 'real' occupancy" << std::endl
     << "        - dyn is the dynamical occupancy correction, indicating  either" << std::endl
     << "          an atom on a special position, or several identical atoms " << std::endl
     << "          overlapping (dyn=0.5 -> atom on a symetry plane / 2fold axis.." << std::endl
     << "                               -> OR 2 atoms strictly overlapping)" << std::endl
     << std::endl;
  const int nbSymmetric = mSpaceGroup.CountSymmetricPositions(false, false);
  float total = 0;
  for (int i = 0; i < list.GetNbComponent(); ++i) total += list(i).mOccupancy * nbSymmetric * list(i).mDynPopCorr;
  os << " Total number of components (atoms) in one unit cell : " << total << std::endl << std::endl;
}

void Crystal::PrintMinimalDistances(float minDistance, std::ostream& os) const {
  const ScatteringComponentList& list = GetScatteringComponentList();
  const long n = list.GetNbComponent();
  NeighborDistanceTable(4);
  CrystMatrix<float> minimal(n, n);
  minimal = 10000;
  // A component's own copies within minDistance of itself (itself included) are
  // the same atom, not a neighbour.
  const float minSquared = minDistance * minDistance;
  for (long i = 0; i < n; ++i)
    for (long r = 0; r < mNbDistTableRow; ++r) {
      const long k = mDistTableIndex(r);
      const float squared = mDistTableSq(r, i);
      if (squared < minimal(i, k) && (squared > minSquared || k != i)) minimal(i, k) = squared;
    }
  for (long i = 0; i < n; ++i)
    for (long j = 0; j <= i; ++j) {
      // Nothing within reach of the table.
      if (minimal(i, j) > 9999) minimal(i, j) = 0;
      minimal(i, j) = std::sqrt(minimal(i, j));
      minimal(j, i) = minimal(i, j);
    }
  os << "Table of minimal distances between all components (atoms)" << std::endl;
  os << "               ";
  ForEachComponent(*this, [&](const Scatterer& scatterer, const ScatteringComponent&, int k, long) {
    os << FormatString(scatterer.GetComponentName(k), 7);
  });
  os << std::endl;
  ForEachComponent(*this, [&](const Scatterer& scatterer, const ScatteringComponent&, int k, long i) {
    os << FormatString(scatterer.GetComponentName(k), 14);
    for (long j = 0; j < n; ++j) os << FormatFloat(minimal(i, j), 6, 3);
    os << std::endl;
  });
}

// Every label and power name is written whole and quoted where CIF needs it
// (a name such as "Change me" would otherwise split into two values), and every
// value is followed by a blank, so that a long name never runs into the next
// number. Dummy atoms mark places without scattering and are not atom sites.
// A loop needs at least one row: a crystal without powers or without atoms
// writes no loop for them.
void Crystal::WriteCIF(std::ostream& os) const {
  os << "data_" << CifDataBlockName(GetName()) << std::endl << std::endl;
  os << "_computing_structure_solution     'Sarvel'" << std::endl << std::endl;
  // Every type an atom site names is declared here.
  const std::vector<const ScatteringPower*> otherPowers = PowersOutsideRegistry(*this);
  if (mScatteringPowerRegistry.GetNb() > 0 || !otherPowers.empty()) {
    os << "loop_" << std::endl
       << "    _atom_type_symbol" << std::endl
       << "    _atom_type_description" << std::endl
       << "    _atom_type_scat_source" << std::endl;
    for (long p = 0; p < mScatteringPowerRegistry.GetNb(); ++p) WriteAtomTypeRow(os, mScatteringPowerRegistry.GetObj(p));
    for (const ScatteringPower* power : otherPowers) WriteAtomTypeRow(os, *power);
    os << std::endl;
  }
  const SpaceGroupNameRecord& names = mSpaceGroup.GetNameRecord();
  os << "_symmetry_space_group_name_H-M    '" << WithoutUnderscores(names.hermannMauguin) << "'" << std::endl;
  os << "_symmetry_space_group_name_Hall   '" << names.hall << "'" << std::endl << std::endl;
  float cell[6];
  CellValues(*this, cell);
  const char* cellNames[6] = {"_cell_length_a ",    "_cell_length_b ",   "_cell_length_c ",
                              "_cell_angle_alpha ", "_cell_angle_beta ", "_cell_angle_gamma "};
  for (int i = 0; i < 6; ++i) os << cellNames[i] << FormatFloat(cell[i], 8, 5) << std::endl;
  os << std::endl;

  const ScatteringComponentList& list = GetScatteringComponentList();
  bool hasAtomSite = false;
  for (long i = 0; i < list.GetNbComponent(); ++i) hasAtomSite = hasAtomSite || list(i).mpScattPow != nullptr;
  if (hasAtomSite) {
    os << "loop_" << std::endl
       << "    _atom_site_label" << std::endl
       << "    _atom_site_fract_x" << std::endl
       << "    _atom_site_fract_y" << std::endl
       << "    _atom_site_fract_z" << std::endl
       << "    _atom_site_U_iso_or_equiv" << std::endl
       << "    _atom_site_thermal_displace_type" << std::endl
       << "    _atom_site_occupancy" << std::endl
       << "    _atom_site_type_symbol" << std::endl;
    const float uPerB = static_cast<float>(0.125 * (1 / M_PI) * (1 / M_PI));
    ForEachComponent(*this, [&](const Scatterer& scatterer, const ScatteringComponent& component, int k, long) {
      if (component.mpScattPow == nullptr) return;
      os << "    " << CifColumn(scatterer.GetComponentName(k), 16) << FormatFloat(component.mX, 7, 4)
         << FormatFloat(component.mY, 7, 4) << FormatFloat(component.mZ, 7, 4)
         << FormatFloat(component.mpScattPow->GetBiso() * uPerB, 10, 4) << "Uiso "
         << FormatFloat(component.mOccupancy, 6, 4) << CifValue(component.mpScattPow->GetName()) << std::endl;
    });
    os << std::endl;
  }
  if (mUseDynPopCorr.GetChoice() != 1) return;
  // Comments, not a text field: a value after the loop would be read as one
  // more (incomplete) row of it.
  os << "#  Dynamical occupancy corrections found by Quillmar++:" << std::endl
     << "#   values below 1. (100%) indicate a correction," << std::endl
     << "#   which means either that the atom is on a special position," << std::endl
     << "#   or that it is overlapping with another identical atom." << std::endl;
  ForEachComponent(*this, [&](const Scatterer& scatterer, const ScatteringComponent&, int k, long i) {
    os << "#    " << CifCommentText(scatterer.GetComponentName(k), 16) << " : "
       << FormatFloat(list(i).mDynPopCorr, 6, 4) << std::endl;
  });
  os << std::endl;
}

}  // namespace Quillmar
