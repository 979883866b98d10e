#include "gui/ProgramStartUp.h"

#include <clocale>

#include "gui/WXGLCrystalCanvas.h"
#include "gui/WXWindowFactory.h"
#include "persistence/EnvironmentXML.h"

namespace Quillmar {

void StartUpProgram() {
  // The toolkit set the whole locale from the user's; numbers are written and
  // read with a decimal point, while file names keep the user's character set.
  std::setlocale(LC_NUMERIC, "C");
  // GLUT ends the process if it is used uninitialised; it gets no arguments of
  // the program's own.
  char programName[] = "sarvel";
  char* glutArguments[] = {programName, nullptr};
  int nbGlutArguments = 1;
  InitGLUTAxisLabels(&nbGlutArguments, glutArguments);
  InstallEnvironmentSaveHooks();
  InstallWXWindowFactory();
}

void ShutDownProgram() { UninstallWXWindowFactory(); }

}  // namespace Quillmar
