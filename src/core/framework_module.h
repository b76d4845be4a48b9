// The load units of the framework and the start-up that runs them.
#pragma once
#include "lua/api.h"

namespace zolk {

// package.preload openers of the load units.
int open_common_module(lua_State* L);        // _ZolKCommon
int open_dynamic_data_module(lua_State* L);  // _ZolKDynamicData
int open_startup_module(lua_State* L);       // _ZolKStartup

// Registers the load units with the state's module loader (package.preload).
void install_load_units(lua_State* L);

// Runs _ZolKStartup in protected mode. On failure answers false with a clear
// message on top of the stack; on success the stack is unchanged.
bool start_framework(lua_State* L);

// The default DEBUG_FILE start-up sets.
inline constexpr const char* kDefaultLogFile = "zolk_debug.log";

}  // namespace zolk
