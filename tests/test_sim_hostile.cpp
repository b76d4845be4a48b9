// Every glue function of the stand-in called with hostile arguments: wrong
// kinds, missing and dead IDs, huge texts, cycles, NaN. None may raise or
// crash, each call is traced, and the engine keeps working afterwards.
#include "sim_fixture.h"

namespace zolk::test {
namespace {

using SimHostile = Sim;

// Live, deleted, graphic and database IDs are prepared first, then each glue function except Sleep
// is called under pcall with every argument list. Anything raised is raised again with the
// function's name and the number of the list. Afterwards the same engine must still answer for the
// old graphic and database and create a new object. The second test pushes on size instead: very
// many results and very deep tables.
TEST_F(SimHostile, NoGlueFunctionRaisesOrCrashesOnAnyArguments) {
  engine_.reset();
  // The option has to be set before the next call builds a new engine, hence the reset above.
  options_.keep_trace = false;  // the huge texts need not be kept
  ok(R"(
    LIVE = { ZOLKGLUE.CreateLogicObject("live", "", 0) }
    GRAPHIC = { ZOLKGLUE.CreateGraphicObject("", "", 0, 0, 65562, {}) }
    DEAD = { ZOLKGLUE.CreateLogicObject("dead", "", 0) }
    DB = { ZOLKGLUE.CreateDBConnector("db", ":memory:") }
    ZOLKGLUE.SendMessage(0, 0, DEAD[1], DEAD[2], ZOLK.MSG_DELETE, "")
  )");
  // The delete message is only queued by the script; running the loop makes DEAD refer to an
  // object that is gone.
  engine().advance(0);
  // huge is 6 bytes repeated 200000 times, 1.2 million bytes that are not valid UTF-8. meta raises
  // on any indexing, length or text conversion that honours metamethods, so glue code has to read
  // tables raw. Names are sorted because pairs has no fixed order and a failure should repeat.
  // Unpacking 1 to 8 keeps the holes and pads short lists with nil.
  ok(R"(
    local cyclic = {} cyclic.self = cyclic cyclic[1] = cyclic
    local deep = {} local t = deep for i = 1, 200 do t[1] = {} t = t[1] end
    local huge = string.rep("\255x/..\\", 200000)
    local meta = setmetatable({}, { __index = function() error("no reads") end, __len = function() error("no len") end,
                                    __tostring = function() error("no text") end })
    local lists = {
      {}, { nil }, { {}, {} }, { "x", 1, true }, { 0, 0 }, { -1, -1 }, { 2^63, -2^63 }, { 0/0, 1/0, -1/0 },
      { huge, huge, huge }, { cyclic, deep, meta }, { print, coroutine.create(print) },
      { LIVE[1], LIVE[2], huge, 0/0, cyclic, meta }, { DEAD[1], DEAD[2], "a", 1, "b" },
      { GRAPHIC[1], GRAPHIC[2], -5, 1e300, meta, cyclic, deep }, { DB[1], DB[2], huge },
      { DB[1], DB[2], "SELECT ?", cyclic }, { LIVE[1], LIVE[2], 65571, { "CScriptLoader", CScriptLoader = { "1", huge } } },
      { LIVE[1], LIVE[2], 65571, { "CScriptLoader", CScriptLoader = meta } }, { "../../etc/passwd", "/etc/passwd", true },
    }
    local names = {}
    for name in pairs(ZOLKGLUE) do names[#names + 1] = name end
    table.sort(names)
    for _, name in ipairs(names) do
      if name ~= "Sleep" then
        for i, args in ipairs(lists) do
          local ok, err = pcall(ZOLKGLUE[name], table.unpack(args, 1, 8))
          if not ok then error(name .. " raised with list " .. i .. ": " .. tostring(err)) end
        end
      end
    end
  )");
  // Runs what the calls above have queued.
  engine().advance(100);
  EXPECT_EQ(eval("ZOLKGLUE.GetGUIText(GRAPHIC[1], GRAPHIC[2]) ~= nil"), "true");
  EXPECT_EQ(eval("select(2, ZOLKGLUE.CreateLogicObject('fresh', '', 0)), ZOLKGLUE.FindObject('fresh') ~= nil"), "1, true");
  EXPECT_EQ(eval("ZOLKGLUE.SelectQuery(DB[1], DB[2], 'SELECT 40 + 2')"), "true, 1, 42");
}

TEST_F(SimHostile, AHugeResultCountAndDeepValuesStayWithinTheStack) {
  ok(R"(D = { ZOLKGLUE.CreateDBConnector("db", ":memory:") })");
  // 199999 rows of one column, plus the success flag and the column count, make 200001 results.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.SelectQuery(D[1], D[2], "
                 "'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 199999) SELECT i FROM n'))"),
            "200001");
  // The registry does not keep all 10000 levels: what comes back is cut off somewhere between 31
  // and 39, and the trace marks the cut with "$deep".
  ok(R"(local deep = {} local t = deep for i = 1, 10000 do t[1] = {} t = t[1] end
        ZOLKGLUE.SetGlobalRegistry("deep", 1, deep)
        local back = ZOLKGLUE.GetGlobalRegistry("deep", 1)
        local n = 0 while type(back) == "table" do n = n + 1 back = back[1] end
        assert(n > 30 and n < 40, n))");
  EXPECT_NE(trace_with("SetGlobalRegistry").at(0).find("\"$deep\""), std::string::npos);
}

}  // namespace
}  // namespace zolk::test
