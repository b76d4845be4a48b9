// GlueSetProperty: property sets go to the object's own base ID, except the
// manager and effect kinds of a logic object with an attached graphic, which
// belong to that graphic.
#include "classes/base.h"
#include "classes/glue_method.h"
#include "core/context.h"
#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"

namespace zolk {
namespace {

// Its log texts name it "ZOLK.Base.SetProperty".
constexpr const char kQName[] = "ZOLK.Base.SetProperty";

// The kinds a logic instance hands on to its graphic.
constexpr const char* kGraphicKinds[] = {
    "FOID_ENVMAP_MANAGER", "FOID_SHADOWMAP_MANAGER", "FOID_POST_EFFECTOR", "FOID_RENDER_CUBEMAP",
    "FOID_PROJECTION_SHADOW",
};

bool is_graphic_kind(lua_State* L, int foid) {
  if (lua_type(L, foid) != LUA_TNUMBER) return false;
  for (const char* name : kGraphicKinds) {
    push_member(L, name);
    bool same = lua_rawequal(L, -1, foid);
    lua_pop(L, 1);
    if (same) return true;
  }
  return false;
}

// GlueSetProperty(instance, FOID_TypeID, propData, create)
int GlueSetProperty(lua_State* L) {
  lua_settop(L, 4);
  if (!push_glue_table(L)) {
    log(L, nullptr, "[TEST] %s", kQName);
    return 0;
  }
  int glue = lua_gettop(L);
  if (!push_base_id(L, 1)) {
    log_nil(L, kQName, "instance");
    return 0;
  }
  int id = glue + 1;
  if (gm::answers_true(L, 1, "GlueIsLogicObject")) {
    lua::get_field(L, 1, "_graphic");
    if (lua_toboolean(L, -1) && is_graphic_kind(L, 2) && push_base_id(L, -1)) {
      lua_replace(L, id + 1);
      lua_replace(L, id);
    }
    lua_settop(L, id + 1);
  }
  lua_pushliteral(L, "SetProperty");
  if (!glue_fetch(L, glue, -1, kQName)) return 0;
  lua_pushvalue(L, id);
  lua_pushvalue(L, id + 1);
  lua_pushvalue(L, 2);
  if (lua_toboolean(L, 3))
    lua_pushvalue(L, 3);
  else
    lua_createtable(L, 0, 0);
  lua_pushvalue(L, 4);
  glue_call(L, 5);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"GlueSetProperty", lua::guarded<GlueSetProperty>},
    {nullptr, nullptr},
};

}  // namespace

void open_base_property(lua_State* L, int cls) { lua::set_functions(L, cls, kFunctions); }

}  // namespace zolk
