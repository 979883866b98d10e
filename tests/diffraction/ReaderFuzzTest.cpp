// Damaged copies of real files (cut short, characters changed, numbers put in
// or taken out): every reader either takes the file, with finite weights that
// are not negative, or refuses it with QuillmarException; nothing else may
// come out of it (another exception, a crash, an infinite weight).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
#include "tests/support/TestFiles.h"

using namespace Quillmar;

namespace {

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

bool IsPlainNumber(const std::string& token) {
  return token.find_first_not_of("0123456789.+-") == std::string::npos &&
         token.find_first_of("0123456789") != std::string::npos;
}

// The file as if written in other units: every plain number of the lines from
// firstLine on gets the exponent suffix, in the given column only (counted
// from 0) or, with column -1, in every column.
std::string InOtherUnits(const std::string& text, const long firstLine, const int column, const char* suffix) {
  std::string result;
  long line = 0;
  int tokenIndex = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      ++line;
      tokenIndex = 0;
    }
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      result += text[i++];
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \t\r\n", i), text.size());
    const std::string token = text.substr(i, end - i);
    result += token;
    if (line >= firstLine && (column < 0 || column == tokenIndex) && IsPlainNumber(token)) result += suffix;
    ++tokenIndex;
    i = end;
  }
  return result;
}

// One to three damages of the kinds a transfer, an editor or another program
// does to a file, with the numbers that break weights and grids among them.
std::string Damaged(std::string text) {
  static const char kCharacters[] = " \n0-.e9x+";
  static const char* const kInserted[] = {" 1e-30 ", " 1e-44 ", " 1e39 ", " 0 ", "\n", " -1 ", " nan ", " 1e20 "};
  static const char* const kTinyUnits[] = {"e-20", "e-30", "e-40", "e-44"};
  const std::size_t nbDamages = 1 + RandomBelow(3);
  for (std::size_t d = 0; d < nbDamages && !text.empty(); ++d) {
    const std::size_t at = RandomBelow(text.size());
    switch (RandomBelow(6)) {
      case 0:
        text.resize(at);
        break;
      case 1:
        text[at] = kCharacters[RandomBelow(sizeof kCharacters - 1)];
        break;
      case 2:
        text.insert(at, kInserted[RandomBelow(std::size(kInserted))]);
        break;
      case 3:
        text.erase(at, 1 + RandomBelow(20));
        break;
      case 4:  // one column in tiny units
        text = InOtherUnits(text, 0, static_cast<int>(RandomBelow(5)), kTinyUnits[RandomBelow(4)]);
        break;
      default:  // everything after the first lines in tiny units
        text = InOtherUnits(text, static_cast<long>(RandomBelow(6)), -1, kTinyUnits[RandomBelow(4)]);
    }
  }
  return text;
}

// What is wrong with the weights an import set, or "" when nothing is.
std::string WeightFault(const CrystVector<float>& weight, const long nbExpected) {
  if (weight.GetSize() != nbExpected) return "the weights do not match the data in number";
  for (const float w : weight) {
    if (!(std::isfinite(w) && w >= 0)) return "a weight is " + std::to_string(w);
  }
  return "";
}

struct FuzzedReader {
  const char* label;
  std::string original;
  // Reads the file and returns what is wrong with what the reader stored, or
  // "" when nothing is; may raise QuillmarException.
  std::function<std::string(const std::string&)> readAndCheck;
};

void ExpectEachDamagedCopyReadOrRefused(const FuzzedReader& reader, const int nbCopies) {
  SCOPED_TRACE(reader.label);
  int nbRead = 0;
  for (int copy = 0; copy < nbCopies; ++copy) {
    const std::string text = Damaged(reader.original);
    std::ofstream("damaged.txt", std::ios::binary) << text;
    std::string fault;
    testing::internal::CaptureStdout();
    try {
      fault = reader.readAndCheck("damaged.txt");
      ++nbRead;
    } catch (const QuillmarException&) {
    } catch (...) {
      fault = "an exception other than QuillmarException";
    }
    testing::internal::GetCapturedStdout();
    if (!fault.empty()) {
      std::ofstream("failed-copy.txt", std::ios::binary) << text;
      ADD_FAILURE() << "damaged copy " << copy << " (kept as failed-copy.txt): " << fault;
      return;
    }
  }
  // Some damages leave a readable file (a changed digit): those must read.
  EXPECT_GT(nbRead, 0);
}

FuzzedReader PowderReader(const char* label, const std::string& original,
                          const std::function<void(PowderPattern&, const std::string&)>& import) {
  return {label, original, [import](const std::string& name) {
            PowderPattern pattern;
            import(pattern, name);
            if (pattern.GetNbPoint() == 0) return std::string("no point");
            if (!(pattern.Get2ThetaStep() > 0 && std::isfinite(pattern.Get2ThetaStep())))
              return "the step is " + std::to_string(pattern.Get2ThetaStep());
            return WeightFault(pattern.GetPowderPatternWeight(), static_cast<long>(pattern.GetNbPoint()));
          }};
}

TEST(ReaderFuzz, DamagedPowderFilesAreReadOrRefused) {
  QuillmarSeedRandom(11);
  const std::vector<FuzzedReader> readers = {
      PowderReader("Fullprof", ReadFileText(RealDataFile("cfml_ceo2.dat")),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }),
      PowderReader("PSI_DMC", ReadFileText(RealDataFile("xylib_PSI_DMC.dat")),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }),
      PowderReader("ILL_D1AD2B", ReadFileText(RealDataFile("xylib_D1A5.dat")),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); }),
      PowderReader("SietronicsCPI", ReadFileText(RealDataFile("sietronics_scan.cpi")),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }),
      PowderReader("Xdd", "title\n10.0 0.5 14.0 1 2 3\n4 9 16 25 36\n49 64 81 100\n",
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }),
      PowderReader("2ThetaObsSigma", FirstColumns(ReadFileText(RealDataFile("edl_examples_old_D1A_ILL.xye")), 300, 3),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 1); }),
      PowderReader("2ThetaObs", ReadFileText(RealDataFile("g2tut_Magnetic-III_Ba6Co6.xye")).substr(0, 6000),
                   [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); }),
      {"Background", ReadFileText(RealDataFile("winplotr_Al2O3_background.bgr")),
       [](const std::string& f) {
         const BackgroundPoints points = ReadBackgroundPoints(f);
         return points.twoTheta.GetSize() >= 2 ? std::string() : std::string("fewer than two points");
       }},
  };
  for (const FuzzedReader& reader : readers) ExpectEachDamagedCopyReadOrRefused(reader, 60);
}

TEST(ReaderFuzz, DamagedReflectionFilesAreReadOrRefused) {
  QuillmarSeedRandom(12);
  auto crystal = fixture::MakeCrystal(7.7f, 10.4f, 12.1f, "P 21/c", {{"O", 0.1f, 0.2f, 0.3f}}, 1.7f);
  auto data = fixture::MakeData(*crystal);
  const std::string shelx = ReadFileText(RealDataFile("shelxfile_p21c.hkl"));
  const auto check = [&] {
    return data->GetNbRefl() > 0 ? WeightFault(data->GetWeight(), data->GetNbRefl()) : "no reflection";
  };
  const std::vector<FuzzedReader> readers = {
      {"HklIobsSigma", FirstColumns(shelx, 200, 5),
       [&](const std::string& f) {
         data->ImportHklIobsSigma(f, 1000, 0);
         return check();
       }},
      {"HklIobs", FirstColumns(shelx, 200, 4),
       [&](const std::string& f) {
         data->ImportHklIobs(f, 1000, 0);
         return check();
       }},
  };
  for (const FuzzedReader& reader : readers) ExpectEachDamagedCopyReadOrRefused(reader, 150);
}

}  // namespace
