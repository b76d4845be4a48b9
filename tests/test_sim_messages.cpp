// Messages on the stand-in: registration per (sender, message), delivery
// through CallHandler in the event loop with the sender rule, numeric and
// text IDs apart, and the order (due time, posting order).
#include "sim_fixture.h"

namespace zolk::test {
namespace {

// SetUp gives every test three logic objects whose IDs show up in the expected texts: sender (1,
// 1), receiver (2, 1) and other (3, 1). Tests register handlers, post messages and then advance
// the engine, since handlers run only from its loop. Each call is recorded as "CallHandler", the
// method, the receiver's ID, the sender's ID and the data. calls() returns only what was recorded
// since it was last read, so one test can check several rounds.
class SimMessages : public Sim {
 protected:
  // The entries are set up before any test posts a message. Scripts can then give a method a body
  // by storing a function under its name in HANDLERS.
  void SetUp() override {
    Sim::SetUp();
    plain_entries();
    ok(R"(
      S1, S2 = ZOLKGLUE.CreateLogicObject("sender", "", 0)
      R1, R2 = ZOLKGLUE.CreateLogicObject("receiver", "", 0)
      Q1, Q2 = ZOLKGLUE.CreateLogicObject("other", "", 0)
    )");
  }
};

TEST_F(SimMessages, DeliversToRegisteredHandlersInTheLoopWithTheSenderRule) {
  ok(R"(
    ZOLKGLUE.RegisterMessage2(S1, S2, 7, R1, R2, "OnSeven", true)
    ZOLKGLUE.RegisterMessage2(S1, S2, 7, Q1, Q2, "OnSevenToo", false)
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 7, "data")
  )");
  EXPECT_TRUE(calls().empty());  // posting delivers nothing by itself
  engine().advance(0);
  // Registered with true, OnSeven is told the sender 1 1; with false, OnSevenToo gets 0 0.
  // Handlers run in the order of registration.
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler OnSeven 2 1 1 1 data",
                                               "CallHandler OnSevenToo 3 1 0 0 data"}));
}

TEST_F(SimMessages, NumericAndTextIDsNeverMatch) {
  ok(R"(
    ZOLKGLUE.RegisterMessage2(S1, S2, 5, R1, R2, "OnNumber", false)
    ZOLKGLUE.RegisterStringMessage2(S1, S2, "5", R1, R2, "OnText", false)
    ZOLKGLUE.SendStringMessage(0, 0, S1, S2, "5", "t")
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 5, "n")
  )");
  engine().advance(0);
  // Each message reaches exactly one handler although 5 and "5" look alike. The text message comes
  // first because it was posted first.
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler OnText 2 1 0 0 t", "CallHandler OnNumber 2 1 0 0 n"}));
}

TEST_F(SimMessages, RegisteringAgainReplacesTheMethodInPlaceAndUnregisterRemoves) {
  ok(R"(
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, R1, R2, "First", false)
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, Q1, Q2, "Second", false)
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, R1, R2, "Renamed", false)
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "")
  )");
  engine().advance(0);
  // The third registration has the same sender, message and receiver as the first, so it changes
  // the method name but keeps the first place in the order.
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler Renamed 2 1 0 0 ", "CallHandler Second 3 1 0 0 "}));
  // Unregistering names the receiver but no method, and leaves the other receiver's handler in
  // place.
  ok("ZOLKGLUE.UnregisterMessage(S1, S2, 77, R1, R2) ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, 'x')");
  engine().advance(0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler Second 3 1 0 0 x"}));
}

TEST_F(SimMessages, RunsByDueTimeThenPostingOrder) {
  ok(R"(
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, R1, R2, "On", false)
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "late", 20)
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "first", 0)
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "early", 10)
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "second", -5)
    HANDLERS.On = function(a, b, f1, f2, d)
      if d == "first" then ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "posted while running", 0) end
    end
  )");
  engine().advance(15);
  // A delay of -5 counts as 0: otherwise "second" would overtake "first". The message posted by
  // the handler is also due at 0, so it still runs in this advance, after "second" and before
  // "early" at 10.
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler On 2 1 0 0 first", "CallHandler On 2 1 0 0 second",
                                               "CallHandler On 2 1 0 0 posted while running",
                                               "CallHandler On 2 1 0 0 early"}));
  // The clock goes to the full 15 even though the last message was due at 10; "late" at 20 waits
  // for the next step, which ends at 25.
  EXPECT_EQ(engine().now(), 15);
  engine().advance(10);
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler On 2 1 0 0 late"}));
}

TEST_F(SimMessages, AHandlerChangingTheRegistrationsAffectsTheRestOfTheDelivery) {
  ok(R"(
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, R1, R2, "Drop", false)
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, Q1, Q2, "Dropped", false)
    HANDLERS.Drop = function() ZOLKGLUE.UnregisterMessage(S1, S2, 77, Q1, Q2) end
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "")
  )");
  engine().advance(0);
  // The recipients are not fixed when delivery starts: the first handler removes the second, which
  // is then not called.
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler Drop 2 1 0 0 "}));
}

TEST_F(SimMessages, NotifyAllChildsPostsToEveryDescendantDepthFirst) {
  ok(R"(
    C1, C2 = ZOLKGLUE.CreateLogicObject("c", "", 0)
    G1, G2 = ZOLKGLUE.CreateGraphicObject("", "", 0, 0, 65555, {})
    ZOLKGLUE.AddLogicChild(S1, S2, R1, R2)
    ZOLKGLUE.AddLogicChild(R1, R2, C1, C2)
    ZOLKGLUE.AddLogicChild(S1, S2, Q1, Q2)
    ZOLKGLUE.SetGraphicObject(R1, R2, G1, G2)
    for _, id in ipairs({{R1, R2}, {C1, C2}, {Q1, Q2}, {G1, G2}}) do
      ZOLKGLUE.RegisterMessage2(id[1], id[2], 9, id[1], id[2], "OnNine", true)
    end
    ZOLKGLUE.NotifyAllChilds(S1, S2, 9, "all")
  )");
  engine().advance(0);
  // C is (4, 1) and the graphic (5, 1). The whole branch of R comes before Q, and within it the
  // logic child C comes before R's graphic. Every object is registered on itself with true, so its
  // own ID appears as the sender too.
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler OnNine 2 1 2 1 all", "CallHandler OnNine 4 1 4 1 all",
                                               "CallHandler OnNine 5 1 5 1 all", "CallHandler OnNine 3 1 3 1 all"}));
}

TEST_F(SimMessages, AnUndeliveredMessageIsTraced) {
  ok("ZOLKGLUE.SendMessage(0, 0, S1, S2, 3, 'nobody')");
  engine().advance(0);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(trace_with("undelivered").size(), 1u);
  // The trace holds the target's ID, the message and the data; the sender, 0 0 here, is not among
  // the arguments.
  EXPECT_NE(trace_with("undelivered")[0].find("\"args\":[1,1,3,\"nobody\"]"), std::string::npos);
}

TEST_F(SimMessages, BadArgumentsFailQuietlyAndAreTraced) {
  struct Case {
    const char* code;
    const char* status;
  } cases[] = {
      {"ZOLKGLUE.SendMessage(0, 0, 99, 1, 1, '')", "error"},
      {"ZOLKGLUE.SendMessage(0, 0, S1, S2, 'text', '')", "error"},
      {"ZOLKGLUE.SendStringMessage(0, 0, S1, S2, 5, '')", "error"},
      {"ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, {})", "error"},
      {"ZOLKGLUE.SendMessage()", "error"},
      {"ZOLKGLUE.RegisterMessage2(S1, S2, 77, R1, R2, nil, false)", "error"},
      {"ZOLKGLUE.RegisterMessage2(S1, S2, 77, 0, 0, 'm', false)", "error"},
      {"ZOLKGLUE.RegisterMessage2('a', {}, 1, R1, R2, 'm')", "error"},
      {"ZOLKGLUE.UnregisterMessage(S1, S2, 0/0, R1, R2)", "error"},
  };
  for (const Case& c : cases) {
    // Zero results means the call neither raised nor returned a nil.
    EXPECT_EQ(eval("select('#', " + std::string(c.code) + ")"), "0") << c.code;
    // The call just made must be the newest trace entry, so this has to be read before anything
    // else runs.
    std::string last = engine().trace().back();
    EXPECT_NE(last.find(std::string("\"status\":\"") + c.status + "\""), std::string::npos) << c.code << "\n" << last;
  }
  // Running the loop shows that none of the rejected calls left a message or a delivery behind.
  engine().advance(0);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SimMessages, AHandlerErrorIsLoggedWithItsTracebackAndTheLoopGoesOn) {
  ok(R"(
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, R1, R2, "Boom", false)
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, Q1, Q2, "After", false)
    HANDLERS.Boom = function() error("kaput") end
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "")
  )");
  engine().advance(0);
  // Boom is recorded before it raises, and After still gets its turn in the same delivery.
  EXPECT_EQ(calls().size(), 2u);
  auto lines = log();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("[SIM] error in CallHandler(Boom): test:", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("kaput\nstack traceback:"), std::string::npos) << lines[0];
  EXPECT_EQ(engine().handler_errors(), 1u);
  // Without strict the error is counted but does not change the exit code.
  EXPECT_EQ(engine().exit_code(), 0);
}

TEST_F(SimMessages, UnderStrictAHandlerErrorEndsTheRun) {
  // Strict needs a new engine, and the entries and objects made in SetUp are lost with the old
  // one, so both are created again.
  engine_.reset();
  options_.strict = true;
  plain_entries();
  ok(R"(
    S1, S2 = ZOLKGLUE.CreateLogicObject("s", "", 0)
    ZOLKGLUE.RegisterMessage2(S1, S2, 77, S1, S2, "Boom", false)
    HANDLERS.Boom = function() error("kaput") end
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "")
    ZOLKGLUE.SendMessage(0, 0, S1, S2, 77, "", 5)
  )");
  EXPECT_EQ(engine().run(), sim::RunEnd::Strict);
  EXPECT_EQ(engine().exit_code(), 1);
  // The second message, due at 5, would raise a second error; a count of 1 shows that the run
  // ended before reaching it.
  EXPECT_EQ(engine().handler_errors(), 1u);
}

}  // namespace
}  // namespace zolk::test
