// What the program sets up at start-up: the window tests start through the same
// function as the program, so what they find here is what the program has.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "crystal/Crystal.h"
#include "gui/ProgramStartUp.h"
#include "gui/WXWindowFactory.h"
#include "optim/MonteCarloObj.h"
#include "refinable/QuillmarException.h"
#include "refinable/WindowFactory.h"

namespace guitest {
namespace {

using namespace Quillmar;

void ExpectStartedUp() {
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
  EXPECT_EQ(glutGet(GLUT_INIT_STATE), 1) << "GLUT not started: the 3-D view would end the program";
  EXPECT_NE(GetAxisLabelDrawer(), nullptr) << "the 3-D view would draw no a, b, c labels";
  EXPECT_NE(GetCrashSaveHook(), nullptr);
  EXPECT_NE(GetBestConfigSaveHook(), nullptr);
  EXPECT_NE(dynamic_cast<WXWindowFactory*>(GetWindowFactory()), nullptr);
}

TEST(ProgramStartUp, SetsUpTheLocaleGlutAxisLabelsSavesAndWindowFactory) {
  // The test program's main started up as the program does, and did nothing else.
  ExpectStartedUp();
}

TEST(ProgramStartUp, StartingUpAgainChangesNothing) {
  WindowFactory* factory = GetWindowFactory();
  const AxisLabelDrawer labels = GetAxisLabelDrawer();
  StartUpProgram();
  ExpectStartedUp();
  EXPECT_EQ(GetWindowFactory(), factory);
  EXPECT_EQ(GetAxisLabelDrawer(), labels);
}

}  // namespace
}  // namespace guitest
