// GetMethod, CallHandler, CallConstructor and CallDestructor.
//
// CallHandler runs for every message, timer tick and event, so its path makes
// no garbage: the dotted name is walked in place (a name without points is
// used as it is; pieces are pushed only when there are points), and member
// names come interned from the registry context.
#include "object/dispatch.h"

#include <cstring>

#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "object/dynamic_data.h"
#include "object/engine_values.h"
#include "object/instance_registry.h"
#include "object/instance_view.h"
#include "object/registry_context.h"

namespace zolk {
namespace {

// Bounds the walk up a superclass chain, which a script could make circular.
constexpr int kMaxClassDepth = 256;

// Walks the pieces of the name at `name` from the value at `start`: each step
// looks the next piece up in the value reached so far. Pushes the value
// reached and answers true; pushes nothing and answers false when a piece
// gives nothing or false, a value reached cannot hold members, or the name
// has no pieces at all.
bool walk(lua_State* L, int start, int name) {
  if (lua_type(L, start) != LUA_TTABLE || lua_type(L, name) != LUA_TSTRING) return false;
  std::size_t len = 0;
  const char* s = lua_tolstring(L, name, &len);
  if (!std::memchr(s, '.', len)) {
    if (len == 0) return false;
    lua_pushvalue(L, name);
    lua_gettable(L, start);
    if (!lua_toboolean(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    return true;
  }
  lua_pushvalue(L, start);
  int steps = 0;
  for (std::size_t i = 0; i < len;) {
    if (s[i] == '.') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < len && s[j] != '.') ++j;
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pop(L, 1);
      return false;
    }
    lua_pushlstring(L, s + i, j - i);  // s stays valid: the name is on the stack
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (!lua_toboolean(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    ++steps;
    i = j;
  }
  if (steps == 0) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// The instance under the ids at id1, id2 and the function that the name at
// `name` reaches: leaves instance, class and function at top + 1 to top + 3
// and answers true; logs the miss and answers false, leaving the stack at
// `top`, otherwise. All indices absolute; top: the current top.
bool find_method(lua_State* L, int ctx, int top, int name, int id1, int id2) {
  int kind = push_registered_instance(L, ctx, id1, id2);  // top + 1, its data top + 2
  if (kind < 0) {
    log(L, nullptr, "ZOLK.GetMethod - %v,%v doesn't exist. It calls %v", id1, id2, name);
    return false;
  }
  push_slot(L, ctx, kKeyClass);
  push_data_member(L, top + 2, kind, top + 3);  // top + 4
  lua_copy(L, top + 4, top + 2);
  lua_settop(L, top + 2);
  if (!walk(L, top + 2, name) && !walk(L, top + 1, name)) lua_pushnil(L);
  if (!lua_isfunction(L, top + 3)) {
    lua_settop(L, top);
    log(L, nullptr, "ZOLK.GetMethod - %v,%v.%v doesn't exist or isn't a function.", id1, id2, name);
    return false;
  }
  return true;
}

// GetMethod(functionName, baseID1, baseID2)
int GetMethod(lua_State* L) {
  lua_settop(L, 3);
  if (!find_method(L, context_upvalue(), 3, 1, 2, 3)) return 0;  // 4 instance, 5 class, 6 function
  lua_pushvalue(L, 4);
  return 2;
}

// CallHandler(functionName, baseID1, baseID2, fromID1, fromID2, data)
int CallHandler(lua_State* L) {
  lua_settop(L, 6);
  int ctx = context_upvalue();
  if (!find_method(L, ctx, 6, 1, 2, 3)) {  // 7 instance, 8 class, 9 function
    log(L, nullptr, "ZOLK.CallHandler - can not find the function.");
    lua_pushinteger(L, engine::kResultNotFound);
    return 1;
  }
  push_slot(L, ctx, kKeyClassVersion);
  push_view_member(L, 7, 10);  // 11: read through the view, so the class chain answers
  bool v2 = lua_type(L, 11) == LUA_TNUMBER && lua_tonumber(L, 11) >= 2;
  lua_settop(L, 9);  // the function is the base of the call
  lua_pushvalue(L, 7);
  if (v2) {
    if (push_instance(L, ctx, 4, 5, false, 0) == LUA_TNIL) {  // 11: the sender
      lua_pop(L, 1);
      lua_createtable(L, 2, 0);
      lua_pushvalue(L, 4);
      lua_rawseti(L, -2, 1);
      lua_pushvalue(L, 5);
      lua_rawseti(L, -2, 2);
      push_bare_instance(L, ctx, -1);
      lua_remove(L, -2);
    }
    lua_pushvalue(L, 6);
    lua_call(L, 3, LUA_MULTRET);
  } else {
    lua_pushvalue(L, 4);
    lua_pushvalue(L, 5);
    lua_pushvalue(L, 6);
    lua_call(L, 4, LUA_MULTRET);
  }
  return lua_gettop(L) - 8;
}

// Pushes t[key slot] for tables, nil otherwise; honours fall-through.
int push_lookup(lua_State* L, int ctx, int t, RegistrySlot key) {
  push_slot(L, ctx, key);
  return lua::get_key(L, t);
}

// CallConstructor(baseID1, baseID2)
int CallConstructor(lua_State* L) {
  lua_settop(L, 2);
  lua::check_stack(L, 24);
  int ctx = context_upvalue();
  if (push_instance(L, ctx, 1, 2, true, 0) == LUA_TNIL) {  // 3
    log(L, nullptr, "ZOLK.CallConstructor - %v %v doesn't exist.", 1, 2);
    return 0;
  }
  push_slot(L, ctx, kKeyClass);
  push_instance_member(L, 3, -1);
  lua_remove(L, -2);  // 4: the class
  enum { kInst = 3, kClass, kCursor, kRecord, kView, kInit, kFirst };
  lua_settop(L, kInit);
  // Each distinct constructor once, most-derived first.
  lua_pushvalue(L, kClass);
  lua_replace(L, kCursor);
  for (int depth = 0; depth < kMaxClassDepth && lua_type(L, kCursor) == LUA_TTABLE; ++depth) {
    lua::check_stack(L, 3);
    push_lookup(L, ctx, kCursor, kKeyConstructor);
    bool keep = lua_isfunction(L, -1);
    for (int i = kFirst; keep && i < lua_gettop(L); ++i)
      if (lua_rawequal(L, i, -1)) keep = false;
    if (!keep) lua_pop(L, 1);
    push_lookup(L, ctx, kCursor, kKeySuperClass);
    lua_replace(L, kCursor);
  }
  int last = lua_gettop(L);

  pop_init_data(L, ctx, 1, 2);
  lua_replace(L, kRecord);
  if (lua_type(L, kRecord) == LUA_TTABLE) {
    lua_rawgeti(L, kRecord, 1);
  } else {
    lua_pushnil(L);
    lua_replace(L, kRecord);  // a record a script replaced by another value is none
    lua_pushnil(L);
  }
  push_logic_view(L, ctx, kInst, -1);
  lua_replace(L, kView);
  lua_pop(L, 1);
  if (lua_type(L, kRecord) == LUA_TTABLE) {
    lua_rawgeti(L, kRecord, 2);
    if (lua_isboolean(L, -1) && !lua_toboolean(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
    }
    lua_replace(L, kInit);
  }

  // The view is registered and the record taken before any content runs, so
  // a constructor that raises leaves the registry consistent.
  lua::check_stack(L, 4);
  for (int i = last; i >= kFirst; --i) {
    lua_pushvalue(L, i);
    lua_pushvalue(L, kView);
    lua_pushvalue(L, kInit);
    lua_call(L, 2, 0);
  }
  if (push_lookup(L, ctx, kClass, kKeyInitializer) != LUA_TNIL && lua_isfunction(L, -1)) {
    lua_pushvalue(L, kView);
    lua_pushvalue(L, kInit);
    lua_call(L, 2, 0);
  } else {
    lua_pop(L, 1);
  }
  if (lua_type(L, kRecord) == LUA_TTABLE) {
    lua_rawgeti(L, kRecord, 3);
    if (lua::is_callable(L, -1)) {
      log(L, nullptr, "ZOLK.CallConstructor - callback after creation.");
      lua_pushvalue(L, kView);
      lua_call(L, 1, 0);
    } else {
      lua_pop(L, 1);
    }
  }
  return 0;
}

// run_destructors(instance, class, ctx): most-derived first; a destructor
// shared by consecutive classes runs once.
int run_destructors(lua_State* L) {
  lua_settop(L, 3);
  lua::check_stack(L, 8);
  int ctx = 3;
  lua_pushnil(L);        // 4: the previous destructor
  lua_pushvalue(L, 2);   // 5: the cursor
  for (int depth = 0; depth < kMaxClassDepth && lua_type(L, 5) == LUA_TTABLE; ++depth) {
    push_lookup(L, ctx, 5, kKeyDestructor);  // 6
    if (lua_isfunction(L, 6)) {
      if (!lua_rawequal(L, 6, 4)) {
        lua_pushvalue(L, 6);
        lua_pushvalue(L, 1);
        lua_call(L, 1, 0);
      }
      lua_replace(L, 4);
    } else {
      lua_pop(L, 1);
    }
    push_lookup(L, ctx, 5, kKeySuperClass);
    lua_replace(L, 5);
  }
  return 0;
}

// CallDestructor(baseID1, baseID2)
int CallDestructor(lua_State* L) {
  lua_settop(L, 2);
  int ctx = context_upvalue();
  if (push_instance(L, ctx, 1, 2, true, 0) == LUA_TNIL) {  // 3
    log(L, nullptr, "ZOLK.CallDestructor - %v %v doesn't exist.", 1, 2);
    return 0;
  }
  lua_pushcfunction(L, lua::guarded<run_destructors>);
  lua_pushvalue(L, 3);
  push_slot(L, ctx, kKeyClass);
  push_instance_member(L, 3, -1);
  lua_remove(L, -2);
  lua_pushvalue(L, ctx);
  // A destructor that raises still ends in the deletion: the engine destroys
  // the object whatever its script does, so the registry must let it go. The
  // error then goes on to the engine unchanged.
  int status = lua_pcall(L, 3, 0, 0);
  delete_instance(L, ctx, 1, 2);
  if (status != LUA_OK) lua_error(L);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"GetMethod", lua::guarded<GetMethod>},
    {"CallHandler", lua::guarded<CallHandler>},
    {"CallConstructor", lua::guarded<CallConstructor>},
    {"CallDestructor", lua::guarded<CallDestructor>},
    {nullptr, nullptr},
};

}  // namespace

void open_dispatch(lua_State* L, int ns) {
  push_registry_context(L);
  lua::set_closures(L, ns, kFunctions, 1);
}

}  // namespace zolk
