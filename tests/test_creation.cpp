/*
 * Checks how Lua calls that create, find or load objects turn into engine calls, and what the
 * script gets back. Tests on the plain state have no glue table, so a call leaves only a [TEST]
 * line. Tests on the recording glue script the engine's answers through REC: queue() supplies one
 * answer per call in order, answer() a standing one. After the call they compare the recorded
 * engine calls, the log and the Lua result. Both calls() and log() empty what they return, so a
 * check covers just what happened since the previous one.
 */
#include "fixture.h"
#include "recording_glue.h"

namespace zolk::test {
namespace {

using CreationTestMode = State;
using Creation = RecordingGlue;
using Lines = std::vector<std::string>;

TEST_F(CreationTestMode, EveryEngineCallLogsItsTestLineAndGivesNothing) {
  struct Case {
    const char* call;
    const char* line;
  };
  // CreateSpace and _CreateObject log under the name CreateObject, and the line shows the script
  // rather than the object's name or the leading number.
  const Case cases[] = {
      {"ZOLK.CreateObject()", "[log] [TEST] ZOLK.CreateObject - nil"},
      {"ZOLK.CreateObject('a.lua', 'n', 1)", "[log] [TEST] ZOLK.CreateObject - a.lua"},
      {"ZOLK.CreateSpace('s.lua')", "[log] [TEST] ZOLK.CreateObject - s.lua"},
      {"ZOLK._CreateObject(3, 'c.lua')", "[log] [TEST] ZOLK.CreateObject - c.lua"},
      {"ZOLK.FindInstanceByName('obj')", "[log] [TEST] ZOLK.FindInstanceByName - obj"},
      {"ZOLK.LoadScript('x.lua', true)", "[log] [TEST] ZOLK.LoadScript - x.lua"},
      {"ZOLK.CreateGraphic(65565, {})", "[log] [TEST] ZOLK.CreateGraphic - 65565"},
      {"ZOLK.CreateGraphic()", "[log] [TEST] ZOLK.CreateGraphic - nil"},
      {"ZOLK.GetCurrentApplication()", "[log] [TEST] ZOLK.GetCurrentApplication"},
  };
  for (const Case& c : cases) {
    // select('#') counts the results, so 0 proves an empty return; comparing with nil could not
    // tell the two apart.
    EXPECT_EQ(eval(std::string("select('#', ") + c.call + ")"), "0") << c.call;
    EXPECT_EQ(log(), Lines{c.line}) << c.call;
  }
  // With no engine there will be no construction to collect an init record, so none may be left
  // queued.
  EXPECT_EQ(eval("next(ZOLK_DYNAMIC_DATA.INITDATAMAP)"), "nil");
}

// The FOID picks the view's class. With neither an argument nor an engine to supply one the answer
// is nil, and unlike the calls above it writes no test line.
TEST_F(CreationTestMode, GraphicInstanceNeedsAFoidWithoutEngine) {
  EXPECT_EQ(eval("ZOLK.GetGraphicInstance({7, 1})"), "nil");
  EXPECT_EQ(log(), Lines{});
}

// Both nil and '' count as no script. The instance is then built and returned at once, with no
// class, no init record and no run of the callback.
TEST_F(Creation, ObjectWithoutScriptIsARegisteredLogicView) {
  // Two queued answers give the two objects different ids, 5 and 6, so the registry lookups below
  // cannot mix them up.
  ok("REC:queue('CreateLogicObject', 5, 1); REC:queue('CreateLogicObject', 6, 1)");
  ok("o = ZOLK.CreateObject(nil, 'obj', 'data', function() called = true end)");
  ok("e = ZOLK.CreateObject('', 'empty', 'data', function() called = true end)");
  EXPECT_EQ(calls(), (Lines{R"(CreateLogicObject("obj", "", 0))", R"(CreateLogicObject("empty", "", 0))"}));
  EXPECT_EQ(eval("o._frameworkClass == ZOLK.Logic, o._class, o._baseID[1], ZOLK.GetInstance(5, 1) == o"),
            "true, nil, 5, true");
  EXPECT_EQ(eval("e._frameworkClass == ZOLK.Logic, ZOLK.GetInstance(6, 1) == e, called"), "true, true, nil");
  EXPECT_EQ(eval("next(ZOLK_DYNAMIC_DATA.INITDATAMAP)"), "nil");
  EXPECT_EQ(log(), Lines{});
}

// The third engine argument is the kind of object: 0 gave a Logic view above, 2 gives a Space view
// here.
TEST_F(Creation, SpaceWithoutScriptIsASpaceView) {
  ok("REC:answer('CreateLogicObject', 8, 2); s = ZOLK.CreateSpace(nil, 'space')");
  EXPECT_EQ(calls(), Lines{R"(CreateLogicObject("space", "", 2))"});
  EXPECT_EQ(eval("s._frameworkClass == ZOLK.Space, ZOLK.GetInstance(8, 2) == s"), "true, true");
}

// With a script the object cannot be returned yet, since its class comes from the script still to
// be loaded. The engine gets a create call, then a SetProperty that names the script, and the data
// waits under the new base id.
TEST_F(Creation, ObjectWithScriptAsksTheEngineToLoadIt) {
  // cb is a global because a local would end with this chunk, and the last check compares the
  // stored callback with it.
  ok("REC:answer('CreateLogicObject', 5, 1); cb = function() end");
  EXPECT_EQ(eval("select('#', ZOLK._CreateObject(1, 'scripts/a.lua', 'obj', {x = 1}, cb))"), "0");
  // This has to run before calls(), which empties REC.calls. It checks that the property number is
  // a Lua integer and not a float, and that five arguments were passed.
  EXPECT_EQ(eval("math.type(REC.calls[2][3]), REC.calls[2].n"), "integer, 5");
  // The "1" in the loader settings is not the kind of object: the next test creates kind 0 and
  // sends "1" as well.
  EXPECT_EQ(calls(), (Lines{R"(CreateLogicObject("obj", "", 1))",
                            R"(SetProperty(5, 1, 65571, {"CScriptLoader", CScriptLoader = {"1", "scripts/a.lua"}}, true))"}));
  EXPECT_EQ(log(), Lines{"[log] ZOLK.CreateObject - create this after loading script[scripts/a.lua]"});
  // The record waits for the construction.
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.INITDATAMAP[5][1][1], ZOLK_DYNAMIC_DATA.INITDATAMAP[5][1][2].x, "
                 "ZOLK_DYNAMIC_DATA.INITDATAMAP[5][1][3] == cb"),
            "1, 1, true");
}

// Without a base id there is no key to file the init record under, so that is logged. The
// SetProperty call still goes out with nil ids, and nothing raises.
TEST_F(Creation, ObjectWhoseEngineGivesNoBaseIdQueuesNothing) {
  ok("o = ZOLK.CreateObject('a.lua', 'obj')");
  EXPECT_EQ(calls(), (Lines{R"(CreateLogicObject("obj", "", 0))",
                            R"(SetProperty(nil, nil, 65571, {"CScriptLoader", CScriptLoader = {"1", "a.lua"}}, true))"}));
  EXPECT_EQ(log(), (Lines{"[log] ZOLK_DYNAMIC_DATA.PushInitData - baseID is nil",
                          "[log] ZOLK.CreateObject - create this after loading script[a.lua]"}));
}

TEST_F(Creation, FindInstanceByNameLooksTheAnswerUp) {
  ok("A = ZOLK.StartClassDefinition('A'); i = ZOLK.NewInstance('A', 5, 1)");
  // The queue covers three outcomes in order: a registered id, an id the registry doesn't know,
  // and no object at all.
  ok("REC:queue('FindObject', 5, 1); REC:queue('FindObject', 9, 1); REC:queue('FindObject')");
  EXPECT_EQ(eval("ZOLK.FindInstanceByName('five') == i"), "true");
  ok("bare = ZOLK.FindInstanceByName('nine')");
  // An id that is neither registered nor known as a graphic comes back as a plain table holding
  // the id, with no metatable and so no class behaviour.
  EXPECT_EQ(eval("getmetatable(bare), bare._baseID[1], bare._baseID[2]"), "nil, 9, 1");
  EXPECT_EQ(eval("ZOLK.FindInstanceByName('none')"), "nil");
  // Only the unregistered id 9 leads to a FOID question; a registered instance and an empty answer
  // both end the lookup before it.
  EXPECT_EQ(calls(), (Lines{R"(FindObject("five"))", R"(FindObject("nine"))", "GetGraphicFOID(9, 1)",
                            R"(FindObject("none"))"}));
}

TEST_F(Creation, FindInstanceByNameMakesGraphicViews) {
  ok("REC:answer('FindObject', 9, 1); REC:answer('GetGraphicFOID', 65562)");
  EXPECT_EQ(eval("ZOLK.FindInstanceByName('list')._frameworkClass == ZOLK.ListBox"), "true");
}

// The glue receives three arguments even though the script gave two, the last one as nil, and both
// of the engine's results come back.
TEST_F(Creation, LoadScriptPassesThroughBothWays) {
  ok("REC:answer('LoadScript', true, 'extra')");
  EXPECT_EQ(eval("ZOLK.LoadScript('lib.lua', false)"), "true, extra");
  EXPECT_EQ(calls(), Lines{R"(LoadScript("lib.lua", false, nil))"});
}

TEST_F(Creation, GraphicInstanceClassFollowsTheFoid) {
  struct Case {
    const char* foid;
    const char* member;
  };
  // The string '65565' gives Graphic where the number 65565 gives Button, so a FOID is matched
  // without conversion. Numbers with no class of their own, such as 131074, also end at Graphic.
  const Case cases[] = {
      {"65555", "GUI"},     {"65551", "Graphic"},   {"65565", "Button"},  {"65556", "View"},
      {"65562", "ListBox"}, {"65564", "ScrollBar"}, {"65567", "GUI"},     {"65552", "GUI"},
      {"65553", "GUI"},     {"65559", "GUI"},       {"65560", "GUI"},     {"65566", "GUI"},
      {"65557", "Camera"},  {"65558", "Light"},     {"65581", "Terrain"}, {"65569", "Graphic"},
      {"65554", "Graphic"}, {"131074", "Graphic"},  {"'65565'", "Graphic"},
  };
  for (const Case& c : cases) {
    std::string expr = std::string("ZOLK.GetGraphicInstance({7, 1}, ") + c.foid + ")._frameworkClass == ZOLK." +
                       c.member;
    EXPECT_EQ(eval(expr), "true") << c.foid;
  }
  // A FOID given by the caller is used as it is; the engine is not asked to confirm it.
  EXPECT_EQ(calls(), Lines{});
}

TEST_F(Creation, GraphicInstanceIsAFreshClasslessViewOverTheList) {
  ok("id = {7, 1}; a = ZOLK.GetGraphicInstance(id, 65551); b = ZOLK.GetGraphicInstance(id, 65551)");
  // Comparing the tables themselves shows that a view keeps the caller's id list and not a copy,
  // so a later change to id would reach both views.
  EXPECT_EQ(eval("a ~= b, a._baseID == id, b._baseID == id, ZOLK.IsSameBaseID(a._baseID, b._baseID)"),
            "true, true, true, true");
  // Graphic views are not entered in the instance map, which is why a second call makes a new one.
  EXPECT_EQ(eval("a._originalData._baseID == id, ZOLK_DYNAMIC_DATA.INSTANCEMAP[7]"), "true, nil");
  // Writes land in the view's data; class members of Graphic stay protected.
  ok("a.note = 1");
  // rawget looks past metatables, so the 1 must be stored in a's own data; b has separate data and
  // sees nothing.
  EXPECT_EQ(eval("rawget(a._originalData, 'note'), b.note"), "1, nil");
}

TEST_F(Creation, GraphicInstanceAnswersNothingForMissingIds) {
  // The engine would answer with a FOID, so each nil below must come from the id check that runs
  // before the question.
  ok("REC:answer('GetGraphicFOID', 65551)");
  const char* const args[] = {"nil", "{}", "{nil, 1}", "{0, 0}", "5", "'7 1'"};
  for (const char* a : args)
    EXPECT_EQ(eval(std::string("ZOLK.GetGraphicInstance(") + a + ")"), "nil") << a;
  EXPECT_EQ(calls(), Lines{});
  // A zero is refused only when both numbers are zero, and a missing second number is accepted and
  // passed on as nil.
  EXPECT_EQ(eval("ZOLK.GetGraphicInstance({0, 1}) ~= nil, ZOLK.GetGraphicInstance({7}) ~= nil"), "true, true");
  EXPECT_EQ(calls(), (Lines{"GetGraphicFOID(0, 1)", "GetGraphicFOID(7, nil)"}));
}

// An engine that knows no FOID and an engine without the function give the same silent nil.
// Creating an object without its glue function logs an error instead.
TEST_F(Creation, GraphicInstanceWithoutFoidAsksTheEngineWhenItCan) {
  EXPECT_EQ(eval("ZOLK.GetGraphicInstance({7, 1})"), "nil");  // the engine knows no FOID
  EXPECT_EQ(calls(), Lines{"GetGraphicFOID(7, 1)"});
  ok("REC:remove('GetGraphicFOID')");
  EXPECT_EQ(eval("ZOLK.GetGraphicInstance({7, 1})"), "nil");
  EXPECT_EQ(calls(), Lines{});
  EXPECT_EQ(log(), Lines{});
}

TEST_F(Creation, CreateGraphicMakesTheViewAndAttachesIt) {
  ok("REC:answer('CreateGraphicObject', 12, 1); set = {'CButton', CButton = {'CButton-4'}}");
  ok("owner = {GlueSetGraphic = function(self, g) attached = {self, g} end}");
  ok("g = ZOLK.CreateGraphic(65565, set, owner)");
  EXPECT_EQ(calls(), Lines{R"(CreateGraphicObject("", "", 0, 0, 65565, {"CButton", CButton = {"CButton-4"}}))"});
  // The owner's GlueSetGraphic is called as a method: it gets the owner as self and then the very
  // view that the caller receives.
  EXPECT_EQ(eval("g._frameworkClass == ZOLK.Button, g._baseID[1], attached[1] == owner, attached[2] == g"),
            "true, 12, true, true");
  EXPECT_EQ(eval("REC.calls[1] == nil, REC.calls[1]"), "true, nil");
}

// The nil FOID is passed to the creation call as it is, and the question follows with the id 12, 1
// that creation returned.
TEST_F(Creation, CreateGraphicWithoutFoidAsksTheEngine) {
  ok("REC:answer('CreateGraphicObject', 12, 1); REC:answer('GetGraphicFOID', 65558)");
  EXPECT_EQ(eval("ZOLK.CreateGraphic(nil, {})._frameworkClass == ZOLK.Light"), "true");
  EXPECT_EQ(calls(), (Lines{R"(CreateGraphicObject("", "", 0, 0, nil, {}))", "GetGraphicFOID(12, 1)"}));
}

// A bad owner costs only the attachment: the error is logged and the view is still returned.
// Having a GlueSetGraphic member is not enough, it must be callable.
TEST_F(Creation, CreateGraphicRefusesOwnersThatAreNoLogicInstances) {
  ok("REC:answer('CreateGraphicObject', 12, 1)");
  const char* const owners[] = {"{}", "5", "'owner'", "{GlueSetGraphic = 1}"};
  for (const char* o : owners) {
    EXPECT_EQ(eval(std::string("ZOLK.CreateGraphic(65551, {}, ") + o + ")._baseID[1]"), "12") << o;
    EXPECT_EQ(log(), Lines{"[error] ZOLK.CreateGraphic - ownerInstance must be a logic instance."}) << o;
  }
  // false counts as no owner, so it brings no error line.
  EXPECT_EQ(eval("ZOLK.CreateGraphic(65551, {}, false) ~= nil"), "true");
  EXPECT_EQ(log(), Lines{});
}

TEST_F(Creation, CurrentApplicationIsLookedUp) {
  ok("A = ZOLK.StartClassDefinition('App'); app = ZOLK.NewInstance('App', 1, 1)");
  // The second queue call carries no values, which stands for an engine without an application;
  // the result is nil and no FOID question follows.
  ok("REC:queue('GetCurrentApplication', 1, 1); REC:queue('GetCurrentApplication')");
  EXPECT_EQ(eval("ZOLK.GetCurrentApplication() == app, ZOLK.GetCurrentApplication()"), "true, nil");
  EXPECT_EQ(calls(), (Lines{"GetCurrentApplication()", "GetCurrentApplication()"}));
}

// The single error line shows that creation stops there: the line about loading the script does
// not follow.
TEST_F(Creation, MissingGlueFunctionIsLoggedNotRaised) {
  ok("REC:remove('CreateLogicObject')");
  EXPECT_EQ(eval("select('#', ZOLK.CreateObject('a.lua'))"), "0");
  EXPECT_EQ(log(), Lines{"[error] ZOLK.CreateObject - glue function CreateLogicObject is missing."});
}

}  // namespace
}  // namespace zolk::test
