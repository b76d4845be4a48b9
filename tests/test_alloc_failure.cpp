// Allocation failures injected into framework operations: for every k up to
// the count a scenario needs, a fresh state fails the k-th allocation after
// start-up (once, and from then on). Every run must end in success or a clean
// Lua memory error, leave the state usable for a DebugPrint, give back every
// byte when it closes (LeakSanitizer watches the C++ side), and never crash.
// Scenarios whose operations this build lacks are skipped until they land.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_injector.h"
#include "core/context.h"
#include "core/framework_module.h"

namespace zolk::test {
namespace {

// One row of the table below. The rows are filled by position, so a scenario with a done check but
// no module must pass nullptr for module. setup and body are separate chunks: globals set by setup
// reach the body, while setup's allocations stay out of the count.
struct Scenario {
  const char* name;
  std::vector<const char*> needs;  // namespace members the scenario calls
  const char* setup;               // runs before the allocator is armed
  const char* body;                // runs armed
  const char* module = nullptr;    // a module the setup requires, if any
  const char* done = nullptr;      // an expression that holds after a run without failures
};

// GoogleTest finds this function through the namespace of Scenario and prints the name; without it
// a failing parameter would be shown as raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Helpers every scenario may use.
const char kPrelude[] = R"(
-- refused(f, ...): f must be refused by a protected table or a locked
-- metatable; a memory error raised instead passes on.
function refused(f, ...)
  local ok, e = pcall(f, ...)
  if ok then error("the write was not refused", 0) end
  if type(e) == "string" and (e:find("attempting to change constant", 1, true) or
                              e:find("cannot change a protected metatable", 1, true)) then return end
  error(e, 0)
end
-- only_memory_errors(rec): the recorder's engine keeps the errors of the
-- entries it makes; only memory errors may be among them.
function only_memory_errors(rec)
  for _, e in ipairs(rec.errors or {}) do
    if not tostring(e):find("not enough memory", 1, true) then error(e, 0) end
  end
end
-- recording_glue(): a plain glue table that records every call and answers
-- a base ID for object creation, nothing otherwise.
function recording_glue()
  local calls = {}
  return setmetatable({}, { __index = function(t, name)
    local f = function(...)
      calls[#calls + 1] = { name, ... }
      if name == "CreateLogicObject" then return 5, 1 end
      if name == "CreateGraphicObject" then return 6, 1 end
    end
    rawset(t, name, f)
    return f
  end }), calls
end
)";

// A done expression runs as its own chunk after the body, so it can only read globals such as
// SEEN, CONSTRUCTED or DONE, not the body's locals. Bodies that call refused still report an
// injected failure, because refused raises a memory error again instead of swallowing it.
const Scenario kScenarios[] = {
    {"ClassDefinitionAndInstanceViews",
     {"OpenClassDefinition", "CloseClassDefinition", "GetClass", "_SetClassToInstance", "SetClassToInstance",
      "CallSuperClassMethod", "StartClassDefinition"},
     "",
     R"(
local C = ZOLK.OpenClassDefinition("AllocProbe", "ZOLK.Logic")
function C:Method(x) return x end
C.value = 5
ZOLK.CloseClassDefinition("AllocProbe")
local S = ZOLK.StartClassDefinition("AllocChild", "AllocProbe")
function S:Method(x) return ZOLK.CallSuperClassMethod("AllocChild", "Method", self, x) end
ZOLK.FinishClassDefinition("AllocChild")
local cls = ZOLK.GetClass("AllocChild")
refused(function() cls.Method = 1 end)
local v = ZOLK._SetClassToInstance({ _baseID = { 1, 2 } }, cls, ZOLK.Logic)
assert(v:Method(3) == 3 and v.value == 5)
v.data = "x .. y"
refused(function() v.Method = 1 end)
local s = ZOLK.SetClassToInstance({ _baseID = { 3, 4 } }, cls)
refused(function() s.Method = {} end)
s.other = v
assert(s.other == v and s.value == 5)
ZOLK.CallSuperClassMethod("AllocChild", "Missing", v)
ZOLK.CallSuperClassMethod("NoSuchClass", "Method", v)
)"},
    {"Logging",
     {"DebugPrint", "SetDebugPrintHandler", "TryAndCatchException", "IsNullString"},
     "MODE_DEBUG = true",
     R"(
SEEN = {}
local seen = SEEN
ZOLK.SetDebugPrintHandler("error", function(t) seen[#seen + 1] = t end)
ZOLK.DebugPrint("line " .. #seen, "error")
ZOLK.DebugPrint({}, "warning")
ZOLK.DebugPrint(12.5)
ZOLK.TryAndCatchException(function() error("caught " .. #seen) end, function(e) seen[#seen + 1] = e end)
ZOLK.TryAndCatchException(function() error({ _string = "from a table" }) end)
ZOLK.IsNullString("")
DEBUG_IDENTIFIER = "alloc"
DEBUG_FILE = LOG_PATH
ZOLK.DebugPrint("to the file", "error")
ZOLK.DebugPrint("to the file, no tag")
DEBUG_FILE = ""
)", nullptr, "#SEEN == 5 and SEEN[1] == 'line 0' and SEEN[4] == 'from a table' and SEEN[5] == 'to the file'"},
    {"Views",
     {"ProtectTable", "ProtectTableAdd", "ProtectGlueFunctions"},
     "",
     R"(
local ro = ZOLK.ProtectTable({ a = 1, "x" })
local ao = ZOLK.ProtectTableAdd({})
ao.x = 1
ao[2] = "two"
refused(function() ro.a = 2 end)
refused(function() ao.x = 2 end)
refused(function() ZOLK.NEW_MEMBER = { 1, 2 } end)
refused(function() ZOLK_DYNAMIC_DATA.NEW_MAP = {} end)
refused(function() ZOLK.CLASSMAP["ZOLK.Base"] = {} end)
assert(ro.a == 1 and #ro == 0 and getmetatable(ro) == "locked")
refused(setmetatable, ro, {})
ZOLKGLUE = { Assert = function(c) return c end }
ZOLK.ProtectGlueFunctions()
refused(function() ZOLKGLUE.Assert = nil end)
ZOLKGLUE = nil
)"},
    {"ConstructInstanceThroughRecordingGlue",
     {"CreateObject", "OpenClassDefinition", "CloseClassDefinition", "GetInstance", "SendDelete"},
     R"(
REC = require("zolk.recorder").new():engine():install()
REC:script("alloc_object.lua", [[
local C = ZOLK.OpenClassDefinition("AllocObject", "ZOLK.Logic")
function C:_Constructor(init) self.init = init end
function C:_Initializer(init) self.ready = true end
function C:OnClick(sender, data) return ZOLK.RESULT_OK end
function C:_Destructor() self.gone = true end
ZOLK.CloseClassDefinition("AllocObject")
return "AllocObject"
]])
)",
     R"(
local v = ZOLK.CreateObject("alloc_object.lua", "allocObject", { x = 1 }, function(view) MADE = view end)
only_memory_errors(REC)
if v then
  -- A memory error the recorder's engine caught may have stopped the
  -- constructor: what it did is only checked after the run without failures.
  CONSTRUCTED = ZOLK.GetInstance(v._baseID) == v and type(v.init) == "table" and v.init.x == 1 and v.ready
  ZOLK.SendDelete(v._baseID)
  only_memory_errors(REC)
  DELETED = v.gone
end
)",
     "zolk.recorder", "CONSTRUCTED and MADE and DELETED and #REC.errors == 0"},
    {"ConstructInstanceThroughEntryPoints",
     {"OpenClassDefinition", "CloseClassDefinition", "NewInstance", "CallConstructor", "GetInstance", "CallHandler",
      "CallDestructor"},
     "",
     R"(
local glue, calls = recording_glue()
ZOLKGLUE = glue
local C = ZOLK.OpenClassDefinition("AllocObject", "ZOLK.Logic")
function C:_Constructor(init) self.init = init end
function C:OnClick(sender, data) return ZOLK.RESULT_OK end
function C:_Destructor() self.gone = true end
ZOLK.CloseClassDefinition("AllocObject")
ZOLK_DYNAMIC_DATA.PushInitData({ 5, 1 }, ZOLK.LOGIC_OBJECT_DEFAULT, { x = 1 }, function(v) v.called = true end)
ZOLK.NewInstance("AllocObject", 5, 1)
ZOLK.CallConstructor(5, 1)
local v = ZOLK.GetInstance(5, 1)
RESULT = ZOLK.CallHandler("OnClick", 5, 1, 0, 0, "1 2 3")
ZOLK.CallDestructor(5, 1)
DONE = v and type(v.init) == "table" and v.init.x == 1 and v.called and v.gone
ZOLKGLUE = nil
)", nullptr, "DONE and RESULT == ZOLK.RESULT_OK"},
    {"ButtonPropertySet",
     {"MakePropsOfButton"},
     "",
     R"(
BUTTON = {}
local r = ZOLK.MakePropsOfButton(BUTTON, 10, 20, 100, 30, "button.png", "button_opa.png", true, 0,
                                 nil, nil, nil, false, false, nil)
assert(r == BUTTON)
)", nullptr, "#BUTTON == 6 and BUTTON[6] == 'CButton' and type(BUTTON.CButton) == 'table'"},
    {"SaveNestedTable",
     {"SaveTableData"},
     "SAVE_FILE = io.tmpfile()",
     R"(
local t = { 1, 2.5, "text with \"quotes\"\nand a line feed", flag = true,
            inner = { a = { b = { c = { d = { 1, 2, 3 } } } }, path = "C:/data/a.png" } }
ZOLK.SaveTableData(t, "SAVED", SAVE_FILE, false, true)
ZOLK.SaveTableData(t, "SAVED", SAVE_FILE, true, false)
)", nullptr, "SAVE_FILE:seek('end') > 100"},
    {"SplitLongText",
     {"SplitBySeparator"},
     "LONG_TEXT = string.rep('word ', 300)",
     R"(
local pieces = ZOLK.SplitBySeparator(LONG_TEXT)
assert(#pieces == 300)
local kept = ZOLK.SplitBySeparator(LONG_TEXT, "[ ]", true)
assert(#kept == 301)
)"},
};

// One state, made with the injector and started, its log captured.
class InjectedState {
 public:
  // May leave started false with the state open but no sink attached, so callers check started
  // before they run anything. The sink counts lines instead of printing them, which keeps the many
  // runs quiet.
  explicit InjectedState(AllocInjector& a) : a_(a) {
    L = lua_newstate(AllocInjector::alloc, &a_);
    luaL_openlibs(L);
    started = start_framework(L);
    if (!started) return;
    sink_.line = [](void* ctx, const char*, const char*, std::size_t) { ++*static_cast<long*>(ctx); };
    sink_.ctx = &lines;
    sink_.replace_output = true;
    set_log_sink(L, &sink_);
  }
  // Closing here, before the members are destroyed, keeps sink_ alive while finalizers run, and
  // the allocator behind a_ still receives the frees.
  ~InjectedState() {
    if (L) lua_close(L);
  }

  // Runs code unarmed; answers "" or the error.
  std::string run(const std::string& code) {
    // A load error and a run error each leave one value on the stack, so a single pop serves both.
    // lua_tostring gives null for an error value such as a table, and the text is copied before
    // the pop because Lua owns it.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=setup") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
      std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a text)";
      lua_pop(L, 1);
      return e;
    }
    return "";
  }

  lua_State* L = nullptr;
  bool started = false;
  long lines = 0;

 private:
  // Held by reference: the injector must be declared before this object and outlive it, since
  // lua_close still calls the allocator.
  AllocInjector& a_;
  LogSink sink_;
};

// problem keeps the first fault found in a run; later checks write to it only while it is empty,
// so a follow-on symptom does not hide the cause.
struct RunResult {
  bool failed_alloc = false;  // the injected failure was reached
  bool memory_error = false;  // the run ended in a memory error
  std::string problem;        // empty when the run was clean
};

// One run: a fresh state, the setup, the body with the k-th allocation failing.
RunResult run_once(const Scenario& s, long k, bool persistent, const std::string& log_path, long* needed) {
  RunResult r;
  // Declared outside the block so that it survives the state: held is meaningful only once the
  // block has ended and lua_close has returned everything.
  AllocInjector a;
  {
    InjectedState st(a);
    lua_State* L = st.L;
    if (!st.started) {
      r.problem = "start-up failed";
      return r;
    }
    // The prelude's functions are globals, so loading them with the setup makes them visible to
    // the body, and their allocations fall before the injector is armed.
    std::string err = st.run(std::string(kPrelude) + "LOG_PATH = '" + log_path + "'\n" + s.setup);
    // In the run without failures, done must not hold yet, or it would prove nothing about the
    // body. The pcall lets an expression fail here: in Logging, #SEEN raises because SEEN is still
    // nil, ok becomes false and the assert passes.
    if (err.empty() && k == 0 && s.done)
      err = st.run(std::string("local ok, v = pcall(function() return ") + s.done +
                   " end) assert(not (ok and v), 'the check holds before the run')");
    if (!err.empty()) {
      r.problem = "setup failed: " + err;
      return r;
    }
    // Taken before the body is loaded: the call consumes the chunk and returns nothing, so the
    // stack must come back to this height.
    int top = lua_gettop(L);
    // Compiled before arming, so k counts only allocations made while the body runs and a failure
    // cannot land in the parser.
    if (luaL_loadbuffer(L, s.body, std::strlen(s.body), "=scenario") != LUA_OK) {
      r.problem = std::string("body does not compile: ") + lua_tostring(L, -1);
      return r;
    }
    // Arming brackets the protected call alone. It has to end before the checks below, which
    // allocate in the same state and would otherwise fail for the wrong reason.
    a.arm(k, persistent);
    int status = lua_pcall(L, 0, 0, 0);
    a.disarm();
    // Only the run with k = 0 asks for the count; the others pass nullptr.
    if (needed) *needed = a.count;
    r.failed_alloc = a.failures > 0;
    if (status != LUA_OK) {
      const char* msg = lua_tostring(L, -1);
      std::string m = msg ? msg : "(not a text)";
      // A memory error arrives in two forms. Raised by Lua it has the status LUA_ERRMEM; caught
      // and raised again with error(e, 0), as in refused, it is an ordinary run error with the
      // same text. Level 0 adds no position, so the exact comparison holds.
      bool memory = status == LUA_ERRMEM || m == "not enough memory";
      r.memory_error = memory;
      if (!memory) r.problem = "k=" + std::to_string(k) + ": the run ended in \"" + m + "\"";
      // A memory error is only accepted when the injector refused something; otherwise it came
      // from elsewhere and would make the run look like a good one.
      if (memory && !r.failed_alloc) r.problem = "k=" + std::to_string(k) + ": a memory error with no failure";
      lua_pop(L, 1);
    }
    // Compared after the error value was popped, so it holds for successful and failed runs alike.
    if (lua_gettop(L) != top && r.problem.empty()) r.problem = "k=" + std::to_string(k) + ": the stack grew";
    lua_settop(L, top);
    // Only the run without failures must finish its work. With an injected failure the body may
    // stop halfway, or an engine inside it may catch the error and carry on.
    if (k == 0 && s.done && r.problem.empty()) {
      std::string e = st.run(std::string("assert(") + s.done + ", 'the scenario did not do its work')");
      if (!e.empty()) r.problem = e;
    }
    // The state must still log.
    std::string check = st.run("MODE_DEBUG = true; DEBUG_FILE = ''; ZOLK.DebugPrint('still usable')");
    // This chunk ran unarmed, so an error here comes from damage the failed allocation left
    // behind.
    if (!check.empty() && r.problem.empty())
      r.problem = "k=" + std::to_string(k) + ": the state is unusable afterwards: " + check;
  }
  // The block above has closed the state, so bytes still held were lost by the code under test.
  if (a.held != 0 && r.problem.empty())
    r.problem = "k=" + std::to_string(k) + ": " + std::to_string(a.held) + " bytes left after closing";
  return r;
}

class AllocFailure : public ::testing::TestWithParam<Scenario> {};

// Measures the scenario once without failures, then repeats it in a fresh state for k = 1, 2, 3
// and so on, first failing a single allocation and then failing from k on.
TEST_P(AllocFailure, EveryAllocationMayFail) {
  const Scenario& s = GetParam();
  {
    // The probing state lives in its own block and is closed before the measured runs begin. A
    // skip returns from the whole test, not just from this block.
    AllocInjector a;
    InjectedState st(a);
    ASSERT_TRUE(st.started);
    for (const char* member : s.needs) {
      push_member(st.L, member);
      bool present = !lua_isnil(st.L, -1);
      lua_pop(st.L, 1);
      if (!present) GTEST_SKIP() << "needs ZOLK." << member << ", which this build does not have yet";
    }
    if (s.module && !st.run(std::string("require '") + s.module + "'").empty())
      GTEST_SKIP() << "needs the module " << s.module << ", which this build does not have yet";
  }
  std::string log_path = ::testing::TempDir() + "zolk_alloc_failure.log";
  long needed = 0;
  // k = 0 injects nothing. Its count sets the range of the loop, so a problem here ends the test.
  RunResult dry = run_once(s, 0, false, log_path, &needed);
  ASSERT_EQ(dry.problem, "") << "the scenario fails without injected failures";
  ASSERT_GT(needed, 0);
  for (bool persistent : {false, true}) {
    long k = 1, memory_errors = 0;
    // The break below normally ends the loop. The bound leaves room for runs that allocate more
    // than the measured one, for example on error paths: with needed = 40 it allows k up to 96.
    for (; k <= 2 * needed + 16; ++k) {
      RunResult r = run_once(s, k, persistent, log_path, nullptr);
      ASSERT_EQ(r.problem, "") << (persistent ? "failing from the k-th allocation on" : "failing the k-th allocation");
      if (!r.failed_alloc) break;  // the scenario needed fewer allocations
      memory_errors += r.memory_error;
    }
    // k is still 1 when even the first allocation was not refused, which would mean that nothing
    // was injected.
    EXPECT_GT(k, 1);
    // Failures must reach the script as memory errors, at least sometimes.
    EXPECT_GT(memory_errors, 0);
    std::printf("%s: %ld allocations; %s: %ld runs ended in a memory error\n", s.name, needed,
                persistent ? "failing from k on" : "failing the k-th", memory_errors);
  }
  std::remove(log_path.c_str());
}

// The scenario's name becomes part of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, AllocFailure, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zolk::test
