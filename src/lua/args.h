// Argument readers. The framework's conventions:
//  - absent: nothing (nil or no value at all);
//  - supplied: not absent (false counts as supplied);
//  - present: neither absent nor false (0 and "" are present). Where a default
//    applies, false counts as absent: "default D" is the argument when it is
//    present, else D; "D when absent" is D only when the argument is absent;
//  - no default: the value is used as given, absent stays absent.
// None of these raise, convert in place or call metamethods.
#pragma once
#include "lua/api.h"

namespace zolk::lua {

inline bool is_absent(lua_State* L, int i) { return lua_isnoneornil(L, i); }
inline bool is_supplied(lua_State* L, int i) { return !lua_isnoneornil(L, i); }
inline bool is_present(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
inline bool is_table(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
inline bool is_text(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }

// A function, or a value whose metatable makes it callable.
inline bool is_callable(lua_State* L, int i) {
  if (lua_isfunction(L, i)) return true;
  if (luaL_getmetafield(L, i, "__call") == LUA_TNIL) return false;
  lua_pop(L, 1);
  return true;
}

// A number, or a text that reads as one. Does not convert the slot.
inline bool read_number(lua_State* L, int i, lua_Number* out) {
  int ok = 0;
  lua_Number n = lua_tonumberx(L, i, &ok);
  if (ok) *out = n;
  return ok != 0;
}

// Pushes the value at i as tonumber(v) gives it (numbers unchanged, texts that
// read as numbers converted, integer or real as written) and answers true;
// pushes nothing and answers false otherwise.
inline bool push_number_of(lua_State* L, int i) {
  if (lua_type(L, i) == LUA_TNUMBER) {
    lua_pushvalue(L, i);
    return true;
  }
  if (lua_type(L, i) != LUA_TSTRING) return false;
  size_t len = 0;
  const char* s = lua_tolstring(L, i, &len);
  size_t used = lua_stringtonumber(L, s);
  if (used == len + 1) return true;
  if (used) lua_pop(L, 1);  // a numeral cut short by an embedded zero byte
  return false;
}

// A value that can key a table: neither nothing nor NaN.
inline bool is_key(lua_State* L, int i) {
  if (lua_isnoneornil(L, i)) return false;
  if (lua_type(L, i) != LUA_TNUMBER || lua_isinteger(L, i)) return true;
  lua_Number n = lua_tonumber(L, i);
  return n == n;
}

inline lua_Number number_or(lua_State* L, int i, lua_Number def) {
  lua_Number n;
  return (is_present(L, i) && read_number(L, i, &n)) ? n : def;
}

// The bytes of an actual text argument, or nullptr. Numbers are not texts here.
inline const char* read_text(lua_State* L, int i, size_t* len = nullptr) {
  return lua_type(L, i) == LUA_TSTRING ? lua_tolstring(L, i, len) : nullptr;
}

// Pushes argument i, or the value at index `def` when i is not supplied.
inline void push_or(lua_State* L, int i, int def) {
  lua_pushvalue(L, is_present(L, i) ? i : def);
}

// A plain field read that calls no metamethod: tables only, nothing otherwise.
inline int raw_field(lua_State* L, int t, const char* key) {
  if (lua_type(L, t) != LUA_TTABLE) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  t = lua_absindex(L, t);
  lua_pushstring(L, key);
  return lua_rawget(L, t);
}

// A field read that honours fall-through (__index) of tables, as script code
// reading `t.key` would, but answers nothing for values that are not tables
// instead of raising. Errors raised by a caller's own metamethods pass through.
inline int get_field(lua_State* L, int t, const char* key) {
  if (lua_type(L, t) != LUA_TTABLE) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  return lua_getfield(L, t, key);
}

// As get_field with the key on top of the stack (replaced by the value).
inline int get_key(lua_State* L, int t) {
  if (lua_type(L, t) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return LUA_TNIL;
  }
  return lua_gettable(L, t);
}

}  // namespace zolk::lua
