// The crystal's drawing: the cell edges, the axis labels at the ends of the
// axes (mirrored with the enantiomer), and the scatterers inside.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OffscreenView.h"
#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"

using namespace Quillmar;

namespace {

constexpr float kRightAngle = 1.5707964f;

struct DrawnLabel {
  char name;
  float windowX, windowY;
};
std::vector<DrawnLabel> gLabels;

// Records where each label would be drawn, instead of drawing a glyph.
void RecordLabel(char name) {
  GLfloat position[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
  gLabels.push_back({name, position[0], position[1]});
}

class CrystalView : public fixture::OffscreenView {
 protected:
  void SetUp() override {
    fixture::OffscreenView::SetUp();
    gLabels.clear();
    SetAxisLabelDrawer(&RecordLabel);
  }
  void TearDown() override {
    SetAxisLabelDrawer(nullptr);
    fixture::OffscreenView::TearDown();
  }
  // Drawn directly (not compiled into a list) so that the labels' raster
  // positions are known as they are set.
  void Draw(const Crystal& crystal) {
    crystal.DrawIntoDisplayList(true, 0, 1, 0, 1, 0, 1);
    glFinish();
    ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    ReadPixels();
  }
};

// A 4 Angstrom cube seen down z, centred on the cell's centre.
TEST_F(CrystalView, CellEdgesFrameTheCellAndTheLabelsSitBeyondTheAxisEnds) {
  Crystal crystal(4, 4, 4, kRightAngle, kRightAngle, kRightAngle, "P1");
  LookAt(-3.2f, 3.2f, -3.2f, 3.2f);  // 10 pixels per Angstrom
  Draw(crystal);
  // The edges x = +-2 and y = +-2 (pixels 12 and 52) are lit, the middle is not.
  EXPECT_GT(Lit(12, 32) + Lit(11, 32) + Lit(13, 32), 0);
  EXPECT_GT(Lit(52, 32) + Lit(51, 32) + Lit(53, 32), 0);
  EXPECT_GT(Lit(32, 12) + Lit(32, 11) + Lit(32, 13), 0);
  EXPECT_EQ(Lit(32, 32), 0);
  ASSERT_EQ(gLabels.size(), 3u);
  EXPECT_EQ(gLabels[0].name, 'a');
  EXPECT_NEAR(gLabels[0].windowX, 32 + 10 * (1.2f * 4 - 2), 0.5f);  // a at x = 1.2 a, from the centre
  EXPECT_NEAR(gLabels[0].windowY, 32 - 10 * 2, 0.5f);
  EXPECT_EQ(gLabels[1].name, 'b');
  EXPECT_NEAR(gLabels[1].windowX, 32 - 10 * 2, 0.5f);
  EXPECT_NEAR(gLabels[1].windowY, 32 + 10 * (1.2f * 4 - 2), 0.5f);
  EXPECT_EQ(gLabels[2].name, 'c');
}

TEST_F(CrystalView, TheEnantiomerPutsLabelAOnTheNegativeSideAndMirrorsTheAtoms) {
  Crystal crystal(4, 4, 4, kRightAngle, kRightAngle, kRightAngle, "P1");
  auto* iron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
  crystal.AddScatteringPower(iron);
  crystal.AddScatterer(new Atom(0.9f, 0.5f, 0.5f, "Fe1", iron));
  LookAt(-3.2f, 3.2f, -3.2f, 3.2f);
  Draw(crystal);
  EXPECT_GT(Lit(48, 32), 0);  // the atom at x = 0.9 a: 1.6 Angstrom right of the centre
  EXPECT_EQ(Lit(16, 32), 0);
  gLabels.clear();
  crystal.GetDisplayEnantiomerOption().SetChoice(1);
  LookAt(-3.2f, 3.2f, -3.2f, 3.2f);
  Draw(crystal);
  ASSERT_EQ(gLabels.size(), 3u);
  EXPECT_LT(gLabels[0].windowX, 32 - 10 * 2);
  EXPECT_GT(Lit(16, 32), 0);
  EXPECT_EQ(Lit(48, 32), 0);
}

TEST_F(CrystalView, WithoutALabelDrawerTheCellIsStillDrawn) {
  SetAxisLabelDrawer(nullptr);
  Crystal crystal(4, 4, 4, kRightAngle, kRightAngle, kRightAngle, "P1");
  LookAt(-3.2f, 3.2f, -3.2f, 3.2f);
  Draw(crystal);
  EXPECT_TRUE(gLabels.empty());
  EXPECT_GT(CountLitPixels(), 50);
}

}  // namespace
