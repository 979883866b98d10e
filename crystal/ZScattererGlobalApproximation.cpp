#include "crystal/Crystal.h"
#include "crystal/ZScatterer.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

// The orientation-averaged scattering power that stands for the whole molecule
// is not built yet: the molecule always keeps one component per atom.
void ZScatterer::SetUseGlobalScatteringPower(bool use) {
  if (use == mUseGlobalScattPow) return;
  throw QuillmarException("ZScatterer::SetUseGlobalScatteringPower(): " + GetName() +
                          ": the global scattering power approximation is not yet available");
}

void ZScatterer::FillGlobalComponent() const {
  ScatteringComponent& component = mScattCompList(0);
  component.mX = mXYZ(0);
  component.mY = mXYZ(1);
  component.mZ = mXYZ(2);
  component.mOccupancy = mOccupancy;
  component.mpScattPow = nullptr;
}

void ZScatterer::DeleteGlobalScatteringPower() { mpGlobalScattPow = nullptr; }

}  // namespace Quillmar
