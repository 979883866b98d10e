#ifndef QUILLMAR_TESTS_OWNFOLDERTEST_H
#define QUILLMAR_TESTS_OWNFOLDERTEST_H

#include <gtest/gtest.h>

#include <filesystem>

namespace testsupport {

// Every test starts in an empty folder of its own, named after it, inside the
// program's scratch directory: tests that count the files a save wrote see
// only their own.
class OwnFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = std::filesystem::current_path() / testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directory(mFolder);
    std::filesystem::current_path(mFolder);
  }
  void TearDown() override { std::filesystem::current_path(mFolder.parent_path()); }
  std::filesystem::path mFolder;
};

}  // namespace testsupport

#endif
