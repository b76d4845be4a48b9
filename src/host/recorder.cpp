/*
 * Hands out recorder tables whose glue table turns a looked-up name into a closure that logs its
 * call and then picks an answer. The module opener stores the shared method metatable in the
 * registry first, because each new recorder fetches it from there. Every recorder owns its glue
 * table, whose __index closure captures that recorder. Methods edit the recorder's fields and glue
 * closures read them afresh on each call, so answers can change after content has already fetched
 * a function.
 */
#include "host/recorder.h"

#include <cstring>
#include <initializer_list>

#include "host/recorder_parts.h"
#include "lua/args.h"
#include "lua/guard.h"

namespace zolk::host {
namespace {

using namespace recorder;

// Only the address matters: it is the registry key of the recorders' metatable, so it cannot clash
// with string keys.
const char kMethodsKey = 0;

// ---------------------------------------------------------------- the glue

// Pushes the front of the queue at q (removing it); answers whether there was
// one.
bool take_front(lua_State* L, int q) {
  // The pushes below would shift a relative index such as -1, so it is made absolute first.
  q = lua_absindex(L, q);
  lua_Integer len = static_cast<lua_Integer>(lua_rawlen(L, q));
  if (len == 0) return false;
  lua_rawgeti(L, q, 1);
  // For {a, b, c}, a stays on the stack while b and c move down to slots 1 and 2, and slot 3 is
  // cleared. With one entry only the clearing runs.
  for (lua_Integer k = 1; k < len; ++k) {
    lua_rawgeti(L, q, k + 1);
    lua_rawseti(L, q, k);
  }
  lua_pushnil(L);
  lua_rawseti(L, q, len);
  return true;
}

// A glue function: upvalues the recorder and the function's name.
int recorded_call(lua_State* L) {
  int n = lua_gettop(L);
  int rec = lua_upvalueindex(1), name = lua_upvalueindex(2);
  lua::check_stack(L, 16);
  // Recording comes before answering, so a call whose handler raises is still listed, and glue
  // calls made by the handler are listed after it.
  push_table_field(L, rec, kCalls);
  push_record(L, name, 1, n);
  append(L, -2);
  lua_settop(L, n);

  push_table_field(L, rec, kQueued);
  lua_pushvalue(L, name);
  // A drained queue leaves an empty table behind; take_front then answers false and the later
  // sources get their turn.
  if (lua_rawget(L, -2) == LUA_TTABLE && take_front(L, -1)) return push_values(L, -1);
  lua_settop(L, n);

  push_table_field(L, rec, kHandlers);
  lua_pushvalue(L, name);
  if (lua_rawget(L, -2) != LUA_TNIL) {
    int handler = lua_gettop(L);
    lua::check_stack(L, n + 1);
    for (int i = 1; i <= n; ++i) lua_pushvalue(L, i);
    lua_call(L, n, LUA_MULTRET);
    // The results replace the function and its arguments, starting at the handler's slot. With n =
    // 2 the handler sits at 4, so two results end at 5 and 5 - 4 + 1 = 2.
    return lua_gettop(L) - handler + 1;
  }
  lua_settop(L, n);

  push_table_field(L, rec, kAnswers);
  lua_pushvalue(L, name);
  if (lua_rawget(L, -2) == LUA_TTABLE) return push_values(L, -1);
  lua_settop(L, n);

  if (lua::raw_field(L, rec, kEngine) == LUA_TTABLE) {
    // Engine answers read the call's arguments at 1..n, so the state table just pushed has to go
    // first.
    lua_settop(L, n);
    if (EngineAnswer answer = engine_answer(lua_tostring(L, name))) return answer(L, rec);
  }
  return 0;
}

// __index(glue, name): every name is a recording function, made once, unless
// the recorder removed it.
int glue_index(lua_State* L) {
  lua_settop(L, 2);
  int rec = lua_upvalueindex(1);
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  push_table_field(L, rec, kRemoved);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, -2) != LUA_TNIL && lua_toboolean(L, -1)) return 0;
  lua_pushvalue(L, rec);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, lua::guarded<recorded_call>, 2);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  // Stored raw in the glue table, the closure is found directly next time without __index. This is
  // why rec_remove must also clear the stored entry.
  lua_rawset(L, 1);
  return 1;
}

// ---------------------------------------------------------------- methods

int check_recorder(lua_State* L) {
  // Catches a call written with a dot, where the glue name arrives at slot 1 instead of the
  // recorder.
  if (!lua::is_table(L, 1)) luaL_error(L, "zolk.recorder: call the methods with ':'");
  return 1;
}

// Stores {n = count, ...} of the values from 3 on under rec[field][name].
int keep_values(lua_State* L, const char* field, bool queued) {
  check_recorder(L);
  int n = lua_gettop(L);
  // A missing name becomes nil here, which keeps the count below from going negative; storing
  // under the nil key then raises.
  if (n < 2) lua_settop(L, n = 2);
  lua_pushliteral(L, "answer");
  // For rec:answer("FindObject", 7, 1), n is 4, so two values are taken from slot 3. The name
  // "answer" is only a filler for the record's name field.
  push_record(L, -1, 3, n - 2);
  int values = lua_gettop(L);
  push_table_field(L, 1, field);
  lua_pushvalue(L, 2);
  if (queued) {
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      // The new list stays on top after this, where the append below expects it.
      lua_rawset(L, -4);
    }
    lua_pushvalue(L, values);
    append(L, -2);
  } else {
    lua_pushvalue(L, values);
    lua_rawset(L, -3);
  }
  lua_settop(L, 1);
  return 1;
}

int rec_answer(lua_State* L) { return keep_values(L, kAnswers, false); }
int rec_queue(lua_State* L) { return keep_values(L, kQueued, true); }

int rec_handle(lua_State* L) {
  check_recorder(L);
  // An omitted function becomes nil, so handle(name) drops the handler set before.
  lua_settop(L, 3);
  push_table_field(L, 1, kHandlers);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, -3);
  lua_settop(L, 1);
  return 1;
}

int rec_remove(lua_State* L) {
  check_recorder(L);
  lua_settop(L, 2);
  push_table_field(L, 1, kRemoved);
  lua_pushvalue(L, 2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  // The mark alone stops only new closures; one already made would still be found in the glue
  // table.
  if (lua::raw_field(L, 1, kGlue) == LUA_TTABLE) {
    lua_pushvalue(L, 2);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_settop(L, 1);
  return 1;
}

int rec_install(lua_State* L) {
  check_recorder(L);
  lua::raw_field(L, 1, kGlue);
  lua_setglobal(L, "ZOLKGLUE");
  lua_settop(L, 1);
  return 1;
}

int rec_uninstall(lua_State* L) {
  check_recorder(L);
  lua_pushnil(L);
  lua_setglobal(L, "ZOLKGLUE");
  lua_settop(L, 1);
  return 1;
}

// engine{deferred = bool}
int rec_engine(lua_State* L) {
  check_recorder(L);
  lua_settop(L, 2);
  lua_pushstring(L, kEngine);
  // Each call builds fresh state, so IDs start again and queued loads are dropped. Having this
  // table is also what turns on the last fallback in recorded_call.
  push_engine_state(L, 2);
  lua_rawset(L, 1);
  lua_settop(L, 1);
  return 1;
}

// script(path, source): a script text or function the loader uses for path.
int rec_script(lua_State* L) {
  check_recorder(L);
  lua_settop(L, 3);
  // A nil key would make the raw store below raise a less helpful error.
  if (!lua::is_key(L, 2)) return luaL_error(L, "zolk.recorder: script needs a path");
  push_table_field(L, 1, kScripts);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, -3);
  lua_settop(L, 1);
  return 1;
}

// run_pending(): performs the loads a deferred engine queued; answers their
// count.
int rec_run_pending(lua_State* L) {
  check_recorder(L);
  lua_settop(L, 1);
  if (lua::raw_field(L, 1, kEngine) != LUA_TTABLE) return 0;  // 2
  int ran = 0;
  for (;;) {
    lua_settop(L, 2);
    // The entry is unpacked to 5, 6 and 7 as id1, id2 and path. A load may queue further loads
    // while it runs; the loop reads the list again each round, so they run and count too.
    push_table_field(L, 2, "pending");  // 3
    if (!take_front(L, 3)) break;       // 4
    lua_rawgeti(L, 4, 1);
    lua_rawgeti(L, 4, 2);
    lua_rawgeti(L, 4, 3);
    load_into(L, 1, 2, 5, 6, 7);
    ++ran;
  }
  lua_pushinteger(L, ran);
  return 1;
}

// lines(): the calls as texts, "Name(arg, ...)"; lines("entries"): the
// framework entries the engine made.
int rec_lines(lua_State* L) {
  check_recorder(L);
  lua_settop(L, 2);
  const char* which = lua_type(L, 2) == LUA_TSTRING && !std::strcmp(lua_tostring(L, 2), "entries") ? kEntries : kCalls;
  int list = push_table_field(L, 1, which);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, list));
  lua_createtable(L, static_cast<int>(n), 0);
  for (lua_Integer k = 1; k <= n; ++k) {
    lua_rawgeti(L, list, k);
    push_record_text(L, -1);
    lua_rawseti(L, list + 1, k);
    lua_pop(L, 1);
  }
  return 1;
}

// find(name): the call records of that glue function.
int rec_find(lua_State* L) {
  check_recorder(L);
  lua_settop(L, 2);
  int list = push_table_field(L, 1, kCalls);
  lua_newtable(L);
  lua_Integer found = 0;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, list));
  for (lua_Integer k = 1; k <= n; ++k) {
    lua_rawgeti(L, list, k);
    lua::raw_field(L, -1, "name");
    // Without a name, slot 2 is nil and matches no recorded call, giving an empty list. Matches
    // are the same tables as in rec.calls, not copies.
    bool same = lua_rawequal(L, -1, 2);
    lua_pop(L, 1);
    if (same)
      lua_rawseti(L, list + 1, ++found);
    else
      lua_pop(L, 1);
  }
  return 1;
}

// clear(): forgets the calls, entries and errors.
int rec_clear(lua_State* L) {
  check_recorder(L);
  lua_settop(L, 1);
  // New tables replace the old ones, so a list fetched earlier keeps its contents. Answers,
  // handlers and engine state are untouched.
  for (const char* field : {kCalls, kEntries, kErrors}) {
    lua_pushstring(L, field);
    lua_newtable(L);
    lua_rawset(L, 1);
  }
  return 1;
}

int recorder_new(lua_State* L) {
  lua_settop(L, 0);
  lua_createtable(L, 0, 12);  // 1
  // Created up front so that content reading rec.calls before any call gets an empty list rather
  // than nil.
  for (const char* field : {kCalls, kEntries, kErrors, kQueued, kAnswers, kHandlers, kRemoved, kScripts})
    push_table_field(L, 1, field);
  lua_settop(L, 1);
  lua_newtable(L);  // 2: the glue table
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, 1);
  lua_pushcclosure(L, lua::guarded<glue_index>, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, 2);
  lua_pushstring(L, kGlue);
  // Puts the key below the glue table, the order lua_rawset takes them in.
  lua_insert(L, -2);
  lua_rawset(L, 1);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kMethodsKey);
  lua_setmetatable(L, 1);
  return 1;
}

const luaL_Reg kMethods[] = {
    {"install", lua::guarded<rec_install>},
    {"uninstall", lua::guarded<rec_uninstall>},
    {"answer", lua::guarded<rec_answer>},
    {"queue", lua::guarded<rec_queue>},
    {"handle", lua::guarded<rec_handle>},
    {"remove", lua::guarded<rec_remove>},
    {"engine", lua::guarded<rec_engine>},
    {"script", lua::guarded<rec_script>},
    {"run_pending", lua::guarded<rec_run_pending>},
    {"lines", lua::guarded<rec_lines>},
    {"find", lua::guarded<rec_find>},
    {"clear", lua::guarded<rec_clear>},
    {nullptr, nullptr},
};

int recorder_module(lua_State* L) {
  lua_createtable(L, 0, 2);  // the metatable of recorders
  lua_createtable(L, 0, 16);
  lua::set_functions(L, -1, kMethods);
  lua_setfield(L, -2, "__index");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kMethodsKey);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, lua::guarded<recorder_new>);
  lua_setfield(L, -2, "new");
  return 1;
}

}  // namespace

int open_recorder_module(lua_State* L) { return lua::guarded<recorder_module>(L); }

}  // namespace zolk::host
