// The XML element Crystal: cell, space group, option, scattering powers,
// scatterers and anti-bump distances.
#include <cmath>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "crystal/ZScatterer.h"
#include "refinable/QuillmarException.h"
#include "refinable/XMLReading.h"

namespace Quillmar {

namespace {

constexpr float kHalfPi = 1.5707964f;  // the float nearest pi/2
const char* const kCellParNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};

// The first power, in registry order, of a dynamical-occupancy index.
const ScatteringPower* FirstPowerOfIndex(const ObjRegistry<ScatteringPower>& powers, long index) {
  for (long i = 0; i < powers.GetNb(); ++i)
    if (powers.GetObj(i).GetDynPopCorrIndex() == index) return &powers.GetObj(i);
  // No registered power has this index. WriteBumpDistances then has no name to write and leaves
  // the pair out.
  return nullptr;
}

// One distance element with its power names already turned into pointers. They point at objects
// owned first by the list of powers read and later by the crystal; the handover moves no object,
// so the pointers hold until the distances are set.
struct BumpDistanceReading {
  const ScatteringPower* power1;
  const ScatteringPower* power2;
  float distance;
  // Tells an absent AllowMerge attribute from one that says 0, since the two end in different
  // SetBumpDistance calls.
  bool hasAllowMerge;
  bool allowMerge;
};

}  // namespace

// Atoms, Z-atoms and distances name their powers: of two powers with one
// name, only the later one can be found again when the crystal is read.
void Crystal::WarnOfSharedPowerNames() const {
  for (long i = 0; i < mScatteringPowerRegistry.GetNb(); ++i) {
    const std::string& name = mScatteringPowerRegistry.GetObj(i).GetName();
    // The comparison is of addresses, not names: with powers named A, B, A, the first A finds the
    // third power and is reported, while the third finds itself and is not.
    if (FindLastNamed(mScatteringPowerRegistry, name) != &mScatteringPowerRegistry.GetObj(i))
      UserMessageHook("Warning: two scattering powers of " + GetName() + " are named \"" + name +
                      "\": what uses the first one will use the second once the crystal is read back");
  }
}

void Crystal::XMLOutput(std::ostream& os, int indent) const {
  WarnOfSharedPowerNames();
  XMLIndent(os, indent);
  XMLCrystTag tag("Crystal");
  tag.AddAttribute("Name", GetName());
  tag.AddAttribute("SpaceGroup", mSpaceGroup.GetName());
  os << tag << std::endl;
  for (int i = 0; i < 6; ++i) {
    XMLWriteParLine(os, *this, mCellDim.GetData() + i, kCellParNames[i], indent + 1);
  }
  mUseDynPopCorr.XMLOutput(os, indent + 1);
  os << std::endl << std::endl;
  for (long i = 0; i < mScatteringPowerRegistry.GetNb(); ++i) mScatteringPowerRegistry.GetObj(i).XMLOutput(os, indent + 1);
  os << std::endl;
  for (long i = 0; i < mScattererRegistry.GetNb(); ++i) mScattererRegistry.GetObj(i).XMLOutput(os, indent + 1);
  os << std::endl;
  WriteBumpDistances(os, indent + 2);
  XMLWriteEndTagLine(os, tag, indent);
}

// One pair per two dynamical-occupancy indices, named by the first power of
// each: one distance stands for all powers of those two elements.
void Crystal::WriteBumpDistances(std::ostream& os, int indent) const {
  const long size = mBumpDistanceMatrix.GetNbRows();
  for (long i = 0; i < size; ++i) {
    for (long j = i; j < size; ++j) {
      if (mBumpDistanceMatrix(i, j) <= 0.1f) continue;
      const ScatteringPower* power1 = FirstPowerOfIndex(mScatteringPowerRegistry, i);
      const ScatteringPower* power2 = FirstPowerOfIndex(mScatteringPowerRegistry, j);
      if (power1 == nullptr || power2 == nullptr) continue;
      XMLIndent(os, indent);
      XMLCrystTag tag("AntiBumpDistance");
      tag.AddAttribute("ScattPow1", power1->GetName());
      tag.AddAttribute("ScattPow2", power2->GetName());
      // Written always: a reader without it would decide by the powers' kinds.
      tag.AddAttribute("AllowMerge", mAllowMergeMatrix(i, j) ? "1" : "0");
      os << tag << std::sqrt(static_cast<double>(mBumpDistanceMatrix(i, j)));
      tag.SetIsEndTag(true);
      os << tag << std::endl;
    }
  }
}

// Every child is read into an object of its own, held here until the end tag:
// a faulty element destroys them all and leaves the crystal as it was.
void Crystal::XMLInput(std::istream& is, const XMLCrystTag& openingTag) {
  XMLElementReader reader(is, "Crystal::XMLInput()", openingTag);
  const std::string* groupAttribute = FindXMLAttribute(openingTag, "SpaceGroup");
  const std::string name = XMLAttributeOr(openingTag, "Name", GetName());
  const std::string spaceGroup = groupAttribute != nullptr ? *groupAttribute : mSpaceGroup.GetName();
  if (groupAttribute != nullptr) {
    SpaceGroup probe;
    probe.ChangeSpaceGroup(spaceGroup);
    if (probe.GetName() != spaceGroup) reader.Fail("unknown space group \"" + spaceGroup + "\"");
  }

  XMLParReadings pars;
  for (int i = 0; i < 6; ++i) pars.Expect(kCellParNames[i], *GetPar(&mCellDim(i)));
  XMLOptionReadings options;
  for (long i = 0; i < GetNbOption(); ++i) options.Expect(GetOption(i));
  std::vector<std::unique_ptr<ScatteringPower>> powers;
  ObjRegistry<ScatteringPower> powersRead("Scattering powers read");
  std::vector<std::unique_ptr<Scatterer>> scatterers;
  std::vector<BumpDistanceReading> bumpDistances;

  // A repeated name means the latest power read.
  const auto findPower = [&](const XMLCrystTag& tag, const char* attribute) {
    const ScatteringPower* power =
        FindXMLReference<const ScatteringPower>(reader, powersRead, tag, attribute, "scattering power");
    if (power == nullptr) reader.Fail("<" + tag.GetName() + "> has no " + attribute);
    return power;
  };

  XMLCrystTag tag;
  while (reader.NextTag(tag)) {
    if (tag.IsEndTag()) continue;
    const std::string& tagName = tag.GetName();
    if (tagName == "Par") {
      pars.Read(reader, tag);
    } else if (tagName == "Option") {
      options.Read(reader, tag);
    } else if (tagName == "ScatteringPowerAtom") {
      auto power = std::make_unique<ScatteringPowerAtom>();
      power->XMLInput(is, tag);
      powersRead.Register(*power);
      powers.push_back(std::move(power));
    } else if (tagName == "Atom") {
      auto atom = std::make_unique<Atom>();
      atom->XMLInput(is, tag, powersRead);
      scatterers.push_back(std::move(atom));
    } else if (tagName == "ZScatterer") {
      auto molecule = std::make_unique<ZScatterer>("", *this);
      molecule->XMLInput(is, tag, powersRead);
      scatterers.push_back(std::move(molecule));
    } else if (tagName == "AntiBumpDistance") {
      BumpDistanceReading bump{findPower(tag, "ScattPow1"), findPower(tag, "ScattPow2"), 0, false, false};
      if (FindXMLAttribute(tag, "AllowMerge") != nullptr) {
        bump.hasAllowMerge = true;
        bump.allowMerge = reader.AttributeWholeNumber(tag, "AllowMerge", 0) != 0;
      }
      bump.distance = reader.ReadNumber(tag);
      bumpDistances.push_back(bump);
    }
  }

  RemoveAllContents();
  // The element holds all the distances of the crystal it describes.
  mBumpDistanceMatrix.Resize(0, 0);
  mAllowMergeMatrix.Resize(0, 0);
  mLargestBumpDistance = 0;
  Init(1, 2, 3, kHalfPi, kHalfPi, kHalfPi, spaceGroup, name);
  pars.Apply(*this);
  options.Apply();
  for (auto& power : powers) AddScatteringPower(power.release());
  for (auto& scatterer : scatterers) {
    scatterer->SetCrystal(*this);
    AddScatterer(scatterer.release());
  }
  for (const BumpDistanceReading& bump : bumpDistances) {
    if (bump.hasAllowMerge)
      SetBumpDistance(*bump.power1, *bump.power2, bump.distance, bump.allowMerge);
    else
      SetBumpDistance(*bump.power1, *bump.power2, bump.distance);
  }
  UpdateDisplay();
}

}  // namespace Quillmar
