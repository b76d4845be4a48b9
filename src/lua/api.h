// The Lua C API as the framework uses it. Debian's Lua is built as C, so errors
// longjmp: code that can raise (any API call that allocates, indexes or calls)
// must not have a live C++ object with a destructor in its frame. See guard.h.
#pragma once
#include <lua.hpp>

namespace zolk::lua {

// A stack height noted on entry; trivially destructible, so it survives a longjmp
// harmlessly. It restores nothing by itself: call restore() where the height
// must come back.
struct StackMark {
  int top;
  explicit StackMark(lua_State* L) : top(lua_gettop(L)) {}
  void restore(lua_State* L) const { lua_settop(L, top); }
  int pushed(lua_State* L) const { return lua_gettop(L) - top; }
};

}  // namespace zolk::lua
