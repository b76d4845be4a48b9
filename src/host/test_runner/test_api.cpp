/*
 * Gives a test file its two globals, a callable test table and expect, as C closures that carry
 * the file context. Declaring a test only queues its function, as a registry reference in the
 * context. expect(v) builds a fresh table whose closures share v and that table; each returns
 * quietly when v passes, and otherwise builds a message on the Lua stack and raises it through
 * fail_top. fail_top also stores the message in the registry, where is_expectation_failure looks
 * for it. install_test_api has to run before the file's own code, because it saves string.find for
 * message_matches.
 */
#include "host/test_runner/test_api.h"

#include <cstring>
#include <new>

#include "host/test_runner/values.h"
#include "lua/args.h"
#include "lua/guard.h"

namespace zolk::test_runner {
namespace {

// The address of the variable is the registry key, not its value, so these two must stay separate
// objects although both hold 0.
const char kFailureKey = 0;  // registry: the message of the last failed expectation
const char kFindKey = 0;     // registry: string.find as the file found it

// Expectation closures: upvalue 1 the context, 2 the tested value, 3 the
// expectation table (so `:` calls can be told from `.` calls).
constexpr int kValue = 2;
constexpr int kSelf = 3;

// With expect(v):to_be(x) the expectation table arrives as argument 1 and x as argument 2; with a
// dot x is argument 1.
int first_arg(lua_State* L) { return lua_gettop(L) >= 1 && lua_rawequal(L, 1, lua_upvalueindex(kSelf)) ? 2 : 1; }

// Raises the message on top, prefixed with the position of the code that made
// the expectation, as a failed expectation.
[[noreturn]] void fail_top(lua_State* L) {
  // Level 1 is the function that called the expectation, so the position is the test's line; the
  // insert puts it in front of the message.
  luaL_where(L, 1);
  lua_insert(L, -2);
  lua_concat(L, 2);
  // Copied after the position was added, because is_expectation_failure compares the whole raised
  // text.
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kFailureKey);
  lua_error(L);
  __builtin_unreachable();
}

// "expected <form of e>, got <form of a>"
void push_expected_got(lua_State* L, int e, int a) {
  // Made absolute because the pushes below shift relative indices; upvalue pseudo-indices come
  // through unchanged.
  e = lua_absindex(L, e);
  a = lua_absindex(L, a);
  lua_pushliteral(L, "expected ");
  push_value_form(L, e);
  lua_pushliteral(L, ", got ");
  push_value_form(L, a);
  lua_concat(L, 4);
}

int to_be(lua_State* L) {
  int i = first_arg(L);
  // Pads a missing argument with nil and drops extra ones, so index i is valid and the message
  // starts at a known height.
  lua_settop(L, i);
  // Raw equality runs no __eq: 1 and 1.0 pass as the same number, two tables pass only if they are
  // one table, and NaN differs from itself.
  if (lua_rawequal(L, lua_upvalueindex(kValue), i)) return 0;
  push_expected_got(L, i, lua_upvalueindex(kValue));
  if (lua_type(L, i) == LUA_TTABLE && lua_type(L, lua_upvalueindex(kValue)) == LUA_TTABLE) {
    lua_pushliteral(L, " (not the same table; to_equal compares contents)");
    lua_concat(L, 2);
  }
  fail_top(L);
}

int to_equal(lua_State* L) {
  int i = first_arg(L);
  lua_settop(L, i);
  if (deep_equal(L, lua_upvalueindex(kValue), i)) return 0;
  int path = i + 1;  // path, actual, expected
  std::size_t len = 0;
  lua_tolstring(L, path, &len);
  push_expected_got(L, i, lua_upvalueindex(kValue));
  // The path is empty when the values differ as a whole, and the inner pair would only repeat the
  // message. expect({a = 2}).to_equal({a = 1}) reads: expected {a = 1}, got {a = 2}: at .a
  // expected 1, got 2.
  if (len > 0) {
    lua_pushliteral(L, ": at ");
    lua_pushvalue(L, path);
    lua_pushliteral(L, " ");
    push_expected_got(L, path + 2, path + 1);
    lua_concat(L, 5);
  }
  fail_top(L);
}

int to_be_nil(lua_State* L) {
  if (lua_isnil(L, lua_upvalueindex(kValue))) return 0;
  lua_pushliteral(L, "expected nil, got ");
  push_value_form(L, lua_upvalueindex(kValue));
  lua_concat(L, 2);
  fail_top(L);
}

bool holds_text(const char* s, std::size_t len, const char* part, std::size_t plen) {
  if (plen == 0) return true;
  if (plen > len) return false;
  return memmem(s, len, part, plen) != nullptr;
}

int to_contain(lua_State* L) {
  int i = first_arg(L);
  lua_settop(L, i);
  int v = lua_upvalueindex(kValue);
  // The strict type checks keep a number from being searched as text; mixed types drop through to
  // the failure below.
  if (lua_type(L, v) == LUA_TSTRING && lua_type(L, i) == LUA_TSTRING) {
    std::size_t len = 0, plen = 0;
    const char* s = lua_tolstring(L, v, &len);
    const char* p = lua_tolstring(L, i, &plen);
    if (holds_text(s, len, p, plen)) return 0;
  } else if (lua_type(L, v) == LUA_TTABLE) {
    // Covers the sequence part alone, so values under named keys are not searched.
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, v));
    for (lua_Integer k = 1; k <= n; ++k) {
      lua_rawgeti(L, v, k);
      bool same = deep_equal(L, -1, i);
      // Drops the element and, after a mismatch, the three values deep_equal left above it.
      lua_settop(L, i);
      if (same) return 0;
    }
  }
  lua_pushliteral(L, "expected ");
  push_value_form(L, v);
  lua_pushliteral(L, " to contain ");
  push_value_form(L, i);
  lua_concat(L, 4);
  fail_top(L);
}

// Whether the message at m holds the text p or matches it as a pattern.
bool message_matches(lua_State* L, int m, int p) {
  std::size_t len = 0, plen = 0;
  const char* s = lua_tolstring(L, m, &len);
  const char* part = lua_tolstring(L, p, &plen);
  // The literal search comes first, so a text with magic characters such as f(x) is found as
  // written.
  if (holds_text(s, len, part, plen)) return true;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kFindKey);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_pushvalue(L, m);
  lua_pushvalue(L, p);
  bool found = lua_pcall(L, 2, 1, 0) == LUA_OK && !lua_isnil(L, -1);  // a malformed pattern matches nothing
  // pcall leaves one value, the result or the error, so this pop restores the stack that to_fail
  // relies on.
  lua_pop(L, 1);
  return found;
}

int to_fail(lua_State* L) {
  int i = first_arg(L);
  lua_settop(L, i);
  int pattern = i;
  if (!lua::is_absent(L, pattern) && lua_type(L, pattern) != LUA_TSTRING) {
    lua_pushliteral(L, "to_fail takes a text or pattern, got ");
    push_value_form(L, pattern);
    lua_concat(L, 2);
    fail_top(L);
  }
  int fn = lua_upvalueindex(kValue);
  if (!lua::is_callable(L, fn)) {
    lua_pushliteral(L, "to_fail needs a function, got ");
    push_value_form(L, fn);
    lua_concat(L, 2);
    fail_top(L);
  }
  int top = lua_gettop(L);
  lua_pushvalue(L, fn);
  // Keeps the results so the message can list them: a function that returns 1 and 2 gives "it
  // returned 1, 2".
  if (lua_pcall(L, 0, LUA_MULTRET, 0) == LUA_OK) {
    int n = lua_gettop(L) - top;
    // Two pushes per result, the separator and the form, plus room for the heading.
    luaL_checkstack(L, 2 * n + 4, nullptr);
    lua_pushliteral(L, "expected the call to fail, it returned");
    if (n == 0) lua_pushliteral(L, " nothing");
    for (int k = 1; k <= n; ++k) {
      lua_pushstring(L, k == 1 ? " " : ", ");
      push_value_form(L, top + k);
    }
    // Joins only the pieces above the results; for two results these are the heading and two
    // pairs, five in all.
    lua_concat(L, lua_gettop(L) - (top + n));
    fail_top(L);
  }
  push_error_text(L, -1);
  int message = lua_gettop(L);
  // Answers the top of the stack, which is the message because message_matches leaves the height
  // unchanged.
  if (lua::is_absent(L, pattern) || message_matches(L, message, pattern)) return 1;
  lua_pushliteral(L, "expected an error matching ");
  push_value_form(L, pattern);
  lua_pushliteral(L, ", got ");
  push_value_form(L, message);
  lua_concat(L, 4);
  fail_top(L);
}

const luaL_Reg kExpectations[] = {
    {"to_be", lua::guarded<to_be>},
    {"to_equal", lua::guarded<to_equal>},
    {"to_be_nil", lua::guarded<to_be_nil>},
    {"to_contain", lua::guarded<to_contain>},
    {"to_fail", lua::guarded<to_fail>},
    {nullptr, nullptr},
};

int expect(lua_State* L) {
  lua_settop(L, 1);
  lua_createtable(L, 0, 5);
  int self = 2;
  for (const luaL_Reg* r = kExpectations; r->name; ++r) {
    // The push order fixes the upvalue numbers that kValue and kSelf name.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, self);
    lua_pushcclosure(L, r->func, 3);
    lua_setfield(L, self, r->name);
  }
  return 1;
}

// test(name, fn) as the test table's __call, test.skip(name, fn).
int declare(lua_State* L, int first, bool skip) {
  FileContext& c = context_of(L);
  if (c.running_test) return luaL_error(L, "test() declares tests at the top level of the file, not inside a test");
  if (lua_type(L, first) != LUA_TSTRING) return luaL_error(L, "test() needs a name (a text) first");
  if (!lua_isfunction(L, first + 1)) return luaL_error(L, "test() needs the test as a function after its name");
  std::size_t len = 0;
  const char* name = lua_tolstring(L, first, &len);
  int line = c.test_file_line();
  // The registry reference keeps the function alive after the file's top level has ended. If the
  // list cannot grow, no TestCase holds the reference, so it is released before the exception goes
  // on.
  lua_pushvalue(L, first + 1);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  try {
    c.tests.push_back(TestCase{std::string(name, len), line, skip, ref});
  } catch (...) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    throw;
  }
  return 0;
}

// __call passes the called table as argument 1, so the name is at 2; test.skip is called with a
// dot and has it at 1.
int test_call(lua_State* L) { return declare(L, 2, false); }
int test_skip(lua_State* L) { return declare(L, 1, true); }

}  // namespace

void push_error_text(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  if (lua_type(L, idx) == LUA_TSTRING) {
    lua_pushvalue(L, idx);
    return;
  }
  // raw_field pushes what it finds: a text is the answer as it stands, anything else is popped.
  if (lua::raw_field(L, idx, "_string") == LUA_TSTRING) return;
  lua_pop(L, 1);
  if (lua_type(L, idx) == LUA_TNUMBER) {
    // Converts a copy, because lua_tolstring changes a number in place.
    lua_pushvalue(L, idx);
    lua_tolstring(L, -1, nullptr);
    return;
  }
  push_value_form(L, idx);
}

int test_log(lua_State* L) {
  FileContext& c = context_of(L);
  // The clamp keeps the subtraction below from wrapping around if the mark lies past the end of
  // the log.
  std::size_t from = c.log_mark < c.log.size() ? c.log_mark : c.log.size();
  std::size_t n = c.log.size() - from;
  lua_createtable(L, static_cast<int>(n < 1u << 24 ? n : 0), 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& line = c.log[from + i];
    lua_pushlstring(L, line.data(), line.size());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int test_errors(lua_State* L) {
  FileContext& c = context_of(L);
  c.collect_recorder_errors();
  std::size_t from = c.errors_taken < c.errors.size() ? c.errors_taken : c.errors.size();
  std::size_t n = c.errors.size() - from;
  lua_createtable(L, static_cast<int>(n < 1u << 24 ? n : 0), 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& text = c.errors[from + i].text;
    lua_pushlstring(L, text.data(), text.size());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  // Moves the mark once the list is complete. With 3 errors of which 1 was taken, this call
  // answers 2, and the next starts after them.
  c.errors_taken = c.errors.size();
  return 1;
}

bool is_expectation_failure(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  // Without this check a nil error value would equal the nil the registry gives before any
  // expectation has failed.
  if (lua_type(L, idx) != LUA_TSTRING) return false;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kFailureKey);
  bool same = lua_rawequal(L, -1, idx);
  lua_pop(L, 1);
  return same;
}

void install_test_api(lua_State* L, FileContext* ctx) {
  luaL_checkstack(L, 8, nullptr);
  // string.find as the libraries made it, before the file can replace it.
  if (lua_getglobal(L, "string") == LUA_TTABLE) {
    lua_getfield(L, -1, "find");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kFindKey);
  }
  lua_pop(L, 1);

  lua_createtable(L, 0, 2);  // the zolk.test module
  int module = lua_gettop(L);

  lua_createtable(L, 0, 3);  // test
  int test = lua_gettop(L);
  const luaL_Reg members[] = {
      {"skip", lua::guarded<test_skip>},
      {"log", lua::guarded<test_log>},
      {"errors", lua::guarded<test_errors>},
      {nullptr, nullptr},
  };
  lua_pushlightuserdata(L, ctx);
  lua::set_closures(L, test, members, 1);
  lua_createtable(L, 0, 1);
  lua_pushlightuserdata(L, ctx);
  lua_pushcclosure(L, lua::guarded<test_call>, 1);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, test);
  lua_pushvalue(L, test);
  lua_setfield(L, module, "test");
  lua_setglobal(L, "test");

  lua_pushlightuserdata(L, ctx);
  lua_pushcclosure(L, lua::guarded<expect>, 1);
  // The module field and the global share one closure; each of the two sets pops one copy.
  lua_pushvalue(L, -1);
  lua_setfield(L, module, "expect");
  lua_setglobal(L, "expect");

  // Entered as a loaded module, so require("zolk.test") answers this table without searching for a
  // file.
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushvalue(L, module);
  lua_setfield(L, -2, "zolk.test");
  lua_pop(L, 2);
}

}  // namespace zolk::test_runner
