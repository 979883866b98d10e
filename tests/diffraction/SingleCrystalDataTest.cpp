/*
 * Checks the single-crystal data set from generated reflection lists to text import, comparing its
 * results with sums and weights worked out by hand. Most tests follow one path: a small crystal
 * supplies calculated intensities, observed ones are put on the same list, and the fitted scale,
 * R, Rw and chi^2 are read back. Order matters there, because weights, scale and reflection list
 * are state that later calls read. The import tests write short files to the working directory and
 * read them back, expecting a refused file to leave earlier data in place.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "SingleCrystalFixtures.h"
#include "tests/support/TestPaths.h"
#include "refinable/QuillmarException.h"

using namespace Quillmar;
using namespace fixture;

namespace {

// The crystal is declared before the data set, which is built on a reference to it. Members are
// destroyed in reverse order, so the data set goes first and never outlives its crystal.
struct SingleCrystal : ::testing::Test {
  std::unique_ptr<Crystal> crystal = MakeCrystal(6, 7, 8, "P1", {{"O", 0.1f, 0.2f, 0.3f}, {"Fe", 0.6f, 0.5f, 0.4f}});
  std::unique_ptr<DiffractionDataSingleCrystal> data = MakeData(*crystal);
  // Takes degrees and passes radians on: the default 40 becomes about 0.698.
  void Generate(float maxThetaDegrees = 40) {
    Captured([&] { data->GenHKLFullSpace(maxThetaDegrees * static_cast<float>(M_PI / 180), false); });
  }
  // Takes `iobs` as observed data on the current list, sigma from counting
  // statistics and weights 1/sigma^2.
  void Observe(const CrystVector<float>& iobs) {
    CrystVector<float> sigma(iobs.GetSize());
    // With sigma = sqrt(I) the weight is 1/I, so an intensity of 100 gets sigma 10 and weight
    // 0.01. A negative intensity would give a NaN sigma here, so callers pass calculated
    // intensities or positive multiples of them.
    for (long i = 0; i < sigma.GetSize(); ++i) sigma(i) = std::sqrt(iobs(i));
    ObserveOnCurrentList(*data, iobs, sigma);
  }
  // Observed = k x calculated.
  void ObserveScaled(float k) {
    CrystVector<float> iobs(data->GetIcalc());
    iobs *= k;
    Observe(iobs);
  }
};

}  // namespace

TEST_F(SingleCrystal, NewDataSetIsRegisteredAndHasNoObservedData) {
  EXPECT_GE(gDiffractionDataSingleCrystalRegistry->Find(*data), 0);
  EXPECT_GE(gTopRefinableObjRegistry->Find(*data), 0);
  EXPECT_EQ(data->GetClassName(), "DiffractionDataSingleCrystal");
  EXPECT_EQ(data->GetScaleFactor(), 1.0f);
  EXPECT_EQ(data->GetNbCostFunction(), 2u);
  EXPECT_EQ(data->GetCostFunctionName(1), "Best Rw()");
  EXPECT_EQ(data->GetCostFunctionDescription(1), "Crystallographic, weigthed R-factor with best scale");
  // Each of these calls needs observed data. On a new data set it must both throw and print its
  // reason.
  const struct {
    std::function<void()> call;
    const char* message;
  } refused[] = {
      {[&] { data->R(); }, "DiffractionData::R() Cannot compute R !          There is no observed data !"},
      {[&] { data->Rw(); }, "DiffractionData::Rw() Cannot compute Rw !          There is no observed data !"},
      {[&] { data->Chi2(); }, "DiffractionData::Chi2() Cannot compute Chi^2 !          There is no observed data !"},
      {[&] { data->FitScaleFactorForR(); },
       "DiffractionData::FitScaleFactorForR() Cannot compute R          or scale factor: there is no observed data !"},
  };
  for (const auto& c : refused) {
    // The throw is caught inside the captured call. If it escaped, Captured would never end its
    // capture, and the next attempt to capture standard output would abort the test program.
    const std::string out = Captured([&] { EXPECT_THROW(c.call(), QuillmarException) << c.message; });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // The valid indices are 0 and 1. Index 2 is the first beyond them, and it throws a plain int
  // rather than a QuillmarException.
  const std::string out = Captured([&] { EXPECT_THROW(data->GetCostFunctionValue(2), int); });
  EXPECT_EQ(out, "DiffractionDataSingleCrystal::GetCostFunctionValue(): Not Found !\n");
}

TEST_F(SingleCrystal, GeneratedListKeepsTheObservedVectorsItsLength) {
  Generate();
  // An assertion rather than an expectation, since an empty list would let the loop below pass
  // without checking anything.
  ASSERT_GT(data->GetNbRefl(), 10);
  EXPECT_EQ(data->GetIobs().GetSize(), data->GetNbRefl());
  EXPECT_EQ(data->GetSigma().GetSize(), data->GetNbRefl());
  EXPECT_EQ(data->GetWeight().GetSize(), data->GetNbRefl());
  // Until intensities are observed the weights are all zero, so a generated reflection adds
  // nothing to a weighted sum.
  for (long i = 0; i < data->GetNbRefl(); ++i) EXPECT_EQ(data->GetWeight()(i), 0.0f);
  EXPECT_EQ(data->GetIcalc().GetSize(), data->GetNbRefl());
}

TEST_F(SingleCrystal, BestScaleMakesRZeroForProportionalData) {
  Generate();
  ObserveScaled(3.5f);
  // Asking for a cost function fits the scale first and then evaluates the factor, which is why
  // the scale can be read on the next line without a separate call to fit it.
  EXPECT_NEAR(data->GetCostFunctionValue(0), 0.0f, 1e-4);
  EXPECT_NEAR(data->GetScaleFactor(), 3.5f, 1e-3);
  // Puts the scale back to 1, so that the weighted cost function has to find 3.5 itself and cannot
  // pass on what the first fit left behind.
  data->SetScaleFactor(1);
  EXPECT_NEAR(data->GetCostFunctionValue(1), 0.0f, 1e-4);
  EXPECT_NEAR(data->GetScaleFactor(), 3.5f, 1e-3);
  // Chi2 uses the scale as it stands, here the one just fitted. At scale 1 a reflection would add
  // (2.5 Icalc)^2 / (3.5 Icalc), about 1.79 Icalc, and the sum would be far from zero.
  EXPECT_NEAR(data->Chi2(), 0.0f, 1e-2);
  // Addresses are compared, not values: the least-squares interface must hand out the data set's
  // own vectors.
  EXPECT_EQ(&data->GetLSQObs(0), &data->GetIobs());
  EXPECT_EQ(&data->GetLSQWeight(0), &data->GetWeight());
}

TEST_F(SingleCrystal, RFactorsFollowTheirFormulas) {
  Generate(25);
  const CrystVector<float>& icalc = data->GetIcalc();
  CrystVector<float> iobs(icalc.GetSize());
  // Even entries are 10 % too high and odd ones 10 % too low, so no single scale can bring the
  // difference to zero and the formulas are tested on real residuals.
  for (long i = 0; i < iobs.GetSize(); ++i) iobs(i) = icalc(i) * (i % 2 == 0 ? 1.1f : 0.9f);
  CrystVector<float> weight(iobs.GetSize());
  // Weights run 1, 2, 3, 1, 2, 3 and so on. Equal weights would cancel in Rw and make it the same
  // as R.
  for (long i = 0; i < weight.GetSize(); ++i) weight(i) = 1.0f + static_cast<float>(i % 3);
  // These sums carry no scale factor, so they match R and Rw only while the data set's scale is
  // still at its initial 1. No cost function may be called before the comparison, because it would
  // fit another scale.
  double num = 0, den = 0, wnum = 0, wden = 0;
  for (long i = 0; i < iobs.GetSize(); ++i) {
    const double d = icalc(i) - iobs(i);
    num += d * d;
    den += iobs(i) * iobs(i);
    wnum += weight(i) * d * d;
    wden += weight(i) * iobs(i) * iobs(i);
  }
  Observe(iobs);
  // Has to follow Observe, which sets weights of its own from sigma. The weights go by position,
  // so this also relies on Observe keeping the order of the list.
  data->SetWeight(weight);
  data->GetIcalc();
  EXPECT_NEAR(data->R(), std::sqrt(num / den), 1e-5);
  EXPECT_NEAR(data->Rw(), std::sqrt(wnum / wden), 1e-5);
  EXPECT_NEAR(data->Chi2(), wnum, 1e-3 * wnum);
}

TEST_F(SingleCrystal, AgreementFactorsAlwaysCompareTheCurrentStructure) {
  Generate(30);
  ObserveScaled(1);
  EXPECT_NEAR(data->R(), 0.0f, 1e-5);
  crystal->GetScatterer(0).SetX(0.35f);  // move an atom, ask nothing else first
  // R has to notice the moved atom by itself. If it used stored intensities it would still give 0
  // here.
  const float moved = data->R();
  EXPECT_GT(moved, 0.05f);
  crystal->GetScatterer(0).SetX(0.1f);
  EXPECT_NEAR(data->R(), 0.0f, 1e-5);
}

TEST_F(SingleCrystal, ScaleFitWithNothingToFitKeepsThePreviousScale) {
  // Without atoms every calculated intensity is zero, so the best scale, the sum of w Icalc Iobs
  // over the sum of w Icalc^2, would be 0/0.
  auto empty = MakeCrystal(6, 7, 8, "P1", {});
  auto nothing = MakeData(*empty);
  CrystVector<long> h(2), k(2), l(2);
  // Each assignment fills a whole vector, and the next line then changes one entry: the two
  // reflections are (1 0 0) and (1 1 0).
  h = 1, k = 0, l = 0;
  k(1) = 1;
  CrystVector<float> iobs(2), sigma(2);
  iobs = 10.0f, sigma = 1.0f;
  Captured([&] { nothing->SetHklIobsSigma(h, k, l, iobs, sigma); });
  nothing->SetWeightToInvSigma2(1e-4f);
  // A value other than the initial 1 tells a scale that was kept from one that was reset.
  nothing->SetScaleFactor(2);
  // With nothing calculated the residual is the observed intensity itself, so R is sqrt(200/200) =
  // 1 at any finite scale.
  const float r = nothing->GetCostFunctionValue(0);
  EXPECT_TRUE(std::isfinite(r));
  EXPECT_EQ(nothing->GetScaleFactor(), 2.0f);
}

// A million reflections: the best scale and R, Rw and chi^2 against the same
// sums taken in double from the data set's own float intensities.
TEST(SingleCrystalLargeData, AMillionReflectionsAreFittedAndComparedToFloatPrecision) {
  auto crystal = MakeCrystal(50, 50, 50, "P1", {{"O", 0.1f, 0.2f, 0.3f}, {"Fe", 0.6f, 0.5f, 0.4f}});
  auto data = MakeData(*crystal);
  const long n = 1000000;
  CrystVector<long> h(n), k(n), l(n);
  // Counts through 100 x 100 x 100 different triples, with h and k from -50 to 49 and l from 1 to
  // 100. For i = 123456 the triple is (6, -16, 13). As l is at least 1, the reflection 0 0 0 never
  // occurs.
  for (long i = 0; i < n; ++i) {
    h(i) = i % 100 - 50;
    k(i) = (i / 100) % 100 - 50;
    l(i) = i / 10000 + 1;
  }
  CrystVector<float> ones(n);
  ones = 1.0f;
  Captured([&] { data->SetHklIobsSigma(h, k, l, ones, ones); });
  const CrystVector<float> icalc = data->GetIcalc();
  // Every reflection must lie below the resolution limit. Otherwise the data set would sum over
  // fewer terms than the loops below.
  ASSERT_EQ(data->GetNbReflBelowMaxSinThetaOvLambda(), n);
  // Observed: 2.5 x calculated, off by up to 10 %; weights of counting statistics.
  CrystVector<float> iobs(n), weight(n);
  for (long i = 0; i < n; ++i) {
    // Built from the intensities read back after the list was set, so entry i means the same
    // reflection here and in the data set, whatever order the list has.
    iobs(i) = 2.5f * icalc(i) * (1 + 0.1f * std::sin(0.71f * static_cast<float>(i)));
    // The 1 in the denominator keeps the weight finite for an intensity of zero.
    weight(i) = 1 / (1 + iobs(i));
  }
  data->SetIobs(iobs);
  data->SetWeight(weight);
  for (const bool weighted : {false, true}) {
    SCOPED_TRACE(weighted ? "Rw" : "R");
    // The scale that minimises the sum of w (scale Icalc - Iobs)^2 is the sum of w Icalc Iobs over
    // the sum of w Icalc^2. Setting w to 1 gives the unweighted fit.
    double cross = 0, square = 0;
    for (long i = 0; i < n; ++i) {
      const double w = weighted ? weight(i) : 1;
      cross += w * icalc(i) * iobs(i);
      square += w * icalc(i) * static_cast<double>(icalc(i));
    }
    const double scale = cross / square;
    double num = 0, den = 0;
    for (long i = 0; i < n; ++i) {
      const double w = weighted ? weight(i) : 1, d = scale * icalc(i) - iobs(i);
      num += w * d * d;
      den += w * iobs(i) * static_cast<double>(iobs(i));
    }
    // Each pass starts from 1, so the second fit cannot profit from the first.
    data->SetScaleFactor(1);
    const float cost = data->GetCostFunctionValue(weighted ? 1 : 0);
    // The tolerance is relative. At a scale near 2.5 it allows about 2.5e-6, some ten float steps,
    // which a plain float running sum over a million terms could easily exceed.
    EXPECT_NEAR(data->GetScaleFactor(), scale, 1e-6 * scale);
    EXPECT_NEAR(cost, std::sqrt(num / den), 1e-5 * std::sqrt(num / den));
    // Chi^2 is the weighted residual sum, so it equals num only in this pass, at the scale the
    // weighted cost function has just fitted.
    if (weighted) {
      EXPECT_NEAR(data->Chi2(), num, 1e-5 * num);
    }
  }
}

TEST_F(SingleCrystal, WeightsFromSigmaWithARelativeThreshold) {
  CrystVector<long> h(3), k(3), l(3);
  h = 1, k = 0, l = 0;
  // Rising h puts the reflections in order of angle from the start, so the indices below still
  // belong to the sigmas given here.
  h(1) = 2, h(2) = 3;
  CrystVector<float> iobs(3), sigma(3);
  iobs = 100.0f;
  sigma(0) = 0.5f, sigma(1) = 2, sigma(2) = 10;
  Captured([&] { data->SetHklIobsSigma(h, k, l, iobs, sigma); });
  // The threshold is relative to the largest sigma: 0.1 x 10 = 1. Sigma 0.5 falls below it and
  // gets weight 0, while 2 and 10 give 1/4 and 1/100.
  data->SetWeightToInvSigma2(0.1f);  // threshold 1
  EXPECT_EQ(data->GetWeight()(0), 0.0f);
  EXPECT_FLOAT_EQ(data->GetWeight()(1), 0.25f);
  EXPECT_FLOAT_EQ(data->GetWeight()(2), 0.01f);
}

// A sigma so small that 1/sigma^2 overflows a float must not weigh infinitely.
TEST(SingleCrystalWeights, TinySigmasGiveFiniteWeights) {
  auto crystal = MakeCrystal(5, 5, 5, "P1", {{"O", 0.1f, 0.2f, 0.3f}});
  auto data = MakeData(*crystal);
  CrystVector<long> h(2), k(2), l(2);
  h = 1, k = 0, l = 0;
  h(1) = 2;
  CrystVector<float> iobs(2), sigma(2);
  iobs = 1e-30f;
  sigma = 1e-30f;
  Captured([&] { data->SetHklIobsSigma(h, k, l, iobs, sigma); });
  // A threshold of 0 excludes neither reflection. The square of 1e-30 is 1e-60, which is zero as a
  // float, so a plain 1/sigma^2 would be infinite.
  data->SetWeightToInvSigma2(0);
  for (long i = 0; i < 2; ++i) {
    EXPECT_TRUE(std::isfinite(data->GetWeight()(i))) << i;
    EXPECT_GT(data->GetWeight()(i), 0) << i;
  }
}

TEST(SingleCrystalTwinning, GroupsJoinReflectionsWithinATenThousandthOfTheFirst) {
  // s(100) = 0.1, s(010) = 0.10005, s(001) = 0.1002 in this cell.
  auto crystal = MakeCrystal(5, 5 / 1.0005f, 5 / 1.002f, "P1", {{"O", 0.1f, 0.2f, 0.3f}});
  auto data = MakeData(*crystal);
  CrystVector<long> h(3), k(3), l(3);
  h = 0, k = 0, l = 0;
  h(0) = 1, k(1) = 1, l(2) = 1;
  CrystVector<float> iobs(3), sigma(3);
  iobs(0) = 10, iobs(1) = 20, iobs(2) = 30;
  sigma(0) = 1, sigma(1) = 2, sigma(2) = 3;
  Captured([&] { data->SetHklIobsSigma(h, k, l, iobs, sigma); });
  data->SetWeightToInvSigma2(1e-4f);
  data->GetTwinningOption().SetChoice(1);
  // The second reflection is 0.00005 from the first and joins it. The third is 0.0002 away, beyond
  // the limit of 0.0001, and starts a group of its own.
  EXPECT_EQ(data->GetNbGroup(), 2);
  // Observed sums 30 and 30, grouped weights 1/5 and 1/9; calculated sums
  // proportional to them make R zero after the fit, whatever the weights.
  data->GetCostFunctionValue(0);
  const float r = data->R();
  EXPECT_TRUE(std::isfinite(r));
  // Going back to the first choice must make the weighted fit work again after the grouped one.
  data->GetTwinningOption().SetChoice(0);
  EXPECT_TRUE(std::isfinite(data->GetCostFunctionValue(1)));
}

namespace {

// The unequal edges fix the sorted order: s is 0.05 for (1 0 0), 0.0625 for (0 0 1) and 0.1 for (0
// 1 0). Files that list (0 1 0) before (0 0 1) are therefore reordered on import.
struct Import : ::testing::Test {
  std::unique_ptr<Crystal> crystal = MakeCrystal(10, 5, 8, "P1", {{"O", 0.1f, 0.2f, 0.3f}});
  std::unique_ptr<DiffractionDataSingleCrystal> data = MakeData(*crystal);
};

}  // namespace

TEST_F(Import, HklIobsGivesCountingSigmasAndSortsByAngle) {
  WriteFile("two.hkl", "1 0 0 100\n0 1 0 50\n");
  const std::string out = Captured([&] { data->ImportHklIobs("two.hkl", 2, 0); });
  EXPECT_NE(out.find("inputing reflections from file : two.hkl\n"), std::string::npos);
  EXPECT_NE(out.find("Number of reflections to import : 2\n"), std::string::npos);
  EXPECT_NE(out.find("Finished reading data>\n"), std::string::npos);
  EXPECT_NE(out.find("Imported HKLIobs, with 2 reflections\n"), std::string::npos);
  EXPECT_NE(out.find("Finished storing data...\n"), std::string::npos);
  ASSERT_EQ(data->GetNbRefl(), 2);
  // s(100) = 0.05 < s(010) = 0.1
  EXPECT_EQ(data->GetH()(0), 1);
  // This format has no sigma column, so sigma is sqrt(Iobs): 10 for 100 and 7.071 for 50. The
  // weights 0.01 and 0.02 are 1/sigma^2.
  EXPECT_FLOAT_EQ(data->GetSigma()(0), 10);
  EXPECT_FLOAT_EQ(data->GetSigma()(1), 7.0710678f);
  EXPECT_FLOAT_EQ(data->GetWeight()(0), 0.01f);
  EXPECT_FLOAT_EQ(data->GetWeight()(1), 0.02f);
  EXPECT_TRUE(data->HasObservedData());
}

TEST_F(Import, ZeroIntensitiesNextToAMillionGetWeightOne) {
  WriteFile("zero.hkl", "1 0 0 1000000\n0 1 0 0\n0 0 1 0\n");
  Captured([&] { data->ImportHklIobs("zero.hkl", 3, 0); });
  for (long i = 0; i < 3; ++i) {
    // Looks the zero intensities up by value, since sorting by angle moves them from their places
    // in the file.
    if (data->GetIobs()(i) == 0) {
      EXPECT_FLOAT_EQ(data->GetWeight()(i), 1.0f);
    }
  }
}

TEST_F(Import, HklIobsSigmaSkipsLinesFloorsSigmasAndDropsNegativeOnes) {
  WriteFile("five.hkl", "title\ncolumns\n---\n1 0 0 100 5\n0 1 0 50 0\n0 0 1 20 -1\n0 0 2 20 2\n");
  const std::string out = Captured([&] { data->ImportHklIobsSigma("five.hkl", 10, 3); });
  EXPECT_NE(out.find("Imported HKLIobsSigma, with 4 reflections"), std::string::npos);
  ASSERT_EQ(data->GetNbRefl(), 4);
  for (long i = 0; i < 4; ++i) {
    const float sigma = data->GetSigma()(i);
    // A sigma of 0 is raised to a thousandth of the largest one, 5/1000 = 0.005, which gives
    // 1/0.005^2 = 40000. A negative sigma gets weight 0, though its reflection stays in the list.
    const float expected = sigma == 5 ? 0.04f : sigma == 0 ? 40000.0f : sigma < 0 ? 0.0f : 0.25f;
    EXPECT_FLOAT_EQ(data->GetWeight()(i), expected) << "sigma " << sigma;
  }
}

TEST_F(Import, SeveralRecordsOnALineAndAnEndMark) {
  WriteFile("free.hkl", "1 0 0 10 1  0 1 0 20 2\n\n0 0 1 30 3\n0 0 0 0 0\n2 0 0 40 4\n");
  // The first line holds two records and the blank line is passed over. The (2 0 0) record after
  // the end mark is never stored, and the limit of 100 is only an upper bound.
  Captured([&] { data->ImportHklIobsSigma("free.hkl", 100, 0); });
  EXPECT_EQ(data->GetNbRefl(), 3) << "reading stops at the 0 0 0 record";
  Captured([&] { data->ImportHklIobsSigma("free.hkl", 2, 0); });
  EXPECT_EQ(data->GetNbRefl(), 2) << "at most the given number of records";
  WriteFile("mark.hkl", "1 0 0 10 1  0 0 0 0 0  0 1 0 20 2\n");
  Captured([&] { data->ImportHklIobsSigma("mark.hkl", 100, 0); });
  EXPECT_EQ(data->GetNbRefl(), 1) << "an end mark inside a line ends the data too";
}

TEST_F(Import, BadFilesAreRefusedAndLeaveTheDataSetAsItWas) {
  // Known data goes in first, so each refusal can be checked against a state that must survive it.
  WriteFile("good.hkl", "1 0 0 10 1\n0 1 0 20 2\n");
  Captured([&] { data->ImportHklIobsSigma("good.hkl", 2, 0); });
  const struct {
    const char* what;
    int nbColumn;      // 4: ImportHklIobs, 5: ImportHklIobsSigma
    const char* text;  // null: the file does not exist
    int nbRefl;
    const char* message;
  } cases[] = {
      {"no count", 5, "1 0 0 10 1\n", 0, "must be above 0"},
      {"missing file", 5, nullptr, 5,
       "DiffractionDataSingleCrystal::ImportHklIobsSigma() : Error opening file for input:"},
      {"missing file", 4, nullptr, 5, "DiffractionDataSingleCrystal::ImportHklIobs() : Error opening file for input:"},
      {"empty file", 5, "\n\n", 5, ": the file holds no reflection"},
      {"only the end mark", 5, "0 0 0 0 0\n", 5, ": the file holds no reflection"},
      {"fractional index", 5, "1 0 0 10 1\n0.5 1 0 20 2\n", 5,
       "line 2: h, k, l of record 2 (0.5 1 0) are not whole numbers"},
      {"index beyond a long", 5, "1 0 0 10 1\n1e20 1 0 20 2\n", 5,
       "line 2: h, k, l of record 2 (1e+20 1 0) are not within -1000 to 1000"},
      {"index beyond the bound", 4, "1 0 0 10\n0 -1001 0 20\n", 5,
       "line 2: h, k, l of record 2 (0 -1001 0) are not within -1000 to 1000"},
      {"fields run together", 5, "1 0 0 10 1\n-1-2 3 20 2\n", 5, "line 2: found \"-1-2\" instead of h of record 2"},
      {"text", 5, "1 0 0 10 1\n1 2 3 abc 2\n", 5, "line 2: found \"abc\" instead of Iobs of record 2"},
      {"intensity beyond a float", 5, "1 0 0 10 1\n0 1 0 1e39 2\n", 5,
       "line 2: found \"1e39\" instead of Iobs of record 2"},
      {"sigma beyond a float", 5, "1 0 0 10 1\n0 1 0 20 1e39\n", 5,
       "line 2: found \"1e39\" instead of sigma of record 2"},
      {"sigma not a number", 5, "1 0 0 10 1  0 1 0 20 nan\n", 5,
       "line 1: found \"nan\" instead of sigma of record 2"},
      {"intensity infinite", 4, "1 0 0 10\n0 1 0 inf\n", 5, "line 2: found \"inf\" instead of Iobs of record 2"},
      {"extra column", 5, "1 0 0 10 1 7\n0 1 0 20 2 7\n", 5, "line 1: 6 numbers where a record has 5"},
      {"cut record", 5, "1 0 0 10 1\n0 1 0\n", 5, "line 2: 3 numbers where a record has 5"},
      {"record spanning lines", 5, "1 0 0 10 1\n0 1 0\n20 2\n", 5, "line 2: 3 numbers where a record has 5"},
      // l and Iobs run together in fixed columns: the line is one number short
      {"l and Iobs run together", 5, "   1   0   0   10.00    1.00\n  -6   2 510060.64  158.16\n   1   1   1   20.00"
       "    2.00\n", 5, "line 2: 4 numbers where a record has 5"},
      {"sigma column read by the four-column import", 4, "1 0 0 10 1\n0 1 0 20 2\n", 5,
       "line 1: 5 numbers where a record has 4"},
      {"index missing", 4, "1 0 0 10\n0 1 20\n0 0 1 30\n", 5, "line 2: 3 numbers where a record has 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The position in the table makes each name different, so a case for a missing file cannot
    // find one written by another case.
    const std::string name = std::string("bad_") + std::to_string(&c - cases) + ".hkl";
    if (c.text != nullptr) WriteFile(name, c.text);
    const auto import = [&] {
      if (c.nbColumn == 4) data->ImportHklIobs(name, c.nbRefl, 0);
      else data->ImportHklIobsSigma(name, c.nbRefl, 0);
    };
    const std::string out = Captured([&] { EXPECT_THROW(import(), QuillmarException); });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // Count and first intensity are still those of good.hkl, even where the first record of the
    // bad file was readable.
    EXPECT_EQ(data->GetNbRefl(), 2);
    EXPECT_EQ(data->GetIobs()(0), 10.0f);
  }
  // The file itself is good, so the refusal can come only from the absent crystal.
  DiffractionDataSingleCrystal orphan;
  const std::string out = Captured([&] { EXPECT_THROW(orphan.ImportHklIobs("good.hkl", 2, 0), QuillmarException); });
  EXPECT_NE(out.find("has no crystal"), std::string::npos);
}

TEST_F(Import, EveryWeightIsFiniteAndNotNegative) {
  const struct {
    const char* what;
    int nbColumn;
    const char* text;
    float weightOfFirst;  // of the reflection 1 0 0, which sorts first
  } cases[] = {
      {"all sigmas 0", 5, "1 0 0 10 0\n0 1 0 20 0\n0 0 1 30 0\n", 1},
      {"sigmas near the smallest float", 5, "1 0 0 10 1e-30\n0 1 0 20 2e-30\n0 0 1 30 0\n", FLT_MAX},
      {"tiny sigmas next to large ones", 5, "1 0 0 10 1e-25\n0 1 0 20 2e15\n0 0 1 30 0\n", 1 / 2e12f / 2e12f},
      {"intensities near the smallest float", 4, "1 0 0 1e-40\n0 1 0 2e-40\n0 0 1 0\n", FLT_MAX},
      {"all intensities 0", 4, "1 0 0 0\n0 1 0 0\n", 1},
      {"no intensity above 0", 4, "1 0 0 -5\n0 1 0 0\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("weights.hkl", c.text);
    Captured([&] {
      if (c.nbColumn == 4) data->ImportHklIobs("weights.hkl", 10, 0);
      else data->ImportHklIobsSigma("weights.hkl", 10, 0);
    });
    // The expected weight belongs to (1 0 0), so the comparison means nothing unless that
    // reflection really is first.
    ASSERT_EQ(data->GetH()(0), 1);
    // Three rules meet here. Sigmas are raised to a thousandth of the largest, so 2e15 lifts 1e-25
    // to 2e12. A weight too large for a float, such as 1/(1e-30)^2, stops at FLT_MAX. Where no
    // sigma is above 0, the weight is 1.
    EXPECT_FLOAT_EQ(data->GetWeight()(0), c.weightOfFirst);
    for (const float w : data->GetWeight()) EXPECT_TRUE(std::isfinite(w) && w >= 0) << w;
  }
}

TEST(SingleCrystalRealFile, ShelxReflectionFileImportsWhole) {
  auto crystal = MakeCrystal(7.7f, 10.4f, 12.1f, "P 21/c", {{"O", 0.1f, 0.2f, 0.3f}}, 1.7f);
  auto data = MakeData(*crystal);
  Captured([&] { data->ImportHklIobsSigma(RealDataFile("shelxfile_p21c.hkl"), 100000, 0); });
  // 42,976 lines: 42,975 reflections and the 0 0 0 end mark.
  EXPECT_EQ(data->GetNbRefl(), 42975);
  const CrystVector<float>& s = data->GetSinThetaOvLambda();
  // Comparing neighbours is enough to show the whole list is sorted. The assertion stops at the
  // first failure instead of reporting thousands.
  for (long i = 1; i < data->GetNbRefl(); ++i) ASSERT_LE(s(i - 1), s(i));
}

TEST_F(Import, ReflectionTableWithAndWithoutObservedData) {
  WriteFile("two.hkl", "1 0 0 100\n0 1 0 50\n");
  Captured([&] { data->ImportHklIobs("two.hkl", 2, 0); });
  data->SaveHKLIobsIcalc("table.txt");
  std::ifstream table("table.txt");
  std::string header, row;
  std::getline(table, header);
  EXPECT_EQ(header, "#    H        K        L      Iobs   Icalc    theta sin(theta)/lambda  Re(F)   Im(F)");
  std::getline(table, row);
  // The first 27 characters are the three index columns. They also show that rows are written in
  // sorted order, with (1 0 0) first.
  EXPECT_EQ(row.substr(0, 27), "       1        0        0 ");

  auto simulated = MakeData(*crystal);
  // A generated list has no observed data, so the header that follows has no Iobs column.
  Captured([&] { simulated->GenHKLFullSpace(0.3f, true); });
  simulated->SaveHKLIobsIcalc("simulated.txt");
  std::ifstream second("simulated.txt");
  std::getline(second, header);
  EXPECT_EQ(header, "#    H        K        L      Icalc    theta  sin(theta)/lambda  Re(F)   Im(F)");

  testing::internal::CaptureStdout();
  EXPECT_THROW(data->SaveHKLIobsIcalc("no/such/folder/table.txt"), QuillmarException);
  testing::internal::GetCapturedStdout();
}

TEST_F(Import, ListingsShowEveryColumn) {
  WriteFile("two.hkl", "1 0 0 100\n0 1 0 50\n");
  Captured([&] { data->ImportHklIobs("two.hkl", 2, 0); });
  data->SetName("PbSO4 data");
  const std::string obs = Captured([&] { data->PrintObsData(); });
  EXPECT_EQ(obs.substr(0, obs.find('\n')), "DiffractionData : PbSO4 data");
  EXPECT_NE(obs.find("Number of observed reflections : 2\n"), std::string::npos);
  EXPECT_NE(obs.find("2\n2\n2\n2\n2\n2\n"), std::string::npos);
  const std::string calc = Captured([&] { data->PrintObsCalcData(); });
  EXPECT_NE(calc.find(" Scale Factor : "), std::string::npos);
  EXPECT_NE(calc.find("multiplicity     Theta      SiThSL       Re(F)     Im(F)    Weight"), std::string::npos);
  // Formatting flags set on the standard output stream outlive the call that set them. Copying the
  // format of a fresh stream restores the defaults for whatever prints next.
  std::cout.copyfmt(std::ios(nullptr));
}
