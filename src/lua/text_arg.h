// Reading a text argument the way the standard string functions do: texts as
// they are, numbers in the number-to-text form.
#pragma once
#include <cstddef>

#include "lua/api.h"
#include "lua/text.h"

namespace zolk::lua {

// The bytes of a text argument, or of a number argument written in the
// number-to-text form (slot i then holds that text; the caller's value is
// untouched); nullptr for every other kind. i must be an actual stack slot
// when it holds a number.
inline const char* read_text_or_number(lua_State* L, int i, std::size_t* len) {
  int t = lua_type(L, i);
  if (t == LUA_TSTRING) return lua_tolstring(L, i, len);
  if (t != LUA_TNUMBER) return nullptr;
  i = lua_absindex(L, i);
  push_number_text(L, lua_tonumber(L, i));
  lua_replace(L, i);
  return lua_tolstring(L, i, len);
}

}  // namespace zolk::lua
