// Engine entry points against the same algorithms written as plain Lua in the
// same state, and against the raw Lua floor: CallHandler dispatch (plain and
// dotted names), GetInstance by two numbers, and the churn of many instances
// through their whole life with the heap measured after a full collection.
#include "bench_util.h"

namespace zolk::bench {
namespace {

// A version-2 class with a handler in the class and one in a member table;
// (5, 1) receives, (6, 1) sends.
const char kSetup[] = R"(
local C = ZOLK.OpenClassDefinition("BenchHandler", "ZOLK.Logic")
function C:OnMsg(sender, data) return 1 end
C.events = { OnMsg = function(self, sender, data) return 1 end }
ZOLK.CloseClassDefinition("BenchHandler")
ZOLK.NewInstance("BenchHandler", 5, 1) ZOLK.CallConstructor(5, 1)
ZOLK.NewInstance("BenchHandler", 6, 1) ZOLK.CallConstructor(6, 1)

-- CallHandler as a good Lua programmer would write it over the same maps.
local D = ZOLK_DYNAMIC_DATA
local INSTANCEMAP, DELETEDMAP = D.INSTANCEMAP, D.DELETEDMAP
local DebugPrint, GetGraphicInstance = ZOLK.DebugPrint, ZOLK.GetGraphicInstance
local RESULT_NOT_FOUND = 10001

local function LuaGetInstance(id1, id2, onlyLogic)
  if type(id1) == "table" then return LuaGetInstance(id1[1], id1[2]) end
  id1, id2 = tonumber(id1), tonumber(id2)
  if not id1 or not id2 then return nil end
  local inst = INSTANCEMAP[id1]
  if inst and inst._baseID[2] ~= id2 then inst = nil end
  if not inst then
    local inner = DELETEDMAP[id1]
    inst = inner and inner[id2]
  end
  if inst or onlyLogic then return inst end
  if id1 == 0 and id2 == 0 then return nil end
  return GetGraphicInstance({ id1, id2 })
end

local function Split(text)
  local pieces = {}
  for piece in string.gmatch(text, "[^%.]+") do pieces[#pieces + 1] = piece end
  return pieces
end

local function Walk(value, pieces)
  for i = 1, #pieces do
    if type(value) ~= "table" then return nil end
    value = value[pieces[i]]
    if not value then return nil end
  end
  return value
end

local function LuaGetMethod(name, id1, id2)
  local inst = LuaGetInstance(id1, id2, true)
  if not inst then
    DebugPrint("ZOLK.GetMethod - " .. tostring(id1) .. "," .. tostring(id2) .. " doesn't exist. It calls " .. tostring(name))
    return nil
  end
  local pieces = Split(name)
  local f = inst._class and Walk(inst._class, pieces)
  if not f then f = Walk(inst, pieces) end
  if type(f) ~= "function" then
    DebugPrint("ZOLK.GetMethod - " .. tostring(id1) .. "," .. tostring(id2) .. "." .. tostring(name) .. " doesn't exist or isn't a function.")
    return nil
  end
  return f, inst
end

function LuaCallHandler(name, id1, id2, from1, from2, data)
  local f, inst = LuaGetMethod(name, id1, id2)
  if not f then
    DebugPrint("ZOLK.CallHandler - can not find the function.")
    return RESULT_NOT_FOUND
  end
  local version = inst._classVersion
  if type(version) == "number" and version >= 2 then
    local sender = LuaGetInstance(from1, from2) or { _baseID = { from1, from2 } }
    return f(inst, sender, data)
  end
  return f(inst, from1, from2, data)
end

-- GetInstance's two reads as a plain Lua function, over the registered
-- views and over plain data tables.
function LuaGetTwoReads(id1, id2)
  local inst = INSTANCEMAP[id1]
  if inst and inst._baseID[2] == id2 then return inst end
end
local PLAIN = { [5] = { _baseID = { 5, 1 } } }
function LuaGetTwoReadsPlain(id1, id2)
  local inst = PLAIN[id1]
  if inst and inst._baseID[2] == id2 then return inst end
end

receiver, sender = ZOLK.GetInstance(5, 1), ZOLK.GetInstance(6, 1)
)";

// Builds a new state per call, so no case sees instances or garbage left by another. The body may
// use n, the pass count, and the globals that kSetup leaves behind: receiver, sender and the Lua
// functions.
void run(benchmark::State& state, const char* body) {
  lua_State* L = new_framework_state();
  load(L, kSetup, body);
  run_loop(state, L);
  lua_close(L);
}

// The handler is read from the view once, outside the loop, and the sender view is passed
// ready-made. What remains is the bare Lua call, without finding an instance, a method or a
// sender.
void BM_CallHandler_Floor_DirectCall(benchmark::State& state) {
  run(state, "local f, r, s = receiver.OnMsg, receiver, sender for i = 1, n do f(r, s, 'data') end");
}
BENCHMARK(BM_CallHandler_Floor_DirectCall);

void BM_CallHandler_Plain_Ours(benchmark::State& state) {
  run(state, "local CallHandler = ZOLK.CallHandler for i = 1, n do CallHandler('OnMsg', 5, 1, 6, 1, 'data') end");
}
BENCHMARK(BM_CallHandler_Plain_Ours);

// LuaCallHandler finds (5, 1) in INSTANCEMAP, splits 'OnMsg' into one piece and walks the class
// with it. For a class of version 2 or later it also resolves (6, 1), so the handler gets a sender
// view in place of two numbers. A lower version would receive the two numbers as they are and skip
// that second lookup.
void BM_CallHandler_Plain_Lua(benchmark::State& state) {
  run(state, "local CallHandler = LuaCallHandler for i = 1, n do CallHandler('OnMsg', 5, 1, 6, 1, 'data') end");
}
BENCHMARK(BM_CallHandler_Plain_Lua);

// 'events.OnMsg' names a function in a table that is itself a class member. The call still passes
// the same five arguments after the name, so the gap to the plain case is the price of the longer
// path.
void BM_CallHandler_Dotted_Ours(benchmark::State& state) {
  run(state,
      "local CallHandler = ZOLK.CallHandler for i = 1, n do CallHandler('events.OnMsg', 5, 1, 6, 1, 'data') end");
}
BENCHMARK(BM_CallHandler_Dotted_Ours);

// Split yields {"events", "OnMsg"}, and Walk steps from the class to C.events and on to the
// function. self is still the instance, not the events table. The split is redone and a new pieces
// table allocated on every call.
void BM_CallHandler_Dotted_Lua(benchmark::State& state) {
  run(state, "local CallHandler = LuaCallHandler for i = 1, n do CallHandler('events.OnMsg', 5, 1, 6, 1, 'data') end");
}
BENCHMARK(BM_CallHandler_Dotted_Lua);

// Reads PLAIN[5] and compares _baseID[2] with 1. The entry is an ordinary table, so neither read
// goes through a metatable.
void BM_GetInstance_Floor_PlainTables(benchmark::State& state) {
  run(state, "local Get = LuaGetTwoReadsPlain for i = 1, n do Get(5, 1) end");
}
BENCHMARK(BM_GetInstance_Floor_PlainTables);

void BM_GetInstance_Ours(benchmark::State& state) {
  run(state, "local Get = ZOLK.GetInstance for i = 1, n do Get(5, 1) end");
}
BENCHMARK(BM_GetInstance_Ours);

// Runs the same two reads over the registered views, so the gap to the floor shows what reading
// _baseID through a view costs. It is narrower than LuaGetInstance in the setup: no number
// conversion, no search of DELETEDMAP and no fallback to a graphic instance.
void BM_GetInstance_Lua(benchmark::State& state) {
  run(state, "local Get = LuaGetTwoReads for i = 1, n do Get(5, 1) end");
}
BENCHMARK(BM_GetInstance_Lua);

// Create, construct (with queued init data), dispatch 10 handlers to and
// destroy `count` instances; the heap after a full collection against the
// heap before.
void BM_Churn_100k(benchmark::State& state) {
  lua_State* L = new_framework_state();
  // Slots start at 2 because (1, 1) is the sender that stays alive. In pass(n, 2), i = 1234 gives
  // id 2 + 234 = 236 and generation 2 + 1 = 3. Init data is pushed between NewInstance and
  // CallConstructor so that it is queued when the constructor runs. The first pass fills the
  // per-slot maps before the baseline is read, which keeps them out of the growth. The asserts at
  // the end check for entries left behind in the three maps.
  load(L, R"(
    local C = ZOLK.OpenClassDefinition("Churn", "ZOLK.Logic")
    function C:_Constructor(init) self.value = init and init[1] end
    function C:_Destructor() self.value = nil end
    function C:OnMsg(sender, data) return 1 end
    C.events = { OnTick = function(self, sender, data) return 1 end }
    ZOLK.CloseClassDefinition("Churn")
    ZOLK.NewInstance("Churn", 1, 1) ZOLK.CallConstructor(1, 1)  -- the sender, kept
  )",
       R"(
    local Z, D = ZOLK, ZOLK_DYNAMIC_DATA
    local NewInstance, CallConstructor, CallHandler, CallDestructor = Z.NewInstance, Z.CallConstructor, Z.CallHandler, Z.CallDestructor
    local PushInitData = D.PushInitData
    -- The engine reuses object slots (the first number) with a new second
    -- number each time, as the superseding rule expects; 1,000 slots here.
    local function pass(n, generation)
      for i = 0, n - 1 do
        local id, gen = 2 + i % 1000, generation + i // 1000
        NewInstance("Churn", id, gen)
        PushInitData({ id, gen }, 0, { id })
        CallConstructor(id, gen)
        for k = 1, 5 do
          CallHandler("OnMsg", id, gen, 1, 1, "data")
          CallHandler("events.OnTick", id, gen, 1, 1, "data")
        end
        CallDestructor(id, gen)
      end
    end
    pass(1000, 1)  -- each slot's init-data map exists from its first use on
    collectgarbage() collectgarbage()
    local before = collectgarbage("count")
    pass(n, 2)
    collectgarbage() collectgarbage()
    local after = collectgarbage("count")
    assert(next(D.INSTANCEMAP, 1) == nil and next(D.DELETEDMAP) == nil)
    for _, inner in pairs(D.INITDATAMAP) do assert(next(inner) == nil) end
    return before, after)");
  // With 1,000 slots this makes 100 generations, 2 to 101, in the measured pass.
  const int count = 100000;
  double before = 0, after = 0;
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    lua_pushinteger(L, count);
    // A protected call turns a failed assert or a handler error into a skipped benchmark with the
    // Lua message. SkipWithError does not leave the loop by itself, hence the break.
    if (lua_pcall(L, 1, 2, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    before = lua_tonumber(L, -2);
    after = lua_tonumber(L, -1);
    lua_pop(L, 2);
  }
  // Counts the instances of the measured pass; the 1,000 of the warm-up pass are timed as well but
  // not counted.
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["heap_before_kb"] = before;
  state.counters["heap_after_kb"] = after;
  // A ratio near 1 means the instances left little behind. After an error both readings are still
  // 0, and the test avoids dividing by zero.
  state.counters["heap_after_over_before"] = before > 0 ? after / before : 0;
  lua_close(L);
}
// One iteration, because another would start again at generation 1 and reuse pairs that this state
// has already destroyed.
BENCHMARK(BM_Churn_100k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolk::bench
