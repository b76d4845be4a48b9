// GetArgumentList: the host's argument text _ZOLK_ARGUMENT_ as a list.
// Blanks separate arguments; a pair of double quotes groups one argument,
// blanks and all (an empty pair is one empty argument); text after an
// unmatched quote counts as quoted.
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/text_arg.h"
#include "util/split.h"
#include "util/texts.h"

namespace zolk {
namespace {

const Separator kBlank{ByteSet::of(" "), false};
const Separator kQuote{ByteSet::of("\""), false};

int GetArgumentList(lua_State* L) {
  lua_settop(L, 0);
  lua_getglobal(L, "_ZOLK_ARGUMENT_");
  std::size_t len = 0;
  const char* text = lua::read_text_or_number(L, 1, &len);
  if (!text || len == 0) return 0;
  lua_createtable(L, 4, 0);
  lua_Integer n = 0;
  Piece part, word;
  bool quoted = false;  // the quote-separated parts alternate, unquoted first
  for (PieceCursor parts(text, len, kQuote, true); parts.next(&part); quoted = !quoted) {
    if (quoted) {
      lua_pushlstring(L, part.data, part.size);
      lua_rawseti(L, -2, ++n);
      continue;
    }
    for (PieceCursor words(part.data, part.size, kBlank, false); words.next(&word);) {
      lua_pushlstring(L, word.data, word.size);
      lua_rawseti(L, -2, ++n);
    }
  }
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"GetArgumentList", lua::guarded<GetArgumentList>},
    {nullptr, nullptr},
};

}  // namespace

void open_arguments(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
