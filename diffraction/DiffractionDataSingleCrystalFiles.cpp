// Reflection files and text listings of a single-crystal data set.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/NumberFileScanner.h"
#include "diffraction/ObservedWeights.h"
#include "numeric/FormatVertVector.h"
#include "refinable/QuillmarException.h"

namespace Quillmar {

namespace {

// Turns the angles of GetTheta() into degrees for the listings: 0.5 becomes about 28.65.
constexpr float kRadToDeg = 57.29578f;
// No diffractometer measures a reflection with an index beyond this; a larger
// one is a misread column, and would not even fit the integer it is kept in.
constexpr long kMaxIndex = 1000;
// The order is that of the values in a record, as Records::Add() reads them; a file without sigmas
// uses the first four.
const char* const kColumnNames[] = {"h", "k", "l", "Iobs", "sigma"};

}  // namespace

std::string DiffractionDataSingleCrystal::MillerIndexFault(const double* hkl) {
  const bool whole = std::all_of(hkl, hkl + 3, [](double v) { return std::floor(v) == v; });
  const bool sane = std::all_of(hkl, hkl + 3, [](double v) { return std::fabs(v) <= kMaxIndex; });
  if (whole && sane) return std::string();
  const std::string bound = std::to_string(kMaxIndex);
  return "(" + ShortNumber(hkl[0]) + " " + ShortNumber(hkl[1]) + " " + ShortNumber(hkl[2]) + ") are not " +
         (whole ? "within -" + bound + " to " + bound : std::string("whole numbers"));
}

// The records of a reflection file, read and checked before anything of the
// data set changes.
struct DiffractionDataSingleCrystal::Records {
  // Parallel vectors: index i is the same record in all five, and h.size() serves as the number of
  // records read.
  std::vector<long> h, k, l;
  std::vector<float> iobs, sigma;

  // Adds the record of nbColumn values, or returns false for the 0 0 0 end mark
  // of SHELX files. h, k, l must be whole numbers of a sane size.
  bool Add(const double* values, const std::size_t nbColumn, const NumberFileScanner& scanner) {
    if (const std::string fault = MillerIndexFault(values); !fault.empty())
      scanner.Fail("h, k, l of record " + std::to_string(h.size() + 1) + " " + fault);
    if (values[0] == 0 && values[1] == 0 && values[2] == 0) return false;
    h.push_back(static_cast<long>(values[0]));
    k.push_back(static_cast<long>(values[1]));
    l.push_back(static_cast<long>(values[2]));
    iobs.push_back(static_cast<float>(values[3]));
    sigma.push_back(nbColumn == 5 ? static_cast<float>(values[4]) : std::sqrt(std::fabs(iobs.back())));
    return true;
  }
};

// Collects the whole file in a local Records and leaves the data set alone, so a failure halfway
// loses nothing. The arguments and the crystal are checked before the scanner is created.
DiffractionDataSingleCrystal::Records DiffractionDataSingleCrystal::ReadRecords(const std::string& fileName,
                                                                                 int nbRefl, int nbLinesToSkip,
                                                                                 int nbColumn,
                                                                                 const std::string& caller) const {
  const std::string where = "DiffractionDataSingleCrystal::" + caller + "() : ";
  if (nbRefl <= 0)
    throw QuillmarException(where + "the number of reflections to read from " + fileName + " must be above 0");
  if (!HasCrystal()) throw QuillmarException(where + "the data set has no crystal, cannot import " + fileName);
  NumberFileScanner scanner(fileName, where);
  std::cout << "Number of reflections to import : " << nbRefl << std::endl;
  // A negative number of lines to skip counts as 0.
  scanner.SkipLines(std::max(nbLinesToSkip, 0));

  // A line holds whole records, one or several: a line with a value missing
  // or a column too many is refused where it stands instead of shifting every
  // later value into the wrong column.
  const std::size_t recordSize = static_cast<std::size_t>(nbColumn);
  const std::size_t wanted = static_cast<std::size_t>(nbRefl);
  Records records;
  std::vector<double> numbers;
  // Names value i of a line for error messages. With four columns, ten records stored and i = 6,
  // the column is 6 % 4 = 2, "l", and the record is 10 + 1 + 1 = 12. This works because a line's
  // records are added only after the whole line has been read.
  const auto describe = [&](const std::size_t i) {
    return std::string(kColumnNames[i % recordSize]) + " of record " +
           std::to_string(records.h.size() + i / recordSize + 1);
  };
  bool endMark = false;
  // Reading ends at the end mark, at the wanted number of records or when the scanner has no
  // further line.
  while (!endMark && records.h.size() < wanted && scanner.ReadRecordLine(numbers, recordSize, "record", describe)) {
    // The limits are tested for each record too, as they can be met in mid-line: with 5 records
    // wanted and 2 a line, only the first record of the third line is taken.
    for (std::size_t first = 0; !endMark && first < numbers.size() && records.h.size() < wanted; first += recordSize)
      endMark = !records.Add(&numbers[first], recordSize, scanner);
  }
  // Also reached when the first record is the 0 0 0 mark. An empty list is refused here, before
  // StoreImported() could replace the present data.
  if (records.h.empty()) scanner.FailAtLine(0, "the file holds no reflection");
  std::cout << "Finished reading data>" << std::endl;
  return records;
}

namespace {

// Sigmas floored at a thousandth of the largest, as for powder points; a
// negative sigma marks a reflection to leave out.
CrystVector<float> WeightsFromFileSigmas(const CrystVector<float>& sigma) {
  CrystVector<float> weight = WeightsFromSigma(sigma, 0.001f);
  // Done after the call, so that a negative sigma ends with weight 0 whatever WeightsFromSigma()
  // gave it.
  for (long i = 0; i < sigma.GetSize(); ++i) {
    if (sigma(i) < 0) weight(i) = 0;
  }
  return weight;
}

// Counting statistics: the variance is the intensity, floored at 1e-6 of the
// largest. With no intensity above 0 there is nothing to weigh by.
CrystVector<float> WeightsFromIntensities(const CrystVector<float>& iobs) {
  CrystVector<float> weight(iobs.GetSize());
  const float largest = iobs.Max();
  // The floor keeps weak and negative intensities from getting a huge or meaningless weight: with
  // a largest intensity of 1e6 it is 1, so -5 is weighted as variance 1. If the largest is not
  // above 0, each weight is 1.
  const float floor = 1e-6f * largest;
  for (long i = 0; i < iobs.GetSize(); ++i)
    weight(i) = largest > 0 ? WeightFromVariance(std::max(iobs(i), floor)) : 1.0f;
  return weight;
}

}  // namespace

// Replaces the list and its observed data with the checked records. The steps depend on their
// order: the observed vectors are filled first, then the list is announced as changed, and sorting
// comes last.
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
  // The text in what selects the weighting as well as appearing in the message, so it must match
  // the string passed by ImportHklIobsSigma() exactly.
  mWeight = what == "HKLIobsSigma" ? WeightsFromFileSigmas(mSigma) : WeightsFromIntensities(mIobs);
  mHasObservedData = true;
  mMultiplicity.Resize(n);
  mMultiplicity = 1;
  mClockHkl.Click();
  PrepareHKLArrays();
  // The override sorts mIobs, mSigma and mWeight along with the indices, so all three must be
  // complete by now.
  SortReflectionByTheta(-1);
  mClockGroups.Reset();
  UserMessageHook("Imported " + what + ", with " + std::to_string(mNbRefl) + " reflections");
  std::cout << "Finished storing data..." << std::endl;
}

void DiffractionDataSingleCrystal::ImportHklIobs(const std::string& fileName, int nbRefl, int) {
  std::cout << "inputing reflections from file : " << fileName << std::endl;
  // Four columns: the sigmas come from Records::Add(), and the weights later from the intensities
  // themselves.
  const Records records = ReadRecords(fileName, nbRefl, 0, 4, "ImportHklIobs");
  StoreImported(records, "HKLIobs");
}

void DiffractionDataSingleCrystal::ImportHklIobsSigma(const std::string& fileName, int nbRefl, int nbLinesToSkip) {
  std::cout << "inputing reflections from file : " << fileName << std::endl;
  // Five columns: the sigmas are stored as read, and a negative one keeps its sign in mSigma while
  // its weight becomes 0.
  const Records records = ReadRecords(fileName, nbRefl, nbLinesToSkip, 5, "ImportHklIobsSigma");
  StoreImported(records, "HKLIobsSigma");
}

// ---- Listings ----------------------------------------------------------------------------

void DiffractionDataSingleCrystal::PrintObsData() const {
  const CrystVector<float>& s = GetSinThetaOvLambda();
  // The listings are written whole from a stream of their own, which keeps
  // their number formats off the shared console.
  std::ostringstream text;
  text << "DiffractionData : " << GetName() << '\n';
  text << "Number of observed reflections : " << mNbRefl << '\n';
  text << "       H        K        L     Iobs        Sigma       sin(theta)/lambda)" << '\n';
  text << mH.GetSize() << '\n' << mK.GetSize() << '\n' << mL.GetSize() << '\n';
  text << mIobs.GetSize() << '\n' << mSigma.GetSize() << '\n' << s.GetSize() << '\n';
  text << FormatVertVectorHKLFloats<float>(mH, mK, mL, mIobs, mSigma, s, 12, 4);
  std::cout << text.str() << std::flush;
}

void DiffractionDataSingleCrystal::PrintObsCalcData() const {
  const CrystVector<float>& icalc = GetIcalc();
  CrystVector<float> multiplicity(mNbRefl), thetaDegrees(GetTheta());
  for (long i = 0; i < mNbRefl; ++i) multiplicity(i) = static_cast<float>(mMultiplicity(i));
  thetaDegrees *= kRadToDeg;
  std::ostringstream text;
  text << "DiffractionData : " << GetName() << '\n';
  text << " Scale Factor : " << mScaleFactor << '\n';
  text << "Number of observed reflections : " << mNbRefl << '\n';
  text << "       H        K        L     Iobs        Sigma       Icalc  "
       << "      multiplicity     Theta      SiThSL       Re(F)     Im(F)    Weight" << '\n';
  text << FormatVertVectorHKLFloats<float>(mH, mK, mL, mIobs, mSigma, icalc, multiplicity, thetaDegrees,
                                           GetSinThetaOvLambda(), GetFhklCalcReal(), GetFhklCalcImag(), mWeight, 12,
                                           4);
  std::cout << text.str() << std::flush;
}

void DiffractionDataSingleCrystal::SaveHKLIobsIcalc(const std::string& fileName) const {
  // Calculated before the file is opened, because opening empties an existing file: if the
  // calculation throws, the old file is still there.
  const CrystVector<float>& icalc = GetIcalc();
  std::ofstream out(fileName);
  if (!out)
    throw QuillmarException("DiffractionDataSingleCrystal::SaveHKLIobsIcalc() : Error opening file for output:" +
                            fileName);
  // Numbers are written with a decimal point and without thousands separators, whatever the global
  // locale is.
  out.imbue(std::locale::classic());
  CrystVector<float> thetaDegrees(GetTheta());
  thetaDegrees *= kRadToDeg;
  const CrystVector<float>& s = GetSinThetaOvLambda();
  // Without observed data the Iobs column is left out, so the file has eight columns instead of
  // nine. The heading and the vectors must be changed together in both branches.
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
  // A stream does not throw by default, so a failed write, such as on a full disk, shows only in
  // its state.
  if (!out)
    throw QuillmarException("DiffractionDataSingleCrystal::SaveHKLIobsIcalc() : Error writing file:" + fileName);
}

}  // namespace Quillmar
