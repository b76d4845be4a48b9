// The stand-in's copies of Lua values and their trace form, and the trace
// itself: numbered lines in order, passwords masked, the same bytes for the
// same run.
#include "host/sim/json.h"
#include "sim_fixture.h"

namespace zolk::test {
namespace {

using SimTrace = Sim;

// The value is copied off the stack before the stack is cleared, so the JSON is written from the
// copy alone. A chunk that fails leaves its message on top, and that text is what gets encoded.
std::string json_of(lua_State* L, const char* expr) {
  std::string code = std::string("return ") + expr;
  EXPECT_EQ(luaL_dostring(L, code.c_str()), LUA_OK) << lua_tostring(L, -1);
  sim::Value v = sim::snapshot(L, -1);
  lua_settop(L, 0);
  std::string out;
  sim::json_value(out, v);
  return out;
}

TEST_F(SimTrace, EncodesValuesInOneFixedForm) {
  // A table becomes a JSON array when its keys run from 1 without a gap. One other key or a hole
  // turns the whole table into an object with text keys in sorted order, so {1, 2, x = 3} has the
  // keys "1", "2" and "x". Nesting is written for eight levels, and the table below them becomes
  // "$deep".
  struct Case {
    const char* expr;
    const char* json;
  } cases[] = {
      {"nil", "null"},
      {"true", "true"},
      {"42", "42"},
      {"-7.0", "-7"},
      {"0.1", "0.10000000000000001"},
      {"2^53", "9007199254740992"},
      {"1/0", "\"$inf\""},
      {"0/0", "\"$nan\""},
      {"'a\"b\\\\c\\n\\1'", "\"a\\\"b\\\\c\\n\\u0001\""},
      {"'caf\\195\\169'", "\"caf\xc3\xa9\""},
      {"'\\255\\0'", "{\"$bytes\":\"/wA=\"}"},
      {"{}", "[]"},
      {"{1, 'x', {2}}", "[1,\"x\",[2]]"},
      {"{b = 1, a = 2, [3] = true}", "{\"3\":true,\"a\":2,\"b\":1}"},
      {"{1, 2, x = 3}", "{\"1\":1,\"2\":2,\"x\":3}"},
      {"{[1] = 'a', [3] = 'c'}", "{\"1\":\"a\",\"3\":\"c\"}"},
      {"{print, coroutine.create(print)}", "[\"$function\",\"$thread\"]"},
      {"{{{{{{{{{{1}}}}}}}}}}", "[[[[[[[[\"$deep\"]]]]]]]]"},
      {"(function() local t = {} t.self = t return t end)()", "{\"self\":\"$cycle\"}"},
      {"string.rep('x', 70000)", "{\"$long\":70000}"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_of(L(), c.expr), c.json) << c.expr;
}

TEST_F(SimTrace, CopiesSparseTablesWithoutWalkingTheirBorder) {
  lua_State* S = L();
  // 2^i // 1 is a float, but Lua turns a float key with a whole value into an integer key. The
  // keys run from 1 to 2^40, and # may answer any border of such a table, so a copy that walked up
  // to it could take a very long time.
  ASSERT_EQ(luaL_dostring(S, "local t = {} for i = 0, 40 do t[2^i // 1] = i end return t"), LUA_OK);
  sim::Value v = sim::snapshot(S, -1);
  lua_settop(S, 0);
  EXPECT_EQ(v.length(), 2u);  // keys 1 and 2; 4, 8... are keyed entries
  // The loop stores 41 keys, from i = 0 to 40; two of them are in the list part.
  EXPECT_EQ(v.table->keyed.size(), 39u);
}

TEST_F(SimTrace, NumbersLinesInTheOrderEntriesBeganAndMasksPasswords) {
  ok("ZOLKGLUE.CreateDBConnector('db', ':memory:', 'user', 'hunter2')");
  ok("ZOLKGLUE.SetUserAccountInfo('me', 'pw') local id, pw = ZOLKGLUE.GetUserAccountInfo()");
  // The whole trace is searched, the lines of the chunks included. The short password is looked
  // for with its quotes, so that other text holding those two letters does not match.
  for (const std::string& line : engine().trace()) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(line.find("\"pw\""), std::string::npos) << line;
  }
  // The chunk itself took number 1, so the call inside it is number 2 at depth 1.
  auto db = trace_with("CreateDBConnector");
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0],
            "{\"seq\":2,\"t\":0,\"depth\":1,\"glue\":\"CreateDBConnector\",\"args\":[\"db\",\":memory:\",\"user\","
            "\"***\"],\"ret\":[1,1],\"status\":\"ok\"}");
  // This function hands the password out, so here the mask has to be in the results rather than
  // the arguments.
  auto account = trace_with("GetUserAccountInfo");
  ASSERT_EQ(account.size(), 1u);
  EXPECT_NE(account[0].find("\"ret\":[\"me\",\"***\"]"), std::string::npos) << account[0];
  // The chunk's line (seq 1) closes after the glue inside it, yet comes first.
  EXPECT_EQ(engine().trace()[0].rfind("{\"seq\":1,", 0), 0u);
  EXPECT_NE(engine().trace()[0].find("\"call\":\"RunScript\""), std::string::npos);
}

// Gathers sources of difference between runs: the order of pairs, random numbers, the date and the
// time. The random number is sent as a message text, which carries it into the trace and makes the
// seed visible there.
const char kBusyScript[] = R"(
  local a1, a2 = ZOLKGLUE.CreateLogicObject("a", "", 0)
  local b1, b2 = ZOLKGLUE.CreateLogicObject("b", "", 0)
  ZOLKGLUE.RegisterMessage2(a1, a2, 7, b1, b2, "OnSeven", true)
  ZOLKGLUE.RegisterStringMessage2(a1, a2, "hi", b1, b2, "OnHi", false)
  ZOLKGLUE.SetLoopTimer(b1, b2, "beat", 30, "OnBeat")
  local seen = {}
  for k in pairs({x = 1, y = 2, z = 3, w = 4}) do seen[#seen + 1] = k end
  ZOLKGLUE.SendMessage(0, 0, a1, a2, 7, "payload", 10)
  ZOLKGLUE.SendStringMessage(0, 0, a1, a2, "hi", tostring(math.random(1000)), 0)
  ZOLKGLUE.SetGlobalRegistry("k", 1, {b = 1, a = {c = 2, d = 3}, [5] = "five"})
  ZOLKGLUE.GetGlobalRegistry("k", 1)
  ZOLKGLUE.WriteTextFile("notes/day.txt", os.date("%c") .. " " .. os.time())
  ZOLKGLUE.MD5Encode("x", 1)
)";

// Each call builds a new engine, so ids, clock and random state start afresh. Running on to 200
// leaves time for the message delayed by 10 and for the timer with period 30. The lines are
// returned by value and outlive the engine.
std::vector<std::string> busy_trace(const std::string& root, std::uint64_t seed) {
  sim::Options o;
  o.root = root;
  o.seed = seed;
  sim::Engine e(o);
  EXPECT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e.run_code(kBusyScript), "");
  e.run_until(200);
  return e.trace();
}

TEST_F(SimTrace, TheSameRunTwiceWritesTheSameTrace) {
  std::vector<std::string> first = busy_trace(root_, 5);
  std::vector<std::string> second = busy_trace(root_, 5);
  // Two empty traces would also be equal, so the length is checked first.
  EXPECT_GT(first.size(), 10u);
  EXPECT_EQ(first, second);
  EXPECT_NE(busy_trace(root_, 6), first);  // the seed reaches math.random
}

TEST_F(SimTrace, WritesTheFileInSequenceOrder) {
  std::string path = root_ + "/trace.jsonl";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  {
    // The engine holds this FILE pointer, so the inner block ends its life before fclose. With
    // keep_trace off, the lines go to the file while trace() stays empty.
    options_.trace_file = f;
    options_.keep_trace = false;
    sim::Engine e(options_);
    EXPECT_EQ(e.run_code(kBusyScript), "");
    e.run_until(100);
    EXPECT_TRUE(e.trace().empty());
  }
  std::fclose(f);
  std::string text = read_file("trace.jsonl");
  std::size_t pos = 0;
  // Each line must begin exactly at pos with the next number. If a last line had no newline, find
  // would give npos, adding 1 would wrap pos to 0, and the next comparison would fail instead of
  // looping forever.
  for (int seq = 1; pos < text.size(); ++seq) {
    std::string head = "{\"seq\":" + std::to_string(seq) + ",";
    ASSERT_EQ(text.compare(pos, head.size(), head), 0) << text.substr(pos, 80);
    pos = text.find('\n', pos) + 1;
  }
}

}  // namespace
}  // namespace zolk::test
