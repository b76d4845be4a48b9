// Tables as text: the one-line text form for the log (TableToString) and
// saving a table as one loadable assignment statement (SaveTableData,
// RecursiveSaveData), with the deploy-path replacement of saved paths.
//
// Both walk nested tables depth first without C recursion: the path of tables
// lives on the stack of an auxiliary thread, because the text grows in a
// luaL_Buffer that needs the top of the caller's stack. Tables are read raw
// (no metamethod of the caller's tables runs), a table met again on its own
// path is reported instead of walked forever, and the text is written to the
// file in large chunks.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/text.h"
#include "util/tables.h"

namespace zolk {
namespace {

// ---- the walk ---------------------------------------------------------------

// Stack of the walking thread: [1] the set of tables on the current path,
// then per level the table and its lua_next key.
enum class Walked { kDone, kCycle, kTooDeep, kStopped };

// The walking thread only reads and moves values: everything that can
// allocate, and so raise, happens on L, the calling thread. A memory error
// raised on a thread that is not running would skip L's own error handling.

// Whether the table at t of T is an instance view (it has `_originalData`).
bool is_view(lua_State* L, lua_State* T, int t) {
  lua::check_stack(L, 1);
  lua_pushliteral(L, "_originalData");
  lua_xmove(L, T, 1);
  bool view = lua_rawget(T, t) == LUA_TTABLE;
  lua_pop(T, 1);
  return view;
}

// Moves slot 1 of T (the path set) and the value at t of T onto L.
void move_set_and_key(lua_State* L, lua_State* T, int t) {
  lua::check_stack(L, 3);
  lua_pushvalue(T, 1);
  lua_pushvalue(T, t);
  lua_xmove(T, L, 2);
}

// Puts the table at t on the path; false when it is already there.
bool enter(lua_State* L, lua_State* T, int t) {
  move_set_and_key(L, T, t);
  lua_pushvalue(L, -1);
  bool seen = lua_rawget(L, -3) != LUA_TNIL;
  if (!seen) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  } else {
    lua_pop(L, 3);
  }
  return !seen;
}

void leave(lua_State* L, lua_State* T, int t) {
  move_set_and_key(L, T, t);
  lua_pushnil(L);
  lua_rawset(L, -3);  // removing a key allocates nothing
  lua_pop(L, 1);
}

// Makes the walking thread for the table at idx, left on L's stack, with the
// path set holding the root.
lua_State* new_walk(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  lua_State* T = lua_newthread(L);
  lua_createtable(L, 0, 8);
  lua_pushvalue(L, idx);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_xmove(L, T, 1);
  lua_pushvalue(L, idx);
  lua_xmove(L, T, 1);
  lua_pushnil(T);
  return T;
}

// Walks the entries of the root depth first. For each entry the style's
// entry(T, key, value, type, depth) writes it and answers whether to walk
// into the value (a table it has opened); close(depth) ends a table, depth
// being that of the table it belongs to (0 for the root).
template <class Style>
Walked walk(lua_State* L, lua_State* T, Style& style) {
  int depth = 1;
  while (depth > 0) {
    int level = 2 * depth;  // the table; its key above it
    if (!lua_next(T, level)) {
      if (depth > 1) leave(L, T, level);
      lua_settop(T, level - 1);
      style.close(--depth);
      if (style.stopped()) return Walked::kStopped;
      continue;
    }
    int value = level + 2;
    if (!style.entry(T, value - 1, value, lua_type(T, value), depth)) {
      lua_settop(T, value - 1);
      if (style.stopped()) return Walked::kStopped;
      continue;
    }
    if (!lua_checkstack(T, 8)) return Walked::kTooDeep;
    if (!enter(L, T, value)) return Walked::kCycle;
    lua_pushnil(T);
    ++depth;
  }
  return Walked::kDone;
}

// ---- pieces of text -----------------------------------------------------------

// luaL_addlstring without the call when the bytes fit, which they nearly always
// do: saving is made of many short pieces.
inline void add_bytes(luaL_Buffer* b, const char* s, std::size_t n) {
  if (b->size - b->n >= n) {
    std::memcpy(b->b + b->n, s, n);
    b->n += n;
  } else {
    luaL_addlstring(b, s, n);
  }
}

void add_number(luaL_Buffer* b, double v) {
  char text[lua::kNumberTextSize];
  add_bytes(b, text, lua::number_to_text(v, text));
}

// "<kind>: <address>", the identity text of tables and other references.
void add_identity(luaL_Buffer* b, lua_State* T, int idx) {
  char text[96];
  int n = std::snprintf(text, sizeof text, "%s: %p", luaL_typename(T, idx), lua_topointer(T, idx));
  if (n <= 0) return;
  std::size_t len = static_cast<std::size_t>(n);
  add_bytes(b, text, len < sizeof text ? len : sizeof text - 1);
}

void add_text(luaL_Buffer* b, lua_State* T, int idx) {
  std::size_t len = 0;
  const char* s = lua_tolstring(T, idx, &len);  // a text: no conversion happens
  add_bytes(b, s, len);
}

void add_boolean(luaL_Buffer* b, lua_State* T, int idx) {
  if (lua_toboolean(T, idx))
    add_bytes(b, "true", 4);
  else
    add_bytes(b, "false", 5);
}

void add_blanks(luaL_Buffer* b, std::size_t n) {
  if (n == 0) return;
  char* p = luaL_prepbuffsize(b, n);
  std::memset(p, ' ', n);
  luaL_addsize(b, n);
}

// ---- TableToString --------------------------------------------------------------

// {key=value,...}: number keys in brackets, other keys as their text, text
// values in double quotes (nothing escaped), no blanks.
struct OneLine {
  luaL_Buffer* b;

  void add_key(lua_State* T, int k) {
    switch (lua_type(T, k)) {
      case LUA_TNUMBER:
        luaL_addchar(b, '[');
        add_number(b, lua_tonumber(T, k));
        luaL_addchar(b, ']');
        break;
      case LUA_TSTRING:
        add_text(b, T, k);
        break;
      case LUA_TBOOLEAN:
        add_boolean(b, T, k);
        break;
      default:
        add_identity(b, T, k);
        break;
    }
  }

  bool entry(lua_State* T, int k, int v, int type, int) {
    add_key(T, k);
    luaL_addchar(b, '=');
    switch (type) {
      case LUA_TTABLE:
        if (!is_view(b->L, T, v)) {
          luaL_addchar(b, '{');
          return true;
        }
        add_identity(b, T, v);
        break;
      case LUA_TSTRING:
        luaL_addchar(b, '"');
        add_text(b, T, v);
        luaL_addchar(b, '"');
        break;
      case LUA_TNUMBER:
        add_number(b, lua_tonumber(T, v));
        break;
      case LUA_TBOOLEAN:
        add_boolean(b, T, v);
        break;
      default:
        add_identity(b, T, v);
        break;
    }
    luaL_addchar(b, ',');
    return false;
  }

  // Every entry ends with a comma: the last one's becomes the closing brace.
  void close(int depth) {
    if (luaL_bufflen(b) > 0 && luaL_buffaddr(b)[luaL_bufflen(b) - 1] == ',') luaL_buffsub(b, 1);
    luaL_addchar(b, '}');
    if (depth > 0) luaL_addchar(b, ',');
  }

  bool stopped() const { return false; }
};

int TableToString(lua_State* L) {
  lua_settop(L, 1);
  if (!lua::is_table(L, 1)) {
    lua::push_raw_text(L, 1);
    return 1;
  }
  if (is_view(L, L, 1)) {
    lua::push_raw_text(L, 1);
    return 1;
  }
  lua_State* T = new_walk(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addchar(&b, '{');
  OneLine style{&b};
  Walked w = walk(L, T, style);
  if (w != Walked::kDone) {
    log(L, "error", w == Walked::kCycle ? "ZOLK.TableToString - the table contains itself."
                                        : "ZOLK.TableToString - the table is nested too deeply.");
    return 0;
  }
  luaL_pushresult(&b);
  return 1;
}

// ---- paths ------------------------------------------------------------------------

constexpr char kDeployMarker[] = "$(_CURPATH_)";

// The file name of a path: its last non-empty piece between slashes or
// backslashes. Answers its length (0 when the path is nothing but separators).
std::size_t file_name_part(const char* s, std::size_t n, const char** start) {
  std::size_t end = n;
  while (end > 0 && (s[end - 1] == '/' || s[end - 1] == '\\')) --end;
  std::size_t begin = end;
  while (begin > 0 && s[begin - 1] != '/' && s[begin - 1] != '\\') --begin;
  *start = s + begin;
  return end - begin;
}

// "$(_CURPATH_)" and the file name; a path that is empty or has no file name
// is given back unchanged.
int ReplacePathForDeploy(lua_State* L) {
  lua_settop(L, 1);
  if (!lua_toboolean(L, 1)) return 1;
  if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER) {
    log(L, "error", "ZOLK.ReplacePathForDeploy - path is not a text.");
    return 0;
  }
  lua_pushvalue(L, 1);
  std::size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  const char* name = nullptr;
  std::size_t len = file_name_part(s, n, &name);
  if (len == 0) return 1;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  add_bytes(&b, kDeployMarker, sizeof kDeployMarker - 1);
  add_bytes(&b, name, len);
  luaL_pushresult(&b);
  return 1;
}

// ---- saving -------------------------------------------------------------------------

// Output is held back up to this size, so a table that turns out not to be
// savable (it contains itself) writes nothing; larger texts go out in chunks
// of about this size.
constexpr std::size_t kChunk = 16u << 20;

// The escapes of texts inside double quotes; every other byte stands as it
// is, which the script reader takes as data inside a quoted text.
struct EscapeTable {
  char to[256] = {};
  constexpr EscapeTable() {
    to[static_cast<unsigned char>('\\')] = '\\';
    to[static_cast<unsigned char>('"')] = '"';
    to[static_cast<unsigned char>('\n')] = 'n';
    to[static_cast<unsigned char>('\r')] = 'r';
  }
};
constexpr EscapeTable kEscape;

void add_escaped(luaL_Buffer* b, const char* s, std::size_t n) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char e = kEscape.to[static_cast<unsigned char>(s[i])];
    if (!e) continue;
    add_bytes(b, s + run, i - run);
    char pair[2] = {'\\', e};
    add_bytes(b, pair, 2);
    run = i + 1;
  }
  add_bytes(b, s + run, n - run);
}

// Numbers load back as the same value: not-a-number and the infinities are
// written as the divisions that make them.
void add_saved_number(luaL_Buffer* b, double v) {
  if (v != v)
    add_bytes(b, "0/0", 3);
  else if (v == HUGE_VAL)
    add_bytes(b, "1/0", 3);
  else if (v == -HUGE_VAL)
    add_bytes(b, "-1/0", 4);
  else
    add_number(b, v);
}

// The writer of the saved statement. Entries whose key or value has no form
// in a script file (functions, userdata, threads; table keys) are skipped
// and counted.
struct Saved {
  lua_State* L;
  luaL_Buffer* b;
  int write_fn;  // stack indices on L
  int file;
  const char* qname;
  lua_Integer indentation;  // level of the root's entries
  bool one_line;
  bool replace_paths;
  bool failed = false;
  lua_Integer skipped = 0;

  lua_Integer level_of(int depth) const { return indentation + depth - 1; }

  // The break text: in multi-line mode a line feed and `level` blanks.
  void add_break(lua_Integer level) {
    if (one_line) return;
    luaL_addchar(b, '\n');
    add_blanks(b, level > 0 ? static_cast<std::size_t>(level) : 0);
  }

  // The element end: as the break text, but in one-line mode a line feed at
  // level 1 and nothing below it.
  void add_element_end(lua_Integer level) {
    if (!one_line)
      add_break(level);
    else if (level == 1)
      luaL_addchar(b, '\n');
  }

  // Writes what is buffered through the file's write method. A write that
  // answers failure (nil and a message, as files do) is logged and ends the
  // save.
  void flush() {
    std::size_t n = luaL_bufflen(b);
    if (n == 0 || failed) return;
    lua_pushvalue(L, write_fn);
    lua_pushvalue(L, file);
    lua_pushlstring(L, luaL_buffaddr(b), n);
    luaL_buffsub(b, n);
    lua_call(L, 2, 2);
    if (!lua_toboolean(L, -2) && lua_type(L, -1) == LUA_TSTRING) {
      failed = true;
      log(L, "error", "%s - writing failed: %v", qname, -1);
    }
    lua_pop(L, 2);
  }

  void maybe_flush() {
    if (luaL_bufflen(b) >= kChunk) flush();
  }

  void add_saved_text(lua_State* T, int idx, bool value) {
    std::size_t n = 0;
    const char* s = lua_tolstring(T, idx, &n);
    if (value && replace_paths && n >= 2 && memmem(s, n, ":/", 2)) {
      const char* name = nullptr;
      std::size_t len = file_name_part(s, n, &name);
      if (len > 0) {
        add_bytes(b, kDeployMarker, sizeof kDeployMarker - 1);
        s = name;
        n = len;
      }
    }
    add_escaped(b, s, n);
  }

  bool entry(lua_State* T, int k, int v, int type, int depth) {
    int key_type = lua_type(T, k);
    bool savable_key = key_type == LUA_TNUMBER || key_type == LUA_TSTRING || key_type == LUA_TBOOLEAN;
    bool savable_value = type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TBOOLEAN || type == LUA_TTABLE;
    if (!savable_key || !savable_value) {
      ++skipped;
      return false;
    }
    luaL_addchar(b, '[');
    if (key_type == LUA_TNUMBER) {
      add_saved_number(b, lua_tonumber(T, k));
    } else {
      luaL_addchar(b, '"');
      if (key_type == LUA_TSTRING)
        add_saved_text(T, k, false);
      else
        add_boolean(b, T, k);
      luaL_addchar(b, '"');
    }
    luaL_addchar(b, ']');
    switch (type) {
      case LUA_TSTRING:
        add_bytes(b, " = \"", 4);
        add_saved_text(T, v, true);
        add_bytes(b, "\", ", 3);
        break;
      case LUA_TNUMBER:
        add_bytes(b, " = ", 3);
        add_saved_number(b, lua_tonumber(T, v));
        add_bytes(b, ", ", 2);
        break;
      case LUA_TBOOLEAN:
        add_bytes(b, " = ", 3);
        add_boolean(b, T, v);
        add_bytes(b, ", ", 2);
        break;
      default:  // a table: its entries follow at the next level
        add_bytes(b, " = {", 4);
        add_break(level_of(depth));
        if (!one_line) luaL_addchar(b, ' ');
        return true;
    }
    maybe_flush();
    return false;
  }

  void close(int depth) {
    if (depth == 0) return;  // the root: the caller ends the statement
    lua_Integer level = level_of(depth);
    add_break(level);
    add_bytes(b, "},", 2);
    add_element_end(level);
    maybe_flush();
  }

  bool stopped() const { return failed; }
};

// Pushes the write method of the file at idx; false (nothing pushed) when it
// has none. Reading it honours the file's metatable, as file:write would.
bool push_write_method(lua_State* L, int idx) {
  int type = lua_type(L, idx);
  bool indexable = type == LUA_TTABLE || type == LUA_TUSERDATA;
  if (!indexable && lua_getmetatable(L, idx)) {
    lua_pop(L, 1);
    indexable = true;
  }
  if (!indexable) return false;
  lua_getfield(L, idx, "write");
  if (lua::is_callable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// Writes the entries of the table at 1 through the writer on the stack; the
// caller has pushed the write method at `write_fn` and made the buffer.
// Answers false when nothing more may be written.
bool save_entries(Saved& out, lua_State* T, const char* what) {
  if (!out.one_line) luaL_addchar(out.b, ' ');
  Walked w = walk(out.L, T, out);
  if (w == Walked::kCycle || w == Walked::kTooDeep) {
    log(out.L, "error", w == Walked::kCycle ? "%s - %s contains itself." : "%s - %s is nested too deeply.", out.qname,
        what);
    return false;
  }
  return w == Walked::kDone;
}

void report_skipped(const Saved& out) {
  if (out.skipped == 0) return;
  log(out.L, "warning",
      "%s - %d %s skipped: only numbers, texts and booleans can be saved as keys, and numbers, texts, "
      "booleans and tables as values.",
      out.qname, static_cast<long long>(out.skipped), out.skipped == 1 ? "entry" : "entries");
}

// SaveTableData(tableData, tableName, scriptFile, onlyOneLine, replacePathToCurPath)
int SaveTableData(lua_State* L) {
  lua_settop(L, 5);
  if (lua_isnil(L, 1) || lua_isnil(L, 2) || lua_isnil(L, 3)) {
    log(L, nullptr, "ZOLK.SaveTableData - tableData, tableName or scriptFile is nil.");
    return 0;
  }
  if (!lua::is_table(L, 1)) {
    log(L, "error", "ZOLK.SaveTableData - tableData is not a table.");
    return 0;
  }
  if (lua_type(L, 2) != LUA_TSTRING && lua_type(L, 2) != LUA_TNUMBER) {
    log(L, "error", "ZOLK.SaveTableData - tableName is not a text.");
    return 0;
  }
  if (!push_write_method(L, 3)) {
    log(L, "error", "ZOLK.SaveTableData - scriptFile has no write method.");
    return 0;
  }
  lua_State* T = new_walk(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  Saved out{L, &b, 6, 3, "ZOLK.SaveTableData", 1, lua::is_present(L, 4), lua::is_present(L, 5)};
  if (lua_type(L, 2) == LUA_TNUMBER)
    add_number(&b, lua_tonumber(L, 2));
  else
    add_text(&b, L, 2);
  add_bytes(&b, " = {\n", 5);
  if (!save_entries(out, T, "tableData")) return 0;
  add_bytes(&b, "\n}", 2);
  out.flush();
  report_skipped(out);
  return 0;
}

// RecursiveSaveData(tableDataList, scriptFile, indentation, onlyOneLine, replacePathToCurPath)
int RecursiveSaveData(lua_State* L) {
  lua_settop(L, 5);
  if (!lua::is_table(L, 1) || !push_write_method(L, 2)) return 0;
  lua_Number level = lua::number_or(L, 3, 1);
  if (!(level >= 0)) level = 0;
  if (level > 1e9) level = 1e9;
  lua_State* T = new_walk(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  Saved out{L,
            &b,
            6,
            2,
            "ZOLK.RecursiveSaveData",
            static_cast<lua_Integer>(level),
            lua::is_present(L, 4),
            lua::is_present(L, 5)};
  if (!save_entries(out, T, "tableDataList")) return 0;
  out.flush();
  report_skipped(out);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"TableToString", lua::guarded<TableToString>},
    {"ReplacePathForDeploy", lua::guarded<ReplacePathForDeploy>},
    {"SaveTableData", lua::guarded<SaveTableData>},
    {"RecursiveSaveData", lua::guarded<RecursiveSaveData>},
    {nullptr, nullptr},
};

}  // namespace

void open_table_text(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
