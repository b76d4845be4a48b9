// The text utilities besides the tokenizer (util/split.h): paths, the host's
// argument text, and comma-grouped number texts.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_paths(lua_State* L, int ns);
void open_arguments(lua_State* L, int ns);
void open_grouped_numbers(lua_State* L, int ns);
}  // namespace zolk
