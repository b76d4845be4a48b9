/*
 * Keeps three things per Lua state in the registry: the namespace table, a log sink and a clock.
 * Sink and clock are stored as bare pointers, so their owner must keep them alive while they are
 * installed. Until set_namespace has run, push_member answers nil. Without a clock, or with one
 * that has no now function, the time comes from std::time and counts as not UTC.
 */
#include "core/context.h"

namespace zolk {
namespace {
// Registry keys: the addresses of these objects, unique in the process.
const char kNamespaceKey = 0;
const char kSinkKey = 0;
const char kClockKey = 0;

void* get_pointer(lua_State* L, const void* key) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, key);
  void* p = lua_touserdata(L, -1);
  lua_pop(L, 1);
  return p;
}

// A null pointer is stored as nil, which clears the entry; get_pointer then reads null again,
// since lua_touserdata gives null for nil.
void set_pointer(lua_State* L, const void* key, void* p) {
  if (p)
    lua_pushlightuserdata(L, p);
  else
    lua_pushnil(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}
}  // namespace

int push_namespace(lua_State* L) { return lua_rawgetp(L, LUA_REGISTRYINDEX, &kNamespaceKey); }

void set_namespace(lua_State* L, int idx) {
  lua_pushvalue(L, idx);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kNamespaceKey);
}

int push_member(lua_State* L, const char* name) {
  if (push_namespace(L) != LUA_TTABLE) return LUA_TNIL;  // the nil stays as the answer
  int t = lua_getfield(L, -1, name);
  lua_remove(L, -2);
  return t;
}

void set_log_sink(lua_State* L, LogSink* sink) { set_pointer(L, &kSinkKey, sink); }
LogSink* log_sink(lua_State* L) { return static_cast<LogSink*>(get_pointer(L, &kSinkKey)); }

void set_clock(lua_State* L, Clock* clock) { set_pointer(L, &kClockKey, clock); }

std::time_t clock_now(lua_State* L) {
  auto* c = static_cast<Clock*>(get_pointer(L, &kClockKey));
  return (c && c->now) ? c->now(c->ctx) : std::time(nullptr);
}

bool clock_is_utc(lua_State* L) {
  auto* c = static_cast<Clock*>(get_pointer(L, &kClockKey));
  return c && c->now && c->utc;
}

}  // namespace zolk
