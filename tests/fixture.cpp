/*
 * Opens a Lua state with the framework started and passes Lua text through it for the tests.
 * Framework log lines arrive through sink_ and gather in lines_ until log() takes them. run and
 * eval put the stack back as they found it, which TearDown checks against top_ before closing the
 * state.
 */
#include "fixture.h"

#include "core/framework_module.h"

namespace zolk::test {

void State::SetUp() {
  L = luaL_newstate();
  luaL_openlibs(L);
  ASSERT_TRUE(start_framework(L)) << lua_tostring(L, -1);
  // The lambda captures nothing, so it can serve as a plain function pointer; ctx carries the
  // fixture instead.
  sink_.line = [](void* ctx, const char* tag, const char* text, std::size_t len) {
    static_cast<State*>(ctx)->lines_.push_back("[" + std::string(tag) + "] " + std::string(text, len));
  };
  sink_.ctx = this;
  sink_.replace_output = true;
  set_log_sink(L, &sink_);
  ok("MODE_DEBUG = true; DEBUG_FILE = ''");
  top_ = lua_gettop(L);
}

void State::TearDown() {
  if (!L) return;
  EXPECT_EQ(lua_gettop(L), top_) << "the Lua stack grew";
  lua_close(L);
}

std::string State::run(const std::string& code) {
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
    // lua_tostring answers null for an error value such as a table, and a std::string must not be
    // built from null.
    std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-text error)";
    lua_pop(L, 1);
    return msg;
  }
  return "";
}

void State::ok(const std::string& code) {
  std::string err = run(code);
  ASSERT_EQ(err, "") << code;
}

std::string State::eval(const std::string& expr) {
  int base = lua_gettop(L);
  std::string code = "return " + expr;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK ||
      lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
    std::string msg = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_settop(L, base);
    return msg;
  }
  std::string out;
  for (int i = base + 1; i <= lua_gettop(L); ++i) {
    if (i > base + 1) out += ", ";
    // luaL_tolstring pushes its text, so it is popped at once to keep lua_gettop, the loop's
    // bound, at the last result.
    out += luaL_tolstring(L, i, nullptr);
    lua_pop(L, 1);
  }
  lua_settop(L, base);
  return out;
}

std::vector<std::string> State::log() {
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

}  // namespace zolk::test
