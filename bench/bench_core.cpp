// Start-up and method calls through instance views, each beside its floor.
#include "bench_util.h"
#include "core/framework_module.h"

namespace zolk::bench {
namespace {

void BM_Startup_Floor_NewStateOpenLibs(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Closing inside the loop puts teardown into the timed figure. The other two start-up cases do
    // the same, so the difference from this one is what the framework adds.
    lua_close(L);
  }
}
BENCHMARK(BM_Startup_Floor_NewStateOpenLibs);

void BM_Startup_Framework(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = new_framework_state();
    lua_close(L);
  }
}
BENCHMARK(BM_Startup_Framework);

// The framework's own share: the JSON modules stood in by empty ones.
void BM_Startup_FrameworkWithoutJsonModules(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The stubs go in before start_framework because require looks in package.preload ahead of its
    // file searchers. Both names share one loader, yet each load calls it afresh and gets its own
    // empty table.
    luaL_dostring(L, "package.preload.cjson = function() return {} end package.preload.dkjson = package.preload.cjson");
    start_framework(L);
    lua_close(L);
  }
}
BENCHMARK(BM_Startup_FrameworkWithoutJsonModules);

// view, plain and luaview stay global so that the loop bodies can reach them. In the Lua view
// Method is absent from v itself, so __index runs and finds it in class at the first stage; the
// timed call never gets as far as data, fw or _graphic. Comparing with nil rather than testing
// truth lets a stored false be returned.
const char kClassSetup[] = R"(
local C = ZOLK.OpenClassDefinition("BenchClass", "ZOLK.Logic")
function C:Method(x) return x end
ZOLK.CloseClassDefinition("BenchClass")
view = ZOLK._SetClassToInstance({ _baseID = { 1, 2 } }, ZOLK.GetClass("BenchClass"), ZOLK.Logic)

-- The floor: a plain object whose metatable __index is the class table.
local plainClass = { Method = function(self, x) return x end }
plain = setmetatable({ _baseID = { 1, 2 } }, { __index = plainClass })

-- What a Lua implementation of the four-stage lookup would do.
local function luaView(data, class, fw)
  local v = { _originalData = data, _frameworkClass = fw }
  return setmetatable(v, { __index = function(t, k)
    local r
    if class then r = class[k]; if r ~= nil then return r end end
    r = data[k]; if r ~= nil then return r end
    if fw then r = fw[k]; if r ~= nil then return r end end
    local g = data._graphic
    if g and g._frameworkClass then return g._frameworkClass[k] end
  end })
end
luaview = luaView({ _baseID = { 1, 2 } }, ZOLK.GetClass("BenchClass"), ZOLK.Logic)
)";

void BM_MethodCall_Floor_PlainObject(benchmark::State& state) {
  lua_State* L = new_framework_state();
  // The object is fetched into a local once per run of the body, but o:Method looks the name up on
  // every pass, so lookup and call are timed together.
  load(L, kClassSetup, "local o = plain for i = 1, n do o:Method(i) end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_MethodCall_Floor_PlainObject);

void BM_MethodCall_InstanceView(benchmark::State& state) {
  lua_State* L = new_framework_state();
  load(L, kClassSetup, "local o = view for i = 1, n do o:Method(i) end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_MethodCall_InstanceView);

void BM_MethodCall_LuaFourStageView(benchmark::State& state) {
  lua_State* L = new_framework_state();
  load(L, kClassSetup, "local o = luaview for i = 1, n do o:Method(i) end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_MethodCall_LuaFourStageView);

// Memory per view against a plain object, in bytes per instance.
void BM_Memory_PerInstance(benchmark::State& state) {
  lua_State* L = new_framework_state();
  const int count = 10000;
  // Each baseline is read after full collections, and keep is dropped before the second one so the
  // plain objects do not count against the views. Both figures include the data table, its _baseID
  // table and a share of keep. Growth of 2000 KB over 10000 instances gives 2000 * 1024 / 10000 =
  // 204.8 bytes.
  load(L, kClassSetup, R"(
    local cls = ZOLK.GetClass("BenchClass")
    collectgarbage() collectgarbage()
    local before = collectgarbage("count")
    local keep = {}
    for i = 1, n do keep[i] = setmetatable({ _baseID = { 1, i } }, getmetatable(plain)) end
    collectgarbage() collectgarbage()
    local plainBytes = (collectgarbage("count") - before) * 1024 / n
    keep = nil collectgarbage() collectgarbage()
    before = collectgarbage("count")
    keep = {}
    for i = 1, n do keep[i] = ZOLK._SetClassToInstance({ _baseID = { 1, i } }, cls, ZOLK.Logic) end
    collectgarbage() collectgarbage()
    local viewBytes = (collectgarbage("count") - before) * 1024 / n
    return plainBytes, viewBytes)");
  double plain = 0, view = 0;
  for (auto _ : state) {
    // lua_call consumes the function it runs, so a copy is called and the original stays on top
    // once the two results are popped.
    lua_pushvalue(L, -1);
    lua_pushinteger(L, count);
    lua_call(L, 1, 2);
    plain = lua_tonumber(L, -2);
    view = lua_tonumber(L, -1);
    lua_pop(L, 2);
  }
  state.counters["plain_bytes"] = plain;
  state.counters["view_bytes"] = view;
  lua_close(L);
}
BENCHMARK(BM_Memory_PerInstance)->Iterations(1);

}  // namespace
}  // namespace zolk::bench
