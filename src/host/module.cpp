// zolk.so: `require "zolk"` from stock lua5.4 starts the framework in the
// requiring state and returns ZOLK. The module carries no Lua runtime of its
// own; the interpreter that loads it supplies the API.
#include "core/framework_module.h"
#include "lua/api.h"

extern "C" __attribute__((visibility("default"))) int luaopen_zolk(lua_State* L) {
  lua_getglobal(L, "ZOLK");
  if (!lua_isnil(L, -1)) return 1;  // already started in this state
  lua_pop(L, 1);
  if (!zolk::start_framework(L)) return lua_error(L);
  lua_getglobal(L, "ZOLK");
  return 1;
}
