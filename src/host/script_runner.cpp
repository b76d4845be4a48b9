/*
 * Runs a script in a new Lua state and turns the outcome into an exit code. run_script hands its
 * arguments by pointer to run, inside a protected call, so start-up errors come back as a status
 * as well. run starts the framework before it sets the argument globals and loads the script, then
 * calls the script under a second protected call with the traceback handler.
 */
#include "host/script_runner.h"

#include <cstdio>
#include <cstring>

#include "core/framework_module.h"
#include "lua/api.h"
#include "lua/guard.h"

namespace zolk::host {
namespace {

struct Args {
  const char* program;
  const char* script;
  int argc;
  char** argv;
};

// Runs as the message handler, before the stack unwinds, so the failing calls can still be listed.
// Level 1 leaves out the handler itself.
int traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  luaL_traceback(L, L, msg, 1);
  return 1;
}

// _ZOLK_ARGUMENT_: the arguments joined by blanks, one holding a blank quoted.
void set_argument_text(lua_State* L, const Args& a) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 0; i < a.argc; ++i) {
    if (i) luaL_addchar(&b, ' ');
    bool quote = std::strchr(a.argv[i], ' ') != nullptr;
    if (quote) luaL_addchar(&b, '"');
    luaL_addstring(&b, a.argv[i]);
    if (quote) luaL_addchar(&b, '"');
  }
  luaL_pushresult(&b);
  lua_setglobal(L, "_ZOLK_ARGUMENT_");
}

// The script's `arg`, as stock lua sets it.
void set_arg_table(lua_State* L, const Args& a) {
  lua_createtable(L, a.argc, 2);
  lua_pushstring(L, a.program);
  lua_rawseti(L, -2, -1);
  lua_pushstring(L, a.script);
  lua_rawseti(L, -2, 0);
  for (int i = 0; i < a.argc; ++i) {
    lua_pushstring(L, a.argv[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "arg");
}

int run(lua_State* L) {
  auto* a = static_cast<Args*>(lua_touserdata(L, 1));
  luaL_openlibs(L);
  if (!start_framework(L)) lua_error(L);
  set_argument_text(L, *a);
  set_arg_table(L, *a);
  lua_pushcfunction(L, traceback);
  // The handler stays below the script's function and arguments, so this index holds through the
  // call.
  int handler = lua_gettop(L);
  if (luaL_loadfile(L, a->script) != LUA_OK) lua_error(L);
  lua::check_stack(L, a->argc);
  for (int i = 0; i < a->argc; ++i) lua_pushstring(L, a->argv[i]);
  if (lua_pcall(L, a->argc, 0, handler) != LUA_OK) lua_error(L);
  return 0;
}

}  // namespace

int run_script(const char* program, const char* script, int argc, char** argv) {
  lua_State* L = luaL_newstate();
  if (!L) {
    std::fputs("zolk: cannot create a Lua state\n", stderr);
    return 1;
  }
  Args a{program, script, argc, argv};
  lua_pushcfunction(L, lua::guarded<run>);
  lua_pushlightuserdata(L, &a);
  int status = lua_pcall(L, 1, 0, 0);
  if (status != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    // The message belongs to the state, so it is printed before lua_close.
    std::fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
  }
  lua_close(L);
  return status == LUA_OK ? 0 : 1;
}

}  // namespace zolk::host
