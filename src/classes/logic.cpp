// Classes Logic and Space: attaching a graphic, the logic tree kept by the
// engine, the main window, and a space's block grid and octree.
#include "classes/glue_method.h"
#include "classes/logic_classes.h"
#include "core/glue.h"
#include "core/log.h"
#include "core/log_trace.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "object/instance_registry.h"
#include "object/instance_view.h"

namespace zolk {
namespace {

// GlueIsLogicObject(instance): true; needs no glue table and never logs.
int GlueIsLogicObject(lua_State* L) {
  lua_pushboolean(L, 1);
  return 1;
}

// GlueSetGraphic(instance, graphicInstance, useOldOne): hands the attachment
// to the engine and records the graphic as the instance's `_graphic`, which
// the instance view then consults for graphic operations.
int GlueSetGraphic(lua_State* L) {
  constexpr const char* q = "ZOLK.Logic.GlueSetGraphic";
  lua_settop(L, 3);
  if (!push_glue_table(L)) {
    log(L, nullptr, "[TEST] %s", q);
    return 0;
  }
  int glue = lua_gettop(L);  // 4
  if (!push_base_id(L, 1) || !push_base_id(L, 2)) {  // 5, 6 / 7, 8
    log_nil(L, q, "instance");
    return 0;
  }
  // GlueIsGraphicObject belongs to the graphic's class: without it nothing
  // counts as a graphic.
  if (!gm::answers_true(L, 2, "GlueIsGraphicObject")) {
    log(L, "error", "%s - graphicInstance is not a graphic object.", q);
    return 0;
  }
  lua_pushliteral(L, "SetGraphicObject");
  if (!glue_fetch(L, glue, -1, q)) return 0;
  for (int i = glue + 1; i <= glue + 4; ++i) lua_pushvalue(L, i);
  lua_pushvalue(L, 3);
  lua_call(L, 5, 0);
  // Recorded whatever the engine answered.
  lua_pushvalue(L, 2);
  set_instance_member(L, 1, "_graphic");
  return 0;
}

// GlueAddChild(instance, childInstance): a logic child (tested first) goes to
// AddLogicChild, a graphic child to AddGraphicChild.
int GlueAddChild(lua_State* L) {
  constexpr const char* q = "ZOLK.Logic.GlueAddChild";
  lua_settop(L, 2);
  if (!push_glue_table(L)) {
    log(L, nullptr, "[TEST] %s", q);
    return 0;
  }
  int glue = lua_gettop(L);  // 3
  if (!push_base_id(L, 1) || !push_base_id(L, 2)) {  // 4, 5 / 6, 7
    log_joined_traceback(L, "error", "%s - instance is nil.", q);
    return 0;
  }
  if (gm::answers_true(L, 2, "GlueIsLogicObject")) {
    lua::get_field(L, 2, "_graphic");
    bool has_graphic = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!has_graphic) log(L, nullptr, "%s - no child graphic : ", q);
    lua_pushliteral(L, "AddLogicChild");
  } else if (gm::answers_true(L, 2, "GlueIsGraphicObject")) {
    lua_pushliteral(L, "AddGraphicChild");
  } else {
    log(L, "error", "%s - childInstance is not logic or graphic.", q);
    return 0;
  }
  if (!glue_fetch(L, glue, -1, q)) return 0;
  for (int i = glue + 1; i <= glue + 4; ++i) lua_pushvalue(L, i);
  lua_call(L, 4, 0);
  return 0;
}

// The parent's script instance from the registry: no graphic view is made
// for a parent without one.
int parent_instance(lua_State* L, int first, int count) {
  if (count == 0 || lua_isnil(L, first)) {
    lua_pushnil(L);
    return 1;
  }
  if (count == 1) lua_pushnil(L);
  get_instance(L, first, first + 1, true);
  return 1;
}

using namespace gm;

constexpr GlueMethod kLogicMethods[] = {
    method("GlueGetParent", "GetLogicParent", {id()}).returns_via(parent_instance).fails_with(kNil),
    method("GlueAddToMainWindow", "AddToMainWindow", {id()}),
};

constexpr GlueMethod kSpaceMethods[] = {
    method("GlueSetBlockSize", "SetClientBlockSize", {id(), args(2, 5)}),
    method("GlueSetOctreeSize", "SetClientOctreeSize", {id(), args(2, 5)}),
};

const luaL_Reg kLogicFunctions[] = {
    {"GlueIsLogicObject", lua::guarded<GlueIsLogicObject>},
    {"GlueSetGraphic", lua::guarded<GlueSetGraphic>},
    {"GlueAddChild", lua::guarded<GlueAddChild>},
    {nullptr, nullptr},
};

}  // namespace

void fill_logic(lua_State* L, int cls) {
  lua::set_functions(L, cls, kLogicFunctions);
  gm::add_methods(L, cls, "Logic", kLogicMethods);
}

void fill_space(lua_State* L, int cls) { gm::add_methods(L, cls, "Space", kSpaceMethods); }

}  // namespace zolk
