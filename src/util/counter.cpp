// Counter: a plain table holding `currentCount` and its two operations,
// GetCurrentCount and Increase, each called with the counter first. The
// count is read and written as script code would (`counter.currentCount`).
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/number.h"
#include "lua/table.h"
#include "util/message_data.h"

namespace zolk {
namespace {

int GetCurrentCount(lua_State* L) {
  lua_settop(L, 1);
  lua::get_field(L, 1, "currentCount");
  return 1;
}

// Adds 1 and answers the new count; a count that is not a number stays as it
// is and gives nothing.
int Increase(lua_State* L) {
  lua_settop(L, 1);
  if (!lua::is_table(L, 1)) return 0;
  lua::get_field(L, 1, "currentCount");
  lua::Number n;
  if (!lua::read_arith(L, -1, &n)) return 0;
  if (n.integer)
    lua_pushinteger(L, static_cast<lua_Integer>(static_cast<lua_Unsigned>(n.i) + 1u));
  else
    lua_pushnumber(L, n.f + 1);
  lua_pushvalue(L, -1);
  lua_setfield(L, 1, "currentCount");
  return 1;
}

// Counter(startCount = 0)
int Counter(lua_State* L) {
  lua_settop(L, 1);
  int counter = lua::new_table(L, 0, 3);
  if (lua::is_present(L, 1))
    lua_pushvalue(L, 1);
  else
    lua_pushinteger(L, 0);
  lua::set_field(L, counter, "currentCount");
  lua_pushcfunction(L, lua::guarded<GetCurrentCount>);
  lua::set_field(L, counter, "GetCurrentCount");
  lua_pushcfunction(L, lua::guarded<Increase>);
  lua::set_field(L, counter, "Increase");
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"Counter", lua::guarded<Counter>},
    {nullptr, nullptr},
};

}  // namespace

void open_counter(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
