// The dynamic-data unit: ZOLK_DYNAMIC_DATA with the registry maps, the queue
// of init data and the stack of script paths.
#pragma once
#include "lua/api.h"

namespace zolk {

// Creates ZOLK_DYNAMIC_DATA and, as its last act, replaces it by a read-only
// view (its maps stay writable).
void define_dynamic_data(lua_State* L);

}  // namespace zolk
