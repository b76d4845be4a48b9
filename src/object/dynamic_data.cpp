#include "object/dynamic_data.h"

#include "core/protect.h"
#include "lua/table.h"

namespace zolk {

void define_dynamic_data(lua_State* L) {
  int dd = lua::new_table(L, 0, 16);
  static const char* const kMaps[] = {"INSTANCEMAP", "DELETEDMAP", "INITDATAMAP", "PATHSTACK"};
  for (const char* name : kMaps) {
    lua_newtable(L);
    lua::set_field(L, dd, name);
  }
  lua_pushinteger(L, 0);
  lua_setglobal(L, "GLOBALDATA");
  push_readonly_view(L, dd);
  lua_setglobal(L, "ZOLK_DYNAMIC_DATA");
  lua_pop(L, 1);
}

}  // namespace zolk
