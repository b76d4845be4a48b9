// The class registry: CLASSMAP, class definition and superclass calls.
#pragma once
#include "lua/api.h"

namespace zolk {

// StartClassDefinition with the name, superclass name (nullptr: none) and
// version (0: none); pushes the class table.
void start_class(lua_State* L, const char* name, const char* super_name, int version);
void finish_class(lua_State* L, const char* name);

// Pushes CLASSMAP's entry for the name (nil when absent).
int push_class(lua_State* L, const char* name);

void open_class_registry(lua_State* L, int ns);

}  // namespace zolk
