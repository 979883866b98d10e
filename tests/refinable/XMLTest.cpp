/*
 * Checks the XML layer from the tag reader and writer up to the parameters and options that save
 * themselves through it. Tags are written to and parsed from string streams, so a test can also
 * see what the reader leaves behind in the stream. An element is read in two steps: XMLCrystTag
 * consumes the opening tag, then XMLInput takes that tag and, for a parameter, goes on to read the
 * value and the end tag from the same stream. Refused input must raise QuillmarException, print
 * which element was wrong and leave the object unchanged.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "refinable/QuillmarException.h"
#include "refinable/RefObjOpt.h"
#include "refinable/RefinablePar.h"
#include "refinable/XMLCrystTag.h"

using namespace Quillmar;

namespace {

std::string Written(const XMLCrystTag& tag) {
  std::ostringstream os;
  os << tag;
  return os.str();
}

// Parses the first tag of the text; whatever follows it is dropped with the local stream.
XMLCrystTag Read(const std::string& text) {
  std::istringstream is(text);
  XMLCrystTag tag(is);
  return tag;
}

}  // namespace

TEST(XMLCrystTagTest, WritesStartEndAndEmptyTags) {
  // The second constructor argument makes an end tag, the third an empty one.
  EXPECT_EQ(Written(XMLCrystTag("Par")), "<Par>");
  EXPECT_EQ(Written(XMLCrystTag("Par", true)), "</Par>");
  XMLCrystTag option("Option", false, true);
  option.AddAttribute("Name", "Radiation");
  option.AddAttribute("Choice", "1");
  EXPECT_EQ(Written(option), "<Option Name=\"Radiation\" Choice=\"1\"/>");
}

TEST(XMLCrystTagTest, ReadsNamesAndAttributesWithBlanksAndSlashesInValues) {
  // Text before the '<' and the blank after it are skipped. The slashes in the space group stand
  // inside quotes, so they must not mark the tag as empty.
  std::istringstream is("  text < Crystal Name=\"PbSO4\" SpaceGroup=\"P 21/n 21/m 21/a\">rest");
  XMLCrystTag tag(is);
  EXPECT_EQ(tag.GetName(), "Crystal");
  EXPECT_FALSE(tag.IsEndTag());
  EXPECT_FALSE(tag.IsEmptyTag());
  ASSERT_EQ(tag.GetNbAttribute(), 2u);
  EXPECT_EQ(tag.GetAttributeName(1), "SpaceGroup");
  EXPECT_EQ(tag.GetAttributeValue(1), "P 21/n 21/m 21/a");
  std::string rest;
  is >> rest;
  EXPECT_EQ(rest, "rest") << "the character after '>' is left in the stream";

  const XMLCrystTag end = Read("</Par>");
  EXPECT_TRUE(end.IsEndTag());
  EXPECT_EQ(end.GetName(), "Par");
  EXPECT_EQ(end.GetNbAttribute(), 0u);

  const XMLCrystTag option = Read("<Option Name=\"Radiation\" Choice=\"1\"/>");
  EXPECT_TRUE(option.IsEmptyTag());
  EXPECT_EQ(option.GetNbAttribute(), 2u);
}

TEST(XMLCrystTagTest, KeepsAtMostTwentyAttributesAndStaysInStep) {
  auto tagWith = [](int n, const std::string& name) {
    std::string text = "<" + name;
    for (int i = 0; i < n; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return text + ">";
  };
  // Reading into the same tag object replaces its name but adds to its attributes: 15 from First,
  // then five of Second's ten reach the limit of 20. The other five must still be consumed, or the
  // next read would not start at Third.
  std::istringstream is(tagWith(15, "First") + tagWith(10, "Second") + "<Third>");
  XMLCrystTag tag;
  is >> tag;
  is >> tag;
  EXPECT_EQ(tag.GetName(), "Second");
  EXPECT_EQ(tag.GetNbAttribute(), 20u);
  XMLCrystTag next(is);
  EXPECT_EQ(next.GetName(), "Third");
}

TEST(XMLCrystTagTest, EscapesAttributeValuesAndReadsThemBack) {
  XMLCrystTag tag("Crystal");
  const std::string awkward = "a \"quoted\" <name> & more";
  tag.AddAttribute("Name", awkward);
  const std::string text = Written(tag);
  EXPECT_EQ(text, "<Crystal Name=\"a &quot;quoted&quot; &lt;name&gt; &amp; more\">");
  EXPECT_EQ(Read(text).GetAttributeValue(0), awkward);
  // An entity the reader does not know stays as it was written, ampersand included.
  EXPECT_EQ(Read("<X v=\"plain &unknown; text\">").GetAttributeValue(0), "plain &unknown; text");
}

TEST(XMLCrystTagTest, SkipsDeclarationsCommentsAndDoctypes) {
  // The comment holds a '>' and a double dash before its real end, so just the full "-->" may
  // close it; stopping earlier would leave the reader inside the comment text.
  std::istringstream is(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE quillmar>\n<!-- a <comment> with -- dashes --->\n<Root a=\"1\">");
  const XMLCrystTag tag(is);
  EXPECT_EQ(tag.GetName(), "Root");
  EXPECT_EQ(tag.GetAttributeValue(0), "1");
}

TEST(XMLCrystTagTest, EndOfInputAnywhereInsideATagReturnsWithoutWaiting) {
  // Each text stops at a different point of the parse: before a tag, in the name, around the '=',
  // in an open value, and in a comment or declaration.
  const char* truncated[] = {"", "no tag here", "<", "<Par", "<Par Name", "<Par Name=", "<Par Name=\"x",
                             "<!-- never closed", "<?xml"};
  for (const char* text : truncated) {
    std::istringstream is(text);
    XMLCrystTag tag;
    is >> tag;
    EXPECT_TRUE(is.eof()) << text;
    EXPECT_FALSE(tag.IsEndTag()) << text;
  }
  std::istringstream is("nothing");
  XMLCrystTag previous("Previous");
  is >> previous;
  EXPECT_EQ(previous.GetName(), "Previous") << "no '<' found: the tag keeps its name";
}

namespace {

// The parameter works on the value member through its address, so tests see a read directly in
// value. Members are built in order and destroyed in reverse, which keeps value and clock alive
// for as long as par. The two flags after the 0 are limited and fixed, both off here.
struct ParXML : ::testing::Test {
  float value = 0.25f;
  RefinableObjClock clock;
  RefinablePar par{"x", &value, 0, 1, gpRefParTypeQuillmar, 0, false, false, true, false, 1, 1};
  void SetUp() override { par.AssignClock(clock); }
};

}  // namespace

TEST_F(ParXML, WritesTheParElement) {
  std::ostringstream os;
  par.XMLOutput(os, 2);
  // Depth 2 gives four spaces, and Refined is the opposite of fixed.
  EXPECT_EQ(os.str(), "    <Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.25</Par>");
}

// A value on its limit must read back on it: the limits are written with as
// many digits as the value.
TEST(ParLimitsXML, AreWrittenWithTheValuesPrecision) {
  float value = 1.0f / 3;
  RefinablePar par("x", &value, 1.0f / 3, 2.0f / 3, gpRefParTypeQuillmar, 0, true, false, true, false, 1, 1);
  // Nine digits are enough to bring a float back exactly. With six, value and Min are both rounded
  // to 0.333333, so they still agree after reading.
  const struct {
    int precision;
    const char* text;
  } cases[] = {
      {9, "<Par Refined=\"1\" Limited=\"1\" Min=\"0.333333343\" Max=\"0.666666687\" Name=\"x\">0.333333343</Par>"},
      {6, "<Par Refined=\"1\" Limited=\"1\" Min=\"0.333333\" Max=\"0.666667\" Name=\"x\">0.333333</Par>"},
  };
  for (const auto& c : cases) {
    std::ostringstream os;
    os.precision(c.precision);
    par.XMLOutput(os);
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST_F(ParXML, ReadingFreesUnlimitsThenSetsTheValue) {
  float other = 0.9f;
  // The target starts fixed and limited to 0.5. Were the value set before the old limits were
  // lifted, 0.75 would be cut to 0.5.
  RefinablePar target("x", &other, 0, 0.5f, gpRefParTypeQuillmar, 0, true, true, true, false, 1, 1);
  std::istringstream is("<Par Refined=\"1\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.75</Par><Next>");
  const XMLCrystTag opening(is);
  target.XMLInput(is, opening);
  EXPECT_FALSE(target.IsFixed());
  EXPECT_FALSE(target.IsLimited());
  EXPECT_EQ(other, 0.75f);
  EXPECT_EQ(XMLCrystTag(is).GetName(), "Next") << "the end tag was consumed";

  std::ostringstream os;
  target.XMLOutput(os, "x", 0);
  std::istringstream again(os.str());
  float copy = 0;
  // Limits of 5 and 6 lie far from the saved value, so the checks pass only if the limits in the
  // text replace them.
  RefinablePar roundTrip("x", &copy, 5, 6, gpRefParTypeQuillmar, 0, true, true, true, false, 1, 1);
  // The tag argument is built before XMLInput's body runs, so the opening tag is already consumed
  // when the value is read.
  roundTrip.XMLInput(again, XMLCrystTag(again));
  EXPECT_EQ(copy, 0.75f);
  EXPECT_EQ(roundTrip.GetMin(), 0.0f);
  EXPECT_EQ(roundTrip.GetMax(), 1.0f);
}

TEST_F(ParXML, LimitsReadBeforeTheValueClampIt) {
  std::istringstream is("<Par Refined=\"0\" Limited=\"1\" Min=\"0.5\" Max=\"0.6\" Name=\"x\">0.9</Par>");
  par.XMLInput(is, XMLCrystTag(is));
  EXPECT_TRUE(par.IsFixed());
  EXPECT_FLOAT_EQ(value, 0.6f);
}

TEST_F(ParXML, PeriodicAttributeGivesAPeriodOfOne) {
  std::istringstream is("<Par Periodic=\"1\" Name=\"x\">1.25</Par>");
  par.XMLInput(is, XMLCrystTag(is));
  EXPECT_TRUE(par.IsPeriodic());
  EXPECT_EQ(par.GetPeriod(), 1.0f);
  // 1.25 is brought back by one period to 0.25.
  EXPECT_FLOAT_EQ(value, 0.25f);
}

TEST_F(ParXML, AValueThatIsNotANumberIsRefused) {
  std::istringstream is("<Par Name=\"x\">abc</Par>");
  testing::internal::CaptureStdout();
  // The exception object carries no message, so the reason is looked for in the captured output.
  EXPECT_THROW(par.XMLInput(is, XMLCrystTag(is)), QuillmarException);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("<Par Name=\"x\"> is not a number"), std::string::npos);
  EXPECT_EQ(value, 0.25f);
}

// A limit or a value that no float holds could not be saved and read again,
// and a limit that is not a number lets every later value through.
TEST_F(ParXML, LimitsAndValuesThatNoFloatHoldsAreRefused) {
  const struct {
    const char* element;
    const char* expected;
  } cases[] = {
      {"<Par Limited=\"1\" Max=\"nan\" Name=\"x\">0.5</Par>", "the Max of <Par Name=\"x\"> is \"nan\", not a finite"},
      {"<Par Limited=\"1\" Min=\"-inf\" Name=\"x\">0.5</Par>", "the Min of <Par Name=\"x\"> is \"-inf\""},
      {"<Par Max=\"Infinity\" Name=\"x\">0.5</Par>", "the Max of <Par Name=\"x\"> is \"Infinity\""},
      {"<Par Min=\"-1e39\" Name=\"x\">0.5</Par>", "the Min of <Par Name=\"x\"> is \"-1e39\""},
      {"<Par Refined=\"0\" Max=\"1e400\" Name=\"x\">0.5</Par>", "the Max of <Par Name=\"x\"> is \"1e400\""},
      // A word or a number followed by more would read as a number it is not.
      {"<Par Limited=\"1\" Min=\"abc\" Name=\"x\">0.5</Par>", "the Min of <Par Name=\"x\"> is \"abc\", not a finite"},
      {"<Par Limited=\"1\" Max=\"0.75x\" Name=\"x\">0.5</Par>", "the Max of <Par Name=\"x\"> is \"0.75x\""},
      {"<Par Limited=\"1\" Max=\"\" Name=\"x\">0.5</Par>", "the Max of <Par Name=\"x\"> is \"\""},
      {"<Par Refined=\"no\" Name=\"x\">0.5</Par>", "the Refined of <Par Name=\"x\"> is \"no\", not a whole number"},
      {"<Par Limited=\"1.5\" Name=\"x\">0.5</Par>", "the Limited of <Par Name=\"x\"> is \"1.5\""},
      {"<Par Periodic=\"+-1\" Name=\"x\">0.5</Par>", "the Periodic of <Par Name=\"x\"> is \"+-1\""},
      {"<Par Name=\"x\">nan</Par>", "<Par Name=\"x\"> is not a number"},
      {"<Par Name=\"x\">-inf</Par>", "<Par Name=\"x\"> is not a number"},
      {"<Par Name=\"x\">1e39</Par>", "<Par Name=\"x\"> is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // The leading newline puts the element on the second line, which the message must report.
    std::istringstream is(std::string("\n") + c.element);
    testing::internal::CaptureStdout();
    EXPECT_THROW(par.XMLInput(is, XMLCrystTag(is)), QuillmarException);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
    EXPECT_NE(printed.find("at line 2"), std::string::npos) << printed;
    // A refused element must change nothing, even when an earlier attribute was valid: with
    // Refined="0" and Max="1e400" the parameter stays free. This also lets the cases share one
    // par, as each finds it in its starting state.
    EXPECT_EQ(value, 0.25f);
    EXPECT_FALSE(par.IsFixed());
    EXPECT_EQ(par.GetMax(), 1.0f);
  }
  // Small numbers and large finite ones are numbers, blanks around them aside.
  std::istringstream is("<Par Refined=\" +0 \" Limited=\"1\" Min=\" 1e-50\" Max=\"+3e38 \" Name=\"x\">2.5e37</Par>");
  par.XMLInput(is, XMLCrystTag(is));
  EXPECT_TRUE(par.IsFixed());
  // 1e-50 is too small for a float and becomes zero, which is accepted, while 1e39 is too large
  // and was refused above.
  EXPECT_EQ(par.GetMin(), 0.0f);
  EXPECT_EQ(par.GetMax(), 3e38f);
  EXPECT_EQ(value, 2.5e37f);
}

TEST(OptionXML, WritesReadsAndRefusesChoicesOutOfRange) {
  // Init receives addresses, and static storage keeps the strings alive longer than the option.
  static const std::string name = "Radiation";
  static const std::string choices[] = {"Neutron", "X-Ray", "Electron"};
  RefObjOpt option;
  option.Init(3, &name, choices);
  option.SetChoice(1);
  std::ostringstream os;
  option.XMLOutput(os, 1);
  // Choices count from 0, so 1 names X-Ray; depth 1 indents by two spaces.
  EXPECT_EQ(os.str(), "  <Option Name=\"Radiation\" Choice=\"1\" ChoiceName=\"X-Ray\"/>");

  option.SetChoice(2);
  std::istringstream same("<Option Name=\"Radiation\" Choice=\"2\" ChoiceName=\"Electron\"/>");
  // Copied after SetChoice(2), so the comparison covers just what XMLInput does.
  const RefinableObjClock before = option.GetClock();
  option.XMLInput(same, XMLCrystTag(same));
  EXPECT_FALSE(option.GetClock() > before) << "the same choice does not click";

  // Three choices make 0 to 2 valid, so 3 is the first one past the end. A choice name is not
  // accepted in place of its number, and 1.5 is not cut down to 1.
  for (const char* bad : {"<Option Name=\"Radiation\" Choice=\"3\"/>", "<Option Name=\"Radiation\" Choice=\"-1\"/>",
                          "<Option Name=\"Radiation\" Choice=\"X-Ray\"/>", "<Option Name=\"Radiation\" Choice=\"1.5\"/>"}) {
    std::istringstream is(bad);
    testing::internal::CaptureStdout();
    EXPECT_THROW(option.XMLInput(is, XMLCrystTag(is)), QuillmarException) << bad;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("<Option Name=\"Radiation\""), std::string::npos);
    // The choice set before the loop survives each refusal.
    EXPECT_EQ(option.GetChoice(), 2);
  }
}
