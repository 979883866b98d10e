/*
 * Holds the arithmetic that turns a mouse drag into a rotation matrix for OpenGL. TrackballSpin
 * lifts both window points onto the ball, takes the axis from their cross product and the angle
 * from their distance; ComposeRotations joins that turn to another, and
 * RotationMatrixFromQuaternion gives the matrix. The composition counter is the only state kept
 * between calls.
 */
#include "gui/Trackball.h"

#include <cmath>

namespace Quillmar {

namespace {

// Compositions since the last renormalisation, shared by every view.
int gNbCompositions = 0;
constexpr int kCompositionsBetweenRenormalisations = 97;

}  // namespace

void VectorZero(float v[3]) { v[0] = v[1] = v[2] = 0; }

void VectorSet(float v[3], float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

void VectorSubtract(const float a[3], const float b[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

void VectorCopy(const float from[3], float to[3]) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

void VectorCross(const float a[3], const float b[3], float out[3]) {
  // The result is built in a local array so that out may be a or b.
  float cross[3];
  cross[0] = a[1] * b[2] - a[2] * b[1];
  cross[1] = a[2] * b[0] - a[0] * b[2];
  cross[2] = a[0] * b[1] - a[1] * b[0];
  VectorCopy(cross, out);
}

float VectorLength(const float v[3]) { return std::sqrt(VectorDot(v, v)); }

void VectorScale(float v[3], float factor) {
  for (int i = 0; i < 3; ++i) v[i] *= factor;
}

void VectorNormalise(float v[3]) { VectorScale(v, 1.0f / VectorLength(v)); }

float VectorDot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void VectorAdd(const float a[3], const float b[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}

float ProjectOntoTrackball(float radius, float x, float y) {
  const float d = std::sqrt(x * x + y * y);
  // Sphere and sheet meet at d = radius / sqrt(2): for radius 0.8 both give a height of about
  // 0.566 there, and at d = 1 the sheet gives 0.32.
  if (d < radius * 0.70710678118654752f) return std::sqrt(radius * radius - d * d);
  const float t = radius / 1.41421356237309504880f;
  return t * t / d;
}

void QuaternionFromAxisAngle(float axis[3], float angle, float quaternion[4]) {
  VectorNormalise(axis);
  VectorCopy(axis, quaternion);
  VectorScale(quaternion, std::sin(angle / 2));
  quaternion[3] = std::cos(angle / 2);
}

void TrackballSpin(float quaternion[4], float p1x, float p1y, float p2x, float p2y) {
  if (p1x == p2x && p1y == p2y) {
    VectorZero(quaternion);
    quaternion[3] = 1;
    return;
  }
  float p1[3], p2[3], axis[3], difference[3];
  VectorSet(p1, p1x, p1y, ProjectOntoTrackball(kTrackballRadius, p1x, p1y));
  VectorSet(p2, p2x, p2y, ProjectOntoTrackball(kTrackballRadius, p2x, p2y));
  // The order p2 x p1 goes with the signs in RotationMatrixFromQuaternion, which turns the other
  // way about its axis; swapping the operands would roll the ball against the drag.
  VectorCross(p2, p1, axis);
  VectorSubtract(p1, p2, difference);
  // Half the chord over the radius is the sine of half the angle: a chord of 0.8 gives t = 0.5,
  // hence a turn of 60 degrees.
  float t = VectorLength(difference) / (2 * kTrackballRadius);
  // Points far outside the window turn the ball by at most half a turn.
  if (t > 1) t = 1;
  if (t < -1) t = -1;
  QuaternionFromAxisAngle(axis, 2 * std::asin(t), quaternion);
}

void ComposeRotations(const float q1[4], const float q2[4], float out[4]) {
  float t1[3], t2[3], t3[3], vector[3];
  VectorCopy(q1, t1);
  VectorScale(t1, q2[3]);
  VectorCopy(q2, t2);
  VectorScale(t2, q1[3]);
  VectorCross(q2, q1, t3);
  VectorAdd(t1, t2, vector);
  VectorAdd(t3, vector, vector);
  // Both inputs are read for the last time here, before out is written, which lets out share an
  // array with one of them.
  const float scalar = q1[3] * q2[3] - VectorDot(q1, q2);
  VectorCopy(vector, out);
  out[3] = scalar;
  if (++gNbCompositions > kCompositionsBetweenRenormalisations) {
    gNbCompositions = 0;
    RenormaliseQuaternion(out);
  }
}

void RenormaliseQuaternion(float q[4]) {
  const float sum = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  for (int i = 0; i < 4; ++i) q[i] /= sum;
}

void RotationMatrixFromQuaternion(float m[16], const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - z * w);
  m[2] = 2 * (z * x + y * w);
  m[3] = 0;
  m[4] = 2 * (x * y + z * w);
  m[5] = 1 - 2 * (z * z + x * x);
  m[6] = 2 * (y * z - x * w);
  m[7] = 0;
  m[8] = 2 * (z * x - y * w);
  m[9] = 2 * (y * z + x * w);
  m[10] = 1 - 2 * (y * y + x * x);
  m[11] = 0;
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
}

}  // namespace Quillmar
