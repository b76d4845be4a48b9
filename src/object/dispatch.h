// The engine's entry points into instances: GetMethod, CallHandler,
// CallConstructor and CallDestructor.
#pragma once
#include "lua/api.h"

namespace zolk {

// GetMethod: pushes the function that the dotted name at `name` reaches (class
// walk, then instance walk) and the instance registered under (id1, id2), and
// answers 2; logs the miss and pushes nothing (answering 0) otherwise.
int push_method(lua_State* L, int ctx, int name, int id1, int id2);

void open_dispatch(lua_State* L, int ns);

}  // namespace zolk
