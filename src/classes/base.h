// Class Base: the operations every engine object offers, whatever its kind.
#pragma once
#include "lua/api.h"

namespace zolk {

// The class filler of "ZOLK.Base": every operation into the open class at cls.
void fill_base(lua_State* L, int cls);

// The groups fill_base gathers, each next to its code.
void open_base_property(lua_State* L, int cls);  // GlueSetProperty
void open_base_identity(lua_State* L, int cls);  // GlueIsSame, GlueGetStringID, GlueIsDeleted, GlueGetObjectsAround
void open_base_delay(lua_State* L, int cls);     // delayed calls

}  // namespace zolk
