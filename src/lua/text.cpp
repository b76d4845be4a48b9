/*
 * Builds text on the Lua stack, so the strings belong to Lua and an error raised midway leaves
 * nothing to free. Number values go through number_to_text, which fills a caller's buffer; only
 * %d, for C integers, takes another way. push_vformat pushes a message piece by piece, with
 * push_text for values, and joins the pieces into one string. Returned pointers last only while
 * that string stays reachable, so keep it on the stack while using them.
 */
#include "lua/guard.h"
#include "lua/text.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zolk::lua {

std::size_t number_to_text(double v, char* buf) {
  // Whole numbers below 1e14 are written digit by digit: the form is then
  // exactly the digits, and saving large tables is dominated by this.
  if (v > -1e14 && v < 1e14) {
    // The range test also turns away NaN and infinities, for which this cast would be undefined.
    // From 1e14 on, a whole number has 15 digits and %.14g changes to the exponent form, so the
    // shortcut must stop there. Negative zero is left to to_chars, which writes "-0".
    long long whole = static_cast<long long>(v);
    if (static_cast<double>(whole) == v && !(whole == 0 && std::signbit(v))) {
      char digits[20];
      int n = 0;
      // Negating in unsigned arithmetic cannot overflow. Digits come out lowest first, so 120 is
      // gathered as 0, 2, 1 and copied backwards; the do loop gives zero its one digit.
      unsigned long long u = whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : whole;
      do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
      } while (u);
      std::size_t len = 0;
      if (whole < 0) buf[len++] = '-';
      while (n) buf[len++] = digits[--n];
      buf[len] = '\0';
      return len;
    }
  }
  // to_chars with a precision is printf's %.14g, and ignores the locale a
  // script may have set with os.setlocale.
  auto r = std::to_chars(buf, buf + kNumberTextSize - 1, v, std::chars_format::general, 14);
  std::size_t len = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - buf) : 0;
  buf[len] = '\0';
  return len;
}

void push_number_text(lua_State* L, double v) {
  char buf[kNumberTextSize];
  std::size_t n = number_to_text(v, buf);
  lua_pushlstring(L, buf, n);
}

const char* push_text(lua_State* L, int i, std::size_t* len) {
  // Fixed first, because the pushes below would shift a relative index.
  i = lua_absindex(L, i);
  switch (lua_type(L, i)) {
    case LUA_TNUMBER:
      push_number_text(L, lua_tonumber(L, i));
      break;
    case LUA_TSTRING:
      lua_pushvalue(L, i);
      break;
    case LUA_TNIL:
    case LUA_TNONE:
      lua_pushliteral(L, "nil");
      break;
    case LUA_TBOOLEAN:
      if (lua_toboolean(L, i))
        lua_pushliteral(L, "true");
      else
        lua_pushliteral(L, "false");
      break;
    default: {
      if (luaL_callmeta(L, i, "__tostring")) {
        // A __tostring result of another type, numbers included, is dropped in favour of the
        // address form.
        if (lua_type(L, -1) == LUA_TSTRING) break;
        lua_pop(L, 1);
      }
      int kind = luaL_getmetafield(L, i, "__name");
      const char* name = kind == LUA_TSTRING ? lua_tostring(L, -1) : luaL_typename(L, i);
      lua_pushfstring(L, "%s: %p", name, lua_topointer(L, i));
      // A missing field pushes nothing. Otherwise its value lies under the new text and is removed
      // only now, since name may point into it.
      if (kind != LUA_TNIL) lua_remove(L, -2);
      break;
    }
  }
  return lua_tolstring(L, -1, len);
}

const char* push_raw_text(lua_State* L, int i, std::size_t* len) {
  switch (lua_type(L, i)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
    case LUA_TNIL:
    case LUA_TNONE:
    case LUA_TBOOLEAN:
      return push_text(L, i, len);
    default:
      lua_pushfstring(L, "%s: %p", luaL_typename(L, i), lua_topointer(L, i));
      return lua_tolstring(L, -1, len);
  }
}

const char* push_format(lua_State* L, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const char* s = push_vformat(L, fmt, ap);
  va_end(ap);
  return s;
}

const char* push_vformat(lua_State* L, const char* fmt, va_list ap) {
  int top = lua_gettop(L);
  // Relative indices mean the stack as the caller left it, so they are resolved against the height
  // before the first piece: with top 5, -2 is slot 4 however many pieces lie above. Pseudo-indices
  // pass unchanged.
  auto absolute = [top](int idx) { return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : top + idx + 1; };
  // A literal run plus a directive can bring the count to 17 before the pieces are joined; the
  // rest is room for temporaries.
  lua::check_stack(L, 24);
  int pieces = 0;
  const char* run = fmt;
  for (const char* p = fmt;; ++p) {
    if (*p != '%' && *p != '\0') continue;
    if (p > run) {
      lua_pushlstring(L, run, static_cast<std::size_t>(p - run));
      ++pieces;
    }
    if (*p == '\0') break;
    ++p;
    switch (*p) {
      case 's': {
        const char* s = va_arg(ap, const char*);
        lua_pushstring(L, s ? s : "nil");
        break;
      }
      case 'v':
        push_text(L, absolute(va_arg(ap, int)));
        break;
      case 'n':
        push_number_text(L, va_arg(ap, double));
        break;
      case 'd':
        lua_pushfstring(L, "%I", static_cast<LUA_INTEGER>(va_arg(ap, long long)));
        break;
      case 'c': {
        char c = static_cast<char>(va_arg(ap, int));
        lua_pushlstring(L, &c, 1);
        break;
      }
      case '\0':
        lua_pushliteral(L, "%");
        ++pieces;
        goto done;
      default:
        lua_pushlstring(L, p - 1, 2);  // unknown directives stand as written
        break;
    }
    ++pieces;
    run = p + 1;
    // Keep the stack short on long formats.
    if (pieces >= 16) {
      lua_concat(L, pieces);
      pieces = 1;
    }
  }
done:
  // Only an empty format arrives here without pieces; it still has to push one string.
  if (pieces == 0) lua_pushliteral(L, "");
  else lua_concat(L, pieces);
  return lua_tostring(L, -1);
}

}  // namespace zolk::lua
