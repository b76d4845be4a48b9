// Table utilities: deep copy, merging, appending, counting, searching and the
// prefix comparison of sequences.
//
// Source tables are read raw (lua_next, lua_rawgeti, lua_rawequal): no
// metamethod of a caller's table runs while it is read. Tables the caller owns
// are written as script code would write them (through their write rule when
// they have a metatable, so protected tables still refuse); tables made here
// are written raw. Nested tables are walked with an explicit stack of levels on
// the Lua stack, so depth costs no C stack.
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "util/tables.h"

namespace zolk {
namespace {

// An instance view holds its instance's data table under this key.
bool is_view(lua_State* L, int t) {
  lua_pushliteral(L, "_originalData");
  bool view = lua_rawget(L, t) == LUA_TTABLE;
  lua_pop(L, 1);
  return view;
}

// t[key] = value, key and value on top (both popped), as script code would.
void store(lua_State* L, int t) {
  if (lua_getmetatable(L, t)) {
    lua_pop(L, 1);
    lua_settable(L, t);
  } else {
    lua_rawset(L, t);
  }
}

enum class Copy { kCopied, kView, kCycle, kTooDeep };

// Copies the entries of the table at src into the table at dst: nested plain
// tables become new tables, nested instance views are shared, other values
// and all keys are stored as they are. dst is written as script code would
// write it; the tables made here are written raw.
//
// Stack per level, the key on top for lua_next: source, target, key. A
// child's source sits where lua_next left the value.
Copy deep_copy(lua_State* L, int src, int dst) {
  src = lua_absindex(L, src);
  dst = lua_absindex(L, dst);
  if (is_view(L, src)) return Copy::kView;
  int base = lua_gettop(L);
  if (!lua_checkstack(L, 8)) return Copy::kTooDeep;
  lua_createtable(L, 0, 4);  // the tables on the current path
  int path = base + 1;
  lua_pushvalue(L, src);
  lua_pushboolean(L, 1);
  lua_rawset(L, path);
  lua_pushvalue(L, src);
  lua_pushvalue(L, dst);
  lua_pushnil(L);
  int depth = 1;
  Copy result = Copy::kCopied;
  while (depth > 0) {
    int level = lua_gettop(L) - 2;  // source; target at +1, key at +2
    if (!lua_next(L, level)) {
      lua_pushvalue(L, level);
      lua_pushnil(L);
      lua_rawset(L, path);
      lua_settop(L, level - 1);
      --depth;
      continue;
    }
    int value = level + 3;
    if (lua_type(L, value) != LUA_TTABLE || is_view(L, value)) {
      lua_pushvalue(L, value - 1);
      lua_insert(L, value);
      if (depth == 1)
        store(L, level + 1);
      else
        lua_rawset(L, level + 1);
      continue;
    }
    lua_pushvalue(L, value);
    if (lua_rawget(L, path) != LUA_TNIL) {
      result = Copy::kCycle;
      break;
    }
    lua_pop(L, 1);
    if (!lua_checkstack(L, 8)) {
      result = Copy::kTooDeep;
      break;
    }
    lua_pushvalue(L, value);
    lua_pushboolean(L, 1);
    lua_rawset(L, path);
    // The copy goes under the key first, then is filled as the next level.
    lua_pushvalue(L, value - 1);
    lua_createtable(L, static_cast<int>(lua_rawlen(L, value) & 0x3fffffff), 0);
    lua_pushvalue(L, -1);
    lua_insert(L, value + 1);  // the new level's target
    if (depth == 1)
      store(L, level + 1);
    else
      lua_rawset(L, level + 1);
    lua_pushnil(L);
    ++depth;
  }
  lua_settop(L, base);
  return result;
}

bool report_copy_failure(lua_State* L, Copy c, const char* qname) {
  if (c == Copy::kCycle) log(L, "error", "%s - tableData contains itself.", qname);
  if (c == Copy::kTooDeep) log(L, "error", "%s - tableData is nested too deeply.", qname);
  return c == Copy::kCycle || c == Copy::kTooDeep;
}

// A new deep copy. An instance view given itself is shared, as views inside
// tables are.
int CopyTable(lua_State* L) {
  if (!lua::is_table(L, 1)) {
    log(L, "error", "ZOLK.CopyTable - tableData is nil or tableData is not a table.");
    return 0;
  }
  lua_settop(L, 1);
  lua_createtable(L, static_cast<int>(lua_rawlen(L, 1) & 0x3fffffff), 0);
  Copy c = deep_copy(L, 1, 2);
  if (report_copy_failure(L, c, "ZOLK.CopyTable")) return 0;
  if (c == Copy::kView) lua_pushvalue(L, 1);
  return 1;
}

// true when the whole table was copied into resultData; false when tableData
// is an instance view (nothing is copied then).
int RecursiveCopyTable(lua_State* L) {
  if (!lua::is_table(L, 1) || !lua::is_table(L, 2)) return 0;
  lua_settop(L, 2);
  Copy c = deep_copy(L, 1, 2);
  if (report_copy_failure(L, c, "ZOLK.RecursiveCopyTable")) return 0;
  lua_pushboolean(L, c == Copy::kCopied);
  return 1;
}

// Checks the two arguments of the appending operations, named `first` and
// `second`. When either is absent logs so and pushes whichever is present (or
// nothing); when either is not a table logs that and pushes the first.
// Answers true when both are tables.
bool both_tables(lua_State* L, const char* qname, const char* first, const char* second, int* results) {
  lua_settop(L, 2);
  bool has_first = lua_toboolean(L, 1), has_second = lua_toboolean(L, 2);
  if (!has_first || !has_second) {
    log(L, nullptr, "%s - %s or %s is nil.", qname, first, second);
    *results = has_first || has_second ? 1 : 0;
    lua_pushvalue(L, has_first ? 1 : 2);
    return false;
  }
  if (!lua::is_table(L, 1) || !lua::is_table(L, 2)) {
    log(L, "error", "%s - %s or %s is not a table.", qname, first, second);
    *results = 1;
    lua_pushvalue(L, 1);
    return false;
  }
  return true;
}

// Every entry of secondTable stored into baseTable under the same key.
int AppendTable(lua_State* L) {
  int results = 0;
  if (!both_tables(L, "ZOLK.AppendTable", "baseTable", "secondTable", &results)) return results;
  lua_pushnil(L);
  while (lua_next(L, 2)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    store(L, 1);
  }
  lua_settop(L, 1);
  return 1;
}

// The sequence of secondArray (up to its first gap) appended after the last
// element of baseArray. The count is taken before writing, so appending a
// sequence to itself doubles it once.
int AppendArray(lua_State* L) {
  int results = 0;
  if (!both_tables(L, "ZOLK.AppendArray", "baseArray", "secondArray", &results)) return results;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 1));
  lua_Integer count = 0;
  while (lua_rawgeti(L, 2, count + 1) != LUA_TNIL) {
    lua_pop(L, 1);
    ++count;
  }
  lua_pop(L, 1);
  bool raw = !lua_getmetatable(L, 1);
  if (!raw) lua_pop(L, 1);
  for (lua_Integer i = 1; i <= count; ++i) {
    if (lua_rawgeti(L, 2, i) == LUA_TNIL) break;  // changed by a write rule of baseArray
    if (raw)
      lua_rawseti(L, 1, n + i);
    else
      lua_seti(L, 1, n + i);
  }
  lua_settop(L, 1);
  return 1;
}

// The number of entries under all keys; 0 for anything but a table.
int GetTableSize(lua_State* L) {
  lua_Integer n = 0;
  if (lua::is_table(L, 1)) {
    lua_settop(L, 1);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
      lua_pop(L, 1);
      ++n;
    }
  }
  lua_pushinteger(L, n);
  return 1;
}

// The key of an entry holding the value (numbers and texts by value, tables by
// identity), or nothing.
int GetTableIndex(lua_State* L) {
  if (!lua::is_table(L, 1)) return 0;
  lua_settop(L, 2);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    if (lua_rawequal(L, -1, 2)) {
      lua_pop(L, 1);
      return 1;
    }
    lua_pop(L, 1);
  }
  return 0;
}

// true when the first sequence is a prefix of the second.
int CompareArray(lua_State* L) {
  bool equal = lua::is_table(L, 1) && lua::is_table(L, 2);
  if (equal) {
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 1));
    for (lua_Integer i = 1; equal && i <= n; ++i) {
      lua_rawgeti(L, 1, i);
      lua_rawgeti(L, 2, i);
      equal = lua_rawequal(L, -2, -1);
      lua_pop(L, 2);
    }
  }
  lua_pushboolean(L, equal);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"CopyTable", lua::guarded<CopyTable>},
    {"RecursiveCopyTable", lua::guarded<RecursiveCopyTable>},
    {"AppendTable", lua::guarded<AppendTable>},
    {"AppendArray", lua::guarded<AppendArray>},
    {"GetTableSize", lua::guarded<GetTableSize>},
    {"GetTableIndex", lua::guarded<GetTableIndex>},
    {"CompareArray", lua::guarded<CompareArray>},
    {nullptr, nullptr},
};

}  // namespace

void open_table_utilities(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
