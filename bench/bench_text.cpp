// The tokenizer against the same splitting written as plain Lua in the same
// state, and against the raw floor of collecting pieces with gmatch.
#include "bench_util.h"

namespace zolk::bench {
namespace {

// 10,000 bytes: 1,000 words of nine digits, each followed by one blank.
const char kTextSetup[] = R"(
local words = {}
for i = 1, 1000 do words[i] = string.format("%09d ", (i * 7919) % 1000000007) end
text = table.concat(words)
assert(#text == 10000)

-- The splitting rule written with string.find, as a script would write it.
function luaSplit(str, pattern, includeNullString)
  local pieces, n, cursor = {}, 0, 0
  local find, sub = string.find, string.sub
  while true do
    local s, e = find(str, pattern, cursor + 1)
    if not s then break end
    if includeNullString or s - 1 > cursor then
      n = n + 1
      pieces[n] = sub(str, cursor + 1, s - 1)
    end
    cursor = e
  end
  if cursor < #str then
    pieces[n + 1] = sub(str, cursor + 1)
  elseif includeNullString then
    pieces[n + 1] = ""
  end
  return pieces
end

-- The floor: the fewest Lua steps that collect the same pieces.
function gmatchSplit(str)
  local pieces, n = {}, 0
  for w in string.gmatch(str, "[^ ]+") do n = n + 1 pieces[n] = w end
  return pieces
end
)";

// Splits the 10,000 bytes at each blank, ten times per call into Lua, so an item is one split of
// the whole text. split and s are fetched once per call, ahead of the loop, to keep global lookups
// out of the repeated part.
void BM_Split_SplitBySeparator(benchmark::State& state) {
  lua_State* L = new_framework_state();
  load(L, kTextSetup, "local split, s = ZOLK.SplitBySeparator, text for i = 1, n do split(s, '[ ]') end");
  run_loop(state, L, 10);
  lua_close(L);
}
BENCHMARK(BM_Split_SplitBySeparator);

// includeNullString is left nil. The first blank is at 10, giving bytes 1 to 9 and cursor 10; the
// last one leaves cursor at 10,000, equal to #str, so no tail is added and 1,000 pieces result.
void BM_Split_LuaFindLoop(benchmark::State& state) {
  lua_State* L = new_framework_state();
  load(L, kTextSetup, "local split, s = luaSplit, text for i = 1, n do split(s, '[ ]') end");
  run_loop(state, L, 10);
  lua_close(L);
}
BENCHMARK(BM_Split_LuaFindLoop);

// Takes no separator: the pattern inside gmatchSplit matches the runs between blanks, which yields
// the same 1,000 pieces.
void BM_Split_Floor_Gmatch(benchmark::State& state) {
  lua_State* L = new_framework_state();
  load(L, kTextSetup, "local split, s = gmatchSplit, text for i = 1, n do split(s) end");
  run_loop(state, L, 10);
  lua_close(L);
}
BENCHMARK(BM_Split_Floor_Gmatch);

}  // namespace
}  // namespace zolk::bench
