// The host's module loader keeps what it loaded once for every later state of
// the process: Lua modules as compiled chunks (re-read when their file
// changes), C modules resident instead of unloaded with each closed state.
// Engines and test suites create many states; each start-up then costs what
// the framework does, not what parsing dkjson and mapping cjson.so cost.
#pragma once
#include "lua/api.h"

namespace zolk::host {

// Puts the caching searcher in front of the standard Lua-file searcher.
void install_module_cache(lua_State* L);

// Keeps every C library the state has loaded mapped for the whole process.
void pin_loaded_c_modules(lua_State* L);

}  // namespace zolk::host
