// Starts the window toolkit in-process for the window tests, in a virtual X
// server, from a fresh scratch directory (the library exception writes a crash
// file into the working directory). A failed toolkit assertion, or an exception
// that reaches the event loop, fails the test that caused it.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "gui/HandlerGuard.h"
#include "gui/ProgramStartUp.h"

namespace {

class GuiTestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
  void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                       const wxChar* msg) override {
    ADD_FAILURE() << "wx assertion at " << wxString(file) << ":" << line << " in " << wxString(func) << ": "
                  << wxString(cond) << " " << wxString(msg);
  }
  bool OnExceptionInMainLoop() override {
    ADD_FAILURE() << "an exception reached the event loop: " << Quillmar::DescribeCurrentException();
    return true;
  }
  void OnUnhandledException() override { ADD_FAILURE() << "unhandled exception in an event handler"; }
};

std::filesystem::path MakeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-gui-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot make a scratch directory" << std::endl;
    std::abort();
  }
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path scratch = MakeScratchDirectory();
  std::filesystem::current_path(scratch);

  wxApp::SetInstance(new GuiTestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::cerr << "cannot start the window toolkit (is there a display?)" << std::endl;
    return 1;
  }
  // What the program itself sets up, and nothing more.
  Quillmar::StartUpProgram();

  const int status = RUN_ALL_TESTS();

  Quillmar::ShutDownProgram();
  wxTheApp->OnExit();
  wxEntryCleanup();
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  std::filesystem::remove_all(scratch, ignored);
  return status;
}
