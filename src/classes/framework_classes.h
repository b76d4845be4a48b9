// The framework classes, registered at load in their order.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_framework_classes(lua_State* L, int ns);
}
