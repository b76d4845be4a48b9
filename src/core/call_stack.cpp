/*
 * Formats the stack through luaL_traceback; the null message adds no leading line.
 */
#include "core/call_stack.h"

namespace zolk {

void push_call_stack(lua_State* L) { luaL_traceback(L, L, nullptr, 1); }

}  // namespace zolk
