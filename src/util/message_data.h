// Message data, words, bits and counters: the decoders of the data texts the
// engine passes to handlers, the 16-bit word and bit operations that go with
// packed values, and the counter object.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_message_data(lua_State* L, int ns);
void open_words_bits(lua_State* L, int ns);
void open_counter(lua_State* L, int ns);
}  // namespace zolk
