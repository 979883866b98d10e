#ifndef QUILLMAR_GUI_TRACKBALL_H
#define QUILLMAR_GUI_TRACKBALL_H

// The virtual trackball of the 3-D view: a drag between two window points,
// in normalised window coordinates (-1 to 1 across the window), turns into a
// rotation as if a ball of radius 0.8 under the window were rolled. Vectors
// have three components; quaternions four, the scalar part last.

namespace Quillmar {

constexpr float kTrackballRadius = 0.8f;

// The rotation that takes the start point to the end point; the identity
// (0, 0, 0, 1) for equal points, at most half a turn for any points.
void TrackballSpin(float quaternion[4], float p1x, float p1y, float p2x, float p2y);

// The height of a window point over the trackball: on the sphere near the
// centre, on a hyperbolic sheet beyond, so that far points still count.
float ProjectOntoTrackball(float radius, float x, float y);

// The rotation by an angle (radians) about an axis, which is normalised in place.
void QuaternionFromAxisAngle(float axis[3], float angle, float quaternion[4]);

// The rotation q1 after q2; out may be the same array as q2. Every 98th
// composition (counted over all views) renormalises the result, against the
// drift of rounding.
void ComposeRotations(const float q1[4], const float q2[4], float out[4]);

// Divides each component by the sum of the squares of all four.
void RenormaliseQuaternion(float quaternion[4]);

// The rotation matrix of a unit quaternion, in the order glMultMatrixf takes.
void RotationMatrixFromQuaternion(float matrix[16], const float quaternion[4]);

// Small three-component helpers.
void VectorZero(float v[3]);
void VectorSet(float v[3], float x, float y, float z);
void VectorSubtract(const float a[3], const float b[3], float out[3]);
void VectorCopy(const float from[3], float to[3]);
void VectorCross(const float a[3], const float b[3], float out[3]);
float VectorLength(const float v[3]);
void VectorScale(float v[3], float factor);
void VectorNormalise(float v[3]);
float VectorDot(const float a[3], const float b[3]);
void VectorAdd(const float a[3], const float b[3], float out[3]);

}  // namespace Quillmar

#endif
