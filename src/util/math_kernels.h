// The math shared by the vector, matrix and angle operations, on plain reals.
// Each expression keeps the order of operations of the operation's definition,
// so results match the same arithmetic written in script to the last bit.
#pragma once
#include <cmath>

#include "util/math_values.h"

namespace zolk::math {

// The arctangent of one number as script's math.atan computes it (the two
// argument form with x = 1), which can differ from atan() in the last bit.
inline double arctan(double v) { return std::atan2(v, 1.0); }

// ATAN2(y, x): the direction of (x, y) in degrees, in [0, 360); an x within
// EPSILON of 0 counts as 0.
inline Num atan2_degrees(double y, double x) {
  if (-kEpsilon < x && x < kEpsilon) return whole(y > 0 ? 90 : 270);
  double r = arctan(y / x) * kRad2Ang;
  if (x < 0) return real(r + 180);
  if (y < 0) return real(r + 360);
  return real(r);
}

inline double asin_clamped(double v) {
  if (v > 1)
    v = 1;
  else if (v < -1)
    v = -1;
  return std::asin(v);
}

inline double length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Vec3Normalize in place: divided by the length unless that is 0 (then the
// vector stays as it is). Answers the length.
inline double normalize(double v[3]) {
  double len = length(v);
  if (len != 0) {
    v[0] = v[0] / len;
    v[1] = v[1] / len;
    v[2] = v[2] / len;
  }
  return len;
}

inline void cross(const double a[3], const double b[3], double out[3]) {
  double x = a[1] * b[2] - a[2] * b[1];
  double y = a[2] * b[0] - a[0] * b[2];
  double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// The elements of the identity that the rotation builders leave untouched
// (4, 8, 12, 13, 14, 15 and 16) stay whole numbers, as in a new identity.
inline constexpr unsigned kRotationWhole = (1u << 3) | (1u << 7) | (1u << 11) | (1u << 12) | (1u << 13) |
                                           (1u << 14) | (1u << 15);
inline constexpr lua_Integer kIdentityWhole[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline void identity(double m[16]) {
  for (int k = 0; k < 16; ++k) m[k] = static_cast<double>(kIdentityWhole[k]);
}

// Mat16FromQuaternion: a turn by angle_deg degrees about the axis.
inline void quaternion_matrix(const double axis[3], double angle_deg, double m[16]) {
  double t = angle_deg * kAng2Rad;
  double n[3] = {axis[0], axis[1], axis[2]};
  normalize(n);
  double s = std::sin(t / 2);
  double x = n[0] * s, y = n[1] * s, z = n[2] * s, w = std::cos(t / 2);
  identity(m);
  m[0] = 1 - 2 * y * y - 2 * z * z;
  m[1] = 2 * x * y + 2 * w * z;
  m[2] = 2 * x * z - 2 * w * y;
  m[4] = 2 * x * y - 2 * w * z;
  m[5] = 1 - 2 * x * x - 2 * z * z;
  m[6] = 2 * y * z + 2 * w * x;
  m[8] = 2 * x * z + 2 * w * y;
  m[9] = 2 * y * z - 2 * w * x;
  m[10] = 1 - 2 * x * x - 2 * y * y;
}

// Mat16FromRotationVector: Rx(x) Ry(y) Rz(z) of three angles in degrees.
inline void rotation_vector_matrix(const double rv[3], double m[16]) {
  double x = rv[0] * kAng2Rad, y = rv[1] * kAng2Rad, z = rv[2] * kAng2Rad;
  double sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z), cz = std::cos(z);
  identity(m);
  m[0] = cy * cz;
  m[1] = sx * sy * cz + cx * sz;
  m[2] = -cx * sy * cz + sx * sz;
  m[4] = -cy * sz;
  m[5] = -sx * sy * sz + cx * cz;
  m[6] = cx * sy * sz + sx * cz;
  m[8] = sy;
  m[9] = -sx * cy;
  m[10] = cx * cy;
}

// Vec3GetRotationVectorFromRotationMatrix16. Near the poles the whole turn
// about the vertical goes into z, and x and y are the whole numbers 0 and +-90.
inline void rotation_vector_of(const double m[16], Num out[3]) {
  if (m[8] > 0.998 || m[8] < -0.998) {
    out[0] = whole(0);
    out[1] = whole(m[8] > 0 ? 90 : -90);
    out[2] = real(std::atan2(m[1], m[5]) * kRad2Ang);
    return;
  }
  out[0] = real(std::atan2(-m[9], m[10]) * kRad2Ang);
  out[1] = real(std::asin(m[8]) * kRad2Ang);
  out[2] = real(std::atan2(-m[4], m[0]) * kRad2Ang);
}

// Mat16MultiplyVec3: the point transformed, divided by w; false when w is 0.
inline bool transform_point(const double m[16], const double p[3], double out[3]) {
  double x = p[0], y = p[1], z = p[2];
  double w = m[3] * x + m[7] * y + m[11] * z + m[15];
  if (w == 0) return false;
  double d = 1 / w;
  out[0] = (m[0] * x + m[4] * y + m[8] * z + m[12]) * d;
  out[1] = (m[1] * x + m[5] * y + m[9] * z + m[13]) * d;
  out[2] = (m[2] * x + m[6] * y + m[10] * z + m[14]) * d;
  return true;
}

}  // namespace zolk::math
