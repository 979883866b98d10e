// The program sarvel: the toolkit's entry point creates the application object,
// which opens the main window.
#include "app/MyApp.h"

#include "gui/ProgramStartUp.h"
#include "gui/WXCrystMainFrame.h"

wxIMPLEMENT_APP(Quillmar::MyApp);

namespace Quillmar {

bool MyApp::OnInit() {
  StartUpProgram();
  CreateMainFrame();
  return true;
}

int MyApp::OnExit() {
  ShutDownProgram();
  return wxApp::OnExit();
}

bool MyApp::OnExceptionInMainLoop() {
  ReportExceptionInMainLoop();
  return true;
}

}  // namespace Quillmar
