// Read-only and add-only views of shared tables.
//
// A view is an empty table whose metatable sends lookups to the guarded table
// (__index is the table itself, so reads run at the speed of a plain
// fall-through) and writes to the view's rule. The metatable is locked:
// getmetatable answers kLockedText, setmetatable is refused. Enumeration finds
// the view empty and its length 0.
#pragma once
#include "lua/api.h"

namespace zolk {

inline constexpr const char* kLockedText = "locked";

void push_readonly_view(lua_State* L, int table_idx);
void push_addonly_view(lua_State* L, int table_idx);

// When the value at idx is a view made here, pushes its guarded table and
// answers true; otherwise pushes nothing.
bool push_view_target(lua_State* L, int idx);

// Raises "<prefix>attempting to change constant<n> <name> to <value>" at the
// assignment that called the running metamethod. `variant` is "" or a digit.
[[noreturn]] void refuse_write(lua_State* L, const char* prefix, const char* variant, int key, int value);

void open_protect(lua_State* L, int ns);

}  // namespace zolk
