/*
 * Backs the inline readers and writers of the header: number texts are converted here, 16 elements
 * become reals with a mask of whole ones, and results go back to Lua.
 */
#include "util/math_values.h"

#include "core/log.h"

namespace zolk::math {

bool read_value_slow(lua_State* L, int idx, int type, Num* out) {
  if (type != LUA_TSTRING) return false;
  // A text that reads as a number counts as that number, as in script arithmetic.
  std::size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  std::size_t used = lua_stringtonumber(L, s);
  if (used == 0) return false;
  // lua_stringtonumber counts the terminator: "12" gives 3, which is len + 1, while "12\0x" gives
  // 3 against 5 and fails.
  bool ok = used == len + 1 && read_value(L, -1, LUA_TNUMBER, out);  // no embedded zero
  lua_pop(L, 1);
  return ok;
}

bool read_mat(lua_State* L, int t, Mat* out) {
  Num n[16];
  if (!read_list(L, t, n, 16)) return false;
  unsigned whole = 0;
  for (int k = 0; k < 16; ++k) {
    out->f[k] = n[k].f;
    out->i[k] = n[k].i;
    if (n[k].whole) whole |= 1u << k;
  }
  out->whole = whole;
  return true;
}

// wi is read only at set bits, so it may be null when whole is 0.
void push_mat(lua_State* L, const double m[16], unsigned whole, const lua_Integer* wi) {
  lua_createtable(L, 16, 0);
  for (int k = 0; k < 16; ++k) {
    if (whole & (1u << k))
      lua_pushinteger(L, wi[k]);
    else
      lua_pushnumber(L, m[k]);
    lua_rawseti(L, -2, k + 1);
  }
}

void store_index(lua_State* L, int t, lua_Integer k) {
  // Made absolute first, since the metatable push would shift a negative index.
  t = lua_absindex(L, t);
  if (lua_getmetatable(L, t)) {
    lua_pop(L, 1);
    lua_seti(L, t, k);
  } else {
    lua_rawseti(L, t, k);
  }
}

bool bad_argument(lua_State* L, const char* qname, const char* param, const char* what) {
  log(L, "error", "%s - %s is not %s.", qname, param, what);
  return false;
}

}  // namespace zolk::math
