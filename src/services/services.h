// The global engine services of the namespace.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_services(lua_State* L, int ns);
}
