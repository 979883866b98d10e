/*
 * Checks how a beam description reacts when its radiation type and wavelength are set by number,
 * by tube name or by the name of a single line. A test builds its own Radiation, changes it
 * through the setters, then reads back the values, the printed listing and the clocks. Radiation
 * type 1 means X-rays and 0 neutrons; wavelength type 0 is monochromatic and 1 a tube with two
 * lines. The setters affect one another, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "refinable/QuillmarException.h"

using Quillmar::QuillmarException;
using Quillmar::Radiation;

namespace {

// Print writes to standard output, so the text is taken from a capture. Google Test allows one
// stdout capture at a time: do not call this while another is open.
std::string Listing(const Radiation& radiation) {
  testing::internal::CaptureStdout();
  radiation.Print();
  return testing::internal::GetCapturedStdout();
}

TEST(Radiation, StartsAsMonochromaticXRaysOfOneAngstrom) {
  Radiation radiation;
  EXPECT_EQ(radiation.GetRadiationType(), 1);
  EXPECT_EQ(radiation.GetWavelengthType(), 0);
  ASSERT_EQ(radiation.GetWavelength().GetSize(), 1);
  EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 1.0f);
  EXPECT_EQ(Listing(radiation), "Radiation: X-Ray,Wavelength= monochromatic: 1\n");

  ASSERT_EQ(radiation.GetNbPar(), 1);
  const Quillmar::RefinablePar& wavelength = radiation.GetPar(0);
  EXPECT_EQ(wavelength.GetName(), "Wavelength");
  EXPECT_TRUE(wavelength.IsFixed());
  EXPECT_FLOAT_EQ(wavelength.GetMin(), 0.05f);
  EXPECT_FLOAT_EQ(wavelength.GetMax(), 20.0f);
  EXPECT_EQ(wavelength.GetType(), Quillmar::gpRefParTypeRadiationWavelength.operator->());
  EXPECT_TRUE(wavelength.GetType()->IsDescendantFromOrSameAs(Quillmar::gpRefParTypeRadiation));
  ASSERT_EQ(radiation.GetNbOption(), 2);
  EXPECT_EQ(radiation.GetOption(0).GetName(), "Radiation");
  EXPECT_EQ(radiation.GetOption(1).GetName(), "Spectrum");
}

TEST(Radiation, ATubeGivesTheWeightedMeanOfItsTwoLines) {
  Radiation radiation;
  // Held by value, so that it keeps the old time when the setter moves the clock on.
  const Quillmar::RefinableObjClock before = radiation.GetClockWavelength();
  radiation.SetWavelength("Mo", 0.5f);
  EXPECT_EQ(radiation.GetWavelengthType(), 1);
  EXPECT_NEAR(radiation.GetXRayTubeDeltaLambda(), 0.00429f, 1e-6f);
  // The second line weighs 0.5 against 1 for the first, so the mean lies 0.5 / 1.5 = 1/3 of the
  // way to it: 0.7093 + 0.00143 = 0.71073.
  EXPECT_NEAR(radiation.GetWavelength()(0), 0.7093f + 0.00429f / 3, 1e-6f);
  EXPECT_FLOAT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), 0.5f);
  EXPECT_TRUE(radiation.GetClockWavelength() > before);
  EXPECT_EQ(Listing(radiation), "Radiation: X-Ray,Wavelength= tube: Mo, Alpha1/Alpha2= 0.5\n");

  radiation.SetWavelength("Cu", 0.5f);
  EXPECT_NEAR(radiation.GetWavelength()(0), 1.541837f, 1e-6f);
}

TEST(Radiation, ALineNameInAnyCaseIsMonochromaticAndKeepsTheRatio) {
  for (const char* name : {"CuA1", "cua1", "CUA1"}) {
    Radiation radiation;
    // The tube call leaves 0.3 behind; the 0.7 given with the line name must then be ignored,
    // since a single line has no second one to weigh.
    radiation.SetWavelength("Mo", 0.3f);
    radiation.SetWavelength(name, 0.7f);
    EXPECT_EQ(radiation.GetWavelengthType(), 0) << name;
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 1.54056f) << name;
    EXPECT_FLOAT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), 0.3f) << name;
  }
}

TEST(Radiation, ANamedSourceMeansUnpolarisedXRays) {
  Radiation radiation;
  radiation.SetRadiationType(0);
  // Set after the switch to neutrons, because that switch resets the rate to 0 and the test would
  // otherwise start from the value it expects.
  radiation.GetLinearPolarRate() = 0.8f;
  radiation.SetWavelength("FeA2");
  EXPECT_EQ(radiation.GetRadiationType(), 1);
  EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), 0);
}

TEST(Radiation, NeutronsAreNeverPolarised) {
  Radiation radiation;
  const Quillmar::RefinableObjClock before = radiation.GetClockRadiation();
  radiation.GetLinearPolarRate() = 0.8f;
  // Selecting X-rays keeps the rate, which shows that the reset below comes from choosing neutrons
  // and not from the setter as such.
  radiation.SetRadiationType(1);
  EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), 0.8f);
  radiation.SetRadiationType(0);
  EXPECT_FLOAT_EQ(radiation.GetLinearPolarRate(), 0);
  EXPECT_TRUE(radiation.GetClockRadiation() > before);
  EXPECT_EQ(Listing(radiation), "Radiation: Neutron,Wavelength= monochromatic: 1\n");
}

TEST(Radiation, ANumberKeepsTheTubeData) {
  Radiation radiation;
  radiation.SetWavelength("Cu", 0.5f);
  const float delta = radiation.GetXRayTubeDeltaLambda();
  radiation.SetWavelength(1.2f);
  // The numeric overload replaces the wavelength alone: the spectrum is still a tube, with the
  // line distance and ratio of Cu beside a mean of 1.2.
  EXPECT_EQ(radiation.GetWavelengthType(), 1);
  EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 1.2f);
  EXPECT_FLOAT_EQ(radiation.GetXRayTubeDeltaLambda(), delta);
  EXPECT_FLOAT_EQ(radiation.GetXRayTubeAlpha2Alpha1Ratio(), 0.5f);
}

TEST(Radiation, AnUnknownNameIsRefusedAndChangesNothing) {
  for (const char* name : {"Xx", "Q", "CuB1", ""}) {
    Radiation radiation;
    radiation.SetRadiationType(0);
    // Neutrons and 0.9 differ from the defaults, so a setter that reset the beam before refusing
    // the name would be noticed.
    radiation.SetWavelength(0.9f);
    const Quillmar::RefinableObjClock before = radiation.GetClockWavelength();
    testing::internal::CaptureStdout();
    EXPECT_THROW(radiation.SetWavelength(name, 0.5f), QuillmarException) << name;
    EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string("\"") + name + "\""), std::string::npos);
    EXPECT_EQ(radiation.GetRadiationType(), 0);
    EXPECT_EQ(radiation.GetWavelengthType(), 0);
    EXPECT_FLOAT_EQ(radiation.GetWavelength()(0), 0.9f);
    EXPECT_EQ(radiation.GetXRayTubeName(), "");
    EXPECT_FALSE(radiation.GetClockWavelength() > before);
  }
}

TEST(Radiation, ACopyHasTheSameBeamButNoParameterOrOption) {
  Radiation original;
  original.SetWavelength("Ag", 0.4f);
  original.GetLinearPolarRate() = 0.25f;
  const Radiation& radiation = original;
  const Radiation copy(radiation);
  EXPECT_EQ(copy.GetRadiationType(), 1);
  EXPECT_EQ(copy.GetWavelengthType(), 1);
  EXPECT_FLOAT_EQ(copy.GetWavelength()(0), radiation.GetWavelength()(0));
  EXPECT_EQ(copy.GetXRayTubeName(), "Ag");
  EXPECT_FLOAT_EQ(copy.GetXRayTubeDeltaLambda(), radiation.GetXRayTubeDeltaLambda());
  EXPECT_FLOAT_EQ(copy.GetXRayTubeAlpha2Alpha1Ratio(), 0.4f);
  EXPECT_FLOAT_EQ(copy.GetLinearPolarRate(), 0.25f);
  // The original registers one parameter and two options when constructed; a copy carries the beam
  // values without them.
  EXPECT_EQ(copy.GetNbPar(), 0);
  EXPECT_EQ(copy.GetNbOption(), 0);
  // The copy's clock is later even though the wavelength is equal.
  EXPECT_TRUE(copy.GetClockWavelength() > radiation.GetClockWavelength());
}

}  // namespace
