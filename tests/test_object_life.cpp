// The whole life of a scripted object, driven through the recording glue
// acting as the engine: create with a script and init data, construct,
// dispatch, supersede, delete, destroy.
#include "recording_glue.h"

namespace zolk::test {
namespace {

// "none" when no inner map of a two-level map holds an entry: the maps of
// used slots stay behind, empty.
const std::string kHeld =
    "(function(m) for _, inner in pairs(m) do if next(inner) then return \'held\' end end return \'none\' end)";

using ObjectLife = RecordingGlue;
using Lines = std::vector<std::string>;

// Each callback appends to the global `trail`, which tests join with '; ' to see which callbacks
// ran and in what order. The handler also keeps the receiver and sender tables in `clicked`, so
// they can be compared by identity, and its 1 is what the dispatch hands back.
const char kPlayerScript[] = R"(
  local P = ZOLK.OpenClassDefinition("Player", "ZOLK.Logic")
  function P:_Constructor(init)
    self.hp = init.hp
    self.path, self.script = ZOLK_DYNAMIC_DATA.GetCurrentPath()
    trail[#trail + 1] = "construct " .. self._baseID[1] .. " " .. self._baseID[2]
  end
  function P:_Initializer(init) trail[#trail + 1] = "initialize hp=" .. init.hp end
  function P:_Destructor() trail[#trail + 1] = "destroy " .. self._baseID[1] .. " " .. self._baseID[2] end
  P.events = {}
  function P.events.OnClick(self, sender, data)
    trail[#trail + 1] = "click " .. self._baseID[2] .. " from " .. sender._baseID[1] .. " " .. tostring(data)
    clicked = {self, sender}
    return 1
  end
  ZOLK.CloseClassDefinition("Player")
  return "Player"
)";

// The class has no callbacks, so its object leaves no entry in `trail`, not even when it is
// destroyed.
const char kOtherScript[] = R"(
  local O = ZOLK.StartClassDefinition("Other", "ZOLK.Logic")
  ZOLK.FinishClassDefinition("Other")
  return "Other"
)";

class ObjectLifeTest : public ObjectLife {
 protected:
  void SetUp() override {
    ObjectLife::SetUp();
    // A fatal failure in the base SetUp only returns from that function; without this check the
    // steps below would go on with a half-prepared fixture.
    if (HasFatalFailure()) return;
    engine();
    // Handing the scripts over as Lua globals avoids quoting their own quotes and line breaks
    // inside the chunk that registers them.
    lua_pushstring(L, kPlayerScript);
    lua_setglobal(L, "PLAYER_SCRIPT");
    lua_pushstring(L, kOtherScript);
    lua_setglobal(L, "OTHER_SCRIPT");
    // `trail` has to exist before a player is built, because its constructor takes `#trail`, which
    // raises on nil.
    ok("trail = {}; REC:script('scripts/player.lua', PLAYER_SCRIPT); REC:script('scripts/other.lua', OTHER_SCRIPT)");
  }
};

TEST_F(ObjectLifeTest, FromCreationToDestruction) {
  // Create with a script and init data: the engine loads it and constructs
  // the instance inside SetProperty.
  ok("player = ZOLK.CreateObject('scripts/player.lua', 'player', {hp = 10}, function(v) created = v end)");
  // Reading calls(), entries() or log() empties it, so a check sees what happened since the
  // previous read. The extra parentheses stop the commas between the braces from splitting the
  // macro's arguments.
  EXPECT_EQ(calls(), (Lines{R"(CreateLogicObject("player", "", 0))",
                            R"(SetProperty(2, 1, 65571, {"CScriptLoader", CScriptLoader = {"1", "scripts/player.lua"}}, true))"}));
  // PopPath follows CallConstructor, so the script's path is still on the stack while the
  // constructor runs. That is where self.path and self.script, checked below, come from.
  EXPECT_EQ(entries(), (Lines{R"(PushPath("scripts/player.lua", "player"))", R"(NewInstance("Player", 2, 1))",
                              "CallConstructor(2, 1)", "PopPath()"}));
  EXPECT_EQ(log(), Lines{"[log] ZOLK.CallConstructor - callback after creation."});
  EXPECT_EQ(eval("created == player, player._frameworkClass == ZOLK.Logic, player._class == ZOLK.GetClass('Player')"),
            "true, true, true");
  EXPECT_EQ(eval("player.hp, player.path, player.script, table.concat(trail, '; ')"),
            "10, scripts/player.lua, player, construct 2 1; initialize hp=10");
  // Depth 0 shows that the push made for loading was matched by its pop.
  EXPECT_EQ(eval("ZOLK.FindInstanceByName('player') == player, #ZOLK_DYNAMIC_DATA.PATHSTACK"), "true, 0");
  EXPECT_EQ(eval(kHeld + "(ZOLK_DYNAMIC_DATA.INITDATAMAP)"), "none");
  calls();

  // Dispatch by dotted name to the version-2 class, with a logic sender and a
  // graphic sender.
  ok("other = ZOLK.CreateObject('scripts/other.lua', 'other'); trail = {}");
  // Drops the entries from creating `other`, so that the later check after SendDelete sees the
  // destructor call alone.
  entries();
  EXPECT_EQ(eval("other._baseID[1], other._class == ZOLK.GetClass('Other')"), "3, true");
  // The numbers are the receiver's base ID (2, 1), then the sender's (3, 1). The last text reaches
  // the handler unsplit, as the trail below shows.
  EXPECT_EQ(eval("ZOLK.CallHandler('events.OnClick', 2, 1, 3, 1, '0 327687 1')"), "1");
  EXPECT_EQ(eval("clicked[1] == player, clicked[2] == other"), "true, true");
  ok("button = ZOLK.CreateGraphic(65565, {'CButton', CButton = {'CButton-4'}})");
  calls();
  EXPECT_EQ(eval("ZOLK.CallHandler('events.OnClick', 2, 1, 4, 1, 'data')"), "1");
  // The graphic sender is compared by base ID and not by ==, so the test does not demand that it
  // be the same table as `button`.
  EXPECT_EQ(eval("clicked[2]._frameworkClass == ZOLK.Button, ZOLK.IsSameBaseID(clicked[2]._baseID, button._baseID)"),
            "true, true");
  EXPECT_EQ(calls(), Lines{"GetGraphicFOID(4, 1)"});
  EXPECT_EQ(eval("table.concat(trail, '; ')"), "click 1 from 3 0 327687 1; click 1 from 4 data");

  // Supersede: the engine registers a new instance under the same first
  // number; the old one stays reachable by its full base ID.
  ok("trail = {}; ZOLK.NewInstance('Player', 2, 2); ZOLK_DYNAMIC_DATA.PushInitData({2, 2}, 0, {hp = 20})");
  ok("ZOLK.CallConstructor(2, 2); successor = ZOLK.GetInstance(2, 2)");
  EXPECT_EQ(eval("ZOLK.GetInstance(2, 1) == player, successor ~= player, successor.hp"), "true, true, 20");
  // INSTANCEMAP is keyed by the first number alone, so it can hold one instance for 2. The
  // replaced one moves to DELETEDMAP, keyed by both numbers, where (2, 1) still finds it.
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.DELETEDMAP[2][1] == player, ZOLK_DYNAMIC_DATA.INSTANCEMAP[2] == successor"),
            "true, true");
  // Base ID 0, 0 names no object: the handler still gets a sender, but a plain table with a
  // _baseID and no metatable.
  EXPECT_EQ(eval("ZOLK.CallHandler('events.OnClick', 2, 1, 0, 0, 'old')"), "1");
  EXPECT_EQ(eval("clicked[1] == player, clicked[2]._baseID[1], getmetatable(clicked[2])"), "true, 0, nil");

  // Delete the superseded one through the engine, then the engine destroys
  // the live one on its own.
  ok("trail = {}; ZOLK.SendDelete(player._baseID)");
  // Just the engine's own calls are recorded here; the NewInstance and CallConstructor that the
  // test made from Lua are absent.
  EXPECT_EQ(entries(), Lines{"CallDestructor(2, 1)"});
  EXPECT_EQ(eval("player.__ZOLK_DELETED__, ZOLK.GetInstance(2, 1, true), successor.__ZOLK_DELETED__"),
            "true, nil, nil");
  ok("ZOLK.CallDestructor(2, 2); ZOLK.CallDestructor(3, 1)");
  EXPECT_EQ(eval("table.concat(trail, '; '), successor.__ZOLK_DELETED__, other.__ZOLK_DELETED__"),
            "destroy 2 1; destroy 2 2, true, true");
  EXPECT_EQ(eval("next(ZOLK_DYNAMIC_DATA.INSTANCEMAP), " + kHeld + "(ZOLK_DYNAMIC_DATA.DELETEDMAP), " + kHeld + "(ZOLK_DYNAMIC_DATA.INITDATAMAP), #ZOLK_DYNAMIC_DATA.PATHSTACK, #REC.errors"),
            "nil, none, none, 0, 0");
  // Dispatch to a destroyed object yields this number instead of raising.
  EXPECT_EQ(eval("ZOLK.CallHandler('events.OnClick', 2, 1, 0, 0)"), "10001");
}

TEST_F(ObjectLifeTest, SpaceScriptGetsTheSpaceClass) {
  ok("space = ZOLK.CreateSpace('scripts/player.lua', 'world', {hp = 1})");
  EXPECT_EQ(eval("space._frameworkClass == ZOLK.Space, space.hp"), "true, 1");
  EXPECT_EQ(calls()[0], R"(CreateLogicObject("world", "", 2))");
}

TEST_F(ObjectLifeTest, LateLoadReachesTheInstanceThroughTheCallback) {
  // With deferred loading the script runs only at run_pending, so CreateObject returns nil and the
  // callback is the way to get the instance. The init data has to wait until then and is gone
  // afterwards.
  engine(/*deferred=*/true);
  ok("r = ZOLK.CreateObject('scripts/player.lua', 'late', {hp = 5}, function(v) late = v end)");
  EXPECT_EQ(eval("r, late"), "nil, nil");
  EXPECT_EQ(log(), Lines{"[log] ZOLK.CreateObject - create this after loading script[scripts/player.lua]"});
  EXPECT_EQ(eval("REC:run_pending()"), "1");
  EXPECT_EQ(eval("late == ZOLK.GetInstance(2, 1), late.hp, " + kHeld + "(ZOLK_DYNAMIC_DATA.INITDATAMAP)"), "true, 5, none");
  EXPECT_EQ(log(), Lines{"[log] ZOLK.CallConstructor - callback after creation."});
}

TEST_F(ObjectLifeTest, ScriptsLoadOnceAndEachObjectGetsItsInstance) {
  // Both objects share one script path, yet each constructor gets the init data of its own object:
  // 1 for a, 2 for b.
  ok("a = ZOLK.CreateObject('scripts/player.lua', 'a', {hp = 1}); b = ZOLK.CreateObject('scripts/player.lua', 'b', {hp = 2})");
  EXPECT_EQ(eval("a.hp, b.hp, a ~= b, #REC.errors"), "1, 2, true, 0");
}

TEST_F(ObjectLifeTest, RaisingConstructorIsTheContentsErrorAndTheObjectStaysUsable) {
  ok("REC:script('scripts/bad.lua', [[local B = ZOLK.OpenClassDefinition('Bad', 'ZOLK.Logic') "
     "function B:_Constructor(d) self.before = d; error('bad constructor') end "
     "function B:_Destructor() destroyed = true end "
     "function B:Ping() return 'pong' end ZOLK.CloseClassDefinition('Bad') return 'Bad']])");
  // The constructor stores its argument before it raises, so `before` tells that the instance kept
  // its partial state. The callback is skipped and `cb` stays nil, while the path and init data
  // are still cleared.
  ok("bad = ZOLK.CreateObject('scripts/bad.lua', 'bad', 'init', function() cb = true end)");
  EXPECT_EQ(eval("#REC.errors, REC.errors[1]:match('bad constructor') ~= nil"), "1, true");
  EXPECT_EQ(eval("bad ~= nil, bad.before, cb, " + kHeld + "(ZOLK_DYNAMIC_DATA.INITDATAMAP), #ZOLK_DYNAMIC_DATA.PATHSTACK"),
            "true, init, nil, none, 0");
  EXPECT_EQ(eval("ZOLK.CallHandler('Ping', 2, 1, 0, 0)"), "pong");
  ok("ZOLK.SendDelete(bad._baseID)");
  EXPECT_EQ(eval("destroyed, bad.__ZOLK_DELETED__"), "true, true");
}

TEST_F(ObjectLifeTest, BrokenScriptLeavesTheObjectWithoutInstance) {
  ok("REC:script('scripts/broken.lua', 'this is not lua')");
  ok("o = ZOLK.CreateObject('scripts/broken.lua', 'broken', 1)");
  EXPECT_EQ(eval("o, #REC.errors, #ZOLK_DYNAMIC_DATA.PATHSTACK"), "nil, 1, 0");
  // A push and a pop with nothing between them: the script does not compile, so no class name is
  // returned and neither NewInstance nor CallConstructor follows.
  EXPECT_EQ(entries(), (Lines{R"(PushPath("scripts/broken.lua", "broken"))", "PopPath()"}));
  // The record waits, as for any object whose script has not loaded.
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.INITDATAMAP[2][1][2]"), "1");
}

}  // namespace
}  // namespace zolk::test
