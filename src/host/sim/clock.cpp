// Time on the virtual clock: the time glue, and os.time, os.date, os.clock
// read from the same clock (UTC, "C" conventions), so scripts and log dates
// repeat from run to run. os.setlocale keeps the "C" locale, os.getenv tells
// nothing of the host, and math.randomseed without a seed takes the run's.
#include <cmath>
#include <cstring>
#include <ctime>

#include "host/sim/engine.h"
#include "host/sim/glue.h"
#include "lua/guard.h"

namespace zolk::sim {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12 after
// normalising, any day).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Carries months outside 1 to 12 into the year: month 13 becomes January of the next year, month
  // 0 December of the year before.
  y += (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
  m = ((m - 1) % 12 + 12) % 12 + 1;
  // Counts years from March, so that a leap day falls at the end of its year; January and February
  // belong to the year before.
  y -= m <= 2;
  // Works in blocks of 400 years, which all have 146097 days. The adjustment for negative years
  // rounds down, keeping yoe in 0 to 399.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  // The fraction gives the days before each month counted from March: 0 for March, 31 for April,
  // 61 for May.
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves day 0 to 1970-01-01. That date has era 4, yoe 369 and doy 306, so doe is 135080,
  // and 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

std::int64_t wall_ms(const Engine& e) { return e.epoch_ms() + e.now(); }

// Rounds down where plain division rounds toward zero; b must be positive. -1500 by 1000 gives
// -(2499 / 1000) = -2.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// ---- glue ----

void current_time(Engine& e, Call& c) {
  // A true second argument asks for the calendar form: seven numbers from year to milliseconds, in
  // UTC.
  if (c.truthy(2)) {
    std::int64_t ms = wall_ms(e);
    std::time_t secs = static_cast<std::time_t>(floor_div(ms, 1000));
    std::tm tm{};
    if (!gmtime_r(&secs, &tm)) return c.fail(Status::Error, "the date is out of range");
    c.give_int(tm.tm_year + 1900);
    c.give_int(tm.tm_mon + 1);
    c.give_int(tm.tm_mday);
    c.give_int(tm.tm_hour);
    c.give_int(tm.tm_min);
    c.give_int(tm.tm_sec);
    // Because the division rounds down, the rest is 0 to 999 before 1970 too: -1500 leaves 500.
    c.give_int(ms - floor_div(ms, 1000) * 1000);
    return;
  }
  if (!c.present(1)) {
    c.give_int(e.now());
    return;
  }
  double res = 0;
  // Written as !(res > 0) so that NaN is refused along with zero and negatives.
  if (!c.number(1, &res) || !(res > 0) || !std::isfinite(res))
    return c.fail(Status::Error, "resolutionInSecond is no positive number");
  // Counts whole steps of the given length: at 12345 ms a resolution of 0.01 gives 1234. The count
  // wraps to 0 at 2^32.
  double count = std::floor(static_cast<double>(e.now()) / (1000.0 * res));
  c.give_int(static_cast<std::int64_t>(std::fmod(count, 4294967296.0)));
}

// The seconds from the first six numbers to the next six.
bool left_seconds(Call& c, std::int64_t* out) {
  std::int64_t f[12];
  for (int i = 0; i < 12; ++i) {
    double v = 0;
    // The bound keeps the later sum of seconds well inside 64 bits. A failure is reported here, so
    // callers just give nothing when this returns false.
    if (!c.number(i + 1, &v) || !std::isfinite(v) || std::fabs(v) > 1e9) {
      c.fail(Status::Error, "argument " + std::to_string(i + 1) + " is no number");
      return false;
    }
    f[i] = static_cast<std::int64_t>(std::floor(v));
  }
  auto seconds = [](const std::int64_t* p) {
    return days_from_civil(p[0], p[1], p[2]) * 86400 + p[3] * 3600 + p[4] * 60 + p[5];
  };
  *out = seconds(f + 6) - seconds(f);
  return true;
}

void calc_left_time(Engine&, Call& c) {
  std::int64_t s = 0;
  if (left_seconds(c, &s)) c.give_int(s);
}

void calc_left_day(Engine&, Call& c) {
  std::int64_t s = 0;
  // Only full days count, rounded toward zero: 129600 seconds give 1, and -129600 give -1.
  if (left_seconds(c, &s)) c.give_int(s / 86400);
}

void sleep(Engine& e, Call& c) {
  double ms = 0;
  if (!c.number(1, &ms) || !(ms >= 0) || !std::isfinite(ms)) return c.fail(Status::Error, "the time is no number");
  // Capped before the cast, since converting a double beyond the 64-bit range is undefined.
  e.sleep(static_cast<std::int64_t>(std::min(ms, 9e15)));
}

void set_contents_time(Engine& e, Call& c) { e.contents_time_ = c.arg(1); }

void fps(Engine& e, Call& c) { c.give_int(e.options().fps); }

const GlueFunction kFunctions[] = {
    {"GetCurrentTime", current_time},
    {"CalcLeftTime", calc_left_time},
    {"CalcLeftDay", calc_left_day},
    {"Sleep", sleep},
    {"SetContentsTime", set_contents_time},
    {"GetFPS", fps},
};

// ---- the virtual os functions ----
// Upvalue 1 of each: the engine.

Engine* engine_of(lua_State* L) { return static_cast<Engine*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Without a table it answers the virtual time in whole seconds. A table is read as UTC, and months
// or days out of range carry over. Year 2024, month 1, day 1 alone means noon and gives
// 1704110400.
int os_time(lua_State* L) {
  Engine* e = engine_of(L);
  if (lua_isnoneornil(L, 1)) {
    lua_pushinteger(L, floor_div(wall_ms(*e), 1000));
    return 1;
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  struct Field {
    const char* name;
    lua_Integer def;  // -1: required
  };
  static const Field kFields[] = {{"year", -1}, {"month", -1}, {"day", -1}, {"hour", 12}, {"min", 0}, {"sec", 0}};
  lua_Integer v[6];
  for (int i = 0; i < 6; ++i) {
    int t = lua_getfield(L, 1, kFields[i].name);
    int ok = 0;
    lua_Integer n = lua_tointegerx(L, -1, &ok);
    if (!ok) {
      // The order matters: a value of the wrong type is an error even where a default exists; only
      // nil falls back to the default.
      if (t != LUA_TNIL) return luaL_error(L, "field '%s' is not an integer", kFields[i].name);
      if (kFields[i].def < 0) return luaL_error(L, "field '%s' missing in date table", kFields[i].name);
      n = kFields[i].def;
    }
    // Keeps the day and second arithmetic below within 64 bits.
    if (n > 1000000000 || n < -1000000000) return luaL_error(L, "field '%s' is out-of-bound", kFields[i].name);
    v[i] = n;
    lua_pop(L, 1);
  }
  lua_pushinteger(L, days_from_civil(v[0], v[1], v[2]) * 86400 + v[3] * 3600 + v[4] * 60 + v[5]);
  return 1;
}

bool valid_conversion(const char* p, int* len) {
  static const char kSingle[] = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";
  static const char* const kDouble[] = {"Ec", "EC", "Ex", "EX", "Ey", "EY", "Od", "Oe", "OH", "OI",
                                        "Om", "OM", "OS", "Ou", "OU", "OV", "Ow", "OW", "Oy"};
  // strchr also finds the terminating zero, so without the test of *p a zero byte would count as a
  // conversion.
  if (*p && std::strchr(kSingle, *p)) {
    *len = 1;
    return true;
  }
  for (const char* d : kDouble)
    if (p[0] == d[0] && p[1] == d[1]) {
      *len = 2;
      return true;
    }
  return false;
}

// Formats the given time, or the virtual one if none is given. Conversions are checked first
// because strftime's behaviour is undefined for unknown ones.
int os_date(lua_State* L) {
  Engine* e = engine_of(L);
  std::size_t flen = 0;
  const char* fmt = luaL_optlstring(L, 1, "%c", &flen);
  lua_Integer secs = lua_isnoneornil(L, 2) ? floor_div(wall_ms(*e), 1000) : luaL_checkinteger(L, 2);
  const char* end = fmt + flen;
  if (*fmt == '!') ++fmt;  // every date of the stand-in is UTC
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return luaL_error(L, "date result cannot be represented in this installation");
  // strftime's tm counts years from 1900 and months, weekdays and days of the year from 0, while
  // Lua's table uses full years and counts from 1.
  if (end - fmt >= 2 && fmt[0] == '*' && fmt[1] == 't') {
    lua_createtable(L, 0, 9);
    const struct {
      const char* name;
      int value;
    } fields[] = {{"year", tm.tm_year + 1900}, {"month", tm.tm_mon + 1}, {"day", tm.tm_mday},
                  {"hour", tm.tm_hour},        {"min", tm.tm_min},       {"sec", tm.tm_sec},
                  {"yday", tm.tm_yday + 1},    {"wday", tm.tm_wday + 1}};
    for (const auto& f : fields) {
      lua_pushinteger(L, f.value);
      lua_setfield(L, -2, f.name);
    }
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "isdst");
    return 1;
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (fmt < end) {
    if (*fmt != '%') {
      luaL_addchar(&b, *fmt++);
      continue;
    }
    ++fmt;
    int len = 0;
    if (fmt >= end || !valid_conversion(fmt, &len)) {
      lua_pushfstring(L, "invalid conversion specifier '%%%s'", fmt < end ? fmt : "");
      return luaL_argerror(L, 1, lua_tostring(L, -1));
    }
    // For a one-letter conversion the third byte is zero and ends the string early.
    char conversion[4] = {'%', fmt[0], len == 2 ? fmt[1] : '\0', '\0'};
    char out[256];
    // One conversion at a time, so out needs room for a single item only. An empty result adds
    // nothing.
    std::size_t n = std::strftime(out, sizeof out, conversion, &tm);
    luaL_addlstring(&b, out, n);
    fmt += len;
  }
  luaL_pushresult(&b);
  return 1;
}

int os_clock(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(engine_of(L)->now()) / 1000.0);
  return 1;
}

// Queries answer "C"; setting "C", "POSIX" or the default works and changes
// nothing; any other locale fails, as a missing locale would.
int os_setlocale(lua_State* L) {
  const char* l = luaL_optstring(L, 1, nullptr);
  if (!l || !*l || !std::strcmp(l, "C") || !std::strcmp(l, "POSIX"))
    lua_pushliteral(L, "C");
  else
    lua_pushnil(L);
  return 1;
}

int os_getenv(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

// math.randomseed: with no argument the run's seed instead of the host's
// time and addresses. Upvalue 2: the standard function.
int math_randomseed(lua_State* L) {
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(2));
  if (n == 0) {
    lua_pushinteger(L, static_cast<lua_Integer>(engine_of(L)->seed()));
    n = 1;
  } else {
    // Puts the standard function below the caller's arguments, as lua_call expects. After the call
    // only its results are on the stack, so the top is their count.
    lua_insert(L, 1);
  }
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

}  // namespace

std::span<const GlueFunction> time_glue() { return kFunctions; }

// Needs the os and math libraries opened beforehand. Fields are replaced one by one, and other os
// functions stay as they are. The closures hold a bare pointer, so the engine must outlive their
// use.
void open_virtual_os(lua_State* L, Engine* e) {
  static const luaL_Reg kOs[] = {
      {"time", lua::guarded<os_time>},
      {"date", lua::guarded<os_date>},
      {"clock", lua::guarded<os_clock>},
      {"setlocale", lua::guarded<os_setlocale>},
      {"getenv", lua::guarded<os_getenv>},
      {nullptr, nullptr},
  };
  lua_getglobal(L, "os");
  for (const luaL_Reg* r = kOs; r->name; ++r) {
    lua_pushlightuserdata(L, e);
    lua_pushcclosure(L, r->func, 1);
    lua_setfield(L, -2, r->name);
  }
  lua_pop(L, 1);
  lua_getglobal(L, "math");
  lua_pushlightuserdata(L, e);
  // At this point the engine is on top and math is at -2. The push order makes the engine upvalue
  // 1 and the standard function upvalue 2.
  lua_getfield(L, -2, "randomseed");
  lua_pushcclosure(L, lua::guarded<math_randomseed>, 2);
  lua_setfield(L, -2, "randomseed");
  lua_pop(L, 1);
}

}  // namespace zolk::sim
