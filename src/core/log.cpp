/*
 * Turns log text into an output line and a handler call. log formats its text and hands it to
 * debug_print, which writes through write_lines only while both mode globals are true, and then
 * calls the handler registered for the tag whatever the modes are. Lua's DebugPrint takes the same
 * path. The flags, the file name and the handler table are globals read at each call, so a script
 * can change them between two lines.
 */
#include "core/log.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/context.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/text.h"

namespace zolk {
namespace {

bool global_is_set(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  bool set = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return set;
}

void format_date(lua_State* L, char* out, std::size_t size) {
  std::time_t now = clock_now(L);
  std::tm tm{};
  bool converted = clock_is_utc(L) ? gmtime_r(&now, &tm) != nullptr : localtime_r(&now, &tm) != nullptr;
  // strftime leaves the buffer undefined when it returns 0, so a failed conversion gives an empty
  // date and the line starts "[tag][] ".
  if (!converted || std::strftime(out, size, "%c", &tm) == 0) out[0] = '\0';
}

// Writes `line` (len bytes, no line break) to stdout or the open file.
void write_line(std::FILE* f, const char* line, std::size_t len) {
  std::fwrite(line, 1, len, f);
  std::fputc('\n', f);
  std::fflush(f);
}

void write_lines(lua_State* L, int text, int tag) {
  std::size_t text_len = 0;
  const char* text_s = lua::push_text(L, text, &text_len);
  // The text and tag strings stay in their slots until the final settop, because text_s and tag_s
  // point into them and a popped string may be collected.
  int text_slot = lua_gettop(L);
  if (tag)
    lua::push_text(L, tag);
  else
    lua_pushliteral(L, "log");
  int tag_slot = lua_gettop(L);
  const char* tag_s = lua_tostring(L, tag_slot);

  LogSink* sink = log_sink(L);
  // The sink gets the bare text, before any prefix is made; with replace_output set, nothing goes
  // to stdout or the file.
  if (sink && sink->line) sink->line(sink->ctx, tag_s, text_s, text_len);
  bool write = !(sink && sink->replace_output);

  lua_getglobal(L, "DEBUG_FILE");
  std::size_t path_len = 0;
  const char* path = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &path_len) : nullptr;
  // Without a file name the text goes to stdout alone, with neither tag nor date.
  if (!path || path_len == 0) {
    if (write) write_line(stdout, text_s, text_len);
    lua_settop(L, text_slot - 1);
    return;
  }
  char date[128];
  format_date(L, date, sizeof date);
  // If the file cannot be opened, the line falls back to stdout, with tag and date but without
  // DEBUG_IDENTIFIER.
  std::FILE* f = write ? std::fopen(path, "a") : nullptr;
  if (f) {
    lua_getglobal(L, "DEBUG_IDENTIFIER");
    if (lua_toboolean(L, -1))
      lua::push_format(L, "[%v][%s][%s] ", -1, tag_s, date);
    else
      lua::push_format(L, "[%s][%s] ", tag_s, date);
  } else {
    lua::push_format(L, "[%s][%s] ", tag_s, date);
  }
  lua_pushvalue(L, text_slot);
  lua_concat(L, 2);
  std::size_t len = 0;
  const char* line = lua_tolstring(L, -1, &len);
  if (write) write_line(f ? f : stdout, line, len);
  if (f) std::fclose(f);
  lua_settop(L, text_slot - 1);
}

int DebugPrint(lua_State* L) {
  lua_settop(L, 2);
  debug_print(L, 1, lua_toboolean(L, 2) ? 2 : 0);
  return 0;
}

int SetDebugPrintHandler(lua_State* L) {
  lua_settop(L, 2);
  if (lua_isnil(L, 1)) return 0;  // a table cannot hold a nil key
  if (lua_type(L, 1) == LUA_TNUMBER) {
    lua_Number n = lua_tonumber(L, 1);
    if (n != n) return 0;  // nor a NaN key
  }
  lua_getglobal(L, "_DEBUG_PRINT_HANDLER");
  if (!lua::is_table(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "_DEBUG_PRINT_HANDLER");
  }
  lua_pushvalue(L, 1);
  // A nil handler removes the tag's entry, as storing nil deletes a key.
  lua_pushvalue(L, 2);
  lua_rawset(L, -3);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"DebugPrint", lua::guarded<DebugPrint>},
    {"SetDebugPrintHandler", lua::guarded<SetDebugPrintHandler>},
    {nullptr, nullptr},
};

}  // namespace

void debug_print(lua_State* L, int text_idx, int tag_idx) {
  text_idx = lua_absindex(L, text_idx);
  if (tag_idx) tag_idx = lua_absindex(L, tag_idx);
  if (tag_idx && !lua_toboolean(L, tag_idx)) tag_idx = 0;
  lua::check_stack(L, 8);

  if (global_is_set(L, "MODE_DEBUG") && global_is_set(L, "MODE_DEBUG_INTERNAL")) write_lines(L, text_idx, tag_idx);

  if (!tag_idx) return;
  lua_getglobal(L, "_DEBUG_PRINT_HANDLER");
  if (lua::is_table(L, -1)) {
    lua_pushvalue(L, tag_idx);
    // The raw tag value is the key, not its text form: a handler registered for the number 5 is
    // not found by the tag "5".
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, text_idx);
      lua_call(L, 1, 0);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

void log(lua_State* L, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  lua::push_vformat(L, fmt, ap);
  va_end(ap);
  if (tag) {
    lua_pushstring(L, tag);
    debug_print(L, -2, -1);
    lua_pop(L, 2);
  } else {
    debug_print(L, -1, 0);
    lua_pop(L, 1);
  }
}

void log_nil(lua_State* L, const char* qname, const char* what) {
  log(L, "error", "%s - %s is nil.", qname, what);
}

void open_log(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
