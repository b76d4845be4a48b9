/*
 * Formats a message, appends the Lua call stack and passes the result to debug_print, so mode
 * flags, tags and handlers act as they do for log. The two public functions differ only in the
 * separator they give the shared helper.
 */
#include "lua/guard.h"
#include "core/log_trace.h"

#include <cstdarg>

#include "core/log.h"
#include "lua/text.h"

namespace zolk {

namespace {

// Logs the text on top followed by `between` and the traceback; pops the text.
void log_top_with_traceback(lua_State* L, const char* tag, const char* between) {
  lua_pushstring(L, between);
  luaL_traceback(L, L, nullptr, 1);
  // Joins the text, the separator and the traceback, in the order they were pushed.
  lua_concat(L, 3);
  if (tag) {
    lua_pushstring(L, tag);
    debug_print(L, -2, -1);
    lua_pop(L, 2);
  } else {
    debug_print(L, -1, 0);
    lua_pop(L, 1);
  }
}

}  // namespace

void log_with_traceback(lua_State* L, const char* tag, const char* fmt, ...) {
  lua::check_stack(L, 6);
  va_list ap;
  va_start(ap, fmt);
  lua::push_vformat(L, fmt, ap);
  va_end(ap);
  log_top_with_traceback(L, tag, " ");
}

void log_joined_traceback(lua_State* L, const char* tag, const char* fmt, ...) {
  lua::check_stack(L, 6);
  va_list ap;
  va_start(ap, fmt);
  lua::push_vformat(L, fmt, ap);
  va_end(ap);
  log_top_with_traceback(L, tag, "");
}

}  // namespace zolk
