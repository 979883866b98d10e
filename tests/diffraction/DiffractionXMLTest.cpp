// The XML elements of the radiation, the single-crystal data sets and the
// powder patterns with their components: the round trip of text and of every
// computed result, the rules of component references, and the refusal of
// faulty elements, which leave no component of theirs registered.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "tests/diffraction/DirectSum.h"
#include "tests/diffraction/PowderPatternFixtures.h"
#include "tests/diffraction/PowderPhaseFixtures.h"
#include "tests/support/XMLElementTesting.h"

using namespace Quillmar;
using namespace xmltest;
using fixture::kDegree;
using fixture::Quietly;

namespace {

// The tolerance is relative to the largest absolute value in the expected vector, not to each
// entry: with a maximum of 1000 and 1e-6, every entry may differ by 0.001. Entries near zero are
// thus not held to a precision they cannot have. The floor of 1e-30 keeps the scale above zero
// when the expected entries are all 0. A failed ASSERT leaves only this function, so the caller
// runs on.
void ExpectClose(const CrystVector<float>& actual, const CrystVector<float>& expected, float relative) {
  ASSERT_EQ(actual.GetSize(), expected.GetSize());
  const float scale = std::max(expected.MaxAbs(), 1e-30f);
  for (long i = 0; i < expected.GetSize(); ++i)
    ASSERT_NEAR(actual(i), expected(i), relative * scale) << "entry " << i;
}

// Holds the one crystal that the sample patterns and data sets are built on. They take it by
// reference, so it must outlive them; locals of a test body do, being destroyed before the
// fixture's members. Its name matters as well: an element refers to its crystal by name only, and
// the reading tests find this object again through "organic".
class DiffractionXMLTest : public testing::Test {
 protected:
  DiffractionXMLTest() {
    crystal = fixture::MakeOrganic();
    crystal->SetName("organic");
  }

  std::unique_ptr<PowderPattern> MakeSamplePattern(long nbPoint = 200) {
    return fixture::MakeSamplePowderPattern(*crystal, nbPoint);
  }

  // Builds a data set whose observations come from its own calculated intensities, changed a
  // little so that the costs compare something other than a perfect fit. The steps depend on each
  // other: the wavelength and reflections must be there before GetIcalc(), and the observations
  // before the weights that are derived from their sigmas.
  std::unique_ptr<DiffractionDataSingleCrystal> MakeSampleData(float maxThetaDegree = 20) {
    auto data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
    Quietly([&] {
      data->SetName("single crystal");
      data->SetWavelength(0.71073f);
      data->GenHKLFullSpace(maxThetaDegree * kDegree, false);
      CrystVector<float> iobs(data->GetIcalc());
      CrystVector<float> sigma(iobs.GetSize());
      // The factors run 1, 1.05, 1.10, 1.15, 1.20 and start again, a pattern that no single scale
      // factor can absorb. The 1 added to sigma keeps it at 1 or more, so a reflection of zero
      // intensity still gets a finite weight from the inverse square.
      for (long i = 0; i < iobs.GetSize(); ++i) {
        iobs(i) = iobs(i) * (1 + 0.05f * static_cast<float>(i % 5));
        sigma(i) = std::sqrt(iobs(i)) + 1;
      }
      // The indices are held as float but SetHklIobsSigma takes long. They are copied out first,
      // because that call sets the reflection list they come from. The cast cuts towards zero,
      // which is exact for the whole-number indices generated above.
      CrystVector<long> h(iobs.GetSize()), k(iobs.GetSize()), l(iobs.GetSize());
      for (long i = 0; i < iobs.GetSize(); ++i) {
        h(i) = static_cast<long>(data->GetH()(i));
        k(i) = static_cast<long>(data->GetK()(i));
        l(i) = static_cast<long>(data->GetL()(i));
      }
      data->SetHklIobsSigma(h, k, l, iobs, sigma);
      data->SetWeightToInvSigma2(1e-4f);
      data->GetTwinningOption().SetChoice(1);
      // At 20 degrees the list reaches sin(20°)/0.71073 = 0.481, so a limit of 0.45 leaves some
      // reflections out of use, which the round-trip test needs. At 4 degrees the reach is only
      // 0.098 and the limit cuts nothing. It is set last, so that the observations above are made
      // before it applies.
      data->SetMaxSinThetaOvLambda(0.45f);
    });
    return data;
  }

  std::unique_ptr<Crystal> crystal;
};

// The pointer is declared outside the lambda because Quietly returns nothing. The function also
// serves as the factory that the truncation test calls for its targets.
std::unique_ptr<PowderPattern> NewPattern() {
  std::unique_ptr<PowderPattern> pattern;
  Quietly([&] { pattern = std::make_unique<PowderPattern>(); });
  return pattern;
}

// Not a pure query: the object is prepared at each call, and computing a pattern's cost can refit
// its scale factors. A test that needs the text of the unfitted pattern must write it before the
// first call.
float Cost(RefinableObj& object, unsigned int id) { return fixture::PreparedCost(object, id); }

}  // namespace

// ---- Radiation --------------------------------------------------------------------

TEST(RadiationXMLTest, ATubeKeepsItsLineRatioAndWavelengthDifference) {
  Radiation tube;
  tube.SetWavelength("Cu", 0.4f);
  tube.GetXRayTubeDeltaLambda() = 0.004f;
  tube.GetLinearPolarRate() = 0.95f;
  const std::string text = Written(tube, 1);
  // A result of 0 from find means that the text begins with this fragment, down to its
  // indentation. The lines after it, with the wavelength, are not spelled out here; the comparison
  // of the rewritten text covers them.
  EXPECT_EQ(text.find("  <Radiation XRayTube=\"Cu\" XRayTubeDeltaLambda=\"0.004\" XRayTubeAlpha2Alpha1Ratio=\"0.4\">\n"
                      "    <Option Name=\"Radiation\" Choice=\"1\" ChoiceName=\"X-Ray\"/>\n"
                      "    <Option Name=\"Spectrum\" Choice=\"1\" ChoiceName=\"X-Ray Tube\"/>\n"
                      "    <LinearPolarRate>0.95</LinearPolarRate>\n"),
            0u);
  // Twelve is the length of the closing tag, so the text must end exactly there.
  EXPECT_EQ(text.substr(text.size() - 12), "</Radiation>");  // no end of line: the holder writes it
  Radiation read;
  Read(read, text);
  EXPECT_EQ(Written(read, 1), text);
  EXPECT_EQ(read.GetWavelengthType(), 1);
  // Exact equality holds for these three: the short decimals 0.4, 0.004 and 0.95 survive six
  // digits and read back as the same floats as the literals. The wavelength has no such short form
  // to rely on and gets a tolerance.
  EXPECT_EQ(read.GetXRayTubeAlpha2Alpha1Ratio(), 0.4f);
  EXPECT_EQ(read.GetXRayTubeDeltaLambda(), 0.004f);
  EXPECT_EQ(read.GetLinearPolarRate(), 0.95f);
  // Six significant digits.
  EXPECT_NEAR(read.GetWavelength()(0), tube.GetWavelength()(0), 1e-5f);
}

// The first half is a neutron round trip, the second takes that same good text and spoils one
// thing at a time. 1.594 is short enough to come back exactly, hence the plain equality on the
// wavelength.
TEST(RadiationXMLTest, NeutronsAndFaultySpectraAndTubes) {
  Radiation neutron;
  neutron.SetRadiationType(0);
  neutron.SetWavelength(1.594f);
  Radiation read;
  Read(read, Written(neutron));
  EXPECT_EQ(read.GetRadiationType(), 0);
  EXPECT_EQ(read.GetWavelength()(0), 1.594f);
  EXPECT_EQ(Written(read), Written(neutron));

  const std::string text = Written(neutron);
  // Each entry pairs a spoiled text with a fragment of the message it must cause. The two
  // wavelength entries differ in their limits. With Limited="0" the value 0 reaches the check as
  // it stands. With limits of -2 to -1 the valid 1.594 is first brought to -1, and the message
  // reports that number, so the check has to come after the limits are applied.
  const struct {
    std::string text, expected;
  } faults[] = {
      {Replaced(text, "Choice=\"0\" ChoiceName=\"Monochromatic\"", "Choice=\"2\""), "\"Spectrum\" Choice=\"2\""},
      {Replaced(text, "<Radiation>", "<Radiation XRayTube=\"Zz\">"), "unknown X-ray tube"},
      {Replaced(text, "0</LinearPolarRate>", "x</LinearPolarRate>"), "<LinearPolarRate>"},
      {Replaced(text, "<Radiation>", "<Radiation XRayTube=\"Cu\" XRayTubeAlpha2Alpha1Ratio=\"nan\">"),
       "the XRayTubeAlpha2Alpha1Ratio of <Radiation> is \"nan\", not a finite number"},
      {Replaced(text, "<Radiation>", "<Radiation XRayTube=\"Cu\" XRayTubeDeltaLambda=\"-inf\">"),
       "the XRayTubeDeltaLambda of <Radiation> is \"-inf\""},
      // A negative weight of the second line would subtract its peaks.
      {Replaced(text, "<Radiation>", "<Radiation XRayTube=\"Cu\" XRayTubeAlpha2Alpha1Ratio=\"-0.5\">"),
       "the XRayTubeAlpha2Alpha1Ratio of <Radiation> is -0.5, below 0"},
      {Replaced(text, "<Radiation>", "<Radiation XRayTube=\"Cu\" XRayTubeAlpha2Alpha1Ratio=\"a half\">"),
       "the XRayTubeAlpha2Alpha1Ratio of <Radiation> is \"a half\", not a finite number"},
      {Replaced(text, "Limited=\"1\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">1.594<",
                "Limited=\"0\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">0<"),
       "the Wavelength of <Radiation> is 0, not above 0"},
      {Replaced(text, "Limited=\"1\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">1.594<",
                "Limited=\"1\" Min=\"-2\" Max=\"-1\" Name=\"Wavelength\">1.594<"),
       "the Wavelength of <Radiation> is -1, not above 0"},
  };
  // Each fault gets a fresh target, so no case can hide behind the state left by the one before.
  // The message must name the cause and also the element with its line.
  for (const auto& fault : faults) {
    Radiation target;
    const std::string before = Written(target);
    const std::string error = ReadingError(target, fault.text);
    EXPECT_NE(error.find(fault.expected), std::string::npos) << error;
    EXPECT_NE(error.find("<Radiation> at line"), std::string::npos) << error;
    // A refused read must leave the target as it was. Comparing the written text before and after
    // catches a reader that stores some values before it meets the fault.
    EXPECT_EQ(Written(target), before);
  }
}

// ---- Single-crystal data ----------------------------------------------------------------

TEST_F(DiffractionXMLTest, ASingleCrystalDataSetReadsBackWithTheSameIntensitiesAndCosts) {
  const auto data = MakeSampleData();
  const std::string text = Written(*data);
  // The crystal appears only as a name in an attribute; its atoms are not part of this element.
  // Reading therefore needs a crystal of that name to exist already, which the fixture provides.
  EXPECT_EQ(text.find("<DiffractionDataSingleCrystal Name=\"single crystal\" Crystal=\"organic\">\n  <Radiation>\n"), 0u);
  EXPECT_NE(text.find("</Radiation>\n  <Par Refined=\"0\" Limited=\"1\" Min=\"-1\" Max=\"1\" Name=\"globalBiso\">0</Par>\n"
                      "  <Option Name=\"Twinning correction\" Choice=\"1\""),
            std::string::npos);
  EXPECT_NE(text.find("<MaxSinThetaOvLambda>0.45</MaxSinThetaOvLambda>\n\n  <HKLIobsSigmaWeightList>\n    "),
            std::string::npos);

  // The target is made without a crystal, so the one it has after reading can only come from the
  // name in the text.
  std::unique_ptr<DiffractionDataSingleCrystal> read;
  Quietly([&] { read = std::make_unique<DiffractionDataSingleCrystal>(); });
  Read(*read, text);
  EXPECT_EQ(Written(*read), text);
  // This is an ASSERT because the next line dereferences the crystal. That line compares
  // addresses: the data set must be bound to the fixture's crystal itself, not to an equal copy.
  ASSERT_TRUE(read->HasCrystal());
  EXPECT_EQ(&read->GetCrystal(), crystal.get());
  EXPECT_EQ(read->GetTwinningOption().GetChoice(), 1);
  ASSERT_EQ(read->GetNbRefl(), data->GetNbRefl());
  // Intensities are computed up to the limit; numbers keep six significant digits.
  const long nbUsed = read->GetNbReflBelowMaxSinThetaOvLambda();
  // Guards the test's own premise: if the limit excluded no reflection, the loops below would say
  // nothing about how a limited data set reads back.
  EXPECT_LT(nbUsed, read->GetNbRefl());
  // An ASSERT that fails in here leaves only the lambda, and the cost checks below still run. The
  // relative tolerance of 1e-5 fits numbers written with six digits; the extra 1e-4 on the
  // calculated intensity is for reflections so weak that a relative bound would be close to zero.
  Quietly([&] {
    for (long i = 0; i < nbUsed; ++i) {
      ASSERT_NEAR(read->GetIcalc()(i), data->GetIcalc()(i), 1e-5f * data->GetIcalc()(i) + 1e-4f) << i;
      ASSERT_NEAR(read->GetIobs()(i), data->GetIobs()(i), 1e-5f * data->GetIobs()(i)) << i;
    }
  });
  EXPECT_NEAR(Cost(*read, 0), Cost(*data, 0), 1e-5f);
  EXPECT_NEAR(Cost(*read, 1), Cost(*data, 1), 1e-5f);

  // And the reloaded data computes what the atoms give, term by term.
  const float wavelength = read->GetWavelength()(0);
  const CrystVector<float>& fReal = read->GetFhklCalcReal();
  const CrystVector<float>& fImag = read->GetFhklCalcImag();
  // Every seventh reflection is summed atom by atom, independently of the cached calculation. The
  // tolerance scales with the bound that comes with the sum rather than with the modulus of the
  // result: where large terms cancel, the result is small but its rounding error is not.
  for (long i = 0; i < nbUsed; i += 7) {
    const fixture::Reference ref = fixture::DirectSum(*read, *crystal, i, [&](const ScatteringPower& p, float s) {
      return fixture::AtomFactor(p, s, RAD_XRAY, wavelength);
    });
    EXPECT_NEAR(std::abs(std::complex<double>(fReal(i), fImag(i)) - ref.f), 0, 1e-4 * ref.bound) << i;
  }
}

// The empty case in both senses, no reflections and no crystal. The list element is still written,
// while the Crystal attribute is left out altogether instead of being written empty, and reading
// must accept both.
TEST_F(DiffractionXMLTest, ADataSetWithoutReflectionsIsWrittenWithAnEmptyList) {
  std::unique_ptr<DiffractionDataSingleCrystal> empty, read;
  Quietly([&] {
    empty = std::make_unique<DiffractionDataSingleCrystal>();
    read = std::make_unique<DiffractionDataSingleCrystal>();
  });
  const std::string text = Written(*empty);
  EXPECT_NE(text.find("<HKLIobsSigmaWeightList>\n  </HKLIobsSigmaWeightList>\n"), std::string::npos);
  EXPECT_EQ(text.find("Crystal="), std::string::npos);
  Read(*read, text);
  EXPECT_EQ(read->GetNbRefl(), 0);
  EXPECT_FALSE(read->HasCrystal());
}

TEST_F(DiffractionXMLTest, FaultySingleCrystalElementsAreRefused) {
  // The data set is a temporary and is gone once its text is written; only the crystal remains, so
  // "organic" still resolves in the cases below and each one fails for its own fault.
  const std::string good = Written(*MakeSampleData());
  // Messages identify the element by its tag and Name alone, so this is shorter than the opening
  // tag in the text, which also carries the Crystal attribute.
  const std::string element = "<DiffractionDataSingleCrystal Name=\"single crystal\">";
  // Each case gives the spoiled text, a fragment of the message, the element the message must
  // name, and a marker found in the text near the fault. A fault inside the radiation is reported
  // for <Radiation>, not for the data set around it. Rows hold six numbers, so a 7 appended after
  // the last one breaks the count. The negative wavelength comes with Limited="0", since limits of
  // 0.05 to 20 would otherwise replace it by a valid value before the check.
  const struct {
    const char* fault;
    std::string text, expected, element, marker;
  } cases[] = {
      {"dangling crystal", Replaced(good, "Crystal=\"organic\"", "Crystal=\"inorganic\""), "no crystal named", element,
       "inorganic"},
      {"letter in a row", Replaced(good, "<HKLIobsSigmaWeightList>\n    ", "<HKLIobsSigmaWeightList>\n    x"),
       "row 1 of <HKLIobsSigmaWeightList>", element, "    x"},
      {"short row", Replaced(good, " \n  </HKLIobsSigmaWeightList>", " 7\n  </HKLIobsSigmaWeightList>"),
       "does not hold 6 numbers", element, "</HKLIobsSigmaWeightList>"},
      {"twinning out of range",
       Replaced(good, "Name=\"Twinning correction\" Choice=\"1\"", "Name=\"Twinning correction\" Choice=\"-1\""),
       "Choice=\"-1\"", element, "Twinning"},
      {"unknown option", Replaced(good, "Name=\"Twinning correction\"", "Name=\"Twins\""), "no option named \"Twins\"",
       element, "Twins"},
      {"unknown tube", Replaced(good, "<Radiation>", "<Radiation XRayTube=\"Qq\">"), "unknown X-ray tube",
       "<Radiation>", "Qq"},
      // Indices as the reflection files must have them; a document never holds others.
      {"index far out of range",
       Replaced(good, "<HKLIobsSigmaWeightList>\n    ", "<HKLIobsSigmaWeightList>\n    1e20 0 0 1 1 1\n    "),
       "h, k, l of row 1 of <HKLIobsSigmaWeightList> (1e+20 0 0) are not within -1000 to 1000", element,
       "</HKLIobsSigmaWeightList>"},
      {"index not whole",
       Replaced(good, "<HKLIobsSigmaWeightList>\n    ", "<HKLIobsSigmaWeightList>\n    1 2.5 0 1 1 1\n    "),
       "h, k, l of row 1 of <HKLIobsSigmaWeightList> (1 2.5 0) are not whole numbers", element,
       "</HKLIobsSigmaWeightList>"},
      {"intensity beyond a float",
       Replaced(good, "<HKLIobsSigmaWeightList>\n    ", "<HKLIobsSigmaWeightList>\n    1 0 0 1e39 1 1\n    "),
       "row 1 of <HKLIobsSigmaWeightList> holds 1e+39, beyond the range of a float", element, "1e39"},
      {"limit not a number", Replaced(good, "Name=\"globalBiso\"", "Max=\"nan\" Name=\"globalBiso\""),
       "the Max of <Par Name=\"globalBiso\"> is \"nan\", not a finite number", element, "Max=\"nan\""},
      {"limit a word", Replaced(good, "Min=\"-1\" Max=\"1\" Name=\"globalBiso\"", "Min=\"abc\" Max=\"1\" Name=\"globalBiso\""),
       "the Min of <Par Name=\"globalBiso\"> is \"abc\", not a finite number", element, "Min=\"abc\""},
      // No reflection would be computed and the cost would be 0.
      {"no reflection allowed", Replaced(good, "<MaxSinThetaOvLambda>0.45<", "<MaxSinThetaOvLambda>0<"),
       "<MaxSinThetaOvLambda> is 0, not above 0", element, "<MaxSinThetaOvLambda>"},
      {"negative limit", Replaced(good, "<MaxSinThetaOvLambda>0.45<", "<MaxSinThetaOvLambda>-0.5<"),
       "<MaxSinThetaOvLambda> is -0.5, not above 0", element, "<MaxSinThetaOvLambda>"},
      {"non-positive wavelength",
       Replaced(good, "Limited=\"1\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">0.71073<",
                "Limited=\"0\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">-0.71073<"),
       "the Wavelength of <Radiation> is -0.71073, not above 0", "<Radiation>", "Name=\"Wavelength\""},
      {"choice a word",
       Replaced(good, "Name=\"Twinning correction\" Choice=\"1\"", "Name=\"Twinning correction\" Choice=\"one\""),
       "Choice=\"one\"> is not a choice", element, "Twinning"},
  };
  // The trace prints the name of the fault with any failure, including those reported from inside
  // ExpectRefused. The target is new for each case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    std::unique_ptr<DiffractionDataSingleCrystal> target;
    Quietly([&] { target = std::make_unique<DiffractionDataSingleCrystal>(); });
    ExpectRefused(*target, c.text, c.expected, c.element, c.marker);
  }
}

// ---- Powder patterns ---------------------------------------------------------------------

TEST_F(DiffractionXMLTest, APowderPatternReadsBackWithTheSamePatternAndCosts) {
  const auto pattern = MakeSamplePattern();
  // Written with enough digits to restore each float exactly, and before any cost is computed.
  // Both matter: the calculated patterns are compared to 1e-6 below, and a later cost would change
  // the scale factors that this text records.
  const std::string text = Written(*pattern, 0, kExactFloatDigits);
  const auto read = NewPattern();
  Read(*read, text);
  EXPECT_EQ(Written(*read, 0, kExactFloatDigits), text);
  // The count is asserted first because the lines below index the components. Their order is part
  // of what is tested: the static_casts further down are unchecked and rely on the background
  // being at 0 and the diffraction phase at 1.
  ASSERT_EQ(read->GetNbPowderPatternComponent(), 2);
  EXPECT_EQ(read->GetPowderPatternComponent(0).GetClassName(), "PowderPatternBackground");
  EXPECT_EQ(read->GetPowderPatternComponent(1).GetName(), "phase");
  EXPECT_EQ(read->GetNbPoint(), 200u);
  EXPECT_NEAR(read->Get2ThetaStep(), pattern->Get2ThetaStep(), 1e-6f * pattern->Get2ThetaStep());
  const auto& phase = static_cast<const PowderPatternDiffraction&>(read->GetPowderPatternComponent(1));
  EXPECT_EQ(&phase.GetCrystal(), crystal.get());
  EXPECT_EQ(phase.GetTexture().GetNbPhase(), 1);
  EXPECT_FLOAT_EQ(phase.GetTexture().GetPhaseMarchCoeff(0), 0.8f);
  const auto& background = static_cast<const PowderPatternBackground&>(read->GetPowderPatternComponent(0));
  EXPECT_TRUE(background.GetPar(0L).IsFixed());
  EXPECT_FALSE(background.GetPar(1L).IsFixed());
  // The calculated patterns are compared before the loop over the costs, while both patterns still
  // have the scale factors of the text.
  Quietly([&] {
    read->Prepare();
    ExpectClose(read->GetPowderPatternCalc(), pattern->GetPowderPatternCalc(), 1e-6f);
  });
  // Each cost is evaluated on the original and on the copy in the same order, so both go through
  // the same refits. The tolerance is mostly relative: a cost of 0.2 may differ by about 0.0002.
  // The added 1e-7 covers a cost close to 0.
  for (unsigned int id = 0; id < 4; ++id) {
    const float expected = Cost(*pattern, id);
    EXPECT_NEAR(Cost(*read, id), expected, 1e-7f + 1e-3f * expected) << "cost " << id;
  }
  // Scales are fitted by the costs: the fitted ones are written and read too.
  EXPECT_NE(Written(*pattern), text);
  // A second reader takes the text with the fitted scale, now at the default number of digits,
  // hence the looser 1e-5.
  const auto again = NewPattern();
  Read(*again, Written(*pattern));
  EXPECT_NEAR(again->GetScaleFactor(1), pattern->GetScaleFactor(1), 1e-5f * pattern->GetScaleFactor(1));
}

// A pattern given its grid but no observations yet (to simulate a pattern)
// writes an empty list of observations and reads back without data.
TEST_F(DiffractionXMLTest, APatternWithAGridButNoObservationsWritesAnEmptyList) {
  const auto pattern = NewPattern();
  // Angles go in as radians and are written in degrees, so the step given as 0.02 * kDegree must
  // show up as "0.02". The search string has the closing tag directly after the opening one, which
  // proves that none of the 500 points wrote a row.
  pattern->SetPowderPatternPar(10 * kDegree, 0.02f * kDegree, 500);
  const std::string text = Written(*pattern);
  EXPECT_NE(text.find("TThetaStep=\"0.02\">\n  </IobsSigmaWeightList>\n"), std::string::npos) << text;
  const auto read = NewPattern();
  Read(*read, text);
  EXPECT_EQ(read->GetPowderPatternObs().GetSize(), 0);
}

TEST_F(DiffractionXMLTest, ThePartsOfAPatternElementAreReadAsWritten) {
  // Written by hand so that it can hold what the writer does not produce: background points out of
  // order, an attribute that is read but not kept, and an unknown element with a nested <Par> and
  // loose text, which must be skipped without disturbing its neighbours. Each component comes
  // before the reference that attaches it and gives its scale.
  const std::string text =
      "<PowderPattern Name=\"p\">\n"
      "  <PowderPatternBackground Name=\"bg\" Interpolation=\"Spline\">\n"
      "    <TThetaIntensityList>\n"
      "      25 140 0 \n"
      "      20 150.5 1 \n"
      "      40 100 0 \n"
      "    </TThetaIntensityList>\n"
      "  </PowderPatternBackground>\n"
      "  <PowderPatternComponent Scale=\"1\" Name=\"bg\"/>\n"
      "  <PowderPatternCrystal Name=\"c\" Crystal=\"organic\" IgnoreImagScattFact=\"0\" NeedPolarCorr=\"0\" "
      "Polar_AFactor=\"3\">\n"
      "  </PowderPatternCrystal>\n"
      "  <PowderPatternComponent Scale=\"4.5\" Name=\"c\"/>\n"
      "  <FromANewerVersion Level=\"2\"><Par Name=\"Unknown\">7</Par>text 1 2</FromANewerVersion>\n"
      "  <Exclude2Theta>5 10</Exclude2Theta>\n"
      "  <IobsSigmaWeightList TThetaMin=\"0\" TThetaStep=\"0\">\n"
      "  </IobsSigmaWeightList>\n"
      "</PowderPattern>\n";
  const auto pattern = NewPattern();
  Read(*pattern, text);
  ASSERT_EQ(pattern->GetNbPowderPatternComponent(), 2);
  const auto& background = static_cast<const PowderPatternBackground&>(pattern->GetPowderPatternComponent(0));
  EXPECT_EQ(background.GetInterpolationModel(), PowderPatternBackground::kSpline);
  ASSERT_EQ(background.GetNbBackgroundPoint(), 3);
  // Points are sorted by angle on reading. The rows come as 25, 20, 40 degrees, and index 0 must
  // be the one at 20, which is 0.349066 radians, with its intensity of 150.5.
  EXPECT_FLOAT_EQ(background.GetBackgroundPoint2Theta()(0), 0.34906584f);
  EXPECT_EQ(background.GetBackgroundPointIntensity()(0), 150.5f);
  // The third number of a row is the refinement flag, and it has to move with its point in the
  // sort. The row "20 150.5 1" becomes point 0 and is free; "25 140 0" becomes point 1 and is
  // fixed.
  EXPECT_FALSE(background.GetPar(0L).IsFixed());
  EXPECT_TRUE(background.GetPar(1L).IsFixed());
  EXPECT_EQ(background.GetPar(0L).GetName(), "Background_Point_0");
  const auto& phase = static_cast<const PowderPatternDiffraction&>(pattern->GetPowderPatternComponent(1));
  EXPECT_FALSE(phase.IsIgnoringImagScattFact());
  EXPECT_EQ(phase.GetTexture().GetNbPhase(), 0);
  EXPECT_EQ(pattern->GetScaleFactor(1), 4.5f);
  ASSERT_EQ(pattern->GetExcludedRegionMin2Theta().GetSize(), 1);
  // 5 and 10 degrees in radians.
  EXPECT_NEAR(pattern->GetExcludedRegionMin2Theta()(0), 0.0872665f, 1e-7f);
  EXPECT_NEAR(pattern->GetExcludedRegionMax2Theta()(0), 0.174533f, 1e-7f);
  // A start and step of 0 are accepted here because the list has no rows. With rows present, a
  // step that is not above 0 is refused, as the table of faulty patterns shows.
  EXPECT_EQ(pattern->GetNbPoint(), 0u);
  // Writing again gives the sorted order and drops what has no content: no texture element for a
  // phase without texture, and no NeedPolarCorr although the text had one.
  const std::string written = Written(*pattern);
  EXPECT_NE(written.find("  <Exclude2Theta>5 10</Exclude2Theta>\n"), std::string::npos);
  EXPECT_NE(written.find("      20 150.5 1 \n      25 140 0 \n"), std::string::npos);
  EXPECT_EQ(written.find("TextureMarchDollase"), std::string::npos);
  EXPECT_EQ(written.find("NeedPolarCorr"), std::string::npos);
}

// A reference takes only a component made inside the same pattern element
// and not yet taken; a component no reference takes does not outlive the read.
TEST_F(DiffractionXMLTest, ComponentReferencesBindOnlyToThisElementsOwnFreeComponents) {
  // A registered background that bears the very name the references use. A reader that looked the
  // name up among all existing components would find this one and attach it.
  std::unique_ptr<PowderPatternBackground> outsider;
  Quietly([&] { outsider = std::make_unique<PowderPatternBackground>(); });
  outsider->SetName("bg");
  const std::string background = "  <PowderPatternBackground Name=\"bg\"></PowderPatternBackground>\n";
  const std::string reference = "  <PowderPatternComponent Scale=\"2\" Name=\"bg\"/>\n";
  const std::string open = "<PowderPattern Name=\"p\">\n", close = "</PowderPattern>\n";

  // Counted after the outsider is made, so that it belongs to the baseline. After the read, the
  // unreferenced background must be gone and the count back to this value.
  const RegistryCounts counts = RegistryCounts::Now();
  const auto unreferenced = NewPattern();
  Read(*unreferenced, open + background + close);
  EXPECT_EQ(unreferenced->GetNbPowderPatternComponent(), 0);
  EXPECT_EQ(RegistryCounts::Now().components, counts.components);

  const struct {
    const char* fault;
    std::string text;
  } faults[] = {
      {"a component of another element", open + reference + close},
      {"the same component twice", open + background + reference + reference + close},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.fault);
    const auto pattern = NewPattern();
    // Taken after the target is constructed, so that whatever its construction registers is not
    // mistaken for a leftover of the failed read.
    const RegistryCounts before = RegistryCounts::Now();
    const std::string error = ReadingError(*pattern, fault.text);
    EXPECT_NE(error.find("names no unattached component of this pattern: \"bg\", in element <PowderPattern Name=\"p\">"),
              std::string::npos)
        << error;
    // In the second fault the first reference is valid, and only the repeated one fails. A count
    // of 0 shows that the component already taken is given up again with the rest of the element.
    EXPECT_EQ(pattern->GetNbPowderPatternComponent(), 0);
    EXPECT_EQ(RegistryCounts::Now(), before);
  }
  EXPECT_EQ(outsider->GetParentPowderPattern(), nullptr);

  // The 21 pairs share one name, which is allowed as each reference finds the one background still
  // free. The error must therefore come from the limit of 20, reached at the last pair, and not
  // from the name.
  std::string many = open;
  for (int i = 0; i < 21; ++i) many += background + reference;
  const auto full = NewPattern();
  EXPECT_NE(ReadingError(*full, many + close).find("at most 20 components"), std::string::npos);
}

// New observed data must reach the integrated R factors, whose intervals
// were built for the old data.
TEST_F(DiffractionXMLTest, ObservedDataReadIntoAPatternRebuildsItsIntegrationIntervals) {
  const auto pattern = MakeSamplePattern();
  // This call is part of the setup, not just a value to compare with: it makes the pattern build
  // its integration intervals for the old data, so that there is something to go stale.
  const float before = Cost(*pattern, 2);
  std::string text = Written(*pattern);
  // The rows start after the line end of the opening tag and stop before the indentation of the
  // closing tag, so the replacement keeps both tags and the grid they give.
  const std::size_t rows = text.find('\n', text.find("<IobsSigmaWeightList")) + 1;
  const std::size_t end = text.find("  </IobsSigmaWeightList>");
  std::string doubled;
  // Observations are multiplied by 1, 2, 3 in turn. A uniform factor would be taken up by the
  // fitted scale and might leave the R factors unchanged. Sigma and weight are set to 1 on every
  // row.
  for (long i = 0; i < static_cast<long>(pattern->GetNbPoint()); ++i)
    doubled += "    " + std::to_string((i % 3 + 1) * pattern->GetPowderPatternObs()(i)) + " 1 1 \n";
  text.replace(rows, end - rows, doubled);
  // A pattern element with nothing but the list of observations; 23 is the length of the closing
  // tag plus its line end. Read into the existing pattern, it replaces the data and leaves the
  // components in place.
  const std::string listOnly = "<PowderPattern Name=\"pattern <A>\">\n" +
                               text.substr(text.find("  <IobsSigmaWeightList"),
                                           text.find("</IobsSigmaWeightList>") + 23 - text.find("  <IobsSigmaWeightList")) +
                               "</PowderPattern>\n";
  Read(*pattern, listOnly);
  // The reference is a pattern that never saw the old data, so its intervals can only fit the new.
  // If the first pattern had kept its own, the integrated costs 2 and 3 would differ between the
  // two.
  const auto fresh = NewPattern();
  Read(*fresh, Written(*pattern, 0, 9));  // the digits of a document: every float back exactly
  EXPECT_NE(Cost(*pattern, 2), before);
  EXPECT_NEAR(Cost(*pattern, 2), Cost(*fresh, 2), 1e-5f);
  EXPECT_NEAR(Cost(*pattern, 3), Cost(*fresh, 3), 1e-5f);
}

TEST_F(DiffractionXMLTest, FaultyPatternElementsAreRefusedAndLeaveNoComponentBehind) {
  const std::string good = Written(*MakeSamplePattern());
  // Cuts out the opening tag from "<" to the first ">" after it, both included; the +1 turns the
  // distance into a length. The first case needs the exact tag to swap it for one without a step.
  const std::string list = good.substr(good.find("<IobsSigmaWeightList"), good.find('>', good.find("<IobsSigmaWeightList")) -
                                                                               good.find("<IobsSigmaWeightList") + 1);
  // Several cases insert an attribute and end with Was=", which turns the old value into that of
  // an unused attribute: TThetaMin="ten" Was="..." needs no knowledge of the number that stood
  // there. The profile case puts a 9 before the existing digit, so a choice of 1 would become 91.
  // 1e39 is a valid double but beyond the largest float, about 3.4e38.
  const struct {
    const char* fault;
    std::string text, expected, element, lineMarker;
  } cases[] = {
      {"no step", Replaced(good, list, "<IobsSigmaWeightList TThetaMin=\"8\">"), "TThetaStep above 0",
       "<PowderPattern Name=\"pattern <A>\">", "</IobsSigmaWeightList>"},
      {"negative step", Replaced(good, "TThetaStep=\"0.25\"", "TThetaStep=\"-0.25\""), "TThetaStep above 0",
       "<PowderPattern Name=\"pattern <A>\">", "</IobsSigmaWeightList>"},
      {"dangling crystal", Replaced(good, "Crystal=\"organic\"", "Crystal=\"lost\""), "no crystal named \"lost\"",
       "<PowderPatternCrystal Name=\"phase\">", "<PowderPatternCrystal"},
      {"bad background row", Replaced(good, "<TThetaIntensityList>\n      ", "<TThetaIntensityList>\n      -x"),
       "row 1 of <TThetaIntensityList>", "<PowderPatternBackground Name=\"background\">", "-x"},
      {"texture without direction",
       Replaced(Replaced(good, "Name=\"H\">1<", "Name=\"H\">0<"), "Name=\"L\">1<", "Name=\"L\">0<"),
       "no orientation", "<TexturePhaseMarchDollase>", "</TexturePhaseMarchDollase>"},
      {"bad excluded region", Replaced(good, "<Exclude2Theta>20", "<Exclude2Theta>twenty"), "<Exclude2Theta>",
       "<PowderPattern Name=\"pattern <A>\">", "<Exclude2Theta>"},
      // Its points would count twice in every R factor.
      {"excluded region ending before it begins", Replaced(good, "<Exclude2Theta>20", "<Exclude2Theta>23"),
       "<Exclude2Theta> ends at 22 before it begins at 23", "<PowderPattern Name=\"pattern <A>\">",
       "<Exclude2Theta>"},
      {"dangling component", Replaced(good, "Name=\"phase\"/>", "Name=\"phase 2\"/>"), "\"phase 2\"",
       "<PowderPattern Name=\"pattern <A>\">", "Name=\"phase 2\"/>"},
      {"profile out of range", Replaced(good, "Name=\"Profile Type\" Choice=\"", "Name=\"Profile Type\" Choice=\"9"),
       "Profile Type", "<PowderPatternCrystal Name=\"phase\">", "Name=\"Profile Type\""},
      {"no reflection allowed", Replaced(good, "<MaxSinThetaOvLambda>10<", "<MaxSinThetaOvLambda>0<"),
       "<MaxSinThetaOvLambda> is 0, not above 0", "<PowderPattern Name=\"pattern <A>\">", "<MaxSinThetaOvLambda>"},
      {"negative line ratio", Replaced(good, "XRayTubeAlpha2Alpha1Ratio=\"0.45\"", "XRayTubeAlpha2Alpha1Ratio=\"-0.45\""),
       "the XRayTubeAlpha2Alpha1Ratio of <Radiation> is -0.45, below 0", "<Radiation>", "XRayTubeAlpha2Alpha1Ratio"},
      // A word would read as 0 and shift the whole grid.
      {"start a word", Replaced(good, "TThetaMin=\"", "TThetaMin=\"ten\" Was=\""),
       "the TThetaMin of <IobsSigmaWeightList> is \"ten\", not a finite number",
       "<PowderPattern Name=\"pattern <A>\">", "TThetaMin=\"ten\""},
      {"step followed by more", Replaced(good, "TThetaStep=\"0.25\"", "TThetaStep=\"0.25 deg\""),
       "the TThetaStep of <IobsSigmaWeightList> is \"0.25 deg\", not a finite number",
       "<PowderPattern Name=\"pattern <A>\">", "TThetaStep="},
      {"scale a word", Replaced(good, "<PowderPatternComponent Scale=\"", "<PowderPatternComponent Scale=\"big\" Was=\""),
       "the Scale of <PowderPatternComponent> is \"big\"", "<PowderPattern Name=\"pattern <A>\">", "Scale=\"big\""},
      {"flag a word", Replaced(good, "IgnoreImagScattFact=\"", "IgnoreImagScattFact=\"no\" Was=\""),
       "the IgnoreImagScattFact of <PowderPatternCrystal> is \"no\", not a whole number",
       "<PowderPatternCrystal Name=\"phase\">", "IgnoreImagScattFact"},
      {"infinite step", Replaced(good, "TThetaStep=\"0.25\"", "TThetaStep=\"inf\""),
       "the TThetaStep of <IobsSigmaWeightList> is \"inf\", not a finite number",
       "<PowderPattern Name=\"pattern <A>\">", "TThetaStep=\"inf\""},
      {"scale not a number", Replaced(good, "<PowderPatternComponent Scale=\"", "<PowderPatternComponent Scale=\"nan\" Was=\""),
       "the Scale of <PowderPatternComponent> is \"nan\"", "<PowderPattern Name=\"pattern <A>\">", "Scale=\"nan\""},
      {"limit beyond a float", Replaced(good, "Name=\"2ThetaZero\"", "Min=\"-1e39\" Name=\"2ThetaZero\""),
       "the Min of <Par Name=\"2ThetaZero\"> is \"-1e39\", not a finite number",
       "<PowderPattern Name=\"pattern <A>\">", "-1e39"},
      {"background point beyond a float",
       Replaced(good, "<TThetaIntensityList>\n      ", "<TThetaIntensityList>\n      1e39 "),
       "row 1 of <TThetaIntensityList> holds 1e+39, beyond the range of a float",
       "<PowderPatternBackground Name=\"background\">", "1e39"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Into a pattern that has its own radiation, components and data.
    const auto pattern = MakeSamplePattern(20);
    // The target is not empty here, unlike in the single-crystal cases. The count of 2 afterwards
    // means that its own components survived the refusal and none from the refused element were
    // added.
    ExpectRefused(*pattern, c.text, c.expected, c.element, c.lineMarker);
    EXPECT_EQ(pattern->GetNbPowderPatternComponent(), 2);
  }
}

// A text cut short has to be refused as a whole, even if complete components or rows come before
// the cut. The checks on the targets look for exactly such remains: a component attached, a grid
// set, a reflection stored. The samples are small because a text is read again for each place it
// is cut.
TEST_F(DiffractionXMLTest, EveryTruncatedPatternOrDataSetIsRefusedAndLeavesNothingBehind) {
  ExpectEveryTruncationRefused(Written(*MakeSamplePattern(20)), 1, NewPattern, [](const PowderPattern& pattern) {
    EXPECT_EQ(pattern.GetNbPowderPatternComponent(), 0);
    EXPECT_EQ(pattern.GetNbPoint(), 0u);
  });
  // A few reflections are enough to cut every kind of line.
  const auto data = MakeSampleData(4);
  // Ensures that the text really has rows to cut; with an empty list the truncations would pass
  // without testing them.
  ASSERT_GT(data->GetNbRefl(), 1);
  ExpectEveryTruncationRefused(
      Written(*data), 1,
      [] {
        std::unique_ptr<DiffractionDataSingleCrystal> target;
        Quietly([&] { target = std::make_unique<DiffractionDataSingleCrystal>(); });
        return target;
      },
      [](const DiffractionDataSingleCrystal& target) { EXPECT_EQ(target.GetNbRefl(), 0); });
}

// A crystal read back from its element, with nine significant digits, gives
// the structure factors of the original, and those the atoms give.
TEST_F(DiffractionXMLTest, AReloadedCrystalGivesTheSameStructureFactors) {
  // Gives the crystal a cost that is not zero, and must come before the crystal is written so that
  // the distance is part of the text. Without it the comparison at the end could pass as 0 against
  // 0.
  crystal->SetBumpDistance(crystal->GetScatteringPowerRegistry().GetObj(0), crystal->GetScatteringPowerRegistry().GetObj(1),
                           2.9f);
  std::unique_ptr<Crystal> reloaded;
  Quietly([&] { reloaded = std::make_unique<Crystal>(); });
  Read(*reloaded, Written(*crystal, 0, kExactFloatDigits));
  const auto original = MakeSampleData();
  std::unique_ptr<DiffractionDataSingleCrystal> copy;
  // The copy is bound to the reloaded crystal through its constructor, not by name, and gets the
  // same wavelength and angle as MakeSampleData uses. Both lists then hold the same reflections in
  // the same order, which the comparison by index relies on; the check of the counts would not
  // notice a different order.
  Quietly([&] {
    copy = std::make_unique<DiffractionDataSingleCrystal>(*reloaded);
    copy->SetWavelength(0.71073f);
    copy->GenHKLFullSpace(20 * kDegree, false);
  });
  ASSERT_EQ(copy->GetNbRefl(), original->GetNbRefl());
  const CrystVector<float>& expected = original->GetFhklCalcSq();
  const CrystVector<float>& actual = copy->GetFhklCalcSq();
  for (long i = 0; i < expected.GetSize(); ++i)
    ASSERT_NEAR(actual(i), expected(i), 1e-5f * expected.MaxAbs()) << i;
  const float wavelength = copy->GetWavelength()(0);
  for (long i = 0; i < copy->GetNbRefl(); i += 11) {
    // The sum runs over the atoms of the reloaded crystal, so it tests the calculation on what was
    // read, apart from the agreement with the original.
    const fixture::Reference ref = fixture::DirectSum(*copy, *reloaded, i, [&](const ScatteringPower& p, float s) {
      return fixture::AtomFactor(p, s, RAD_XRAY, wavelength);
    });
    // Only the modulus is compared, as the squared structure factor carries no phase; the
    // single-crystal round trip compares the real and imaginary parts.
    EXPECT_NEAR(std::sqrt(actual(i)), std::abs(ref.f), 1e-4 * ref.bound) << i;
  }
  float costs[2];
  Quietly([&] { costs[0] = crystal->GetCostFunctionValue(0), costs[1] = reloaded->GetCostFunctionValue(0); });
  // Proves that the bump distance has an effect; only then does the relative comparison below show
  // that it was read back.
  EXPECT_GT(costs[0], 0);
  EXPECT_NEAR(costs[1], costs[0], 1e-5f * costs[0]);
}
