#include "core/constants.h"

#include "lua/table.h"

namespace zolk {
namespace {

// General constants.
const NumberConstant kGeneral[] = {
    {"VERSION", kVersion},
    {"EPSILON", 0.001},
    {"PI", 3.1415926},
    {"PI_2", 1.5707963},
    {"RAD2ANG", 57.29578049},
    {"ANG2RAD", 0.017453292},
    {"HUGE_NUMBER", 1000000},
    {nullptr, 0},
};

}  // namespace

void set_number_constants(lua_State* L, int t, const NumberConstant* list) {
  t = lua_absindex(L, t);
  for (; list->name; ++list) {
    double v = list->value;
    // Whole values are stored as integers, as a script literal would be.
    if (v == static_cast<double>(static_cast<lua_Integer>(v)) && v > -9.2e18 && v < 9.2e18)
      lua_pushinteger(L, static_cast<lua_Integer>(v));
    else
      lua_pushnumber(L, v);
    lua::set_field(L, t, list->name);
  }
}

void open_constants(lua_State* L, int ns) {
  set_number_constants(L, ns, kGeneral);
  lua_pushliteral(L, " ");
  lua::set_field(L, ns, "DEFAULT_DELIMITER");
}

}  // namespace zolk
