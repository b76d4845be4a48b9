// 16-bit words of packed values and single bits given by their value
// (1, 2, 4 ...). The word operations, UWORD2WORD, SetBit and ResetBit check
// nothing: an argument that is not a number gives nothing (SetBit and
// ResetBit give the value back as it was).
#include "core/constants.h"
#include "core/log.h"
#include "lua/guard.h"
#include "lua/number.h"
#include "util/message_data.h"
#include "util/words.h"

namespace zolk {
namespace {

int HiWord(lua_State* L) {
  lua::Number d;
  if (!lua::read_arith(L, 1, &d)) return 0;
  lua::push_number(L, words::hi_word(d));
  return 1;
}

int LoWord(lua_State* L) {
  lua::Number d;
  if (!lua::read_arith(L, 1, &d)) return 0;
  lua::push_number(L, words::lo_word(d));
  return 1;
}

// LoWord(hiWord) * 65536 + LoWord(loWord): the high word is taken modulo 65536.
int MakeDWord(lua_State* L) {
  lua::Number hi, lo;
  if (!lua::read_arith(L, 1, &hi) || !lua::read_arith(L, 2, &lo)) return 0;
  lua::Number h = words::lo_word(hi), l = words::lo_word(lo);
  if (h.integer && l.integer)
    lua_pushinteger(L, h.i * words::kWordSize + l.i);
  else
    lua_pushnumber(L, h.value() * words::kWordSize + l.value());
  return 1;
}

int UWORD2WORD(lua_State* L) {
  lua::Number u;
  if (!lua::read_arith(L, 1, &u)) return 0;
  lua::push_number(L, words::uword_to_word(u));
  return 1;
}

// floor(value / bitValue) mod 2 for bitValue > 0: 0 or 1, or not-a-number
// when the value is not finite. Whole numbers are divided exactly.
lua_Number parity(const lua::Number& v, const lua::Number& b) {
  if (v.integer && b.integer) return static_cast<lua_Number>(words::floor_div(v.i, b.i) & 1);
  return words::float_mod(std::floor(v.value() / b.value()), 2);
}

bool positive(const lua::Number& n) { return n.integer ? n.i > 0 : n.f > 0; }

// Reads value and a positive bitValue; false when either is unusable.
bool read_bit_args(lua_State* L, lua::Number* v, lua::Number* b) {
  return lua::read_arith(L, 1, v) && lua::read_arith(L, 2, b) && positive(*b);
}

int IsBitSet(lua_State* L) {
  lua::Number v, b;
  if (!read_bit_args(L, &v, &b)) {
    log(L, nullptr, "ZOLK.IsBitSet - not (value and bitValue and bitValue > 0).");
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, parity(v, b) == 1);
  return 1;
}

// value + sign * bitValue, in integers when both are (wrapping as Lua does).
void push_changed(lua_State* L, const lua::Number& v, const lua::Number& b, int sign) {
  if (v.integer && b.integer) {
    auto r = static_cast<lua_Unsigned>(v.i) + static_cast<lua_Unsigned>(sign) * static_cast<lua_Unsigned>(b.i);
    lua_pushinteger(L, static_cast<lua_Integer>(r));
  } else {
    lua_pushnumber(L, v.value() + sign * b.value());
  }
}

// A bit value of 0 or below names no bit: the value comes back unchanged.
int SetBit(lua_State* L) {
  lua_settop(L, 2);
  lua::Number v, b;
  if (read_bit_args(L, &v, &b) && parity(v, b) == 0)
    push_changed(L, v, b, 1);
  else
    lua_pushvalue(L, 1);
  return 1;
}

int ResetBit(lua_State* L) {
  lua_settop(L, 2);
  lua::Number v, b;
  if (read_bit_args(L, &v, &b) && parity(v, b) == 1)
    push_changed(L, v, b, -1);
  else
    lua_pushvalue(L, 1);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"HiWord", lua::guarded<HiWord>},
    {"LoWord", lua::guarded<LoWord>},
    {"MakeDWord", lua::guarded<MakeDWord>},
    {"UWORD2WORD", lua::guarded<UWORD2WORD>},
    {"IsBitSet", lua::guarded<IsBitSet>},
    {"SetBit", lua::guarded<SetBit>},
    {"ResetBit", lua::guarded<ResetBit>},
    {nullptr, nullptr},
};

const NumberConstant kConstants[] = {
    {"WORD_SIZE", 65536},
    {"GET_CURRENT_TIME_MAX", 4294967296.0},
    {nullptr, 0},
};

}  // namespace

void open_words_bits(lua_State* L, int ns) {
  set_number_constants(L, ns, kConstants);
  lua::set_functions(L, ns, kFunctions);
}

}  // namespace zolk
