// Class Graphic: operations on graphic objects.
#pragma once
#include "lua/api.h"

namespace zolk {
void fill_graphic(lua_State* L, int cls);
}
