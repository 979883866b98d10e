/*
 * Checks the XML form of a MonteCarloObj in both directions: the text XMLOutput writes, what
 * XMLInput accepts or passes over, and the state left behind when an element is rejected. The
 * fixture builds an optimiser with two objects and two weighted cost functions, and the tests
 * compare its text or read text into a second optimiser. The XML names objects just by class and
 * name, so reading relies on the fixture's objects being alive: a fresh optimiser ends up
 * referring to those same instances.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestObjects.h"
#include "optim/MonteCarloObj.h"
#include "refinable/QuillmarException.h"
#include "refinable/XMLCrystTag.h"

using namespace Quillmar;
using namespace optimtest;

namespace {

// Reads the element that `text` holds into the optimiser, opening tag first.
void ReadElement(MonteCarloObj& optimizer, const std::string& text) {
  // The tag is taken from the stream first, so XMLInput gets the attributes through `opening` and
  // the stream placed at the element's content.
  std::istringstream stream(text);
  XMLCrystTag opening(stream);
  optimizer.XMLInput(stream, opening);
}

std::string Written(const MonteCarloObj& optimizer, int indent = 0) {
  std::ostringstream text;
  optimizer.XMLOutput(text, indent);
  return text.str();
}

class GlobalOptimObjXMLTest : public testing::Test {
 protected:
  GlobalOptimObjXMLTest() : a("sample A"), b("sample B"), optimizer("My \"optimizer\"") {
    // Raised before the cost functions are added, because a TestObject reports one cost function
    // by default and id 1 needs two. The costs are then added b first, the reverse of the objects,
    // so a mix-up between the two orders shows in the text.
    b.nbCostFunction = 2;
    optimizer.AddRefinableObj(a);
    optimizer.AddRefinableObj(b);
    optimizer.AddCostFunction(b, 1, 0.5f);
    optimizer.AddCostFunction(a, 0, 2);
  }
  // Declared before the optimiser so that they are destroyed after it, since it refers to them
  // rather than to copies.
  TestObject a, b;
  MonteCarloObj optimizer;
};

}  // namespace

TEST_F(GlobalOptimObjXMLTest, TheElementIsWrittenLineByLine) {
  // An indent of 1 puts two spaces before the element and four before its children. FunctionName
  // carries the function's description ("Second test cost"), not its name ("Cost B").
  EXPECT_EQ(Written(optimizer, 1),
            "  <GlobalOptimObj Name=\"My &quot;optimizer&quot;\">\n"
            "    <Option Name=\"Algorithm\" Choice=\"1\" ChoiceName=\"Parallel Tempering\"/>\n"
            "    <Option Name=\"Temperature Schedule\" Choice=\"4\" ChoiceName=\"Smart\"/>\n"
            "    <TempMaxMin>1 1e-06</TempMaxMin>\n"
            "    <Option Name=\"Displacement Amplitude Schedule\" Choice=\"3\" ChoiceName=\"Exponential\"/>\n"
            "    <MutationMaxMin>8 0.125</MutationMaxMin>\n"
            "    <RefinedObject ObjectType=\"TestObject\" ObjectName=\"sample A\"/>\n"
            "    <RefinedObject ObjectType=\"TestObject\" ObjectName=\"sample B\"/>\n"
            "    <CostFunction ObjectType=\"TestObject\" ObjectName=\"sample B\" FunctionId=\"1\" "
            "FunctionName=\"Second test cost\" Weight=\"0.5\"/>\n"
            "    <CostFunction ObjectType=\"TestObject\" ObjectName=\"sample A\" FunctionId=\"0\" "
            "FunctionName=\"First test cost\" Weight=\"2\"/>\n"
            "  </GlobalOptimObj>\n");
}

TEST_F(GlobalOptimObjXMLTest, AWrittenElementReadsBackIntoTheSameOptimizer) {
  // These settings differ from the defaults seen in the previous test, so a reader that ignored
  // them could not pass.
  optimizer.SetAlgorithmSimulatedAnnealing(kScheduleCauchy, 0.5f, 0.002f, kScheduleBoltzmann, 4, 0.25f);
  const std::string text = Written(optimizer);
  MonteCarloObj copy("");
  ReadElement(copy, text);
  EXPECT_EQ(copy.GetName(), "My \"optimizer\"");
  EXPECT_EQ(copy.GetAlgorithmOption().GetChoice(), kSimulatedAnnealing);
  EXPECT_EQ(copy.GetTemperatureScheduleOption().GetChoice(), kScheduleCauchy);
  EXPECT_EQ(copy.GetAmplitudeScheduleOption().GetChoice(), kScheduleBoltzmann);
  EXPECT_EQ(copy.GetTemperatureMin(), 0.002f);
  EXPECT_EQ(copy.GetMutationAmplitudeMax(), 4);
  ASSERT_EQ(copy.GetRefinedObjRegistry().GetNb(), 2);
  // Addresses are compared: the name must resolve to the living object, though nothing was added
  // to `copy` by hand.
  EXPECT_EQ(&copy.GetRefinedObjRegistry().GetObj(1), &b);
  ASSERT_EQ(copy.GetNbCostFunction(), 2u);
  EXPECT_EQ(&copy.GetCostFunctionObj(0), &b);
  EXPECT_EQ(copy.GetCostFunctionId(0), 1);
  EXPECT_EQ(copy.GetCostFunctionWeight(0), 0.5f);
  // Writing again also covers what is not checked singly, such as the maximum temperature and the
  // second cost function.
  EXPECT_EQ(Written(copy), text);
}

TEST_F(GlobalOptimObjXMLTest, UnknownTagsAndOptionsAreSkippedAndAMissingWeightCountsFully) {
  MonteCarloObj copy("kept name");
  // The nested Inner element makes the reader skip to the matching end of Comment. The empty
  // TempMaxMin keeps the default maximum of 1, and the cost function is found without any
  // RefinedObject line and with its attributes in another order.
  ReadElement(copy,
              "<GlobalOptimObj>\n"
              "  <Option Name=\"Save Best Config Regularly\" Choice=\"4\"/>\n"
              "  <Comment>anything <Inner/></Comment>\n"
              "  <TempMaxMin/>\n"
              "  <MutationMaxMin>16 0.5</MutationMaxMin>\n"
              "  <CostFunction ObjectName=\"sample A\" FunctionId=\"0\" ObjectType=\"TestObject\"/>\n"
              "</GlobalOptimObj>\n");
  EXPECT_EQ(copy.GetName(), "kept name");
  EXPECT_EQ(copy.GetSaveBestConfigOption().GetChoice(), 0);
  EXPECT_EQ(copy.GetTemperatureMax(), 1);
  EXPECT_EQ(copy.GetMutationAmplitudeMax(), 16);
  EXPECT_EQ(copy.GetMutationAmplitudeMin(), 0.5f);
  ASSERT_EQ(copy.GetNbCostFunction(), 1u);
  EXPECT_EQ(copy.GetCostFunctionWeight(0), 1);
}

TEST_F(GlobalOptimObjXMLTest, AFaultyElementRaisesTheErrorAndChangesNothing) {
  // Valid changes to the name, algorithm, temperatures and objects come before each fault, so
  // applying them while reading would leave a half-changed optimiser.
  const std::string head =
      "<GlobalOptimObj Name=\"changed\">\n"
      "  <Option Name=\"Algorithm\" Choice=\"0\"/>\n"
      "  <TempMaxMin>3 0.5</TempMaxMin>\n"
      "  <RefinedObject ObjectType=\"TestObject\" ObjectName=\"sample A\"/>\n";
  // An entry like these is accepted when it stands alone; here 21 of them make the element fail.
  std::string twentyOne;
  for (int i = 0; i < 21; ++i) twentyOne += "  <CostFunction ObjectType=\"TestObject\" ObjectName=\"sample A\" FunctionId=\"0\"/>\n";
  const std::string cases[] = {
      head,                                                             // ends before its end tag
      head + "  <TempMaxMin>3",                                         // ends inside an element
      head + "  <MutationMaxMin>many</MutationMaxMin>\n</GlobalOptimObj>\n",
      head + "  <RefinedObject ObjectType=\"Crystal\" ObjectName=\"sample A\"/>\n</GlobalOptimObj>\n",
      head + "  <CostFunction ObjectType=\"TestObject\" ObjectName=\"sample A\" FunctionId=\"3\"/>\n</GlobalOptimObj>\n",
      head + "  <CostFunction ObjectType=\"TestObject\" ObjectName=\"sample A\" Weight=\"1\"/>\n</GlobalOptimObj>\n",
      head + "  <CostFunction ObjectType=\"TestObject\" ObjectName=\"sample A\" FunctionId=\"0\" Weight=\"inf\"/>\n"
             "</GlobalOptimObj>\n",
      head + "  <CostFunction ObjectType=\"TestObject\" ObjectName=\"sample A\" FunctionId=\"0\" Weight=\"heavy\"/>\n"
             "</GlobalOptimObj>\n",
      head + "  <CostFunction ObjectType=\"TestObject\" ObjectName=\"sample A\" FunctionId=\"first\"/>\n"
             "</GlobalOptimObj>\n",
      head + "  <Option Name=\"Temperature Schedule\" Choice=\"9\"/>\n</GlobalOptimObj>\n",
      head + "  <Option Name=\"Temperature Schedule\" Choice=\"smart\"/>\n</GlobalOptimObj>\n",
      head + twentyOne + "</GlobalOptimObj>\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    // A new optimiser for each case, so that one case cannot hide what another changed.
    MonteCarloObj copy("unchanged");
    EXPECT_THROW(ReadElement(copy, text), QuillmarException);
    EXPECT_EQ(copy.GetName(), "unchanged");
    EXPECT_EQ(copy.GetAlgorithmOption().GetChoice(), kParallelTempering);
    EXPECT_EQ(copy.GetTemperatureScheduleOption().GetChoice(), kScheduleSmart);
    EXPECT_EQ(copy.GetTemperatureMax(), 1);
    EXPECT_EQ(copy.GetRefinedObjRegistry().GetNb(), 0);
    EXPECT_EQ(copy.GetNbCostFunction(), 0u);
  }
}

TEST_F(GlobalOptimObjXMLTest, PrintWritesTheElementOnStandardOutput) {
  testing::internal::CaptureStdout();
  optimizer.Print();
  // Print must give the same text as XMLOutput with no indent.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Written(optimizer));
}
