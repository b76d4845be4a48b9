// Object creation and lookup: logic objects and spaces with their scripts,
// graphic objects from property sets, lookups by global name, script loading
// and the current application.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_creation(lua_State* L, int ns);
}
