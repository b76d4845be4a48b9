#include "core/protect.h"

#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/text.h"

namespace zolk {
namespace {

int readonly_write(lua_State* L) { refuse_write(L, "", "", 2, 3); }

bool protect_class_set(lua_State* L) {
  lua_getglobal(L, "PROTECT_CLASS");
  bool set = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return set;
}

// __newindex(view, key, value) of an add-only view.
int addonly_write(lua_State* L) {
  lua_settop(L, 3);
  lua_getmetatable(L, 1);
  lua_getfield(L, -1, "__index");  // the guarded table; the metatable is ours
  int target = lua_gettop(L);
  // Only with PROTECT_CLASS set is a key that already has a value, even false, refused; otherwise
  // the write below replaces the old value.
  if (protect_class_set(L)) {
    lua_pushvalue(L, 2);
    if (lua::get_key(L, target) != LUA_TNIL) refuse_write(L, "", "", 2, 3);
    lua_pop(L, 1);
  }
  if (lua_isnil(L, 2)) return 0;  // the lookup found nothing; nothing to store under nil
  if (lua_type(L, 2) == LUA_TNUMBER) {
    lua_Number n = lua_tonumber(L, 2);
    if (n != n) return 0;
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  // Stores into the guarded table, not the view, so the view stays empty and the next write to
  // this key is checked again.
  lua_rawset(L, target);
  return 0;
}

void push_view(lua_State* L, int table_idx, lua_CFunction write) {
  table_idx = lua_absindex(L, table_idx);
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 3);
  lua_pushvalue(L, table_idx);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, write);
  lua_setfield(L, -2, "__newindex");
  lua_pushstring(L, kLockedText);
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
}

int ProtectTable(lua_State* L) {
  if (!lua::is_table(L, 1)) {
    log(L, "error", "ZOLK.ProtectTable - tbl is not a table.");
    return 0;
  }
  push_readonly_view(L, 1);
  return 1;
}

int ProtectTableAdd(lua_State* L) {
  if (!lua::is_table(L, 1)) {
    log(L, "error", "ZOLK.ProtectTableAdd - tbl is not a table.");
    return 0;
  }
  push_addonly_view(L, 1);
  return 1;
}

int ProtectGlueFunctions(lua_State* L) {
  if (lua_getglobal(L, "ZOLKGLUE") != LUA_TTABLE) return 0;  // test mode stays
  // A second call wraps the first view in another one; lookups then follow two __index links to
  // the real table.
  push_readonly_view(L, -1);
  lua_setglobal(L, "ZOLKGLUE");
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"ProtectTable", lua::guarded<ProtectTable>},
    {"ProtectTableAdd", lua::guarded<ProtectTableAdd>},
    {"ProtectGlueFunctions", lua::guarded<ProtectGlueFunctions>},
    {nullptr, nullptr},
};

}  // namespace

void push_readonly_view(lua_State* L, int table_idx) { push_view(L, table_idx, lua::guarded<readonly_write>); }
void push_addonly_view(lua_State* L, int table_idx) { push_view(L, table_idx, lua::guarded<addonly_write>); }

bool push_view_target(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  if (!lua::is_table(L, idx) || !lua_getmetatable(L, idx)) return false;
  lua_pushliteral(L, "__newindex");
  lua_rawget(L, -2);
  // Gives null for anything but a C function, which matches neither write rule below. Each rule
  // has its own guarded instance, so the pointer alone tells a view from a table with some other
  // metatable.
  lua_CFunction w = lua_tocfunction(L, -1);
  lua_pop(L, 1);
  if (w != lua::guarded<readonly_write> && w != lua::guarded<addonly_write>) {
    lua_pop(L, 1);
    return false;
  }
  lua_pushliteral(L, "__index");
  lua_rawget(L, -2);
  lua_remove(L, -2);
  return true;
}

void refuse_write(lua_State* L, const char* prefix, const char* variant, int key, int value) {
  lua::push_format(L, "%sattempting to change constant%s %v to %v", prefix, variant, key, value);
  lua::raise_top_at(L, 1);
}

void open_protect(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
