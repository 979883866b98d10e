// The view's virtual trackball: drags become bounded rotations, compositions
// stay unit quaternions, and the ball's surface has no step.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/Trackball.h"

namespace {

using namespace Quillmar;

float Norm(const float q[4]) { return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]); }

// The angle of a unit quaternion, from its scalar part.
float AngleOf(const float q[4]) { return 2 * std::acos(std::clamp(q[3], -1.0f, 1.0f)); }

TEST(Trackball, ADragThatEndsWhereItStartedTurnsNothing) {
  for (const float p : {0.0f, 0.3f, -0.9f, 5.0f}) {
    float q[4] = {9, 9, 9, 9};
    TrackballSpin(q, p, -p, p, -p);
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 0);
    EXPECT_EQ(q[3], 1);
  }
}

TEST(Trackball, AnyDragGivesAUnitRotationOfAtMostHalfATurn) {
  const float ends[][4] = {{0, 0, 0, 0.05f},     {0, 0, 1e6f, 0},   {-1, -1, 1, 1},
                           {0.2f, 0.1f, -500, 700}, {0.79f, 0, -0.79f, 0}, {3, 4, -3, -4}};
  for (const auto& e : ends) {
    float q[4];
    TrackballSpin(q, e[0], e[1], e[2], e[3]);
    for (const float component : q) EXPECT_TRUE(std::isfinite(component));
    EXPECT_NEAR(Norm(q), 1, 1e-5f);
    EXPECT_GE(q[3], -1e-6f) << "more than half a turn";
  }
}

// Independently: the angle between the two points lifted onto the ball is what
// a small drag turns by, and the turn is about the axis P2 x P1.
TEST(Trackball, ASmallUpwardDragTurnsAboutTheHorizontalAxisByTheChordAngle) {
  float q[4];
  TrackballSpin(q, 0, 0, 0, 0.05f);
  const float z2 = std::sqrt(0.64f - 0.0025f);
  const float chord = std::sqrt(0.0025f + (0.8f - z2) * (0.8f - z2));
  EXPECT_NEAR(AngleOf(q), 2 * std::asin(chord / 1.6f), 1e-5f);
  EXPECT_GT(q[0], 0);
  EXPECT_NEAR(q[1], 0, 1e-7f);
  EXPECT_NEAR(q[2], 0, 1e-7f);
}

TEST(Trackball, TheSphereAndTheHyperbolicSheetMeetWithoutAStep) {
  const float edge = 0.8f / std::sqrt(2.0f);
  EXPECT_NEAR(ProjectOntoTrackball(0.8f, edge * 0.9999f, 0), ProjectOntoTrackball(0.8f, edge * 1.0001f, 0), 1e-3f);
  EXPECT_NEAR(ProjectOntoTrackball(0.8f, 0, 0), 0.8f, 1e-7f);
  EXPECT_NEAR(ProjectOntoTrackball(0.8f, 3, 4), 0.32f / 5, 1e-6f);  // far out: t^2 / d
}

TEST(Trackball, ComposingIntoTheSecondRotationGivesTheSameAsIntoAFreshOne) {
  float q1[4], q2[4], fresh[4];
  TrackballSpin(q1, 0.1f, 0.2f, -0.3f, 0.4f);
  TrackballSpin(q2, -0.5f, 0, 0.2f, -0.1f);
  ComposeRotations(q1, q2, fresh);
  ComposeRotations(q1, q2, q2);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q2[i], fresh[i], 1e-6f);
}

// Composing two quarter turns about the same axis is a half turn about it.
TEST(Trackball, TwoQuarterTurnsAboutOneAxisMakeAHalfTurn) {
  float axis[3] = {0, 0, 2};
  float quarter[4], half[4];
  QuaternionFromAxisAngle(axis, static_cast<float>(M_PI / 2), quarter);
  EXPECT_NEAR(axis[2], 1, 1e-7f);  // normalised in place
  ComposeRotations(quarter, quarter, half);
  EXPECT_NEAR(AngleOf(half), static_cast<float>(M_PI), 1e-5f);
  EXPECT_NEAR(half[2], 1, 1e-6f);
}

// Whatever the shared count stood at, 98 compositions renormalise exactly once.
TEST(Trackball, EveryNinetyEighthCompositionRenormalises) {
  const float identity[4] = {0, 0, 0, 1};
  const float doubled[4] = {0, 0, 0, 2};
  int renormalised = 0;
  for (int i = 0; i < 98; ++i) {
    float out[4];
    ComposeRotations(identity, doubled, out);
    if (out[3] != 2) {
      EXPECT_FLOAT_EQ(out[3], 0.5f);  // divided by the sum of squares, 4
      ++renormalised;
    }
  }
  EXPECT_EQ(renormalised, 1);
}

TEST(Trackball, TheRotationMatrixOfAUnitQuaternionIsOrthonormal) {
  float q[4], m[16];
  TrackballSpin(q, 0.3f, -0.2f, -0.4f, 0.5f);
  RotationMatrixFromQuaternion(m, q);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float dot = 0;
      for (int k = 0; k < 3; ++k) dot += m[4 * i + k] * m[4 * j + k];
      EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-5f);
    }
  EXPECT_EQ(m[15], 1);
  EXPECT_EQ(m[3] + m[7] + m[11] + m[12] + m[13] + m[14], 0);
}

}  // namespace
