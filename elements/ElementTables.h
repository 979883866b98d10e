#ifndef QUILLMAR_ELEMENTS_ELEMENTTABLES_H
#define QUILLMAR_ELEMENTS_ELEMENTTABLES_H

// Built-in atomic data: elements, X-ray form factors, display radii, neutron
// scattering lengths, X-ray tube lines and anomalous-scattering terms.
//
// Every table is a plain constant array walked from its first row and ended by
// a row whose first field is zero (a null label, or Z = 0). The lookups take an
// element or ion label as a user types it ("fe", "Fe3+", "O2-", "cu+"),
// normalise it and return a pointer to the best-matching row, or null. Nothing
// here holds state, so every function may be called from any thread.

namespace Quillmar {

struct ElementRecord {
  int Z;               // atomic number; 0 ends the table
  const char* symbol;  // "H", "D", "He", ...
  const char* name;    // lower case English name
  float mass;          // standard atomic mass, g/mol
};

// Four-Gaussian form factor: f0(s) = c + sum a[i] exp(-b[i] s^2), s = sin(theta)/lambda.
struct FormFactorIT92Record {
  const char* label;
  float a[4];
  float b[4];
  float c;
};

// Five-Gaussian form factor, same form with five terms.
struct FormFactorWK95Record {
  const char* label;
  float a[5];
  float b[5];
  float c;
};

struct RadiusRecord {
  const char* label;
  float radius;  // Angstrom; only sizes atoms in drawings (some ionic values are negative)
};

struct TubeLineRecord {
  const char* name;  // "CuA1" (K-alpha1), "CuA2" (K-alpha2), "Cu" (weighted mean)
  float wavelength;  // Angstrom
};

struct NeutronRecord {
  const char* label;
  float scatteringLengthReal;  // bound coherent scattering length, fm
  float scatteringLengthImag;  // fm, non-zero only for strong absorbers
  float absorption;            // absorption cross-section, barn
};

struct AnomalousPoint {
  float energy;  // eV; 0 ends a list
  float f1;      // -9999 marks a value that was not measured
  float f2;
};

struct AnomalousRecord {
  const char* label;
  const AnomalousPoint* points;  // increasing energies, ended by an all-zero point
};

// The value that marks a missing anomalous term, in the tables and in results.
inline constexpr float kMissingAnomalousValue = -9999.0f;

extern const ElementRecord ElementTable[];
extern const FormFactorIT92Record FormFactorIT92Table[];
extern const FormFactorWK95Record FormFactorWK95Table[];
extern const RadiusRecord RadiusTable[];
extern const TubeLineRecord TubeLineTable[];
extern const NeutronRecord NeutronTable[];
extern const AnomalousRecord AnomalousTable[];

// Writes the canonical form of a label into buffer (at most size - 1 characters,
// always terminated when size > 0): leading blanks skipped, letters upper-cased,
// a charge written as digit and sign ("cu+" -> "CU1+"), and the text cut at the
// first blank, second digit or anything after a charge. With exact set, a label
// with anything left over after the cut ("H2O") gives an empty result.
// Returns the number of characters written.
int NormaliseElementLabel(const char* label, bool exact, char* buffer, int size);

// Best-prefix lookups. An exact match (case ignored) wins at once; otherwise the
// row sharing the longest start with the label, where a one-letter match does
// not count against a two-letter symbol ("C" is not "Ca") and a match may not
// end inside a charge. With exact set only an exact match is returned.
const ElementRecord* FindElement(const char* label, bool exact);
const FormFactorIT92Record* FindFormFactorIT92(const char* label, bool exact);
const FormFactorWK95Record* FindFormFactorWK95(const char* label, bool exact);
const RadiusRecord* FindRadius(const char* label, bool exact);
const NeutronRecord* FindNeutronScatteringLength(const char* label, bool exact);
// Deuterium has no table of its own and uses hydrogen's.
const AnomalousRecord* FindAnomalousTable(const char* label, bool exact);

double EvalFormFactorIT92(const FormFactorIT92Record& row, double sSquared);
double EvalFormFactorWK95(const FormFactorWK95Record& row, double sSquared);

// The tube line whose name equals the given one, case ignored ("cua1"); null otherwise.
const TubeLineRecord* FindTubeWavelength(const char* name);

// f' and f'' of the label at the given photon energy (eV), interpolated linearly
// in the tabulated terms; both are kMissingAnomalousValue when the label has no
// table, the energy lies above the table, or a neighbouring point is missing.
void GetAnomalousFactors(const char* label, double energy, double& fPrime, double& fSecond);

}  // namespace Quillmar

#endif
