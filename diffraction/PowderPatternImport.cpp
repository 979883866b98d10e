// Observed data of a powder pattern: the file imports, the simulated grid's
// observed values, the sigma and weight rules, and the text table.
#include <cstdio>
#include <iostream>

#include "diffraction/PowderPattern.h"
#include "numeric/FormatVertVector.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// Sigmas below this fraction of the largest are floored when weighing.
constexpr float kMinRelativeSigma = 0.001f;

// The first n values of v, zero-padded when v is shorter: every column of the
// table has one length even before any observed data exists.
CrystVector<float> Column(const CrystVector<float>& v, const long n) {
  CrystVector<float> column(n);
  // The min bounds the copy at both ends: a v longer than n is cut to its first n values, and an
  // empty v copies nothing.
  std::copy(v.begin(), v.begin() + std::min(n, v.GetSize()), column.begin());
  return column;
}

}  // namespace

void PowderPattern::SendGridMessage(const char* what) const {
  const double first = m2ThetaMin * kRadToDeg;
  // Point i lies at min + i * step, so the last angle uses the count less one: 2001 points from 10
  // degrees in steps of 0.05 end at 10 + 2000 * 0.05 = 110. The count becomes a double before the
  // subtraction, so zero points give one step below the first angle and not a wrapped integer.
  const double last = (m2ThetaMin + (static_cast<double>(mNbPoint) - 1) * m2ThetaStep) * kRadToDeg;
  char message[200];
  std::snprintf(message, sizeof message, "%s powder pattern: %d points, 2theta=%7.3f -> %7.3f, step=%6.3f", what,
                static_cast<int>(mNbPoint), first, last, m2ThetaStep * kRadToDeg);
  UserMessageHook(message);
}

// Shared last step of the file imports. The reader has finished before this is entered, so an
// exception from it leaves the old pattern whole. The message goes last because it reports the
// grid from the members.
void PowderPattern::CommitObservedData(ObservedPowderData&& data) {
  // Must come before the call below, which moves data.sigma away.
  CrystVector<float> weight = WeightsFromSigma(data.sigma, kMinRelativeSigma);
  ReplaceObservedData(data.twoThetaMin, data.step, std::move(data.obs), std::move(data.sigma), std::move(weight));
  SendGridMessage("Imported");
}

void PowderPattern::ReplaceObservedData(float twoThetaMin, float step, CrystVector<float>&& obs,
                                        CrystVector<float>&& sigma, CrystVector<float>&& weight) {
  // The size is taken before obs is moved from, as it sets both the length of the calculated
  // pattern and the point count of the grid.
  const long nb = obs.GetSize();
  mPowderPatternObs = std::move(obs);
  mPowderPatternObsSigma = std::move(sigma);
  mPowderPatternWeight = std::move(weight);
  mPowderPatternCalc.Resize(nb);
  mPowderPatternCalc = 0.0f;
  SetPowderPatternPar(twoThetaMin, step, nb);
  // The observed sums of the integration intervals must be rebuilt even when
  // the new grid happens to equal the old one.
  mClockIntegratedFactorsPrep.Reset();
}

void PowderPattern::ImportPowderPatternFullprof(const std::string& fileName) {
  CommitObservedData(ReadPowderPatternFullprof(fileName));
}

void PowderPattern::ImportPowderPatternPSI_DMC(const std::string& fileName) {
  CommitObservedData(ReadPowderPatternPSI_DMC(fileName));
}

void PowderPattern::ImportPowderPatternILL_D1AD2B(const std::string& fileName) {
  CommitObservedData(ReadPowderPatternILL_D1AD2B(fileName));
}

void PowderPattern::ImportPowderPatternXdd(const std::string& fileName) {
  CommitObservedData(ReadPowderPatternXdd(fileName));
}

void PowderPattern::ImportPowderPatternSietronicsCPI(const std::string& fileName) {
  CommitObservedData(ReadPowderPatternSietronicsCPI(fileName));
}

// A negative nbSkip skips no line: the reader raises it to 0.
void PowderPattern::ImportPowderPattern2ThetaObsSigma(const std::string& fileName, const long nbSkip) {
  CommitObservedData(ReadPowderPattern2ThetaObsSigma(fileName, nbSkip));
}

void PowderPattern::ImportPowderPattern2ThetaObs(const std::string& fileName, const long nbSkip) {
  CommitObservedData(ReadPowderPattern2ThetaObs(fileName, nbSkip));
}

void PowderPattern::SetPowderPatternObs(const CrystVector<float>& obs) {
  // Checked before any member changes, so a vector of the wrong length leaves the pattern as it
  // was. Unlike an import, this keeps the grid, which must therefore be set first.
  if (obs.GetSize() != static_cast<long>(mNbPoint)) {
    std::cout << "PowderPattern::SetPowderPatternObs(): " << obs.GetSize() << " values for " << mNbPoint
              << " points" << std::endl;
    throw QuillmarException(
        "PowderPattern::SetPowderPatternObs(vect): The supplied vector of observed intensities does not have the "
        "expected number of points!");
  }
  mPowderPatternObs = obs;
  // Order matters: the sigmas come from the new intensities, then the weights from those sigmas.
  SetSigmaToSqrtIobs();
  SetWeightToInvSigma2(kMinRelativeSigma);
  // PrepareIntegratedRfactor keeps the observed sum of each interval and compares only the clocks
  // of limits, used points, regions and corrections. New intensities move none of these, so
  // without the reset the old sums would stay in use.
  mClockIntegratedFactorsPrep.Reset();
  SendGridMessage("Changed");
}

// Overwrites sigmas read from a file and leaves the weights alone; call SetWeightToInvSigma2
// afterwards to bring them in line.
void PowderPattern::SetSigmaToSqrtIobs() { mPowderPatternObsSigma = SigmaFromObs(mPowderPatternObs); }

// Changes the point weights only: the interval weights are built from the sigmas with a floor of
// their own.
void PowderPattern::SetWeightToInvSigma2(const float minRelativeSigma) {
  mPowderPatternWeight = WeightsFromSigma(mPowderPatternObsSigma, minRelativeSigma);
}

void PowderPattern::PrintObsCalcData(std::ostream& os) const {
  // Brings the calculated column up to date before it is copied.
  CalcPowderPattern();
  const long nb = static_cast<long>(mNbPoint);
  CrystVector<float> twoTheta(nb);
  for (long i = 0; i < nb; ++i) twoTheta(i) = (m2ThetaMin + i * m2ThetaStep) * 57.29578f;
  const CrystVector<float> obs = Column(mPowderPatternObs, nb);
  const CrystVector<float> sigma = Column(mPowderPatternObsSigma, nb);
  const CrystVector<float> calc = Column(mPowderPatternCalc, nb);
  const CrystVector<float> weight = Column(mPowderPatternWeight, nb);
  os << "PowderPattern : " << GetName() << std::endl;
  os << "      2Theta      Obs          Sigma        Calc        Weight" << std::endl;
  os << FormatVertVector<float>(twoTheta, obs, sigma, calc, weight, 12, 4);
}

}  // namespace Quillmar
