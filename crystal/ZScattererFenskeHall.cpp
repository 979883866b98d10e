#include <algorithm>
#include <iostream>
#include <locale>
#include <sstream>
#include <vector>

#include "crystal/Crystal.h"
#include "crystal/FenskeHallFiles.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZScatterer.h"
#include "elements/ElementTables.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

// A dummy Z-atom has no power to take a symbol from; files mark it with this
// placeholder, which names no element, and reading it back gives a dummy again.
const std::string kDummySymbol = "X";

// The crystal's atomic power named `symbol`, or null; the registry reports a
// miss on standard output.
ScatteringPower* FindAtomPower(Crystal& crystal, const std::string& symbol) {
  ObjRegistry<ScatteringPower>& powers = crystal.GetScatteringPowerRegistry();
  const long index = powers.Find(symbol, "ScatteringPowerAtom", true);
  return index < 0 ? nullptr : &powers.GetObj(index);
}

// The same question asked without a word, for checking a file before reading it in.
bool HasAtomPower(const Crystal& crystal, const std::string& symbol) {
  const ObjRegistry<ScatteringPower>& powers = crystal.GetScatteringPowerRegistry();
  for (long i = 0; i < powers.GetNb(); ++i)
    if (powers.GetObj(i).GetName() == symbol && powers.GetObj(i).GetClassName() == "ScatteringPowerAtom") return true;
  return false;
}

// Every symbol must name a power of the crystal, an element (for which a power
// is then made) or a dummy; checked for the whole file before anything changes.
void CheckSymbols(const Crystal& crystal, const FenskeHallZMatrix& matrix, const std::string& sourceName) {
  for (std::size_t i = 0; i < matrix.records.size(); ++i) {
    const FenskeHallRecord& record = matrix.records[i];
    if (record.symbol == kDummySymbol || HasAtomPower(crystal, record.symbol)) continue;
    if (FindElement(record.symbol.c_str(), false) == nullptr)
      RefuseFenskeHallRecord(
          sourceName, static_cast<long>(i) + 1, record,
          "\"" + record.symbol + "\" names no scattering power of crystal " + crystal.GetName() + " and no element");
  }
}

// In the default notation whatever earlier listings left set on the stream.
void EchoRecord(const FenskeHallRecord& r, const long recordNumber) {
  std::ostringstream echo;
  echo.imbue(std::locale::classic());
  echo << r.symbol << ' ' << r.bondAtom << ' ' << r.bondLength << ' ' << r.angleAtom << ' ' << r.bondAngle;
  if (recordNumber != 3) echo << ' ' << r.dihedralAtom << ' ' << r.dihedralAngle;
  std::cout << echo.str() << std::endl;
}

// The power of a record: the crystal's power of that name, made from the
// element when there is none; null for a dummy.
const ScatteringPower* PowerForSymbol(Crystal& crystal, const std::string& symbol) {
  if (ScatteringPower* power = FindAtomPower(crystal, symbol)) return power;
  if (symbol == kDummySymbol) return nullptr;
  std::cout << "Scattering power" << symbol << "not found, creating it..." << std::endl;
  crystal.AddScatteringPower(new ScatteringPowerAtom(symbol, symbol, 1.0f));
  return FindAtomPower(crystal, symbol);
}

// What a file writes for an atom's power: its name, unless a blank in it would
// split the record (or it has none), then its element symbol.
const std::string& SymbolForPower(const ScatteringPower* power) {
  if (power == nullptr) return kDummySymbol;
  const std::string& name = power->GetName();
  return name.empty() || name.find_first_of(" \t") != std::string::npos ? power->GetSymbol() : name;
}

// Z-atom references of a record of a file appended after `existing` atoms.
// The file's own references move past the existing atoms. The first records
// lack some references; those continue the chain from the last existing
// atoms, so that every new atom is placed (they are unused when the molecule
// was empty).
struct AppendedReferences {
  long bond, angle, dihedral;
};

AppendedReferences ReferencesAfter(const long existing, const FenskeHallRecord& record, const long recordNumber) {
  const auto earlier = [existing](const long back) { return std::max(0L, existing - back); };
  const auto fromFile = [existing](const long oneBased) { return oneBased - 1 + existing; };
  if (recordNumber == 1) return {earlier(1), earlier(2), earlier(3)};
  if (recordNumber == 2) return {fromFile(record.bondAtom), earlier(1), earlier(2)};
  if (recordNumber == 3) return {fromFile(record.bondAtom), fromFile(record.angleAtom), earlier(1)};
  return {fromFile(record.bondAtom), fromFile(record.angleAtom), fromFile(record.dihedralAtom)};
}

// Values a record lacks when it is appended to atoms already there: the new
// atoms continue the last bond in a straight line, 1.5 A on, to be edited or
// refined; in an empty molecule they are unused.
constexpr double kAppendedBondLength = 1.5;
constexpr double kStraightAngle = 180;

FenskeHallRecord WithValuesOfAppendedRecord(FenskeHallRecord record, const long recordNumber) {
  if (recordNumber == 1) record.bondLength = kAppendedBondLength;
  if (recordNumber <= 2) record.bondAngle = kStraightAngle;
  return record;
}

}  // namespace

void ZScatterer::ImportFenskeHallZMatrix(std::istream& is, const std::string& sourceName) {
  if (mUseGlobalScattPow)
    throw QuillmarException("ZScatterer::ImportFenskeHallZMatrix() : cannot add the atoms of " + sourceName + " to " +
                            GetName() + ": it uses the Global ScatteringPower approximation");
  const FenskeHallZMatrix matrix = ReadFenskeHallZMatrix(is, sourceName);
  Crystal& crystal = *GetCrystal();
  CheckSymbols(crystal, matrix, sourceName);

  if (matrix.hasTitle)
    std::cout << "ZScatterer::ImportFenskeHallZMatrix()"
              << ":getting rid of first line..." << std::endl;
  const long existing = mNbAtom;
  for (std::size_t i = 0; i < matrix.records.size(); ++i) {
    const long k = static_cast<long>(i) + 1;
    const FenskeHallRecord record = existing > 0 ? WithValuesOfAppendedRecord(matrix.records[i], k) : matrix.records[i];
    EchoRecord(matrix.records[i], k);
    const ScatteringPower* power = PowerForSymbol(crystal, record.symbol);
    const AppendedReferences ref = ReferencesAfter(existing, record, k);
    AddAtom(record.symbol + std::to_string(k), power, ref.bond, static_cast<float>(record.bondLength), ref.angle,
            static_cast<float>(record.bondAngle * kDegreesToRadians), ref.dihedral,
            static_cast<float>(record.dihedralAngle * kDegreesToRadians), 1.0f);
  }
  SetLimitsRelative(gpRefParTypeScattConformBondLength, -0.03f, 0.03f);
  SetLimitsRelative(gpRefParTypeScattConformBondAngle, -0.01f, 0.01f);
  SetLimitsRelative(gpRefParTypeScattConformDihedAngle, -0.01f, 0.01f);
}

void ZScatterer::ExportFenskeHallZMatrix(std::ostream& os) const {
  if (mNbAtom == 0) return;
  std::vector<FenskeHallRecord> records;
  records.reserve(static_cast<std::size_t>(mNbAtom));
  for (long i = 0; i < mNbAtom; ++i) {
    const ZAtom& atom = GetZAtom(i);
    FenskeHallRecord record;
    record.symbol = SymbolForPower(atom.GetScatteringPower());
    if (i >= 1) {
      record.bondAtom = atom.GetZBondAtom() + 1;
      record.bondLength = atom.GetZBondLength();
    }
    if (i >= 2) {
      record.angleAtom = atom.GetZAngleAtom() + 1;
      record.bondAngle = atom.GetZAngle() * kRadiansToDegrees;
    }
    if (i >= 3) {
      record.dihedralAtom = atom.GetZDihedralAngleAtom() + 1;
      record.dihedralAngle = atom.GetZDihedralAngle() * kRadiansToDegrees;
    }
    records.push_back(record);
  }
  WriteFenskeHallZMatrix(os, records);
}

}  // namespace Quillmar
