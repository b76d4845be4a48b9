// Entry points and raising.
//
// Every C function exported to Lua is registered as guarded<F>: a noexcept
// wrapper that catches any C++ exception F lets escape (std::bad_alloc
// included), leaves the catch scope, and only then raises a Lua error. Inside F
// the rule is the one of api.h: nothing with a destructor may be alive while a
// Lua call that can raise runs. Text and tables are built on the Lua stack or in
// a luaL_Buffer, which Lua owns and frees itself.
#pragma once
#include <new>

#include "lua/api.h"

namespace zolk::lua {

// Raises the message on top of the stack with the position of the Lua code
// `level` calls up from the running C function (1: its caller; for a metamethod
// called by an assignment, the assignment).
[[noreturn]] void raise_top_at(lua_State* L, int level);

// Makes room for n more values on the stack. Unlike luaL_checkstack, a
// failure to allocate is raised as the memory error it is; only a stack that
// would pass Lua's limit is a "stack overflow".
void check_stack(lua_State* L, int n);

// Raises after a C++ exception was caught; out of line so guarded<F> stays small.
[[noreturn]] void raise_caught(lua_State* L, bool out_of_memory);

template <lua_CFunction F>
int guarded(lua_State* L) noexcept {
  bool out_of_memory = false;
  try {
    return F(L);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  } catch (...) {
  }
  raise_caught(L, out_of_memory);
}

// Sets each function of a null-terminated list into the table at `t` with
// rawset, so a protected table is filled before it is protected.
void set_functions(lua_State* L, int t, const luaL_Reg* list);

// As set_functions, each function made a closure over the `nup` values on top
// of the stack, which are popped.
void set_closures(lua_State* L, int t, const luaL_Reg* list, int nup);

}  // namespace zolk::lua
