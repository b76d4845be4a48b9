// The recorder's lists and the text form of recorded values.
#include <cstdio>

#include "lua/guard.h"
#include "host/recorder_parts.h"
#include "lua/args.h"
#include "lua/text.h"
#include "object/instance_view.h"

namespace zolk::host::recorder {
namespace {

// Texts nest at most this deep; deeper tables read "{...}".
constexpr int kMaxTextDepth = 6;

// Tests ASCII ranges by hand, so the answer does not depend on the locale. "hp_2" passes; "2hp",
// "a-b" and the empty string fail, and push_table_text writes such keys in brackets.
bool is_identifier(const char* s, std::size_t len) {
  if (len == 0 || (s[0] >= '0' && s[0] <= '9')) return false;
  for (std::size_t i = 0; i < len; ++i) {
    char c = s[i];
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Expects an absolute index to a value that is already a string. The length comes from Lua, so
// embedded zero bytes are escaped and do not end the text; bytes from 128 up pass unchanged.
void push_quoted(lua_State* L, int i) {
  std::size_t len = 0;
  const char* s = lua_tolstring(L, i, &len);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addchar(&b, '"');
  for (std::size_t k = 0; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (c == '"' || c == '\\') {
      luaL_addchar(&b, '\\');
      luaL_addchar(&b, static_cast<char>(c));
    } else if (c == '\n') {
      luaL_addstring(&b, "\\n");
    } else if (c < 32 || c == 127) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%d", c);
      luaL_addstring(&b, esc);
    } else {
      luaL_addchar(&b, static_cast<char>(c));
    }
  }
  luaL_addchar(&b, '"');
  luaL_pushresult(&b);
}

// Declared ahead because tables and the values inside them render each other.
void push_value_text(lua_State* L, int i, int depth);

// Sorts the strings of the list at t (1..n) in place, bytewise.
void sort_texts(lua_State* L, int t, lua_Integer n) {
  // Insertion sort: the string at i is held on the stack while greater ones move up a slot. With
  // b, c, a and i = 3, c goes to 3, b to 2, and a lands at 1.
  for (lua_Integer i = 2; i <= n; ++i) {
    lua_rawgeti(L, t, i);
    lua_Integer j = i - 1;
    while (j >= 1) {
      lua_rawgeti(L, t, j);
      // Not less and not equal means greater. Equal strings end the scan, so they keep their
      // order.
      bool greater = lua_compare(L, -1, -2, LUA_OPLT) == 0 && !lua_rawequal(L, -1, -2);
      if (!greater) {
        lua_pop(L, 1);
        break;
      }
      lua_rawseti(L, t, j + 1);
      --j;
    }
    // Both ways out of the loop leave the held string on top: the break pops the compared one, and
    // lua_rawseti has already taken it when j reaches 0.
    lua_rawseti(L, t, j + 1);
  }
}

void push_table_text(lua_State* L, int t, int depth) {
  int base = lua_gettop(L);
  // The slot numbers in this function rely on push_view_data leaving one value on success and none
  // otherwise.
  if (push_view_data(L, t)) {
    // An instance view reads as its base ID; its class tables would drown the
    // line.
    if (lua::raw_field(L, base + 1, "_baseID") == LUA_TTABLE) {
      lua_rawgeti(L, base + 2, 1);
      lua_rawgeti(L, base + 2, 2);
      lua::push_format(L, "view(%v %v)", base + 3, base + 4);
    } else {
      lua_pushliteral(L, "view()");
    }
    lua_replace(L, base + 1);
    lua_settop(L, base + 1);
    return;
  }
  // The outermost table has depth 0, so six levels are written out. This limit is also what ends
  // the recursion for a table that contains itself.
  if (depth >= kMaxTextDepth) {
    lua_pushliteral(L, "{...}");
    return;
  }
  lua::check_stack(L, 8);
  lua_newtable(L);  // base + 1: the item texts in order
  int items = base + 1;
  // Keys 1 to count are written without a key; the second pass skips exactly those. {10, 20, hp =
  // 5, [7] = true} reads {10, 20, [7] = true, hp = 5}.
  lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, t));
  for (lua_Integer k = 1; k <= count; ++k) {
    lua_rawgeti(L, t, k);
    push_value_text(L, -1, depth + 1);
    lua_rawseti(L, items, k);
    lua_pop(L, 1);
  }
  lua_newtable(L);  // base + 2: the keyed texts, sorted below
  int keyed = base + 2;
  lua_Integer nkeyed = 0;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    bool in_sequence = lua_isinteger(L, -2) && lua_tointeger(L, -2) >= 1 && lua_tointeger(L, -2) <= count;
    if (!in_sequence) {
      std::size_t len = 0;
      // Only real string keys go to lua_tolstring: it would convert a number key in place, and
      // lua_next would then lose its position.
      const char* s = lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &len) : nullptr;
      if (s && is_identifier(s, len)) {
        lua_pushvalue(L, -2);
      } else {
        lua_pushliteral(L, "[");
        push_value_text(L, -3, depth + 1);
        lua_pushliteral(L, "]");
        lua_concat(L, 3);
      }
      lua_pushliteral(L, " = ");
      push_value_text(L, -3, depth + 1);
      lua_concat(L, 3);
      lua_rawseti(L, keyed, ++nkeyed);
    }
    lua_pop(L, 1);
  }
  // lua_next has no fixed order; sorting makes the text independent of it.
  sort_texts(L, keyed, nkeyed);
  for (lua_Integer k = 1; k <= nkeyed; ++k) {
    lua_rawgeti(L, keyed, k);
    lua_rawseti(L, items, count + k);
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addchar(&b, '{');
  for (lua_Integer k = 1; k <= count + nkeyed; ++k) {
    if (k > 1) luaL_addstring(&b, ", ");
    // The buffer may keep a slot of its own on the stack, so items is addressed by absolute index.
    lua_rawgeti(L, items, k);
    luaL_addvalue(&b);
  }
  luaL_addchar(&b, '}');
  luaL_pushresult(&b);
  lua_replace(L, base + 1);
  lua_settop(L, base + 1);
}

// Pushes the text form of the value at i as a script literal would read.
void push_value_text(lua_State* L, int i, int depth) {
  // Made absolute before anything is pushed, so callers may pass -1 or -3.
  i = lua_absindex(L, i);
  switch (lua_type(L, i)) {
    case LUA_TSTRING:
      push_quoted(L, i);
      break;
    case LUA_TTABLE:
      push_table_text(L, i, depth);
      break;
    case LUA_TFUNCTION:
      lua_pushliteral(L, "function");
      break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      lua_pushliteral(L, "userdata");
      break;
    case LUA_TTHREAD:
      lua_pushliteral(L, "thread");
      break;
    default:
      lua::push_text(L, i);  // nil, booleans, numbers in the number-to-text form
      break;
  }
}

}  // namespace

// Pops the value on top. The list index is resolved while that value is still there, so -2 names a
// list right below it.
void append(lua_State* L, int list) {
  list = lua_absindex(L, list);
  lua_rawseti(L, list, static_cast<lua_Integer>(lua_rawlen(L, list)) + 1);
}

// Leaves the table on the stack and returns its index. A field holding anything but a table is
// overwritten with a new one.
int push_table_field(lua_State* L, int rec, const char* field) {
  rec = lua_absindex(L, rec);
  if (lua::raw_field(L, rec, field) == LUA_TTABLE) return lua_gettop(L);
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, field);
  lua_pushvalue(L, -2);
  lua_rawset(L, rec);
  return lua_gettop(L);
}

// Stores the count in "n" because nil arguments leave holes that the table's length would not
// report reliably.
void push_record(lua_State* L, int name, int first, int count) {
  name = lua_absindex(L, name);
  first = lua_absindex(L, first);
  lua_createtable(L, count, 2);
  lua_pushvalue(L, name);
  lua_setfield(L, -2, "name");
  lua_pushinteger(L, count);
  lua_setfield(L, -2, "n");
  for (int i = 0; i < count; ++i) {
    lua_pushvalue(L, first + i);
    lua_rawseti(L, -2, i + 1);
  }
}

int push_values(lua_State* L, int list) {
  list = lua_absindex(L, list);
  lua_getfield(L, list, "n");
  lua_Integer n = lua_tointeger(L, -1);
  lua_pop(L, 1);
  // A missing "n" reads as 0. The upper bound keeps the cast to int and the stack request within
  // range.
  if (n < 0 || n > 1000000) n = 0;
  lua::check_stack(L, static_cast<int>(n));
  for (lua_Integer i = 1; i <= n; ++i) lua_rawgeti(L, list, i);
  return static_cast<int>(n);
}

void push_record_text(lua_State* L, int record) {
  record = lua_absindex(L, record);
  int top = lua_gettop(L);
  lua_getfield(L, record, "name");
  lua_pushliteral(L, "(");
  lua_getfield(L, record, "n");
  lua_Integer n = lua_tointeger(L, -1);
  lua_pop(L, 1);
  for (lua_Integer k = 1; k <= n; ++k) {
    if (k > 1) lua_pushliteral(L, ", ");
    lua_rawgeti(L, record, k);
    push_value_text(L, -1, 0);
    lua_remove(L, -2);
    // Folds the pieces into one string so that long records do not fill the stack. The count is 3
    // after the first argument and grows by 2, so the sixth brings 13 and the first fold.
    if (lua_gettop(L) - top > 12) {
      lua_concat(L, lua_gettop(L) - top);
    }
  }
  lua_pushliteral(L, ")");
  lua_concat(L, lua_gettop(L) - top);
}

// Pops the error on top and appends it to the kErrors list, creating the list at need. Anything
// but a string, numbers included, is turned into text first.
void keep_error(lua_State* L, int rec) {
  rec = lua_absindex(L, rec);
  push_table_field(L, rec, kErrors);
  lua_insert(L, -2);
  if (lua_type(L, -1) != LUA_TSTRING) {
    lua::push_text(L, -1);
    lua_remove(L, -2);
  }
  append(L, -2);
  lua_pop(L, 1);
}

}  // namespace zolk::host::recorder
