// The core graphic components: MakeOnePropOfGraphicObject, the bounding
// shapes, render resource, render object and effect colour, position with
// layout, motion and node object.
#pragma once
#include "lua/api.h"

namespace zolk::props {
void open_core_components(lua_State* L, int ns);
}
