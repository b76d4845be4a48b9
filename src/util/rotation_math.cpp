// Rotations of vectors, directions as angles, and rotation vectors (three
// angles in degrees: Rx(x) Ry(y) Rz(z) for column vectors).
#include "core/log.h"
#include "lua/guard.h"
#include "util/math.h"
#include "util/math_kernels.h"

namespace zolk {
namespace {

using namespace math;

enum Axis { kX, kY, kZ };

// A turn about one axis by argument 2, in radians or (scaled by ANG2RAD) in
// degrees; the element along the axis passes unchanged.
int rotate(lua_State* L, Axis axis, bool degrees, const char* qname) {
  Vec v;
  Num angle;
  if (!arg_vec(L, 1, &v, qname, "vec") || !arg_num(L, 2, &angle, qname, degrees ? "angleInDegree" : "radian"))
    return 0;
  double t = degrees ? angle.f * kAng2Rad : angle.f;
  double s = std::sin(t), c = std::cos(t);
  double x = v.v[0].f, y = v.v[1].f, z = v.v[2].f;
  switch (axis) {
    case kX:
      push_vec(L, v.v[0], real(c * y - s * z), real(s * y + c * z));
      break;
    case kY:
      push_vec(L, real(c * x + s * z), v.v[1], real(-s * x + c * z));
      break;
    case kZ:
      push_vec(L, real(c * x - s * y), real(s * x + c * y), v.v[2]);
      break;
  }
  return 1;
}

int Vec3RotateX(lua_State* L) { return rotate(L, kX, false, "ZOLK.Vec3RotateX"); }
int Vec3RotateY(lua_State* L) { return rotate(L, kY, false, "ZOLK.Vec3RotateY"); }
int Vec3RotateZ(lua_State* L) { return rotate(L, kZ, false, "ZOLK.Vec3RotateZ"); }
int Vec3RotateXAxis(lua_State* L) { return rotate(L, kX, true, "ZOLK.Vec3RotateXAxis"); }
int Vec3RotateYAxis(lua_State* L) { return rotate(L, kY, true, "ZOLK.Vec3RotateYAxis"); }
int Vec3RotateZAxis(lua_State* L) { return rotate(L, kZ, true, "ZOLK.Vec3RotateZAxis"); }

// The point turned by the axis-angle matrix (Mat16FromQuaternion), angle in
// degrees, or in radians turned into degrees by RAD2ANG.
int rotate_about(lua_State* L, bool degrees, const char* qname) {
  double p[3], n[3], m[16], out[3];
  Num angle;
  if (!arg_real_vec(L, 1, p, qname, "vec") || !arg_real_vec(L, 2, n, qname, "axis") ||
      !arg_num(L, 3, &angle, qname, degrees ? "angleInDegree" : "radian"))
    return 0;
  quaternion_matrix(n, degrees ? angle.f : angle.f * kRad2Ang, m);
  if (!transform_point(m, p, out)) {
    log(L, nullptr, "ZOLK.Mat16MultiplyVec3 - div is zero.");
    return 0;
  }
  push_vec(L, out);
  return 1;
}

int Vec3RotateAnyAxis(lua_State* L) { return rotate_about(L, true, "ZOLK.Vec3RotateAnyAxis"); }
int Vec3RotateAxis(lua_State* L) { return rotate_about(L, false, "ZOLK.Vec3RotateAxis"); }

// Direction of (x, y) in [0, 360); unlike ATAN2 the test of x against 0 is exact.
int Vec3XYAngleInDegree(lua_State* L) {
  double v[3];
  if (!arg_real_vec(L, 1, v, "ZOLK.Vec3XYAngleInDegree", "vec")) return 0;
  double x = v[0], y = v[1];
  Num r;
  if (x > 0) {
    double a = arctan(y / x) * kRad2Ang;
    r = real(y >= 0 ? a : 360 + a);
  } else if (x == 0) {
    r = whole(y > 0 ? 90 : y == 0 ? 0 : 270);
  } else {
    r = real(180 + arctan(y / x) * kRad2Ang);
  }
  push_num(L, r);
  return 1;
}

// Signed angle from the first direction to the second about +Z, in degrees.
int Vec3AngleInDegree(lua_State* L) {
  double a[3], b[3], c[3];
  if (!arg_real_vec(L, 1, a, "ZOLK.Vec3AngleInDegree", "A") || !arg_real_vec(L, 2, b, "ZOLK.Vec3AngleInDegree", "B"))
    return 0;
  normalize(a);
  normalize(b);
  double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  if (d > 1)
    d = 1;
  else if (d < -1)
    d = -1;
  double angle = std::acos(d) * kRad2Ang;
  cross(a, b, c);
  lua_pushnumber(L, c[2] > 0 ? angle : -angle);
  return 1;
}

// The rotation vector that turns +X onto the direction of vec, keeping the
// turned +Z in the vertical plane through it, on the upper side.
int Vec3ConvertToAngle(lua_State* L) {
  double d[3];
  if (!arg_real_vec(L, 1, d, "ZOLK.Vec3ConvertToAngle", "vec")) return 0;
  normalize(d);
  if (d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == -1)) {
    push_vec(L, whole(0), whole(d[2] == 1 ? -90 : 90), whole(0));
    return 1;
  }
  const double up[3] = {0, 0, 1};
  double side[3], top[3];
  cross(up, d, side);
  normalize(side);
  cross(d, side, top);
  double y = asin_clamped(top[0]) * kRad2Ang;
  double c = std::cos(y * kAng2Rad);
  if (-kEpsilon < c && c < kEpsilon) {
    push_vec(L, whole(0), real(y), real(asin_clamped(d[1]) * kRad2Ang));
    return 1;
  }
  Num z = atan2_degrees(-side[0], d[0]);
  Num x = atan2_degrees(-top[1], top[2]);
  push_vec(L, x, real(y), z);
  return 1;
}

int Vec3GetRotationVectorFromRotationMatrix16(lua_State* L) {
  double m[16];
  if (!arg_real_mat(L, 1, m, "ZOLK.Vec3GetRotationVectorFromRotationMatrix16", "mat")) return 0;
  Num r[3];
  rotation_vector_of(m, r);
  push_vec(L, r[0], r[1], r[2]);
  return 1;
}

int Vec3GetRotationVectorFromQuaternion(lua_State* L) {
  double n[3], m[16];
  Num angle;
  if (!arg_real_vec(L, 1, n, "ZOLK.Vec3GetRotationVectorFromQuaternion", "axis") ||
      !arg_num(L, 2, &angle, "ZOLK.Vec3GetRotationVectorFromQuaternion", "angleInDegree"))
    return 0;
  quaternion_matrix(n, angle.f, m);
  Num r[3];
  rotation_vector_of(m, r);
  push_vec(L, r[0], r[1], r[2]);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"Vec3RotateX", lua::guarded<Vec3RotateX>},
    {"Vec3RotateY", lua::guarded<Vec3RotateY>},
    {"Vec3RotateZ", lua::guarded<Vec3RotateZ>},
    {"Vec3RotateXAxis", lua::guarded<Vec3RotateXAxis>},
    {"Vec3RotateYAxis", lua::guarded<Vec3RotateYAxis>},
    {"Vec3RotateZAxis", lua::guarded<Vec3RotateZAxis>},
    {"Vec3RotateAnyAxis", lua::guarded<Vec3RotateAnyAxis>},
    {"Vec3RotateAxis", lua::guarded<Vec3RotateAxis>},
    {"Vec3XYAngleInDegree", lua::guarded<Vec3XYAngleInDegree>},
    {"Vec3AngleInDegree", lua::guarded<Vec3AngleInDegree>},
    {"Vec3ConvertToAngle", lua::guarded<Vec3ConvertToAngle>},
    {"Vec3GetRotationVectorFromRotationMatrix16", lua::guarded<Vec3GetRotationVectorFromRotationMatrix16>},
    {"Vec3GetRotationVectorFromQuaternion", lua::guarded<Vec3GetRotationVectorFromQuaternion>},
    {nullptr, nullptr},
};

}  // namespace

void open_rotation_math(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
