/*
 * Adds the core's small service functions to the table at ns.
 */
#pragma once
#include "lua/api.h"

namespace zolk {
void open_runtime(lua_State* L, int ns);
}
