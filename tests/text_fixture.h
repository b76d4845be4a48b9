// A framework state with `show`, which writes a list of texts as
// {"a","","b"} (each piece in %q form), and the splitting rule written
// in plain Lua with string.find, `luaSplit`, to compare the tokenizer with.
#pragma once
#include "fixture.h"

namespace zolk::test {

inline constexpr const char kShowAndReference[] = R"(
function show(t)
  if type(t) ~= "table" then return "not a list: " .. tostring(t) end
  local o = {}
  for i = 1, #t do o[i] = string.format("%q", t[i]) end
  return "{" .. table.concat(o, ",") .. "}"
end
function luaSplit(str, pattern, includeNullString)
  local pieces, n, cursor = {}, 0, 0
  while true do
    local s, e = string.find(str, pattern, cursor + 1)
    if not s then break end
    if includeNullString or s - 1 > cursor then n = n + 1 pieces[n] = string.sub(str, cursor + 1, s - 1) end
    cursor = e
  end
  if cursor < #str then pieces[n + 1] = string.sub(str, cursor + 1)
  elseif includeNullString then pieces[n + 1] = "" end
  return pieces
end
)";

class TextState : public State {
 protected:
  void SetUp() override {
    State::SetUp();
    ok(kShowAndReference);
  }
};

// One expression and the text form eval gives of its results.
struct Case {
  const char* expr;
  const char* expected;
};

}  // namespace zolk::test
