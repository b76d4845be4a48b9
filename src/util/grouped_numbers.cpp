// Whole numbers to and from comma-grouped text ("1,234,567").
#include <cmath>
#include <cstdlib>

#include "lua/args.h"
#include "lua/guard.h"
#include "lua/text.h"
#include "lua/text_arg.h"
#include "util/texts.h"

namespace zolk {
namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Room for the longest positional form of a double with commas: 309 integer
// digits and their commas, or 323 leading fraction zeros and 14 digits.
constexpr std::size_t kGroupedSize = 1024;

// Writes the number-to-text form of v with the digits of its whole part
// grouped by three. Whole numbers of up to 14 digits, which that form writes
// in full, give their digits and commas; an exponent form is first written
// out positionally (1e+15 gives 1,000,000,000,000,000) and a fraction follows
// its point unchanged (1234.5 gives 1,234.5). Not-a-number and infinities
// keep the plain form.
std::size_t group_digits(double v, char* out) {
  char form[lua::kNumberTextSize];
  std::size_t n = lua::number_to_text(v, form);
  if (!std::isfinite(v)) {
    for (std::size_t i = 0; i < n; ++i) out[i] = form[i];
    return n;
  }
  // Split the form into sign, significant digits and the position of the point.
  std::size_t i = 0;
  bool negative = form[0] == '-';
  if (negative) ++i;
  char digits[lua::kNumberTextSize];
  std::size_t count = 0;
  long point = -1;
  for (; i < n && (is_digit(form[i]) || form[i] == '.'); ++i) {
    if (form[i] == '.')
      point = static_cast<long>(count);
    else
      digits[count++] = form[i];
  }
  if (point < 0) point = static_cast<long>(count);
  if (i < n && (form[i] == 'e' || form[i] == 'E')) point += std::strtol(form + i + 1, nullptr, 10);

  std::size_t w = 0;
  if (negative) out[w++] = '-';
  // Whole part: the digits before the point, zeros where the form ends early.
  long whole = point > 0 ? point : 0;
  if (whole == 0) out[w++] = '0';
  for (long k = 0; k < whole; ++k) {
    out[w++] = k < static_cast<long>(count) ? digits[k] : '0';
    long left = whole - k - 1;
    if (left > 0 && left % 3 == 0) out[w++] = ',';
  }
  // Fraction: zeros up to the first significant digit, then the rest.
  if (point < static_cast<long>(count)) {
    out[w++] = '.';
    for (long k = point; k < 0; ++k) out[w++] = '0';
    for (long k = point > 0 ? point : 0; k < static_cast<long>(count); ++k) out[w++] = digits[k];
  }
  return w;
}

int NumberToCommaSaparatedString(lua_State* L) {
  lua_Number v;
  if (!lua::read_number(L, 1, &v)) return 0;
  char out[kGroupedSize];
  std::size_t n = group_digits(v, out);
  lua_pushlstring(L, out, n);
  return 1;
}

// The number made of the decimal digits of the text, every other byte
// ignored (the minus sign too); nothing without digits.
int CommaSaparatedStringToNumber(lua_State* L) {
  lua_settop(L, 1);
  std::size_t len = 0;
  const char* s = lua::read_text_or_number(L, 1, &len);
  if (!s) return 0;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (std::size_t i = 0; i < len; ++i)
    if (is_digit(s[i])) luaL_addchar(&b, s[i]);
  luaL_pushresult(&b);
  if (lua_rawlen(L, -1) == 0) return 0;
  // Up to the largest integer the digits give an integer, beyond it a float.
  if (lua_stringtonumber(L, lua_tostring(L, -1)) == 0) return 0;
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"NumberToCommaSaparatedString", lua::guarded<NumberToCommaSaparatedString>},
    {"CommaSaparatedStringToNumber", lua::guarded<CommaSaparatedStringToNumber>},
    {nullptr, nullptr},
};

}  // namespace

void open_grouped_numbers(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
