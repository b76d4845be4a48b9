// Numbers as Lua arithmetic sees them: integer or float, numeric texts
// converted, results pushed with the subtype Lua's own operators would give.
#pragma once
#include <cstddef>

#include "lua/api.h"

namespace zolk::lua {

struct Number {
  bool integer = false;
  lua_Integer i = 0;
  lua_Number f = 0;
  lua_Number value() const { return integer ? static_cast<lua_Number>(i) : f; }
};

// A number, or a text that reads as one (as arithmetic coerces it), keeping
// the subtype. Answers false for every other value. Never raises.
inline bool read_arith(lua_State* L, int idx, Number* out) {
  int t = lua_type(L, idx);
  if (t == LUA_TNUMBER) {
    out->integer = lua_isinteger(L, idx);
    if (out->integer)
      out->i = lua_tointeger(L, idx);
    else
      out->f = lua_tonumber(L, idx);
    return true;
  }
  if (t != LUA_TSTRING) return false;
  std::size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  // lua_stringtonumber reads up to the first NUL: a text holding one is no number.
  std::size_t used = lua_stringtonumber(L, s);
  if (used == 0) return false;
  if (used != len + 1) {
    lua_pop(L, 1);
    return false;
  }
  bool ok = read_arith(L, -1, out);
  lua_pop(L, 1);
  return ok;
}

inline void push_number(lua_State* L, const Number& n) {
  if (n.integer)
    lua_pushinteger(L, n.i);
  else
    lua_pushnumber(L, n.f);
}

}  // namespace zolk::lua
