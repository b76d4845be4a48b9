#include "object/instance_view.h"

#include "core/protect.h"
#include "lua/args.h"
#include "lua/guard.h"

namespace zolk {
namespace {

// Upvalues shared by the read and write closures of one class's metatable.
enum Upvalue { kClass = 1, kDataKey, kFrameworkKey, kGraphicKey };

inline int uv(int i) { return lua_upvalueindex(i); }

// Looks the key at `key` up in the table at t (both absolute or upvalue indices); leaves the value and answers
// whether it is something. Non-tables answer nothing.
inline bool lookup(lua_State* L, int t, int key) {
  if (lua_type(L, t) != LUA_TTABLE) return false;
  t = lua_absindex(L, t);  // a relative t would move with the pushed key
  lua_pushvalue(L, key);
  if (lua_gettable(L, t) != LUA_TNIL) return true;
  lua_pop(L, 1);
  return false;
}

// The class lookup: a raw read of the class table first (methods mostly live
// there), then its fall-through chain only when it has one.
inline bool lookup_class(lua_State* L, int key) {
  int cls = uv(kClass);
  if (lua_type(L, cls) != LUA_TTABLE) return false;
  lua_pushvalue(L, key);
  if (lua_rawget(L, cls) != LUA_TNIL) return true;
  lua_pop(L, 1);
  if (!lua_getmetatable(L, cls)) return false;
  lua_pop(L, 1);
  return lookup(L, cls, key);
}

// As lookup, for refusal checks: something other than nothing or false.
inline bool holds(lua_State* L, int t, int key) {
  if (!lookup(L, t, key)) return false;
  bool held = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return held;
}

// Pushes the framework class of the graphic attached to the data at `data`.
int push_graphic_framework(lua_State* L, int data) {
  if (lua_type(L, data) != LUA_TTABLE) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_pushvalue(L, uv(kGraphicKey));
  if (lua_gettable(L, data) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_pushvalue(L, uv(kFrameworkKey));
  int t = lua_gettable(L, -2);
  lua_remove(L, -2);
  return t;
}

void store(lua_State* L, int data, int key, int value) {
  if (lua_type(L, data) != LUA_TTABLE || lua_isnil(L, key)) return;
  if (lua_type(L, key) == LUA_TNUMBER && lua_tonumber(L, key) != lua_tonumber(L, key)) return;
  lua_pushvalue(L, key);
  lua_pushvalue(L, value);
  if (lua_getmetatable(L, data)) {
    lua_pop(L, 1);
    lua_settable(L, data);  // the data's own write rule, if it has one
  } else {
    lua_rawset(L, data);
  }
}

// __index(view, key)
int read_view(lua_State* L) {
  if (lookup_class(L, 2)) return 1;
  lua_pushvalue(L, uv(kDataKey));
  lua_rawget(L, 1);
  int data = lua_gettop(L);
  if (lookup(L, data, 2)) return 1;
  lua_pushvalue(L, uv(kFrameworkKey));
  lua_rawget(L, 1);
  if (lookup(L, data + 1, 2)) return 1;
  push_graphic_framework(L, data);
  if (lookup(L, data + 2, 2)) return 1;
  lua_pushnil(L);
  return 1;
}

// __newindex(view, key, value)
int write_view(lua_State* L) {
  lua_settop(L, 3);
  lua_pushvalue(L, uv(kFrameworkKey));
  lua_rawget(L, 1);
  if (holds(L, 4, 2)) refuse_write(L, "", "1", 2, 3);
  lua_pushvalue(L, uv(kDataKey));
  lua_rawget(L, 1);  // 5
  push_graphic_framework(L, 5);
  if (holds(L, 6, 2)) refuse_write(L, "", "2", 2, 3);
  if (holds(L, uv(kClass), 2)) refuse_write(L, "", "3", 2, 3);
  store(L, 5, 2, 3);
  return 0;
}

int read_simple_view(lua_State* L) {
  if (lookup_class(L, 2)) return 1;
  lua_pushvalue(L, uv(kDataKey));
  lua_rawget(L, 1);
  if (lookup(L, lua_gettop(L), 2)) return 1;
  lua_pushnil(L);
  return 1;
}

int write_simple_view(lua_State* L) {
  lua_settop(L, 3);
  if (holds(L, uv(kClass), 2)) refuse_write(L, "ZOLK.SetClassToInstance - ", "", 2, 3);
  lua_pushvalue(L, uv(kDataKey));
  lua_rawget(L, 1);
  store(L, 4, 2, 3);
  return 0;
}

// Registry keys of the per-class metatable caches and of the no-class ones.
const char kCacheKey = 0;
const char kSimpleCacheKey = 0;
const char kNoClassKey = 0;
const char kSimpleNoClassKey = 0;
// Marks the metatables made here; its value is the interned "_originalData",
// so the data of a view is reached with raw reads only.
const char kViewMarkKey = 0;
// The class of the views of a metatable (absent for views without class).
const char kViewClassKey = 0;

// The class upvalue: a finished class is a read-only view, which reads exactly
// like the table it guards; hold that table so lookups skip the view's hop.
void push_class_for_lookup(lua_State* L, int cls) {
  if (!push_view_target(L, cls)) lua_pushvalue(L, cls);
}

void push_closure(lua_State* L, lua_CFunction f, int cls) {
  push_class_for_lookup(L, cls);
  lua_pushliteral(L, "_originalData");
  lua_pushliteral(L, "_frameworkClass");
  lua_pushliteral(L, "_graphic");
  lua_pushcclosure(L, f, 4);
}

// Pushes the metatable for views of the class at cls (nil for none).
void push_metatable(lua_State* L, int cls, bool simple) {
  cls = lua_absindex(L, cls);
  const void* cache_key = simple ? &kSimpleCacheKey : &kCacheKey;
  const void* none_key = simple ? &kSimpleNoClassKey : &kNoClassKey;
  bool keyable = !lua_isnil(L, cls) && !(lua_type(L, cls) == LUA_TNUMBER && lua_tonumber(L, cls) != lua_tonumber(L, cls));
  if (keyable) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, cache_key) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_createtable(L, 0, 32);
      lua_createtable(L, 0, 1);
      lua_pushliteral(L, "k");
      lua_setfield(L, -2, "__mode");
      lua_setmetatable(L, -2);
      lua_pushvalue(L, -1);
      lua_rawsetp(L, LUA_REGISTRYINDEX, cache_key);
    }
    lua_pushvalue(L, cls);
    if (lua_rawget(L, -2) == LUA_TTABLE) {
      lua_remove(L, -2);
      return;
    }
    lua_pop(L, 1);
  } else if (lua_rawgetp(L, LUA_REGISTRYINDEX, none_key) == LUA_TTABLE) {
    return;
  } else {
    lua_pop(L, 1);
  }
  lua_createtable(L, 0, 3);
  push_closure(L, simple ? lua::guarded<read_simple_view> : lua::guarded<read_view>, cls);
  lua_setfield(L, -2, "__index");
  push_closure(L, simple ? lua::guarded<write_simple_view> : lua::guarded<write_view>, cls);
  lua_setfield(L, -2, "__newindex");
  lua_pushstring(L, kLockedText);
  lua_setfield(L, -2, "__metatable");
  lua_pushliteral(L, "_originalData");
  lua_rawsetp(L, -2, &kViewMarkKey);
  lua_pushvalue(L, cls);
  lua_rawsetp(L, -2, &kViewClassKey);
  if (keyable) {
    lua_pushvalue(L, cls);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);  // into the cache
    lua_remove(L, -2);
  } else {
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, none_key);
  }
}

void push_view(lua_State* L, int data_idx, int class_idx, int framework_idx, bool simple) {
  data_idx = lua_absindex(L, data_idx);
  if (class_idx) class_idx = lua_absindex(L, class_idx);
  if (framework_idx) framework_idx = lua_absindex(L, framework_idx);
  bool has_fw = framework_idx && !lua_isnil(L, framework_idx);
  lua_createtable(L, 0, has_fw ? 2 : 1);
  lua_pushvalue(L, data_idx);
  lua_setfield(L, -2, "_originalData");
  if (has_fw) {
    lua_pushvalue(L, framework_idx);
    lua_setfield(L, -2, "_frameworkClass");
  }
  if (class_idx)
    push_metatable(L, class_idx, simple);
  else {
    lua_pushnil(L);
    push_metatable(L, -1, simple);
    lua_remove(L, -2);
  }
  lua_setmetatable(L, -2);
}

int SetClassToInstance(lua_State* L) {
  lua_settop(L, 2);
  push_simple_instance_view(L, 1, 2);
  return 1;
}

int _SetClassToInstance(lua_State* L) {
  lua_settop(L, 3);
  push_instance_view(L, 1, 2, 3);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"SetClassToInstance", lua::guarded<SetClassToInstance>},
    {"_SetClassToInstance", lua::guarded<_SetClassToInstance>},
    {nullptr, nullptr},
};

}  // namespace

void push_instance_view(lua_State* L, int data_idx, int class_idx, int framework_idx) {
  push_view(L, data_idx, class_idx, framework_idx, false);
}

void push_simple_instance_view(lua_State* L, int data_idx, int class_idx) {
  push_view(L, data_idx, class_idx, 0, true);
}

bool is_instance_view(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return false;
  lua_pushliteral(L, "__index");
  lua_rawget(L, -2);
  lua_CFunction f = lua_tocfunction(L, -1);
  lua_pop(L, 2);
  return f == lua::guarded<read_view> || f == lua::guarded<read_simple_view>;
}

bool push_view_data(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return false;
  idx = lua_absindex(L, idx);
  if (lua_rawgetp(L, -1, &kViewMarkKey) != LUA_TSTRING) {
    lua_pop(L, 2);
    return false;
  }
  lua_rawget(L, idx);
  lua_remove(L, -2);
  return true;
}

int push_view_member(lua_State* L, int view, int key) {
  int top = lua_gettop(L);
  if (view < 0 && view > LUA_REGISTRYINDEX) view = top + view + 1;
  if (key < 0 && key > LUA_REGISTRYINDEX) key = top + key + 1;
  if (lua_type(L, view) != LUA_TTABLE) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  // The class answers first; asking it directly saves the call of the view's
  // rule on the most frequent reads.
  if (lua_getmetatable(L, view) && lua_rawgetp(L, top + 1, &kViewMarkKey) == LUA_TSTRING &&
      lua_rawgetp(L, top + 1, &kViewClassKey) == LUA_TTABLE) {
    lua_pushvalue(L, key);
    int type = lua_gettable(L, top + 3);
    if (type != LUA_TNIL) {
      lua_copy(L, -1, top + 1);
      lua_settop(L, top + 1);
      return type;
    }
  }
  lua_settop(L, top);
  lua_pushvalue(L, key);
  return lua_gettable(L, view);
}

int push_instance_data(lua_State* L, int inst) {
  int top = lua_gettop(L);
  if (inst < 0 && inst > LUA_REGISTRYINDEX) inst = top + inst + 1;
  if (lua_type(L, inst) != LUA_TTABLE) {
    lua_pushnil(L);
    return kNoData;
  }
  if (!lua_getmetatable(L, inst)) {
    lua_pushvalue(L, inst);
    return kPlainData;
  }
  if (lua_rawgetp(L, top + 1, &kViewMarkKey) != LUA_TSTRING) {
    lua_settop(L, top);
    lua_pushvalue(L, inst);  // a table with rules of its own
    return kRuledData;
  }
  lua_rawget(L, inst);  // top + 2: the instance data
  lua_copy(L, top + 2, top + 1);
  lua_settop(L, top + 1);
  if (lua_type(L, top + 1) != LUA_TTABLE) return kNoData;
  if (!lua_getmetatable(L, top + 1)) return kPlainData;
  lua_settop(L, top + 1);
  return kRuledData;
}

int push_data_member(lua_State* L, int data, int kind, int key) {
  if (kind == kNoData) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  lua_pushvalue(L, key);
  return kind == kPlainData ? lua_rawget(L, data) : lua_gettable(L, data);
}

bool set_instance_member(lua_State* L, int inst, const char* key) {
  int top = lua_gettop(L);  // the value
  inst = lua_absindex(L, inst);
  int kind = push_instance_data(L, inst);  // top + 1
  if (kind == kNoData) {
    lua_settop(L, top - 1);
    return false;
  }
  lua_pushstring(L, key);
  lua_pushvalue(L, top);
  if (kind == kPlainData)
    lua_rawset(L, top + 1);
  else
    lua_settable(L, top + 1);
  lua_settop(L, top - 1);
  return true;
}

int push_instance_member(lua_State* L, int inst, int key) {
  int top = lua_gettop(L);
  if (key < 0 && key > LUA_REGISTRYINDEX) key = top + key + 1;
  int kind = push_instance_data(L, inst);  // top + 1
  int type = push_data_member(L, top + 1, kind, key);
  lua_copy(L, top + 2, top + 1);
  lua_settop(L, top + 1);
  return type;
}

void open_instance_view(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
