/*
 * Checks how a named handler is found and called on an instance, and how instances are constructed
 * and destroyed. GetMethod resolves a dotted name to a function and its instance, and CallHandler
 * uses it and shapes the sender argument by the class's version. For the life cycle, NewInstance
 * registers the data, PushInitData may file a record under the same id, and CallConstructor takes
 * that record, puts a view in the data's place and runs the chain. CallDestructor runs the
 * destructors and deletes the instance. The tests pass results between Lua chunks through globals
 * such as seen and order.
 */
#include "fixture.h"
#include "recording_glue.h"

namespace zolk::test {
namespace {

using Dispatch = State;
using DispatchWithGlue = RecordingGlue;
using Lines = std::vector<std::string>;

// A version-1 class and a version-2 class, each with one registered,
// constructed instance: (5, 1) and (6, 1).
const char kHandlers[] = R"(
  V1 = ZOLK.StartClassDefinition("V1", "ZOLK.Logic")
  function V1:OnMsg(a, b, c) seen = {self, a, b, c} return 1, "more" end
  V1.group = { Deep = function(self, a, b, c) seen = {"deep", self, a, b, c} return 2 end, notfn = 5 }
  ZOLK.FinishClassDefinition("V1")
  V2 = ZOLK.OpenClassDefinition("V2", "ZOLK.Logic")
  function V2:OnMsg(sender, data) seen = {self, sender, data} return 3 end
  ZOLK.CloseClassDefinition("V2")
  ZOLK.NewInstance("V1", 5, 1) ZOLK.CallConstructor(5, 1)
  ZOLK.NewInstance("V2", 6, 1) ZOLK.CallConstructor(6, 1)
  i5 = ZOLK.GetInstance(5, 1) i6 = ZOLK.GetInstance(6, 1)
)";

TEST_F(Dispatch, GetMethodFindsClassMembersByDottedName) {
  ok(kHandlers);
  // GetMethod returns two values, the function and the instance it belongs to, so a caller needs
  // no second lookup.
  EXPECT_EQ(eval("ZOLK.GetMethod('OnMsg', 5, 1) == V1.OnMsg, select(2, ZOLK.GetMethod('OnMsg', 5, 1)) == i5"),
            "true, true");
  // Empty pieces between, before or after dots are skipped, so all four names mean group, then
  // Deep.
  const char* const names[] = {"group.Deep", "group..Deep", ".group.Deep.", "..group...Deep"};
  for (const char* n : names)
    EXPECT_EQ(eval(std::string("ZOLK.GetMethod('") + n + "', 5, 1) == V1.group.Deep"), "true") << n;
  EXPECT_EQ(log(), Lines{});
}

TEST_F(Dispatch, GetMethodWalksTheInstanceWhenTheClassLacksTheFirstPiece) {
  ok(kHandlers);
  // V1 has neither handlers nor plain, so the search moves on to what the instance itself holds.
  ok("own = function() end; i5.handlers = { click = own }; i5.plain = own");
  EXPECT_EQ(eval("ZOLK.GetMethod('handlers.click', 5, 1) == own, ZOLK.GetMethod('plain', 5, 1) == own"),
            "true, true");
  // The framework class counts in the instance walk: Logic's members.
  ok("ZOLK.Logic.FrameworkOnly = function() end");
  EXPECT_EQ(eval("ZOLK.GetMethod('FrameworkOnly', 5, 1) == ZOLK.Logic.FrameworkOnly"), "true");
}

TEST_F(Dispatch, GetMethodLogsMissingInstancesAndNonFunctions) {
  ok(kHandlers);
  struct Case {
    const char* call;
    const char* line;
  };
  // The ids are printed as they were given. Walking through the number 5 in group.notfn.x ends as
  // not found and does not raise, and a name made only of dots, or an empty one, leaves no piece
  // to look up.
  const Case cases[] = {
      {"ZOLK.GetMethod('OnMsg', 9, 1)", "[log] ZOLK.GetMethod - 9,1 doesn't exist. It calls OnMsg"},
      {"ZOLK.GetMethod('OnMsg', '9', 1.5)", "[log] ZOLK.GetMethod - 9,1.5 doesn't exist. It calls OnMsg"},
      {"ZOLK.GetMethod(nil, nil, nil)", "[log] ZOLK.GetMethod - nil,nil doesn't exist. It calls nil"},
      {"ZOLK.GetMethod('Nope', 5, 1)", "[log] ZOLK.GetMethod - 5,1.Nope doesn't exist or isn't a function."},
      {"ZOLK.GetMethod('group.notfn', 5, 1)",
       "[log] ZOLK.GetMethod - 5,1.group.notfn doesn't exist or isn't a function."},
      {"ZOLK.GetMethod('group.notfn.x', 5, 1)",
       "[log] ZOLK.GetMethod - 5,1.group.notfn.x doesn't exist or isn't a function."},
      {"ZOLK.GetMethod('group', 5, 1)", "[log] ZOLK.GetMethod - 5,1.group doesn't exist or isn't a function."},
      {"ZOLK.GetMethod('...', 5, 1)", "[log] ZOLK.GetMethod - 5,1.... doesn't exist or isn't a function."},
      {"ZOLK.GetMethod('', 5, 1)", "[log] ZOLK.GetMethod - 5,1. doesn't exist or isn't a function."},
      {"ZOLK.GetMethod(42, 5, 1)", "[log] ZOLK.GetMethod - 5,1.42 doesn't exist or isn't a function."},
      {"ZOLK.GetMethod({}, 5, 1)", "[log] ZOLK.GetMethod - 5,1.table: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("select('#', ") + c.call + ")"), "0") << c.call;
    Lines got = log();
    // An ASSERT, because got[0] below needs a line to exist.
    ASSERT_EQ(got.size(), 1u) << c.call;
    // Only as much as the expected text is compared, since the table used as a name prints an
    // address that changes from run to run.
    EXPECT_EQ(got[0].substr(0, std::string(c.line).size()), c.line) << c.call;
  }
}

TEST_F(Dispatch, ClasslessInstanceFindsMethodsThroughItsView) {
  ok("d = ZOLK.NewInstance(nil, 7, 1); f = function() end; d.Handler = f");
  EXPECT_EQ(eval("ZOLK.GetMethod('Handler', 7, 1) == f"), "true");
}

// The handler gets self, both sender numbers and then the data, and all its results are passed
// back.
TEST_F(Dispatch, VersionOneHandlersGetTheSenderNumbers) {
  ok(kHandlers);
  EXPECT_EQ(eval("ZOLK.CallHandler('OnMsg', 5, 1, 6, 1, 'data')"), "1, more");
  EXPECT_EQ(eval("seen[1] == i5, seen[2], seen[3], seen[4]"), "true, 6, 1, data");
  EXPECT_EQ(eval("ZOLK.CallHandler('group.Deep', 5, 1, 0, 0)"), "2");
  // Sender 0, 0 is handed over as plain numbers here, and the data that was not given arrives as
  // nil.
  EXPECT_EQ(eval("seen[1], seen[2] == i5, seen[3], seen[4], seen[5]"), "deep, true, 0, 0, nil");
}

TEST_F(Dispatch, VersionTwoHandlersGetTheSenderInstance) {
  ok(kHandlers);
  // The pair 5, 1 becomes the registered instance i5, so the data moves up to the second argument
  // after self.
  EXPECT_EQ(eval("ZOLK.CallHandler('OnMsg', 6, 1, 5, 1, 'data')"), "3");
  EXPECT_EQ(eval("seen[1] == i6, seen[2] == i5, seen[3]"), "true, true, data");
  // No sender: a bare record.
  ok("ZOLK.CallHandler('OnMsg', 6, 1, 0, 0, 'x')");
  // next() finding no key after '_baseID' shows the record holds nothing beyond the id, and having
  // no metatable it has no class behaviour.
  EXPECT_EQ(eval("getmetatable(seen[2]), seen[2]._baseID[1], seen[2]._baseID[2], next(seen[2], '_baseID')"),
            "nil, 0, 0, nil");
  // An unknown sender without engine: a bare record of its numbers.
  ok("ZOLK.CallHandler('OnMsg', 6, 1, 42, 7, 'x')");
  EXPECT_EQ(eval("seen[2]._baseID[1], seen[2]._baseID[2]"), "42, 7");
}

// V3 is opened with StartClassDefinition, as the version-1 class is, yet its handler gets a sender
// instance. The version is inherited from V2, so a subclass follows the calling convention of its
// superclass.
TEST_F(Dispatch, VersionIsReadThroughTheClassChain) {
  ok(kHandlers);
  ok("V3 = ZOLK.StartClassDefinition('V3', 'V2'); ZOLK.FinishClassDefinition('V3')");
  ok("ZOLK.NewInstance('V3', 8, 1); ZOLK.CallConstructor(8, 1)");
  ok("ZOLK.CallHandler('OnMsg', 8, 1, 5, 1, 'v3')");
  EXPECT_EQ(eval("seen[2] == i5, seen[3]"), "true, v3");
}

TEST_F(Dispatch, MissingHandlerAnswersNotFound) {
  ok(kHandlers);
  // 10001 is the answer for a handler that was not found, and a missing instance gives the same
  // number. Only the first log line, from GetMethod, tells the two cases apart.
  EXPECT_EQ(eval("ZOLK.CallHandler('Nope', 5, 1, 0, 0, '')"), "10001");
  EXPECT_EQ(log(), (Lines{"[log] ZOLK.GetMethod - 5,1.Nope doesn't exist or isn't a function.",
                          "[log] ZOLK.CallHandler - can not find the function."}));
  EXPECT_EQ(eval("ZOLK.CallHandler('OnMsg', 99, 1, 0, 0, '')"), "10001");
  EXPECT_EQ(log(), (Lines{"[log] ZOLK.GetMethod - 99,1 doesn't exist. It calls OnMsg",
                          "[log] ZOLK.CallHandler - can not find the function."}));
}

// CallHandler does not catch errors: the message arrives unchanged, and the instance stays
// registered.
TEST_F(Dispatch, HandlerErrorsReachTheCaller) {
  ok(kHandlers);
  ok("function V1.group.Fail() error('handler failed', 0) end");
  EXPECT_EQ(run("ZOLK.CallHandler('group.Fail', 5, 1, 0, 0)"), "handler failed");
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 1) == i5"), "true");
}

TEST_F(Dispatch, CallHandlerSurvivesHostileInput) {
  ok(kHandlers);
  // NaN cannot be a table key in Lua, infinities and tables match no id, and a table with
  // __tostring is not accepted as a name. All end in the ordinary not-found answer.
  const char* const args[] = {
      "nil",
      "'OnMsg', 0/0, 1",
      "'OnMsg', math.huge, -math.huge",
      "'OnMsg', {}, 1",
      "setmetatable({}, {__tostring = function() return 'name' end}), 5, 1",
      "'.', 5, 1",
      "'OnMsg', 'five', 1",
  };
  for (const char* a : args) EXPECT_EQ(eval(std::string("ZOLK.CallHandler(") + a + ")"), "10001") << a;
  // Junk a script put into the maps is no instance.
  ok("ZOLK_DYNAMIC_DATA.INSTANCEMAP[11] = 7; ZOLK_DYNAMIC_DATA.DELETEDMAP[12] = {[1] = 'junk'}");
  // Slot 11 holds a number where a map is expected, slot 12 a text where an instance is expected,
  // so both levels of the lookup are covered.
  EXPECT_EQ(eval("ZOLK.CallHandler('OnMsg', 11, 1), ZOLK.CallHandler('OnMsg', 12, 1)"), "10001, 10001");
}

TEST_F(DispatchWithGlue, VersionTwoSenderComesFromTheGraphicLookup) {
  ok(kHandlers);
  // The sender 20, 1 is not registered, so its FOID decides the view the handler gets; 65565
  // stands for a Button.
  ok("REC:answer('GetGraphicFOID', 65565)");
  ok("ZOLK.CallHandler('OnMsg', 6, 1, 20, 1, 'click')");
  EXPECT_EQ(eval("seen[2]._frameworkClass == ZOLK.Button, seen[2]._baseID[1]"), "true, 20");
  EXPECT_EQ(calls(), Lines{"GetGraphicFOID(20, 1)"});
}

// Constructor chains: C without a constructor under B with one under A with
// one; each runs once, root first.
const char kChain[] = R"(
  order = {}
  A = ZOLK.StartClassDefinition("A", "ZOLK.Logic")
  function A:_Constructor(d) order[#order + 1] = "A:" .. tostring(d) end
  function A:_Destructor() order[#order + 1] = "~A" end
  ZOLK.FinishClassDefinition("A")
  B = ZOLK.StartClassDefinition("B", "A")
  function B:_Constructor(d) order[#order + 1] = "B:" .. tostring(d) end
  function B:_Destructor() order[#order + 1] = "~B" end
  ZOLK.FinishClassDefinition("B")
  C = ZOLK.StartClassDefinition("C", "B")
  function C:_Initializer(d) order[#order + 1] = "init:" .. tostring(d) end
  ZOLK.FinishClassDefinition("C")
)";

TEST_F(Dispatch, ConstructorsRunRootFirstEachOnceThenTheInitializer) {
  ok(kChain);
  // The record is filed under the same id before CallConstructor, which is the call that collects
  // it. Its 0 selects the Logic view, and 'hi' goes to both constructors and the initializer.
  ok("ZOLK.NewInstance('C', 5, 1); ZOLK_DYNAMIC_DATA.PushInitData({5, 1}, 0, 'hi'); ZOLK.CallConstructor(5, 1)");
  // C inherits B's constructor, so the walk meets it at C and again at B; it still appears once.
  EXPECT_EQ(eval("table.concat(order, ' ')"), "A:hi B:hi init:hi");
  EXPECT_EQ(log(), Lines{});
}

TEST_F(Dispatch, ConstructionWithoutRecordUsesLogicAndNoData) {
  ok(kChain);
  ok("d = ZOLK.NewInstance('C', 5, 1); ZOLK.CallConstructor(5, 1); v = ZOLK.GetInstance(5, 1)");
  EXPECT_EQ(eval("table.concat(order, ' ')"), "A:nil B:nil init:nil");
  // NewInstance returns the raw data, and construction replaces the registered entry with a view
  // over it. A reference taken before CallConstructor is therefore not the registered object
  // afterwards.
  EXPECT_EQ(eval("v ~= d, v._originalData == d, v._frameworkClass == ZOLK.Logic"), "true, true, true");
}

TEST_F(Dispatch, ConstructionTakesTheRecordAndRunsTheCallback) {
  ok(kChain);
  // The 2 selects the Space view. The data is false, and the constructors see it as nil.
  ok("ZOLK.NewInstance('C', 5, 1); ZOLK_DYNAMIC_DATA.PushInitData({5, 1}, 2, false, function(v) got = v end)");
  ok("ZOLK.CallConstructor(5, 1); v = ZOLK.GetInstance(5, 1)");
  // The callback receives the finished view, the same object that GetInstance returns.
  EXPECT_EQ(eval("table.concat(order, ' '), got == v, v._frameworkClass == ZOLK.Space"),
            "A:nil B:nil init:nil, true, true");
  EXPECT_EQ(log(), Lines{"[log] ZOLK.CallConstructor - callback after creation."});
  EXPECT_EQ(eval("next(ZOLK_DYNAMIC_DATA.INITDATAMAP[5])"), "nil");  // the slot's map stays, empty
}

TEST_F(Dispatch, SharedConstructorRunsOnce) {
  ok(kChain);
  ok("D = ZOLK.StartClassDefinition('D', 'C'); D._Constructor = A._Constructor; ZOLK.FinishClassDefinition('D')");
  ok("ZOLK.NewInstance('D', 5, 1); ZOLK.CallConstructor(5, 1)");
  // D's constructor is A's: it is first seen at D, so it runs last, once.
  EXPECT_EQ(eval("table.concat(order, ' ')"), "B:nil A:nil init:nil");
}

// Without a class there are no constructors to run, but the view is still built and the callback
// still called.
TEST_F(Dispatch, ClasslessInstanceIsConstructedWithoutChain) {
  ok("ZOLK.NewInstance(nil, 5, 1); ZOLK_DYNAMIC_DATA.PushInitData({5, 1}, 0, 1, function(v) got = v end)");
  ok("ZOLK.CallConstructor(5, 1)");
  EXPECT_EQ(eval("got == ZOLK.GetInstance(5, 1), got._frameworkClass == ZOLK.Logic"), "true, true");
}

TEST_F(Dispatch, ConstructorOfMissingInstanceLogsAndKeepsTheRecord) {
  // PushInitData accepts a record for an id that has no instance yet, which is what creation by
  // script relies on.
  ok("ZOLK_DYNAMIC_DATA.PushInitData({5, 1}, 0, 'kept')");
  ok("ZOLK.CallConstructor(5, 1)");
  EXPECT_EQ(log(), Lines{"[log] ZOLK.CallConstructor - 5 1 doesn't exist."});
  // The record is taken only once the instance is found, so a call that comes too early does not
  // lose the data.
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.INITDATAMAP[5][1][2]"), "kept");
  ok("ZOLK.CallDestructor(5, 1)");
  EXPECT_EQ(log(), Lines{"[log] ZOLK.CallDestructor - 5 1 doesn't exist."});
}

TEST_F(Dispatch, RaisingConstructorLeavesTheRegistryConsistent) {
  ok(kChain);
  // B's constructor is replaced by one that raises after A's has run, which stops the chain half
  // way; the initializer and the callback must not follow.
  ok("function B:_Constructor() error('constructor failed', 0) end");
  ok("d = ZOLK.NewInstance('C', 5, 1); ZOLK_DYNAMIC_DATA.PushInitData({5, 1}, 0, 'data', function() cb = true end)");
  EXPECT_EQ(run("ZOLK.CallConstructor(5, 1)"), "constructor failed");
  EXPECT_EQ(eval("table.concat(order, ' '), cb"), "A:data, nil");
  // Registered as its view, the record taken.
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 1)._originalData == d, next(ZOLK_DYNAMIC_DATA.INITDATAMAP[5])"), "true, nil");
  ok("order = {}; ZOLK.CallDestructor(5, 1)");
  // Both destructors run although B's constructor never finished, so a destructor must cope with a
  // half-built instance.
  EXPECT_EQ(eval("table.concat(order, ' '), ZOLK.GetInstance(5, 1, true), d.__ZOLK_DELETED__"), "~B ~A, nil, true");
}

TEST_F(Dispatch, DestructorsRunMostDerivedFirstAndDelete) {
  ok(kChain);
  ok("d = ZOLK.NewInstance('C', 5, 1); ZOLK.CallConstructor(5, 1); v = ZOLK.GetInstance(5, 1); order = {}");
  // The destructor writes through self to show that the instance still works while it is being
  // destroyed, and that the value can be read from the view afterwards.
  ok("function B:_Destructor() order[#order + 1] = '~B'; self.seen = true end");
  ok("ZOLK.CallDestructor(5, 1)");
  // C has none of its own: B's runs once for C and B, then A's.
  EXPECT_EQ(eval("table.concat(order, ' '), v.seen, v.__ZOLK_DELETED__, ZOLK.GetInstance(5, 1, true)"),
            "~B ~A, true, true, nil");
  EXPECT_EQ(log(), Lines{});
}

TEST_F(Dispatch, DestructorSharedByTwoClassesRunsOnce) {
  // B has no destructor of its own and finds A's by inheritance, so without a check for repeats n
  // would be 2. No constructor was called either: destruction does not require it.
  ok("n = 0; A = ZOLK.StartClassDefinition('A'); function A:_Destructor() n = n + 1 end");
  ok("B = ZOLK.StartClassDefinition('B', 'A'); ZOLK.NewInstance('B', 5, 1); ZOLK.CallDestructor(5, 1)");
  EXPECT_EQ(eval("n"), "1");
}

// The error stops the chain, so A's destructor does not run and order stays empty. The deletion
// still happens before the error reaches the caller.
TEST_F(Dispatch, RaisingDestructorStillEndsInTheDeletion) {
  ok(kChain);
  ok("function B:_Destructor() error('destructor failed', 0) end");
  ok("d = ZOLK.NewInstance('C', 5, 1); ZOLK.CallConstructor(5, 1); order = {}");
  EXPECT_EQ(run("ZOLK.CallDestructor(5, 1)"), "destructor failed");
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 1, true), d.__ZOLK_DELETED__, #order"), "nil, true, 0");
}

TEST_F(Dispatch, CircularSuperclassChainsEnd) {
  ok("A = ZOLK.StartClassDefinition('A'); n = 0; function A:_Destructor() n = n + 1 end");
  // rawset makes A its own superclass without going through any metatable. A walk that did not
  // remember the classes or functions it had seen would never end here; n is 1 because the
  // destructor still runs once.
  ok("rawset(A, '_superClass', A); ZOLK.NewInstance('A', 5, 1); ZOLK.CallConstructor(5, 1); "
     "ZOLK.CallDestructor(5, 1)");
  EXPECT_EQ(eval("n, ZOLK.GetInstance(5, 1, true)"), "1, nil");
}

TEST_F(Dispatch, EntryPointsIgnoreBadIds) {
  const char* const args[] = {"", "nil, 1", "0/0, 0/0", "'x', 'y'", "{}, {}", "true, false"};
  for (const char* a : args) {
    // run() returns the error text, so an empty string means that nothing was raised.
    EXPECT_EQ(run(std::string("ZOLK.CallConstructor(") + a + ")"), "") << a;
    EXPECT_EQ(run(std::string("ZOLK.CallDestructor(") + a + ")"), "") << a;
    // Two lines, one from each call: a bad id is reported but never raises.
    EXPECT_EQ(log().size(), 2u) << a;
  }
}

}  // namespace
}  // namespace zolk::test
