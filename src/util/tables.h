// The table utilities: copying, merging, counting and searching, the one-line
// text form, and saving tables as loadable script text.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_table_utilities(lua_State* L, int ns);  // copy, append, size, index, compare
void open_table_text(lua_State* L, int ns);       // TableToString, saving, ReplacePathForDeploy
}  // namespace zolk
