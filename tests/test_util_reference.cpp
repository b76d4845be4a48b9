// The text, table and word utilities against their rules written in plain
// script: on many generated inputs the results must be identical, in value,
// number kind and count, so nothing but the rules themselves decides them.
#include "fixture.h"

namespace zolk::test {
namespace {

using UtilReference = State;

// In split, cursor is the last character already used up. For 'a//b' with '[/]' the first match at
// 2 yields 'a', the second at 3 encloses nothing, and 'b' is the rest. So the result is a, b, or
// a, '', b when keep is set. A pattern must match at least one character: an empty match leaves
// cursor where it was and the loop never ends. join returns no value for an empty list, so
// R.AdjustPath of a text of backslashes alone gives no result, not an empty string.
const char kReference[] = R"(
R = {}
-- The tokenizer by its rule, with string.find.
function R.split(str, pattern, keep)
  local pieces, n, cursor = {}, 0, 0
  if str == nil then return pieces end
  pattern = pattern or '[ ]'
  while true do
    local s, e = string.find(str, pattern, cursor + 1)
    if not s then break end
    if keep or s - 1 > cursor then n = n + 1 pieces[n] = string.sub(str, cursor + 1, s - 1) end
    cursor = e
  end
  if cursor < #str then pieces[n + 1] = string.sub(str, cursor + 1)
  elseif keep then pieces[n + 1] = '' end
  return pieces
end
local split = R.split
-- "Nothing" is no result at all.
local function join(t, with) if #t > 0 then return table.concat(t, with) end end

function R.AdjustPath(p) return join(split(p, '[\\]'), '/') end
function R.ReadjustPath(p) return join(split(p, '[/]'), '\\') end
function R.ReplaceCharacter(text, from, to) return join(split(text, '[' .. from .. ']'), to) end
function R.GetLastFolderName(p) local t = split(p, '[/]') if #t > 0 then return t[#t] end end
function R.GetFileName(p)
  local a = R.AdjustPath(p)
  if not a then return end
  local t = split(a, '[/]')
  if #t > 0 then return t[#t] end
end
function R.GetFileNameOnly(p)
  local t = split(R.GetFileName(p), '[.]', true)
  if #t <= 1 then return '' end
  t[#t] = nil
  return table.concat(t, '.')
end
function R.GetFileExtension(p)
  local f = R.GetFileName(p)
  if not f then return end
  local t = split(f, '[.]', true)
  if #t == 1 then return '' end
  return t[#t]
end
function R.GetPath(p)
  local a = R.AdjustPath(p)
  if not a then return '' end
  local before = a:match('^(.*)/')
  if not before then return '' end
  if before == '' and a:sub(1, 1) == '/' then return '/' end
  return before
end
function R.ReplacePathForDeploy(p)
  if p == nil or p == '' then return p end
  return '$(_CURPATH_)' .. R.GetFileName(p)
end
function R.GetArgumentList()
  local a = _ZOLK_ARGUMENT_
  if a == nil or a == '' then return end
  local q = split(a, '["]', true)
  if #q <= 1 then return split(a, '[ ]') end
  local r = {}
  for i, piece in ipairs(q) do
    if i % 2 == 0 then r[#r + 1] = piece
    else for _, w in ipairs(split(piece, '[ ]')) do r[#r + 1] = w end end
  end
  return r
end

function R.HiWord(d) return math.floor(d / 65536) end
function R.LoWord(d) return math.floor(d % 65536) end
function R.MakeDWord(h, l) return R.LoWord(h) * 65536 + R.LoWord(l) end
function R.UWORD2WORD(u) if u > 32767 then return u - 65536 end return u end
function R.IsBitSet(v, b) if v and b and b > 0 then return math.floor(v / b) % 2 == 1 end return false end
function R.SetBit(v, b) if math.floor(v / b) % 2 == 0 then return v + b end return v end
function R.ResetBit(v, b) if math.floor(v / b) % 2 == 1 then return v - b end return v end
function R.GetMouseDataFromMessageData(data)
  local f = split(data)
  local p = tonumber(f[2])
  return R.UWORD2WORD(R.LoWord(p)), R.UWORD2WORD(math.floor(p / 65536) % 65536), tonumber(f[3])
end

-- The saved statement by its rule.
local function num(v) return string.format('%.14g', v) end
local function esc(s)
  return (s:gsub('[\\"\n\r]', { ['\\'] = '\\\\', ['"'] = '\\"', ['\n'] = '\\n', ['\r'] = '\\r' }))
end
function R.save(t, out, level, oneLine, replace)
  level = level or 1
  local brk = oneLine and '' or '\n' .. string.rep(' ', level)
  local elementEnd = oneLine and (level == 1 and '\n' or '') or brk
  if not oneLine then out[#out + 1] = ' ' end
  for k, v in pairs(t) do
    if type(k) == 'number' then out[#out + 1] = '[' .. num(k) .. ']'
    else out[#out + 1] = '["' .. esc(tostring(k)) .. '"]' end
    if type(v) == 'string' then
      if replace and v:find(':/', 1, true) then v = R.ReplacePathForDeploy(v) end
      out[#out + 1] = ' = "' .. esc(v) .. '", '
    elseif type(v) == 'table' then
      out[#out + 1] = ' = {' .. brk
      R.save(v, out, level + 1, oneLine, replace)
      out[#out + 1] = brk .. '},' .. elementEnd
    elseif type(v) == 'number' then out[#out + 1] = ' = ' .. num(v) .. ', '
    else out[#out + 1] = ' = ' .. tostring(v) .. ', ' end
  end
end
function R.SaveTableData(t, name, oneLine, replace)
  local out = { name .. ' = {\n' }
  R.save(t, out, 1, oneLine, replace)
  out[#out + 1] = '\n}'
  return table.concat(out)
end
function R.TableToString(t)
  if t == nil then return 'nil' end
  if type(t) ~= 'table' then return type(t) == 'number' and num(t) or tostring(t) end
  local parts = {}
  for k, v in pairs(t) do
    local key = type(k) == 'number' and '[' .. num(k) .. ']' or tostring(k)
    local value = type(v) == 'string' and '"' .. v .. '"' or R.TableToString(v)
    parts[#parts + 1] = key .. '=' .. value
  end
  return '{' .. table.concat(parts, ',') .. '}'
end

function writer()
  return { parts = {}, write = function(self, s) self.parts[#self.parts + 1] = s return self end }
end
function saved(t, name, oneLine, replace)
  local w = writer()
  ZOLK.SaveTableData(t, name, w, oneLine, replace)
  return table.concat(w.parts)
end
function savedEntries(t, level, oneLine, replace)
  local w = writer()
  ZOLK.RecursiveSaveData(t, w, level, oneLine, replace)
  return table.concat(w.parts)
end

-- Identical values of identical kinds, lists element by element.
function same(a, b)
  if type(a) == 'table' and type(b) == 'table' then
    if #a ~= #b then return false end
    for i = 1, #a do if not same(a[i], b[i]) then return false end end
    return true
  end
  if math.type(a) ~= math.type(b) then return false end
  return a == b
end
function show(v) return type(v) == 'string' and string.format('%q', v) or tostring(v) end
function compare(name, ...)
  local a = table.pack(ZOLK[name](...))
  local b = table.pack(R[name](...))
  if a.n ~= b.n then return name .. ': ' .. a.n .. ' results against ' .. b.n end
  for i = 1, a.n do
    if not same(a[i], b[i]) then
      return name .. '(' .. show((...)) .. '): ' .. show(a[i]) .. ' against ' .. show(b[i])
    end
  end
end

math.randomseed(20240)
local bytes = { 'a', 'b', '.', '/', '\\', ' ', ':', '"', '-' }
function text(n)
  local t = {}
  for i = 1, math.random(0, n) do t[i] = bytes[math.random(#bytes)] end
  return table.concat(t)
end
)";

// text(9) draws up to nine characters from an alphabet made mostly of separators, so empty texts,
// runs of separators and separators at either end come up often. For arguments the reference
// splits at quotes first: a "b c" d becomes 'a ', 'b c', ' d'. The even pieces lay inside quotes
// and stay whole, the odd ones are split at spaces, giving a, b c, d. An empty pair of quotes
// still yields an empty argument.
TEST_F(UtilReference, PathsSplittingAndArgumentsFollowTheTokenizer) {
  // Loading the script also sets the random seed, so this test draws its inputs independently of
  // which tests ran before. compare packs the results of both sides and checks their number first,
  // which tells no result from nil. Then same checks values and number kinds, so 1 and 1.0 count
  // as different, and lists are compared element by element.
  ok(kReference);
  // The script returns at the first difference with the function and its input in the text, so a
  // failure shows what to replay. ReplaceCharacter puts '.-' into a set, where the closing dash is
  // literal, so both characters are separators, and a run of them becomes one '+': 'a.b--a' gives
  // 'a+b+a'. GetArgumentList takes its input from the global _ZOLK_ARGUMENT_, which must be set
  // before the call. compare has no argument to show there, so the text is added to the message
  // afterwards.
  EXPECT_EQ(eval(R"((function()
    for round = 1, 4000 do
      local s = text(9)
      for _, name in ipairs({ 'AdjustPath', 'ReadjustPath', 'GetLastFolderName', 'GetFileName', 'GetFileNameOnly',
                              'GetFileExtension', 'GetPath' }) do
        local diff = compare(name, s)
        if diff then return diff end
      end
      local diff = compare('ReplaceCharacter', s, '.-', '+')
      if diff then return diff end
      -- A path of nothing but separators has no file name to put after the marker.
      if not s:find('^[/\\]+$') then
        diff = compare('ReplacePathForDeploy', s)
        if diff then return diff end
      end
      for _, keep in ipairs({ false, true }) do
        for _, pattern in ipairs({ '[ ]', '[./]', '[\\]' }) do
          if not same(ZOLK.SplitBySeparator(s, pattern, keep), R.split(s, pattern, keep)) then
            return 'SplitBySeparator(' .. show(s) .. ', ' .. pattern .. ', ' .. tostring(keep) .. ')'
          end
        end
      end
      if not same(ZOLK.SplitBySeparator(s), R.split(s)) then return 'SplitBySeparator(' .. show(s) .. ')' end
      _ZOLK_ARGUMENT_ = s
      diff = compare('GetArgumentList')
      if diff then return diff .. ' for ' .. show(s) end
    end
    return 'same'
  end)())"),
            "same");
  // Only the absent paths of the generator could log, and it makes none.
  EXPECT_TRUE(log().empty());
}

// Words are cut by floor division and Lua's modulo, which for a positive divisor is never
// negative: -1 has the high word -1 and the low word 65535. MakeDWord(1, 2) is 1 * 65536 + 2 =
// 65538. UWORD2WORD leaves 32767 alone and turns 32768 into -32768. Shifts and masks would not do
// as a reference, since fractions are among the inputs.
TEST_F(UtilReference, WordsAndBitsFollowScriptArithmetic) {
  ok(kReference);
  // value() mixes small and large whole numbers, whole floats and negative fractions, because the
  // kind of the result matters as well as its size. 2 ^ n is a float, so every second round turns
  // bit into an integer: SetBit(5, 2) is 7 but SetBit(5, 2.0) is 7.0. If the bit is already set,
  // the value returns untouched and keeps its kind, as in SetBit(5, 4.0), which is 5. In mouse
  // data the second field packs two signed words: 65535 reads as -1 and 0.
  EXPECT_EQ(eval(R"((function()
    local function value()
      local c = math.random(6)
      if c == 1 then return math.random(-70000, 70000) end
      if c == 2 then return math.random(-2^40, 2^40) end
      if c == 3 then return (math.random() - 0.5) * 2^34 end
      if c == 4 then return math.random(0, 16) * 1.0 end
      if c == 5 then return math.random(0, 2^33) end
      return -(math.random() * 100)
    end
    for round = 1, 5000 do
      local a, b = value(), value()
      local bit = 2 ^ math.random(0, 20)
      if round % 2 == 0 then bit = math.tointeger(bit) end
      local checks = { { 'HiWord', a }, { 'LoWord', a }, { 'MakeDWord', a, b }, { 'UWORD2WORD', a },
                       { 'IsBitSet', a, bit }, { 'SetBit', a, bit }, { 'ResetBit', a, bit } }
      for _, check in ipairs(checks) do
        local diff = compare(table.unpack(check))
        if diff then return diff end
      end
      local packed = math.random(0, 2^32 - 1)
      local diff = compare('GetMouseDataFromMessageData', '1 ' .. packed .. ' ' .. math.random(0, 9))
      if diff then return diff end
    end
    return 'same'
  end)())"),
            "same");
  // Negative, fractional and oversized numbers are ordinary input for these functions, so none of
  // them may log.
  EXPECT_TRUE(log().empty());
}

// Both sides walk the very same table, never two equal ones. Lua keeps the order of pairs for a
// table that is not changed, so the texts can be compared directly without sorting keys. The
// functions under test must therefore leave t untouched.
TEST_F(UtilReference, SavedTextAndTextFormFollowTheirLayout) {
  // On one line, { 5 } saved as NAME is 'NAME = {', a line break, '[1] = 5, ', a line break and
  // '}'. A nested table is followed by a line break at level 1 but not at other levels. Otherwise
  // each break carries as many spaces as the level. Numbers go through %.14g, so 1.0 is saved as
  // 1. TableToString neither escapes texts nor quotes keys: { 1, 'a' } gives {[1]=1,[2]="a"}.
  ok(kReference);
  // Tables nest at most four deep: at depth 4 a draw of 1 falls through to the plain value i. The
  // tests on 2 and 3 run through all four pairings of oneLine and replace within six rounds. With
  // replace, a text containing ':/' keeps just its file name, so 'C:/d/e.png' becomes
  // '$(_CURPATH_)e.png', while the path with backslashes is merely escaped. Levels start at 0
  // because 0 is true in Lua and must not be taken for a missing level, which means 1.
  EXPECT_EQ(eval(R"((function()
    local texts = { 'a', 'x y', 'q"', 'l\nf', 'c\r', 'b\\s', 'C:/d/e.png', 'http://h/x.y', 'D:\\n\\a.x', '' }
    local function make(depth)
      local t = {}
      for i = 1, math.random(0, 5) do
        local c, v = math.random(6)
        if c == 1 and depth < 4 then v = make(depth + 1)
        elseif c == 2 then v = texts[math.random(#texts)]
        elseif c == 3 then v = math.random(-1000, 1000)
        elseif c == 4 then v = (math.random() - 0.5) * 10 ^ math.random(-8, 20)
        elseif c == 5 then v = math.random(2) == 1
        else v = i end
        local k = math.random(3)
        if k == 1 then t[i] = v
        elseif k == 2 then t[texts[math.random(#texts)] .. i] = v
        else t[(math.random() - 0.5) * 100] = v end
      end
      return t
    end
    for round = 1, 1500 do
      local t = make(1)
      local oneLine, replace = round % 2 == 0, round % 3 == 0
      local got, want = saved(t, 'NAME', oneLine, replace), R.SaveTableData(t, 'NAME', oneLine, replace)
      if got ~= want then return 'SaveTableData: ' .. show(got) .. ' against ' .. show(want) end
      local level = math.random(0, 4)
      local entries = {}
      R.save(t, entries, level, oneLine, replace)
      got, want = savedEntries(t, level, oneLine, replace), table.concat(entries)
      if got ~= want then return 'RecursiveSaveData: ' .. show(got) .. ' against ' .. show(want) end
      got, want = ZOLK.TableToString(t), R.TableToString(t)
      if got ~= want then return 'TableToString: ' .. show(got) .. ' against ' .. show(want) end
    end
    return 'same'
  end)())"),
            "same");
  // Booleans, empty tables, empty texts and fractional keys are all saved without a log line.
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace zolk::test
