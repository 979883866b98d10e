// Draws atoms into an offscreen software OpenGL context and reads back the
// pixels: what was drawn, where, and in which colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "crystal/Atom.h"
#include "crystal/Crystal.h"
#include "crystal/ScatteringPowerAtom.h"

#if defined(QUILLMAR_HAVE_OSMESA)
#include <GL/osmesa.h>
#endif
#include <GL/gl.h>

using namespace Quillmar;

#if defined(__SANITIZE_ADDRESS__)
// The software renderer keeps a few blocks of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
#endif

namespace {

constexpr float kRightAngle = 1.5707964f;
constexpr int kSize = 64;

struct Pixel {
  int red, green, blue;
};

// One offscreen context, made current for the test. The light gives only
// ambient light of intensity 1, so that a lit surface shows exactly its
// material colour.
class OffscreenView : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(QUILLMAR_HAVE_OSMESA)
    mContext = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (mContext == nullptr) GTEST_SKIP() << "no offscreen OpenGL context";
    mBuffer.assign(kSize * kSize * 4, 0);
    if (!OSMesaMakeCurrent(mContext, mBuffer.data(), GL_UNSIGNED_BYTE, kSize, kSize))
      GTEST_SKIP() << "the offscreen OpenGL context cannot be made current";
    SetUpLighting();
#else
    GTEST_SKIP() << "built without the offscreen OpenGL library";
#endif
  }
  void TearDown() override {
#if defined(QUILLMAR_HAVE_OSMESA)
    if (mContext != nullptr) OSMesaDestroyContext(mContext);
#endif
  }

  static void SetUpLighting() {
    const GLfloat black[4] = {0, 0, 0, 1};
    const GLfloat white[4] = {1, 1, 1, 1};
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  }

  // Orthographic view down z of the orthonormal box [x0, x1] x [y0, y1].
  static void LookAt(float x0, float x1, float y0, float y1) {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0, x1, y0, y1, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Compiles the drawing into a display list, as the 3-D view does, and shows it.
  template <class Draw>
  void Show(Draw draw) {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    draw();
    glEndList();
    glCallList(list);
    glDeleteLists(list, 1);
    glFinish();
    ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    mPixels.assign(kSize * kSize * 4, 0);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
  }

  // Column and row from the bottom-left corner.
  Pixel At(int column, int row) const {
    const unsigned char* p = &mPixels[static_cast<std::size_t>((row * kSize + column) * 4)];
    return {p[0], p[1], p[2]};
  }
  long CountLitPixels() const {
    long lit = 0;
    for (int row = 0; row < kSize; ++row)
      for (int column = 0; column < kSize; ++column) {
        const Pixel p = At(column, row);
        if (p.red + p.green + p.blue > 0) ++lit;
      }
    return lit;
  }

  // The cubic crystal of 4 Angstrom and its iron power, both owned by the crystal.
  Atom& AddAtom(float x, float y, float z, bool dummy = false) {
    if (!mCrystal) {
      mCrystal = std::make_unique<Crystal>(4, 4, 4, kRightAngle, kRightAngle, kRightAngle, "P1");
      mIron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
      mCrystal->AddScatteringPower(mIron);
    }
    auto* atom = new Atom(x, y, z, dummy ? "D" : "Fe1", dummy ? nullptr : mIron);
    mCrystal->AddScatterer(atom);
    return *atom;
  }

  std::unique_ptr<Crystal> mCrystal;
  ScatteringPowerAtom* mIron = nullptr;

 private:
#if defined(QUILLMAR_HAVE_OSMESA)
  OSMesaContext mContext = nullptr;
#endif
  std::vector<unsigned char> mBuffer;
  std::vector<unsigned char> mPixels;
};

void ExpectColour(const Pixel& pixel, float red, float green, float blue) {
  EXPECT_NEAR(red * 255, pixel.red, 2);
  EXPECT_NEAR(green * 255, pixel.green, 2);
  EXPECT_NEAR(blue * 255, pixel.blue, 2);
}

void ExpectBlack(const Pixel& pixel) {
  EXPECT_EQ(0, pixel.red + pixel.green + pixel.blue);
}

}  // namespace

TEST_F(OffscreenView, AtomIsASphereInThePowersColourAtItsPosition) {
  const Atom& atom = AddAtom(0.5f, 0.5f, 0.5f);
  // 4 Angstrom on 64 pixels: the atom at (2, 2, 2) Angstrom, radius 1.27 / 3 (7 pixels).
  LookAt(0, 4, 0, 4);
  Show([&] { atom.DrawIntoDisplayList(true); });
  ExpectColour(At(32, 32), 1, 0.5f, 0);  // iron is orange
  ExpectColour(At(36, 32), 1, 0.5f, 0);
  ExpectBlack(At(42, 32));
  ExpectBlack(At(2, 2));
  const long lit = CountLitPixels();
  EXPECT_GT(lit, 100);  // about pi 6.8^2
  EXPECT_LT(lit, 200);
}

TEST_F(OffscreenView, DummyAtomDrawsNothing) {
  const Atom& dummy = AddAtom(0.5f, 0.5f, 0.5f, true);
  LookAt(0, 4, 0, 4);
  Show([&] {
    dummy.DrawIntoDisplayList(true);
    dummy.DrawIntoDisplayList(false);
  });
  EXPECT_EQ(0, CountLitPixels());
}

TEST_F(OffscreenView, EnantiomerMirrorsXOnly) {
  const Atom& atom = AddAtom(0.5f, 0.75f, 0.5f);
  // x from -4 to 4 Angstrom, y from 0 to 8: 8 pixels per Angstrom.
  LookAt(-4, 4, 0, 8);
  Show([&] { atom.DrawIntoDisplayList(true, -0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f, true); });
  ExpectColour(At(16, 24), 1, 0.5f, 0);  // (-2, 3)
  ExpectBlack(At(48, 24));               // (2, 3): where the atom itself would be
}

TEST_F(OffscreenView, SymmetricCopiesAreDrawnInsideTheLimitsOnly) {
  const Atom& atom = AddAtom(0.05f, 0.5f, 0.5f);
  // Two cells along x: copies at x = 0.05 and 1.05 (0.2 and 4.2 Angstrom).
  LookAt(-0.4f, 7.6f, -2, 6);
  Show([&] { atom.DrawIntoDisplayList(false); });
  ExpectColour(At(5, 32), 1, 0.5f, 0);
  ExpectColour(At(37, 32), 1, 0.5f, 0);

  LookAt(-0.4f, 7.6f, -2, 6);
  Show([&] { atom.DrawIntoDisplayList(false, -0.1f, 1.0f, -0.1f, 1.1f, -0.1f, 1.1f); });
  ExpectColour(At(5, 32), 1, 0.5f, 0);
  ExpectBlack(At(37, 32));
}
