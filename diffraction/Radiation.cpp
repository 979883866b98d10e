/*
 * Keeps the state of a beam consistent: its type, its spectrum, one wavelength value and the tube
 * data behind that value. Both constructors set up the two options through InitOptions(), but only
 * the default one registers them and the wavelength as a parameter. Setting a tube or line by name
 * looks the wavelengths up first, then updates type, spectrum, polarisation rate and wavelength
 * together. Both SetWavelength() overloads end by clicking the wavelength clock, by which users of
 * the radiation can see that their results are out of date.
 */
#include "diffraction/Radiation.h"

#include <iostream>

#include "diffraction/ScatteringData.h"
#include "elements/ElementTables.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// The values are the positions in `radiationChoices`, and those of the next enum the positions in
// `spectrumChoices`, so the order must agree.
enum { kNeutron = 0, kXRay = 1 };
enum { kMonochromatic = 0, kXRayTube = 1 };

// Shared by every radiation, made on first construction.
struct RadiationOptionTexts {
  std::string radiationName{"Radiation"};
  std::string radiationChoices[2] = {"Neutron", "X-Ray"};
  std::string spectrumName{"Spectrum"};
  std::string spectrumChoices[2] = {"Monochromatic", "X-Ray Tube"};
};

// The options are given the addresses of these strings. The object is never deleted, so the
// addresses stay valid even for radiations destroyed at program exit.
const RadiationOptionTexts& OptionTexts() {
  static const auto* texts = new RadiationOptionTexts;
  return *texts;
}

// `asked` is the name as the user gave it, for the message.
float TubeLine(const std::string& name, const std::string& asked) {
  const TubeLineRecord* line = FindTubeWavelength(name.c_str());
  if (line == nullptr)
    throw QuillmarException("Radiation::SetWavelength(): unknown X-ray tube or line name: \"" + asked + "\"");
  return line->wavelength;
}

}  // namespace

Radiation::Radiation() : mWavelength(1) {
  mWavelength(0) = 1.0f;
  InitOptions();
  AddOption(mRadiationType);
  AddOption(mWavelengthType);
  // The parameter is tied to the address of the single wavelength element, which is why that
  // element is sized and set first. Radiation::AssignFrom() and the XML methods find the parameter
  // again by this address.
  RefinablePar par("Wavelength", mWavelength.GetData(), 0.05f, 20.0f, gpRefParTypeRadiationWavelength, 0, true, true,
                   true, false, 1.0f);
  par.SetDerivStep(1e-4f);
  par.AssignClock(mClockWavelength);
  AddPar(par);
}

Radiation::Radiation(const Radiation& old)
    : RefinableObj(),
      mWavelength(old.mWavelength),
      mXRayTubeName(old.mXRayTubeName),
      mXRayTubeDeltaLambda(old.mXRayTubeDeltaLambda),
      mXRayTubeAlpha2Alpha1Ratio(old.mXRayTubeAlpha2Alpha1Ratio),
      mLinearPolarRate(old.mLinearPolarRate) {
  // Sets the options up with their texts and the X-ray default; the choices of `old` must come
  // after it or they would be overwritten.
  InitOptions();
  mRadiationType.SetChoice(old.mRadiationType.GetChoice());
  mWavelengthType.SetChoice(old.mWavelengthType.GetChoice());
  mClockWavelength.Click();
}

Radiation::~Radiation() = default;

void Radiation::InitOptions() {
  const RadiationOptionTexts& texts = OptionTexts();
  mRadiationType.Init(2, &texts.radiationName, texts.radiationChoices);
  mRadiationType.SetChoice(kXRay);
  mWavelengthType.Init(2, &texts.spectrumName, texts.spectrumChoices);
}

const std::string& Radiation::GetClassName() const {
  static const std::string name = "Radiation";
  return name;
}

void Radiation::SetRadiationType(int radiationType) {
  mRadiationType.SetChoice(radiationType);
  if (radiationType == kNeutron) mLinearPolarRate = 0;
}

// Changes the value alone: the spectrum choice and the tube data stay as they are.
void Radiation::SetWavelength(float wavelength) {
  mWavelength.Resize(1);
  mWavelength(0) = wavelength;
  mClockWavelength.Click();
}

void Radiation::SetWavelength(const std::string& tubeOrLine, float alpha2Alpha1Ratio) {
  // Looked up first, so that an unknown name changes nothing.
  const bool isLine = tubeOrLine.size() >= 3;
  // "Cu" is looked up as "CuA1" here and "CuA2" below, while "CuA1" is used as it stands. An error
  // message quotes the name without the added suffix.
  const float alpha1 = TubeLine(isLine ? tubeOrLine : tubeOrLine + "A1", tubeOrLine);
  const float alpha2 = isLine ? alpha1 : TubeLine(tubeOrLine + "A2", tubeOrLine);

  mXRayTubeName = tubeOrLine;
  mRadiationType.SetChoice(kXRay);
  mWavelength.Resize(1);
  mLinearPolarRate = 0;
  if (isLine) {
    // The line ratio and wavelength difference of an earlier tube are left in place; XMLOutput()
    // writes them only for the tube spectrum.
    mWavelengthType.SetChoice(kMonochromatic);
    mWavelength(0) = alpha1;
  } else {
    mWavelengthType.SetChoice(kXRayTube);
    mXRayTubeAlpha2Alpha1Ratio = alpha2Alpha1Ratio;
    // Needed by the mean below. With lines at 1.5 and 1.8 and a ratio of 0.5, the difference is
    // 0.3 and the mean 1.5 + 0.3 * 0.5 / 1.5 = 1.6.
    mXRayTubeDeltaLambda = alpha2 - alpha1;
    // The intensity-weighted mean of the two lines.
    mWavelength(0) = alpha1 + mXRayTubeDeltaLambda * alpha2Alpha1Ratio / (1 + alpha2Alpha1Ratio);
  }
  mClockWavelength.Click();
}

void Radiation::Print() const {
  std::cout << "Radiation:" << " ";
  switch (GetRadiationType()) {
    case RAD_NEUTRON: std::cout << "Neutron,"; break;
    case RAD_XRAY: std::cout << "X-Ray,"; break;
    case RAD_ELECTRON: std::cout << "Electron,"; break;
    default: break;
  }
  std::cout << "Wavelength=" << " ";
  switch (GetWavelengthType()) {
    case 0: std::cout << "monochromatic:" << " " << mWavelength(0) << std::endl; break;
    case 1:
      std::cout << "tube:" << " " << mXRayTubeName << ", Alpha1/Alpha2= " << mXRayTubeAlpha2Alpha1Ratio << std::endl;
      break;
    case 2: std::cout << "mad" << " " << std::endl; break;
    case 3: std::cout << "dafs" << " " << std::endl; break;
    case 4: std::cout << "laue" << " " << std::endl; break;
    default: break;
  }
}

}  // namespace Quillmar
