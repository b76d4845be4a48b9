// The description of the current call stack that some log lines carry.
#pragma once
#include "lua/api.h"

namespace zolk {

// Pushes the stack traceback of the running call as the script runtime
// formats it ("stack traceback:\n\t..."), starting at the Lua code that called
// the running C function.
void push_call_stack(lua_State* L);

}  // namespace zolk
