// Typed values and colours: short lists whose first element is a type mark
// that the engine's parameter reader checks ({0, record}, {114, a, r, g, b}...).
#pragma once
#include "lua/api.h"

namespace zolk {

// The type marks; from 100 up they are the character codes of the letters the
// engine reads them as.
enum TypeMark : int {
  kMarkTable = 0,         // a nested record, read as one parameter
  kMarkFile = 1,          // a file name
  kMarkUnpackTable = 2,   // a list taken element by element in its place
  kMarkInt32 = 100,       // 'd'
  kMarkFloat = 102,       // 'f'
  kMarkBinary = 105,      // 'i': size, then data
  kMarkColor = 114,       // 'r': alpha, red, green, blue
  kMarkInt16 = 115,       // 's'
  kMarkBinaryData = 116,  // 't'
  kMarkInt8 = 121,        // 'y'
};

// Pushes {mark, value at idx}; an absent value leaves the mark alone.
void push_typed(lua_State* L, TypeMark mark, int idx);

// Pushes the colour value {114, a, r, g, b}.
void push_color(lua_State* L, lua_Number a, lua_Number r, lua_Number g, lua_Number b);

void open_typed_values(lua_State* L, int ns);

}  // namespace zolk
