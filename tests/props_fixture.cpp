/*
 * Builds property sets from Lua snippets and compares their text and the validator's findings with
 * expected ones. The set lives in the Lua global d: build replaces it, runs the snippet and shows
 * it, and a later valid(d) reads the same table.
 */
#include "props_fixture.h"

#include "core/context.h"

namespace zolk::test {

namespace {
// show takes n as the largest positive integer key, so {[1]=5, [3]=7, x=1} reads "{5, nil, 7,
// x=1}"; zero and negative keys go with the named ones. next and rawget keep metamethods out of
// the text.
const char kHelpers[] = R"(
function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then return tostring(v) end
  local n = 0
  for k in next, v do if math.type(k) == "integer" and k > n then n = k end end
  local parts = {}
  for i = 1, n do parts[i] = show(rawget(v, i)) end
  local keys = {}
  for k in next, v do
    if not (math.type(k) == "integer" and k >= 1 and k <= n) then keys[#keys + 1] = k end
  end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. "=" .. show(rawget(v, k)) end
  return "{" .. table.concat(parts, ", ") .. "}"
end

function valid(set)
  local ok, findings = ZOLK.ValidatePropertySet(set)
  if ok == true and findings == nil then return "valid" end
  return table.concat(findings, "\n")
end
)";
}  // namespace

void Props::SetUp() {
  State::SetUp();
  ok(kHelpers);
  // The collision checks are the engine's values; any distinct bits serve here.
  provide_constant("COLLISION_CHECK_HAS_BASE_ALTITUDE", 1);
  provide_constant("COLLISION_CHECK_AVATAR", 2);
  provide_constant("COLLISION_CHECK_HAS_GRAVITY", 4);
  provide_constant("COLLISION_CHECK_NOMOVING", 8);
  provide_constant("COLLISION_CHECK_BOX", 16);
}

void Props::provide_constant(const char* name, lua_Integer value) {
  push_namespace(L);
  lua_getfield(L, -1, name);
  if (lua_isnil(L, -1)) {
    lua_pushinteger(L, value);
    // The namespace is at -3, below the nil and the new value. Setting the field pops the value,
    // so either path leaves two slots to pop.
    lua_setfield(L, -3, name);
  }
  lua_pop(L, 2);
}

std::string Props::build(const std::string& code) {
  std::string err = run("d = {}\n" + code);
  if (!err.empty()) return "error: " + err;
  return eval("show(d)");
}

void Props::check_sets(std::initializer_list<SetCase> cases) {
  for (const SetCase& c : cases) {
    // build must come first, because the findings are asked of the d it leaves.
    EXPECT_EQ(build(c.code), c.set) << c.code;
    EXPECT_EQ(eval("valid(d)"), c.findings) << c.code;
  }
}

}  // namespace zolk::test
