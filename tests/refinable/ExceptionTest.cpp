/*
 * Checks what constructing a QuillmarException prints and when it calls the crash-save hook, and
 * that user messages pass through a replaceable hook. The exceptions here are mostly built as
 * plain objects, because the banner and the save come from the constructor. Capture therefore
 * starts before the object is made. The two save functions count their calls in a shared counter,
 * which the tests read back.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "refinable/QuillmarException.h"

using namespace Quillmar;

namespace {

std::string gSavedFileName;
int gSaveCount = 0;

void RecordingSave(const std::string& fileName) {
  // SetUp clears the count but not the saved name, so a test must check the count before relying
  // on the name.
  ++gSaveCount;
  gSavedFileName = fileName;
}

// A save that itself raises the library exception, as a failing lookup inside an
// object's XML writer would.
void SaveThatRaises(const std::string&) {
  ++gSaveCount;
  throw QuillmarException("inner");
}

// The hook is global to the process, so the fixture puts back whatever was installed before the
// test.
class ExceptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSaveCount = 0;
    mDocumentSave = GetCrashSaveHook();
  }
  void TearDown() override { SetCrashSaveHook(mDocumentSave); }
  CrashSaveFunction mDocumentSave = nullptr;
};

}  // namespace

TEST_F(ExceptionTest, PrintsTheTwoBannerLinesAndNothingElseWithoutASaveHook) {
  SetCrashSaveHook(nullptr);
  testing::internal::CaptureStdout();
  QuillmarException e("abc");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tendrim ++ exception thrown!!\n  Message: abc\n");
}

TEST_F(ExceptionTest, CrashSaveGoesThroughTheHookWithADatedFileName) {
  SetCrashSaveHook(&RecordingSave);
  testing::internal::CaptureStdout();
  QuillmarException e("abc");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(gSaveCount, 1);
  // Quillmar, then %Y-%m-%d_%H-%M-%S in UTC, then .xml
  const std::string pattern = "Quillmar9999-99-99_99-99-99.xml";
  // Equal sizes keep the indexing below in range.
  ASSERT_EQ(gSavedFileName.size(), pattern.size()) << gSavedFileName;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A 9 in the pattern stands for any digit; other characters must match exactly.
    if (pattern[i] == '9')
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(gSavedFileName[i]))) << gSavedFileName;
    else
      EXPECT_EQ(gSavedFileName[i], pattern[i]) << gSavedFileName;
  }
  EXPECT_NE(out.find("Attempting to save Quillmar++ environment to file:" + gSavedFileName + "\n"), std::string::npos);
}

TEST_F(ExceptionTest, AnExceptionRaisedDuringTheSaveDoesNotSaveAgainAndIsReported) {
  SetCrashSaveHook(&SaveThatRaises);
  testing::internal::CaptureStdout();
  QuillmarException e("outer");
  const std::string out = testing::internal::GetCapturedStdout();
  // Building the outer exception runs the hook, which builds and throws the inner one; the outer
  // constructor catches it and completes.
  EXPECT_EQ(gSaveCount, 1);
  EXPECT_NE(out.find("  Message: inner\n"), std::string::npos);
  EXPECT_NE(out.find("Sorry, failed to save Quillmar++ environment\n"), std::string::npos);
  // The mark is cleared afterwards: a later, unrelated exception saves again.
  testing::internal::CaptureStdout();
  QuillmarException later("later");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gSaveCount, 2);
}

TEST(UserMessageHookTest, DefaultPrintsTheTextAndAReplacementSilencesStandardOutput) {
  testing::internal::CaptureStdout();
  UserMessageHook("Space group changed");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Space group changed\n");

  // Static storage lets the lambda use the string without capturing it.
  static std::string received;
  const UserMessageFunction previous = UserMessageHook;
  UserMessageHook = [](const std::string& text) { received = text; };
  testing::internal::CaptureStdout();
  UserMessageHook("to the status bar");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(received, "to the status bar");
  UserMessageHook = previous;
}
