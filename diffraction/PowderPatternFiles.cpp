#include "diffraction/PowderPatternFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "diffraction/NumberFileScanner.h"

namespace Quillmar {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// A count written as a whole number, between 1 and the largest pattern.
long ReadPointCount(NumberFileScanner& scanner) {
  const double count = scanner.ReadNumber("the number of points");
  if (count != std::trunc(count)) scanner.Fail("the number of points " + ShortNumber(count) + " is not a whole number");
  if (count < 1) scanner.Fail("the number of points " + ShortNumber(count) + " is not above 0");
  if (count > kMaxPowderPatternPoints) scanner.Fail("the file declares more than ten million points");
  return static_cast<long>(count);
}

// Reads exactly nb numbers; what names them in messages, e.g. "intensity".
CrystVector<float> ReadValues(NumberFileScanner& scanner, const long nb, const char* what) {
  CrystVector<float> values(nb);
  for (long i = 0; i < nb; ++i) {
    values(i) = static_cast<float>(scanner.ReadNumberFor(
        [&] { return std::string(what) + " " + std::to_string(i + 1) + " of " + std::to_string(nb); }));
  }
  return values;
}

// The grid is kept in float radians, and a 2theta becomes a point index by
// (2theta - first) / step in float, cast to long. A step that is above 0 in
// degrees can round to 0 there, and a tiny step or a grid far from 0 can put
// the index of a reflection's 2theta (at most two turns from 0) beyond what a
// long holds: the stored values must keep every such index well inside it.
constexpr double kLargestIndex = 0.5 * static_cast<double>(std::numeric_limits<long>::max());
constexpr double kTwoTurns = 4 * M_PI;

void CheckGrid(const NumberFileScanner& scanner, const double minDegrees, const double stepDegrees) {
  if (!(stepDegrees > 0)) scanner.Fail("the step " + ShortNumber(stepDegrees) + " is not above 0");
  const double min = static_cast<float>(minDegrees * kDegToRad);
  const double step = static_cast<float>(stepDegrees * kDegToRad);
  if (!((std::fabs(min) + kTwoTurns) / step <= kLargestIndex)) {
    scanner.Fail("the step " + ShortNumber(stepDegrees) + " is too small for a grid from " +
                 ShortNumber(minDegrees) + " degrees");
  }
}

void CheckHeaderRange(const NumberFileScanner& scanner, const double min, const double step, const double max) {
  CheckGrid(scanner, min, step);
  if (!(max > min))
    scanner.Fail("the maximum 2theta " + ShortNumber(max) + " is not above the minimum " + ShortNumber(min));
}

// count is the header's point count before truncation.
long CheckedPointCount(const NumberFileScanner& scanner, const double count) {
  if (!(count <= kMaxPowderPatternPoints)) scanner.Fail("the header gives more than ten million points");
  return static_cast<long>(count);
}

// trunc((max - min) / step + 1.001): the 0.001 keeps the last point when the
// division falls just short of a whole number, as it does for most headers.
long PointCountFromRange(const NumberFileScanner& scanner, const double min, const double step, const double max) {
  CheckHeaderRange(scanner, min, step, max);
  return CheckedPointCount(scanner, (max - min) / step + 1.001);
}

ObservedPowderData MakeObservedData(const double minDegrees, const double stepDegrees, CrystVector<float>&& obs,
                                    CrystVector<float>&& sigma) {
  ObservedPowderData data;
  data.twoThetaMin = static_cast<float>(minDegrees * kDegToRad);
  data.step = static_cast<float>(stepDegrees * kDegToRad);
  data.obs = std::move(obs);
  data.sigma = std::move(sigma);
  return data;
}

ObservedPowderData WithSigmaFromObs(const double minDegrees, const double stepDegrees, CrystVector<float>&& obs) {
  CrystVector<float> sigma = SigmaFromObs(obs);
  return MakeObservedData(minDegrees, stepDegrees, std::move(obs), std::move(sigma));
}

// n intensities, then their n sigmas, as the neutron instruments write them.
ObservedPowderData ReadIntensitiesThenSigmas(NumberFileScanner& scanner, const long nb, const double minDegrees,
                                             const double stepDegrees) {
  CrystVector<float> obs = ReadValues(scanner, nb, "intensity");
  CrystVector<float> sigma = ReadValues(scanner, nb, "sigma");
  return MakeObservedData(minDegrees, stepDegrees, std::move(obs), std::move(sigma));
}

struct HeaderRange {
  double min, step, max;  // degrees
};

// "2theta-min step 2theta-max", the most common header.
HeaderRange ReadMinStepMax(NumberFileScanner& scanner) {
  const double min = scanner.ReadNumber("the minimum 2theta of the header");
  const double step = scanner.ReadNumber("the step of the header");
  const double max = scanner.ReadNumber("the maximum 2theta of the header");
  return {min, step, max};
}

// Points read from a column file, before they are checked against a grid.
struct ColumnPoints {
  std::vector<double> twoTheta;  // degrees
  std::vector<float> obs, sigma;
  std::vector<long> line;  // where each point starts, for messages
};

std::string PointName(const std::size_t index) { return "point " + std::to_string(index + 1); }

// Reads lines of "2theta obs [sigma]" points until the end of the file; text,
// or a line that holds part of a point, is an error, not the end of the data.
ColumnPoints ReadColumnPoints(NumberFileScanner& scanner, const bool withSigma) {
  static constexpr const char* kQuantities[] = {"the 2theta", "the intensity", "the sigma"};
  const std::size_t pointSize = withSigma ? 3 : 2;
  ColumnPoints points;
  std::vector<double> numbers;
  const auto describe = [&](const std::size_t i) {
    return std::string(kQuantities[i % pointSize]) + " of " + PointName(points.twoTheta.size() + i / pointSize);
  };
  while (scanner.ReadRecordLine(numbers, pointSize, "point", describe)) {
    if (static_cast<long>(points.twoTheta.size() + numbers.size() / pointSize) > kMaxPowderPatternPoints)
      scanner.Fail("the file holds more than ten million points");
    for (std::size_t first = 0; first < numbers.size(); first += pointSize) {
      points.twoTheta.push_back(numbers[first]);
      points.line.push_back(scanner.LineNumber());
      points.obs.push_back(static_cast<float>(numbers[first + 1]));
      if (withSigma) points.sigma.push_back(static_cast<float>(numbers[first + 2]));
    }
  }
  return points;
}

// Two points at least, 2theta increasing: what a grid or an interpolation needs.
void CheckIncreasingPoints(const NumberFileScanner& scanner, const ColumnPoints& points) {
  const std::size_t nb = points.twoTheta.size();
  if (nb < 2) scanner.Fail(std::to_string(nb) + " point(s) read, at least two are needed");
  for (std::size_t i = 1; i < nb; ++i) {
    const double previous = points.twoTheta[i - 1], current = points.twoTheta[i];
    if (current == previous) {
      scanner.FailAtLine(points.line[i],
                         PointName(i) + " is at the same 2theta as the one before it (" + ShortNumber(current) + ")");
    }
    if (current < previous) {
      scanner.FailAtLine(points.line[i], "the 2theta of " + PointName(i) + " (" + ShortNumber(current) +
                                             ") is below the one before it (" + ShortNumber(previous) + ")");
    }
  }
}

// A pattern is held on a regular grid from the first to the last 2theta; a point
// more than half a step off that grid means the file is not what it was taken
// for (an unskipped header line, an irregular scan, a third column read as 2theta).
ObservedPowderData PatternFromColumns(const NumberFileScanner& scanner, ColumnPoints&& points) {
  CheckIncreasingPoints(scanner, points);
  const std::size_t nb = points.twoTheta.size();
  const double min = points.twoTheta.front();
  const double step = (points.twoTheta.back() - min) / static_cast<double>(nb - 1);
  CheckGrid(scanner, min, step);
  for (std::size_t i = 0; i < nb; ++i) {
    const double onGrid = min + static_cast<double>(i) * step;
    if (std::fabs(points.twoTheta[i] - onGrid) > 0.5 * step) {
      scanner.FailAtLine(points.line[i], "the 2theta of " + PointName(i) + " (" + ShortNumber(points.twoTheta[i]) +
                                             ") is more than half a step from the regular grid, where it would be " +
                                             ShortNumber(onGrid));
    }
  }
  CrystVector<float> obs(static_cast<long>(nb));
  std::copy(points.obs.begin(), points.obs.end(), obs.begin());
  if (points.sigma.empty()) return WithSigmaFromObs(min, step, std::move(obs));
  CrystVector<float> sigma(static_cast<long>(nb));
  std::copy(points.sigma.begin(), points.sigma.end(), sigma.begin());
  return MakeObservedData(min, step, std::move(obs), std::move(sigma));
}

ObservedPowderData ReadColumnPattern(const std::string& fileName, const long nbSkip, const bool withSigma,
                                     const char* context) {
  NumberFileScanner scanner(fileName, context);
  scanner.SkipLines(std::max(nbSkip, 0L));
  return PatternFromColumns(scanner, ReadColumnPoints(scanner, withSigma));
}

}  // namespace

ObservedPowderData ReadPowderPatternFullprof(const std::string& fileName) {
  NumberFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternFullprof() : ");
  scanner.SetSkipCommentLines(true);
  const auto [min, step, max] = ReadMinStepMax(scanner);
  scanner.SetSkipCommentLines(false);  // once the header starts, only numbers may follow
  scanner.SkipRestOfLine();
  const long nb = PointCountFromRange(scanner, min, step, max);
  return WithSigmaFromObs(min, step, ReadValues(scanner, nb, "intensity"));
}

ObservedPowderData ReadPowderPatternPSI_DMC(const std::string& fileName) {
  NumberFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternPSI_DMC() : ");
  scanner.SkipLines(2);
  const auto [min, step, max] = ReadMinStepMax(scanner);
  scanner.SkipRestOfLine();
  CheckHeaderRange(scanner, min, step, max);
  const long nb = CheckedPointCount(scanner, std::trunc((max - min + 0.001) / step) + 1);
  return ReadIntensitiesThenSigmas(scanner, nb, min, step);
}

ObservedPowderData ReadPowderPatternILL_D1AD2B(const std::string& fileName) {
  NumberFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternILL_D1AD2B() : ");
  scanner.SkipLines(3);
  const long nb = ReadPointCount(scanner);
  scanner.SkipRestOfLine();
  const double min = scanner.ReadNumber("the minimum 2theta");
  const double step = scanner.ReadNumber("the step");
  scanner.SkipRestOfLine();  // real files carry 2theta-max here
  CheckGrid(scanner, min, step);
  return ReadIntensitiesThenSigmas(scanner, nb, min, step);
}

ObservedPowderData ReadPowderPatternXdd(const std::string& fileName) {
  NumberFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternXdd() : ");
  scanner.SkipLines(1);
  const auto [min, step, max] = ReadMinStepMax(scanner);
  for (int i = 0; i < 3; ++i) scanner.ReadNumber("the header number " + std::to_string(i + 4));
  const long nb = PointCountFromRange(scanner, min, step, max);
  return WithSigmaFromObs(min, step, ReadValues(scanner, nb, "intensity"));
}

ObservedPowderData ReadPowderPatternSietronicsCPI(const std::string& fileName) {
  NumberFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternSietronicsCPI() : ");
  scanner.SkipLines(1);
  const double min = scanner.ReadNumber("the minimum 2theta of the header");
  const double max = scanner.ReadNumber("the maximum 2theta of the header");
  const double step = scanner.ReadNumber("the step of the header");
  std::string_view word;
  do {
    if (!scanner.NextToken(word)) scanner.Fail("the file ends without the word \"SCANDATA\" that starts the data");
  } while (word != "SCANDATA");
  const long nb = PointCountFromRange(scanner, min, step, max);
  return WithSigmaFromObs(min, step, ReadValues(scanner, nb, "intensity"));
}

ObservedPowderData ReadPowderPattern2ThetaObsSigma(const std::string& fileName, const long nbSkip) {
  return ReadColumnPattern(fileName, nbSkip, true, "PowderPattern::ImportPowderPattern2ThetaObsSigma():");
}

ObservedPowderData ReadPowderPattern2ThetaObs(const std::string& fileName, const long nbSkip) {
  return ReadColumnPattern(fileName, nbSkip, false, "PowderPattern::ImportPowderPattern2ThetaObs():");
}

BackgroundPoints ReadBackgroundPoints(const std::string& fileName) {
  NumberFileScanner scanner(fileName, "PowderPatternBackground::ImportUserBackground() : ");
  scanner.SetSkipCommentLines(true);
  const ColumnPoints points = ReadColumnPoints(scanner, false);
  CheckIncreasingPoints(scanner, points);
  const long nb = static_cast<long>(points.twoTheta.size());
  BackgroundPoints background;
  background.twoTheta.Resize(nb);
  background.intensity.Resize(nb);
  for (long i = 0; i < nb; ++i) {
    background.twoTheta(i) = static_cast<float>(points.twoTheta[i] * kDegToRad);
    background.intensity(i) = points.obs[i];
  }
  return background;
}

}  // namespace Quillmar
