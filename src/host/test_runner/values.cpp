/*
 * Turns Lua values into readable text for messages and compares two values by content. Table
 * contents are read raw, so a tested value's __index or __pairs does not run. Both halves recurse
 * with a shared `visiting` table that holds the tables now being worked on and so ends cycles.
 * Keys are ordered, so neither the text nor the reported difference follows Lua's table order
 * where the keys are numbers, texts or booleans. A failed comparison leaves path, actual and
 * expected value on the stack, and each enclosing table puts its key in front of the path on the
 * way out.
 */
#include "host/test_runner/values.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/protect.h"
#include "lua/text.h"
#include "object/instance_view.h"

namespace zolk::test_runner {
namespace {

// The outermost table is level 0, so levels 0 to 2 are written out and a filled table at level 3
// becomes {...}.
constexpr int kMaxLevels = 3;      // table levels shown
constexpr int kMaxEntries = 20;    // entries shown per table
constexpr std::size_t kMaxText = 200;
constexpr int kMaxCompareDepth = 1000;  // deeper tables compare by identity

// ---- key order: numbers, then texts bytewise, then booleans, then the rest

int rank(lua_State* L, int i) {
  switch (lua_type(L, i)) {
    case LUA_TNUMBER:
      return 0;
    case LUA_TSTRING:
      return 1;
    case LUA_TBOOLEAN:
      return 2;
    default:
      return 3;
  }
}

bool key_before(lua_State* L, int a, int b) {
  int ra = rank(L, a), rb = rank(L, b);
  if (ra != rb) return ra < rb;
  switch (ra) {
    case 0:
      // Integers are compared as integers, because large neighbours such as 2^53 and 2^53 + 1
      // become equal as floats.
      if (lua_isinteger(L, a) && lua_isinteger(L, b)) return lua_tointeger(L, a) < lua_tointeger(L, b);
      return lua_tonumber(L, a) < lua_tonumber(L, b);
    case 1: {
      std::size_t la = 0, lb = 0;
      const char* sa = lua_tolstring(L, a, &la);
      const char* sb = lua_tolstring(L, b, &lb);
      // Compares the common length first; when that is equal the shorter text comes first, so "ab"
      // stands before "abc".
      int c = std::memcmp(sa, sb, la < lb ? la : lb);
      return c != 0 ? c < 0 : la < lb;
    }
    case 2:
      return !lua_toboolean(L, a) && lua_toboolean(L, b);
    default:
      // Tables, functions and the like have no order among themselves.
      return false;
  }
}

// Sorts the list at t (1..n) in key order: a heap sort with raw reads and
// writes, so nothing of the tested values runs.
void sort_keys(lua_State* L, int t, lua_Integer n) {
  t = lua_absindex(L, t);
  luaL_checkstack(L, 4, nullptr);
  auto less = [&](lua_Integer i, lua_Integer j) {
    lua_rawgeti(L, t, i);
    lua_rawgeti(L, t, j);
    bool r = key_before(L, -2, -1);
    lua_pop(L, 2);
    return r;
  };
  auto swap = [&](lua_Integer i, lua_Integer j) {
    lua_rawgeti(L, t, i);
    lua_rawgeti(L, t, j);
    // The value of j is on top and goes to i, then the value of i goes to j.
    lua_rawseti(L, t, i);
    lua_rawseti(L, t, j);
  };
  // Restores the heap below root: the children of r are 2r and 2r + 1, and the larger one moves up
  // until the parent is not smaller.
  auto sift = [&](lua_Integer root, lua_Integer end) {
    while (2 * root <= end) {
      lua_Integer child = 2 * root;
      if (child + 1 <= end && less(child, child + 1)) ++child;
      if (!less(root, child)) return;
      swap(root, child);
      root = child;
    }
  };
  // Builds the heap from the last parent upwards, then moves the largest key to the end again and
  // again. Keys 2, 3, 1 become the heap 3, 2, 1 and end as 1, 2, 3.
  for (lua_Integer i = n / 2; i >= 1; --i) sift(i, n);
  for (lua_Integer end = n; end > 1; --end) {
    swap(1, end);
    sift(1, end - 1);
  }
}

// Pushes a list of the keys of the table at t that are not in its sequence
// part 1..seq, sorted; answers their count.
lua_Integer push_sorted_keys(lua_State* L, int t, lua_Integer seq) {
  t = lua_absindex(L, t);
  lua_newtable(L);
  int keys = lua_gettop(L);
  lua_Integer n = 0;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    lua_pop(L, 1);
    if (lua_isinteger(L, -1)) {
      lua_Integer k = lua_tointeger(L, -1);
      if (k >= 1 && k <= seq) continue;
    }
    // Stores a copy, because lua_next needs the key itself to go on.
    lua_pushvalue(L, -1);
    lua_rawseti(L, keys, ++n);
  }
  sort_keys(L, keys, n);
  return n;
}

bool is_identifier(const char* s, std::size_t len) {
  // The cast matters because isalpha and isalnum are undefined for negative char values.
  if (len == 0 || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (std::size_t i = 1; i < len; ++i)
    if (!(std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) return false;
  static const char* const kReserved[] = {"and",  "break", "do",   "else", "elseif", "end",   "false", "for",
                                          "function", "goto", "if", "in", "local",  "nil",   "not",   "or",
                                          "repeat", "return", "then", "true", "until", "while"};
  // Reserved words are no plain keys in Lua, so such a key is shown as ["end"] = 1.
  for (const char* r : kReserved)
    if (std::strlen(r) == len && !std::memcmp(r, s, len)) return false;
  return true;
}

void push_quoted(lua_State* L, int idx) {
  std::size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addchar(&b, '"');
  // The limit counts source bytes before escaping. A text of 250 bytes shows its first 200, then
  // the closing quote and "... (250 bytes)".
  std::size_t shown = len > kMaxText ? kMaxText : len;
  for (std::size_t i = 0; i < shown; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        luaL_addstring(&b, "\\\"");
        break;
      case '\\':
        luaL_addstring(&b, "\\\\");
        break;
      case '\n':
        luaL_addstring(&b, "\\n");
        break;
      case '\r':
        luaL_addstring(&b, "\\r");
        break;
      case '\t':
        luaL_addstring(&b, "\\t");
        break;
      default:
        // Other control characters appear as decimal escapes, byte 7 as \7; bytes above 127 pass
        // through unchanged.
        if (c < 32 || c == 127) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\%d", c);
          luaL_addstring(&b, esc);
        } else {
          luaL_addchar(&b, static_cast<char>(c));
        }
    }
  }
  luaL_addchar(&b, '"');
  if (shown < len) {
    char more[48];
    std::snprintf(more, sizeof more, "... (%zu bytes)", len);
    luaL_addstring(&b, more);
  }
  luaL_pushresult(&b);
}

void push_form(lua_State* L, int idx, int level, int visiting);

// "[k] = " or "name = " for a key in a table form.
void push_key_form(lua_State* L, int key, int level, int visiting) {
  std::size_t len = 0;
  if (lua_type(L, key) == LUA_TSTRING) {
    const char* s = lua_tolstring(L, key, &len);
    if (is_identifier(s, len)) {
      // %s stops at a zero byte, which is_identifier has already ruled out.
      lua_pushfstring(L, "%s = ", s);
      return;
    }
  }
  lua_pushliteral(L, "[");
  push_form(L, key, level, visiting);
  lua_pushliteral(L, "] = ");
  lua_concat(L, 3);
}

void push_table_form(lua_State* L, int t, int level, int visiting) {
  lua_pushvalue(L, t);
  // Found here means the table contains itself. A table that merely occurs twice side by side is
  // written twice, since its mark is removed at the end.
  if (lua_rawget(L, visiting) != LUA_TNIL) {
    lua_pop(L, 1);
    lua_pushliteral(L, "<cycle>");
    return;
  }
  lua_pop(L, 1);
  lua_Integer seq = static_cast<lua_Integer>(lua_rawlen(L, t));
  bool empty = seq == 0;
  // A length of 0 does not prove the table empty, as it may have only named keys; one step of
  // lua_next settles it.
  if (empty) {
    lua_pushnil(L);
    empty = lua_next(L, t) == 0;
    if (!empty) lua_pop(L, 2);
  }
  // Tested before the level limit, so an empty table shows as {} at any depth.
  if (empty) {
    lua_pushliteral(L, "{}");
    return;
  }
  if (level >= kMaxLevels) {
    lua_pushliteral(L, "{...}");
    return;
  }
  lua_pushvalue(L, t);
  lua_pushboolean(L, 1);
  lua_rawset(L, visiting);

  luaL_checkstack(L, 10, nullptr);
  lua_Integer nkeys = push_sorted_keys(L, t, seq);
  int keys = lua_gettop(L);  // the text grows in one slot above the keys
  lua_pushliteral(L, "{");
  int shown = 0;
  // Both loops count in `shown`, so sequence and keyed entries share the limit of 20.
  for (lua_Integer i = 1; i <= seq && shown < kMaxEntries; ++i, ++shown) {
    if (shown) lua_pushliteral(L, ", ");
    lua_rawgeti(L, t, i);
    push_form(L, lua_gettop(L), level + 1, visiting);
    lua_remove(L, -2);
    // Folds the pieces above `keys` into one text after each entry, so a long table does not pile
    // up on the stack.
    lua_concat(L, lua_gettop(L) - keys);
  }
  for (lua_Integer k = 1; k <= nkeys && shown < kMaxEntries; ++k, ++shown) {
    if (shown) lua_pushliteral(L, ", ");
    lua_rawgeti(L, keys, k);
    int key = lua_gettop(L);
    push_key_form(L, key, level + 1, visiting);
    lua_pushvalue(L, key);
    lua_rawget(L, t);
    push_form(L, lua_gettop(L), level + 1, visiting);
    lua_remove(L, -2);
    // The value has just been removed and now the key goes, leaving the text so far, the
    // separator, the key form and the value form for the concat.
    lua_remove(L, key);
    lua_concat(L, lua_gettop(L) - keys);
  }
  if (static_cast<lua_Integer>(shown) < seq + nkeys) lua_pushliteral(L, ", ...");
  lua_pushliteral(L, "}");
  lua_concat(L, lua_gettop(L) - keys);
  lua_remove(L, keys);

  // Takes the mark away so that a later occurrence outside this table is written out again.
  lua_pushvalue(L, t);
  lua_pushnil(L);
  lua_rawset(L, visiting);
}

void push_form(lua_State* L, int idx, int level, int visiting) {
  idx = lua_absindex(L, idx);
  luaL_checkstack(L, 6, nullptr);
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TNONE:
      lua_pushliteral(L, "nil");
      return;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false");
      return;
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) {
        lua_pushfstring(L, "%I", static_cast<LUAI_UACINT>(lua_tointeger(L, idx)));
      } else {
        // Works on a copy, since lua_tolstring would turn the tested number itself into a text.
        lua_pushvalue(L, idx);
        lua_tolstring(L, -1, nullptr);  // "0.5", "1.0", "inf" as tostring shows them
      }
      return;
    case LUA_TSTRING:
      push_quoted(L, idx);
      return;
    case LUA_TTABLE:
      break;
    default:
      // Gives the type name without an address, so the message does not change from run to run.
      lua_pushstring(L, luaL_typename(L, idx));
      return;
  }
  if (push_view_data(L, idx)) {
    int data = lua_gettop(L);
    if (lua_type(L, data) == LUA_TTABLE) {
      lua_pushliteral(L, "_baseID");
      if (lua_rawget(L, data) == LUA_TTABLE) {
        lua_rawgeti(L, -1, 1);
        lua_rawgeti(L, -2, 2);
        // Both calls use -2: the first finds the first ID there, and its pushed text moves the
        // second ID into that place.
        const char* a = lua::push_raw_text(L, -2);
        const char* b = lua::push_raw_text(L, -2);
        lua_pushfstring(L, "instance(%s %s)", a, b);
        // Puts the text where the data was; the settop then drops the IDs and their texts.
        lua_replace(L, data);
        lua_settop(L, data);
        return;
      }
    }
    // Data without a _baseID table still shows as an instance, only without numbers.
    lua_settop(L, data - 1);
    lua_pushliteral(L, "instance");
    return;
  }
  if (push_view_target(L, idx)) {
    // A view with a target is written as that target, and the target is then removed from below
    // the text.
    push_table_form(L, lua_gettop(L), level, visiting);
    lua_remove(L, -2);
    return;
  }
  push_table_form(L, idx, level, visiting);
}

// ---- deep equality

void push_path_segment(lua_State* L, int key) {
  std::size_t len = 0;
  if (lua_type(L, key) == LUA_TSTRING) {
    const char* s = lua_tolstring(L, key, &len);
    if (is_identifier(s, len)) {
      lua_pushfstring(L, ".%s", s);
      return;
    }
  }
  lua_newtable(L);
  int visiting = lua_gettop(L);
  lua_pushliteral(L, "[");
  // Starts one level below the limit, so a table used as a key shows its own entries but no filled
  // tables inside them.
  push_form(L, key, kMaxLevels - 1, visiting);
  lua_pushliteral(L, "]");
  lua_concat(L, 3);
  lua_remove(L, visiting);
}

bool same_metatable(lua_State* L, int a, int b) {
  // lua_getmetatable pushes nothing when it answers 0, so ha + hb is the number of values to pop.
  // Two tables without metatables count as the same.
  int ha = lua_getmetatable(L, a);
  int hb = lua_getmetatable(L, b);
  bool same = ha == hb && (!ha || lua_rawequal(L, -1, -2));
  lua_pop(L, ha + hb);
  return same;
}

bool equal(lua_State* L, int a, int b, int visiting, int depth);

// Pushes the path, the actual and the expected value of a difference at the
// top (no path).
bool differ_here(lua_State* L, int a, int b) {
  // Starts as an empty path; equal_tables adds a segment for each table around the difference.
  lua_pushliteral(L, "");
  lua_pushvalue(L, a);
  lua_pushvalue(L, b);
  return false;
}

// Views stand for data elsewhere: equal when they guard the same data.
bool equal_views(lua_State* L, int a, int b, bool* decided) {
  int top = lua_gettop(L);
  bool va = push_view_data(L, a) || push_view_target(L, a);
  int na = lua_gettop(L) - top;
  bool vb = push_view_data(L, b) || push_view_target(L, b);
  *decided = va || vb;
  // Requires that each side pushed one value and that these are the same object; two views of
  // different data differ even if the contents match.
  bool same = va && vb && lua_gettop(L) - top == 2 && na == 1 && lua_rawequal(L, -1, -2) && same_metatable(L, a, b);
  lua_settop(L, top);
  return same;
}

bool equal_tables(lua_State* L, int a, int b, int visiting, int depth) {
  bool decided = false;
  if (equal_views(L, a, b, &decided)) return true;
  // Once either side is a view its contents are not compared, and tables with different metatables
  // differ whatever they hold.
  if (decided || !same_metatable(L, a, b)) return differ_here(L, a, b);
  // A pair already being compared further up counts as equal here.
  lua_pushvalue(L, a);
  // `visiting` maps a table of the actual value to its present partner, so two tables that each
  // hold themselves under the same key compare as equal instead of recursing on.
  if (lua_rawget(L, visiting) != LUA_TNIL && lua_rawequal(L, -1, b)) {
    lua_pop(L, 1);
    return true;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, a);
  lua_pushvalue(L, b);
  lua_rawset(L, visiting);

  luaL_checkstack(L, 12, nullptr);
  int top = lua_gettop(L);
  // top + 1: the least key whose values differ; top + 2 to top + 4: the
  // path below it, the actual and the expected value there.
  lua_settop(L, top + 4);
  bool found = false;
  // The first pass compares each key of a with b; the second finds the keys that only b has, whose
  // counterpart is nil.
  for (int self : {a, b}) {
    lua_pushnil(L);
    while (lua_next(L, self)) {
      lua_pop(L, 1);
      int key = lua_gettop(L);
      lua_pushvalue(L, key);
      int in_a = lua_rawget(L, a) != LUA_TNIL;
      lua_pushvalue(L, key);
      lua_rawget(L, b);
      // Keys of b that a holds were compared with a's keys.
      bool same = (self == b && in_a) || equal(L, key + 1, key + 2, visiting, depth + 1);
      // Keeps the least differing key, so the report does not depend on the order in which
      // lua_next visits them.
      if (!same && (!found || key_before(L, key, top + 1))) {
        lua_pushvalue(L, key);
        lua_replace(L, top + 1);
        for (int k = 0; k < 3; ++k) {
          // The two values lie at key + 1 and key + 2, so the path, actual and expected value that
          // equal left start at key + 3.
          lua_pushvalue(L, key + 3 + k);
          lua_replace(L, top + 2 + k);
        }
        found = true;
      }
      // Leaves the key on top, as the next lua_next call requires.
      lua_settop(L, key);
    }
  }
  if (found) {
    // Puts this table's key in front of the path from below. For {p = {1, 2}} against {p = {1, 3}}
    // the inner table gives [2] and this one .p, together .p[2].
    push_path_segment(L, top + 1);
    lua_pushvalue(L, top + 2);
    lua_concat(L, 2);
    lua_replace(L, top + 2);
    // Removing the key slot moves path, actual and expected down to top + 1 to top + 3, the layout
    // the caller expects.
    lua_remove(L, top + 1);
    lua_settop(L, top + 3);
  } else {
    lua_settop(L, top);
  }
  lua_pushvalue(L, a);
  lua_pushnil(L);
  lua_rawset(L, visiting);
  return !found;
}

bool equal(lua_State* L, int a, int b, int visiting, int depth) {
  a = lua_absindex(L, a);
  b = lua_absindex(L, b);
  int ta = lua_type(L, a), tb = lua_type(L, b);
  if (ta != tb) return differ_here(L, a, b);
  // Values that are no tables are settled by raw equality, and one table met on both sides needs
  // no look inside.
  if (ta != LUA_TTABLE || lua_rawequal(L, a, b)) return lua_rawequal(L, a, b) || differ_here(L, a, b);
  if (depth > kMaxCompareDepth) return differ_here(L, a, b);
  return equal_tables(L, a, b, visiting, depth);
}

}  // namespace

void push_value_form(lua_State* L, int idx) {
  // Fixed before the new table is pushed, which would shift a relative index.
  idx = lua_absindex(L, idx);
  lua_newtable(L);
  int visiting = lua_gettop(L);
  push_form(L, idx, 0, visiting);
  lua_remove(L, visiting);
}

bool deep_equal(lua_State* L, int a, int b) {
  a = lua_absindex(L, a);
  b = lua_absindex(L, b);
  lua_newtable(L);
  int visiting = lua_gettop(L);
  bool same = equal(L, a, b, visiting, 0);
  // Takes out only the helper table below the results: after a difference the three values stay
  // for the caller, after equality nothing does.
  lua_remove(L, visiting);
  return same;
}

}  // namespace zolk::test_runner
