// Table builders for tables the framework makes itself: presized, filled with
// raw sets (a new table has no metatable, so nothing can run but allocation).
#pragma once
#include "lua/api.h"

namespace zolk::lua {

// Pushes v as an integer when it is whole (as a script literal would be), else
// as a real.
inline void push_number(lua_State* L, lua_Number v) {
  if (v > -9.2e18 && v < 9.2e18 && v == static_cast<lua_Number>(static_cast<lua_Integer>(v)))
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  else
    lua_pushnumber(L, v);
}

inline int new_table(lua_State* L, int narr = 0, int nrec = 0) {
  lua_createtable(L, narr, nrec);
  return lua_gettop(L);
}

// t[i] = value on top (popped).
inline void set_index(lua_State* L, int t, lua_Integer i) { lua_rawseti(L, t, i); }

// t[key] = value on top (popped).
inline void set_field(lua_State* L, int t, const char* key) {
  t = lua_absindex(L, t);
  lua_pushstring(L, key);
  lua_insert(L, -2);
  lua_rawset(L, t);
}

inline void set_number(lua_State* L, int t, const char* key, lua_Number v) {
  lua_pushnumber(L, v);
  set_field(L, t, key);
}

inline void set_integer(lua_State* L, int t, const char* key, lua_Integer v) {
  lua_pushinteger(L, v);
  set_field(L, t, key);
}

inline void set_text(lua_State* L, int t, const char* key, const char* v) {
  lua_pushstring(L, v);
  set_field(L, t, key);
}

inline void set_bool(lua_State* L, int t, const char* key, bool v) {
  lua_pushboolean(L, v);
  set_field(L, t, key);
}

// Pushes a list of the `n` values ending at the top, popping them.
inline void pack_top(lua_State* L, int n) {
  int list = lua_gettop(L) - n + 1;
  lua_createtable(L, n, 0);
  lua_insert(L, list);
  for (int i = n; i >= 1; --i) lua_rawseti(L, list, i);
}

}  // namespace zolk::lua
