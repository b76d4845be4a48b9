// Numbers, vectors and matrices as the math operations read and make them.
//
// Reads are raw (lua_rawgeti: no metamethod runs) and accept what script
// arithmetic accepts: numbers and texts that read as numbers. Results keep the
// number kinds script arithmetic would give: a sum, difference or product of
// whole numbers stays whole (wrapping as script integers do), anything that
// involves a real, a division or a function of the math library is real. So
// Vec3Add({1, 2, 3}, {1, 1, 1}) gives {2, 3, 4}, as the same code written in
// script would.
#pragma once
#include <cmath>
#include <cstdint>

#include "lua/api.h"

namespace zolk::math {

inline constexpr double kEpsilon = 0.001;
inline constexpr double kRad2Ang = 57.29578049;
inline constexpr double kAng2Rad = 0.017453292;

// A number with its kind: `f` always holds the value as a real.
struct Num {
  double f;
  lua_Integer i;
  bool whole;
};

inline Num real(double f) { return {f, 0, false}; }
inline Num whole(lua_Integer i) { return {static_cast<double>(i), i, true}; }

inline lua_Integer wrap(lua_Unsigned u) { return static_cast<lua_Integer>(u); }
inline Num add(Num a, Num b) {
  return a.whole && b.whole ? whole(wrap(static_cast<lua_Unsigned>(a.i) + static_cast<lua_Unsigned>(b.i)))
                            : real(a.f + b.f);
}
inline Num sub(Num a, Num b) {
  return a.whole && b.whole ? whole(wrap(static_cast<lua_Unsigned>(a.i) - static_cast<lua_Unsigned>(b.i)))
                            : real(a.f - b.f);
}
inline Num mul(Num a, Num b) {
  return a.whole && b.whole ? whole(wrap(static_cast<lua_Unsigned>(a.i) * static_cast<lua_Unsigned>(b.i)))
                            : real(a.f * b.f);
}
inline Num neg(Num a) { return a.whole ? whole(wrap(0u - static_cast<lua_Unsigned>(a.i))) : real(-a.f); }

// The same as operators, so one formula serves reals and numbers with kinds.
inline Num operator+(Num a, Num b) { return add(a, b); }
inline Num operator-(Num a, Num b) { return sub(a, b); }
inline Num operator*(Num a, Num b) { return mul(a, b); }
inline Num operator-(Num a) { return neg(a); }
inline double value(double x) { return x; }
inline double value(Num n) { return n.f; }
inline Num as_num(double x) { return real(x); }
inline Num as_num(Num n) { return n; }

// Whether a real could be a whole number (2^63 is how the largest whole
// numbers read as reals).
inline bool integral(double f) {
  return f >= -0x1p63 && f < 0x1p63 ? f == static_cast<double>(static_cast<lua_Integer>(f)) : f == 0x1p63;
}

// Completes `out` (its real read from idx) with the kind: only a number that
// could be whole asks for it.
inline void read_kind(lua_State* L, int idx, Num* out) {
  out->whole = false;
  if (integral(out->f) && lua_isinteger(L, idx)) {
    out->whole = true;
    // Below 2^53 the real holds the whole number exactly.
    double f = out->f;
    out->i = f > -0x1p53 && f < 0x1p53 ? static_cast<lua_Integer>(f) : lua_tointegerx(L, idx, nullptr);
  }
}

// Reads the value at idx, of kind `type`.
bool read_value_slow(lua_State* L, int idx, int type, Num* out);
inline bool read_value(lua_State* L, int idx, int type, Num* out) {
  if (type != LUA_TNUMBER) return read_value_slow(L, idx, type, out);
  out->f = lua_tonumberx(L, idx, nullptr);
  read_kind(L, idx, out);
  return true;
}

// Argument i as a number; false for anything else.
inline bool read_num(lua_State* L, int i, Num* out) { return read_value(L, i, lua_type(L, i), out); }

// Elements 1..n (n <= 16) of the table at t (an absolute index); false when t
// is not a table or an element is not a number. Leaves the stack as it was.
// The elements are pushed first and read after, which halves the calls into
// the runtime against reading and popping them one by one; the caller needs
// n free slots, which every C function has on entry (LUA_MINSTACK is 20).
inline bool read_list(lua_State* L, int t, Num* out, int n) {
  if (lua_type(L, t) != LUA_TTABLE) return false;
  int types[16];
  for (int k = 0; k < n; ++k) types[k] = lua_rawgeti(L, t, k + 1);
  bool ok = true;
  for (int k = 0; ok && k < n; ++k) {
    if (types[k] == LUA_TNUMBER)
      out[k].f = lua_tonumberx(L, k - n, nullptr);
    else
      ok = read_value_slow(L, k - n, types[k], &out[k]);
  }
  // The kinds after all the reals: the tests of the reals then overlap.
  for (int k = 0; ok && k < n; ++k)
    if (types[k] == LUA_TNUMBER) read_kind(L, k - n, &out[k]);
  lua_settop(L, -n - 1);
  return ok;
}

// As read_list, for operations whose results are reals whatever the kinds
// of the arguments: the kinds are not asked for.
inline bool read_reals(lua_State* L, int t, double* out, int n) {
  if (lua_type(L, t) != LUA_TTABLE) return false;
  int types[16];
  for (int k = 0; k < n; ++k) types[k] = lua_rawgeti(L, t, k + 1);
  bool ok = true;
  for (int k = 0; ok && k < n; ++k) {
    if (types[k] == LUA_TNUMBER) {
      out[k] = lua_tonumberx(L, k - n, nullptr);
    } else {
      Num v;
      ok = read_value_slow(L, k - n, types[k], &v);
      out[k] = v.f;
    }
  }
  lua_settop(L, -n - 1);
  return ok;
}

struct Vec {
  Num v[3];
};
inline bool read_vec(lua_State* L, int t, Vec* out) { return read_list(L, t, out->v, 3); }

// A matrix as reals, with a bit per element that is whole (bit k for element
// k + 1) and the whole values.
struct Mat {
  double f[16];
  lua_Integer i[16];
  unsigned whole;
  Num num(int k) const { return {f[k], i[k], ((whole >> k) & 1u) != 0}; }
};
bool read_mat(lua_State* L, int t, Mat* out);

// A matrix or a vector of reals only.
inline bool read_real_mat(lua_State* L, int t, double out[16]) { return read_reals(L, t, out, 16); }
inline bool read_real_vec(lua_State* L, int t, double out[3]) { return read_reals(L, t, out, 3); }

inline void push_num(lua_State* L, Num n) {
  if (n.whole)
    lua_pushinteger(L, n.i);
  else
    lua_pushnumber(L, n.f);
}

inline void push_vec(lua_State* L, Num x, Num y, Num z) {
  lua_createtable(L, 3, 0);
  push_num(L, x);
  lua_rawseti(L, -2, 1);
  push_num(L, y);
  lua_rawseti(L, -2, 2);
  push_num(L, z);
  lua_rawseti(L, -2, 3);
}
inline void push_vec(lua_State* L, const double v[3]) { push_vec(L, real(v[0]), real(v[1]), real(v[2])); }

// A new matrix of reals, except the elements whose bit is set in `whole`,
// which are pushed as the whole numbers `wi`.
void push_mat(lua_State* L, const double m[16], unsigned whole = 0, const lua_Integer* wi = nullptr);

// Stores the value on top (popped) at t[k] as script code would: through the
// table's own write rule when it has a metatable (a protected table refuses),
// raw otherwise.
void store_index(lua_State* L, int t, lua_Integer k);

// Logs "<qname> - <param> is not <what>." with tag "error"; answers false.
bool bad_argument(lua_State* L, const char* qname, const char* param, const char* what);

inline constexpr const char* kVector = "a vector of three numbers";
inline constexpr const char* kMatrix = "a matrix of 16 numbers";
inline constexpr const char* kNumber = "a number";

// Argument readers that log the bad argument.
inline bool arg_vec(lua_State* L, int i, Vec* out, const char* qname, const char* param) {
  return read_vec(L, i, out) || bad_argument(L, qname, param, kVector);
}
inline bool arg_mat(lua_State* L, int i, Mat* out, const char* qname, const char* param) {
  return read_mat(L, i, out) || bad_argument(L, qname, param, kMatrix);
}
inline bool arg_real_mat(lua_State* L, int i, double out[16], const char* qname, const char* param) {
  return read_real_mat(L, i, out) || bad_argument(L, qname, param, kMatrix);
}
inline bool arg_real_vec(lua_State* L, int i, double out[3], const char* qname, const char* param) {
  return read_real_vec(L, i, out) || bad_argument(L, qname, param, kVector);
}
inline bool arg_num(lua_State* L, int i, Num* out, const char* qname, const char* param) {
  return read_num(L, i, out) || bad_argument(L, qname, param, kNumber);
}

}  // namespace zolk::math
