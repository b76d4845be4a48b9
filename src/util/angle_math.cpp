// Scalar comparisons and angle helpers. Angles are in degrees unless a name
// says radians; conversions multiply by RAD2ANG or ANG2RAD exactly.
#include <cmath>

#include "lua/args.h"
#include "lua/guard.h"
#include "util/math.h"
#include "util/math_kernels.h"

namespace zolk {
namespace {

using namespace math;

// false when either is not a number; else |a - b| < EPSILON.
int FloatEqual(lua_State* L) {
  Num a, b;
  bool equal = read_num(L, 1, &a) && read_num(L, 2, &b) && std::fabs(sub(a, b).f) < kEpsilon;
  lua_pushboolean(L, equal);
  return 1;
}

int ASIN(lua_State* L) {
  Num v;
  if (!arg_num(L, 1, &v, "ZOLK.ASIN", "value")) return 0;
  lua_pushnumber(L, asin_clamped(v.f));
  return 1;
}

int ATAN2(lua_State* L) {
  Num y, x;
  if (!arg_num(L, 1, &y, "ZOLK.ATAN2", "y") || !arg_num(L, 2, &x, "ZOLK.ATAN2", "x")) return 0;
  push_num(L, atan2_degrees(y.f, x.f));
  return 1;
}

// ceiling(q) as script's math.ceil gives it: whole when it fits.
Num ceiling(double q) {
  double c = std::ceil(q);
  if (c >= -0x1p63 && c < 0x1p63) return whole(static_cast<lua_Integer>(c));
  return real(c);
}

// Moves the angle by whole turns into [lo, hi] (both inclusive).
Num arrange(Num angle, Num lo, Num hi) {
  const Num turn = whole(360);
  if (angle.f < lo.f) angle = add(angle, mul(ceiling(sub(lo, angle).f / 360), turn));
  if (hi.f < angle.f) angle = sub(angle, mul(ceiling(sub(angle, hi).f / 360), turn));
  return angle;
}

// Absent bounds are 0 and 360.
int ArrangeAngle(lua_State* L) {
  Num a, lo = whole(0), hi = whole(360);
  if (!arg_num(L, 1, &a, "ZOLK.ArrangeAngle", "angle")) return 0;
  if (lua::is_present(L, 2) && !arg_num(L, 2, &lo, "ZOLK.ArrangeAngle", "minAngle")) return 0;
  if (lua::is_present(L, 3) && !arg_num(L, 3, &hi, "ZOLK.ArrangeAngle", "maxAngle")) return 0;
  push_num(L, arrange(a, lo, hi));
  return 1;
}

// The arranged angle times 255 / 360, as a real.
int Angle2Byte(lua_State* L) {
  Num a;
  if (!arg_num(L, 1, &a, "ZOLK.Angle2Byte", "angle")) return 0;
  lua_pushnumber(L, mul(arrange(a, whole(0), whole(360)), whole(255)).f / 360);
  return 1;
}

int Byte2Angle(lua_State* L) {
  Num b;
  if (!arg_num(L, 1, &b, "ZOLK.Byte2Angle", "byte")) return 0;
  lua_pushnumber(L, mul(b, whole(360)).f / 255);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"FloatEqual", lua::guarded<FloatEqual>},
    {"ASIN", lua::guarded<ASIN>},
    {"ATAN2", lua::guarded<ATAN2>},
    {"ArrangeAngle", lua::guarded<ArrangeAngle>},
    {"Angle2Byte", lua::guarded<Angle2Byte>},
    {"Byte2Angle", lua::guarded<Byte2Angle>},
    {nullptr, nullptr},
};

}  // namespace

void open_angle_math(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
