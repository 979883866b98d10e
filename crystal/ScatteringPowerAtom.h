#ifndef QUILLMAR_CRYSTAL_SCATTERINGPOWERATOM_H
#define QUILLMAR_CRYSTAL_SCATTERINGPOWERATOM_H

#include <string>

#include "crystal/ScatteringPower.h"
#include "numeric/CrystMatrix.h"
#include "numeric/CrystVector.h"
#include "refinable/FirstUse.h"
#include "refinable/ObjRegistry.h"

namespace Quillmar {

// The scattering power of one element or ion ("Fe", "O2-"), filled from the
// element tables: the five-Gaussian X-ray form factor, the neutron scattering
// length, the display radius, and the resonant terms at a given wavelength.
// The atomic number serves as the dynamical-occupancy index, so that all atoms
// of one element count as the same kind.
class ScatteringPowerAtom : public ScatteringPower {
 public:
  ScatteringPowerAtom();
  ScatteringPowerAtom(const std::string& name, const std::string& symbol, float biso = 1.0f);
  ~ScatteringPowerAtom() override;

  const std::string& GetClassName() const override;
  // Reloads every tabulated value for the symbol. A symbol that names no
  // element raises QuillmarException and leaves the power as it was.
  void Init(const std::string& name, const std::string& symbol, float biso = 1.0f);

  // For a reflection list: thin wrappers of the computations below.
  CrystVector<float> GetScatteringFactor(const ScatteringData& data) const override;
  float GetForwardScatteringFactor(int radiationType) const override;
  CrystVector<float> GetTemperatureFactor(const ScatteringData& data) const override;
  CrystMatrix<float> GetResonantRealPart(const ScatteringData& data) const override;
  CrystMatrix<float> GetResonantImagPart(const ScatteringData& data) const override;
  const std::string& GetSymbol() const override { return mSymbol; }
  float GetRadius() const override { return mRadius; }
  void Print() const override;
  // The element <ScatteringPowerAtom Name=".." Symbol="..">: Biso and colour.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;

  // One scattering factor per sin(theta)/lambda (1/Angstrom) for the radiation type.
  CrystVector<float> ScatteringFactors(const CrystVector<float>& sinThetaOverLambda, int radiationType) const;
  // exp(-Biso s^2) for each s = sin(theta)/lambda.
  CrystVector<float> TemperatureFactors(const CrystVector<float>& sinThetaOverLambda) const;
  // f' and f'' for the radiation type at the wavelength (Angstrom).
  void ResonantTerms(int radiationType, float wavelength, float& fPrime, float& fSecond) const;

  int GetAtomicNumber() const { return mZ; }
  float GetNeutronScattLengthReal() const { return mNeutronScattLengthReal; }
  float GetNeutronScattLengthImag() const { return mNeutronScattLengthImag; }

 protected:
  void InitRefParList() override;

 private:
  std::string mSymbol;
  int mZ = 0;
  CrystVector<float> mScattAi;
  CrystVector<float> mScattBi;
  float mScattC = 0;
  float mNeutronScattLengthReal = 0;
  float mNeutronScattLengthImag = 0;
  float mRadius = 0;
};

ObjRegistry<ScatteringPowerAtom>& GlobalScatteringPowerAtomRegistry();
// "Global ScatteringPowerAtom Registry": every atomic scattering power.
inline constexpr FirstUse<ObjRegistry<ScatteringPowerAtom>, &GlobalScatteringPowerAtomRegistry>
    gScatteringPowerAtomRegistry{};

}  // namespace Quillmar

#endif
