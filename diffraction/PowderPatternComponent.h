#ifndef QUILLMAR_DIFFRACTION_POWDERPATTERNCOMPONENT_H
#define QUILLMAR_DIFFRACTION_POWDERPATTERNCOMPONENT_H

#include <string>

#include "numeric/CrystVector.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

class PowderPattern;

// What a powder pattern sums: a crystalline phase or the background. Each
// computes its own contribution on the parent pattern's 2theta grid, says
// whether the parent gives it a scale factor, and can hand the parent the
// integration intervals of the integrated R factors.
class PowderPatternComponent : virtual public RefinableObj {
 public:
  PowderPatternComponent();
  PowderPatternComponent(const PowderPatternComponent&) = delete;
  ~PowderPatternComponent() override;

  const std::string& GetClassName() const override;
  virtual void SetParentPowderPattern(PowderPattern& parent) = 0;
  virtual const CrystVector<float>& GetPowderPatternCalc() const = 0;
  virtual void CalcPowderPattern() const = 0;
  // The first and last point of each integration interval, or null pointers
  // when the component has none (the background).
  virtual void GetBraggLimits(const CrystVector<long>*& min, const CrystVector<long>*& max) const = 0;
  virtual void SetMaxSinThetaOvLambda(float max) = 0;
  void Prepare() override = 0;

  // The values of the last CalcPowderPattern, not brought up to date: for a
  // parent that has just computed them and reads them several times.
  const CrystVector<float>& GetLastPowderPatternCalc() const { return mPowderPatternCalc; }
  bool IsScalable() const { return mIsScalable; }
  const RefinableObjClock& GetClockPowderPatternCalc() const { return mClockPowderPatternCalc; }
  const RefinableObjClock& GetClockBraggLimits() const { return mClockBraggLimits; }
  const PowderPattern* GetParentPowderPattern() const { return mpParentPowderPattern; }

 protected:
  mutable CrystVector<float> mPowderPatternCalc;
  bool mIsScalable = false;
  mutable RefinableObjClock mClockPowderPatternCalc;
  PowderPattern* mpParentPowderPattern = nullptr;
  mutable RefinableObjClock mClockBraggLimits;
};

ObjRegistry<PowderPatternComponent>& GlobalPowderPatternComponentRegistry();
// "List of all PowderPattern Components".
inline constexpr FirstUse<ObjRegistry<PowderPatternComponent>, &GlobalPowderPatternComponentRegistry>
    gPowderPatternComponentRegistry{};

}  // namespace Quillmar

#endif
