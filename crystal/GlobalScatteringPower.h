#ifndef QUILLMAR_CRYSTAL_GLOBALSCATTERINGPOWER_H
#define QUILLMAR_CRYSTAL_GLOBALSCATTERINGPOWER_H

#include "crystal/ScatteringPower.h"

namespace Quillmar {

class ZScatterer;

// The scattering power that stands for a whole molecule in the global
// approximation: its scattering factor is the molecule's structure-factor
// amplitude averaged over orientations, computed on a private copy of the
// molecule. The molecule owns it while the approximation is on.
class GlobalScatteringPower : public ScatteringPower {
 public:
  explicit GlobalScatteringPower(const ZScatterer& molecule);
  ~GlobalScatteringPower() override;

  // Named after the molecule, with a fresh copy of it (approximation off) and
  // a dynamical-occupancy index from the copy's powers.
  void Init(const ZScatterer& molecule);

  // |F| of the copy, alone in a P1 cell of the data's crystal, averaged over
  // 9 x 9 x 9 orientations (Chi, Phi, Psi in steps of pi/8 from -pi/2 to pi/2)
  // with weight cos(Phi); one value per reflection of the data.
  CrystVector<float> GetScatteringFactor(const ScatteringData& data) const override;
  // The sum of the forward factors of the copy's powers.
  float GetForwardScatteringFactor(int radiationType) const override;
  // The atoms' own temperature factors are inside the average: 1 for every
  // reflection.
  CrystVector<float> GetTemperatureFactor(const ScatteringData& data) const override;
  CrystMatrix<float> GetResonantRealPart(const ScatteringData& data) const override;
  CrystMatrix<float> GetResonantImagPart(const ScatteringData& data) const override;
  float GetRadius() const override { return 3.0f; }

  const ZScatterer& GetMoleculeCopy() const { return *mpZScatterer; }

 protected:
  void InitRefParList() override {}

 private:
  ZScatterer* mpZScatterer = nullptr;
};

}  // namespace Quillmar

#endif
