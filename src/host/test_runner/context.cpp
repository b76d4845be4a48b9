/*
 * Finds where a test file stands on the Lua call stack, and copies the recorder's new errors into
 * the file's context. find_frame_of scans the inner end of the stack first and asks stack_depth
 * for the outer end when that window was full. test_file_line turns the frame found into a line
 * number, with 0 for none.
 */
#include "host/test_runner/context.h"

#include <cstring>

#include "lua/args.h"

namespace zolk::test_runner {

FileContext& context_of(lua_State* L) {
  return *static_cast<FileContext*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int stack_depth(lua_State* L) {
  lua_Debug ar;
  int lo = 0, hi = 1;  // level lo exists (0 always counts), level hi is probed
  // The result is the deepest level's index: with levels 0 to 9 the probes 1, 2, 4 and 8 succeed
  // and 16 fails, then 12 and 10 fail and 9 succeeds, giving 9.
  while (lua_getstack(L, hi, &ar)) {
    lo = hi;
    if (hi > (1 << 29)) return hi;
    hi *= 2;
  }
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    if (lua_getstack(L, mid, &ar))
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

namespace {

bool is_frame_of(lua_State* L, int level, const char* chunkname, lua_Debug* ar) {
  return lua_getstack(L, level, ar) && lua_getinfo(L, "Sl", ar) && ar->currentline > 0 && ar->source &&
         !std::strcmp(ar->source, chunkname);
}

}  // namespace

int find_frame_of(lua_State* L, const char* chunkname, lua_Debug* ar) {
  constexpr int kWindow = 64;
  int level = 0;
  for (; level < kWindow && lua_getstack(L, level, ar); ++level)
    if (is_frame_of(L, level, chunkname, ar)) return level;
  if (level < kWindow) return -1;  // the whole stack was looked at
  int depth = stack_depth(L);
  // Starts past what the first loop saw: at depth 99 it checks levels 64 to 99, at depth 200
  // levels 137 to 200.
  for (int l = depth - kWindow + 1 > level ? depth - kWindow + 1 : level; l <= depth; ++l)
    if (is_frame_of(L, l, chunkname, ar)) return l;
  return -1;
}

int FileContext::test_file_line() const {
  if (!L) return 0;
  lua_Debug ar;
  return find_frame_of(L, chunkname.c_str(), &ar) >= 0 ? ar.currentline : 0;
}

void FileContext::collect_recorder_errors() {
  if (recorder_ref == LUA_NOREF || !L || !lua_checkstack(L, 4)) return;
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, recorder_ref);
  if (lua::raw_field(L, -1, "errors") == LUA_TTABLE) {
    std::size_t n = lua_rawlen(L, -1);
    // With 2 errors seen and a length of 5, entries 3 to 5 are copied.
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
