#include "diffraction/PowderPatternFiles.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <string_view>
#include <utility>
#include <vector>

#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

bool IsBlank(const char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A free-format number as Fortran and C programs write them ("7444.", ".5",
// "+1.2E+03"); the whole token must be the number, and it must fit a float.
bool ParseFloatToken(std::string_view token, double& value) {
  if (token.size() > 1 && token.front() == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
  const char* const end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

// Numbers in messages, as short as they were likely written in the file.
std::string ShortNumber(const double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

// Walks a text file token by token (runs of non-blank characters), reading each
// line whole whatever its length, and keeps the line number for messages. Every
// failure is reported through Fail, which names the reader, the file and the line.
class PatternFileScanner {
 public:
  // context: the reader's own prefix, e.g. "PowderPattern::ImportPowderPatternXdd() : ".
  PatternFileScanner(const std::string& fileName, std::string context)
      : mFileName(fileName), mContext(std::move(context)) {
    mFile.imbue(std::locale::classic());
    mFile.open(fileName);
    if (!mFile.is_open()) throw QuillmarException(mContext + "Error opening file for input:" + fileName);
  }

  // While set, lines whose first non-blank character is '!' or '#' are skipped.
  void SetSkipCommentLines(const bool skip) { mSkipCommentLines = skip; }

  void SkipRestOfLine() { mPosition = mLine.size(); }

  // Skips the rest of the current line, then nbLines whole lines.
  void SkipLines(const long nbLines) {
    SkipRestOfLine();
    for (long i = 0; i < nbLines; ++i) {
      if (!ReadLine()) Fail("the file ends within its first " + std::to_string(nbLines) + " lines, which are skipped");
      SkipRestOfLine();
    }
  }

  // The next token, or false at the end of the file.
  bool NextToken(std::string_view& token) {
    for (;;) {
      while (mPosition < mLine.size() && IsBlank(mLine[mPosition])) ++mPosition;
      if (mPosition < mLine.size()) break;
      if (!ReadLine()) return false;
    }
    const std::size_t start = mPosition;
    while (mPosition < mLine.size() && !IsBlank(mLine[mPosition])) ++mPosition;
    token = std::string_view(mLine).substr(start, mPosition - start);
    return true;
  }

  // describe() names the number in a message, e.g. "intensity 12 of 4501"; it
  // is called only on failure, so long lists of values build no text.
  template <class Describe>
  double ReadNumberFor(const Describe& describe) {
    std::string_view token;
    if (!NextToken(token)) Fail("the file ends before " + describe());
    return NumberFromToken(token, describe);
  }
  double ReadNumber(const std::string& what) {
    return ReadNumberFor([&] { return what; });
  }

  template <class Describe>
  double NumberFromToken(const std::string_view token, const Describe& describe) const {
    double value = 0;
    if (!ParseFloatToken(token, value)) {
      constexpr std::size_t kShownLength = 40;
      Fail("found \"" + std::string(token.substr(0, kShownLength)) + "\" instead of " + describe());
    }
    return value;
  }

  // A count written as a whole number, between 1 and the largest pattern.
  long ReadPointCount() {
    const double count = ReadNumber("the number of points");
    if (count != std::trunc(count)) Fail("the number of points " + ShortNumber(count) + " is not a whole number");
    if (count < 1) Fail("the number of points " + ShortNumber(count) + " is not above 0");
    if (count > kMaxPowderPatternPoints) Fail("the file declares more than ten million points");
    return static_cast<long>(count);
  }

  // Reads exactly nb numbers; what names them in messages, e.g. "intensity".
  CrystVector<float> ReadValues(const long nb, const char* what) {
    CrystVector<float> values(nb);
    for (long i = 0; i < nb; ++i) {
      values(i) = static_cast<float>(
          ReadNumberFor([&] { return std::string(what) + " " + std::to_string(i + 1) + " of " + std::to_string(nb); }));
    }
    return values;
  }

  long LineNumber() const { return mLineNumber; }

  [[noreturn]] void Fail(const std::string& what) const { FailAtLine(mLineNumber, what); }
  [[noreturn]] void FailAtLine(const long line, const std::string& what) const {
    const std::string where = line > 0 ? ", line " + std::to_string(line) : std::string();
    throw QuillmarException(mContext + "Error reading file " + mFileName + where + ": " + what);
  }

 private:
  bool IsCommentLine() const {
    const std::size_t first = mLine.find_first_not_of(" \t\r\v\f");
    return first != std::string::npos && (mLine[first] == '!' || mLine[first] == '#');
  }

  bool ReadLine() {
    do {
      if (!std::getline(mFile, mLine)) {
        mLine.clear();
        mPosition = 0;
        return false;
      }
      ++mLineNumber;
      mPosition = 0;
    } while (mSkipCommentLines && IsCommentLine());
    return true;
  }

  std::ifstream mFile;
  const std::string mFileName;
  const std::string mContext;
  std::string mLine;
  std::size_t mPosition = 0;
  long mLineNumber = 0;
  bool mSkipCommentLines = false;
};

void CheckStep(const PatternFileScanner& scanner, const double step) {
  if (!(step > 0)) scanner.Fail("the step " + ShortNumber(step) + " is not above 0");
}

void CheckHeaderRange(const PatternFileScanner& scanner, const double min, const double step, const double max) {
  CheckStep(scanner, step);
  if (!(max > min))
    scanner.Fail("the maximum 2theta " + ShortNumber(max) + " is not above the minimum " + ShortNumber(min));
}

// count is the header's point count before truncation.
long CheckedPointCount(const PatternFileScanner& scanner, const double count) {
  if (!(count <= kMaxPowderPatternPoints)) scanner.Fail("the header gives more than ten million points");
  return static_cast<long>(count);
}

// trunc((max - min) / step + 1.001): the 0.001 keeps the last point when the
// division falls just short of a whole number, as it does for most headers.
long PointCountFromRange(const PatternFileScanner& scanner, const double min, const double step, const double max) {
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
ObservedPowderData ReadIntensitiesThenSigmas(PatternFileScanner& scanner, const long nb, const double minDegrees,
                                             const double stepDegrees) {
  CrystVector<float> obs = scanner.ReadValues(nb, "intensity");
  CrystVector<float> sigma = scanner.ReadValues(nb, "sigma");
  return MakeObservedData(minDegrees, stepDegrees, std::move(obs), std::move(sigma));
}

struct HeaderRange {
  double min, step, max;  // degrees
};

// "2theta-min step 2theta-max", the most common header.
HeaderRange ReadMinStepMax(PatternFileScanner& scanner) {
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

// Reads "2theta obs [sigma]" groups until the end of the file; a group cut
// short by the end of the file or by text is an error, not the end of the data.
ColumnPoints ReadColumnPoints(PatternFileScanner& scanner, const bool withSigma) {
  ColumnPoints points;
  std::string_view token;
  while (scanner.NextToken(token)) {
    const std::size_t index = points.twoTheta.size();
    if (static_cast<long>(index) >= kMaxPowderPatternPoints)
      scanner.Fail("the file holds more than ten million points");
    const auto ofThisPoint = [index](const char* quantity) {
      return [index, quantity] { return std::string(quantity) + " of " + PointName(index); };
    };
    points.twoTheta.push_back(scanner.NumberFromToken(token, ofThisPoint("the 2theta")));
    points.line.push_back(scanner.LineNumber());
    points.obs.push_back(static_cast<float>(scanner.ReadNumberFor(ofThisPoint("the intensity"))));
    if (withSigma) points.sigma.push_back(static_cast<float>(scanner.ReadNumberFor(ofThisPoint("the sigma"))));
  }
  return points;
}

// Two points at least, 2theta increasing: what a grid or an interpolation needs.
void CheckIncreasingPoints(const PatternFileScanner& scanner, const ColumnPoints& points) {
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
ObservedPowderData PatternFromColumns(const PatternFileScanner& scanner, ColumnPoints&& points) {
  CheckIncreasingPoints(scanner, points);
  const std::size_t nb = points.twoTheta.size();
  const double min = points.twoTheta.front();
  const double step = (points.twoTheta.back() - min) / static_cast<double>(nb - 1);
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
  PatternFileScanner scanner(fileName, context);
  scanner.SkipLines(std::max(nbSkip, 0L));
  return PatternFromColumns(scanner, ReadColumnPoints(scanner, withSigma));
}

}  // namespace

ObservedPowderData ReadPowderPatternFullprof(const std::string& fileName) {
  PatternFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternFullprof() : ");
  scanner.SetSkipCommentLines(true);
  const auto [min, step, max] = ReadMinStepMax(scanner);
  scanner.SetSkipCommentLines(false);  // once the header starts, only numbers may follow
  scanner.SkipRestOfLine();
  const long nb = PointCountFromRange(scanner, min, step, max);
  return WithSigmaFromObs(min, step, scanner.ReadValues(nb, "intensity"));
}

ObservedPowderData ReadPowderPatternPSI_DMC(const std::string& fileName) {
  PatternFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternPSI_DMC() : ");
  scanner.SkipLines(2);
  const auto [min, step, max] = ReadMinStepMax(scanner);
  scanner.SkipRestOfLine();
  CheckHeaderRange(scanner, min, step, max);
  const long nb = CheckedPointCount(scanner, std::trunc((max - min + 0.001) / step) + 1);
  return ReadIntensitiesThenSigmas(scanner, nb, min, step);
}

ObservedPowderData ReadPowderPatternILL_D1AD2B(const std::string& fileName) {
  PatternFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternILL_D1AD2B() : ");
  scanner.SkipLines(3);
  const long nb = scanner.ReadPointCount();
  scanner.SkipRestOfLine();
  const double min = scanner.ReadNumber("the minimum 2theta");
  const double step = scanner.ReadNumber("the step");
  scanner.SkipRestOfLine();  // real files carry 2theta-max here
  CheckStep(scanner, step);
  return ReadIntensitiesThenSigmas(scanner, nb, min, step);
}

ObservedPowderData ReadPowderPatternXdd(const std::string& fileName) {
  PatternFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternXdd() : ");
  scanner.SkipLines(1);
  const auto [min, step, max] = ReadMinStepMax(scanner);
  for (int i = 0; i < 3; ++i) scanner.ReadNumber("the header number " + std::to_string(i + 4));
  const long nb = PointCountFromRange(scanner, min, step, max);
  return WithSigmaFromObs(min, step, scanner.ReadValues(nb, "intensity"));
}

ObservedPowderData ReadPowderPatternSietronicsCPI(const std::string& fileName) {
  PatternFileScanner scanner(fileName, "PowderPattern::ImportPowderPatternSietronicsCPI() : ");
  scanner.SkipLines(1);
  const double min = scanner.ReadNumber("the minimum 2theta of the header");
  const double max = scanner.ReadNumber("the maximum 2theta of the header");
  const double step = scanner.ReadNumber("the step of the header");
  std::string_view word;
  do {
    if (!scanner.NextToken(word)) scanner.Fail("the file ends without the word \"SCANDATA\" that starts the data");
  } while (word != "SCANDATA");
  const long nb = PointCountFromRange(scanner, min, step, max);
  return WithSigmaFromObs(min, step, scanner.ReadValues(nb, "intensity"));
}

ObservedPowderData ReadPowderPattern2ThetaObsSigma(const std::string& fileName, const long nbSkip) {
  return ReadColumnPattern(fileName, nbSkip, true, "PowderPattern::ImportPowderPattern2ThetaObsSigma():");
}

ObservedPowderData ReadPowderPattern2ThetaObs(const std::string& fileName, const long nbSkip) {
  return ReadColumnPattern(fileName, nbSkip, false, "PowderPattern::ImportPowderPattern2ThetaObs():");
}

BackgroundPoints ReadBackgroundPoints(const std::string& fileName) {
  PatternFileScanner scanner(fileName, "PowderPatternBackground::ImportUserBackground() : ");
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

CrystVector<float> SigmaFromObs(const CrystVector<float>& obs) {
  CrystVector<float> sigma(obs.GetSize());
  for (long i = 0; i < obs.GetSize(); ++i) sigma(i) = std::sqrt(std::fabs(obs(i)));
  return sigma;
}

CrystVector<float> WeightsFromSigma(const CrystVector<float>& sigma, const float minRelativeSigma) {
  CrystVector<float> weight(sigma.GetSize());
  float largest = 0;
  for (const float s : sigma) largest = std::max(largest, std::fabs(s));
  if (largest == 0) {
    weight = 1.0f;
    return weight;
  }
  const float floor = minRelativeSigma * largest;
  for (long i = 0; i < sigma.GetSize(); ++i) {
    const float s = std::max(std::fabs(sigma(i)), floor);
    weight(i) = 1.0f / (s * s);
  }
  return weight;
}

}  // namespace Quillmar
