// Graphic instance views: a view without class over {_baseID = list}, whose
// framework class follows from the object's FOID.
#pragma once
#include "lua/api.h"

namespace zolk {

// GetGraphicInstance: pushes a fresh view for the base-ID list at `list` (its
// `_baseID` is that list itself), or nil for a missing or (0, 0) base ID or
// when no FOID is known. foid: index of the FOID, or 0 (or nothing there) to
// ask the engine's optional GetGraphicFOID.
int push_graphic_instance(lua_State* L, int list, int foid);

void open_graphic_instance(lua_State* L, int ns);

}  // namespace zolk
