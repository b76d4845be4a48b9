/*
 * Starts a Lua state, compiles a snippet into it and times that function in batches; start-up and
 * compile errors end the process, while an error in a timed call only skips that benchmark.
 */
#include "bench_util.h"

#include <cstdio>
#include <cstdlib>

#include "core/framework_module.h"

namespace zolk::bench {

lua_State* new_framework_state() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (!start_framework(L)) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  return L;
}

void load(lua_State* L, const std::string& setup, const std::string& body) {
  std::string code = setup + "\nreturn function(n)\n" + body + "\nend";
  if (luaL_loadbuffer(L, code.data(), code.size(), "=bench") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    std::fprintf(stderr, "bench: %s\n", lua_tostring(L, -1));
    std::abort();
  }
}

void run_loop(benchmark::State& state, lua_State* L, int batch) {
  int fn = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, fn);
    lua_pushinteger(L, batch);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
      // The message is passed on before the pop, since its text belongs to the Lua string on the
      // stack.
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
  lua_settop(L, fn - 1);
}

}  // namespace zolk::bench
