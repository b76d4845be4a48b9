/*
 * Looks up ZOLKGLUE afresh at each use, so a replaced global, such as the view
 * ProtectGlueFunctions installs, takes effect with the next call. An operation goes through
 * glue_begin, pushes its arguments and ends in glue_call. A lookup that fails puts the stack back
 * to its earlier height before answering false, so callers have nothing to clean up.
 */
#include "core/glue.h"

#include "core/log.h"
#include "lua/args.h"

namespace zolk {

bool glue_present(lua_State* L) {
  bool present = lua_getglobal(L, "ZOLKGLUE") == LUA_TTABLE;
  lua_pop(L, 1);
  return present;
}

bool glue_push_function(lua_State* L, const char* qname, const char* function) {
  if (lua_getglobal(L, "ZOLKGLUE") != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, function);  // through a protected view as well
  lua_remove(L, -2);
  if (lua::is_callable(L, -1)) return true;
  lua_pop(L, 1);
  log(L, "error", "%s - glue function %s is missing.", qname, function);
  return false;
}

bool glue_push_optional(lua_State* L, const char* function) {
  if (lua_getglobal(L, "ZOLKGLUE") != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, function);
  lua_remove(L, -2);
  if (lua::is_callable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

bool glue_begin(lua_State* L, const char* qname, const char* function, int detail_idx) {
  if (!glue_present(L)) {
    if (detail_idx)
      log(L, nullptr, "[TEST] %s - %v", qname, detail_idx);
    else
      log(L, nullptr, "[TEST] %s", qname);
    return false;
  }
  return glue_push_function(L, qname, function);
}

int glue_call(lua_State* L, int nargs) {
  // The height below the function. With 2 arguments and a top of 5, the function sits at 3 and
  // base is 2; three results bring the top back to 5, and 5 - 2 gives the count 3.
  int base = lua_gettop(L) - nargs - 1;
  lua_call(L, nargs, LUA_MULTRET);
  return lua_gettop(L) - base;
}

bool push_base_id(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  if (lua::get_field(L, idx, "_baseID") != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  lua_rawgeti(L, -1, 1);
  lua_rawgeti(L, -2, 2);
  // Both reads push a value even when it is nil, so the failure path drops three slots: the two
  // values and the list.
  if (lua_isnil(L, -1) || lua_isnil(L, -2)) {
    lua_pop(L, 3);
    return false;
  }
  lua_remove(L, -3);
  return true;
}

bool push_glue_table(lua_State* L) {
  if (lua_getglobal(L, "ZOLKGLUE") == LUA_TTABLE) return true;
  lua_pop(L, 1);
  return false;
}

bool glue_fetch(lua_State* L, int glue_idx, int name_idx, const char* qname) {
  glue_idx = lua_absindex(L, glue_idx);
  name_idx = lua_absindex(L, name_idx);
  lua_pushvalue(L, name_idx);
  lua_gettable(L, glue_idx);  // through a protected view as well
  if (lua_isfunction(L, -1) || lua::is_callable(L, -1)) return true;
  lua_pop(L, 1);
  log(L, "error", "%s - glue function %v is missing.", qname, name_idx);
  return false;
}

}  // namespace zolk
