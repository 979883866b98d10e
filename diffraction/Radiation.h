#ifndef QUILLMAR_DIFFRACTION_RADIATION_H
#define QUILLMAR_DIFFRACTION_RADIATION_H

#include <string>

#include "numeric/CrystVector.h"
#include "refinable/RefObjOpt.h"
#include "refinable/RefinableObj.h"

namespace Quillmar {

// The beam of one diffraction experiment: neutrons or X-rays, one wavelength
// or the K-alpha1/K-alpha2 doublet of a tube, and the linear polarisation rate.
// Reflection lists read the wavelength, scattering powers the radiation type,
// the polarisation correction the rate, and powder phases the tube lines.
class Radiation : public RefinableObj {
 public:
  Radiation();
  // Copies the choices, wavelength, tube data and polarisation rate; the copy
  // has fresh clocks and no parameter or option in its own lists.
  Radiation(const Radiation& old);
  ~Radiation() override;

  const std::string& GetClassName() const override;
  void Print() const override;

  // 0 neutron, 1 X-ray. Choosing neutrons also zeroes the polarisation rate.
  int GetRadiationType() const { return mRadiationType.GetChoice(); }
  void SetRadiationType(int radiationType);
  // 0 monochromatic, 1 X-ray tube.
  int GetWavelengthType() const { return mWavelengthType.GetChoice(); }

  // One element, in Angstrom; the intensity-weighted mean of the lines for a tube.
  const CrystVector<float>& GetWavelength() const { return mWavelength; }
  void SetWavelength(float wavelength);
  // A name of three characters or more is one line ("CuA1": monochromatic); a
  // shorter one is a tube ("Cu": both lines, alpha2/alpha1 intensity ratio).
  // Either makes the radiation X-ray and unpolarised. A name the tube table does
  // not hold raises QuillmarException and leaves the radiation as it was.
  void SetWavelength(const std::string& tubeOrLine, float alpha2Alpha1Ratio = 0.5f);

  const std::string& GetXRayTubeName() const { return mXRayTubeName; }
  float GetXRayTubeDeltaLambda() const { return mXRayTubeDeltaLambda; }
  float GetXRayTubeAlpha2Alpha1Ratio() const { return mXRayTubeAlpha2Alpha1Ratio; }
  float GetLinearPolarRate() const { return mLinearPolarRate; }
  // For window fields and the XML reader, which write these in place. The tube
  // data decide where a powder phase puts its lines, so reaching them for
  // writing marks the wavelength as changed.
  float& GetXRayTubeDeltaLambda() {
    mClockWavelength.Click();
    return mXRayTubeDeltaLambda;
  }
  float& GetXRayTubeAlpha2Alpha1Ratio() {
    mClockWavelength.Click();
    return mXRayTubeAlpha2Alpha1Ratio;
  }
  float& GetLinearPolarRate() { return mLinearPolarRate; }

  const RefinableObjClock& GetClockWavelength() const { return mClockWavelength; }
  const RefinableObjClock& GetClockRadiation() const { return mRadiationType.GetClock(); }
  // Clicked when the spectrum changes between one line and a tube's doublet.
  const RefinableObjClock& GetClockSpectrum() const { return mWavelengthType.GetClock(); }

  // The element <Radiation>, written without an end of line after its end tag
  // (the element holding it writes one). A tube's name, line ratio and
  // wavelength difference go into the opening tag. Reading changes the
  // radiation only once the whole element was read.
  void XMLOutput(std::ostream& os, int indent = 0) const override;
  void XMLInput(std::istream& is, const XMLCrystTag& openingTag) override;
  // Takes the other's choices, wavelength with its parameter's limits and
  // flags, tube data and polarisation rate: how an element read into a
  // radiation of its own is given to the one it was meant for.
  void AssignFrom(const Radiation& other);

  RefObjOpt& GetRadiationTypeOption() { return mRadiationType; }
  RefObjOpt& GetWavelengthTypeOption() { return mWavelengthType; }

 private:
  void InitOptions();

  RefObjOpt mRadiationType;
  RefObjOpt mWavelengthType;
  CrystVector<float> mWavelength;
  std::string mXRayTubeName;
  float mXRayTubeDeltaLambda = 0;
  float mXRayTubeAlpha2Alpha1Ratio = 0.5f;
  RefinableObjClock mClockWavelength;
  float mLinearPolarRate = 0;
};

}  // namespace Quillmar

#endif
