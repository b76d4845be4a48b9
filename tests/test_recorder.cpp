/*
 * Exercises the Lua recorder that takes the place of ZOLKGLUE, mostly by running small scripts and
 * comparing their printed results. A glue call is stored in REC.calls with its arguments, then
 * answered from what the test has scripted through REC. calls() returns the stored calls as text
 * and empties the store, so each comparison covers only the calls since the last one. After
 * engine() the recorder also behaves like a small engine that hands out IDs, finds objects and
 * runs scripts, and it must be called before a test relies on that.
 */
#include "recording_glue.h"

namespace zolk::test {
namespace {

using Recorder = RecordingGlue;
using Lines = std::vector<std::string>;

TEST_F(Recorder, RecordsEveryArgumentWithItsCount) {
  ok("ZOLKGLUE.Anything(1, nil, 'two', nil, nil); ZOLKGLUE.Other()");
  // The count is stored separately because a table's length cannot tell how many trailing nils
  // were passed.
  EXPECT_EQ(eval("REC.calls[1].name, REC.calls[1].n, REC.calls[1][3], REC.calls[2].n"), "Anything, 5, two, 0");
  EXPECT_EQ(calls(), (Lines{R"(Anything(1, nil, "two", nil, nil))", "Other()"}));
  EXPECT_EQ(calls(), Lines{});
}

TEST_F(Recorder, AnswersQueuedThenHandledThenFixed) {
  // Queued answers go first and are used up one per call; the fixed one serves every call after
  // that. A handler set later takes precedence over the fixed answer, but not over the queue.
  ok("REC:answer('F', 'fixed'); REC:queue('F', 1, 2); REC:queue('F', nil, 3)");
  EXPECT_EQ(eval("ZOLKGLUE.F()"), "1, 2");
  // This call consumes the second queued answer. The count 2 shows that its leading nil is kept.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.F())"), "2");
  EXPECT_EQ(eval("ZOLKGLUE.F()"), "fixed");
  ok("REC:handle('F', function(a, b) return a + b end)");
  EXPECT_EQ(eval("ZOLKGLUE.F(2, 3)"), "5");
  ok("REC:queue('F', 'once')");
  EXPECT_EQ(eval("(ZOLKGLUE.F(2, 3)), ZOLKGLUE.F(2, 3)"), "once, 5");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.Unscripted())"), "0");
}

TEST_F(Recorder, RemovedFunctionsAreAbsent) {
  ok("REC:remove('GetGraphicFOID')");
  EXPECT_EQ(eval("ZOLKGLUE.GetGraphicFOID, type(ZOLKGLUE.FindObject)"), "nil, function");
}

TEST_F(Recorder, UninstallReturnsToTestMode) {
  ok("REC:uninstall(); ZOLK.LoadScript('a')");
  EXPECT_EQ(log(), Lines{"[log] [TEST] ZOLK.LoadScript - a"});
  EXPECT_EQ(eval("ZOLKGLUE"), "nil");
}

TEST_F(Recorder, TextFormReadsLikeALiteral) {
  // List entries are written first and the other keys in a fixed order, so the text does not
  // depend on how pairs walks the table.
  ok("ZOLKGLUE.T('q\"\\\\\\n', 0.5, 1e15, true, {3, 2, z = 1, a = {1}, [10] = 'x', ['b c'] = 2}, print)");
  EXPECT_EQ(calls(), Lines{R"(T("q\"\\\n", 0.5, 1e+15, true, {3, 2, ["b c"] = 2, [10] = "x", a = {1}, z = 1}, function))"});
  ok("v = ZOLK._SetClassToInstance({_baseID = {4, 2}}); ZOLKGLUE.T(v, ZOLK._SetClassToInstance({}))");
  EXPECT_EQ(calls(), Lines{"T(view(4 2), view())"});
  // A table that contains itself would print without end; after six levels the rest is written as
  // {...}.
  ok("deep = {}; deep.self = deep; ZOLKGLUE.T(deep)");
  EXPECT_EQ(calls(), Lines{"T({self = {self = {self = {self = {self = {self = {...}}}}}}})"});
}

TEST_F(Recorder, EngineHandsOutIdsAndFindsNamesAndFoids) {
  engine();
  // The first new object gets 2 because 1, 1 is the application, as GetCurrentApplication answers
  // below.
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('a', '', 0)"), "2, 1");
  EXPECT_EQ(eval("ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65565, {})"), "3, 1");
  EXPECT_EQ(eval("ZOLKGLUE.FindObject('a')"), "2, 1");
  EXPECT_EQ(eval("ZOLKGLUE.GetGraphicFOID(3, 1), select('#', ZOLKGLUE.GetGraphicFOID(2, 1))"), "65565, 0");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.FindObject('nobody')), ZOLKGLUE.GetCurrentApplication()"), "0, 1, 1");
  // Scripted answers still come first.
  ok("REC:queue('CreateLogicObject', 50, 7)");
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('b', '', 0)"), "50, 7");
  // The scripted answer 50, 7 used up no ID, so numbering goes on after 3.
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('c', '', 0)"), "4, 1");
}

TEST_F(Recorder, EngineLoadScriptRunsTheScriptBetweenPaths) {
  engine();
  ok("REC:script('lib.lua', function() ran = (ran or 0) + 1; where = {ZOLK_DYNAMIC_DATA.GetCurrentPath()} end)");
  // The second load reports success without running the script again; only the third argument,
  // true, forces another run.
  EXPECT_EQ(eval("ZOLK.LoadScript('lib.lua'), ZOLK.LoadScript('lib.lua'), ran"), "true, true, 1");
  EXPECT_EQ(eval("ZOLK.LoadScript('lib.lua', false, true), ran, where[1], where[2]"), "true, 2, lib.lua, lib");
  EXPECT_EQ(eval("ZOLK.LoadScript('/no/such/file.lua'), #REC.errors"), "false, 1");
  // The path stack must be empty again after the loads, including the one that failed.
  EXPECT_EQ(eval("#ZOLK_DYNAMIC_DATA.PATHSTACK"), "0");
}

TEST_F(Recorder, EngineLoadsScriptFilesFromDisk) {
  engine();
  std::string path = std::string(ZOLK_BINARY_DIR) + "/recorder_test_script.lua";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("local C = ZOLK.StartClassDefinition('recorder_test_script', 'ZOLK.Logic') "
             "function C:_Constructor(d) self.d = d end ZOLK.FinishClassDefinition('recorder_test_script')",
             f);
  std::fclose(f);
  lua_pushstring(L, path.c_str());
  lua_setglobal(L, "PATH");
  EXPECT_EQ(eval("ZOLK.CreateObject(PATH, 'f', 'from disk').d"), "from disk");
  std::remove(path.c_str());
}

TEST_F(Recorder, RecorderIsAPlainModuleForContentTests) {
  EXPECT_EQ(eval("package.loaded['zolk.recorder'] == require('zolk.recorder'), type(require('zolk.recorder').new)"),
            "true, function");
  // Two recorders keep their own records.
  ok("other = require('zolk.recorder').new(); other.glue.X(1); REC.glue.Y()");
  EXPECT_EQ(eval("#other.calls, other:lines()[1], #REC.calls"), "1, X(1), 1");
}

}  // namespace
}  // namespace zolk::test
