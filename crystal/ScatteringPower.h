#ifndef QUILLMAR_CRYSTAL_SCATTERINGPOWER_H
#define QUILLMAR_CRYSTAL_SCATTERINGPOWER_H

#include <string>

#include "numeric/CrystMatrix.h"
#include "numeric/CrystVector.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

class ScatteringData;

// Radiation types shared by scattering powers, radiations and reflection lists.
enum RadiationType { RAD_NEUTRON = 0, RAD_XRAY = 1, RAD_ELECTRON = 2 };

RefParType& RefParTypeScattPow();
RefParType& RefParTypeScattPowResonant();
RefParType& RefParTypeScattPowTemperature();
RefParType& RefParTypeScattPowTemperatureIso();
RefParType& RefParTypeScattPowTemperatureAniso();

inline constexpr FirstUse<RefParType, &RefParTypeScattPow> gpRefParTypeScattPow{};
inline constexpr FirstUse<RefParType, &RefParTypeScattPowResonant> gpRefParTypeScattPowResonant{};
inline constexpr FirstUse<RefParType, &RefParTypeScattPowTemperature> gpRefParTypeScattPowTemperature{};
inline constexpr FirstUse<RefParType, &RefParTypeScattPowTemperatureIso> gpRefParTypeScattPowTemperatureIso{};
inline constexpr FirstUse<RefParType, &RefParTypeScattPowTemperatureAniso> gpRefParTypeScattPowTemperatureAniso{};

// How strongly, and how, one kind of scatterer scatters: scattering factor per
// reflection, temperature factor, resonant terms, display radius and colour.
// Every power takes the next slot of one process-wide table; slots are never
// reused, so caches keyed by the index stay valid for the life of the process.
class ScatteringPower : virtual public RefinableObj {
 public:
  ScatteringPower();
  ScatteringPower(const ScatteringPower&) = delete;
  ~ScatteringPower() override;

  const std::string& GetClassName() const override;
  // Copies the dynamical-occupancy index, Biso, the isotropic flag and the
  // anisotropic terms; not the name, colour, clock or global index.
  virtual ScatteringPower& operator=(const ScatteringPower& other);
  virtual CrystVector<float> GetScatteringFactor(const ScatteringData& data) const = 0;
  virtual float GetForwardScatteringFactor(int radiationType) const = 0;
  virtual CrystVector<float> GetTemperatureFactor(const ScatteringData& data) const = 0;
  virtual CrystMatrix<float> GetResonantRealPart(const ScatteringData& data) const = 0;
  virtual CrystMatrix<float> GetResonantImagPart(const ScatteringData& data) const = 0;
  virtual bool IsScatteringFactorAnisotropic() const { return false; }
  virtual bool IsTemperatureFactorAnisotropic() const { return false; }
  virtual bool IsResonantScatteringAnisotropic() const { return false; }
  virtual const std::string& GetSymbol() const { return GetName(); }
  virtual void SetBiso(float biso);
  virtual float GetRadius() const = 0;
  void GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                    unsigned int& firstGroup) const override;
  float GetValueRestraintCost() const override;

 protected:
  virtual void InitRefParList() = 0;
  virtual void SetDefaultColour() { mColourName = "White"; }
  virtual void LookUpColourRGB();

 public:
  float GetBiso() const { return mBiso; }
  // For a window field: the clock clicks as the value may be written through it.
  float& GetBiso() {
    mClock.Click();
    return mBiso;
  }
  int GetDynPopCorrIndex() const { return mDynPopCorrIndex; }
  long GetGlobalIndex() const { return mGlobalIndex; }
  const RefinableObjClock& GetClock() const { return mClock; }
  const float* GetColourRGB() const { return mColourRGB; }
  const std::string& GetColourName() const { return mColourName; }
  void SetColourRGB(float red, float green, float blue);

 protected:
  int mDynPopCorrIndex = 0;
  float mBiso = 1;
  bool mIsIsotropic = true;
  CrystVector<float> mBeta;
  long mGlobalIndex;
  RefinableObjClock mClock;
  std::string mColourName;
  float mColourRGB[3] = {1, 1, 1};
};

// The power in slot i of the process-wide table; raises QuillmarException
// when that power was destroyed or never made.
ScatteringPower& GetScatteringPower(long i);
// Number of slots handed out so far (one past the largest index in use).
long GetNbScatteringPowerSlots();

ObjRegistry<ScatteringPower>& GlobalScatteringPowerRegistry();
inline constexpr FirstUse<ObjRegistry<ScatteringPower>, &GlobalScatteringPowerRegistry> gScatteringPowerRegistry{};

}  // namespace Quillmar

#endif
