// A plain glue wrapper run by the descriptor engine, beside the same check and
// glue call written as a Lua function, and beside the bare glue call.
#include "bench_util.h"

namespace zolk::bench {
namespace {

// A native glue function that does nothing, as the engine's would return at once.
int glue_noop(lua_State*) { return 0; }

const char kSetup[] = R"(
-- A graphic instance view, as the framework makes one for a GUI element.
view = ZOLK._SetClassToInstance({ _baseID = { 1, 2 } }, nil, ZOLK.View)

local DebugPrint = ZOLK.DebugPrint
function LuaGlueSetName(instance, name)
  if not ZOLKGLUE then
    DebugPrint("[TEST] ZOLK.Base.GlueSetName")
    return
  end
  local id = instance and instance._baseID
  if not id or not id[1] or not id[2] then
    DebugPrint("ZOLK.Base.GlueSetName - instance is nil.", "error")
    return
  end
  ZOLKGLUE.SetInstanceName(id[1], id[2], name)
end
)";

lua_State* glue_state(bool native_glue) {
  lua_State* L = new_framework_state();
  lua_newtable(L);
  if (native_glue)
    lua_pushcfunction(L, glue_noop);
  else
    luaL_dostring(L, "return function() end");
  lua_setfield(L, -2, "SetInstanceName");
  lua_setglobal(L, "ZOLKGLUE");
  return L;
}

void BM_GlueSetName_Floor_BareGlueCall(benchmark::State& state) {
  lua_State* L = glue_state(true);
  load(L, kSetup, "local g = ZOLKGLUE.SetInstanceName for i = 1, n do g(1, 2, 'name') end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_GlueSetName_Floor_BareGlueCall);

void BM_GlueSetName_Descriptor(benchmark::State& state) {
  lua_State* L = glue_state(true);
  load(L, kSetup, "local f, v = ZOLK.Base.GlueSetName, view for i = 1, n do f(v, 'name') end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_GlueSetName_Descriptor);

void BM_GlueSetName_LuaFunction(benchmark::State& state) {
  lua_State* L = glue_state(true);
  load(L, kSetup, "local f, v = LuaGlueSetName, view for i = 1, n do f(v, 'name') end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_GlueSetName_LuaFunction);

// As a method of the view: the lookup through the view's framework class chain
// is paid by both forms alike, so only the descriptor form is shown.
void BM_GlueSetName_DescriptorAsMethod(benchmark::State& state) {
  lua_State* L = glue_state(true);
  load(L, kSetup, "local v = view for i = 1, n do v:GlueSetName('name') end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_GlueSetName_DescriptorAsMethod);

// With a glue function written in Lua (a scripted stand-in engine).
void BM_GlueSetName_Descriptor_LuaGlue(benchmark::State& state) {
  lua_State* L = glue_state(false);
  load(L, kSetup, "local f, v = ZOLK.Base.GlueSetName, view for i = 1, n do f(v, 'name') end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_GlueSetName_Descriptor_LuaGlue);

void BM_GlueSetName_LuaFunction_LuaGlue(benchmark::State& state) {
  lua_State* L = glue_state(false);
  load(L, kSetup, "local f, v = LuaGlueSetName, view for i = 1, n do f(v, 'name') end");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_GlueSetName_LuaFunction_LuaGlue);

}  // namespace
}  // namespace zolk::bench
