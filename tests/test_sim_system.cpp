// Time, system information, dialogs, unsupported functions, the event
// loop's limits and script loading on the stand-in.
#include "sim_fixture.h"

namespace zolk::test {
namespace {

using SimSystem = Sim;

TEST_F(SimSystem, TimeComesFromTheVirtualClock) {
  EXPECT_EQ(eval("ZOLKGLUE.GetCurrentTime(), ZOLKGLUE.GetCurrentTime(1)"), "0, 0");
  // 3723456 ms is 1 h 2 min 3.456 s, so each field of the later answers has a value of its own.
  // The argument of GetCurrentTime is a unit in seconds and the result is cut down to whole units:
  // 3723 seconds, or 62 minutes.
  engine().advance(3723456);
  EXPECT_EQ(eval("ZOLKGLUE.GetCurrentTime(), ZOLKGLUE.GetCurrentTime(1), ZOLKGLUE.GetCurrentTime(60)"),
            "3723456, 3723, 62");
  EXPECT_EQ(eval("ZOLKGLUE.GetCurrentTime(nil, true)"), "2026, 1, 1, 1, 2, 3, 456");
  // The clock's zero is 2026-01-01 00:00:00 UTC, 1767225600, and 3723 whole seconds more give
  // 1767229323. os.clock() keeps the milliseconds.
  EXPECT_EQ(eval("os.time(), os.clock(), os.date('!%Y-%m-%d %H:%M:%S'), os.date('%c')"),
            "1767229323, 3723.456, 2026-01-01 01:02:03, Thu Jan  1 01:02:03 2026");
  // The hour is given because Lua's os.time takes 12 when it is left out.
  EXPECT_EQ(eval("os.time({year = 2026, month = 1, day = 1, hour = 0}), os.date('*t', 0).year"), "1767225600, 1970");
  // Month 13 of 2026 must carry over into January 2027, so the two times are equal.
  EXPECT_EQ(eval("os.time({year = 2026, month = 13, day = 1, hour = 0}) - os.time({year = 2027, month = 1, day = 1, hour = 0})"),
            "0");
  EXPECT_NE(run("os.date('%Q')").find("invalid conversion specifier"), std::string::npos);
  // January and February 2026 have 31 + 28 = 59 days, 5097600 seconds, and the 30 are added.
  EXPECT_EQ(eval("ZOLKGLUE.CalcLeftTime(2026, 1, 1, 0, 0, 0, 2026, 3, 1, 0, 0, 30)"), "5097630");
  // 2024 is a leap year, so the span is 47 hours. Only whole days count, which leaves 1.
  EXPECT_EQ(eval("ZOLKGLUE.CalcLeftDay(2024, 2, 28, 12, 0, 0, 2024, 3, 1, 11, 0, 0)"), "1");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.CalcLeftTime(2026, 1))"), "0");
  ok("ZOLKGLUE.Sleep(1000)");
  // Sleep moves the virtual clock itself, from 3723456 to 3724456, with no advance() needed.
  EXPECT_EQ(engine().now(), 3724456);
  // Locale and environment are cut off from the host: setlocale reports C and refuses a change,
  // and getenv finds nothing, so results do not depend on the machine.
  EXPECT_EQ(eval("ZOLKGLUE.GetFPS(), os.setlocale(), os.setlocale('de_DE.UTF-8'), os.getenv('HOME')"),
            "60, C, nil, nil");
}

TEST_F(SimSystem, TheLogsDateIsVirtualAndUTC) {
  ok("MODE_DEBUG = true ZOLK.DebugPrint('first', 'note')");
  // 61000 ms is one minute and one second, which must appear as 00:01:01 in the second line.
  engine().advance(61000);
  ok("ZOLK.DebugPrint('second')");
  EXPECT_EQ(log(), (std::vector<std::string>{"[note][Thu Jan  1 00:00:00 2026] first",
                                             "[log][Thu Jan  1 00:01:01 2026] second"}));
}

TEST_F(SimSystem, AnswersSystemInformationAndKeepsTheRunsRegistry) {
  EXPECT_EQ(eval("ZOLKGLUE.GetSystemInfo() == (ZOLK.OS_WINDOWS or 1), ZOLKGLUE.GetSystemInfo(1), ZOLKGLUE.GetHostName()"),
            "true, zolk-sim, zolk-sim");
  // Sequences count from 1 separately for each name.
  EXPECT_EQ(eval("ZOLKGLUE.GetSequence('a'), ZOLKGLUE.GetSequence('a'), ZOLKGLUE.GetSequence('b')"), "1, 2, 1");
  // A registry value is found by name and number together, so the second write does not replace
  // the first, and a number stays a number.
  ok("ZOLKGLUE.SetGlobalRegistry('volume', 1, 0.5) ZOLKGLUE.SetGlobalRegistry('volume', 2, 'loud')");
  EXPECT_EQ(eval("ZOLKGLUE.GetGlobalRegistry('volume', 1), ZOLKGLUE.GetGlobalRegistry('volume', 2)"), "0.5, loud");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetGlobalRegistry('other', 1))"), "0");
  EXPECT_EQ(eval("ZOLKGLUE.GetScreenSize()"), "1280, 720");
  // The doubled backslashes leave the escapes to Lua, which makes two lines, the longer being
  // "café". Its four characters at 12 give 48, while counting its five bytes would give 60. Two
  // lines of 20 + 2 give the height 44.
  EXPECT_EQ(eval("ZOLKGLUE.GetTextSize('ab\\ncaf\\195\\169', '', 20, 0, 2)"), "48, 44");
  EXPECT_EQ(eval("ZOLKGLUE.GetTextSize('abc')"), "24, 12");
  ok("ZOLKGLUE.SetUserAccountInfo('neo', 'trinity')");
  EXPECT_EQ(eval("ZOLKGLUE.GetUserAccountInfo()"), "neo, trinity");
}

TEST_F(SimSystem, DialogsTakeScriptedAnswersElseCancel) {
  // Answers are queued by function name and used up one call at a time, so the second MessageBox
  // finds none and returns nothing.
  engine().answer("MessageBox", {sim::Value::of_int(6)});
  engine().answer("ShowOpenDialog", {sim::Value::of_text("a.txt"), sim::Value::of_text("b.txt")});
  EXPECT_EQ(eval("ZOLKGLUE.MessageBox('h', 'sure?', 4)"), "6");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.MessageBox('h', 'again?', 4))"), "0");
  EXPECT_EQ(eval("ZOLKGLUE.ShowOpenDialog('open', '', '*.txt', true, true)"), "a.txt, b.txt");
  // Without a scripted answer the colour dialog hands back the colour it was given, with false to
  // show that nothing was chosen.
  EXPECT_EQ(eval("ZOLKGLUE.ShowColorDialog(1, 2, 3)"), "1, 2, 3, false");
}

TEST_F(SimSystem, UnsupportedFunctionsAnswerNothingAndLogOncePerName) {
  // SetModel is called twice, the second time without arguments. Both calls are traced, which with
  // PlaySound makes three, but the log names each function once.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.SetModel(1, 1, 0, 'm')), select('#', ZOLKGLUE.SetModel())"), "0, 0");
  ok("ZOLKGLUE.PlaySound('x.wav')");
  EXPECT_EQ(log(), (std::vector<std::string>{"[SIM] SetModel is not supported in the stand-in",
                                             "[SIM] PlaySound is not supported in the stand-in"}));
  EXPECT_EQ(trace_with("\"status\":\"unsupported\"").size(), 3u);
  EXPECT_EQ(eval("ZOLKGLUE.CreateConnector('c', 1, 'host', 80)"), "0, 0, not supported in the stand-in");
  // CreateAcceptor answers four values, one more than CreateConnector, so here the message is the
  // fourth.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.CreateAcceptor('c', 1, 80)), select(4, ZOLKGLUE.CreateAcceptor('c', 1, 80))"),
            "4, not supported in the stand-in");
  engine().stub("GetImageSize", {sim::Value::of_int(64), sim::Value::of_int(32)});
  EXPECT_EQ(eval("ZOLKGLUE.GetImageSize('a.png')"), "64, 32");
  EXPECT_NE(engine().trace().back().find("\"status\":\"stubbed\""), std::string::npos);
  EXPECT_EQ(eval("ZOLKGLUE.GetConnectionStringID"), "nil");
  int installed = 0;
  lua_getglobal(L(), "ZOLKGLUE");
  // The nil starts the traversal. Each round drops the value and leaves the key, which lua_next
  // needs to find the next entry.
  lua_pushnil(L());
  while (lua_next(L(), -2)) {
    ++installed;
    lua_pop(L(), 1);
  }
  lua_settop(L(), 0);
  // An exact count of the entries in ZOLKGLUE, so adding or removing a glue function means
  // changing this number.
  EXPECT_EQ(installed, 239);
}

TEST_F(SimSystem, ManualLoadingFailsAndCallsTheFailureMethodBack) {
  plain_entries();
  ok("A = ZOLKGLUE.CreateLogicObject('a', '', 0)");
  // The name of the failure method may follow one number or two after 'OnLoaded'. The third call
  // names none and so leads to no callback. The handlers receive the path that failed.
  EXPECT_EQ(eval("ZOLKGLUE.LoadManually('m.x', 7, A, 1, 'OnLoaded', 0, 'OnFailed')"), "false");
  EXPECT_EQ(eval("ZOLKGLUE.LoadManually('n.x', 7, A, 1, 'OnLoaded', 2, 0, 'OnFailed2')"), "false");
  EXPECT_EQ(eval("ZOLKGLUE.LoadManually('o.x', 7, A, 1, 'OnLoaded')"), "false");
  engine().advance(0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler OnFailed 1 1 0 0 m.x", "CallHandler OnFailed2 1 1 0 0 n.x"}));
}

TEST_F(SimSystem, StopsHandlersThatKeepPostingAtTheSameInstant) {
  // The limit is set for a new engine. The handler posts to itself without delay, so time would
  // never move on; 50 events are delivered and the run then stops with an exit code of its own.
  engine_.reset();
  options_.max_events_per_instant = 50;
  plain_entries();
  ok(R"(A = ZOLKGLUE.CreateLogicObject('a', '', 0)
        ZOLKGLUE.RegisterMessage2(A, 1, 77, A, 1, 'Again', false)
        HANDLERS.Again = function() ZOLKGLUE.SendMessage(0, 0, A, 1, 77, '') end
        ZOLKGLUE.SendMessage(0, 0, A, 1, 77, ''))");
  EXPECT_EQ(engine().run(), sim::RunEnd::Livelock);
  EXPECT_EQ(engine().exit_code(), 4);
  EXPECT_EQ(calls().size(), 50u);
  EXPECT_EQ(log().back(),
            "[SIM] livelock: more than 50 events at t=0 ms; the run stops (handlers keep posting at the same instant)");
}

TEST_F(SimSystem, RunsUntilTheGivenTimeOrUntilNothingIsPending) {
  plain_entries();
  ok("A = ZOLKGLUE.CreateLogicObject('a', '', 0) ZOLKGLUE.SendMessage(0, 0, A, 1, 77, '', 700)");
  // The clock jumps straight to the only message at 700 ms and stays there once nothing is left.
  EXPECT_EQ(engine().run(), sim::RunEnd::Idle);
  EXPECT_EQ(engine().now(), 700);
  EXPECT_NE(engine().trace().back().find("\"event\":\"end\",\"args\":[\"idle\",0]"), std::string::npos);
  engine_.reset();
  options_.until_ms = 250;
  plain_entries();
  ok("A = ZOLKGLUE.CreateLogicObject('a', '', 0) ZOLKGLUE.SetLoopTimer(A, 1, 't', 100, 'T') HANDLERS.T = function() return 1 end");
  EXPECT_EQ(engine().run(), sim::RunEnd::Until);
  // Ticks at 100 and 200 ran, the one at 300 is still pending, which is the 1 in ["until",1]. The
  // clock goes on to the full 250 instead of stopping at the last tick.
  EXPECT_EQ(engine().now(), 250);
  EXPECT_NE(engine().trace().back().find("\"t\":250,\"depth\":0,\"event\":\"end\",\"args\":[\"until\",1]"),
            std::string::npos);
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(SimSystem, LoadsAScriptIntoItsObjectBetweenPushPathAndPopPath) {
  plain_entries();
  // The script counts its own runs and returns a class name, so the test can tell a second run
  // from a second instance. P asks for it with a backslash and Q with a slash, and both must count
  // as the same path.
  write_file("ui/panel.lua", "PANEL_RUNS = (PANEL_RUNS or 0) + 1\nreturn 'PanelClass'\n");
  write_file("plain.lua", "PLAIN = true\n");
  write_file("broken.lua", "error('broken script')\n");
  ok(R"(P = ZOLKGLUE.CreateLogicObject('p', '', 0)
        ZOLKGLUE.SetProperty(P, 1, 65571, { 'CScriptLoader', CScriptLoader = { '1', 'ui\\panel.lua' } }, true)
        Q = ZOLKGLUE.CreateLogicObject('q', '', 0)
        ZOLKGLUE.SetProperty(Q, 1, 65571, { 'CScriptLoader', CScriptLoader = { '1', 'ui/panel.lua' } }, true))");
  // The class is not registered with plain entries: the instance goes without one.
  EXPECT_EQ(calls(), (std::vector<std::string>{"PushPath ui/panel.lua panel", "NewInstance nil 1 1",
                                               "CallConstructor 1 1", "PopPath", "PushPath ui/panel.lua panel",
                                               "NewInstance nil 2 1", "CallConstructor 2 1", "PopPath"}));
  // Q still got its own instance although the script did not run for it again.
  EXPECT_EQ(eval("PANEL_RUNS"), "1");  // run once per path
  EXPECT_EQ(log()[0], "[SIM] warning: the class \"PanelClass\" of ui/panel.lua is not registered; its instance has no class");
  ok("ZOLKGLUE.SetProperty(Q, 1, 65571, { 'CScriptLoader', CScriptLoader = { '1', 'broken.lua' } }, true)");
  // The failed script gets no instance, but PopPath still follows PushPath, so the path does not
  // stay in force for later loads.
  EXPECT_EQ(calls(), (std::vector<std::string>{"PushPath broken.lua broken", "PopPath"}));
  EXPECT_NE(log()[0].find("[SIM] error in script broken.lua: broken.lua:1: broken script"), std::string::npos);
  ok("ZOLKGLUE.SetProperty(Q, 1, 65571, { 'CScriptLoader', CScriptLoader = { '1', '../outside.lua' } }, true)");
  EXPECT_EQ(log(), (std::vector<std::string>{"[SIM] the script path \"../outside.lua\" is refused: it leaves the sandbox"}));
  EXPECT_EQ(eval("ZOLKGLUE.LoadScript('plain.lua'), PLAIN, ZOLKGLUE.LoadScript('missing.lua')"), "true, true, false");
  calls();
  // A plain LoadScript leaves a script that has already run alone and still answers true. With the
  // third argument true it runs again, so the counter goes from 1 to 2.
  EXPECT_EQ(eval("ZOLKGLUE.LoadScript('ui/panel.lua'), PANEL_RUNS, ZOLKGLUE.LoadScript('ui/panel.lua', false, true), PANEL_RUNS"),
            "true, 1, true, 2");
}

TEST_F(SimSystem, AScriptThatMakesAnObjectOfItselfIsNotRunAgainInsideItself) {
  plain_entries();
  // The script asks for itself in two ways, through a new object's loader and through LoadScript.
  // Either would recurse without end if it were run, so each is refused with its own log line, and
  // just one PushPath and PopPath pair is recorded.
  write_file("self.lua", R"(local a = ZOLKGLUE.CreateLogicObject('again', '', 0)
    ZOLKGLUE.SetProperty(a, 1, 65571, { 'CScriptLoader', CScriptLoader = { '1', 'self.lua' } }, true)
    ZOLKGLUE.LoadScript('self.lua'))");
  ok("ZOLKGLUE.LoadScript('self.lua')");
  EXPECT_EQ(log(), (std::vector<std::string>{"[SIM] the script self.lua is still running; its new object gets no instance",
                                             "[SIM] the script self.lua is still running; it is not run again inside itself"}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"PushPath self.lua self", "PopPath"}));
}

TEST_F(SimSystem, ScriptsLoadAsTextOnly) {
  plain_entries();
  // The length 6 is passed because the literal holds a zero byte, where a string built from the
  // bare pointer would end. The leading ESC and "Lua" are the mark by which Lua recognises a
  // precompiled chunk.
  write_file("bin.lua", std::string("\x1bLua\x54\x00", 6) + "garbage");
  ok("ZOLKGLUE.LoadScript('bin.lua')");
  EXPECT_NE(log().back().find("attempt to load a binary chunk"), std::string::npos);
}

}  // namespace
}  // namespace zolk::test
