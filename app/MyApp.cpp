// The program sarvel: the toolkit's entry point creates the application object,
// which opens the main window.
#include "app/MyApp.h"

#include <GL/freeglut.h>

#include <clocale>

#include "gui/WXCrystMainFrame.h"
#include "gui/WXWindowFactory.h"
#include "persistence/EnvironmentXML.h"

wxIMPLEMENT_APP(Quillmar::MyApp);

namespace Quillmar {

bool MyApp::OnInit() {
  // The toolkit set the whole locale from the user's; numbers are written and
  // read with a decimal point, while file names keep the user's character set.
  std::setlocale(LC_NUMERIC, "C");
  // The 3-D view draws labels with GLUT, which ends the process if it was not
  // initialised. It gets no arguments of the program's own.
  char programName[] = "sarvel";
  char* glutArguments[] = {programName, nullptr};
  int nbGlutArguments = 1;
  glutInit(&nbGlutArguments, glutArguments);
  InstallEnvironmentSaveHooks();
  InstallWXWindowFactory();
  CreateMainFrame();
  return true;
}

int MyApp::OnExit() {
  UninstallWXWindowFactory();
  return wxApp::OnExit();
}

bool MyApp::OnExceptionInMainLoop() {
  ReportExceptionInMainLoop();
  return true;
}

}  // namespace Quillmar
