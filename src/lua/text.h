// The number-to-text form and the text form of any value.
//
// Numbers become text in the general decimal form with at most 14 significant
// digits (3, 0.5, 0.33333333333333, 1e+15, 1e-05), whatever their subtype:
// log lines, saved tables, base-ID texts and refusal messages all use it.
#pragma once
#include <cstdarg>
#include <cstddef>

#include "lua/api.h"

namespace zolk::lua {

constexpr std::size_t kNumberTextSize = 40;

// Writes the form into buf (at least kNumberTextSize bytes); returns its length.
std::size_t number_to_text(double v, char* buf);

void push_number_text(lua_State* L, double v);

// Pushes the text form of the value at i: numbers in the form above, texts as
// they are, nil/true/false by name, others through __tostring when they have
// one (an error it raises passes through) or as "<kind>: <address>".
// Returns the text (owned by the pushed string).
const char* push_text(lua_State* L, int i, std::size_t* len = nullptr);

// As push_text, but values other than numbers, texts, nil and booleans are
// always "<kind>: <address>": no metamethod runs, so a hostile __tostring or
// __name cannot raise or lie. The identity text of tables.
const char* push_raw_text(lua_State* L, int i, std::size_t* len = nullptr);

// Pushes printf-like text built on the Lua stack.
// Directives: %s C text (nullptr gives "nil"), %v text form of the value at a
// stack index, %n number in the form above, %d whole number (long long),
// %c one char, %% a percent sign.
const char* push_format(lua_State* L, const char* fmt, ...);
const char* push_vformat(lua_State* L, const char* fmt, va_list ap);

}  // namespace zolk::lua
