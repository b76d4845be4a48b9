// 16-bit word arithmetic with the results Lua's own operators give: integer
// arguments stay exact integers, float arguments follow floor and the
// never-negative modulo, and floored results become integers when they fit
// (as math.floor makes them).
#pragma once
#include <cmath>

#include "lua/number.h"

namespace zolk::words {

inline constexpr lua_Integer kWordSize = 65536;

inline lua::Number integer(lua_Integer i) {
  lua::Number n;
  n.integer = true;
  n.i = i;
  return n;
}

inline lua::Number floating(lua_Number f) {
  lua::Number n;
  n.f = f;
  return n;
}

// floor(v) as math.floor gives it.
inline lua::Number floor_of(lua_Number v) {
  lua_Number f = std::floor(v);
  if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) return integer(static_cast<lua_Integer>(f));
  return floating(f);
}

inline lua_Integer floor_div(lua_Integer a, lua_Integer b) {  // b > 0
  lua_Integer q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// a mod b with the sign of b, b > 0.
inline lua_Number float_mod(lua_Number a, lua_Number b) {
  lua_Number m = std::fmod(a, b);
  if (m < 0) m += b;
  return m;
}

// floor(dword / 65536)
inline lua::Number hi_word(const lua::Number& d) {
  if (d.integer) return integer(floor_div(d.i, kWordSize));
  return floor_of(d.f / kWordSize);
}

// floor(dword mod 65536), never negative
inline lua::Number lo_word(const lua::Number& d) {
  if (d.integer) return integer(((d.i % kWordSize) + kWordSize) % kWordSize);
  return floor_of(float_mod(d.f, kWordSize));
}

// The signed value of a 16-bit word.
inline lua::Number uword_to_word(const lua::Number& u) {
  if (u.integer) return integer(u.i > 32767 ? u.i - kWordSize : u.i);
  return floating(u.f > 32767 ? u.f - kWordSize : u.f);
}

}  // namespace zolk::words
