// A button's core components (graphic object, bounding rectangle, position
// with layout, render object, effect colour): the framework's builders against
// the same five builders written as plain Lua functions, and against literal
// table constructors making the same records (the floor).
#include "bench_util.h"

namespace zolk::bench {
namespace {

// A record is stored under its type name, and the name is also appended to the array part, so
// creation order is kept. Position writes 13 fixed fields, which is why adjusted values start at
// index 14. RenderObject and EffectColor share one record: whichever runs second updates it in
// place and must not append the name again. Colour arrays hold alpha at index 2, then red, green
// and blue, while the record stores red, green, blue and alpha.
const char kSetup[] = R"(
local color = { 114, 200, 255, 128, 0 }

-- The five builders as plain Lua, with the same defaults and rules.
local function GraphicObject(data, boundingFOID, renderFOID, orderType, order)
  local rec
  if orderType == nil then
    rec = { "1", boundingFOID, renderFOID }
  else
    rec = { "CGraphicObject-2", boundingFOID, renderFOID, orderType, order or 0 }
  end
  data[#data + 1] = "CGraphicObject"
  data.CGraphicObject = rec
  return data
end

local function BoundingRect(data, left, top, right, bottom, color, fill, flag)
  local rec
  if color == nil and fill == nil and flag == nil then
    rec = { "1", left, top, right, bottom }
  else
    rec = { "CBoundingInterface-2", left, top, right, bottom, color or { 114, 255, 0, 0, 0 }, fill or false, flag or 0 }
  end
  data[#data + 1] = "CBoundingInterface"
  data.CBoundingInterface = rec
  return data
end

local function Position(data, x, y, z, rx, ry, rz, sx, sy, sz, hasMotion, addFlag, selfPos, selfRot, selfSca, delFlag)
  local hasLayout = (addFlag ~= nil and addFlag > 0) or delFlag ~= nil
  local hasAdjusted = selfPos ~= nil and selfRot ~= nil and selfSca ~= nil
  local rec = { "CPositionObject-2", x, y, z, rx, ry, rz, sx, sy, sz, hasMotion or false, hasLayout, hasAdjusted }
  if hasAdjusted then
    local n = 14
    for _, v in ipairs({ selfPos, selfRot, selfSca }) do
      for i = 1, #v do rec[n] = v[i]; n = n + 1 end
    end
  end
  data[#data + 1] = "CPositionObject"
  data.CPositionObject = rec
  data[#data + 1] = "CLayoutObject"
  data.CLayoutObject = { "CLayoutObject-2", delFlag or -1, addFlag or 0 }
  return data
end

local function RenderObject(data, flag, applyToAllChilds)
  local rec = data.CRenderObject
  if rec == nil then
    data[#data + 1] = "CRenderObject"
    data.CRenderObject = { "CRenderObject-2", 1, 1, 1, 1, applyToAllChilds or false, flag or 0 }
  else
    rec[1] = "CRenderObject-2"
    rec[6] = applyToAllChilds or false
    rec[7] = flag or 0
  end
  return data
end

local function EffectColor(data, color, applyToAllChilds)
  local r, g, b, a = 1, 1, 1, 1
  if color then a, r, g, b = color[2] / 255, color[3] / 255, color[4] / 255, color[5] / 255 end
  local rec = data.CRenderObject
  if rec == nil then
    data[#data + 1] = "CRenderObject"
    data.CRenderObject = { "1", r, g, b, a, applyToAllChilds or false }
  else
    rec[2], rec[3], rec[4], rec[5], rec[6] = r, g, b, a, applyToAllChilds or false
  end
  return data
end

lua = { GraphicObject, BoundingRect, Position, RenderObject, EffectColor }
zolk = { ZOLK.MakeOnePropOfGraphicObject, ZOLK.MakeOnePropOfBoundingRect, ZOLK.MakeOnePropOfPosition,
         ZOLK.MakeOnePropOfRenderObject, ZOLK.MakeOnePropOfEffectColor }
buttonColor = color
)";

// Expects a local named set, which body() puts in front, with the builders in the order G, B, P,
// R, E. The short calls to G and B give the "1" forms of their records. The flag 5 passed to P
// turns the layout field on. R creates the render record with white, then E overwrites fields 2 to
// 5: {114, 200, 255, 128, 0} becomes red 1, green 128/255, blue 0 and alpha 200/255.
const char kBuild[] = R"(
local G, B, P, R, E = set[1], set[2], set[3], set[4], set[5]
local color = buttonColor
for i = 1, n do
  local d = {}
  G(d, 65538, 65545)
  B(d, 0, 0, 100, 30)
  P(d, 10, 20, 0, 0, 0, 0, 1, 1, 1, false, 5)
  R(d, 4, true)
  E(d, color, true)
end)";

// set is the name of a Lua global, pasted in as source text and not as a string value. Both
// builder cases thus run identical loop code and differ just in the table the five functions come
// from.
std::string body(const char* set) { return std::string("local set = ") + set + "\n" + kBuild; }

void BM_ButtonCore_Floor_LiteralTables(benchmark::State& state) {
  lua_State* L = new_framework_state();
  // These tables must match what kBuild produces, field for field, or the floor measures different
  // work. In the position record the trailing false, true, false are motion, layout and
  // adjustment. The render record reads color[3], color[4], color[5] and then color[2], which is
  // the reordering EffectColor does.
  load(L, kSetup, R"(
local color = buttonColor
for i = 1, n do
  local d = { "CGraphicObject", "CBoundingInterface", "CPositionObject", "CLayoutObject", "CRenderObject",
    CGraphicObject = { "1", 65538, 65545 },
    CBoundingInterface = { "1", 0, 0, 100, 30 },
    CPositionObject = { "CPositionObject-2", 10, 20, 0, 0, 0, 0, 1, 1, 1, false, true, false },
    CLayoutObject = { "CLayoutObject-2", -1, 5 },
    CRenderObject = { "CRenderObject-2", color[3] / 255, color[4] / 255, color[5] / 255, color[2] / 255, true, 4 } }
end)");
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_ButtonCore_Floor_LiteralTables);

void BM_ButtonCore_LuaFunctions(benchmark::State& state) {
  lua_State* L = new_framework_state();
  // The Lua builders are locals of the setup chunk and are reached through the global table lua.
  // They are copied to locals before the loop, so the table is not indexed per call.
  load(L, kSetup, body("lua"));
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_ButtonCore_LuaFunctions);

void BM_ButtonCore_Builders(benchmark::State& state) {
  lua_State* L = new_framework_state();
  // Same calls and arguments as the Lua case; the functions come from the zolk table, whose order
  // must stay in step with lua's.
  load(L, kSetup, body("zolk"));
  run_loop(state, L);
  lua_close(L);
}
BENCHMARK(BM_ButtonCore_Builders);

}  // namespace
}  // namespace zolk::bench
