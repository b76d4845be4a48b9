// Saving a nested table of about 1 MB of script text into a file, against
// the same writer written as plain Lua in the same state (writing each piece,
// as script code does, and gathering the pieces for one write), and against
// the floor of writing a ready 1 MB text. Copying and the one-line text form
// beside plain Lua versions.
#include "bench_util.h"

namespace zolk::bench {
namespace {

// DATA holds 4,000 records, each one outer table with two inner ones, so a deep copy makes 1 +
// 4,000 * 3 = 12,001 tables. TEXT is made by the framework's own writer, through an object whose
// write method stores each text it gets; concatenating them gives the ready text. DATA, FILE and
// TEXT are globals because the timed bodies pick them up by name. In gather, n must be read again
// from #out after the recursive call, as the inner level has appended to the same list.
const char kSetup[] = R"(
DATA = {}
for i = 1, 4000 do
  DATA[i] = { name = 'item ' .. i, id = i, scale = i / 7, visible = i % 2 == 0,
              pos = { i * 0.25, -i * 1.5, i / 3 }, tags = { 'red', 'large', 'x' .. i },
              texture = 'C:/data/tex/wood' .. i .. '.png' }
end
FILE = io.tmpfile()

local format, type, pairs, tostring, rep = string.format, type, pairs, tostring, string.rep
local escapes = { ['\\'] = '\\\\', ['"'] = '\\"', ['\n'] = '\\n', ['\r'] = '\\r' }
local function esc(s) return (s:gsub('[\\"\n\r]', escapes)) end
local function num(v) return format('%.14g', v) end

-- The writer, piece by piece through file:write.
function LRecursiveSaveData(t, f, L, oneLine)
  L = L or 1
  local brk = oneLine and '' or ('\n' .. rep(' ', L))
  local elemEnd = oneLine and (L == 1 and '\n' or '') or brk
  if not oneLine then f:write(' ') end
  for k, v in pairs(t) do
    if type(k) == 'number' then f:write('[', num(k), ']') else f:write('["', esc(tostring(k)), '"]') end
    local tv = type(v)
    if tv == 'string' then f:write(' = "', esc(v), '", ')
    elseif tv == 'table' then
      f:write(' = {', brk)
      LRecursiveSaveData(v, f, L + 1, oneLine)
      f:write(brk, '},', elemEnd)
    elseif tv == 'number' then f:write(' = ', num(v), ', ')
    else f:write(' = ', tostring(v), ', ') end
  end
end
function LSaveTableData(t, name, f, oneLine)
  f:write(name, ' = {\n')
  LRecursiveSaveData(t, f, 1, oneLine)
  f:write('\n}')
end

-- The same writer gathering its pieces for one write.
local function gather(t, out, L, oneLine)
  local n = #out
  local brk = oneLine and '' or ('\n' .. rep(' ', L))
  local elemEnd = oneLine and (L == 1 and '\n' or '') or brk
  if not oneLine then n = n + 1 out[n] = ' ' end
  for k, v in pairs(t) do
    if type(k) == 'number' then out[n + 1] = '[' out[n + 2] = num(k) out[n + 3] = ']'
    else out[n + 1] = '["' out[n + 2] = esc(tostring(k)) out[n + 3] = '"]' end
    n = n + 3
    local tv = type(v)
    if tv == 'string' then out[n + 1] = ' = "' out[n + 2] = esc(v) out[n + 3] = '", ' n = n + 3
    elseif tv == 'table' then
      out[n + 1] = ' = {' out[n + 2] = brk
      gather(v, out, L + 1, oneLine)
      n = #out
      out[n + 1] = brk out[n + 2] = '},' out[n + 3] = elemEnd n = n + 3
    else out[n + 1] = ' = ' out[n + 2] = tv == 'number' and num(v) or tostring(v) out[n + 3] = ', ' n = n + 3 end
  end
end
function LSaveTableDataGathered(t, name, f, oneLine)
  local out = { name, ' = {\n' }
  gather(t, out, 1, oneLine)
  out[#out + 1] = '\n}'
  f:write(table.concat(out))
end

local w = { parts = {}, write = function(self, s) self.parts[#self.parts + 1] = s end }
ZOLK.SaveTableData(DATA, 'SAVED', w)
TEXT = table.concat(w.parts)

function LCopyTable(t)
  local r = {}
  for k, v in pairs(t) do
    if type(v) == 'table' then r[k] = LCopyTable(v) else r[k] = v end
  end
  return r
end
)";

// Builds a fresh state for each run, so the tables and garbage of one benchmark do not weigh on
// another. With the default batch of 1, an item is one whole save or copy. Z, f and data are
// locals set ahead of the for loop, which keeps their global lookups out of the repeated part.
void run_case(benchmark::State& state, const std::string& body, int batch = 1) {
  lua_State* L = new_framework_state();
  load(L, kSetup, "local Z, f, data = ZOLK, FILE, DATA\nfor i = 1, n do " + body + " end");
  run_loop(state, L, batch);
  // Read after the timed loop, so it costs the measurement nothing. For a string lua_rawlen is the
  // length in bytes. The copy cases report it too, as the size of the same data in text form.
  lua_getglobal(L, "TEXT");
  state.counters["text_bytes"] = static_cast<double>(lua_rawlen(L, -1));
  lua_close(L);
}

// Rewinding first makes each write cover the last one, so the temporary file stays about the size
// of one save instead of growing with every iteration.
void BM_Save_Floor_WriteReadyText(benchmark::State& state) { run_case(state, "f:seek('set') f:write(TEXT)"); }
BENCHMARK(BM_Save_Floor_WriteReadyText)->Unit(benchmark::kMillisecond);

// A field such as id = 1 costs two f:write calls here, one for the three pieces of its key and one
// for the value with its separators.
void BM_Save_Lua_PieceByPiece(benchmark::State& state) {
  run_case(state, "f:seek('set') LSaveTableData(data, 'SAVED', f)");
}
BENCHMARK(BM_Save_Lua_PieceByPiece)->Unit(benchmark::kMillisecond);

void BM_Save_Lua_Gathered(benchmark::State& state) {
  run_case(state, "f:seek('set') LSaveTableDataGathered(data, 'SAVED', f)");
}
BENCHMARK(BM_Save_Lua_Gathered)->Unit(benchmark::kMillisecond);

void BM_Save_Framework(benchmark::State& state) { run_case(state, "f:seek('set') Z.SaveTableData(data, 'SAVED', f)"); }
BENCHMARK(BM_Save_Framework)->Unit(benchmark::kMillisecond);

// Each copy is dropped at the end of its pass, so collecting old tables is part of the measured
// time.
void BM_CopyTable_Lua(benchmark::State& state) { run_case(state, "local c = LCopyTable(data)"); }
BENCHMARK(BM_CopyTable_Lua)->Unit(benchmark::kMillisecond);

void BM_CopyTable_Framework(benchmark::State& state) { run_case(state, "local c = Z.CopyTable(data)"); }
BENCHMARK(BM_CopyTable_Framework)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolk::bench
