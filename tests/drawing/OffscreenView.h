#ifndef QUILLMAR_TESTS_OFFSCREENVIEW_H
#define QUILLMAR_TESTS_OFFSCREENVIEW_H

// An offscreen software OpenGL context for the drawing tests: what was drawn,
// where and in which colour, read back from its pixels, and how many
// primitives reached the screen.
#include <gtest/gtest.h>

#include <vector>

#if defined(QUILLMAR_HAVE_OSMESA)
#include <GL/osmesa.h>
#endif
#include <GL/gl.h>

namespace fixture {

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
    ReadPixels();
  }

  void ReadPixels() {
    mPixels.assign(kSize * kSize * 4, 0);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
  }

  // Primitives that reach the screen, counted in feedback mode: what was
  // drawn, independent of how it shades. Drawn directly, not through a display
  // list, which the software renderer cannot replay in feedback mode.
  struct Primitives {
    long polygons = 0, lines = 0;
  };
  template <class Draw>
  Primitives Count(Draw draw) {
    std::vector<GLfloat> feedback(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer too small";
    Primitives count;
    for (GLint i = 0; i < used;) {
      const auto token = static_cast<GLint>(feedback[i++]);
      if (token == GL_POLYGON_TOKEN) {
        ++count.polygons;
        i += 1 + 3 * static_cast<GLint>(feedback[i]);
      } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
        ++count.lines;
        i += 6;
      } else if (token == GL_PASS_THROUGH_TOKEN) {
        i += 1;
      } else {
        i += 3;  // a point, bitmap or pixel token and its vertex
      }
    }
    return count;
  }

  // Column and row from the bottom-left corner.
  Pixel At(int column, int row) const {
    const unsigned char* p = &mPixels[static_cast<std::size_t>((row * kSize + column) * 4)];
    return {p[0], p[1], p[2]};
  }
  int Lit(int column, int row) const {
    const Pixel p = At(column, row);
    return p.red + p.green + p.blue > 0 ? 1 : 0;
  }
  long CountLitPixels() const {
    long lit = 0;
    for (int row = 0; row < kSize; ++row)
      for (int column = 0; column < kSize; ++column) lit += Lit(column, row);
    return lit;
  }

 private:
#if defined(QUILLMAR_HAVE_OSMESA)
  OSMesaContext mContext = nullptr;
#endif
  std::vector<unsigned char> mBuffer;
  std::vector<unsigned char> mPixels;
};

inline void ExpectColour(const Pixel& pixel, float red, float green, float blue) {
  EXPECT_NEAR(red * 255, pixel.red, 2);
  EXPECT_NEAR(green * 255, pixel.green, 2);
  EXPECT_NEAR(blue * 255, pixel.blue, 2);
}

inline void ExpectBlack(const Pixel& pixel) {
  EXPECT_EQ(0, pixel.red + pixel.green + pixel.blue);
}

}  // namespace fixture

#endif
