// The recorder's engine-like answers: base IDs for created objects, lookups
// by name and FOID, the script loader, deletion and script loading, each
// entering the framework as the engine does.
#include <cstring>

#include "core/context.h"
#include "host/recorder_parts.h"
#include "lua/args.h"
#include "lua/text.h"
#include "object/engine_values.h"
#include "object/instance_registry.h"

namespace zolk::host::recorder {
namespace {

// Calls <table>.<fn> (table "ZOLK" or "ZOLK_DYNAMIC_DATA") with the nargs
// values on top, which are popped, as the engine enters the framework: the
// entry is recorded and its error caught into rec.errors. Answers whether it
// ran without error; its results are dropped.
bool enter(lua_State* L, int rec, const char* table, const char* fn, int nargs) {
  rec = lua_absindex(L, rec);
  int first = lua_gettop(L) - nargs + 1;
  lua_pushstring(L, fn);
  push_record(L, -1, first, nargs);
  lua_remove(L, -2);
  push_table_field(L, rec, kEntries);
  lua_insert(L, -2);
  append(L, -2);
  lua_pop(L, 1);

  lua_getglobal(L, table);
  lua::get_field(L, -1, fn);
  lua_remove(L, -2);
  lua_insert(L, first);
  if (lua_pcall(L, nargs, 0, 0) == LUA_OK) return true;
  keep_error(L, rec);
  return false;
}

// Pushes the file stem of the path at i ("scripts/menu.lua" -> "menu").
void push_stem(lua_State* L, int i) {
  std::size_t len = 0;
  const char* s = lua_type(L, i) == LUA_TSTRING ? lua_tolstring(L, i, &len) : "";
  std::size_t start = 0, end = len;
  for (std::size_t k = 0; k < len; ++k)
    if (s[k] == '/' || s[k] == '\\') start = k + 1;
  for (std::size_t k = len; k > start; --k)
    if (s[k - 1] == '.') {
      end = k - 1;
      break;
    }
  lua_pushlstring(L, s + start, end - start);
}

// Runs the script of the path at `path` once: pushes its class name and
// answers true, or keeps the error and answers false (pushing nothing). With
// `again` set a loaded script runs anew.
bool run_script(lua_State* L, int rec, int engine, int path, bool again) {
  rec = lua_absindex(L, rec);
  engine = lua_absindex(L, engine);
  path = lua_absindex(L, path);
  int loaded = push_table_field(L, engine, "loaded");
  lua_pushvalue(L, path);
  if (!again && lua_rawget(L, loaded) == LUA_TSTRING) {
    lua_remove(L, loaded);
    return true;
  }
  lua_settop(L, loaded);
  int status;
  push_table_field(L, rec, kScripts);
  lua_pushvalue(L, path);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (lua_isfunction(L, -1)) {
    status = LUA_OK;
  } else if (lua_type(L, -1) == LUA_TSTRING) {
    std::size_t len = 0;
    const char* src = lua_tolstring(L, -1, &len);
    lua::push_format(L, "=%v", path);
    status = luaL_loadbuffer(L, src, len, lua_tostring(L, -1));
    lua_remove(L, -2);
    lua_remove(L, -2);
  } else if (lua_type(L, path) == LUA_TSTRING) {
    lua_pop(L, 1);
    status = luaL_loadfile(L, lua_tostring(L, path));
  } else {
    lua_pop(L, 1);
    lua::push_format(L, "zolk.recorder: no script %v", path);
    status = LUA_ERRFILE;
  }
  if (status == LUA_OK) status = lua_pcall(L, 0, 1, 0);
  if (status != LUA_OK) {
    keep_error(L, rec);
    lua_settop(L, loaded - 1);
    return false;
  }
  if (lua_type(L, -1) != LUA_TSTRING) {
    lua_pop(L, 1);
    push_stem(L, path);
  }
  lua_pushvalue(L, path);
  lua_pushvalue(L, -2);
  lua_rawset(L, loaded);
  lua_remove(L, loaded);
  return true;
}

}  // namespace

void load_into(lua_State* L, int rec, int engine, int id1, int id2, int path) {
  rec = lua_absindex(L, rec);
  engine = lua_absindex(L, engine);
  id1 = lua_absindex(L, id1);
  id2 = lua_absindex(L, id2);
  path = lua_absindex(L, path);
  int top = lua_gettop(L);
  lua_pushvalue(L, path);
  push_stem(L, path);
  enter(L, rec, "ZOLK_DYNAMIC_DATA", "PushPath", 2);
  if (run_script(L, rec, engine, path, false)) {
    int cls = lua_gettop(L);
    // An unregistered class goes as nothing.
    if (push_member(L, "CLASSMAP") == LUA_TTABLE) {
      lua_pushvalue(L, cls);
      if (lua_gettable(L, -2) == LUA_TNIL) {
        lua_pushnil(L);
        lua_replace(L, cls);
      }
    }
    lua_settop(L, cls);
    lua_pushvalue(L, id1);
    lua_pushvalue(L, id2);
    enter(L, rec, "ZOLK", "NewInstance", 3);
    lua_pushvalue(L, id1);
    lua_pushvalue(L, id2);
    enter(L, rec, "ZOLK", "CallConstructor", 2);
  }
  enter(L, rec, "ZOLK_DYNAMIC_DATA", "PopPath", 0);
  lua_settop(L, top);
}

namespace {

// Pushes the engine state of the recorder.
int push_engine(lua_State* L, int rec) { return push_table_field(L, rec, kEngine); }

// Makes an object {kind, foid} under the next id1 and registers its name;
// pushes id1 and 1.
int new_object(lua_State* L, int engine, const char* kind, int foid, int name) {
  lua_getfield(L, engine, "next");
  lua_Integer id1 = lua_tointeger(L, -1);
  lua_pop(L, 1);
  lua_pushinteger(L, id1 + 1);
  lua_setfield(L, engine, "next");
  int objects = push_table_field(L, engine, "objects");
  lua_createtable(L, 0, 2);
  lua_pushstring(L, kind);
  lua_setfield(L, -2, "kind");
  if (foid) {
    lua_pushvalue(L, foid);
    lua_setfield(L, -2, "foid");
  }
  lua_rawseti(L, objects, id1);
  lua_pop(L, 1);
  if (name && lua_type(L, name) == LUA_TSTRING && lua_rawlen(L, name) > 0) {
    push_table_field(L, engine, "names");
    lua_pushvalue(L, name);
    lua_pushinteger(L, id1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  lua_pushinteger(L, id1);
  lua_pushinteger(L, 1);
  return 2;
}

// Pushes objects[id1] when id1, id2 name a live object (nil otherwise).
int push_object(lua_State* L, int engine, int id1, int id2) {
  if (lua_type(L, id2) != LUA_TNUMBER || lua_tonumber(L, id2) != 1 || lua_type(L, id1) != LUA_TNUMBER) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  push_table_field(L, engine, "objects");
  lua_pushvalue(L, id1);
  int t = lua_rawget(L, -2);
  lua_remove(L, -2);
  return t;
}

// CreateLogicObject(name, "", type)
int answer_create_logic(lua_State* L, int rec) {
  lua_settop(L, 3);
  return new_object(L, push_engine(L, rec), "logic", 0, 1);
}

// CreateGraphicObject("", "", 0, 0, FOID, set)
int answer_create_graphic(lua_State* L, int rec) {
  lua_settop(L, 6);
  return new_object(L, push_engine(L, rec), "graphic", 5, 0);
}

// GetGraphicFOID(id1, id2)
int answer_graphic_foid(lua_State* L, int rec) {
  lua_settop(L, 2);
  int engine = push_engine(L, rec);
  if (push_object(L, engine, 1, 2) != LUA_TTABLE) return 0;
  return lua_getfield(L, -1, "foid") == LUA_TNIL ? 0 : 1;
}

// FindObject(name)
int answer_find_object(lua_State* L, int rec) {
  lua_settop(L, 1);
  int engine = push_engine(L, rec);
  if (!lua::is_key(L, 1)) return 0;
  push_table_field(L, engine, "names");
  lua_pushvalue(L, 1);
  if (lua_rawget(L, -2) == LUA_TNIL) return 0;
  lua_pushinteger(L, 1);
  return 2;
}

int answer_application(lua_State* L, int) {
  lua_pushinteger(L, 1);
  lua_pushinteger(L, 1);
  return 2;
}

// SetProperty(id1, id2, FOID, set, create): the script loader set loads its
// script; other sets are taken as they are.
int answer_set_property(lua_State* L, int rec) {
  lua_settop(L, 5);
  int engine = push_engine(L, rec);  // 6
  if (lua_type(L, 3) != LUA_TNUMBER || lua_tonumber(L, 3) != engine::kFoidScriptLoader) return 0;
  if (lua::raw_field(L, 4, "CScriptLoader") != LUA_TTABLE) return 0;  // 7
  lua_rawgeti(L, 7, 2);  // 8: the script path
  lua_getfield(L, engine, "deferred");
  bool deferred = lua_toboolean(L, -1);
  lua_pop(L, 1);
  if (!deferred) {
    load_into(L, rec, engine, 1, 2, 8);
    return 0;
  }
  push_table_field(L, engine, "pending");
  lua_createtable(L, 3, 0);
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, 1);
  lua_pushvalue(L, 2);
  lua_rawseti(L, -2, 2);
  lua_pushvalue(L, 8);
  lua_rawseti(L, -2, 3);
  append(L, -2);
  return 0;
}

// SendMessage(0, 0, target id1, target id2, message, ...): MSG_DELETE
// destroys the target.
int answer_send_message(lua_State* L, int rec) {
  lua_settop(L, 5);
  int engine = push_engine(L, rec);  // 6
  push_member(L, "MSG_DELETE");
  if (!lua_rawequal(L, 5, -1)) return 0;
  if (get_instance(L, 3, 4, true) != LUA_TNIL) {
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 4);
    enter(L, rec, "ZOLK", "CallDestructor", 2);
  }
  if (push_object(L, engine, 3, 4) == LUA_TTABLE) {
    push_table_field(L, engine, "objects");
    lua_pushvalue(L, 3);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  return 0;
}

// LoadScript(path, ignoreDownloadFail, reload)
int answer_load_script(lua_State* L, int rec) {
  lua_settop(L, 3);
  int engine = push_engine(L, rec);
  lua_pushvalue(L, 1);
  push_stem(L, 1);
  enter(L, rec, "ZOLK_DYNAMIC_DATA", "PushPath", 2);
  bool ran = run_script(L, rec, engine, 1, lua_toboolean(L, 3));
  if (ran) lua_pop(L, 1);
  enter(L, rec, "ZOLK_DYNAMIC_DATA", "PopPath", 0);
  lua_pushboolean(L, ran);
  return 1;
}

struct EngineFunction {
  const char* name;
  EngineAnswer answer;
};

const EngineFunction kEngineFunctions[] = {
    {"CreateLogicObject", answer_create_logic},
    {"CreateGraphicObject", answer_create_graphic},
    {"GetGraphicFOID", answer_graphic_foid},
    {"FindObject", answer_find_object},
    {"GetCurrentApplication", answer_application},
    {"SetProperty", answer_set_property},
    {"SendMessage", answer_send_message},
    {"LoadScript", answer_load_script},
};

}  // namespace

void push_engine_state(lua_State* L, int options) {
  options = lua_absindex(L, options);
  lua_createtable(L, 0, 8);
  int engine = lua_gettop(L);
  lua_pushinteger(L, 2);
  lua_setfield(L, engine, "next");
  push_table_field(L, engine, "objects");
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "logic");
  lua_setfield(L, -2, "kind");
  lua_rawseti(L, -2, 1);  // the application object, 1, 1
  lua_pop(L, 1);
  lua::get_field(L, options, "deferred");
  lua_pushboolean(L, lua_toboolean(L, -1));
  lua_setfield(L, engine, "deferred");
  lua_settop(L, engine);
}

EngineAnswer engine_answer(const char* name) {
  for (const EngineFunction& f : kEngineFunctions)
    if (std::strcmp(f.name, name) == 0) return f.answer;
  return nullptr;
}

}  // namespace zolk::host::recorder
