#include "lua/guard.h"

namespace zolk::lua {

void raise_top_at(lua_State* L, int level) {
  luaL_where(L, level);
  lua_insert(L, -2);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

void check_stack(lua_State* L, int n) {
  if (lua_checkstack(L, n)) return;
  if (lua_gettop(L) + n >= LUAI_MAXSTACK - 8) luaL_error(L, "stack overflow");
  lua_pushliteral(L, "not enough memory");  // interned at state creation
  lua_error(L);
}

void raise_caught(lua_State* L, bool out_of_memory) {
  // The interned memory-error text exists from state creation: pushing it
  // allocates nothing.
  if (out_of_memory)
    lua_pushliteral(L, "not enough memory");
  else
    lua_pushliteral(L, "zolk: internal error");
  lua_error(L);
  __builtin_unreachable();
}

void set_functions(lua_State* L, int t, const luaL_Reg* list) {
  t = lua_absindex(L, t);
  for (; list->name; ++list) {
    lua_pushcfunction(L, list->func);
    lua_setfield(L, t, list->name);  // t is a plain table while it is filled
  }
}

void set_closures(lua_State* L, int t, const luaL_Reg* list, int nup) {
  t = lua_absindex(L, t);
  luaL_checkstack(L, nup + 1, nullptr);
  for (; list->name; ++list) {
    for (int i = 0; i < nup; ++i) lua_pushvalue(L, -nup);
    lua_pushcclosure(L, list->func, nup);
    lua_setfield(L, t, list->name);  // t is a plain table while it is filled
  }
  lua_pop(L, nup);
}

}  // namespace zolk::lua
