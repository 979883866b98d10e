#ifndef QUILLMAR_DIFFRACTION_POWDERPATTERNFILES_H
#define QUILLMAR_DIFFRACTION_POWDERPATTERNFILES_H

#include <string>

#include "diffraction/ObservedWeights.h"
#include "numeric/CrystVector.h"

namespace Quillmar {

// Readers of observed powder patterns and of background points. Each reads the
// whole file into temporaries and returns a record only when every part of the
// file was read right; anything else (a file that cannot be opened, ends early,
// holds text among its numbers, or describes an impossible grid) raises
// QuillmarException naming the file, so the pattern that called the reader
// stays as it was. Files give 2theta in degrees; the records hold radians.

// An observed pattern on a regular grid: point i lies at twoThetaMin + i * step.
struct ObservedPowderData {
  float twoThetaMin = 0;  // radians
  float step = 0;         // radians
  CrystVector<float> obs;
  CrystVector<float> sigma;
};

// User background points, in strictly increasing 2theta.
struct BackgroundPoints {
  CrystVector<float> twoTheta;  // radians
  CrystVector<float> intensity;
};

// No file may declare or hold more points than this: a corrupt header must not
// make a reader claim the machine's memory.
constexpr long kMaxPowderPatternPoints = 10000000;

// Free-format Fullprof file: blank and '!'/'#' comment lines, then
// "2theta-min step 2theta-max" (rest of that line ignored), then the intensities.
// Sigma is sqrt(|obs|).
ObservedPowderData ReadPowderPatternFullprof(const std::string& fileName);
// PSI DMC/HRPT: two title lines, "2theta-min step 2theta-max" (rest ignored),
// the intensities, then their sigmas; anything after the sigmas is ignored.
ObservedPowderData ReadPowderPatternPSI_DMC(const std::string& fileName);
// ILL D1A/D2B: three title lines, the point count (rest ignored),
// "2theta-min step" (rest ignored, it often carries 2theta-max), the
// intensities, then their sigmas.
ObservedPowderData ReadPowderPatternILL_D1AD2B(const std::string& fileName);
// Xdd: a title line, "2theta-min step 2theta-max", three ignored numbers, the
// intensities. Sigma is sqrt(|obs|).
ObservedPowderData ReadPowderPatternXdd(const std::string& fileName);
// Sietronics CPI: a title line, "2theta-min 2theta-max step", words up to and
// including "SCANDATA", the intensities. Sigma is sqrt(|obs|).
ObservedPowderData ReadPowderPatternSietronicsCPI(const std::string& fileName);
// Columns "2theta obs sigma" after nbSkip lines; a line holds whole points
// (blank lines are passed over). The points must lie on a regular grid (each
// within half a step of it), in increasing 2theta.
ObservedPowderData ReadPowderPattern2ThetaObsSigma(const std::string& fileName, long nbSkip);
// Columns "2theta obs" after nbSkip lines, on a regular grid as above.
// Sigma is sqrt(|obs|).
ObservedPowderData ReadPowderPattern2ThetaObs(const std::string& fileName, long nbSkip);
// Pairs "2theta intensity", whole pairs on a line; lines starting with '!' or
// '#' are comments. At least two points, in increasing 2theta, none at the
// same 2theta.
BackgroundPoints ReadBackgroundPoints(const std::string& fileName);

}  // namespace Quillmar

#endif
