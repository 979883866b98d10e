#ifndef QUILLMAR_DIFFRACTION_POWDERPATTERNBACKGROUND_H
#define QUILLMAR_DIFFRACTION_POWDERPATTERNBACKGROUND_H

#include <string>

#include "diffraction/PowderPatternComponent.h"
#include "numeric/CrystVector.h"

namespace Quillmar {

// A background interpolated between user points (2theta, intensity), added to
// the pattern unscaled. The intensities are refinable parameters
// "Background_Point_<i>", fixed until the user frees them.
class PowderPatternBackground : public PowderPatternComponent {
 public:
  enum InterpolationModel { kLinear = 0, kSpline = 1 };

  PowderPatternBackground();
  ~PowderPatternBackground() override;

  const std::string& GetClassName() const override;
  void SetParentPowderPattern(PowderPattern& parent) override;
  const CrystVector<float>& GetPowderPatternCalc() const override;
  // The element <PowderPatternBackground Name=".." Interpolation="..">: the
  // points in 2theta (degrees), with their intensities and refined flags.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;
  void CalcPowderPattern() const override;
  // A background gives no integration intervals: both pointers are null.
  void GetBraggLimits(const CrystVector<long>*& min, const CrystVector<long>*& max) const override;
  void SetMaxSinThetaOvLambda(float max) override;
  void Prepare() override;
  void GetGeneGroup(const RefinableObj& obj, CrystVector<unsigned int>& groupIndex,
                    unsigned int& firstGroup) const override;

  // Replaces every point and parameter with those of a file of "2theta
  // intensity" pairs (degrees). A file that cannot be read right raises
  // QuillmarException and leaves the background as it was.
  void ImportUserBackground(const std::string& fileName);
  // Replaces every point and parameter (2theta in radians). The points are
  // stored in increasing 2theta; two at the same 2theta, vectors of different
  // lengths or a value that is not finite raise QuillmarException and change nothing.
  void SetInterpolationPoints(const CrystVector<float>& twoTheta, const CrystVector<float>& intensity);

  long GetNbBackgroundPoint() const { return mNbBackgroundPoint; }
  const CrystVector<float>& GetBackgroundPoint2Theta() const { return mBackgroundPoint2Theta; }
  const CrystVector<float>& GetBackgroundPointIntensity() const { return mBackgroundPointIntensity; }
  int GetInterpolationModel() const { return mInterpolationModel; }
  // 0 Linear, 1 Spline; any other value raises QuillmarException.
  void SetInterpolationModel(int model);
  const RefinableObjClock& GetClockBackgroundPoint() const { return mClockBackgroundPoint; }
  float GetMaxSinThetaOvLambda() const { return mMaxSinThetaOvLambda; }

 private:
  void CreateParameters();
  void InterpolateLinear(float tthMin, float step, long nb) const;
  void InterpolateSpline(float tthMin, float step, long nb) const;

  int mInterpolationModel = kLinear;
  long mNbBackgroundPoint = 0;
  CrystVector<float> mBackgroundPoint2Theta;
  CrystVector<float> mBackgroundPointIntensity;
  RefinableObjClock mClockBackgroundPoint;
  float mMaxSinThetaOvLambda = 10;
};

}  // namespace Quillmar

#endif
