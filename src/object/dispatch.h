// The engine's entry points into instances: GetMethod, CallHandler,
// CallConstructor and CallDestructor.
#pragma once
#include "lua/api.h"

namespace zolk {

void open_dispatch(lua_State* L, int ns);

}  // namespace zolk
