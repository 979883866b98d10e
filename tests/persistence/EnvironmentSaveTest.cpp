// The whole-document save: its text, its safety (the previous file is never
// left half-written), the crash save of the library exception, and the load's
// handling of what it does not know or cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "crystal/Crystal.h"
#include "optim/MonteCarloObj.h"
#include "persistence/EnvironmentXML.h"
#include "refinable/QuillmarException.h"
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

// Every test starts in an empty folder of its own.
class EnvironmentSave : public testing::Test {
 protected:
  void SetUp() override {
    // The folder takes the running test's name. Changing the process's current directory sends
    // every relative file name there, including that of the crash save, which the test does not
    // choose.
    mFolder = fs::current_path() / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directory(mFolder);
    fs::current_path(mFolder);
  }
  // Going back to the parent lets the next test create its folder beside this one, not inside it.
  void TearDown() override { fs::current_path(mFolder.parent_path()); }
  fs::path mFolder;
};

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
