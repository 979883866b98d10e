// The whole-document save: its text, its safety (the previous file is never
// left half-written), the crash save of the library exception, and the load's
// handling of what it does not know or cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"
#include "optim/MonteCarloObj.h"
#include "persistence/EnvironmentXML.h"
#include "refinable/QuillmarException.h"
#include "refinable/RandomGenerator.h"
#include "tests/support/OwnFolderTest.h"
#include "tests/support/TestFiles.h"

using namespace Quillmar;
namespace fs = std::filesystem;

namespace {

// Lists the bare names in the current directory, which the fixture makes the running test's own
// folder. The sort is needed because directory iteration has no fixed order and the tests compare
// the result with a whole vector.
std::vector<std::string> FilesHere() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Resumes each search one character past the start of the last match, so overlapping matches count
// too: "aa" occurs twice in "aaa".
long CountOccurrences(const std::string& text, const std::string& part) {
  long count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class EnvironmentSave : public testsupport::OwnFolderTest {};

// A crystal that cannot write itself, as an object in a bad state might.
class UnwritableCrystal : public Crystal {
 public:
  // Part of the element is written before the throw, so the save fails with output already begun.
  // Constructing the exception itself starts a crash save, which comes back to this writer and
  // fails a second time.
  void XMLOutput(std::ostream& os, int) const override {
    os << "  <Crystal Name=\"half";
    throw QuillmarException("UnwritableCrystal::XMLOutput(): cannot write");
  }
};

// A \n in a raw string reaches the regex engine as an escape for one newline. Used with
// regex_match, the pattern must cover the whole text, so a single element inside the root, or a
// newline after the closing tag, makes it fail.
const std::regex kRootAlone(R"(<Quillmar Date="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[A-Z]*">\n</Quillmar>)");

}  // namespace

// Holds only while no saveable object is alive anywhere in the process, which is why the other
// tests let their objects go out of scope or delete what they load.
TEST_F(EnvironmentSave, AnEmptyProcessSavesTheRootElementAlone) {
  SaveEnvironmentXML("empty.xml");
  const std::string text = ReadFileText("empty.xml");
  EXPECT_TRUE(std::regex_match(text, kRootAlone)) << text;
  // An exact list of one name also shows that the save left no working file behind.
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"empty.xml"});
}

TEST_F(EnvironmentSave, ASaveThatFailsLeavesThePreviousDocumentWholeAndNoTemporaryFile) {
  WriteFileText("work.xml", "the previous document");
  {
    // The inner block sets the lifetime: the crystal must be alive for the first save to fail and
    // destroyed before the last save, which expects an empty document.
    UnwritableCrystal crystal;
    testing::internal::CaptureStdout();
    EXPECT_THROW(SaveEnvironmentXML("work.xml"), QuillmarException);
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(ReadFileText("work.xml"), "the previous document");
  // The crash save of the writer's own error failed too, and left nothing.
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"work.xml"});
  // Once the object is gone the same save succeeds and replaces the file.
  SaveEnvironmentXML("work.xml");
  EXPECT_TRUE(std::regex_match(ReadFileText("work.xml"), kRootAlone));
}

TEST_F(EnvironmentSave, AFileThatCannotBeCreatedIsAnErrorNamingIt) {
  testing::internal::CaptureStdout();
  EXPECT_THROW(SaveEnvironmentXML("no/such/folder/work.xml"), QuillmarException);
  const std::string out = testing::internal::GetCapturedStdout();
  // EXPECT_THROW checks only the type. The file name is looked for in the printed text, because
  // the exception prints its message when it is constructed.
  EXPECT_NE(out.find("no/such/folder/work.xml"), std::string::npos) << out;
}

TEST_F(EnvironmentSave, TheLibraryExceptionSavesEverythingToADatedFile) {
  // Stays alive through the crash save so that the file has an element to be recognised by.
  MonteCarloObj optimizer("kept by the crash save");
  testing::internal::CaptureStdout();
  // Nothing is thrown here: constructing the temporary is enough to print the banner and write the
  // file.
  QuillmarException("abc");
  const std::string out = testing::internal::GetCapturedStdout();
  std::smatch match;
  // The expression must match the entire output, so an additional line, such as a report of
  // failure, breaks the test. Its one group captures the file name; the match points into out,
  // which therefore has to outlive it.
  ASSERT_TRUE(std::regex_match(out, match,
                               std::regex("Tendrim \\+\\+ exception thrown!!\n  Message: abc\n"
                                          "Attempting to save Quillmar\\+\\+ environment to file:"
                                          "(Quillmar\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.xml)\n")))
      << out;
  const std::string text = ReadFileText(match[1]);
  // Searching backwards from position 0 can only match at position 0, which makes this a test for
  // a prefix.
  EXPECT_EQ(text.rfind("<Quillmar Date=", 0), 0u);
  EXPECT_NE(text.find("<GlobalOptimObj Name=\"kept by the crash save\">"), std::string::npos) << text;
}

TEST_F(EnvironmentSave, ACrashSaveThatFailsSaysSoOnceAndWritesNoFile) {
  UnwritableCrystal crystal;
  testing::internal::CaptureStdout();
  QuillmarException("first");
  const std::string out = testing::internal::GetCapturedStdout();
  // One banner comes from "first" and one from the exception the writer raises during the crash
  // save. The second does not start a save of its own, hence two banners but a single attempt.
  EXPECT_EQ(CountOccurrences(out, "Tendrim ++ exception thrown!!"), 2) << out;
  EXPECT_EQ(CountOccurrences(out, "Attempting to save"), 1) << out;
  EXPECT_NE(out.find("Sorry, failed to save Quillmar++ environment\n"), std::string::npos) << out;
  EXPECT_TRUE(FilesHere().empty());
}

namespace {
// Shared by the tests through the hook and kept between saves, so it is cleared before each save
// whose messages are examined.
std::vector<std::string> gUserMessages;
void RecordUserMessage(const std::string& text) { gUserMessages.push_back(text); }
}  // namespace

// References are written as names: a name two objects share is ambiguous,
// and the save says so.
TEST_F(EnvironmentSave, TheSaveWarnsOfNamesThatReferencesCannotTellApart) {
  Crystal first, second;
  first.SetName("twin");
  second.SetName("twin");
  MonteCarloObj optimizer("run");
  // Referring to one of the twins brings out the second warning: the first is about the two
  // crystals, the second about the optimiser's reference to them.
  optimizer.AddRefinableObj(second);
  gUserMessages.clear();
  const UserMessageFunction previous = UserMessageHook;
  UserMessageHook = &RecordUserMessage;
  testing::internal::CaptureStdout();
  SaveEnvironmentXML("twins.xml");
  testing::internal::GetCapturedStdout();
  // The hook is global, so it is put back before the assertion below, which would leave the
  // function on failure with the recorder still installed.
  UserMessageHook = previous;
  ASSERT_EQ(gUserMessages.size(), 2u);
  EXPECT_EQ(gUserMessages[0],
            "Two crystals are named \"twin\": when this document is loaded, references to that name bind to the "
            "later one");
  EXPECT_NE(gUserMessages[1].find("objects of class Crystal that run refers to are named \"twin\""),
            std::string::npos);
  // The same objects with distinct names must give no message, which shows that the shared name
  // alone caused the two warnings.
  second.SetName("other");
  gUserMessages.clear();
  UserMessageHook = &RecordUserMessage;
  SaveEnvironmentXML("distinct.xml");
  UserMessageHook = previous;
  EXPECT_TRUE(gUserMessages.empty());
}

TEST_F(EnvironmentSave, TheLoadSkipsWhatPrecedesTheRootAndElementsItDoesNotKnow) {
  // Serves as the count to compare with and as the index of the first object loaded, since new
  // objects go to the end of the registry.
  const long before = gOptimizationObjRegistry->GetNb();
  WriteFileText("doc.xml",
            "<?xml version=\"1.0\"?>\n<!-- written by hand -->\n<Quillmar Date=\"x\">\n"
            "  <Future Kind=\"new\">\n    <Inner/>\n  </Future>\n"
            "  <GlobalOptimObj Name=\"loaded\">\n  </GlobalOptimObj>\n</Quillmar>");
  testing::internal::CaptureStdout();
  LoadEnvironmentXML("doc.xml");
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(gOptimizationObjRegistry->GetNb(), before + 1);
  OptimizationObj& loaded = gOptimizationObjRegistry->GetObj(before);
  EXPECT_EQ(loaded.GetName(), "loaded");
  // The test owns what the load created. Deleting it also takes it out of the registry, so the
  // count is back at its starting value for the check after the second load.
  delete &loaded;
  // Without a root element nothing is read.
  WriteFileText("none.xml", "<GlobalOptimObj Name=\"stray\">\n</GlobalOptimObj>\n");
  LoadEnvironmentXML("none.xml");
  EXPECT_EQ(gOptimizationObjRegistry->GetNb(), before);
}

TEST_F(EnvironmentSave, AnElementThatCannotBeReadIsRemovedWholeAndTheOnesBeforeItStay) {
  const long before = gOptimizationObjRegistry->GetNb();
  WriteFileText("doc.xml",
            "<Quillmar Date=\"x\">\n"
            "  <GlobalOptimObj Name=\"good\">\n  </GlobalOptimObj>\n"
            "  <GlobalOptimObj Name=\"broken\">\n"
            "    <RefinedObject ObjectType=\"Crystal\" ObjectName=\"nowhere\"/>\n"
            "  </GlobalOptimObj>\n"
            "  <GlobalOptimObj Name=\"never read\">\n  </GlobalOptimObj>\n"
            "</Quillmar>");
  testing::internal::CaptureStdout();
  EXPECT_THROW(LoadEnvironmentXML("doc.xml"), QuillmarException);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("doc.xml: the element <GlobalOptimObj> that begins on line 4 could not be read"),
            std::string::npos)
      << out;
  // One more object rules out two errors at once: keeping "broken" or going on to "never read"
  // would each make it two.
  ASSERT_EQ(gOptimizationObjRegistry->GetNb(), before + 1);
  EXPECT_EQ(gOptimizationObjRegistry->GetObj(before).GetName(), "good");
  delete &gOptimizationObjRegistry->GetObj(before);
  // The error wrote its crash file beside the document.
  long crashFiles = 0;
  // Each comparison adds 0 or 1. The prefix picks out the dated crash files and passes over
  // doc.xml.
  for (const std::string& name : FilesHere()) crashFiles += name.rfind("Quillmar", 0) == 0;
  EXPECT_GE(crashFiles, 1);
}

namespace {

// Four carbons too close to each other in a small cell: the anti-bump cost
// moves them apart, and the document holds where they went.
struct CrowdedCell {
  CrowdedCell() {
    testing::internal::CaptureStdout();
    crystal = std::make_unique<Crystal>(5.f, 6.f, 7.f, 1.5707964f, 1.5707964f, 1.5707964f, "P1");
    crystal->SetName("crowded");
    auto* carbon = new ScatteringPowerAtom("C", "C");
    crystal->AddScatteringPower(carbon);
    const float positions[4][3] = {{0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.1f, 0.2f, 0.1f}, {0.15f, 0.15f, 0.2f}};
    for (int i = 0; i < 4; ++i)
      crystal->AddScatterer(new Atom(positions[i][0], positions[i][1], positions[i][2], "C" + std::to_string(i + 1), carbon));
    crystal->SetBumpDistance(*carbon, *carbon, 2.5f);
    testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<Crystal> crystal;
};

struct RunOutcome {
  float bestCost = -1;
  std::string finalDocument;  // saved after the run, without its date
  std::string out;
};

std::vector<std::string> gRunMessages;
void RecordRunMessage(const std::string& text) { gRunMessages.push_back(text); }

// A seeded run with "Save Best Config Regularly" at `choice`, from the working
// folder as it is, then the whole document saved to `finalSave`.
RunOutcome SeededRun(int algorithm, int choice, const fs::path& finalSave) {
  CrowdedCell cell;
  MonteCarloObj optimizer("crowding");
  optimizer.AddRefinableObj(*cell.crystal);
  optimizer.AddCostFunction(*cell.crystal, 0, 1);
  optimizer.GetAlgorithmOption().SetChoice(algorithm);
  optimizer.GetSaveBestConfigOption().SetChoice(choice);
  QuillmarSeedRandom(23);
  RunOutcome outcome;
  long nbSteps = 2000;
  gRunMessages.clear();
  const UserMessageFunction previous = UserMessageHook;
  UserMessageHook = &RecordRunMessage;
  testing::internal::CaptureStdout();
  optimizer.Optimize(nbSteps, true, 0);
  outcome.out = testing::internal::GetCapturedStdout();
  UserMessageHook = previous;
  outcome.bestCost = optimizer.GetBestCost();
  testing::internal::CaptureStdout();
  SaveEnvironmentXML(finalSave.string());
  testing::internal::GetCapturedStdout();
  const std::string document = ReadFileText(finalSave.string());
  outcome.finalDocument = document.substr(document.find('\n') + 1);
  return outcome;
}

}  // namespace

// A full disk or a removed working folder must not end a long search: the
// failed saves are reported once, and the run ends as it would have without
// them.
TEST_F(EnvironmentSave, APeriodicSaveThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
  for (int algorithm : {kSimulatedAnnealing, kParallelTempering}) {
    SCOPED_TRACE(algorithm == kSimulatedAnnealing ? "annealing" : "tempering");
    const RunOutcome unsaved = SeededRun(algorithm, 0, mFolder / "unsaved.xml");
    EXPECT_TRUE(gRunMessages.empty());
    const RunOutcome saved = SeededRun(algorithm, 4, mFolder / "saved.xml");
    EXPECT_TRUE(gRunMessages.empty());
    long nbSaved = 0;
    for (const std::string& name : FilesHere()) nbSaved += name.rfind("crowding", 0) == 0;
    ASSERT_GT(nbSaved, 1);

    // The working folder goes away before the run starts.
    fs::create_directory(mFolder / "gone");
    fs::current_path(mFolder / "gone");
    fs::remove(mFolder / "gone");
    const RunOutcome failed = SeededRun(algorithm, 4, mFolder / "failed.xml");
    fs::current_path(mFolder);
    // Each new best tried its save again, and each failed.
    EXPECT_GT(CountOccurrences(failed.out, "SaveEnvironmentXML(): cannot create a file"), 1) << failed.out;
    const std::string warning = "Warning: the best configuration could not be saved to crowding";
    ASSERT_EQ(gRunMessages.size(), 1u);
    EXPECT_EQ(gRunMessages[0].rfind(warning, 0), 0u) << gRunMessages[0];
    EXPECT_EQ(CountOccurrences(failed.out, warning), 1) << failed.out;

    EXPECT_EQ(failed.bestCost, unsaved.bestCost);
    EXPECT_EQ(saved.bestCost, unsaved.bestCost);
    EXPECT_EQ(failed.finalDocument, saved.finalDocument);
    for (const std::string& name : FilesHere()) fs::remove(name);
  }
}
