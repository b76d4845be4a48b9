// Every core operation, called with a spread of wrong values, neither raises
// nor crashes, and leaves the stack and the state usable.
#include "fixture.h"

namespace zolk::test {
namespace {

using CoreBadInput = State;

TEST_F(CoreBadInput, NoCoreOperationRaisesForAnyArgument) {
  // All operations run in one Lua state, so damage done by an early call can show up in a later
  // one. Slots 1 and 26 both read nil; i visits all 26 slots, j visits 1, 4, 7 up to 25 and k
  // visits 1, 6, 11 up to 26, which makes 1404 calls per operation. An input that raises 'hostile'
  // itself is no failure: level 0 keeps the position out of the message, so the comparison matches
  // exactly.
  ok(R"(
    local hostile = setmetatable({}, {
      __index = function() error('hostile', 0) end, __newindex = function() error('hostile', 0) end,
      __len = function() error('hostile', 0) end, __call = function() error('hostile', 0) end })
    local self = {} self[1] = self
    values = { nil, false, true, 0, -0.0, -1, 0.5, 2^31, 2^53, math.mininteger, 0/0, 1/0, -1/0, '', '12',
               'a\0b', '%s%d[', string.rep('x', 100000), {}, { 1, nil, 3 }, self, hostile,
               function() error('hostile', 0) end, coroutine.create(function() end), io.stdout }
    local ops = { 'ProtectTable', 'ProtectTableAdd', 'ProtectGlueFunctions', 'IsNullString',
                  'SetDebugPrintHandler', 'DebugPrint', 'DebugPrintDB', 'TryAndCatchException', 'Assert',
                  'StartClassDefinition', 'OpenClassDefinition', 'FinishClassDefinition', 'CloseClassDefinition',
                  'GetClass', 'SetClassToInstance', '_SetClassToInstance', 'CallSuperClassMethod' }
    failures = {}
    local n = #values + 1  -- slot n stands for "no value at all"
    for _, name in ipairs(ops) do
      local f = ZOLK[name]
      for i = 1, n do
        for j = 1, n, 3 do
          for k = 1, n, 5 do
            local ok, err = pcall(f, values[i], values[j], values[k], values[j])
            if not ok and err ~= 'hostile' then
              failures[#failures + 1] = name .. '(' .. i .. ',' .. j .. ',' .. k .. '): ' .. tostring(err)
            end
          end
        end
      end
    end
  )");
  // The first failure is read next to the count, so a mismatch names the operation and its slots.
  EXPECT_EQ(eval("#failures, failures[1]"), "0, nil");
  EXPECT_EQ(eval("type(ZOLK.DebugPrint), ZOLK.VERSION"), "function, 1119");
  log();
}

}  // namespace
}  // namespace zolk::test
