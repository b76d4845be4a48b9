#include "util/split.h"

#include <bit>
#include <cctype>

#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "lua/text_arg.h"

namespace zolk {

int ByteSet::count() const {
  int n = 0;
  for (auto w : bits) n += std::popcount(w);
  return n;
}

int ByteSet::single() const {
  if (count() != 1) return -1;
  for (int k = 0; k < 4; ++k)
    if (bits[k]) return k * 64 + std::countr_zero(bits[k]);
  return -1;
}

ByteSet ByteSet::of(const char* chars, std::size_t n) {
  ByteSet set;
  for (std::size_t i = 0; i < n; ++i) set.add(static_cast<unsigned char>(chars[i]));
  return set;
}

namespace {

// The string library's find, kept from start-up for patterns the tokenizer
// does not match itself.
const char kFindKey = 0;

// A class letter of the pattern syntax ("%a", "%S", ...); any other byte
// after "%" stands for itself. Uses the C library's tests, as the string
// library does.
bool in_class(int c, int cl) {
  bool res;
  switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'g': res = std::isgraph(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = c == 0; break;  // the older name of "\0"
    default: return cl == c;
  }
  if (std::isupper(cl)) res = !res;
  return res;
}

void add_class(ByteSet* set, int cl) {
  for (int c = 0; c < 256; ++c)
    if (in_class(c, cl)) set->add(static_cast<unsigned char>(c));
}

// A bracketed set starting at p[0] == '['; on success stores the byte set and
// the length of the set's text. The first byte after "[" or "[^" belongs to
// the set even when it is "]"; "%" escapes the next byte.
bool parse_bracket(const unsigned char* p, std::size_t n, ByteSet* out, std::size_t* used) {
  std::size_t q = 1;
  bool negate = q < n && p[q] == '^';
  if (negate) ++q;
  std::size_t first = q;
  for (;;) {
    if (q >= n) return false;  // no closing "]"
    if (p[q++] == '%' && q < n) ++q;
    if (q < n && p[q] == ']') break;
  }
  std::size_t close = q;
  ByteSet set;
  for (std::size_t i = first; i < close; ++i) {
    if (p[i] == '%') {
      ++i;
      add_class(&set, p[i]);
    } else if (i + 2 < close && p[i + 1] == '-') {
      for (int c = p[i]; c <= p[i + 2]; ++c) set.add(static_cast<unsigned char>(c));
      i += 2;
    } else {
      set.add(p[i]);
    }
  }
  if (negate) set.invert();
  *out = set;
  *used = close + 1;
  return true;
}

// Splits with the string library's find: (text, pattern, keep, find). Answers
// the piece list, or nil for a pattern that matches empty text. Runs under
// lua_pcall, so a malformed pattern's error is caught by the caller.
int split_by_find(lua_State* L) {
  // Any match of the empty text is an empty match.
  lua_pushvalue(L, 4);
  lua_pushliteral(L, "");
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  if (!lua_isnil(L, -1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pop(L, 1);
  std::size_t len = 0;
  const char* s = lua_tolstring(L, 1, &len);
  bool keep = lua_toboolean(L, 3);
  int list = lua::new_table(L);
  lua_Integer count = 0;
  lua_Integer cursor = 0;
  for (;;) {
    lua_pushvalue(L, 4);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushinteger(L, cursor + 1);
    lua_call(L, 3, 2);
    if (lua_isnil(L, -2)) {
      lua_pop(L, 2);
      break;
    }
    lua_Integer first = lua_tointeger(L, -2);
    lua_Integer last = lua_tointeger(L, -1);
    lua_pop(L, 2);
    if (last < first || first <= cursor) {  // an empty match: the split would not advance
      lua_pushnil(L);
      return 1;
    }
    if (keep || first - 1 > cursor) {
      lua_pushlstring(L, s + cursor, static_cast<std::size_t>(first - 1 - cursor));
      lua_rawseti(L, list, ++count);
    }
    cursor = last;
  }
  if (static_cast<std::size_t>(cursor) < len) {
    lua_pushlstring(L, s + cursor, len - static_cast<std::size_t>(cursor));
    lua_rawseti(L, list, ++count);
  } else if (keep) {
    lua_pushliteral(L, "");
    lua_rawseti(L, list, ++count);
  }
  return 1;
}

// SplitBySeparator for patterns beyond one character class. A pattern the
// string library refuses, or one that matches empty text, gives one log line
// and the empty list.
int split_general(lua_State* L, int text, int pattern, bool keep) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kFindKey) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    log(L, "error", "ZOLK.SplitBySeparator - pattern \"%v\" needs the string library.", pattern);
    lua_createtable(L, 0, 0);
    return 1;
  }
  int find = lua_gettop(L);
  lua_pushcfunction(L, lua::guarded<split_by_find>);
  lua_pushvalue(L, text);
  lua_pushvalue(L, pattern);
  lua_pushboolean(L, keep);
  lua_pushvalue(L, find);
  int status = lua_pcall(L, 4, 1, 0);
  if (status == LUA_ERRMEM) lua_error(L);
  if (status != LUA_OK) {
    log(L, "error", "ZOLK.SplitBySeparator - pattern \"%v\" is not usable: %v", pattern, -1);
    lua_pop(L, 1);
    lua_createtable(L, 0, 0);
  } else if (lua_isnil(L, -1)) {
    log(L, "error", "ZOLK.SplitBySeparator - pattern \"%v\" can match empty text; it is refused as a separator.",
        pattern);
    lua_pop(L, 1);
    lua_createtable(L, 0, 0);
  }
  return 1;
}

// SplitBySeparator(str, pattern = "[ ]", includeNullString = false)
int SplitBySeparator(lua_State* L) {
  lua_settop(L, 3);
  std::size_t len = 0;
  const char* s = lua::read_text_or_number(L, 1, &len);
  bool keep = lua::is_present(L, 3);
  if (!s) {
    lua_createtable(L, 0, 0);
    return 1;
  }
  Separator sep;
  if (!lua::is_present(L, 2)) {
    sep.set.add(' ');
  } else {
    std::size_t plen = 0;
    const char* p = lua::read_text_or_number(L, 2, &plen);
    if (!p) {
      log(L, "error", "ZOLK.SplitBySeparator - pattern is not a string.");
      lua_createtable(L, 0, 0);
      return 1;
    }
    if (!parse_simple_separator(p, plen, &sep)) return split_general(L, 1, 2, keep);
  }
  push_pieces(L, s, len, sep, keep);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"SplitBySeparator", lua::guarded<SplitBySeparator>},
    {nullptr, nullptr},
};

}  // namespace

bool parse_simple_separator(const char* pattern, std::size_t n, Separator* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  if (n == 0) return false;
  Separator sep;
  std::size_t used = 1;
  switch (p[0]) {
    case '[':
      if (!parse_bracket(p, n, &sep.set, &used)) return false;
      break;
    case '%':
      // "%b", "%f" and "%1" to "%9" are items of their own, not classes.
      if (n < 2 || p[1] == 'b' || p[1] == 'f' || (p[1] >= '0' && p[1] <= '9')) return false;
      add_class(&sep.set, p[1]);
      used = 2;
      break;
    case '.':
      sep.set.invert();
      break;
    case '^':  // anchor
    case '$':  // anchor when last, else itself: left to the string library
    case '(':
    case ')':
      return false;
    default:
      sep.set.add(p[0]);
      break;
  }
  if (used == n) {
    sep.run = false;
  } else if (used + 1 == n && p[used] == '+') {
    sep.run = true;
  } else {
    return false;
  }
  *out = sep;
  return true;
}

std::size_t PieceCursor::find(std::size_t from) const {
  if (single_ >= 0) {
    const void* hit = from < len_ ? std::memchr(s_ + from, single_, len_ - from) : nullptr;
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s_) : len_;
  }
  const ByteSet& set = sep_->set;
  while (from < len_ && !set.has(static_cast<unsigned char>(s_[from]))) ++from;
  return from;
}

bool PieceCursor::next(Piece* out) {
  while (!done_) {
    std::size_t start = pos_;
    std::size_t hit = find(start);
    if (hit < len_) {
      std::size_t after = hit + 1;
      if (sep_->run)
        while (after < len_ && sep_->set.has(static_cast<unsigned char>(s_[after]))) ++after;
      pos_ = after;
      if (keep_ || hit > start) {
        *out = {s_ + start, hit - start};
        return true;
      }
      continue;
    }
    done_ = true;
    if (start < len_) {
      *out = {s_ + start, len_ - start};
      return true;
    }
    if (keep_) {
      *out = {s_ + len_, 0};
      return true;
    }
  }
  return false;
}

void push_pieces(lua_State* L, const char* s, std::size_t len, const Separator& sep, bool keep_empty) {
  // The list grows as pieces come: counting them first costs more than the
  // few regrowths it saves.
  Piece piece;
  lua_createtable(L, 0, 0);
  lua_Integer n = 0;
  for (PieceCursor c(s, len, sep, keep_empty); c.next(&piece);) {
    lua_pushlstring(L, piece.data, piece.size);
    lua_rawseti(L, -2, ++n);
  }
}

bool last_piece(const char* s, std::size_t len, const ByteSet& sep, Piece* out) {
  std::size_t end = len;
  while (end > 0 && sep.has(static_cast<unsigned char>(s[end - 1]))) --end;
  if (end == 0) return false;
  std::size_t begin = end;
  while (begin > 0 && !sep.has(static_cast<unsigned char>(s[begin - 1]))) --begin;
  *out = {s + begin, end - begin};
  return true;
}

bool push_joined(lua_State* L, int idx, const ByteSet& sep, const char* with, std::size_t with_len) {
  idx = lua_absindex(L, idx);
  std::size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  std::size_t separators = 0;
  for (std::size_t i = 0; i < len; ++i) separators += sep.has(static_cast<unsigned char>(s[i]));
  if (separators == len) return false;  // empty, or nothing but separators
  if (separators == 0) {
    lua_pushvalue(L, idx);
    return true;
  }
  Separator by{sep, false};
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  bool first = true;
  Piece piece;
  for (PieceCursor c(s, len, by, false); c.next(&piece);) {
    if (!first) luaL_addlstring(&b, with, with_len);
    luaL_addlstring(&b, piece.data, piece.size);
    first = false;
  }
  luaL_pushresult(&b);
  return true;
}

void open_split(lua_State* L, int ns) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua::raw_field(L, -1, "string");
  lua::raw_field(L, -1, "find");
  if (lua_type(L, -1) == LUA_TFUNCTION)
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kFindKey);
  else
    lua_pop(L, 1);
  lua_pop(L, 2);
  lua::set_functions(L, ns, kFunctions);
}

}  // namespace zolk
