// The obsolete names: second members holding the identical value or function.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_aliases(lua_State* L, int ns);
}
