/*
 * Supplies a power and a scatterer with just enough behaviour to be put into a Crystal. The
 * scatterer keeps its position in the inherited mXYZ, exposes it through three refinable
 * parameters, and copies it with the occupancy and the power pointer into a one-entry component
 * list whenever that list is requested. The power returns empty or constant values, so it can
 * identify a component but gives no real scattering data.
 */
#ifndef QUILLMAR_TESTS_CRYSTALFIXTURES_H
#define QUILLMAR_TESTS_CRYSTALFIXTURES_H

// Minimal stand-ins for a scattering power and a one-point scatterer, so that
// the crystal's own machinery can be tested apart from the atom classes.
#include <iostream>

#include "crystal/Crystal.h"
#include "crystal/Scatterer.h"
#include "crystal/ScatteringComponentList.h"
#include "crystal/ScatteringPower.h"

namespace fixture {

class TestPower : public Quillmar::ScatteringPower {
 public:
  // The caller chooses the index, so two powers can be given equal or different ones.
  explicit TestPower(const std::string& name, int kind) {
    SetName(name);
    mDynPopCorrIndex = kind;
  }
  CrystVector<float> GetScatteringFactor(const Quillmar::ScatteringData&) const override { return {}; }
  float GetForwardScatteringFactor(int) const override { return 1; }
  CrystVector<float> GetTemperatureFactor(const Quillmar::ScatteringData&) const override { return {}; }
  CrystMatrix<float> GetResonantRealPart(const Quillmar::ScatteringData&) const override { return {}; }
  CrystMatrix<float> GetResonantImagPart(const Quillmar::ScatteringData&) const override { return {}; }
  float GetRadius() const override { return 1; }

 protected:
  void InitRefParList() override {}
};

class PointScatterer : public Quillmar::Scatterer {
 public:
  // AddOne creates the single entry that GetScatteringComponentList later fills in by index.
  PointScatterer(const std::string& name, const Quillmar::ScatteringPower* power, float x, float y, float z)
      : mPower(power) {
    SetName(name);
    mXYZ(0) = x, mXYZ(1) = y, mXYZ(2) = z;
    InitRefParList();
    mList.AddOne();
  }
  // As a virtual base, RefinableObj is initialised here and not by Scatterer, and it starts out
  // empty. The parameters are therefore added anew, bound to this copy's own coordinates.
  PointScatterer(const PointScatterer& old) : RefinableObj(), Scatterer(old), mPower(old.mPower) {
    InitRefParList();
    mList.AddOne();
  }
  Scatterer* CreateCopy() const override { return new PointScatterer(*this); }
  int GetNbComponent() const override { return 1; }
  // Refills the entry and clicks the list's clock on every call, whether or not anything has
  // changed.
  const Quillmar::ScatteringComponentList& GetScatteringComponentList() const override {
    Quillmar::ScatteringComponent& c = mList(0);
    c.mX = GetX(), c.mY = GetY(), c.mZ = GetZ();
    c.mOccupancy = GetOccupancy();
    c.mpScattPow = mPower;
    mClockScattCompList.Click();
    return mList;
  }
  std::string GetComponentName(int) const override { return GetName(); }
  void Print() const override { std::cout << "point " << GetName() << std::endl; }
  std::ostream& BuildPovScene(std::ostream& os, bool) const override { return os; }
  void DrawIntoDisplayList(bool, float, float, float, float, float, float, bool) const override {}

 protected:
  void InitRefParList() override {
    const Quillmar::RefParType* types[3] = {Quillmar::gpRefParTypeScattTranslX, Quillmar::gpRefParTypeScattTranslY,
                                            Quillmar::gpRefParTypeScattTranslZ};
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      Quillmar::RefinablePar par(names[i], &mXYZ(i), 0, 1, types[i], 0, false, false, true, true, 1, 1);
      // With the scatterer's clock assigned, a change made through the parameter also marks the
      // scatterer as changed.
      par.AssignClock(mClockScatterer);
      AddPar(par);
    }
  }

 private:
  // Borrowed and never deleted here; a null pointer is passed on to the component unchanged.
  const Quillmar::ScatteringPower* mPower;
  // Mutable because the const getter writes to it.
  mutable Quillmar::ScatteringComponentList mList;
};

}  // namespace fixture

#endif
