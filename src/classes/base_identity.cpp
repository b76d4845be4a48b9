// Identity and neighbours of Base: GlueIsSame, GlueGetStringID, GlueIsDeleted
// and GlueGetObjectsAround.
#include "classes/base.h"
#include "classes/glue_method.h"
#include "core/context.h"
#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "lua/text.h"

namespace zolk {
namespace {

// GlueIsSame(instance, targetInstance): both base IDs equal, number by number.
// False also when a check fails and in test mode.
int GlueIsSame(lua_State* L) {
  constexpr const char* q = "ZOLK.Base.GlueIsSame";
  lua_settop(L, 2);
  if (!glue_present(L)) {
    log(L, nullptr, "[TEST] %s", q);
    lua_pushboolean(L, 0);
    return 1;
  }
  if (!push_base_id(L, 1) || !push_base_id(L, 2)) {
    log(L, "error", "%s - instance or targetInstance data is nil.", q);
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, lua_rawequal(L, 3, 5) && lua_rawequal(L, 4, 6));
  return 1;
}

// GlueGetStringID(instance, delimiter): "<id1><delimiter><id2>" in the
// number-to-text form; the delimiter defaults to DEFAULT_DELIMITER.
int GlueGetStringID(lua_State* L) {
  constexpr const char* q = "ZOLK.Base.GlueGetStringID";
  lua_settop(L, 2);
  if (!glue_present(L)) {
    log(L, nullptr, "[TEST] %s", q);
    lua_pushnil(L);
    return 1;
  }
  if (!push_base_id(L, 1)) {
    log_nil(L, q, "instance");
    lua_pushnil(L);
    return 1;
  }
  lua::push_text(L, 3);
  if (lua::is_present(L, 2)) {
    lua::push_text(L, 2);
  } else {
    push_member(L, "DEFAULT_DELIMITER");
    if (!lua::is_text(L, -1)) {
      lua_pop(L, 1);
      lua_pushliteral(L, " ");
    }
  }
  lua::push_text(L, 4);
  lua_concat(L, 3);
  return 1;
}

// GlueIsDeleted(instance): the deleted mark; needs no glue table, never logs.
int GlueIsDeleted(lua_State* L) {
  lua_settop(L, 1);
  lua::get_field(L, 1, "__ZOLK_DELETED__");
  return 1;
}

// The engine answers the neighbours as one text of numbers, two per object.
// Each pair is resolved with GetInstance; pairs that resolve to nothing are
// logged and left out, a last piece without a partner is ignored.
int objects_around(lua_State* L, int first, int count) {
  if (count == 0) {
    lua_pushnil(L);
    first = lua_gettop(L);
  }
  int list = lua::new_table(L);
  if (push_member(L, "SplitBySeparator") == LUA_TNIL || !lua::is_callable(L, -1)) {
    lua_settop(L, list);
    return 1;
  }
  lua_pushvalue(L, first);
  lua_call(L, 1, 1);
  int pieces = lua_gettop(L);
  if (!lua::is_table(L, pieces)) {
    lua_settop(L, list);
    return 1;
  }
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, pieces));
  lua_Integer found = 0;
  for (lua_Integer i = 1; i + 1 <= n; i += 2) {
    lua_rawgeti(L, pieces, i);      // pieces + 1
    lua_rawgeti(L, pieces, i + 1);  // pieces + 2
    push_member(L, "GetInstance");
    lua_pushvalue(L, pieces + 1);
    lua_pushvalue(L, pieces + 2);
    if (lua::is_callable(L, pieces + 3)) {
      lua_call(L, 2, 1);
    } else {
      lua_settop(L, pieces + 2);
      lua_pushnil(L);
    }
    if (!lua_isnil(L, -1)) {
      lua_rawseti(L, list, ++found);
    } else {
      log(L, nullptr, "ZOLK.Base.GlueGetObjectsAround - [%v][%v] is not found.", pieces + 1, pieces + 2);
    }
    lua_settop(L, pieces);
  }
  lua_settop(L, list);
  return 1;
}

using namespace gm;

constexpr GlueMethod kMethods[] = {
    method("GlueGetObjectsAround", "GetObjectsAround", {id(), xyz(2), xyz(3)})
        .needs(2, 3)
        .returns_via(objects_around)
        .fails_with(kNil),
};

const luaL_Reg kFunctions[] = {
    {"GlueIsSame", lua::guarded<GlueIsSame>},
    {"GlueGetStringID", lua::guarded<GlueGetStringID>},
    {"GlueIsDeleted", lua::guarded<GlueIsDeleted>},
    {nullptr, nullptr},
};

}  // namespace

void open_base_identity(lua_State* L, int cls) {
  lua::set_functions(L, cls, kFunctions);
  gm::add_methods(L, cls, "Base", kMethods);
}

}  // namespace zolk
