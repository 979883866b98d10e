/*
 * Checks the powder pattern readers, the background point reader and the helpers that turn
 * intensities into sigmas and weights. Inputs are either real data files, compared with known
 * counts, grids and end values, or small texts that a test writes to disk and reads back at once.
 * Readers return angles in radians, so expected degrees are compared after conversion. Refusals go
 * through a table of readers paired with their message prefixes, and the complete message is
 * compared, so wording, line number and point number are all part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "diffraction/PowderPatternFiles.h"
#include "refinable/QuillmarException.h"
#include "tests/support/FailureMessage.h"
#include "tests/support/TestPaths.h"

using namespace Quillmar;

namespace {

// Degrees in one radian. It is a double, so converting a float angle for comparison adds no float
// rounding of its own.
constexpr double kRadToDeg = 57.29577951308232;

using PatternReader = std::function<ObservedPowderData(const std::string&)>;

// One reader with the prefix of its messages.
struct NamedReader {
  // Serves only to name the reader in a failure trace; it is no part of an expected message.
  const char* label;
  PatternReader read;
  // Must match the start of the thrown message character for character. The spacing round the
  // colon differs between readers, so it can't be built from a common pattern.
  const char* context;
};

const NamedReader kFullprof{"Fullprof", ReadPowderPatternFullprof, "PowderPattern::ImportPowderPatternFullprof() : "};
const NamedReader kPSI{"PSI_DMC", ReadPowderPatternPSI_DMC, "PowderPattern::ImportPowderPatternPSI_DMC() : "};
const NamedReader kILL{"ILL_D1AD2B", ReadPowderPatternILL_D1AD2B, "PowderPattern::ImportPowderPatternILL_D1AD2B() : "};
const NamedReader kXdd{"Xdd", ReadPowderPatternXdd, "PowderPattern::ImportPowderPatternXdd() : "};
const NamedReader kCPI{"SietronicsCPI", ReadPowderPatternSietronicsCPI,
                       "PowderPattern::ImportPowderPatternSietronicsCPI() : "};
const NamedReader kObsSigma{"2ThetaObsSigma",
                            [](const std::string& f) { return ReadPowderPattern2ThetaObsSigma(f, 0); },
                            "PowderPattern::ImportPowderPattern2ThetaObsSigma():"};
const NamedReader kObs{"2ThetaObs", [](const std::string& f) { return ReadPowderPattern2ThetaObs(f, 0); },
                       "PowderPattern::ImportPowderPattern2ThetaObs():"};
// The background reader returns other data; its failures are what is compared.
const NamedReader kBackground{"Background",
                              [](const std::string& f) {
                                // Only an exception gets out of here: an accepted file yields an
                                // empty ObservedPowderData. This entry therefore suits tests of
                                // refusals, not tests of values.
                                ReadBackgroundPoints(f);
                                return ObservedPowderData();
                              },
                              "PowderPatternBackground::ImportUserBackground() : "};

// Returns the name so that the call can stand directly as a reader's argument. The file goes to
// the working directory and replaces one of the same name, so tests that may run at the same time
// need different names.
std::string WriteFile(const std::string& name, const std::string& text) {
  // Binary mode keeps "\r\n" and "\n" as written on every platform, which the line end tests
  // depend on. The temporary stream is closed at the end of this statement, so the text is on disk
  // before a reader opens the file.
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

// Rebuilds the last angle from the minimum and the step, as 10 + 2 * 0.02 = 10.04 for three
// points. An empty pattern would give one step before the minimum, so callers assert the count
// first.
double LastTwoThetaDegrees(const ObservedPowderData& data) {
  // The cast makes the product a double; otherwise the index times a float step would be rounded
  // again and blur the comparison.
  return (data.twoThetaMin + (data.obs.GetSize() - 1) * static_cast<double>(data.step)) * kRadToDeg;
}

// Writes nb numbers, ten to a line, so data spans many lines as in real files. An increment of 0
// repeats one value, which gives constant sigmas. std::to_string keeps six decimals, so smaller
// increments would vanish.
std::string Numbers(const long nb, const double first, const double increment) {
  std::string text;
  for (long i = 0; i < nb; ++i) text += std::to_string(first + i * increment) + ((i % 10 == 9) ? "\n" : " ");
  return text + "\n";
}

// ---------------------------------------------------------------- real files

struct RealPattern {
  // Labels the trace only; the name that is really opened is the one inside the read lambda, so a
  // row has to change both.
  const char* file;
  std::function<ObservedPowderData()> read;
  long nbPoints;
  double firstTwoTheta, lastTwoTheta;  // degrees
  // Last sigmas tell the two kinds of format apart: readers without a sigma column are expected to
  // give the root of the absolute intensity, the others the number in the file.
  float firstObs, lastObs, firstSigma, lastSigma;
};

TEST(PowderPatternFiles, RealFilesReadWithTheirCountGridAndEndValues) {
  const auto file = [](const char* name) { return RealDataFile(name); };
  // The lambdas hold the local helper by reference, so the rows can be used only while this test
  // runs.
  const std::vector<RealPattern> cases = {
      {"cfml_pbsox.dat", [&] { return ReadPowderPatternFullprof(file("cfml_pbsox.dat")); }, 6001, 10.0, 160.0, 179, 368,
       std::sqrt(179.f), std::sqrt(368.f)},
      // blank and '!'/'#' lines come before its header
      {"cfml_ceo2.dat", [&] { return ReadPowderPatternFullprof(file("cfml_ceo2.dat")); }, 4721, 25.0, 143.0, 32, 33,
       std::sqrt(32.f), std::sqrt(33.f)},
      // text follows the sigmas
      {"xylib_PSI_DMC.dat", [&] { return ReadPowderPatternPSI_DMC(file("xylib_PSI_DMC.dat")); }, 3200, 2.948, 162.898,
       7444, 8561, 81.5f, 89.7f},
      // its grid line also holds 2theta-max, which must not become an intensity
      {"xylib_D1A5.dat", [&] { return ReadPowderPatternILL_D1AD2B(file("xylib_D1A5.dat")); }, 1680, -10.0, 157.9, 0.8f,
       155.1f, 0.58f, 7.35f},
      // 3.01 to 3.73 by 0.02: the division falls just short of 36
      {"sietronics_scan.cpi", [&] { return ReadPowderPatternSietronicsCPI(file("sietronics_scan.cpi")); }, 37, 3.01,
       3.73, 60.0f, -6.9509804f, std::sqrt(60.f), std::sqrt(6.9509804f)},
      // one '#' title line, skipped as the file's one header line
      {"edl_examples_old_D1A_ILL.xye",
       [&] { return ReadPowderPattern2ThetaObsSigma(file("edl_examples_old_D1A_ILL.xye"), 1); }, 2201, 10.0, 120.0, 220,
       312, 14.8324f, 7.2111f},
      // CRLF line ends and a last, blank line
      {"g2tut_Magnetic-III_Ba6Co6.xye",
       [&] { return ReadPowderPattern2ThetaObs(file("g2tut_Magnetic-III_Ba6Co6.xye"), 0); }, 3120, 4.0, 159.95, 90, 74,
       std::sqrt(90.f), std::sqrt(74.f)},
  };
  for (const RealPattern& c : cases) {
    SCOPED_TRACE(c.file);
    const ObservedPowderData data = c.read();
    // An assertion rather than an expectation: it leaves the test before the end values are
    // indexed in an array of another size. The rows after a wrong count are then not run.
    ASSERT_EQ(data.obs.GetSize(), c.nbPoints);
    ASSERT_EQ(data.sigma.GetSize(), c.nbPoints);
    EXPECT_NEAR(data.twoThetaMin * kRadToDeg, c.firstTwoTheta, 1e-4);
    // An error in the step grows with the index: over 6000 steps, 2e-7 degrees too much per step
    // already moves the last point by 1.2e-3 and fails.
    EXPECT_NEAR(LastTwoThetaDegrees(data), c.lastTwoTheta, 1e-3);
    EXPECT_FLOAT_EQ(data.obs(0), c.firstObs);
    EXPECT_FLOAT_EQ(data.obs(c.nbPoints - 1), c.lastObs);
    EXPECT_FLOAT_EQ(data.sigma(0), c.firstSigma);
    EXPECT_FLOAT_EQ(data.sigma(c.nbPoints - 1), c.lastSigma);
  }
}

TEST(PowderPatternFiles, RealFilesKeepEveryPointInPlace) {
  // Second values of each block: a shift by one number would show here.
  const ObservedPowderData d1a = ReadPowderPatternILL_D1AD2B(RealDataFile("xylib_D1A5.dat"));
  EXPECT_FLOAT_EQ(d1a.obs(1), 0.3f);
  EXPECT_FLOAT_EQ(d1a.sigma(1), 0.30f);
  // Consistent with the end values: 1680 points from -10 to 157.9 degrees are 1679 intervals, and
  // 167.9 / 1679 = 0.1.
  EXPECT_NEAR(d1a.step * kRadToDeg, 0.1, 1e-6);
  const ObservedPowderData psi = ReadPowderPatternPSI_DMC(RealDataFile("xylib_PSI_DMC.dat"));
  EXPECT_FLOAT_EQ(psi.obs(1), 7639);
  EXPECT_FLOAT_EQ(psi.sigma(1), 82.5f);
  const ObservedPowderData xye = ReadPowderPattern2ThetaObsSigma(RealDataFile("edl_examples_old_D1A_ILL.xye"), 1);
  EXPECT_FLOAT_EQ(xye.obs(1), 214);
  EXPECT_FLOAT_EQ(xye.sigma(1), 14.6287f);
  // 2201 points over 110 degrees have 2200 intervals of 0.05. Dividing by the number of points
  // instead would give 0.049977, an error of 2e-5 that the tolerance rejects.
  EXPECT_NEAR(xye.step * kRadToDeg, 0.05, 1e-6);
}

TEST(PowderPatternFiles, RealBackgroundFileSkipsCommentsAndCrlf) {
  const BackgroundPoints points = ReadBackgroundPoints(RealDataFile("winplotr_Al2O3_background.bgr"));
  // Both arrays are checked before element 61 is read from each, and a comment line taken for a
  // point would change the count.
  ASSERT_EQ(points.twoTheta.GetSize(), 62);
  ASSERT_EQ(points.intensity.GetSize(), 62);
  EXPECT_NEAR(points.twoTheta(0) * kRadToDeg, 6.94937, 1e-4);
  EXPECT_NEAR(points.twoTheta(61) * kRadToDeg, 166.91411, 1e-4);
  EXPECT_FLOAT_EQ(points.intensity(0), 142.45491f);
  EXPECT_FLOAT_EQ(points.intensity(61), 251.24081f);
}

TEST(PowderPatternFiles, UnskippedHeaderLineOfARealColumnFileIsRefused) {
  const std::string name = RealDataFile("edl_examples_old_D1A_ILL.xye");
  EXPECT_EQ(FailureMessage([&] { ReadPowderPattern2ThetaObsSigma(name, 0); }),
            std::string(kObsSigma.context) + "Error reading file " + name +
                ", line 1: found \"#\" instead of the 2theta of point 1");
}

// ---------------------------------------------------------------- own files

TEST(PowderPatternFiles, HeaderPointCountsAbsorbRoundingOfTheDivision) {
  // 10 to 100 by 0.02: trunc(4500 + 1.001) = 4501 points
  const ObservedPowderData fullprof =
      ReadPowderPatternFullprof(WriteFile("tenToHundred.dat", "10.0 0.02 100.0 title\n" + Numbers(4501, 1, 1)));
  ASSERT_EQ(fullprof.obs.GetSize(), 4501);
  EXPECT_NEAR(LastTwoThetaDegrees(fullprof), 100.0, 1e-3);
  // The intensities count up from 1, so the last one equals the number of points: 4501 shows that
  // none was dropped or shifted. By the same rule sigma(3) is the root of 4.
  EXPECT_FLOAT_EQ(fullprof.obs(4500), 4501);
  EXPECT_FLOAT_EQ(fullprof.sigma(3), 2);

  // trunc(10.001 / 0.05) + 1 = 201 points, then as many sigmas
  const ObservedPowderData psi = ReadPowderPatternPSI_DMC(
      WriteFile("psi.dat", "title\nsecond title\n10.0 0.05 20.0 x\n" + Numbers(201, 1, 1) + Numbers(201, 0.5, 0)));
  ASSERT_EQ(psi.obs.GetSize(), 201);
  // With one point too few, the value 201 would become the first sigma instead of the last
  // intensity.
  EXPECT_FLOAT_EQ(psi.obs(200), 201);
  EXPECT_FLOAT_EQ(psi.sigma(200), 0.5f);

  // (2.3 - 2.0) / 0.1 is just below 3: without the tolerance the last point is lost
  const ObservedPowderData xdd =
      ReadPowderPatternXdd(WriteFile("short.xdd", "title line\n2.0 0.1 2.3 7 8 9\n4 9 16 25\n"));
  ASSERT_EQ(xdd.obs.GetSize(), 4);
  // The 7 8 9 that end the header line are read and ignored. Taken as data they would push 4 into
  // this place instead of 25.
  EXPECT_FLOAT_EQ(xdd.obs(3), 25);
  EXPECT_FLOAT_EQ(xdd.sigma(3), 5);
  const ObservedPowderData cpi = ReadPowderPatternSietronicsCPI(
      WriteFile("short.cpi", "SIETRONICS\r\n2.0\r\n2.3\r\n0.1\r\nCu\r\nSCANDATA\r\n1\r\n2\r\n4\r\n-9"));
  // This header gives minimum, maximum and step in that order, one to a line, and lines such as
  // "Cu" are passed over until SCANDATA. The file also has CRLF line ends and none after the last
  // number, which must still be counted.
  ASSERT_EQ(cpi.obs.GetSize(), 4);
  EXPECT_FLOAT_EQ(cpi.obs(3), -9);
  EXPECT_FLOAT_EQ(cpi.sigma(3), 3);  // sqrt of the absolute value
}

// The number of points comes from the first number of the fourth line, so no maximum is needed to
// size the pattern; what follows that number is ignored.
TEST(PowderPatternFiles, IllGridLineMayHoldOnlyMinimumAndStep) {
  const ObservedPowderData data = ReadPowderPatternILL_D1AD2B(
      WriteFile("short.ill", "title\nident\ntitle again\n  3  -1.0 100.0\n  10.0  0.5\n1 2 3\n0.1 0.2 0.3\n"));
  ASSERT_EQ(data.obs.GetSize(), 3);
  EXPECT_NEAR(data.twoThetaMin * kRadToDeg, 10.0, 1e-5);
  EXPECT_NEAR(data.step * kRadToDeg, 0.5, 1e-6);
  // A reader that insisted on a maximum after the step would swallow this 1 from the next line and
  // start the intensities at 2.
  EXPECT_FLOAT_EQ(data.obs(0), 1);
  EXPECT_FLOAT_EQ(data.sigma(2), 0.3f);
}

TEST(PowderPatternFiles, ColumnFileWithoutFinalLineBreakCountsItsLastLine) {
  const ObservedPowderData data =
      ReadPowderPattern2ThetaObs(WriteFile("three.xy", "10.00 100\n10.02 121\n10.04 144"), 0);
  ASSERT_EQ(data.obs.GetSize(), 3);
  // Column files state no step; it follows from the end points, here (10.04 - 10.00) / 2 = 0.02
  // for three points.
  EXPECT_NEAR(data.step * kRadToDeg, 0.02, 1e-6);
  EXPECT_FLOAT_EQ(data.obs(2), 144);
  EXPECT_FLOAT_EQ(data.sigma(2), 12);
  // Lines skipped before the data may hold anything.
  const ObservedPowderData skipped =
      ReadPowderPattern2ThetaObsSigma(WriteFile("skip.xye", "title 1 2 3\nanother\n10.00 100 5\n10.02 121 6\n"), 2);
  // The first skipped line holds three numbers, as many as a point has, yet must not count as one.
  ASSERT_EQ(skipped.obs.GetSize(), 2);
  EXPECT_FLOAT_EQ(skipped.sigma(1), 6);
}

// A line is accepted when its numbers form whole points: four numbers are two points here, while
// three or five are refused among the bad files. The blank line between the points adds nothing.
TEST(PowderPatternFiles, ColumnLinesMayHoldSeveralWholePoints) {
  const ObservedPowderData data =
      ReadPowderPattern2ThetaObs(WriteFile("pairs.xy", "10.00 100 10.02 121\n\n10.04 144\n"), 0);
  ASSERT_EQ(data.obs.GetSize(), 3);
  EXPECT_FLOAT_EQ(data.obs(1), 121);
  EXPECT_FLOAT_EQ(data.obs(2), 144);
}

// A line cut at some buffer length would leave its remainder to be read as the next line, shifting
// the header. The grid line has long trailing text too: 1 to 2 by 1 gives two points, so 1 2 are
// intensities and 3 4 sigmas.
TEST(PowderPatternFiles, VeryLongHeaderLinesAreReadWhole) {
  const std::string longTitle(5000, 'x');
  const ObservedPowderData data = ReadPowderPatternPSI_DMC(
      WriteFile("long.psi", longTitle + "\n" + longTitle + "\n1 1 2 " + longTitle + "\n1 2 3 4\n"));
  ASSERT_EQ(data.obs.GetSize(), 2);
  EXPECT_FLOAT_EQ(data.obs(1), 2);
  EXPECT_FLOAT_EQ(data.sigma(1), 4);
}

// Comment lines may be indented and may stand between points, and blank lines and CRLF are
// accepted. A comment needs its own line, though: text after the numbers of a point is among the
// refused files.
TEST(PowderPatternFiles, BackgroundPointsInRadiansWithCommentsAnywhere) {
  const BackgroundPoints points =
      ReadBackgroundPoints(WriteFile("bg.bgr", "# title\n10 100\n  ! a note\n20 200\r\n\n30 150\n"));
  ASSERT_EQ(points.twoTheta.GetSize(), 3);
  EXPECT_FLOAT_EQ(points.twoTheta(1), static_cast<float>(20 / kRadToDeg));
  EXPECT_FLOAT_EQ(points.intensity(2), 150);
}

// ---------------------------------------------------------------- weights

TEST(PowderPatternFiles, WeightsFloorSigmaAtTheGivenFractionOfTheLargest) {
  // The largest sigma, 100, sets the floor at 0.001 * 100 = 0.1. The weights are 1 / sigma
  // squared: 1 / 0.01 = 100 for the floored zero, 1 / 4 and 1 / 10000 for the others.
  CrystVector<float> sigma(3);
  sigma(0) = 0;
  sigma(1) = 2;
  sigma(2) = 100;
  const CrystVector<float> weight = WeightsFromSigma(sigma, 0.001f);
  ASSERT_EQ(weight.GetSize(), 3);
  EXPECT_FLOAT_EQ(weight(0), 100);  // floored at 0.1
  EXPECT_FLOAT_EQ(weight(1), 0.25f);
  EXPECT_FLOAT_EQ(weight(2), 0.0001f);

  // With every sigma at 0 the floor is 0 as well and can't help, so all points get the same weight
  // of 1.
  sigma = 0.0f;
  const CrystVector<float> allZero = WeightsFromSigma(sigma, 0.001f);
  for (long i = 0; i < 3; ++i) EXPECT_EQ(allZero(i), 1.0f);

  // An empty input has no largest sigma to take a floor from and must simply give an empty result.
  EXPECT_EQ(WeightsFromSigma(CrystVector<float>(), 0.001f).GetSize(), 0);
}

TEST(PowderPatternFiles, WeightsStayFiniteForSigmasNearTheSmallestFloats) {
  // Sigmas in units that make them tiny: the floor and its square underflow in
  // float, and the largest float is the largest weight a point can get.
  for (const float largest : {1e-19f, 1e-30f, 1e-40f, 1e-45f}) {
    // For 1e-19 the floor is 1e-22 and its square 1e-44, whose inverse exceeds the largest float,
    // about 3.4e38. From 1e-30 down the squares themselves become 0 in float, and dividing by them
    // would give infinity.
    SCOPED_TRACE(largest);
    CrystVector<float> sigma(3);
    sigma(0) = 0;
    sigma(1) = largest / 2;
    sigma(2) = largest;
    const CrystVector<float> weight = WeightsFromSigma(sigma, 0.001f);
    for (const float w : weight) EXPECT_TRUE(std::isfinite(w) && w > 0) << w;
    // Not strictly less: once both weights reach the largest float they are equal, as for 1e-30.
    // Only the order must hold, a larger sigma never weighing more.
    EXPECT_LE(weight(2), weight(1));
  }
  CrystVector<float> sigma(2);
  sigma(0) = 1e-20f;
  sigma(1) = 1;
  EXPECT_FLOAT_EQ(WeightsFromSigma(sigma, 0.001f)(0), 1e6f) << "floored at 0.001 of the largest";
  // A single variance of 0 gives the largest float, whereas a whole pattern of zero sigmas gives
  // weights of 1.
  EXPECT_EQ(WeightFromVariance(0), FLT_MAX);
  EXPECT_FLOAT_EQ(WeightFromVariance(4), 0.25f);
}

// The absolute value lets intensities below zero, which real scans contain, have a sigma instead
// of a NaN. An intensity of 0 keeps sigma 0; the floor in WeightsFromSigma is what later bounds
// its weight.
TEST(PowderPatternFiles, SigmaIsTheRootOfTheAbsoluteObservedValue) {
  CrystVector<float> obs(3);
  obs(0) = 16;
  obs(1) = -9;
  obs(2) = 0;
  const CrystVector<float> sigma = SigmaFromObs(obs);
  EXPECT_FLOAT_EQ(sigma(0), 4);
  EXPECT_FLOAT_EQ(sigma(1), 3);
  EXPECT_FLOAT_EQ(sigma(2), 0);
}

// ---------------------------------------------------------------- refusals

TEST(PowderPatternFiles, MissingFileIsRefusedByEveryReader) {
  // No test may write a file of this name, since all eight readers rely on its absence.
  for (const NamedReader& reader : {kFullprof, kPSI, kILL, kXdd, kCPI, kObsSigma, kObs, kBackground}) {
    SCOPED_TRACE(reader.label);
    EXPECT_EQ(FailureMessage([&] { reader.read("no-such-file.dat"); }),
              std::string(reader.context) + "Error opening file for input:no-such-file.dat");
  }
}

struct BadFile {
  const char* label;
  // Refers to one of the constants above, which outlive the table. A NamedReader built inside a
  // row would be destroyed before the loop reads it.
  const NamedReader& reader;
  std::string text;
  // Includes its own separator, usually ", line N"; the empty file has no line to name and starts
  // with ": ".
  std::string failure;  // what follows "Error reading file <name>"
};

// Where a file ends too early, the line named is the last one. Header faults are found before any
// data is needed: 0 to 180 by 0.00001 would be 18 million points and is refused with no data
// present.
TEST(PowderPatternFiles, BadFilesAreRefusedNamingFileLineAndFault) {
  // The grid of a column file is judged from its end points: 10 to 10.2 in four points gives steps
  // of 0.0667, so point 2 belongs at 10.0667. Its 10.02 is 0.0467 away, more than half a step
  // (0.0333). A step of 1e-44 degrees is 1.7e-46 radians, below the smallest float, hence 0. Near
  // 1e30 degrees, adding 0.1 no longer changes the value.
  const std::vector<BadFile> cases = {
      // header formats
      {"truncated", kFullprof, "10 1 20\n1 2 3\n", ", line 2: the file ends before intensity 4 of 11"},
      {"text among numbers", kFullprof, "10 1 12\n1 abc 3\n", ", line 2: found \"abc\" instead of intensity 2 of 3"},
      {"not a finite number", kFullprof, "10 1 12\n1 nan 3\n", ", line 2: found \"nan\" instead of intensity 2 of 3"},
      {"beyond a float", kFullprof, "10 1 12\n1 1e40 3\n", ", line 2: found \"1e40\" instead of intensity 2 of 3"},
      {"only comments", kFullprof, "! nothing\n# here\n\n",
       ", line 3: the file ends before the minimum 2theta of the header"},
      {"comment after header", kFullprof, "10 1 11\n! no\n1 2\n", ", line 2: found \"!\" instead of intensity 1 of 2"},
      {"step 0", kFullprof, "10 0 20\n", ", line 1: the step 0 is not above 0"},
      {"negative step", kFullprof, "10 -0.1 20\n", ", line 1: the step -0.1 is not above 0"},
      {"max below min", kFullprof, "20 1 10\n", ", line 1: the maximum 2theta 10 is not above the minimum 20"},
      {"max equal min", kFullprof, "20 1 20\n", ", line 1: the maximum 2theta 20 is not above the minimum 20"},
      {"too many points", kFullprof, "0 0.00001 180\n", ", line 1: the header gives more than ten million points"},
      {"title lines missing", kPSI, "only one title line\n",
       ", line 1: the file ends within its first 2 lines, which are skipped"},
      {"sigmas truncated", kPSI, "t\nt\n10 1 12\n1 2 3\n4 5\n", ", line 5: the file ends before sigma 3 of 3"},
      {"too many points", kPSI, "t\nt\n0 0.00001 180\n", ", line 3: the header gives more than ten million points"},
      {"max below min", kPSI, "t\nt\n20 1 10\n", ", line 3: the maximum 2theta 10 is not above the minimum 20"},
      {"no points", kILL, "t\nt\nt\n0\n10 0.1\n", ", line 4: the number of points 0 is not above 0"},
      {"count not whole", kILL, "t\nt\nt\n2.5\n10 0.1\n", ", line 4: the number of points 2.5 is not a whole number"},
      {"too many points", kILL, "t\nt\nt\n20000000\n10 0.1\n",
       ", line 4: the file declares more than ten million points"},
      {"count is text", kILL, "t\nt\nt\nD1A\n10 0.1\n", ", line 4: found \"D1A\" instead of the number of points"},
      {"step 0", kILL, "t\nt\nt\n2 x\n10 0 10\n", ", line 5: the step 0 is not above 0"},
      {"step rounds to 0 in float radians", kILL, "t\nt\nt\n2\n10 1e-44\n1 2\n1 2\n",
       ", line 5: the step 1e-44 is too small for a grid from 10 degrees"},
      {"grid too far from 0 to index", kILL, "t\nt\nt\n2\n1e30 0.1\n1 2\n1 2\n",
       ", line 5: the step 0.1 is too small for a grid from 1e+30 degrees"},
      {"step too small to index the grid", kFullprof, "0 1e-20 1e-16\n",
       ", line 1: the step 1e-20 is too small for a grid from 0 degrees"},
      {"sigmas truncated", kILL, "t\nt\nt\n2\n10 0.1\n1 2\n3\n", ", line 7: the file ends before sigma 2 of 2"},
      {"step 0", kXdd, "t\n10 0 20 1 2 3\n", ", line 2: the step 0 is not above 0"},
      {"truncated", kXdd, "t\n10 1 12 1 2 3\n5 6\n", ", line 3: the file ends before intensity 3 of 3"},
      {"ignored numbers missing", kXdd, "t\n10 1 12 1 x", ", line 2: found \"x\" instead of the header number 5"},
      {"no SCANDATA", kCPI, "t\n10\n12\n1\nCu\n1\n2\n3\n",
       ", line 8: the file ends without the word \"SCANDATA\" that starts the data"},
      {"max below min", kCPI, "t\n12\n10\n1\nSCANDATA\n1\n",
       ", line 5: the maximum 2theta 10 is not above the minimum 12"},
      {"truncated", kCPI, "t\n10\n12\n1\nSCANDATA\n1\n2\n", ", line 7: the file ends before intensity 3 of 3"},
      // column formats
      {"off the grid", kObs, "10 1\n10.02 1\n10.04 1\n10.2 1\n",
       ", line 2: the 2theta of point 2 (10.02) is more than half a step from the regular grid, where it would be "
       "10.0667"},
      {"third column read by the two-column reader", kObs, "10 1 5\n10.05 1 5\n10.1 1 5\n10.15 1 5\n",
       ", line 1: 3 numbers where a point has 2"},
      {"four columns read as two points a line", kObs, "10 1 5 6\n10.05 1 5 6\n10.1 1 5 6\n",
       ", line 1: the 2theta of point 2 (5) is below the one before it (10)"},
      {"wavelength line before the columns", kObsSigma, "1.5406\n10 1 1\n10.02 1 1\n10.04 1 1\n",
       ", line 1: 1 number where a point has 3"},
      {"a number missing inside the data", kObsSigma, "10 1 1\n10.02 1\n10.04 1 1\n10.06 1 1\n",
       ", line 2: 2 numbers where a point has 3"},
      {"two pairs and a half", kObs, "10 1 10.02 2 10.04\n10.06 4\n", ", line 1: 5 numbers where a point has 2"},
      {"step rounds to 0 in float radians", kObs, "1e-44 1\n2e-44 1\n",
       ", line 2: the step 1e-44 is too small for a grid from 1e-44 degrees"},
      {"intensity beyond a float", kObs, "10 1\n10.02 1e39\n",
       ", line 2: found \"1e39\" instead of the intensity of point 2"},
      {"decreasing", kObsSigma, "10 1 1\n10.02 1 1\n10.01 1 1\n",
       ", line 3: the 2theta of point 3 (10.01) is below the one before it (10.02)"},
      {"same 2theta", kObsSigma, "10 1 1\n10.02 1 1\n10.02 1 1\n",
       ", line 3: point 3 is at the same 2theta as the one before it (10.02)"},
      {"one point", kObsSigma, "10 1 1\n", ", line 1: 1 point(s) read, at least two are needed"},
      {"empty", kObs, "", ": 0 point(s) read, at least two are needed"},
      {"text among numbers", kObsSigma, "10 1 1\n10.02 x 1\n10.04 1 1\n",
       ", line 2: found \"x\" instead of the intensity of point 2"},
      {"trailing text", kObs, "10 1\n10.02 1\nEND\n", ", line 3: found \"END\" instead of the 2theta of point 3"},
      {"last sigma missing", kObsSigma, "10 1 1\n10.02 1 1\n10.04 1\n", ", line 3: 2 numbers where a point has 3"},
      // background points
      {"same 2theta", kBackground, "! t\n10 1\n20 2\n20 3\n",
       ", line 4: point 3 is at the same 2theta as the one before it (20)"},
      {"decreasing", kBackground, "20 1\n10 2\n",
       ", line 2: the 2theta of point 2 (10) is below the one before it (20)"},
      {"one point", kBackground, "! t\n10 1\n", ", line 2: 1 point(s) read, at least two are needed"},
      {"last intensity missing", kBackground, "10 1\n20 2\n30\n", ", line 3: 1 number where a point has 2"},
      {"intensity on the next line", kBackground, "10 1\n20\n2\n30 3\n", ", line 2: 1 number where a point has 2"},
      {"text", kBackground, "10 1\n20 2 ! note\n", ", line 2: found \"!\" instead of the 2theta of point 3"},
  };
  for (const BadFile& c : cases) {
    // Labels such as "step 0" and "truncated" recur for several readers, so the trace needs both
    // names to identify a row.
    const std::string trace = std::string(c.reader.label) + ": " + c.label;
    SCOPED_TRACE(trace);
    // Each row overwrites the same file, which works because it is read before the next row is
    // written.
    const std::string name = WriteFile("bad.txt", c.text);
    EXPECT_EQ(FailureMessage([&] { c.reader.read(name); }),
              std::string(c.reader.context) + "Error reading file " + name + c.failure);
  }
}

// Running out of lines while skipping has its own message with the number asked for, distinct from
// the one for a file with too few points. The line named is the last that exists, 2, not 5.
TEST(PowderPatternFiles, ColumnFileShorterThanItsSkippedLinesIsRefused) {
  const std::string name = WriteFile("two.xy", "10 1\n10.02 2\n");
  EXPECT_EQ(FailureMessage([&] { ReadPowderPattern2ThetaObs(name, 5); }),
            std::string(kObs.context) + "Error reading file " + name +
                ", line 2: the file ends within its first 5 lines, which are skipped");
}

}  // namespace
