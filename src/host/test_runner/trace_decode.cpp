/*
 * Parses JSON by recursive descent straight onto the Lua stack, with no tree in between. push_json
 * sets a Reader over the text, read_value picks a reader by the first character, and the array and
 * object readers call read_value again for their members. A reader that succeeds leaves one value
 * on the stack. One that fails may leave unfinished pieces there, which push_json clears by
 * restoring the old height.
 */
#include "host/test_runner/trace_decode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zolk::test_runner {
namespace {

// The outermost value has depth 0, so a value inside 64 containers is still read and one inside 65
// is refused. This bounds the C++ recursion.
constexpr int kMaxDepth = 64;

// The unread rest of the text is p up to end. The end is tested before each read, so the text
// needs no closing zero byte.
struct Reader {
  const char* p;
  const char* end;
  void skip_space() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  }
  // Consumes c only on a match; white space before it is skipped either way.
  bool take(char c) {
    skip_space();
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
};

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Moves the position only after four valid digits, so a failed try leaves the reader where it was.
bool read_hex4(Reader& r, unsigned* out) {
  if (r.end - r.p < 4) return false;
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    int h = hex(r.p[i]);
    if (h < 0) return false;
    v = v * 16 + static_cast<unsigned>(h);
  }
  r.p += 4;
  *out = v;
  return true;
}

// Spreads the code point over one to four bytes: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
// 0x29).
void add_utf8(luaL_Buffer* b, unsigned cp) {
  char out[4];
  int n;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  luaL_addlstring(b, out, static_cast<std::size_t>(n));
}

// After the opening quote; pushes the text.
bool read_string(lua_State* L, Reader& r) {
  // An open buffer may keep a slot of its own on the stack, so nothing else is pushed until
  // luaL_pushresult.
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (r.p < r.end && *r.p != '"') {
    char c = *r.p++;
    if (c != '\\') {
      luaL_addchar(&b, c);
      continue;
    }
    if (r.p >= r.end) return false;
    char e = *r.p++;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        luaL_addchar(&b, e);
        break;
      case 'b':
        luaL_addchar(&b, '\b');
        break;
      case 'f':
        luaL_addchar(&b, '\f');
        break;
      case 'n':
        luaL_addchar(&b, '\n');
        break;
      case 'r':
        luaL_addchar(&b, '\r');
        break;
      case 't':
        luaL_addchar(&b, '\t');
        break;
      case 'u': {
        unsigned cp = 0;
        if (!read_hex4(r, &cp)) return false;
        if (cp >= 0xD800 && cp < 0xDC00 && r.end - r.p >= 6 && r.p[0] == '\\' && r.p[1] == 'u') {
          Reader low{r.p + 2, r.end};
          unsigned lo = 0;
          if (read_hex4(low, &lo) && lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            r.p = low.p;
          }
        }
        add_utf8(&b, cp);
        break;
      }
      default:
        return false;
    }
  }
  // The loop also stops at the end of the text, which means the closing quote is missing.
  if (r.p >= r.end) return false;
  ++r.p;
  luaL_pushresult(&b);
  return true;
}

int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Replaces the text on top by its base64 decoding.
void decode_base64(lua_State* L) {
  std::size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  unsigned acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < len; ++i) {
    int d = base64_digit(s[i]);
    // Skips the padding sign and other characters outside the alphabet.
    if (d < 0) continue;
    acc = (acc << 6) | static_cast<unsigned>(d);
    bits += 6;
    // Each digit adds 6 bits, and a byte leaves as soon as 8 are waiting. For "SGk=" the digits
    // 18, 6, 36 give 72 (H) after the second and 105 (i) after the third; the 2 bits left over are
    // dropped.
    if (bits >= 8) {
      bits -= 8;
      luaL_addchar(&b, static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  luaL_pushresult(&b);
  // The source text stays on the stack until here, because s points into it.
  lua_remove(L, -2);
}

bool read_value(lua_State* L, Reader& r, int depth);

bool read_array(lua_State* L, Reader& r, int depth) {
  lua_newtable(L);
  if (r.take(']')) return true;
  lua_Integer i = 0;
  do {
    if (!read_value(L, r, depth + 1)) return false;
    // The index advances for null too, so [1,null,3] keeps 3 at index 3.
    lua_rawseti(L, -2, ++i);
  } while (r.take(','));
  return r.take(']');
}

bool read_object(lua_State* L, Reader& r, int depth) {
  lua_newtable(L);
  if (r.take('}')) return true;
  do {
    if (!r.take('"') || !read_string(L, r) || !r.take(':') || !read_value(L, r, depth + 1)) return false;
    // A repeated key takes its last value, and a null value leaves the key absent.
    lua_rawset(L, -3);
  } while (r.take(','));
  if (!r.take('}')) return false;
  // {"$bytes": "..."} is a text that is not UTF-8.
  lua_pushliteral(L, "$bytes");
  if (lua_rawget(L, -2) == LUA_TSTRING) {
    int keys = 0;
    lua_pushnil(L);
    // Stops at the second key, since it only matters whether "$bytes" stands alone; with another
    // key beside it the object stays a table.
    while (lua_next(L, -3)) {
      lua_pop(L, 1);
      if (++keys > 1) {
        lua_pop(L, 1);
        break;
      }
    }
    if (keys == 1) {
      decode_base64(L);
      lua_remove(L, -2);
      return true;
    }
  }
  lua_pop(L, 1);
  return true;
}

bool read_number(lua_State* L, Reader& r) {
  const char* start = r.p;
  if (r.p < r.end && *r.p == '-') ++r.p;
  bool real = false;
  while (r.p < r.end && ((*r.p >= '0' && *r.p <= '9') || *r.p == '.' || *r.p == 'e' || *r.p == 'E' ||
                         *r.p == '+' || *r.p == '-')) {
    if (*r.p == '.' || *r.p == 'e' || *r.p == 'E') real = true;
    ++r.p;
  }
  std::size_t n = static_cast<std::size_t>(r.p - start);
  // A character that starts no value ends up here with n == 0; the upper limit leaves room for the
  // closing zero.
  if (n == 0 || n > 63) return false;
  char buf[64];
  std::memcpy(buf, start, n);
  buf[n] = '\0';
  char* stop = nullptr;
  // 250 becomes an integer, 2.5 and 1e3 become floats. A run such as 1-2 stops strtoll early, then
  // strtod as well, and is refused.
  if (!real) {
    long long v = std::strtoll(buf, &stop, 10);
    if (*stop == '\0') {
      lua_pushinteger(L, static_cast<lua_Integer>(v));
      return true;
    }
  }
  double d = std::strtod(buf, &stop);
  if (*stop != '\0') return false;
  lua_pushnumber(L, d);
  return true;
}

bool literal(Reader& r, const char* word) {
  std::size_t n = std::strlen(word);
  if (static_cast<std::size_t>(r.end - r.p) < n || std::memcmp(r.p, word, n) != 0) return false;
  r.p += n;
  return true;
}

bool read_value(lua_State* L, Reader& r, int depth) {
  if (depth > kMaxDepth) return false;
  // Asked for at each level, because the enclosing tables and keys stay on the stack during the
  // recursion.
  luaL_checkstack(L, 6, nullptr);
  r.skip_space();
  if (r.p >= r.end) return false;
  switch (*r.p) {
    case '{':
      ++r.p;
      return read_object(L, r, depth);
    case '[':
      ++r.p;
      return read_array(L, r, depth);
    case '"':
      ++r.p;
      return read_string(L, r);
    case 't':
      if (!literal(r, "true")) return false;
      lua_pushboolean(L, 1);
      return true;
    case 'f':
      if (!literal(r, "false")) return false;
      lua_pushboolean(L, 0);
      return true;
    case 'n':
      if (!literal(r, "null")) return false;
      lua_pushnil(L);
      return true;
    default:
      return read_number(L, r);
  }
}

}  // namespace

bool push_json(lua_State* L, const char* text, std::size_t len) {
  int top = lua_gettop(L);
  Reader r{text, text + len};
  if (!read_value(L, r, 0)) {
    lua_settop(L, top);
    return false;
  }
  // Only white space may follow the value, so {} x is refused although {} was read.
  r.skip_space();
  if (r.p != r.end) {
    lua_settop(L, top);
    return false;
  }
  return true;
}

}  // namespace zolk::test_runner
