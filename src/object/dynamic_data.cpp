// _ZolKDynamicData: the registry maps, the queue of init data and the stack of
// script paths, in the global table ZOLK_DYNAMIC_DATA.
#include "object/dynamic_data.h"

#include "core/log.h"
#include "core/protect.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "object/registry_context.h"

namespace zolk {
namespace {

// Ties a field name scripts see to the context slot C++ reads; define_dynamic_data puts the same
// table in both.
struct MapSlot {
  const char* name;
  RegistrySlot slot;
};

const MapSlot kMaps[] = {
    {"INSTANCEMAP", kInstanceMap},
    {"DELETEDMAP", kDeletedMap},
    {"INITDATAMAP", kInitDataMap},
    {"PATHSTACK", kPathStack},
};

// PushPath(realPath, scriptName)
int PushPath(lua_State* L) {
  lua_settop(L, 2);
  // Without a table in the slot the path is dropped silently; otherwise the path stack is now at
  // index 3.
  if (push_slot(L, context_upvalue(), kPathStack) != LUA_TTABLE) return 0;
  lua_createtable(L, 2, 0);
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, 1);
  lua_pushvalue(L, 2);
  lua_rawseti(L, -2, 2);
  // The raw length is the depth of the stack: with two records the new one goes to index 3, and
  // PopPath and GetCurrentPath read that same length to find the top.
  lua_rawseti(L, 3, static_cast<lua_Integer>(lua_rawlen(L, 3)) + 1);
  return 0;
}

int PopPath(lua_State* L) {
  lua_settop(L, 0);
  lua_Unsigned n = 0;
  // The depth stays 0 when the slot holds no table, so a missing stack and an empty one both end
  // in the log below.
  if (push_slot(L, context_upvalue(), kPathStack) == LUA_TTABLE) n = lua_rawlen(L, 1);
  if (n == 0) {
    log(L, nullptr, "stack of path is broken.");
    return 0;
  }
  // Writing nil at the last index shortens the list by one, so the record below becomes the
  // current path.
  lua_pushnil(L);
  lua_rawseti(L, 1, static_cast<lua_Integer>(n));
  return 0;
}

int GetCurrentPath(lua_State* L) {
  lua_settop(L, 0);
  lua_Unsigned n = 0;
  if (push_slot(L, context_upvalue(), kPathStack) == LUA_TTABLE) n = lua_rawlen(L, 1);
  // Answers two values on each path: empty texts for an empty stack, nils for a damaged record,
  // otherwise the real path and script name as PushPath stored them.
  if (n == 0) {
    lua_pushliteral(L, "");
    lua_pushliteral(L, "");
    return 2;
  }
  if (lua_rawgeti(L, 1, static_cast<lua_Integer>(n)) != LUA_TTABLE) {
    // A record a script replaced by something else names no path.
    lua_pushnil(L);
    lua_pushnil(L);
    return 2;
  }
  lua_rawgeti(L, 2, 1);
  lua_rawgeti(L, 2, 2);
  return 2;
}

// PushInitData(baseID, objectType, initData, callBackAfterCreation)
int PushInitData(lua_State* L) {
  lua_settop(L, 4);
  push_init_data(L, context_upvalue(), 1, 2, 3, 4);
  return 0;
}

// PopInitData(baseID1, baseID2)
int PopInitData(lua_State* L) {
  lua_settop(L, 2);
  // Tested here only for the log: pop_init_data answers nil for such IDs without a message.
  if (lua::is_absent(L, 1) || lua::is_absent(L, 2)) {
    log(L, nullptr, "ZOLK_DYNAMIC_DATA.PopInitData - baseID is nil");
    return 0;
  }
  pop_init_data(L, context_upvalue(), 1, 2);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"PushPath", lua::guarded<PushPath>},
    {"PopPath", lua::guarded<PopPath>},
    {"GetCurrentPath", lua::guarded<GetCurrentPath>},
    {"PushInitData", lua::guarded<PushInitData>},
    {"PopInitData", lua::guarded<PopInitData>},
    {nullptr, nullptr},
};

}  // namespace

// Needed before raw map access because Lua keeps the text "7" and the number 7 as different keys.
// The slot at idx is overwritten, so callers that must keep the original pass a copy.
bool normalize_id(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  if (lua_type(L, idx) != LUA_TNUMBER) {
    if (!lua::push_number_of(L, idx)) return false;
    lua_replace(L, idx);
  }
  return lua::is_key(L, idx);
}

void push_init_data(lua_State* L, int ctx, int base_id, int object_type, int init_data, int callback) {
  lua::check_stack(L, 16);
  ctx = lua_absindex(L, ctx);
  base_id = lua_absindex(L, base_id);
  // All indices are made absolute before the first push, as they are read again after the stack
  // has grown.
  const int values[3] = {lua_absindex(L, object_type), lua_absindex(L, init_data), lua_absindex(L, callback)};
  int top = lua_gettop(L);
  bool ids = false;
  if (lua::is_table(L, base_id)) {
    lua_rawgeti(L, base_id, 1);
    lua_rawgeti(L, base_id, 2);
    // Works on the copies just read, so the caller's base-ID list keeps its values even when they
    // are texts.
    ids = normalize_id(L, top + 1) && normalize_id(L, top + 2);
  }
  if (!ids) {
    lua_settop(L, top);
    log(L, nullptr, "ZOLK_DYNAMIC_DATA.PushInitData - baseID is nil");
    return;
  }
  int id1 = top + 1, id2 = top + 2;
  if (push_slot(L, ctx, kInitDataMap) != LUA_TTABLE) {  // 3
    lua_settop(L, top);
    return;
  }
  lua_pushvalue(L, id1);
  // The map has two levels, first ID then second: the record for (12, 3) is at map[12][3]. The
  // inner map is made on first use.
  if (lua_rawget(L, top + 3) != LUA_TTABLE) {  // 4
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, id1);
    // A second reference is stored, so the new inner map itself stays at top + 4 for the write
    // below.
    lua_pushvalue(L, -2);
    lua_rawset(L, top + 3);
  }
  lua_pushvalue(L, id2);
  // Any of the three values may be nil, so readers must fetch them by index 1 to 3 and not rely on
  // the length.
  lua_createtable(L, 3, 0);
  for (int i = 0; i < 3; ++i) {
    lua_pushvalue(L, values[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_rawset(L, top + 4);
  lua_settop(L, top);
}

int pop_init_data(lua_State* L, int ctx, int id1, int id2) {
  lua::check_stack(L, 16);
  ctx = lua_absindex(L, ctx);
  id1 = lua_absindex(L, id1);
  id2 = lua_absindex(L, id2);
  int top = lua_gettop(L);
  // Copies, because normalize_id converts in place and the caller's slots must stay as they were.
  lua_pushvalue(L, id1);
  lua_pushvalue(L, id2);
  int k1 = top + 1, k2 = top + 2;
  if (!normalize_id(L, k1) || !normalize_id(L, k2) || push_slot(L, ctx, kInitDataMap) != LUA_TTABLE) {
    lua_settop(L, top);
    lua_pushnil(L);
    return LUA_TNIL;
  }
  int map = top + 3;
  lua_pushvalue(L, k1);
  if (lua_rawget(L, map) != LUA_TTABLE) {
    lua_settop(L, top);
    lua_pushnil(L);
    return LUA_TNIL;
  }
  int inner = top + 4;
  lua_pushvalue(L, k2);
  int type = lua_rawget(L, inner);  // the record, top + 5
  // The record is taken out, so a second pop for the same IDs gives nil and init data reaches one
  // construction only.
  if (type != LUA_TNIL) {
    lua_pushvalue(L, k2);
    lua_pushnil(L);
    lua_rawset(L, inner);  // the inner map stays, empty or not
  }
  // Moves the record over the first copied ID and drops the rest, so exactly one value is added on
  // this path as on the failing ones.
  lua_replace(L, top + 1);
  lua_settop(L, top + 1);
  return type;
}

void define_dynamic_data(lua_State* L) {
  int ctx = push_registry_context(L);
  int dd = lua::new_table(L, 0, 16);
  for (const MapSlot& m : kMaps) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    // The context and the ZOLK_DYNAMIC_DATA field share one table, so entries written by a script
    // and by C++ are seen by both sides.
    lua_rawseti(L, ctx, m.slot);
    lua::set_field(L, dd, m.name);
  }
  lua_pushvalue(L, ctx);
  lua::set_closures(L, dd, kFunctions, 1);
  lua_pushinteger(L, 0);
  lua_setglobal(L, "GLOBALDATA");
  // Comes after the maps and functions are in place, since they are set on the table behind the
  // view.
  push_readonly_view(L, dd);
  lua_setglobal(L, "ZOLK_DYNAMIC_DATA");
  // The context was the first push, so cutting below it restores the caller's stack.
  lua_settop(L, ctx - 1);
}

}  // namespace zolk
