// Typed values and colours.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_typed_values(lua_State* L, int ns);
}
