// The property-set builders of the namespace.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_builders(lua_State* L, int ns);
}
