/*
 * Installs the recorder as the Lua global REC and reads its lists back as C++ strings, with take
 * copying a list and then emptying it.
 */
#include "recording_glue.h"

namespace zolk::test {

void RecordingGlue::SetUp() {
  State::SetUp();
  if (HasFatalFailure()) return;
  ok("REC = require('zolk.recorder').new():install()");
}

std::vector<std::string> RecordingGlue::take(const char* which) {
  std::vector<std::string> out;
  int top = lua_gettop(L);
  lua_getglobal(L, "REC");
  lua_getfield(L, -1, "lines");
  // REC is pushed again as the self argument, which makes this the call REC:lines(which).
  lua_pushvalue(L, -2);
  lua_pushstring(L, which);
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    ADD_FAILURE() << lua_tostring(L, -1);
    lua_settop(L, top);
    return out;
  }
  for (lua_Integer i = 1, n = static_cast<lua_Integer>(lua_rawlen(L, -1)); i <= n; ++i) {
    lua_rawgeti(L, -1, i);
    out.emplace_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_settop(L, top);
  // A new table replaces the list only after the copy, so the next take starts from nothing; a
  // failed call returns earlier and leaves the list alone.
  ok(std::string("REC.") + which + " = {}");
  return out;
}

std::vector<std::string> RecordingGlue::calls() { return take("calls"); }
std::vector<std::string> RecordingGlue::entries() { return take("entries"); }

void RecordingGlue::engine(bool deferred) {
  ok(deferred ? "REC:engine{deferred = true}" : "REC:engine()");
}

}  // namespace zolk::test
