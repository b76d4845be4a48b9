// The stand-in's run options: strict stops for failed asserts and for glue it
// does not model, reissued object slots, background script loads, and the
// values the system family answers from the options.
#include "sim_fixture.h"

namespace zolk::test {
namespace {

using Lines = std::vector<std::string>;

// Tests set options_ before their first call that reaches the engine. To change an option midway
// they reset engine_ first, and the setup must then be repeated, because objects, handlers and
// queued messages belong to the old engine.
class SimOptions : public Sim {
 protected:
  // Skips the test unless every dotted name is a function in the namespace.
  bool have(std::initializer_list<const char*> names) {
    // Stops at the first name that is missing and leaves its message in skip_ for NEEDS to show.
    // It runs eval, so it reaches the engine: set the options before it.
    for (const char* n : names)
      if (eval(std::string("type(ZOLK.") + n + ")") != "function") {
        skip_ = std::string("the framework lacks ZOLK.") + n;
        return false;
      }
    return true;
  }
  // LOG is a global table that the test's own main.lua creates, separate from the engine's log().
  // Reading it does not empty it, so later checks see the whole history.
  std::string log_lines() { return eval("table.concat(LOG, ' | ')"); }
  // Two messages due at one instant: the first handler runs `first`.
  void two_messages(const std::string& first) {
    // The text of first is pasted into a Lua function body, so it must be whole statements; it can
    // use the global A. HANDLERS has no entry for 'Second', yet its call is still recorded, and
    // that record is how the tests see whether the run went on past the first message.
    plain_entries();
    ok("A = ZOLKGLUE.CreateLogicObject('a', '', 0)\n"
       "HANDLERS.First = function() " + first + " end\n"
       "ZOLKGLUE.RegisterMessage2(A, 1, 77, A, 1, 'First', false)\n"
       "ZOLKGLUE.RegisterMessage2(A, 1, 78, A, 1, 'Second', false)\n"
       "ZOLKGLUE.SendMessage(0, 0, A, 1, 77, '') ZOLKGLUE.SendMessage(0, 0, A, 1, 78, '')");
  }
  std::string skip_;
};

// GTEST_SKIP returns from the function it stands in, so it has to expand in the test body; inside
// have() it would merely leave have(). The do/while(0) makes the macro one statement that takes a
// semicolon.
#define NEEDS(...)                                   \
  do {                                               \
    if (!have({__VA_ARGS__})) GTEST_SKIP() << skip_; \
  } while (0)

// Writes to LOG when it is built and destroyed, so LOG must exist before the first instance is
// made. Without init, or without init.start, the count begins at 0.
const char kCounterClass[] = R"lua(
local Counter = ZOLK.OpenClassDefinition("counter", "ZOLK.Logic")
function Counter:_Constructor(init)
  self.count = init and init.start or 0
  LOG[#LOG + 1] = "constructed with " .. tostring(self.count)
end
function Counter:_Destructor() LOG[#LOG + 1] = "destroyed at " .. self.count end
ZOLK.CloseClassDefinition("counter")
)lua";

TEST_F(SimOptions, AFailedAssertIsLoggedAndTheRunGoesOn) {
  two_messages("ZOLKGLUE.Assert(false, 'the door is shut')");
  EXPECT_EQ(engine().run(), sim::RunEnd::Idle);
  EXPECT_EQ(engine().exit_code(), 0);
  EXPECT_EQ(calls(), (Lines{"CallHandler First 1 1 0 0 ", "CallHandler Second 1 1 0 0 "}));
  EXPECT_EQ(log(), Lines{"[SIM] assert failed: the door is shut"});
  // Assert answers whether its first argument is true in Lua's sense: 1 gives true, nil and false
  // give false.
  EXPECT_EQ(eval("ZOLKGLUE.Assert(1, 'x'), ZOLKGLUE.Assert(nil, 42), ZOLKGLUE.Assert(false)"), "true, false, false");
  // The earlier log() call emptied the log, so just the two new failures remain. The message is
  // turned into text: 42 as it is, a missing one as "nil".
  EXPECT_EQ(log(), (Lines{"[SIM] assert failed: 42", "[SIM] assert failed: nil"}));
}

TEST_F(SimOptions, UnderStrictAssertAFailedAssertEndsTheRunAfterItsEvent) {
  options_.strict_assert = true;
  // The passing assert comes first to show that it does not stop anything, and the 'after' entry
  // proves that the handler went on past the failed one.
  two_messages("ZOLKGLUE.Assert(true, 'fine') ZOLKGLUE.Assert(false, 'the door is shut') CALLS[#CALLS + 1] = 'after'");
  EXPECT_EQ(engine().run(), sim::RunEnd::StrictAssert);
  EXPECT_EQ(engine().exit_code(), 3);
  // The handler runs to its end (a glue call never raises); the next event does not run.
  EXPECT_EQ(calls(), (Lines{"CallHandler First 1 1 0 0 ", "after"}));
  EXPECT_EQ(log(), Lines{"[SIM] assert failed: the door is shut"});
  // The message 78 is still queued. The end event carries the same count as its second argument,
  // the 1 in ["strict-assert",1].
  EXPECT_EQ(engine().pending(), 1u);
  EXPECT_NE(trace_with("\"event\":\"end\"").back().find("\"args\":[\"strict-assert\",1]"), std::string::npos);
  EXPECT_EQ(engine().advance(1000), sim::RunEnd::StrictAssert);  // the end is final
  EXPECT_TRUE(calls().empty());
  EXPECT_NE(engine().summary().find("ended by a failed assert (strict)"), std::string::npos);
}

// The failure happens in the setup script, before run(). The script itself still completes, but
// the message it queued is not delivered.
TEST_F(SimOptions, UnderStrictAssertAFailedAssertBeforeTheLoopStopsItAtOnce) {
  options_.strict_assert = true;
  plain_entries();
  ok("A = ZOLKGLUE.CreateLogicObject('a', '', 0) ZOLKGLUE.SendMessage(0, 0, A, 1, 77, '') ZOLKGLUE.Assert(false, 'early')");
  EXPECT_EQ(engine().run(), sim::RunEnd::StrictAssert);
  EXPECT_EQ(engine().exit_code(), 3);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SimOptions, UnsupportedCallsEndTheRunOnlyUnderStrictUnsupported) {
  // Without the option an unsupported call is only logged, so both messages arrive and the run
  // goes idle.
  two_messages("ZOLKGLUE.SetModel(A, 1, 0, 'm')");
  EXPECT_EQ(engine().run(), sim::RunEnd::Idle);
  EXPECT_EQ(calls().size(), 2u);

  // A new engine is needed for the changed option, and two_messages() then builds A and its
  // registrations again. On the fresh engine A is once more object 1, which the expected line
  // relies on.
  engine_.reset();
  options_.strict_unsupported = true;
  two_messages("ZOLKGLUE.SetModel(A, 1, 0, 'm') ZOLKGLUE.PlaySound('x.wav')");
  EXPECT_EQ(engine().run(), sim::RunEnd::StrictUnsupported);
  // Each strict stop has an exit code of its own, 5 here and 3 for a failed assert, while an idle
  // run gives 0.
  EXPECT_EQ(engine().exit_code(), 5);
  EXPECT_EQ(calls(), Lines{"CallHandler First 1 1 0 0 "});
  // The call still answers the neutral result; the first stop is the one logged.
  EXPECT_EQ(log(), (Lines{"[SIM] SetModel is not supported in the stand-in",
                          "[SIM] strict-unsupported: the run stops at SetModel",
                          "[SIM] PlaySound is not supported in the stand-in"}));
  EXPECT_NE(trace_with("\"event\":\"end\"").back().find("\"args\":[\"strict-unsupported\",1]"), std::string::npos);
  EXPECT_NE(engine().summary().find("ended by an unsupported glue call (strict)"), std::string::npos);
}

TEST_F(SimOptions, UnderStrictUnsupportedStubsAndSupportedFunctionsDoNotStop) {
  options_.strict_unsupported = true;
  engine().stub("GetImageSize", {sim::Value::of_int(64), sim::Value::of_int(32)});
  // The stub returns 64 and 32, but Lua keeps just the first value of a call that is not last in a
  // list, hence "64, 60".
  EXPECT_EQ(eval("ZOLKGLUE.GetImageSize('a.png'), ZOLKGLUE.GetFPS()"), "64, 60");
  EXPECT_EQ(engine().run(), sim::RunEnd::Idle);
  EXPECT_EQ(engine().exit_code(), 0);
  // The network makers answer "not supported" and count as unsupported.
  EXPECT_EQ(eval("select(3, ZOLKGLUE.CreateConnector('c', 1, 'host', 80))"), "not supported in the stand-in");
  // A run that ended idle can be started again, unlike a strict stop. This second run ends because
  // CreateConnector was called in between.
  EXPECT_EQ(engine().run(), sim::RunEnd::StrictUnsupported);
}

TEST_F(SimOptions, WithoutReuseIDsADeadSlotIsNeverIssuedAgain) {
  ok("A = ZOLKGLUE.CreateLogicObject('a', '', 0) ZOLKGLUE.SendMessage(0, 0, A, 1, ZOLK.MSG_DELETE, '')");
  engine().advance(0);
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('b', '', 0)"), "2, 1");
}

// A, B and C take slots 1, 2 and 3. C is deleted before A, yet slot 1 is issued first, so the
// lowest dead slot wins and not the one freed earliest. Slot 3 held a graphic object and now takes
// a logic one, so kinds do not matter. With 2 still alive, the next object gets the fresh slot 4.
TEST_F(SimOptions, ReuseIDsIssuesTheLowestDeadSlotWithTheNextSecondNumber) {
  options_.reuse_ids = true;
  ok(R"(A = ZOLKGLUE.CreateLogicObject('a', '', 0)
        B = ZOLKGLUE.CreateLogicObject('b', '', 0)
        C = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65562, {})
        ZOLKGLUE.SendMessage(0, 0, C, 1, ZOLK.MSG_DELETE, '')
        ZOLKGLUE.SendMessage(0, 0, A, 1, ZOLK.MSG_DELETE, ''))");
  engine().advance(0);
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('a2', '', 0)"), "1, 2");
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('c2', '', 0)"), "3, 2");
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('d', '', 0)"), "4, 1");
  // A second deletion in the same slot raises the number again, from 2 to 3, so no base ID of this
  // slot comes up twice.
  ok("ZOLKGLUE.SendMessage(0, 0, 1, 2, ZOLK.MSG_DELETE, '')");
  engine().advance(0);
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('a3', '', 0)"), "1, 3");
  EXPECT_EQ(eval("ZOLKGLUE.FindObject('a3')"), "1, 3");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.FindObject('a')), select('#', ZOLKGLUE.FindObject('a2'))"), "0, 0");
  // Calls on the old base IDs are calls on deleted objects.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetInstanceName(1, 1)), ZOLKGLUE.GetInstanceName(1, 3)"), "0, a3");
  // front() picks the call on 1, 1, which was made before the one on 1, 3.
  EXPECT_NE(trace_with("\"glue\":\"GetInstanceName\"").front().find("\"status\":\"dead\""), std::string::npos);
  // Slot 3 is occupied again, by 'c2', but the old ID 3, 1 is still dead: both numbers must match.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetGraphicFOID(3, 1))"), "0");
  EXPECT_NE(engine().trace().back().find("\"status\":\"dead\""), std::string::npos);
  ok("ZOLKGLUE.SendMessage(0, 0, 1, 1, 77, '')");
  EXPECT_NE(engine().trace().back().find("\"status\":\"dead\""), std::string::npos);
  // A message still queued for the old object dies with it, whatever
  // reuses its slot.
  plain_entries();
  ok(R"(ZOLKGLUE.SendMessage(0, 0, 4, 1, 77, '', 10)
        ZOLKGLUE.SendMessage(0, 0, 4, 1, ZOLK.MSG_DELETE, ''))");
  engine().advance(0);
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('d2', '', 0)"), "4, 2");
  ok("ZOLKGLUE.RegisterMessage2(4, 2, 77, 4, 2, 'M', false)");
  // The message 77 falls due at 10 ms for 4, 1, while the slot now belongs to 4, 2, which even has
  // a handler for 77. It is traced as dead with its original target, [4,1,77], and the new object
  // hears nothing.
  engine().advance(10);
  EXPECT_TRUE(calls().empty());
  EXPECT_NE(trace_with("\"event\":\"dead\"").back().find("\"args\":[4,1,77]"), std::string::npos);
}

TEST_F(SimOptions, ReuseIDsTheRegistryFindsTheNewInstanceAndTheOldOneStaysDeleted) {
  options_.reuse_ids = true;
  // Stands after reuse_ids is set because the check itself reaches the engine.
  NEEDS("CreateObject", "CallDestructor", "GetInstance", "NewInstance");
  write_file("counter.lua", kCounterClass);
  write_file("main.lua", R"lua(LOG = {}
    OLD = ZOLK.CreateObject("counter.lua", "first", { start = 1 })
    ZOLKGLUE.SendMessage(0, 0, OLD._baseID[1], OLD._baseID[2], ZOLK.MSG_DELETE, ""))lua");
  engine().load_main("main.lua");
  // main.lua only queued the deletion of OLD; this step runs its destructor and frees slot 2
  // before NEW is made.
  engine().advance(0);
  ok(R"(NEW = ZOLK.CreateObject("counter.lua", "second", { start = 2 }))");
  EXPECT_EQ(log_lines(), "constructed with 1 | destroyed at 1 | constructed with 2");
  EXPECT_EQ(eval("OLD._baseID[1], OLD._baseID[2], NEW._baseID[1], NEW._baseID[2]"), "2, 1, 2, 2");
  EXPECT_EQ(eval("ZOLK.GetInstance(2, 2, true) == NEW, ZOLK.GetInstance(NEW._baseID) == NEW"), "true, true");
  // The old base ID finds nothing although slot 2 is in use, and the old table carries a mark that
  // it was deleted.
  EXPECT_EQ(eval("ZOLK.GetInstance(2, 1, true), OLD.__ZOLK_DELETED__"), "nil, true");
  // An instance that was properly destroyed is not kept in DELETEDMAP. The "or {}" covers a slot
  // that has no entry there at all.
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.INSTANCEMAP[2] == NEW, (ZOLK_DYNAMIC_DATA.DELETEDMAP[2] or {})[1]"), "true, nil");

  // An instance still registered when its slot is issued again (the engine
  // never destroyed it) is superseded: it moves to the deleted map and stays
  // reachable by its full base ID.
  ok(R"(S1, S2 = ZOLKGLUE.CreateLogicObject('stale', '', 0)
        STALE = ZOLK.NewInstance("counter", S1, S2)
        ZOLK_DYNAMIC_DATA.INSTANCEMAP[S1] = nil  -- hidden from the engine: no destructor
        ZOLKGLUE.SendMessage(0, 0, S1, S2, ZOLK.MSG_DELETE, ''))");
  // Fatal on purpose: the lines below name slot 3 directly and would mean nothing with another
  // number.
  ASSERT_EQ(eval("S1, S2"), "3, 1");
  engine().advance(0);
  // The engine has deleted the object by now, so putting STALE back leaves the registry with an
  // instance for a dead slot. Creating the third counter then reuses slot 3 as 3, 2 and has to
  // move STALE out of the way.
  ok("ZOLK_DYNAMIC_DATA.INSTANCEMAP[3] = STALE");
  ok(R"(THIRD = ZOLK.CreateObject("counter.lua", "third", { start = 3 }))");
  EXPECT_EQ(eval("THIRD._baseID[1], THIRD._baseID[2], ZOLK.GetInstance(3, 2, true) == THIRD"), "3, 2, true");
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.DELETEDMAP[3][1] == STALE, ZOLK.GetInstance(3, 1, true) == STALE"), "true, true");
}

TEST_F(SimOptions, AsyncLoadCreatesTheInstanceInALaterEventAndCallsTheCallbackBack) {
  options_.async_load = true;
  NEEDS("CreateObject", "CallConstructor", "NewInstance", "GetInstance", "FindInstanceByName");
  write_file("counter.lua", kCounterClass);
  write_file("main.lua", R"lua(LOG = {} MODE_DEBUG = true
    R = ZOLK.CreateObject("counter.lua", "counter", { start = 3 }, function(i)
      LOG[#LOG + 1] = "callback " .. i.count .. " at " .. ZOLKGLUE.GetCurrentTime()
      CB = i
    end)
    LOG[#LOG + 1] = "created " .. tostring(R))lua");
  // Moving the clock off zero first lets the callback's "at 250" show that the load ran at the
  // current time.
  engine().advance(250);  // the main script itself loads at once
  EXPECT_TRUE(engine().load_main("main.lua"));
  EXPECT_EQ(log_lines(), "created nil");
  EXPECT_EQ(log(), Lines{"[log][Thu Jan  1 00:00:00 2026] ZOLK.CreateObject - create this after loading script[counter.lua]"});
  // The object already has its slot, 2, but no instance until the load event runs; that is why
  // CreateObject returned nil to the script.
  EXPECT_EQ(eval("ZOLK.GetInstance(2, 1, true)"), "nil");
  EXPECT_TRUE(trace_with("\"call\":\"NewInstance\"").empty());
  // The one event waiting is the script load. advance(0) is enough to run it, as it is due at the
  // same instant.
  EXPECT_EQ(engine().pending(), 1u);
  engine().advance(0);
  EXPECT_EQ(log_lines(), "created nil | constructed with 3 | callback 3 at 250");
  EXPECT_EQ(eval("CB == ZOLK.FindInstanceByName('counter'), CB._class._className, ZOLK.GetInstance(CB._baseID) == CB"),
            "true, counter, true");
}

TEST_F(SimOptions, AsyncLoadRunsTheLoadStepsInOrderInOneEvent) {
  options_.async_load = true;
  NEEDS("CreateObject", "CallConstructor", "NewInstance");
  write_file("counter.lua", kCounterClass);
  write_file("main.lua", "LOG = {} ZOLK.CreateObject('counter.lua', 'counter')");
  engine().load_main("main.lua");
  // Loading main.lua leaves trace lines of its own, so the scan begins after them and sees just
  // the deferred event.
  std::size_t before = engine().trace().size();
  engine().advance(0);
  Lines order;
  for (std::size_t i = before; i < engine().trace().size(); ++i) {
    const std::string& line = engine().trace()[i];
    // Matches are added in the order of the trace, so the list shows the sequence of the steps and
    // a repeated step would appear twice.
    for (const char* call : {"PushPath", "RunScript", "NewInstance", "CallConstructor", "PopPath"})
      if (line.find(std::string("\"call\":\"") + call + "\"") != std::string::npos) order.push_back(call);
  }
  EXPECT_EQ(order, (Lines{"PushPath", "RunScript", "NewInstance", "CallConstructor", "PopPath"}));
  EXPECT_EQ(log_lines(), "constructed with 0");
}

TEST_F(SimOptions, AsyncLoadDropsTheLoadOfAnObjectDeletedBeforeIt) {
  options_.async_load = true;
  plain_entries();
  write_file("thing.lua", "RAN = true");
  ok(R"(A = ZOLKGLUE.CreateLogicObject('a', '', 0)
        ZOLKGLUE.SetProperty(A, 1, ZOLK.FOID_SCRIPTLOADER, { "CScriptLoader", CScriptLoader = { "1", "thing.lua" } }, true)
        ZOLKGLUE.SendMessage(0, 0, A, 1, ZOLK.MSG_DELETE, '')
        ZOLKGLUE.SetProperty(A, 1, ZOLK.FOID_SCRIPTLOADER, { "CScriptLoader", CScriptLoader = { "1", "nowhere.lua" } }, true))");
  // The file is read during the SetProperty call even though running it is put off, so a missing
  // script is reported at once. A is still alive then, since its deletion is only queued.
  EXPECT_EQ(log(), Lines{"[SIM] cannot read the script nowhere.lua"});  // read before the call returns
  EXPECT_TRUE(calls().empty());
  engine().advance(0);
  // The first load ran (due before the deletion), then the object went.
  EXPECT_EQ(calls(), (Lines{"PushPath thing.lua thing", "NewInstance nil 1 1", "CallConstructor 1 1", "PopPath"}));
  EXPECT_EQ(eval("RAN"), "true");
  ok(R"(B = ZOLKGLUE.CreateLogicObject('b', '', 0)
        ZOLKGLUE.SendMessage(0, 0, B, 1, ZOLK.MSG_DELETE, '')
        ZOLKGLUE.SetProperty(B, 1, ZOLK.FOID_SCRIPTLOADER, { "CScriptLoader", CScriptLoader = { "1", "thing.lua" } }, true))");
  // Here the deletion was queued before the load, so the load finds its object dead. It is dropped
  // with a trace of the target and the script, and thing.lua does not run for B.
  engine().advance(0);
  EXPECT_TRUE(calls().empty());
  EXPECT_NE(trace_with("\"event\":\"dead\"").back().find("\"args\":[2,1,\"thing.lua\"]"), std::string::npos);
}

TEST_F(SimOptions, SystemAnswersFollowTheOptions) {
  options_.os = "ios";
  options_.fps = 30;
  // The epoch moves os.date as well, so the script sees one consistent clock.
  options_.epoch_ms = 1893456000000;  // 2030-01-01T00:00:00Z
  EXPECT_EQ(eval("ZOLKGLUE.GetSystemInfo() == ZOLK.OS_IOS, ZOLKGLUE.GetFPS(), os.date('!%Y-%m-%d %H:%M:%S')"),
            "true, 30, 2030-01-01 00:00:00");
  engine_.reset();
  // A value that is a number is answered as given, whereas "ios" and "windows" map to the
  // framework's constants. The answer for argument 1 does not follow this option.
  options_.os = "7.5";
  EXPECT_EQ(eval("ZOLKGLUE.GetSystemInfo(), ZOLKGLUE.GetSystemInfo(1)"), "7.5, zolk-sim");
  engine_.reset();
  options_.os = "windows";
  EXPECT_EQ(eval("ZOLKGLUE.GetSystemInfo() == ZOLK.OS_WINDOWS"), "true");
}

TEST_F(SimOptions, MaxTimeEndsARunThatNeverIdles) {
  // The loop timer always has a next tick pending, so the run cannot go idle. Ticks at 100, 200,
  // 300 and 400 give four calls; the clock then stops at 450, the limit, and not at the last tick.
  // Ending this way still counts as success.
  options_.max_time_ms = 450;
  plain_entries();
  ok("A = ZOLKGLUE.CreateLogicObject('a', '', 0) ZOLKGLUE.SetLoopTimer(A, 1, 't', 100, 'T') HANDLERS.T = function() return 1 end");
  EXPECT_EQ(engine().run(), sim::RunEnd::MaxTime);
  EXPECT_EQ(engine().now(), 450);
  EXPECT_EQ(calls().size(), 4u);
  EXPECT_EQ(engine().exit_code(), 0);
}

}  // namespace
}  // namespace zolk::test
