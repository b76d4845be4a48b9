// Per-state framework data kept in the Lua registry: the namespace table itself
// (behind its read-only view), and the hooks a host may install for the log.
#pragma once
#include <cstddef>
#include <ctime>

#include "lua/api.h"

namespace zolk {

// Pushes the namespace table (not the view the global ZOLK holds), or nil
// before the framework module has run.
int push_namespace(lua_State* L);
void set_namespace(lua_State* L, int idx);

// Pushes ZOLK.<name> read from the namespace table itself.
int push_member(lua_State* L, const char* name);

// Receives every line the debug log writes, with its tag ("log" when none was
// given) and text. When `replace_output` is set the line is not written to the
// file or standard output as well. Tests and the stand-in engine use it.
struct LogSink {
  void (*line)(void* ctx, const char* tag, const char* text, std::size_t len) = nullptr;
  void* ctx = nullptr;
  bool replace_output = false;
};
void set_log_sink(lua_State* L, LogSink* sink);  // nullptr removes it
LogSink* log_sink(lua_State* L);

// The clock behind the log's date; the host's clock unless a host installs one.
// A clock with `utc` set has its dates written in UTC instead of local time,
// so a host that runs on a virtual clock gets the same date on every machine.
struct Clock {
  std::time_t (*now)(void* ctx) = nullptr;
  void* ctx = nullptr;
  bool utc = false;
};
void set_clock(lua_State* L, Clock* clock);  // nullptr restores the host clock
std::time_t clock_now(lua_State* L);
bool clock_is_utc(lua_State* L);

}  // namespace zolk
