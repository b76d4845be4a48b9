#include "host/test_runner/context.h"

#include <cstring>

#include "lua/args.h"

namespace zolk::test_runner {

FileContext& context_of(lua_State* L) {
  return *static_cast<FileContext*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int FileContext::test_file_line() const {
  if (!L) return 0;
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sl", &ar)) continue;
    if (ar.currentline > 0 && ar.source && !std::strcmp(ar.source, chunkname.c_str())) return ar.currentline;
  }
  return 0;
}

void FileContext::collect_recorder_errors() {
  if (recorder_ref == LUA_NOREF || !L || !lua_checkstack(L, 4)) return;
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, recorder_ref);
  if (lua::raw_field(L, -1, "errors") == LUA_TTABLE) {
    std::size_t n = lua_rawlen(L, -1);
    for (std::size_t i = recorder_errors_seen + 1; i <= n; ++i) {
      lua_rawgeti(L, -1, static_cast<lua_Integer>(i));
      std::size_t len = 0;
      const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : "(an error that is no text)";
      if (!len) len = std::strlen(s);
      try {
        errors.push_back(HandlerError{std::string(s, len), 0});
      } catch (...) {
      }
      lua_pop(L, 1);
    }
    recorder_errors_seen = n;
  }
  lua_settop(L, top);
}

}  // namespace zolk::test_runner
