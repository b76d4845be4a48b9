// The small services of the core: IsNullString, TryAndCatchException, Assert
// and the database table dump DebugPrintDB.
#include "core/runtime.h"

#include "core/context.h"
#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/text.h"

namespace zolk {
namespace {

int IsNullString(lua_State* L) {
  bool null = !lua_toboolean(L, 1) || (lua_type(L, 1) == LUA_TSTRING && lua_rawlen(L, 1) == 0);
  lua_pushboolean(L, null);
  return 1;
}

int TryAndCatchException(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 1);
  if (lua_pcall(L, 0, 0, 0) == LUA_OK) return 0;
  int err = lua_gettop(L);
  if (lua_type(L, err) == LUA_TTABLE) {
    // A thrown table carries its message in `_string`; read it raw so a
    // hostile error object cannot raise again here.
    lua_pushliteral(L, "_string");
    lua_rawget(L, err);
    if (lua_type(L, -1) == LUA_TSTRING) {
      lua_pushliteral(L, "error");
      debug_print(L, -2, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  } else if (lua_type(L, err) == LUA_TSTRING) {
    lua_pushliteral(L, "error");
    debug_print(L, err, -1);
    lua_pop(L, 1);
  }
  if (lua::is_callable(L, 2)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, err);
    lua_call(L, 1, 0);  // an error of the catch function is not caught
  }
  return 0;
}

int Assert(lua_State* L) {
  lua_settop(L, 2);
  if (!glue_begin(L, "ZOLK.Assert", "Assert")) return 0;
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  return glue_call(L, 2);
}

bool global_set(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  bool set = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return set;
}

// Pushes SELECT * FROM "<name>" with inner double quotes doubled.
void push_select_all(lua_State* L, int name) {
  std::size_t len = 0;
  const char* s = lua::push_text(L, name, &len);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addstring(&b, "SELECT * FROM \"");
  for (std::size_t i = 0; i < len; ++i) {
    if (s[i] == '"') luaL_addchar(&b, '"');
    luaL_addchar(&b, s[i]);
  }
  luaL_addchar(&b, '"');
  luaL_pushresult(&b);
  lua_remove(L, -2);
}

// DebugPrintDB(prefix, dbInstance, tableName, numColumn)
int DebugPrintDB(lua_State* L) {
  lua_settop(L, 4);
  if (!global_set(L, "MODE_DEBUG") || !global_set(L, "PRINT_DB") || !global_set(L, "MODE_DEBUG_INTERNAL")) return 0;
  int base = lua_gettop(L);
  int results = 0;
  // The connection class is looked up now: it belongs to a later part of the
  // framework, and a content script may call this with any instance.
  if (push_member(L, "DBConn") == LUA_TTABLE && lua::get_field(L, base + 1, "GlueSelectQuery") != LUA_TNIL &&
      lua::is_callable(L, -1)) {
    lua_pushvalue(L, 2);
    push_select_all(L, 3);
    lua_call(L, 2, LUA_MULTRET);
    results = lua_gettop(L) - (base + 1);
  } else {
    lua_settop(L, base + 1);
  }
  int first = base + 2;
  if (results == 0 || !lua_toboolean(L, first)) {
    if (results < 2) lua_settop(L, base + 3);  // a missing error text reads "nil"
    log(L, nullptr, "ZOLK.DebugPrintDB in %v - select query failed. %v", 1, first + 1);
    return 0;
  }
  log(L, nullptr, "%v - %v = {", 1, 3);
  lua_Number n = lua::number_or(L, 4, 0);
  lua_Integer columns = n >= 1 && n < 1e9 ? static_cast<lua_Integer>(n) : 0;
  int cells = results - 2;
  if (columns > 0) {
    for (int row = 0; row * columns < cells; ++row) {
      luaL_Buffer b;
      luaL_buffinit(L, &b);
      luaL_addchar(&b, '\t');
      for (lua_Integer c = 0; c < columns; ++c) {
        lua_Integer cell = row * columns + c;
        if (c > 0) luaL_addchar(&b, ' ');
        if (cell < cells)
          lua::push_text(L, first + 2 + static_cast<int>(cell));
        else
          lua_pushliteral(L, "nil");
        luaL_addvalue(&b);
        luaL_addchar(&b, ',');
      }
      luaL_pushresult(&b);
      debug_print(L, -1, 0);
      lua_pop(L, 1);
    }
  }
  log(L, nullptr, "}");
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"IsNullString", lua::guarded<IsNullString>},
    {"TryAndCatchException", lua::guarded<TryAndCatchException>},
    {"Assert", lua::guarded<Assert>},
    {"DebugPrintDB", lua::guarded<DebugPrintDB>},
    {nullptr, nullptr},
};

}  // namespace

void open_runtime(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
