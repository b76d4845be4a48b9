// Loop timers on the virtual clock: ticks at a fixed rate through
// CallHandler(method, object, 0, 0, name); RESULT_NOT_FOUND ends a timer.
#include "sim_fixture.h"

namespace zolk::test {
namespace {

class SimTimers : public Sim {
 protected:
  // Sim::SetUp comes first because the script below needs the engine. A1 and A2 stay global so
  // that later scripts can name the object, which the recorded calls show as "1 1". Tick returns
  // 1, an answer that keeps a timer going.
  void SetUp() override {
    Sim::SetUp();
    plain_entries();
    ok(R"(A1, A2 = ZOLKGLUE.CreateLogicObject("a", "", 0)
          HANDLERS.Tick = function() return 1 end)");
  }
};

TEST_F(SimTimers, TicksEveryPeriodUntilReset) {
  ok("ZOLKGLUE.SetLoopTimer(A1, A2, 'beat', 100, 'Tick', 0)");
  // Ticks fall due at 100, 200 and 300; the next would be at 400.
  engine().advance(350);
  EXPECT_EQ(calls(), std::vector<std::string>(3, "CallHandler Tick 1 1 0 0 beat"));
  ok("ZOLKGLUE.ResetLoopTimer(A1, A2, 'beat')");
  engine().advance(1000);
  // Reading calls() also empties it, so this sees just what came after the reset.
  EXPECT_TRUE(calls().empty());
}

TEST_F(SimTimers, AHandlerAnsweringNotFoundEndsItsTimerSoDelayedCallsRunOnce) {
  // HANDLERS has no entry for this method here, so the first tick is answered with not found and
  // the timer ends.
  ok("ZOLKGLUE.SetLoopTimer(A1, A2, '__ZolK_Delay_Timer_1', 500, '__ZolK_Delay_Timer_1')");
  // The first tick comes a full period after the timer is set, not at once.
  engine().advance(499);
  EXPECT_TRUE(calls().empty());
  engine().advance(1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler __ZolK_Delay_Timer_1 1 1 0 0 __ZolK_Delay_Timer_1"}));
  engine().advance(5000);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SimTimers, SettingTheSameNameReplacesTheTimer) {
  // The new timer ticks at 30, 60 and 90. Had the old one lived on, its tick at 100 would make
  // four.
  ok("ZOLKGLUE.SetLoopTimer(A1, A2, 'x', 100, 'Tick') ZOLKGLUE.SetLoopTimer(A1, A2, 'x', 30, 'Tick')");
  engine().advance(100);
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(SimTimers, FixedRateTicksCatchUpAfterASleep) {
  // The method is looked up by name at each tick, so a Tick assigned after SetLoopTimer is the one
  // that runs.
  ok(R"(ZOLKGLUE.SetLoopTimer(A1, A2, 'x', 10, 'Tick')
        local n = 0
        HANDLERS.Tick = function() n = n + 1 if n == 1 then ZOLKGLUE.Sleep(35) end return 1 end)");
  engine().advance(10);
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(engine().now(), 45);  // the sleep moved the clock
  engine().advance(0);            // ticks due at 20, 30 and 40 catch up now
  EXPECT_EQ(calls().size(), 3u);
  engine().advance(5);
  EXPECT_EQ(calls().size(), 1u);  // the one due at 50
}

TEST_F(SimTimers, PeriodsBelowOneMillisecondTickEveryMillisecond) {
  ok("ZOLKGLUE.SetLoopTimer(A1, A2, 'fast', 0, 'Tick') ZOLKGLUE.SetLoopTimer(A1, A2, 'neg', -5, 'Tick')");
  // Both periods count as 1, so two timers over three milliseconds give six calls.
  engine().advance(3);
  EXPECT_EQ(calls().size(), 6u);
}

TEST_F(SimTimers, AFailingHandlerStopsItsTimerWithALogLine) {
  ok("HANDLERS.Tick = function() error('no') end ZOLKGLUE.SetLoopTimer(A1, A2, 'bad', 10, 'Tick')");
  engine().advance(100);
  EXPECT_EQ(calls().size(), 1u);
  auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "[SIM] timer bad of 1 1 stopped after the error");
}

TEST_F(SimTimers, TimersDieWithTheirObjectAndRefuseDeadOnes) {
  // The delete message is delayed by 25, which lets the ticks at 10 and 20 through and stops the
  // one at 30.
  ok("ZOLKGLUE.SetLoopTimer(A1, A2, 'beat', 10, 'Tick') ZOLKGLUE.SendMessage(0, 0, A1, A2, ZOLK.MSG_DELETE or 2, '', 25)");
  engine().advance(100);
  EXPECT_EQ(calls().size(), 2u);
  // The refusal returns no value at all, not a nil, which is why the count is taken.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.SetLoopTimer(A1, A2, 'again', 10, 'Tick'))"), "0");
  EXPECT_NE(engine().trace().back().find("\"status\":\"dead\""), std::string::npos);
  engine().advance(100);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SimTimers, BadTimerArgumentsStartNothing) {
  for (const char* code : {"ZOLKGLUE.SetLoopTimer(A1, A2, nil, 10, 'Tick')", "ZOLKGLUE.SetLoopTimer(A1, A2, 't', 'x', 'Tick')",
                           "ZOLKGLUE.SetLoopTimer(A1, A2, 't', 10)", "ZOLKGLUE.SetLoopTimer(0, 0, 't', 10, 'Tick')",
                           "ZOLKGLUE.SetLoopTimer(A1, A2, 't', 0/0, 'Tick')"})
    ok(code);
  engine().advance(100);
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace zolk::test
