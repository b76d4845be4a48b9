// The utilities of the namespace: math, texts and paths, tables and their
// persistence, message data, bits and counters.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_utilities(lua_State* L, int ns);
}
