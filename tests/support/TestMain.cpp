// Runs every test program from a fresh scratch directory: the library exception
// writes a crash-save document into the working directory, and tests must not
// litter the source tree with them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

class ScratchDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::cerr << "cannot make a scratch directory" << std::endl;
      std::abort();
    }
    mDirectory = pattern;
    std::filesystem::current_path(mDirectory);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(mDirectory, ignored);
  }

 private:
  std::filesystem::path mDirectory;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ScratchDirectory);
  return RUN_ALL_TESTS();
}
