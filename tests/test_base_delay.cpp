// Delayed calls: timer names, the one-shot handler on the instance, and its
// single run when the engine's loop timer fires it through CallHandler.
#include "base_fixture.h"

namespace zolk::test {
namespace {

using Lines = std::vector<std::string>;

class Delay : public BaseOps {
 protected:
  void SetUp() override {
    BaseOps::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before the script uses the state.
    if (HasFatalFailure()) return;
    // A registered logic instance D over 5 1 whose class records its calls.
    ok(R"(
      RUNS = {}
      local C = ZOLK.OpenClassDefinition("Door", "ZOLK.Logic")
      function C:Open(...) RUNS[#RUNS + 1] = table.pack(self, ...) end
      function C:Fail() error("door stuck", 0) end
      C.Nested = { Run = function(self, x) RUNS[#RUNS + 1] = table.pack(self, x) end }
      ZOLK.CloseClassDefinition("Door")
      ZOLK.NewInstance("Door", 5, 1)
      ZOLK.CallConstructor(5, 1)
      D = ZOLK.GetInstance(5, 1)
      NOT_FOUND = ZOLK.RESULT_NOT_FOUND
      function FIRE(name) return ZOLK.CallHandler(name, 5, 1, 0, 0, "") end
    )");
    // Empties the log, so each test compares only the lines it caused.
    log();
  }
};

// The number comes from one global counter, so calls on D, V and D again take 1, 2 and 3 and leave
// 4. The timer's name doubles as the handler's name, which is why it appears twice in each
// SetLoopTimer call.
TEST_F(Delay, NamesCountUpWhicheverOperationAndInstance) {
  EXPECT_EQ(results("ZOLK.Base.GlueCallFunctionWithDelay(D, 'Open', 1, 100)"), "1: __ZolK_Delay_Timer_1");
  EXPECT_EQ(results("ZOLK.Base.GlueCallMethodWithDelayNFlag(V, 'Open', 2, 50, 'x')"), "1: __ZolK_Delay_Timer_2");
  EXPECT_EQ(results("D:GlueCallMethodWithDelay('Open', 10)"), "1: __ZolK_Delay_Timer_3");
  EXPECT_EQ(calls(), (Lines{
                         "SetLoopTimer(5, 1, \"__ZolK_Delay_Timer_1\", 100, \"__ZolK_Delay_Timer_1\")",
                         "SetLoopTimer(3, 4, \"__ZolK_Delay_Timer_2\", 50, \"__ZolK_Delay_Timer_2\", 2)",
                         "SetLoopTimer(5, 1, \"__ZolK_Delay_Timer_3\", 10, \"__ZolK_Delay_Timer_3\", nil)",
                     }));
  EXPECT_EQ(eval("__TEMP_TIMER_INDEX"), "4");
  // The handlers land in the instances' own data.
  EXPECT_EQ(eval("type(rawget(D._originalData, '__ZolK_Delay_Timer_1')), "
                 "type(rawget(V._originalData, '__ZolK_Delay_Timer_2')), rawget(D, '__ZolK_Delay_Timer_3')"),
            "function, function, nil");
  EXPECT_EQ(log(), Lines{});
}

// The handler answers RESULT_NOT_FOUND although the method ran: that answer ends the engine's loop
// timer after one tick. n is 4 because the instance comes first and the nil in the middle is kept.
TEST_F(Delay, MethodRunsOnceWithTheFurtherArgumentsThenTheHandlerIsGone) {
  ok("NAME = D:GlueCallMethodWithDelay('Open', 100, 1, nil, 'three')");
  EXPECT_EQ(eval("FIRE(NAME) == NOT_FOUND"), "true");
  EXPECT_EQ(eval("#RUNS, RUNS[1].n, RUNS[1][1] == D, RUNS[1][2], RUNS[1][3], RUNS[1][4]"), "1, 4, true, 1, nil, three");
  EXPECT_EQ(eval("D[NAME], rawget(D._originalData, NAME)"), "nil, nil");
  EXPECT_EQ(log(), Lines{});
  // A further tick finds nothing to run.
  EXPECT_EQ(eval("FIRE(NAME) == NOT_FOUND, #RUNS"), "true, 1");
  // The first line comes from the lookup of the removed handler, the second from CallHandler,
  // which got no function back.
  EXPECT_EQ(log(), (Lines{"[log] ZOLK.GetMethod - 5,1.__ZolK_Delay_Timer_1 doesn't exist or isn't a function.",
                          "[log] ZOLK.CallHandler - can not find the function."}));
}

// n is 1, so an absent argument is not passed on as a trailing nil.
TEST_F(Delay, MethodWithoutFurtherArgumentsReceivesOnlyTheInstance) {
  ok("NAME = ZOLK.Base.GlueCallMethodWithDelayNFlag(D, 'Open', nil, 100)");
  ok("FIRE(NAME)");
  EXPECT_EQ(eval("#RUNS, RUNS[1].n, RUNS[1][1] == D"), "1, 1, true");
}

// The table is changed after the call was scheduled and the method sees the change, so callers
// must not reuse an argument table before the timer fires.
TEST_F(Delay, FunctionRunsOnceWithItsArgumentHeldByReference) {
  ok("ARG = {state = 'asked'}; NAME = ZOLK.Base.GlueCallFunctionWithDelay(D, 'Open', ARG, 100); ARG.state = 'changed'");
  EXPECT_EQ(eval("FIRE(NAME) == NOT_FOUND"), "true");
  EXPECT_EQ(eval("#RUNS, RUNS[1].n, RUNS[1][1] == D, RUNS[1][2] == ARG, RUNS[1][2].state"), "1, 2, true, true, changed");
  EXPECT_EQ(eval("D[NAME]"), "nil");
}

TEST_F(Delay, FurtherArgumentsAreHeldByReference) {
  ok("ARG = {1}; NAME = D:GlueCallMethodWithDelay('Open', 100, ARG); ARG[1] = 2");
  ok("FIRE(NAME)");
  EXPECT_EQ(eval("RUNS[1][2] == ARG, RUNS[1][2][1]"), "true, 2");
}

// The path finds the function inside Nested, but self is still the instance D and not the Nested
// table.
TEST_F(Delay, DottedMethodNamesWalkNestedMembers) {
  ok("NAME = D:GlueCallMethodWithDelay('Nested.Run', 100, 'x')");
  ok("FIRE(NAME)");
  EXPECT_EQ(eval("#RUNS, RUNS[1][1] == D, RUNS[1][2]"), "1, true, x");
}

// The method form runs under protection: the error is logged, FIRE returns normally and the
// handler is removed all the same.
TEST_F(Delay, ErrorOfADelayedMethodIsLoggedAndTheHandlerStillGoes) {
  ok("NAME = D:GlueCallMethodWithDelay('Fail', 100)");
  EXPECT_EQ(results("FIRE(NAME)"), "1: 10001");
  EXPECT_EQ(log(), Lines{"[error] door stuck"});
  EXPECT_EQ(eval("D[NAME]"), "nil");
}

// Unlike the method form, the error passes through CallHandler to the caller and cuts the handler
// off before it removes itself, so the name stays taken on the instance.
TEST_F(Delay, ErrorOfADelayedFunctionIsNotCaughtAndLeavesTheHandler) {
  ok("NAME = ZOLK.Base.GlueCallFunctionWithDelay(D, 'Fail', nil, 100)");
  EXPECT_EQ(run("FIRE(NAME)"), "door stuck");
  EXPECT_EQ(eval("type(D[NAME])"), "function");
}

// The method is looked up when the timer fires, not when the call is scheduled, so a wrong name is
// accepted at first. Both forms then log two lines and still remove their handlers.
TEST_F(Delay, MethodMissingWhenTheTimerFiresIsLogged) {
  ok("N1 = D:GlueCallMethodWithDelay('Gone', 100); N2 = ZOLK.Base.GlueCallFunctionWithDelay(D, 'Gone', 1, 100)");
  EXPECT_EQ(eval("FIRE(N1) == NOT_FOUND, FIRE(N2) == NOT_FOUND, D[N1], D[N2]"), "true, true, nil, nil");
  EXPECT_EQ(log(), (Lines{"[log] ZOLK.GetMethod - 5,1.Gone doesn't exist or isn't a function.",
                          "[log] ZOLK.Base.GlueCallMethodWithDelayNFlag - method is nil.",
                          "[log] ZOLK.GetMethod - 5,1.Gone doesn't exist or isn't a function.",
                          "[log] ZOLK.Base.GlueCallFunctionWithDelay - method is nil."}));
}

// The number is taken before the name is checked, so a refused call uses it up: 1 is refused and
// leaves 2. No timer is set.
TEST_F(Delay, ATakenNameIsRefusedAndTheCounterStaysAdvanced) {
  ok("D.__ZolK_Delay_Timer_1 = true");
  EXPECT_EQ(results("ZOLK.Base.GlueCallFunctionWithDelay(D, 'Open', 1, 100)"), "0");
  EXPECT_EQ(log(), Lines{"[error] ZOLK.Base.GlueCallFunctionWithDelay - targetInstance already has __ZolK_Delay_Timer_1"});
  EXPECT_EQ(calls(), Lines{});
  EXPECT_EQ(eval("__TEMP_TIMER_INDEX, D.__ZolK_Delay_Timer_1"), "2, true");
  // A name found anywhere along the instance's lookup counts: here the class.
  ok(R"(
    local C = ZOLK.OpenClassDefinition("Taken", "ZOLK.Logic")
    C.__ZolK_Delay_Timer_2 = function() end
    ZOLK.CloseClassDefinition("Taken")
    TK = ZOLK._SetClassToInstance({_baseID = {6, 1}}, ZOLK.GetClass("Taken"), ZOLK.Logic)
  )");
  // Number 2 is refused through the class member, so the next call, on D, gets 3.
  EXPECT_EQ(results("TK:GlueCallMethodWithDelay('Open', 1)"), "0");
  EXPECT_EQ(log(), Lines{"[error] ZOLK.Base.GlueCallMethodWithDelayNFlag - targetInstance already has __ZolK_Delay_Timer_2"});
  EXPECT_EQ(results("D:GlueCallMethodWithDelay('Open', 1)"), "1: __ZolK_Delay_Timer_3");
}

// COPY has the same base ID but is not the registered instance. The handler is stored on COPY,
// while the tick resolves 5, 1 to D, which has no such member.
TEST_F(Delay, ACallOnATableThatIsNotTheRegisteredInstanceNeverRuns) {
  ok("COPY = {_baseID = {5, 1}}; NAME = ZOLK.Base.GlueCallMethodWithDelay(COPY, 'Open', 100)");
  EXPECT_EQ(eval("type(COPY[NAME]), D[NAME]"), "function, nil");
  EXPECT_EQ(eval("FIRE(NAME) == NOT_FOUND, #RUNS"), "true, 0");
  EXPECT_EQ(log().back(), "[log] ZOLK.CallHandler - can not find the function.");
}

// Resetting the timer only tells the engine; the instance keeps the handler under its name until
// something runs or clears it.
TEST_F(Delay, ACancelledCallKeepsItsHandler) {
  ok("NAME = D:GlueCallMethodWithDelay('Open', 100); D:GlueResetTimer(NAME)");
  EXPECT_EQ(calls(), (Lines{"SetLoopTimer(5, 1, \"__ZolK_Delay_Timer_1\", 100, \"__ZolK_Delay_Timer_1\", nil)",
                            "ResetLoopTimer(5, 1, \"__ZolK_Delay_Timer_1\")"}));
  EXPECT_EQ(eval("type(D[NAME])"), "function");
}

// The tick carries the numbers 3 and 4 and a data text, yet the method receives just the instance
// and 'x': the handler drops what CallHandler passes in.
TEST_F(Delay, HandlerOfAFirstVersionClassIgnoresTheSenderNumbers) {
  ok(R"(
    local C = ZOLK.StartClassDefinition("OldDoor", "ZOLK.Logic")
    function C:Open(...) RUNS[#RUNS + 1] = table.pack(self, ...) end
    ZOLK.FinishClassDefinition("OldDoor")
    ZOLK.NewInstance("OldDoor", 8, 1)
    ZOLK.CallConstructor(8, 1)
    OLD = ZOLK.GetInstance(8, 1)
    NAME = OLD:GlueCallMethodWithDelay('Open', 100, 'x')
  )");
  EXPECT_EQ(eval("ZOLK.CallHandler(NAME, 8, 1, 3, 4, 'data') == NOT_FOUND"), "true");
  EXPECT_EQ(eval("#RUNS, RUNS[1].n, RUNS[1][1] == OLD, RUNS[1][2]"), "1, 2, true, x");
}

// A numeric text counts as its number, so '7' names timer 7 and leaves 8. A fraction goes into the
// name unrounded, and a value that is no number starts the count again at 1.
TEST_F(Delay, AnOverwrittenCounterIsReadAsANumber) {
  ok("__TEMP_TIMER_INDEX = '7'");
  EXPECT_EQ(results("D:GlueCallMethodWithDelay('Open', 1)"), "1: __ZolK_Delay_Timer_7");
  EXPECT_EQ(eval("__TEMP_TIMER_INDEX"), "8");
  ok("__TEMP_TIMER_INDEX = 2.5");
  EXPECT_EQ(results("D:GlueCallMethodWithDelay('Open', 1)"), "1: __ZolK_Delay_Timer_2.5");
  ok("__TEMP_TIMER_INDEX = {}");
  EXPECT_EQ(results("V:GlueCallMethodWithDelay('Open', 1)"), "1: __ZolK_Delay_Timer_1");
  EXPECT_EQ(eval("__TEMP_TIMER_INDEX"), "2");
}

}  // namespace
}  // namespace zolk::test
