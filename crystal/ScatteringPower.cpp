/*
 * Gives each scattering power a permanent slot in a process-wide table on construction and marks
 * that slot unused on destruction. Lookup by index goes through the same table and refuses slots
 * whose power is gone. One mutex covers the table, and it is held only for short blocks, never
 * while registering or reporting. The parameter types, the copied state and the display colour
 * shared by concrete powers are also handled here.
 */
#include "crystal/ScatteringPower.h"

#include <iostream>
#include <mutex>
#include <vector>

#include "crystal/ColourTable.h"

namespace Quillmar {

namespace {

// The process-wide table of powers. It grows as powers are made and its slots
// are never reused: per-power caches elsewhere are keyed by the slot index.
struct ScatteringPowerTable {
  // Guards both vectors below, which grow together, so one slot index is valid in both.
  std::mutex mutex;
  std::vector<ScatteringPower*> powers;
  std::vector<bool> used;
};

ScatteringPowerTable& Table() {
  // Never deleted, so a power destroyed during program exit can still reach the table.
  static auto* table = new ScatteringPowerTable;
  return *table;
}

}  // namespace

RefParType& RefParTypeScattPow() {
  static RefParType& type = MakeRefParType(gpRefParTypeQuillmar, "Scattering Power");
  return type;
}
RefParType& RefParTypeScattPowResonant() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattPow, "Resonant Scatt.");
  return type;
}
RefParType& RefParTypeScattPowTemperature() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattPow, "Temperature");
  return type;
}
RefParType& RefParTypeScattPowTemperatureIso() {
  static RefParType& type = MakeRefParType(gpRefParTypeScattPowTemperature, "Isotropic");
  return type;
}
RefParType& RefParTypeScattPowTemperatureAniso() {
  // The parent is the isotropic type, not the temperature type, so a test for descent from the
  // isotropic type takes in anisotropic parameters too.
  static RefParType& type = MakeRefParType(gpRefParTypeScattPowTemperatureIso, "Anisotropic");
  return type;
}

ObjRegistry<ScatteringPower>& GlobalScatteringPowerRegistry() {
  static auto* registry = new ObjRegistry<ScatteringPower>("Global ScatteringPower Registry");
  return *registry;
}

ScatteringPower::ScatteringPower() {
  ScatteringPowerTable& table = Table();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    // The size before the push is the new slot: the third power made gets index 2. Reading the
    // size and pushing under one lock keeps two threads from taking the same slot.
    mGlobalIndex = static_cast<long>(table.powers.size());
    table.powers.push_back(this);
    table.used.push_back(true);
  }
  gScatteringPowerRegistry->Register(*this);
  // A virtual call from a constructor runs this class's version, so an override in a derived class
  // has no effect here.
  SetDefaultColour();
}

ScatteringPower::~ScatteringPower() {
  ScatteringPowerTable& table = Table();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    // The pointer stays in its slot after the power is gone, so the flag must be checked before
    // the pointer is used.
    table.used[mGlobalIndex] = false;
  }
  gScatteringPowerRegistry->DeRegister(*this);
}

const std::string& ScatteringPower::GetClassName() const {
  static const std::string name = "ScatteringPower";
  return name;
}

ScatteringPower& ScatteringPower::operator=(const ScatteringPower& other) {
  mDynPopCorrIndex = other.mDynPopCorrIndex;
  mBiso = other.mBiso;
  mIsIsotropic = other.mIsIsotropic;
  mBeta = other.mBeta;
  return *this;
}

void ScatteringPower::SetBiso(float biso) {
  mClock.Click();
  mBiso = biso;
}

void ScatteringPower::GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                                   unsigned int& firstGroup) const {
  // All the parameters of one power move together: one group for them all.
  GetGeneGroupAllInOne(*this, obj, groupIndex, firstGroup);
}

float ScatteringPower::GetValueRestraintCost() const {
  float cost = 0;
  for (long i = 0; i < GetNbPar(); ++i) cost += GetPar(i).GetValueCost();
  return cost;
}

void ScatteringPower::LookUpColourRGB() {
  if (const ColourRecord* colour = FindColour(mColourName)) {
    SetColourRGB(colour->red, colour->green, colour->blue);
    return;
  }
  std::cout << "Could not find colour:" << mColourName << " for ScatteringPower " << GetName() << std::endl;
  // An unknown name falls back to white, while mColourName keeps the name that was not found.
  SetColourRGB(1, 1, 1);
}

void ScatteringPower::SetColourRGB(float red, float green, float blue) {
  mColourRGB[0] = red;
  mColourRGB[1] = green;
  mColourRGB[2] = blue;
}

ScatteringPower& GetScatteringPower(long i) {
  ScatteringPowerTable& table = Table();
  std::vector<bool> used;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    // The range test comes first because it protects the read of the flag. The lock ends on
    // return, so the reference is good only while the power itself lives.
    if (i >= 0 && i < static_cast<long>(table.powers.size()) && table.used[i]) return *table.powers[i];
    used = table.used;
  }
  // Reported outside the lock: the crash save of the exception reads the table.
  std::cout << i << std::endl;
  // Prints one digit per slot: 101 means three powers were made and the one in slot 1 was
  // destroyed.
  for (const bool flag : used) std::cout << flag;
  std::cout << std::endl;
  throw QuillmarException("GetScatteringPower(i):this Scattering power does not exist !!");
}

// Slots of destroyed powers are counted too, so a loop up to this number can meet indices that
// GetScatteringPower refuses.
long GetNbScatteringPowerSlots() {
  ScatteringPowerTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return static_cast<long>(table.powers.size());
}

}  // namespace Quillmar
