// GetGraphicInstance and the FOID-to-framework-class table.
#include "object/graphic_instance.h"

#include "core/constants.h"

#include "core/context.h"
#include "core/glue.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "object/engine_values.h"
#include "object/instance_view.h"

namespace zolk {
namespace {

using namespace engine;

// One rule of the lookup in class_of: an exact FOID, or 0 for whatever is_gui_foid accepts, with
// the namespace member that serves as framework class.
struct FoidClass {
  lua_Number foid;  // 0: any GUI type
  const char* member;
};

// Tested in this order; the first match names the class, Graphic otherwise.
const FoidClass kFoidClasses[] = {
    {kFoidGuiObject, "GUI"},   {kFoid3DObject, "Graphic"},  {kFoidButton, "Button"},   {kFoidView, "View"},
    {kFoidListBox, "ListBox"}, {kFoidScrollBar, "ScrollBar"}, {0, "GUI"},             {kFoid3DCamera, "Camera"},
    {kFoid3DLight, "Light"},   {kFoidTerrainObject, "Terrain"},
};

// Order decides: 65565 meets its own entry and gives Button before the general GUI rule is
// reached. A FOID that is not a number, even a text that reads as one, gives Graphic.
const char* class_of(lua_State* L, int foid) {
  if (lua_type(L, foid) != LUA_TNUMBER) return "Graphic";
  lua_Number f = lua_tonumber(L, foid);
  for (const FoidClass& c : kFoidClasses)
    if (c.foid ? f == c.foid : is_gui_foid(f)) return c.member;
  return "Graphic";
}

// Pushes the FOID the engine reports for the ids at a, b (nil when the glue
// table or its optional GetGraphicFOID is absent).
void ask_foid(lua_State* L, int a, int b) {
  if (!glue_push_optional(L, "GetGraphicFOID")) {
    lua_pushnil(L);
    return;
  }
  lua_pushvalue(L, a);
  lua_pushvalue(L, b);
  // Asks for exactly one result, so one value is pushed whether or not the function exists, and
  // the caller finds it at a fixed slot.
  lua_call(L, 2, 1);
}

// GetGraphicInstance(baseID, FOID_TypeID)
int GetGraphicInstance(lua_State* L) {
  lua_settop(L, 2);
  push_graphic_instance(L, 1, 2);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"GetGraphicInstance", lua::guarded<GetGraphicInstance>},
    {nullptr, nullptr},
};

}  // namespace

int push_graphic_instance(lua_State* L, int list, int foid) {
  lua::check_stack(L, 16);
  list = lua_absindex(L, list);
  // 0 means that no FOID was given and must stay 0, so only real indices are converted.
  if (foid) foid = lua_absindex(L, foid);
  int top = lua_gettop(L);
  if (lua_type(L, list) != LUA_TTABLE) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_rawgeti(L, list, 1);  // 1
  lua_rawgeti(L, list, 2);  // 2
  // Both numbers must be zero: (0, 5) passes this test and goes on to the FOID.
  bool zero = lua_type(L, top + 1) == LUA_TNUMBER && lua_tonumber(L, top + 1) == 0 &&
              lua_type(L, top + 2) == LUA_TNUMBER && lua_tonumber(L, top + 2) == 0;
  if (lua_isnil(L, top + 1) || zero) {
    lua_settop(L, top);
    lua_pushnil(L);
    return LUA_TNIL;
  }
  if (foid && lua::is_present(L, foid))
    lua_pushvalue(L, foid);
  else
    ask_foid(L, top + 1, top + 2);
  int f = top + 3;
  // Covers an engine that reports nothing as well as a missing GetGraphicFOID: without a FOID
  // there is no view.
  if (!lua::is_present(L, f)) {
    lua_settop(L, top);
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_createtable(L, 0, 1);  // 4: the instance data
  lua_pushliteral(L, "_baseID");
  lua_pushvalue(L, list);
  lua_rawset(L, -3);
  push_member(L, class_of(L, f));  // 5
  // The 0 stands for no class, so only the instance data and the framework class are behind this
  // view. It is not registered, and each call makes a new one.
  push_instance_view(L, top + 4, 0, top + 5);
  // The view takes the place of the first ID and the rest is dropped, leaving one value above the
  // caller's stack.
  lua_replace(L, top + 1);
  lua_settop(L, top + 1);
  return LUA_TTABLE;
}

// Plain functions are enough here, as nothing in GetGraphicInstance uses the registry context.
void open_graphic_instance(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
