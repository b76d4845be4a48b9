// Log lines followed by a description of the current call stack, for
// complaints whose cause is usually far up in the caller's code.
#pragma once
#include "lua/api.h"

namespace zolk {

// Logs "<text> <call stack>": the text lua::push_format makes of fmt, one
// blank, then the stack traceback starting at the caller of the running C
// function. tag nullptr logs without a tag.
void log_with_traceback(lua_State* L, const char* tag, const char* fmt, ...);

// As log_with_traceback with nothing between the text and the traceback
// (text .. debug.traceback()).
void log_joined_traceback(lua_State* L, const char* tag, const char* fmt, ...);

}  // namespace zolk
