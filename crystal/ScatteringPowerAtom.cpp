#include "crystal/ScatteringPowerAtom.h"

#include <cctype>
#include <cmath>
#include <iostream>
#include <sstream>

#include "elements/ElementTables.h"
#include "numeric/FormatFloat.h"
#include "numeric/FormatString.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// Display colours of the elements that have one; every other element is white.
struct ElementColour {
  int Z;
  const char* colourName;
};

constexpr ElementColour kElementColours[] = {
    {6, "Gray50"},   {7, "DarkGreen"},  {8, "Red"},       {16, "Yellow"},         {17, "SeaGreen"},
    {24, "Gray20"},  {25, "MediumWood"}, {26, "Orange"},  {27, "Pink"},           {28, "Green"},
    {29, "Copper"},  {30, "Gray80"},    {34, "Flesh"},    {47, "Silver"},         {53, "OrangeRed"},
    {60, "CornflowerBlue"}, {68, "SkyBlue"}, {73, "Blue"}, {77, "ForestGreen"},   {79, "Gold"},
    {80, "VioletRed"},
};

const char* ColourNameOfElement(int Z) {
  for (const ElementColour& colour : kElementColours)
    if (colour.Z == Z) return colour.colourName;
  return "White";
}

// hc in eV.Angstrom: the photon energy of a wavelength.
constexpr float kEnergyTimesWavelength = 12398.4f;
// Tabulated resonant terms below this are the table's "not measured" marker.
constexpr double kMissingThreshold = -9000;

// Everything the tables give for one symbol, read before anything of the power
// changes, so that a symbol that cannot be used leaves the power untouched.
struct TabulatedAtom {
  int Z = 0;
  float a[5] = {0, 0, 0, 0, 0};
  float b[5] = {0, 0, 0, 0, 0};
  float c = 0;
  float neutronReal = 0;
  float neutronImag = 0;
  float radius = 0;
};

void ReportMissingRow(const std::string& symbol, const char* what) {
  std::cout << "ScatteringPowerAtom::Init(): no " << what << " for " << symbol << ": it is set to 0" << std::endl;
}

// The tables are searched by best prefix: where a table has no row for an
// element, the search falls back on a shorter label ("Pu" finds "P" in the
// neutron table). Such a row belongs to another element and must not be used.
bool RowIsOfElement(const char* rowLabel, const ElementRecord& element) {
  std::string row(rowLabel), symbol(element.symbol);
  for (char& c : row) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : symbol) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return row.rfind(symbol, 0) == 0;
}

template <class Record>
const Record* RowOfElement(const Record* row, const ElementRecord& element) {
  return row != nullptr && RowIsOfElement(row->label, element) ? row : nullptr;
}

TabulatedAtom LookUpTables(const std::string& symbol) {
  const ElementRecord* element = FindElement(symbol.c_str(), false);
  if (element == nullptr)
    throw QuillmarException("ScatteringPowerAtom::Init(): unknown element or ion symbol: " + symbol);
  TabulatedAtom atom;
  atom.Z = element->Z;
  // An element without some row (the X-ray table stops at Cf, the neutron one
  // at U) still gets defined values: 0, with a note.
  if (const FormFactorWK95Record* xray = RowOfElement(FindFormFactorWK95(symbol.c_str(), false), *element)) {
    for (int i = 0; i < 5; ++i) {
      atom.a[i] = xray->a[i];
      atom.b[i] = xray->b[i];
    }
    atom.c = xray->c;
  } else {
    ReportMissingRow(symbol, "X-ray form factor");
  }
  if (const NeutronRecord* neutron = RowOfElement(FindNeutronScatteringLength(symbol.c_str(), false), *element)) {
    atom.neutronReal = neutron->scatteringLengthReal;
    atom.neutronImag = neutron->scatteringLengthImag;
  } else {
    ReportMissingRow(symbol, "neutron scattering length");
  }
  if (const RadiusRecord* radius = RowOfElement(FindRadius(symbol.c_str(), false), *element))
    atom.radius = radius->radius;
  else
    ReportMissingRow(symbol, "radius");
  return atom;
}

[[noreturn]] void RefuseElectrons(const char* operation) {
  throw QuillmarException(std::string("ScatteringPowerAtom::") + operation +
                          "(data): Scattering factors not implemented for electrons yet !!!:");
}

}  // namespace

ObjRegistry<ScatteringPowerAtom>& GlobalScatteringPowerAtomRegistry() {
  static auto* registry = new ObjRegistry<ScatteringPowerAtom>("Global ScatteringPowerAtom Registry");
  return *registry;
}

ScatteringPowerAtom::ScatteringPowerAtom() : mScattAi(5), mScattBi(5) {
  mScattAi = 0;
  mScattBi = 0;
  gScatteringPowerAtomRegistry->Register(*this);
  InitRefParList();
}

ScatteringPowerAtom::ScatteringPowerAtom(const std::string& name, const std::string& symbol, float biso)
    : ScatteringPowerAtom() {
  // The delegated constructor has finished, so a refused symbol runs the
  // destructor and the power leaves every registry.
  Init(name, symbol, biso);
}

ScatteringPowerAtom::~ScatteringPowerAtom() {
  // The window reads the power's own members: it goes before they do.
  WXDelete();
  gScatteringPowerAtomRegistry->DeRegister(*this);
}

const std::string& ScatteringPowerAtom::GetClassName() const {
  static const std::string name = "ScatteringPowerAtom";
  return name;
}

void ScatteringPowerAtom::Init(const std::string& name, const std::string& symbol, float biso) {
  const TabulatedAtom atom = LookUpTables(symbol);

  SetDefaultColour();
  SetName(name);
  mSymbol = symbol;
  mBiso = biso;
  mIsIsotropic = true;

  mClock.Click();
  for (int i = 0; i < 5; ++i) {
    mScattAi(i) = atom.a[i];
    mScattBi(i) = atom.b[i];
  }
  mScattC = atom.c;

  mClock.Click();
  mNeutronScattLengthReal = atom.neutronReal;
  mNeutronScattLengthImag = atom.neutronImag;

  mZ = atom.Z;
  mRadius = atom.radius;
  mDynPopCorrIndex = mZ;
  mColourName = ColourNameOfElement(mZ);
  LookUpColourRGB();
}

CrystVector<float> ScatteringPowerAtom::ScatteringFactors(const CrystVector<float>& sinThetaOverLambda,
                                                          int radiationType) const {
  CrystVector<float> factors(sinThetaOverLambda.GetSize());
  if (radiationType == RAD_NEUTRON) {
    factors = mNeutronScattLengthReal;
    return factors;
  }
  if (radiationType != RAD_XRAY) RefuseElectrons("GetScatteringFactor");
  for (long i = 0; i < factors.GetSize(); ++i) {
    const float sSquared = sinThetaOverLambda(i) * sinThetaOverLambda(i);
    float f = mScattC;
    for (int j = 0; j < 5; ++j) f += mScattAi(j) * std::exp(-mScattBi(j) * sSquared);
    factors(i) = f;
  }
  return factors;
}

float ScatteringPowerAtom::GetForwardScatteringFactor(int radiationType) const {
  if (radiationType == RAD_NEUTRON) return mNeutronScattLengthReal;
  if (radiationType != RAD_XRAY) RefuseElectrons("GetForwardScatteringFactor");
  // Summed in the order the factor at s = 0 is, so that the two agree exactly.
  float f = mScattC;
  for (int j = 0; j < 5; ++j) f += mScattAi(j);
  return f;
}

CrystVector<float> ScatteringPowerAtom::TemperatureFactors(const CrystVector<float>& sinThetaOverLambda) const {
  CrystVector<float> factors(sinThetaOverLambda.GetSize());
  for (long i = 0; i < factors.GetSize(); ++i)
    factors(i) = std::exp(-mBiso * sinThetaOverLambda(i) * sinThetaOverLambda(i));
  return factors;
}

void ScatteringPowerAtom::ResonantTerms(int radiationType, float wavelength, float& fPrime, float& fSecond) const {
  fPrime = 0;
  fSecond = 0;
  if (radiationType == RAD_NEUTRON) {
    fSecond = mNeutronScattLengthImag;
    return;
  }
  if (radiationType != RAD_XRAY) return;
  double tabulatedPrime = 0, tabulatedSecond = 0;
  GetAnomalousFactors(mSymbol.c_str(), kEnergyTimesWavelength / wavelength, tabulatedPrime, tabulatedSecond);
  if (tabulatedPrime < kMissingThreshold || tabulatedSecond < kMissingThreshold) return;
  fPrime = static_cast<float>(tabulatedPrime);
  fSecond = static_cast<float>(tabulatedSecond);
}

void ScatteringPowerAtom::Print() const {
  // A stream of its own keeps the number format off the shared console.
  std::ostringstream text;
  text << "ScatteringPowerAtom (" << GetName() << "," << FormatString(mSymbol, 4) << ") :" << FormatFloat(mBiso, 10, 4)
       << '\n';
  std::cout << text.str() << std::flush;
}

void ScatteringPowerAtom::InitRefParList() {
  RefinablePar biso("Biso", &mBiso, 0.1f, 5.0f, gpRefParTypeScattPowTemperatureIso, 0, true, true, true, false, 1, 1);
  biso.SetDerivStep(0.001f);
  biso.SetGlobalOptimStep(0.5f);
  biso.AssignClock(mClock);
  biso.SetSigma(0.2f);
  biso.SetRestrainToValue(true);
  AddPar(biso);
}

}  // namespace Quillmar
