// Object creation and lookup: CreateObject, CreateSpace, _CreateObject,
// FindInstanceByName, LoadScript, CreateGraphic and GetCurrentApplication.
#include "object/creation.h"

#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "object/dynamic_data.h"
#include "object/engine_values.h"
#include "object/graphic_instance.h"
#include "object/instance_registry.h"
#include "object/registry_context.h"

namespace zolk {
namespace {

// Pushes the script loader property set {"CScriptLoader", CScriptLoader =
// {"1", script}}.
void push_script_loader(lua_State* L, int script) {
  // Made absolute before anything is pushed, because each push below would shift a relative index.
  script = lua_absindex(L, script);
  lua_createtable(L, 1, 1);
  lua_pushliteral(L, "CScriptLoader");
  // The key is pushed twice: this copy becomes element 1 of the set, while the first stays below
  // the inner table as the key for the closing lua_rawset.
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, 1);
  lua_createtable(L, 2, 0);
  lua_pushliteral(L, "1");
  lua_rawseti(L, -2, 1);
  lua_pushvalue(L, script);
  lua_rawseti(L, -2, 2);
  lua_rawset(L, -3);
}

// The type is tested first because lua_rawlen also answers 0 for an empty table, which is not an
// empty text.
bool is_empty_text(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING && lua_rawlen(L, i) == 0; }

// _CreateObject(objectType, script, name, initData, callBackAfterCreation)
int CreateObjectOfType(lua_State* L) {
  // Fixes the five argument slots, missing ones as nil, so the packed base ID lands at 6 and its
  // numbers later at 7 and 8.
  lua_settop(L, 5);
  int ctx = context_upvalue();
  if (!glue_begin(L, "ZOLK.CreateObject", "CreateLogicObject", 2)) return 0;
  lua_pushvalue(L, 3);
  lua_pushliteral(L, "");
  lua_pushvalue(L, 1);
  lua::pack_top(L, glue_call(L, 3));  // 6: the base ID
  // Without a script no init data is queued: the instance is built here as a bare {base ID} table,
  // and push_logic_view wraps and registers it. initData and the callback are not used on this
  // path.
  if (!lua::is_present(L, 2) || is_empty_text(L, 2)) {
    lua_createtable(L, 0, 1);
    push_slot(L, ctx, kKeyBaseID);
    lua_pushvalue(L, 6);
    lua_rawset(L, -3);
    push_logic_view(L, ctx, -1, 1);
    return 1;
  }
  // Queued before the loader property is set, so CallConstructor finds the record even if it runs
  // while the script loads.
  push_init_data(L, ctx, 6, 1, 4, 5);
  if (glue_push_function(L, "ZOLK.CreateObject", "SetProperty")) {
    lua_rawgeti(L, 6, 1);
    lua_rawgeti(L, 6, 2);
    lua_pushinteger(L, static_cast<lua_Integer>(engine::kFoidScriptLoader));
    push_script_loader(L, 2);
    lua_pushboolean(L, 1);
    glue_call(L, 5);
    // Drops whatever the call returned, so that the two IDs pushed next are at 7 and 8.
    lua_settop(L, 6);
  }
  lua_rawgeti(L, 6, 1);
  lua_rawgeti(L, 6, 2);
  // Looks only for a registered logic instance. With the graphic fallback allowed, an object whose
  // script registered nothing could come back as a graphic view instead of reaching the log.
  if (push_instance(L, ctx, 7, 8, true, 0) == LUA_TNIL) {
    log(L, nullptr, "ZOLK.CreateObject - create this after loading script[%v]", 2);
    return 0;
  }
  return 1;
}

// CreateObject(script, globalName, initData, callBackFunctionAfterCreation)
int CreateObject(lua_State* L) {
  // Cut to four arguments first, so inserting the type at 1 moves script, name, init data and
  // callback to 2 to 5, the layout CreateObjectOfType expects. The direct call keeps this
  // closure's upvalue, so the context is still found.
  lua_settop(L, 4);
  lua_pushinteger(L, engine::kLogicObjectDefault);
  lua_insert(L, 1);
  return CreateObjectOfType(L);
}

int CreateSpace(lua_State* L) {
  lua_settop(L, 4);
  lua_pushinteger(L, engine::kLogicObjectSpace);
  lua_insert(L, 1);
  return CreateObjectOfType(L);
}

// FindInstanceByName(globalName)
int FindInstanceByName(lua_State* L) {
  lua_settop(L, 1);
  int ctx = context_upvalue();
  if (!glue_begin(L, "ZOLK.FindInstanceByName", "FindObject", 1)) return 0;
  lua_pushvalue(L, 1);
  lua::pack_top(L, glue_call(L, 1));  // 2
  // The list itself is passed as the ID, so push_instance takes both numbers from it and may
  // answer with a graphic view when no logic instance is registered.
  if (push_instance(L, ctx, 2, 2, false, 0) != LUA_TNIL) return 1;
  lua_rawgeti(L, 2, 1);
  // An empty list means the name was not found, and the nil just read is the result. A list with a
  // first number still gives the caller a plain table holding the base ID.
  if (lua_isnil(L, -1)) return 1;  // nothing
  push_bare_instance(L, ctx, 2);
  return 1;
}

// LoadScript(scriptPath, ignoreDownloadFail, reload)
int LoadScript(lua_State* L) {
  lua_settop(L, 3);
  if (!glue_begin(L, "ZOLK.LoadScript", "LoadScript", 1)) return 0;
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  // Hands on as many results as the glue call gives, without packing them.
  return glue_call(L, 3);
}

// CreateGraphic(FOID_TypeID, propData, ownerInstance)
int CreateGraphic(lua_State* L) {
  lua_settop(L, 3);
  if (!glue_begin(L, "ZOLK.CreateGraphic", "CreateGraphicObject", 1)) return 0;
  lua_pushliteral(L, "");
  lua_pushliteral(L, "");
  lua_pushinteger(L, 0);
  lua_pushinteger(L, 0);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua::pack_top(L, glue_call(L, 6));  // 4
  // The caller's type also picks the framework class; only when it is missing is the engine asked
  // for the FOID.
  push_graphic_instance(L, 4, 1);     // 5
  if (lua::is_present(L, 3)) {
    // The owner takes the graphic through its own GlueSetGraphic, called as a method with the
    // owner first. An owner without it is only logged, and the graphic is still returned.
    if (lua::get_field(L, 3, "GlueSetGraphic") != LUA_TNIL && lua::is_callable(L, -1)) {
      lua_pushvalue(L, 3);
      lua_pushvalue(L, 5);
      lua_call(L, 2, 0);
    } else {
      lua_pop(L, 1);
      log(L, "error", "ZOLK.CreateGraphic - ownerInstance must be a logic instance.");
    }
  }
  // Removes anything the owner branch left, so slot 5 is the one result.
  lua_settop(L, 5);
  return 1;
}

int GetCurrentApplication(lua_State* L) {
  lua_settop(L, 0);
  int ctx = context_upvalue();
  if (!glue_begin(L, "ZOLK.GetCurrentApplication", "GetCurrentApplication")) return 0;
  lua::pack_top(L, glue_call(L, 0));  // 1
  push_instance(L, ctx, 1, 1, false, 0);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"_CreateObject", lua::guarded<CreateObjectOfType>},
    {"CreateObject", lua::guarded<CreateObject>},
    {"CreateSpace", lua::guarded<CreateSpace>},
    {"FindInstanceByName", lua::guarded<FindInstanceByName>},
    {"LoadScript", lua::guarded<LoadScript>},
    {"CreateGraphic", lua::guarded<CreateGraphic>},
    {"GetCurrentApplication", lua::guarded<GetCurrentApplication>},
    {nullptr, nullptr},
};

}  // namespace

void open_creation(lua_State* L, int ns) {
  // The context becomes the one upvalue of each closure, where context_upvalue() finds it.
  push_registry_context(L);
  lua::set_closures(L, ns, kFunctions, 1);
}

}  // namespace zolk
