// Reflection files and text listings of a single-crystal data set.
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "numeric/FormatVertVector.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

constexpr float kRadToDeg = 57.29578f;

bool ParseWholeNumber(const std::string& token, float& value) {
  const char* begin = token.data();
  const char* end = begin + token.size();
  if (begin != end && *begin == '+') ++begin;
  double parsed = 0;
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
  value = static_cast<float>(parsed);
  return true;
}

bool IsWholeNumber(float value) { return std::floor(value) == value; }

}  // namespace

// The records of a reflection file, read and checked before anything of the
// data set changes.
struct DiffractionDataSingleCrystal::Records {
  std::vector<long> h, k, l;
  std::vector<float> iobs, sigma;
};

DiffractionDataSingleCrystal::Records DiffractionDataSingleCrystal::ReadRecords(const std::string& fileName,
                                                                                 int nbRefl, int nbLinesToSkip,
                                                                                 int nbColumn,
                                                                                 const std::string& caller) const {
  const std::string where = "DiffractionDataSingleCrystal::" + caller + "() : ";
  if (nbRefl <= 0)
    throw QuillmarException(where + "the number of reflections to read from " + fileName + " must be above 0");
  if (!HasCrystal()) throw QuillmarException(where + "the data set has no crystal, cannot import " + fileName);
  std::ifstream file(fileName);
  if (!file) throw QuillmarException(where + "Error opening file for input:" + fileName);
  file.imbue(std::locale::classic());
  std::cout << "Number of reflections to import : " << nbRefl << std::endl;

  Records records;
  std::string line;
  long lineNumber = 0;
  for (int i = 0; i < nbLinesToSkip && std::getline(file, line); ++i) ++lineNumber;

  // Free format: a record may span lines and a line may hold several records,
  // but a line with more numbers than a record and not a whole number of
  // records means a column this format does not have.
  std::vector<float> record;
  bool endMark = false;
  while (!endMark && static_cast<int>(records.h.size()) < nbRefl && std::getline(file, line)) {
    ++lineNumber;
    std::istringstream tokens(line);
    std::string token;
    int nbToken = 0;
    while (tokens >> token) ++nbToken;
    if (nbToken > nbColumn && nbToken % nbColumn != 0)
      throw QuillmarException(where + fileName + ", line " + std::to_string(lineNumber) + ": " +
                              std::to_string(nbToken) + " numbers where a record has " + std::to_string(nbColumn));
    tokens.clear();
    tokens.seekg(0);
    while (tokens >> token) {
      const long recordNumber = static_cast<long>(records.h.size()) + 1;
      float value;
      if (!ParseWholeNumber(token, value))
        throw QuillmarException(where + fileName + ", record " + std::to_string(recordNumber) + " (line " +
                                std::to_string(lineNumber) + "): cannot read \"" + token + "\" as a number");
      record.push_back(value);
      if (static_cast<int>(record.size()) < nbColumn) continue;
      if (!IsWholeNumber(record[0]) || !IsWholeNumber(record[1]) || !IsWholeNumber(record[2]))
        throw QuillmarException(where + fileName + ", record " + std::to_string(recordNumber) + " (line " +
                                std::to_string(lineNumber) + "): h, k, l are not whole numbers");
      if (record[0] == 0 && record[1] == 0 && record[2] == 0) {
        endMark = true;  // the end mark of SHELX files
        break;
      }
      records.h.push_back(static_cast<long>(record[0]));
      records.k.push_back(static_cast<long>(record[1]));
      records.l.push_back(static_cast<long>(record[2]));
      records.iobs.push_back(record[3]);
      records.sigma.push_back(nbColumn == 5 ? record[4] : std::sqrt(std::abs(record[3])));
      record.clear();
      if (static_cast<int>(records.h.size()) == nbRefl) break;
    }
  }
  if (!endMark && !record.empty() && static_cast<int>(records.h.size()) < nbRefl)
    throw QuillmarException(where + fileName + ": the file ends inside record " +
                            std::to_string(records.h.size() + 1));
  if (records.h.empty()) throw QuillmarException(where + fileName + " holds no reflection");
  std::cout << "Finished reading data>" << std::endl;
  return records;
}

void DiffractionDataSingleCrystal::StoreImported(const Records& records, const std::string& what) {
  const long n = static_cast<long>(records.h.size());
  mNbRefl = n;
  mH.Resize(n);
  mK.Resize(n);
  mL.Resize(n);
  mIobs.Resize(n);
  mSigma.Resize(n);
  for (long i = 0; i < n; ++i) {
    mH(i) = static_cast<float>(records.h[i]);
    mK(i) = static_cast<float>(records.k[i]);
    mL(i) = static_cast<float>(records.l[i]);
    mIobs(i) = records.iobs[i];
    mSigma(i) = records.sigma[i];
  }
  mWeight.Resize(n);
  const bool fromSigma = what == "HKLIobsSigma";
  if (fromSigma) {
    // Sigmas floored at a thousandth of the largest; a negative sigma marks a
    // reflection to leave out.
    const float threshold = 0.001f * mSigma.MaxAbs();
    for (long i = 0; i < n; ++i) {
      const float sigma = mSigma(i);
      mWeight(i) = sigma < 0 ? 0.0f : (sigma >= threshold && sigma > 0 ? 1 / sigma / sigma : 1 / threshold / threshold);
    }
  } else {
    // Counting statistics: the variance is the intensity, floored at 1e-6 of the largest.
    const float threshold = 1e-6f * mIobs.Max();
    for (long i = 0; i < n; ++i)
      mWeight(i) = mIobs(i) >= threshold && mIobs(i) > 0 ? 1 / mIobs(i) : (threshold > 0 ? 1 / threshold : 0.0f);
  }
  mHasObservedData = true;
  mMultiplicity.Resize(n);
  mMultiplicity = 1;
  mClockHkl.Click();
  PrepareHKLArrays();
  SortReflectionByTheta(-1);
  mClockGroups.Reset();
  UserMessageHook("Imported " + what + ", with " + std::to_string(mNbRefl) + " reflections");
  std::cout << "Finished storing data..." << std::endl;
}

void DiffractionDataSingleCrystal::ImportHklIobs(const std::string& fileName, int nbRefl, int) {
  std::cout << "inputing reflections from file : " << fileName << std::endl;
  const Records records = ReadRecords(fileName, nbRefl, 0, 4, "ImportHklIobs");
  StoreImported(records, "HKLIobs");
}

void DiffractionDataSingleCrystal::ImportHklIobsSigma(const std::string& fileName, int nbRefl, int nbLinesToSkip) {
  std::cout << "inputing reflections from file : " << fileName << std::endl;
  const Records records = ReadRecords(fileName, nbRefl, nbLinesToSkip, 5, "ImportHklIobsSigma");
  StoreImported(records, "HKLIobsSigma");
}

// ---- Listings ----------------------------------------------------------------------------

void DiffractionDataSingleCrystal::PrintObsData() const {
  const CrystVector<float>& s = GetSinThetaOvLambda();
  std::cout << "DiffractionData : " << GetName() << std::endl;
  std::cout << "Number of observed reflections : " << mNbRefl << std::endl;
  std::cout << "       H        K        L     Iobs        Sigma       sin(theta)/lambda)" << std::endl;
  std::cout << mH.GetSize() << std::endl << mK.GetSize() << std::endl << mL.GetSize() << std::endl;
  std::cout << mIobs.GetSize() << std::endl << mSigma.GetSize() << std::endl << s.GetSize() << std::endl;
  std::cout << FormatVertVectorHKLFloats<float>(mH, mK, mL, mIobs, mSigma, s, 12, 4);
}

void DiffractionDataSingleCrystal::PrintObsCalcData() const {
  const CrystVector<float>& icalc = GetIcalc();
  CrystVector<float> multiplicity(mNbRefl), thetaDegrees(GetTheta());
  for (long i = 0; i < mNbRefl; ++i) multiplicity(i) = static_cast<float>(mMultiplicity(i));
  thetaDegrees *= kRadToDeg;
  std::cout << "DiffractionData : " << GetName() << std::endl;
  std::cout << " Scale Factor : " << mScaleFactor << std::endl;
  std::cout << "Number of observed reflections : " << mNbRefl << std::endl;
  std::cout << "       H        K        L     Iobs        Sigma       Icalc  "
            << "      multiplicity     Theta      SiThSL       Re(F)     Im(F)    Weight" << std::endl;
  std::cout << FormatVertVectorHKLFloats<float>(mH, mK, mL, mIobs, mSigma, icalc, multiplicity, thetaDegrees,
                                                GetSinThetaOvLambda(), GetFhklCalcReal(), GetFhklCalcImag(), mWeight,
                                                12, 4);
}

void DiffractionDataSingleCrystal::SaveHKLIobsIcalc(const std::string& fileName) const {
  const CrystVector<float>& icalc = GetIcalc();
  std::ofstream out(fileName);
  if (!out)
    throw QuillmarException("DiffractionDataSingleCrystal::SaveHKLIobsIcalc() : Error opening file for output:" +
                            fileName);
  out.imbue(std::locale::classic());
  CrystVector<float> thetaDegrees(GetTheta());
  thetaDegrees *= kRadToDeg;
  const CrystVector<float>& s = GetSinThetaOvLambda();
  if (mHasObservedData) {
    out << "#    H        K        L      Iobs   Icalc    theta"
        << " sin(theta)/lambda  Re(F)   Im(F)" << std::endl;
    out << FormatVertVectorHKLFloats<float>(mH, mK, mL, mIobs, icalc, thetaDegrees, s, GetFhklCalcReal(),
                                            GetFhklCalcImag(), 12, 4);
  } else {
    out << "#    H        K        L      Icalc    theta  sin(theta)/lambda"
        << "  Re(F)   Im(F)" << std::endl;
    out << FormatVertVectorHKLFloats<float>(mH, mK, mL, icalc, thetaDegrees, s, GetFhklCalcReal(), GetFhklCalcImag(),
                                            12, 4);
  }
  if (!out)
    throw QuillmarException("DiffractionDataSingleCrystal::SaveHKLIobsIcalc() : Error writing file:" + fileName);
}

}  // namespace Quillmar
