#include "crystal/GlobalScatteringPower.h"
#include "crystal/ZScatterer.h"

namespace Quillmar {

// On, the molecule hands one component (its orientation-averaged power at its
// own x, y, z) and keeps only its position and occupancy as parameters; off,
// it is back to one component per Z-atom with a power and all its parameters.
void ZScatterer::SetUseGlobalScatteringPower(bool use) {
  if (use == mUseGlobalScattPow) return;
  if (use) {
    // Made while the approximation is still off here, so that the power's copy
    // of the molecule has it off too.
    mpGlobalScattPow = new GlobalScatteringPower(*this);
    mUseGlobalScattPow = true;
  } else {
    DeleteGlobalScatteringPower();
    mUseGlobalScattPow = false;
  }
  RebuildComponents();
  InitRefParList();
  mClockScatterer.Click();
}

void ZScatterer::FillGlobalComponent() const {
  ScatteringComponent& component = mScattCompList(0);
  component.mX = mXYZ(0);
  component.mY = mXYZ(1);
  component.mZ = mXYZ(2);
  component.mOccupancy = mOccupancy;
  component.mpScattPow = mpGlobalScattPow;
}

void ZScatterer::DeleteGlobalScatteringPower() {
  delete mpGlobalScattPow;
  mpGlobalScattPow = nullptr;
}

}  // namespace Quillmar
