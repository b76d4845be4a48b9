// The makers of typed values, the colour makers and channel readers, and the
// two shared colours. Makers copy their payload as given: no checks, no
// conversion, no log; a missing payload leaves its place empty.
#include "core/typed_values.h"

#include "lua/guard.h"
#include "lua/table.h"

namespace zolk {
namespace {

constexpr signed char kOpaque = -1;  // the place holds 255 (an opaque alpha)

// A maker: its mark, then for each further place the argument that fills it
// (1-based), kOpaque, or 0 after the last place.
struct Maker {
  const char* name;
  TypeMark mark;
  signed char from[4];
};

constexpr Maker kMakers[] = {
    {"TABLE", kMarkTable, {1}},
    {"FILE", kMarkFile, {1}},
    {"UNPACKTABLE", kMarkUnpackTable, {1}},
    {"ARGB", kMarkColor, {1, 2, 3, 4}},
    {"RGBA", kMarkColor, {4, 1, 2, 3}},  // r, g, b, a in; a, r, g, b out
    {"XRGB", kMarkColor, {kOpaque, 1, 2, 3}},
    {"INT32", kMarkInt32, {1}},
    {"INT16", kMarkInt16, {1}},
    {"INT8", kMarkInt8, {1}},
    {"FLOAT", kMarkFloat, {1}},
    {"BINARYDATA", kMarkBinaryData, {1}},
    {"BINARY", kMarkBinary, {1, 2}},  // size, then data
};

int make_typed(lua_State* L) {
  const auto* m = static_cast<const Maker*>(lua_touserdata(L, lua_upvalueindex(1)));
  int places = 0;
  while (places < 4 && m->from[places] != 0) ++places;
  lua_settop(L, 4);  // the list goes above every possible argument
  lua_createtable(L, 1 + places, 0);
  lua_pushinteger(L, m->mark);
  lua_rawseti(L, -2, 1);
  for (int k = 0; k < places; ++k) {
    int arg = m->from[k];
    if (arg == kOpaque)
      lua_pushinteger(L, 255);
    else if (lua_isnil(L, arg))
      continue;
    else
      lua_pushvalue(L, arg);
    lua_rawseti(L, -2, k + 2);
  }
  return 1;
}

// INTEGER, UNSIGNEDINTEGER, DWORD: plain numbers need no mark.
int pass_through(lua_State* L) {
  lua_settop(L, 1);
  return 1;
}

// COLOR_A/R/G/B: element E of the colour, 0 when the colour or the element is
// nothing or false (or the colour is not a list at all).
template <int E>
int channel(lua_State* L) {
  if (lua_type(L, 1) == LUA_TTABLE && lua_geti(L, 1, E) != LUA_TNIL && lua_toboolean(L, -1)) return 1;
  lua_pushinteger(L, 0);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"INTEGER", lua::guarded<pass_through>},
    {"UNSIGNEDINTEGER", lua::guarded<pass_through>},
    {"DWORD", lua::guarded<pass_through>},
    {"COLOR_A", lua::guarded<channel<2>>},
    {"COLOR_R", lua::guarded<channel<3>>},
    {"COLOR_G", lua::guarded<channel<4>>},
    {"COLOR_B", lua::guarded<channel<5>>},
    {nullptr, nullptr},
};

}  // namespace

void push_typed(lua_State* L, TypeMark mark, int idx) {
  idx = lua_absindex(L, idx);
  lua_createtable(L, 2, 0);
  lua_pushinteger(L, mark);
  lua_rawseti(L, -2, 1);
  if (!lua_isnoneornil(L, idx)) {
    lua_pushvalue(L, idx);
    lua_rawseti(L, -2, 2);
  }
}

void push_color(lua_State* L, lua_Number a, lua_Number r, lua_Number g, lua_Number b) {
  const lua_Number channels[] = {a, r, g, b};
  lua_createtable(L, 5, 0);
  lua_pushinteger(L, kMarkColor);
  lua_rawseti(L, -2, 1);
  for (int k = 0; k < 4; ++k) {
    lua::push_number(L, channels[k]);
    lua_rawseti(L, -2, k + 2);
  }
}

void open_typed_values(lua_State* L, int ns) {
  ns = lua_absindex(L, ns);
  for (const Maker& m : kMakers) {
    lua_pushlightuserdata(L, const_cast<Maker*>(&m));
    lua_pushcclosure(L, lua::guarded<make_typed>, 1);
    lua::set_field(L, ns, m.name);
  }
  lua::set_functions(L, ns, kFunctions);
  lua::set_integer(L, ns, "COLOR_MARK", kMarkColor);
  // Made once; every user shares the same two lists.
  push_color(L, 255, 255, 255, 255);
  lua::set_field(L, ns, "WHITECOLOR");
  push_color(L, 255, 0, 0, 0);
  lua::set_field(L, ns, "BLACKCOLOR");
}

}  // namespace zolk
