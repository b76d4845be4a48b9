// Classes Logic, Space, Network and DBConn: logic objects with their graphic
// and children, spaces' grids, network connections and database connections.
#pragma once
#include "lua/api.h"

namespace zolk {

// The class fillers of "ZOLK.Logic", "ZOLK.Space", "ZOLK.Network" and
// "ZOLK.DBConn", each into the open class at cls.
void fill_logic(lua_State* L, int cls);
void fill_space(lua_State* L, int cls);
void fill_network(lua_State* L, int cls);
void fill_dbconn(lua_State* L, int cls);

}  // namespace zolk
