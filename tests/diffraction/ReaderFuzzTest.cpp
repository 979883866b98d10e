// Damaged copies of real files (cut short, characters changed, numbers put in
// or taken out): every reader either takes the file, with finite weights that
// are not negative, or refuses it with QuillmarException; nothing else may
// come out of it (another exception, a crash, an infinite weight).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SingleCrystalFixtures.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternFiles.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"
#include "tests/support/TestPaths.h"

using namespace Quillmar;

namespace {

std::string ReadWhole(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first nbLines lines of text, with only the first nbColumns blank-separated
// columns of each.
std::string FirstColumns(const std::string& text, const long nbLines, const int nbColumns) {
  std::istringstream lines(text);
  std::string line, result;
  for (long i = 0; i < nbLines && std::getline(lines, line); ++i) {
    std::istringstream words(line);
    std::string word;
    for (int c = 0; c < nbColumns && words >> word; ++c) result += (c == 0 ? "" : " ") + word;
    result += '\n';
  }
  return result;
}

std::size_t RandomBelow(const std::size_t n) {
  const std::size_t draw = static_cast<std::size_t>(QuillmarRand()) * (QUILLMAR_RAND_MAX + 1) + QuillmarRand();
  return n == 0 ? 0 : draw % n;
}

// One to three damages of the kinds a transfer, an editor or another program
// does to a file, with the numbers that break weights and grids among them.
std::string Damaged(std::string text) {
  static const char kCharacters[] = " \n0-.e9x+";
  static const char* const kInserted[] = {" 1e-30 ", " 1e-44 ", " 1e39 ", " 0 ", "\n", " -1 ", " nan ", " 1e20 "};
  const std::size_t nbDamages = 1 + RandomBelow(3);
  for (std::size_t d = 0; d < nbDamages && !text.empty(); ++d) {
    const std::size_t at = RandomBelow(text.size());
    switch (RandomBelow(4)) {
      case 0:
        text.resize(at);
        break;
      case 1:
        text[at] = kCharacters[RandomBelow(sizeof kCharacters - 1)];
        break;
      case 2:
        text.insert(at, kInserted[RandomBelow(std::size(kInserted))]);
        break;
      default:
        text.erase(at, 1 + RandomBelow(20));
    }
  }
  return text;
}

void ExpectUsableWeights(const CrystVector<float>& weight) {
  for (const float w : weight) ASSERT_TRUE(std::isfinite(w) && w >= 0) << w;
}

struct FuzzedReader {
  const char* label;
  std::string original;
  // Reads the file and checks what it stored; may raise QuillmarException.
  std::function<void(const std::string&)> readAndCheck;
};

void ExpectEachDamagedCopyReadOrRefused(const FuzzedReader& reader, const int nbCopies) {
  SCOPED_TRACE(reader.label);
  int nbRead = 0;
  for (int copy = 0; copy < nbCopies; ++copy) {
    const std::string text = Damaged(reader.original);
    std::ofstream("damaged.txt", std::ios::binary) << text;
    testing::internal::CaptureStdout();
    try {
      reader.readAndCheck("damaged.txt");
      ++nbRead;
    } catch (const QuillmarException&) {
    } catch (...) {
      ADD_FAILURE() << "copy " << copy << ": an exception other than QuillmarException";
    }
    testing::internal::GetCapturedStdout();
    if (testing::Test::HasFailure()) {
      std::ofstream("failed-copy.txt", std::ios::binary) << text;
      return;
    }
  }
  // Some damages leave a readable file (a changed digit): those must read.
  EXPECT_GT(nbRead, 0);
}

void CheckPattern(const PowderPattern& pattern) {
  ASSERT_GT(pattern.GetNbPoint(), 0u);
  ASSERT_TRUE(pattern.Get2ThetaStep() > 0 && std::isfinite(pattern.Get2ThetaStep()));
  ASSERT_EQ(pattern.GetPowderPatternWeight().GetSize(), static_cast<long>(pattern.GetNbPoint()));
  ExpectUsableWeights(pattern.GetPowderPatternWeight());
}

FuzzedReader PowderReader(const char* label, const std::string& original,
                          const std::function<void(PowderPattern&, const std::string&)>& import) {
  return {label, original, [import](const std::string& name) {
            PowderPattern pattern;
            import(pattern, name);
            CheckPattern(pattern);
          }};
}

TEST(ReaderFuzz, DamagedPowderFilesAreReadOrRefused) {
  QuillmarSeedRandom(11);
  const std::vector<FuzzedReader> readers = {
      PowderReader("Fullprof", ReadWhole(RealDataFile("cfml_ceo2.dat")),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }),
      PowderReader("PSI_DMC", ReadWhole(RealDataFile("xylib_PSI_DMC.dat")),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }),
      PowderReader("ILL_D1AD2B", ReadWhole(RealDataFile("xylib_D1A5.dat")),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); }),
      PowderReader("SietronicsCPI", ReadWhole(RealDataFile("sietronics_scan.cpi")),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }),
      PowderReader("Xdd", "title\n10.0 0.5 14.0 1 2 3\n4 9 16 25 36\n49 64 81 100\n",
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }),
      PowderReader("2ThetaObsSigma", FirstColumns(ReadWhole(RealDataFile("edl_examples_old_D1A_ILL.xye")), 300, 3),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 1); }),
      PowderReader("2ThetaObs", ReadWhole(RealDataFile("g2tut_Magnetic-III_Ba6Co6.xye")).substr(0, 6000),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); }),
      {"Background", ReadWhole(RealDataFile("winplotr_Al2O3_background.bgr")),
       [](const std::string& f) {
         const BackgroundPoints points = ReadBackgroundPoints(f);
         ASSERT_GE(points.twoTheta.GetSize(), 2);
         for (const float x : points.twoTheta) ASSERT_TRUE(std::isfinite(x));
       }},
  };
  for (const FuzzedReader& reader : readers) ExpectEachDamagedCopyReadOrRefused(reader, 60);
}

TEST(ReaderFuzz, DamagedReflectionFilesAreReadOrRefused) {
  QuillmarSeedRandom(12);
  auto crystal = fixture::MakeCrystal(7.7f, 10.4f, 12.1f, "P 21/c", {{"O", 0.1f, 0.2f, 0.3f}}, 1.7f);
  auto data = fixture::MakeData(*crystal);
  const std::string shelx = ReadWhole(RealDataFile("shelxfile_p21c.hkl"));
  const auto check = [&] {
    ASSERT_GT(data->GetNbRefl(), 0);
    ASSERT_EQ(data->GetWeight().GetSize(), data->GetNbRefl());
    ExpectUsableWeights(data->GetWeight());
  };
  const std::vector<FuzzedReader> readers = {
      {"HklIobsSigma", FirstColumns(shelx, 200, 5),
       [&](const std::string& f) {
         data->ImportHklIobsSigma(f, 1000, 0);
         check();
       }},
      {"HklIobs", FirstColumns(shelx, 200, 4),
       [&](const std::string& f) {
         data->ImportHklIobs(f, 1000, 0);
         check();
       }},
  };
  for (const FuzzedReader& reader : readers) ExpectEachDamagedCopyReadOrRefused(reader, 150);
}

}  // namespace
