#include "elements/ElementTables.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace Quillmar {

// K-alpha1 (A1), K-alpha2 (A2) and their weighted mean (bare symbol) of the
// common laboratory anodes, in Angstrom.
// clang-format off
const TubeLineRecord TubeLineTable[] = {
    {"CrA1", 2.28970f}, {"CrA2", 2.29361f}, {"Cr", 2.29090f},
    {"FeA1", 1.93604f}, {"FeA2", 1.93998f}, {"Fe", 1.93730f},
    {"CuA1", 1.54056f}, {"CuA2", 1.54439f}, {"Cu", 1.54180f},
    {"MoA1", 0.70930f}, {"MoA2", 0.71359f}, {"Mo", 0.71070f},
    {"AgA1", 0.55941f}, {"AgA2", 0.56380f}, {"Ag", 0.56080f},
    {nullptr, 0.0f},
};
// clang-format on

namespace {

// Room for the normalised label of each table: the longest label it holds
// plus the terminator ("SIVAL", "CL1-", "FE", ...).
constexpr int kElementLabelSize = 3;
constexpr int kFormFactorLabelSize = 6;
constexpr int kRadiusLabelSize = 5;
constexpr int kNeutronLabelSize = 3;
constexpr int kAnomalousLabelSize = 5;

// Anomalous lists end with a point of zero energy; real energies are >= 1 eV.
constexpr float kEndOfPointsEnergy = 0.1f;

bool IsBlank(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsLetter(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }
char UpperCase(char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); }

bool IsMissingAnomalousValue(float value) { return value < -9000.0f; }

template <class Row>
bool NeverMissing(const Row&) {
  return false;
}

template <class Row>
bool HasNoCoefficients(const Row& row) {
  if (row.c != 0.0f) return false;
  for (float a : row.a)
    if (a != 0.0f) return false;
  for (float b : row.b)
    if (b != 0.0f) return false;
  return true;
}

const char* ElementLabel(const ElementRecord& row) { return row.symbol; }
template <class Row>
const char* RowLabel(const Row& row) {
  return row.label;
}

// The row of `table` that best matches an already normalised (upper-case) key.
// An exact match wins at once. Otherwise the longest common start wins, the
// earlier row on a tie, except that one letter does not match a two-letter
// symbol ("C" is not "Ca") and a match may not end inside a charge ("O1+"
// shares "O1" with "O1-" but is not that ion). A row that `isMissing` stands
// for an element without data: finding it, exactly or as the best partial
// match, gives null rather than a row of zeros.
template <class Row>
const Row* FindBestRow(const Row* table, const char* (*labelOf)(const Row&), bool (*isMissing)(const Row&),
                       const char* key, bool exact) {
  if (key[0] == '\0') return nullptr;
  const Row* best = nullptr;
  int bestCount = 0;
  for (const Row* row = table; labelOf(*row) != nullptr; ++row) {
    const char* rowLabel = labelOf(*row);
    int count = 0;
    while (key[count] != '\0' && rowLabel[count] != '\0' && UpperCase(rowLabel[count]) == key[count]) ++count;
    if (key[count] == '\0' && rowLabel[count] == '\0') return isMissing(*row) ? nullptr : row;
    if (count == 1 && IsLetter(rowLabel[1])) count = 0;
    if (count > bestCount && !IsDigit(rowLabel[count - 1])) {
      best = row;
      bestCount = count;
    }
  }
  if (exact || best == nullptr || isMissing(*best)) return nullptr;
  return best;
}

template <class Row, int KeySize>
const Row* FindByLabel(const Row* table, const char* (*labelOf)(const Row&), bool (*isMissing)(const Row&),
                       const char* label, bool exact) {
  char key[KeySize];
  NormaliseElementLabel(label, exact, key, KeySize);
  return FindBestRow(table, labelOf, isMissing, key, exact);
}

template <class Row>
double SumOfGaussians(const Row& row, double sSquared) {
  double value = row.c;
  constexpr int terms = sizeof(row.a) / sizeof(row.a[0]);
  for (int i = 0; i < terms; ++i) value += row.a[i] * std::exp(-row.b[i] * sSquared);
  return value;
}

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (UpperCase(*a) != UpperCase(*b)) return false;
  return *a == *b;
}

}  // namespace

int NormaliseElementLabel(const char* label, bool exact, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const char* next = label != nullptr ? label : "";
  while (IsBlank(*next)) ++next;
  const int room = size - 1;
  int written = 0;
  char chargeDigit = '\0';
  while (written < room && *next != '\0' && !IsBlank(*next)) {
    const char ch = *next;
    if (IsDigit(ch)) {
      if (chargeDigit != '\0') break;  // "O22-": two digits are not a charge
      chargeDigit = ch;                // written only if a sign follows
      ++next;
    } else if (ch == '+' || ch == '-') {
      // A charge needs two places; with only one left the sign alone is kept.
      if (written + 1 < room) buffer[written++] = chargeDigit != '\0' ? chargeDigit : '1';
      buffer[written++] = ch;
      ++next;
      break;
    } else {
      if (chargeDigit != '\0') break;  // "H2O": a digit inside a formula ends the label
      buffer[written++] = UpperCase(ch);
      ++next;
    }
  }
  if (exact && *next != '\0' && !IsBlank(*next)) written = 0;
  buffer[written] = '\0';
  return written;
}

const ElementRecord* FindElement(const char* label, bool exact) {
  return FindByLabel<ElementRecord, kElementLabelSize>(ElementTable, ElementLabel, NeverMissing, label, exact);
}

const FormFactorIT92Record* FindFormFactorIT92(const char* label, bool exact) {
  return FindByLabel<FormFactorIT92Record, kFormFactorLabelSize>(FormFactorIT92Table, RowLabel, HasNoCoefficients,
                                                                 label, exact);
}

const FormFactorWK95Record* FindFormFactorWK95(const char* label, bool exact) {
  return FindByLabel<FormFactorWK95Record, kFormFactorLabelSize>(FormFactorWK95Table, RowLabel, HasNoCoefficients,
                                                                 label, exact);
}

const RadiusRecord* FindRadius(const char* label, bool exact) {
  return FindByLabel<RadiusRecord, kRadiusLabelSize>(RadiusTable, RowLabel, NeverMissing, label, exact);
}

const NeutronRecord* FindNeutronScatteringLength(const char* label, bool exact) {
  return FindByLabel<NeutronRecord, kNeutronLabelSize>(NeutronTable, RowLabel, NeverMissing, label, exact);
}

const AnomalousRecord* FindAnomalousTable(const char* label, bool exact) {
  char key[kAnomalousLabelSize];
  NormaliseElementLabel(label, exact, key, kAnomalousLabelSize);
  if (std::strcmp(key, "D") == 0) std::strcpy(key, "H");
  return FindBestRow(AnomalousTable, RowLabel, NeverMissing, key, exact);
}

double EvalFormFactorIT92(const FormFactorIT92Record& row, double sSquared) { return SumOfGaussians(row, sSquared); }

double EvalFormFactorWK95(const FormFactorWK95Record& row, double sSquared) { return SumOfGaussians(row, sSquared); }

const TubeLineRecord* FindTubeWavelength(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TubeLineRecord* row = TubeLineTable; row->name != nullptr; ++row)
    if (EqualIgnoringCase(row->name, name)) return row;
  return nullptr;
}

void GetAnomalousFactors(const char* label, double energy, double& fPrime, double& fSecond) {
  fPrime = kMissingAnomalousValue;
  fSecond = kMissingAnomalousValue;
  const AnomalousRecord* table = FindAnomalousTable(label, false);
  const ElementRecord* element = FindElement(label, false);
  if (table == nullptr || element == nullptr || !std::isfinite(energy)) return;
  // The terms stop at uranium, so a heavier element would otherwise fall back on
  // a one-letter neighbour ("Pu" on "P") and get another element's terms.
  const ElementRecord* tabulated = FindElement(table->label, true);
  if (tabulated == nullptr || tabulated->Z != element->Z) return;
  const AnomalousPoint* points = table->points;
  // The first point k at or above the energy; below the first point the first
  // two points extrapolate.
  int k = 1;
  while (points[k].energy > kEndOfPointsEnergy && points[k].energy < energy) ++k;
  if (points[k].energy <= kEndOfPointsEnergy) return;  // above the tabulated range
  const AnomalousPoint& below = points[k - 1];
  const AnomalousPoint& above = points[k];
  // Interpolating towards the missing marker would give a meaningless number.
  if (IsMissingAnomalousValue(below.f1) || IsMissingAnomalousValue(above.f1)) return;
  const double fraction = (energy - below.energy) / (above.energy - below.energy);
  const double f1 = below.f1 + (above.f1 - below.f1) * fraction;
  const double f2 = below.f2 + (above.f2 - below.f2) * fraction;
  fPrime = f1 - element->Z;
  fSecond = f2;
}

}  // namespace Quillmar
