// The debug log: DebugPrint's rules and the helpers every operation uses to
// write its qualified-name lines ("ZOLK.GetFileName - path is nil.").
#pragma once
#include "lua/api.h"

namespace zolk {

// One DebugPrint of the value at text_idx with the tag at tag_idx (0, or an
// index holding nil or false: no tag). Reads the mode flags afresh; may call a
// registered tag handler, whose errors pass through.
void debug_print(lua_State* L, int text_idx, int tag_idx);

// Logs the text lua::push_format makes of fmt; tag nullptr logs without a tag.
void log(lua_State* L, const char* tag, const char* fmt, ...);

// "<qname> - <what> is nil." with tag "error".
void log_nil(lua_State* L, const char* qname, const char* what);

void open_log(lua_State* L, int ns);

}  // namespace zolk
