/*
 * Drives a simulated engine over a temporary root folder and turns its results, log and trace into
 * text for comparison. The engine is created at its first use, from options_, and then shared by
 * the other helpers. Code goes in through run or eval, while plain_entries swaps in recording
 * stubs whose calls gather in the Lua global CALLS. TearDown expects an empty Lua stack and drops
 * the engine before deleting its folder.
 */
#include "sim_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/context.h"
#include "core/protect.h"
#include "lua/text.h"

namespace zolk::test {

std::string value_text(const sim::Value& v) {
  switch (v.kind) {
    case sim::Value::Kind::Nil:
      return "nil";
    case sim::Value::Kind::Boolean:
      return v.boolean ? "true" : "false";
    case sim::Value::Kind::Integer:
    case sim::Value::Kind::Real: {
      char buf[lua::kNumberTextSize];
      return std::string(buf, lua::number_to_text(v.number(), buf));
    }
    case sim::Value::Kind::Text:
      return v.text;
    // Kinds not listed above read as "table", so contents are not compared.
    default:
      return "table";
  }
}

void Sim::SetUp() {
  char dir[] = "/tmp/zolk-sim-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  root_ = dir;
  options_.root = root_;
}

void Sim::TearDown() {
  if (engine_) {
    EXPECT_EQ(lua_gettop(engine_->state()), 0) << "the Lua stack grew";
  }
  engine_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

sim::Engine& Sim::engine() {
  if (!engine_) {
    // options_ is read here once, so a test has to change it before anything that calls engine().
    engine_ = std::make_unique<sim::Engine>(options_);
    EXPECT_TRUE(engine_->ok()) << engine_->error();
  }
  return *engine_;
}

std::string Sim::run(const std::string& code) { return engine().run_code(code, "=test"); }

void Sim::ok(const std::string& code) { ASSERT_EQ(run(code), "") << code; }

std::string Sim::eval(const std::string& expr) {
  sim::EntryResult r = engine().evaluate("return " + expr, "=test");
  if (!r.ok) return "error: " + r.error;
  std::string out;
  for (std::size_t i = 0; i < r.ret.size(); ++i) {
    if (i) out += ", ";
    out += value_text(r.ret[i]);
  }
  return out;
}

void Sim::plain_entries() {
  lua_State* S = L();
  // The chunk returns two tables: entries for the namespace, then entries for the dynamic data's
  // view target. rec counts with select('#'), so nil arguments are recorded too, as "nil". A
  // function placed in HANDLERS[m] decides what CallHandler answers for m; without one the answer
  // is 10001.
  const char* code = R"(
    CALLS = {}
    HANDLERS = {}
    local function rec(...)
      local t = {}
      for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
      CALLS[#CALLS + 1] = table.concat(t, " ")
    end
    return {
      CallHandler = function(m, a, b, f1, f2, d)
        rec("CallHandler", m, a, b, f1, f2, d)
        local h = HANDLERS[m]
        if h then return h(a, b, f1, f2, d) end
        return 10001
      end,
      CallDestructor = function(a, b) rec("CallDestructor", a, b) end,
      NewInstance = function(c, a, b) rec("NewInstance", c, a, b) end,
      CallConstructor = function(a, b) rec("CallConstructor", a, b) end,
      GetClassNameFromScriptPath = function(p) return (p:match("([^/]*)%.lua$") or p) end,
    }, {
      PushPath = function(p, n) rec("PushPath", p, n) end,
      PopPath = function() rec("PopPath") end,
    })";
  ASSERT_EQ(luaL_dostring(S, code), LUA_OK) << lua_tostring(S, -1);
  // Absolute indexes stay valid while the loops below push and pop above them.
  int dyn = lua_gettop(S), ns_entries = dyn - 1;
  push_namespace(S);
  lua_pushnil(S);
  while (lua_next(S, ns_entries)) {
    // lua_next needs the key again for its next step, so a second copy is slid under the value for
    // lua_rawset to consume. The stack is then target, key, key, value, which puts the target at
    // -4. The raw store bypasses any __newindex.
    lua_pushvalue(S, -2);
    lua_insert(S, -2);
    lua_rawset(S, -4);
  }
  lua_pop(S, 1);
  lua_getglobal(S, "ZOLK_DYNAMIC_DATA");
  ASSERT_TRUE(push_view_target(S, -1));
  lua_pushnil(S);
  while (lua_next(S, dyn)) {
    lua_pushvalue(S, -2);
    lua_insert(S, -2);
    lua_rawset(S, -4);
  }
  // Clears both tables and the targets, since TearDown requires a stack height of 0.
  lua_settop(S, 0);
}

std::vector<std::string> Sim::calls() {
  // CALLS is replaced before the old list is returned, so each call gives only what was recorded
  // since the one before.
  sim::EntryResult r = engine().evaluate("local c = CALLS; CALLS = {}; return table.unpack(c)", "=test");
  std::vector<std::string> out;
  for (const sim::Value& v : r.ret) out.push_back(value_text(v));
  return out;
}

std::vector<std::string> Sim::log() {
  const auto& all = engine().log();
  // The engine keeps its whole log, so log_seen_ marks how far earlier calls read: with 3 lines
  // seen and 5 present, the last 2 are returned.
  std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(log_seen_), all.end());
  log_seen_ = all.size();
  return out;
}

std::vector<std::string> Sim::trace_with(const std::string& text) {
  std::vector<std::string> out;
  // Nothing is consumed here; asking again searches the whole trace again.
  for (const std::string& line : engine().trace())
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

void Sim::write_file(const std::string& rel, const std::string& content) {
  std::filesystem::path p = std::filesystem::path(root_) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string Sim::read_file(const std::string& rel) {
  std::ifstream in(std::filesystem::path(root_) / rel, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Sim::exists(const std::string& rel) {
  std::error_code ec;
  // symlink_status does not follow links, so a link with a missing target still counts as
  // existing. An error answers false instead of throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(root_) / rel, ec));
}

}  // namespace zolk::test
