// The stand-in driving the framework itself: object creation with a script
// class and init data, handlers, delayed calls, deletion, saved tables and
// database connections, end to end. A case whose framework operations are not
// in this build is skipped with the names it needs.
#include "sim_fixture.h"

namespace zolk::test {
namespace {

// Each test first asks have(), through NEEDS, whether the framework functions it uses exist, then
// load_app writes main.lua into the sandbox and lets the engine load it. The scripts append what
// happens to a global LOG table, which log_lines joins into one string so that a single comparison
// checks both content and order. Tests then move time with run or advance and compare the Lua side
// with the engine's own objects, timers and trace.
class SimFramework : public Sim {
 protected:
  // Skips the test unless every dotted name is a function in the namespace.
  bool have(std::initializer_list<const char*> names) {
    // Collects every absent name before giving up, so the skip message lists them all and not just
    // the first.
    std::string missing;
    for (const char* n : names)
      if (eval(std::string("type(ZOLK.") + n + ")") != "function") missing += std::string(" ZOLK.") + n;
    if (!missing.empty()) {
      skip_ = "the framework lacks" + missing;
      return false;
    }
    return true;
  }
  void load_app(const std::string& main) {
    write_file("main.lua", main);
    engine().load_main("main.lua");
  }
  // LOG must have been created by the loaded script, which is why the scripts that use it start
  // with LOG = {}.
  std::string log_lines() { return eval("table.concat(LOG, ' | ')"); }
  std::string skip_;
};

// This is a macro because GTEST_SKIP returns from the function it stands in: inside have() it
// could not end the test body. The braces turn the names into the initializer_list that have()
// takes.
#define NEEDS(...)                               \
  do {                                           \
    if (!have({__VA_ARGS__})) GTEST_SKIP() << skip_; \
  } while (0)

// The constructor accepts a missing init and then counts from 0. Bump reads sender._baseID, so it
// needs a sender instance even when the registration withholds the real sender. Later logs the
// time at which it runs, which lets a test check the due time.
const char kCounterClass[] = R"lua(
local Counter = ZOLK.OpenClassDefinition("counter", "ZOLK.Logic")
function Counter:_Constructor(init)
  self.count = init and init.start or 0
  LOG[#LOG + 1] = "constructed with " .. tostring(self.count)
end
function Counter:Bump(sender, data)
  self.count = self.count + 1
  LOG[#LOG + 1] = "bump from " .. ZOLK.MakeBaseIDToString(sender._baseID[1], sender._baseID[2]) .. ": " .. data
  return ZOLK.RESULT_OK
end
function Counter:Later(a, b)
  LOG[#LOG + 1] = "later " .. tostring(a) .. " " .. tostring(b) .. " at " .. ZOLKGLUE.GetCurrentTime()
end
function Counter:_Destructor() LOG[#LOG + 1] = "destroyed at " .. self.count end
ZOLK.CloseClassDefinition("counter")
)lua";


TEST_F(SimFramework, CreatesAnObjectWithAScriptClassAndInitData) {
  NEEDS("CreateObject", "CallConstructor", "NewInstance", "GetInstance", "FindInstanceByName");
  write_file("counter.lua", kCounterClass);
  load_app(R"lua(LOG = {}
    C = ZOLK.CreateObject("counter.lua", "counter", { start = 3 }, function(i) LOG[#LOG + 1] = "callback " .. i.count end))lua");
  // The constructor has finished before the callback runs. The callback uses its parameter because
  // the global C is assigned only after CreateObject returns.
  EXPECT_EQ(log_lines(), "constructed with 3 | callback 3");
  EXPECT_EQ(eval("C.count, C._class._className, ZOLK.FindInstanceByName('counter') == C"), "3, counter, true");
  EXPECT_EQ(eval("ZOLK.GetInstance(C._baseID[1], C._baseID[2], true) == C"), "true");
  auto loads = trace_with("\"call\":\"NewInstance\"");
  ASSERT_EQ(loads.size(), 1u);
  // The first object created by a loaded main script has base ID (2, 1) and the next one (3, 1);
  // the other tests here rely on these numbers.
  EXPECT_NE(loads[0].find("\"args\":[\"counter\",2,1]"), std::string::npos) << loads[0];
}

TEST_F(SimFramework, DeliversAMessageToARegisteredHandlerWithTheSendersInstance) {
  NEEDS("CreateObject", "CallHandler", "Base.GlueSetMessageHandler", "Base.GlueSendMessage");
  write_file("counter.lua", kCounterClass);
  load_app(R"lua(LOG = {}
    C = ZOLK.CreateObject("counter.lua", "counter", { start = 0 })
    D = ZOLK.CreateObject("counter.lua", "other", { start = 10 })
    D:GlueSetMessageHandler(ZOLK.MSG_LBUTTON_DOWN, C, "Bump", true)
    D:GlueSetMessageHandler("ping", C, "Bump", false)
    D:GlueSendMessage("ping", "hello", 50))lua");
  engine().click({3, 1}, 20);
  engine().run();
  // The click handler was registered with true and sees the sender D as 3 1. "ping" was registered
  // with false and sees 0 0, and it comes second because it was sent with a delay of 50. Both
  // calls count on C, not on D.
  EXPECT_EQ(log_lines(), "constructed with 0 | constructed with 10 | bump from 3 1: 0 0 1 | bump from 0 0: hello");
  EXPECT_EQ(eval("C.count"), "2");
}

TEST_F(SimFramework, RunsADelayedCallOnceWithItsArguments) {
  NEEDS("CreateObject", "CallHandler", "Base.GlueCallMethodWithDelay");
  write_file("counter.lua", kCounterClass);
  load_app(R"lua(LOG = {}
    C = ZOLK.CreateObject("counter.lua", "counter")
    C:GlueCallMethodWithDelay("Later", 500, "x", 7))lua");
  // One step short of the delay of 500, so nothing may have run yet.
  engine().advance(499);
  EXPECT_EQ(log_lines(), "constructed with 0");
  // Time moves on to 10499, far enough for a repeating timer to fire many times. The single entry
  // "at 500" shows that the call runs once and sees its due time, not the end of the advance.
  engine().advance(10000);
  EXPECT_EQ(log_lines(), "constructed with 0 | later x 7 at 500");
  EXPECT_EQ(trace_with("\"args\":[\"__ZolK_Delay_Timer_1\"").size(), 1u);
  // The timer behind the delayed call must be gone after it has fired.
  EXPECT_TRUE(engine().timers_.empty());
}

TEST_F(SimFramework, DeletingAnObjectRunsItsDestructorAndMarksTheInstance) {
  NEEDS("CreateObject", "CallDestructor", "Base.GlueDelete", "Base.GlueIsDeleted");
  write_file("counter.lua", kCounterClass);
  load_app(R"lua(LOG = {}
    P = ZOLK.CreateObject("counter.lua", "parent", { start = 1 })
    K = ZOLK.CreateObject("counter.lua", "child", { start = 2 })
    ZOLKGLUE.AddLogicChild(P._baseID[1], P._baseID[2], K._baseID[1], K._baseID[2])
    P:GlueDelete())lua");
  EXPECT_EQ(eval("P:GlueIsDeleted()"), "nil");  // deletion is queued
  engine().run();
  // Only P is deleted by the script. K goes with it as its logic child, and the child's destructor
  // runs before the parent's.
  EXPECT_EQ(log_lines(), "constructed with 1 | constructed with 2 | destroyed at 2 | destroyed at 1");
  // The Lua tables outlive the engine objects and answer true from then on, while a lookup by name
  // no longer finds the parent.
  EXPECT_EQ(eval("P:GlueIsDeleted(), K:GlueIsDeleted(), ZOLK.FindInstanceByName('parent')"), "true, true, nil");
}

TEST_F(SimFramework, SavesATableAndReadsItBack) {
  NEEDS("SaveTableData", "TableToString");
  // SaveTableData is given a plain table with a write method, which gathers the pieces in out. The
  // saved text is then loaded with env as its environment, so the assignment to SAVED lands there
  // and not among the globals. The quote inside "a\"b" checks that strings are escaped on saving.
  load_app(R"lua(
    local out = {}
    local file = { write = function(_, ...) for _, s in ipairs({ ... }) do out[#out + 1] = s end end }
    ZOLK.SaveTableData({ 10, 20, { "a\"b", true } }, "SAVED", file)
    local write = ZOLK.WriteTextFile or ZOLKGLUE.WriteTextFile
    local read = ZOLK.ReadTextFile or ZOLKGLUE.ReadTextFile
    write("saves/t.lua", table.concat(out))
    local env = {}
    load(read("saves/t.lua"), "=saved", "t", env)()
    BACK = env.SAVED)lua");
  EXPECT_EQ(eval("BACK[1], BACK[2], BACK[3][1], BACK[3][2], #BACK"), "10, 20, a\"b, true, 3");
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test.
  EXPECT_EQ(read_file("saves/t.lua").rfind("SAVED = {\n", 0), 0u);
}

TEST_F(SimFramework, RoundTripsRowsThroughTheDatabaseClasses) {
  NEEDS("CreateDBConnector", "DBConn.GlueCreateQuery", "DBConn.GlueSelectQuery", "DBConn.GlueInsertQuery",
        "DBConn.GlueBeginTransaction", "DBConn.GlueCommit");
  load_app(R"lua(
    DB = ZOLK.CreateDBConnector("scores", ":memory:", "player", "secret")
    DB:GlueCreateQuery("CREATE TABLE s (name TEXT, n INTEGER)")
    DB:GlueBeginTransaction()
    DB:GlueInsertQuery("INSERT INTO s VALUES (?, ?)", "ann", 3)
    DB:GlueCommit())lua");
  // The results are a success flag, the number of columns and then the values: 2 columns, "ann",
  // 3.
  EXPECT_EQ(eval("DB:GlueSelectQuery('SELECT name, n FROM s')"), "true, 2, ann, 3");
  // The password handed to the connector must not show up in any trace line.
  for (const std::string& line : engine().trace()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(SimFramework, AttachesAGraphicBuiltWithTheBuildersToItsLogicObject) {
  NEEDS("CreateObject", "CreateGraphic", "Logic.GlueSetGraphic", "Graphic.GlueIsGraphicObject",
        "MakeOnePropOfGraphicObject", "MakeOnePropOfBoundingRect", "MakeOnePropOfPosition");
  write_file("counter.lua", kCounterClass);
  load_app(R"lua(LOG = {}
    C = ZOLK.CreateObject("counter.lua", "counter")
    local props = {}
    ZOLK.MakeOnePropOfGraphicObject(props, ZOLK.FOID_BOUNDING_INTERFACE, ZOLK.FOID_RENDER_2D)
    ZOLK.MakeOnePropOfBoundingRect(props, 0, 0, 40, 20)
    ZOLK.MakeOnePropOfPosition(props, 5, 6, 0)
    B = ZOLK.CreateGraphic(ZOLK.FOID_BUTTON, props, C))lua");
  // C is (2, 1) and the button (3, 1). Passing C as the owner must link them on both sides: in the
  // engine's record here and as C._graphic at the end.
  const sim::Object* logic = engine().object({2, 1});
  ASSERT_NE(logic, nullptr);
  EXPECT_EQ(logic->graphic, (sim::BaseID{3, 1}));
  const sim::Object* button = engine().object({3, 1});
  // Index 1 is the second coordinate of the position 5, 6, 0.
  EXPECT_EQ(button->transform.position[1], 6);
  EXPECT_EQ(button->hit.right, 40);
  EXPECT_EQ(eval("C._graphic == B"), "true");
}

}  // namespace
}  // namespace zolk::test
