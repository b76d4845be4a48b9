// The core graphic components: every record exactly, the in-place merges of
// "CRenderObject", and what bad input may and may not do.
#include "props_fixture.h"

namespace zolk::test {
namespace {

using CoreComponents = Props;

// The colour written when none is given. After the leading 114 come alpha, red, green and blue, as
// the effect colour cases show, so this is opaque black.
const char kBlack[] = "{114, 255, 0, 0, 0}";

TEST_F(CoreComponents, GraphicObjectHeaderChoosesItsTagByTheRenderOrderKind) {
  // A row holds the code to run on the set `d`, the exact text of the resulting set and, where the
  // record breaks the expected layout, the validator's finding. Positions in findings count the
  // tag as 1, so the first argument after `d` sits at position 2. The fifth argument is written
  // only along with a kind: 9 after a nil kind is dropped, and a kind without it gets 0.
  check_sets({
      {"ZOLK.MakeOnePropOfGraphicObject(d, 65538, 65545)",
       R"({"CGraphicObject", CGraphicObject={"1", 65538, 65545}})"},
      {"ZOLK.MakeOnePropOfGraphicObject(d, 65541, 65547, 2)",
       R"({"CGraphicObject", CGraphicObject={"CGraphicObject-2", 65541, 65547, 2, 0}})"},
      {"ZOLK.MakeOnePropOfGraphicObject(d, 65541, 65547, 2, 9)",
       R"({"CGraphicObject", CGraphicObject={"CGraphicObject-2", 65541, 65547, 2, 9}})"},
      // Only a missing kind selects "1": false selects "CGraphicObject-2" and is written.
      {"ZOLK.MakeOnePropOfGraphicObject(d, 65541, 65547, false, false)",
       R"({"CGraphicObject", CGraphicObject={"CGraphicObject-2", 65541, 65547, false, 0}})",
       R"("CGraphicObject" ("CGraphicObject-2"): position 4 holds a boolean, expected a number)"},
      {"ZOLK.MakeOnePropOfGraphicObject(d, 65541, 65547, nil, 9)",
       R"({"CGraphicObject", CGraphicObject={"1", 65541, 65547}})"},
      // A value without default keeps its position when absent.
      {"ZOLK.MakeOnePropOfGraphicObject(d, nil, 0)", R"({"CGraphicObject", CGraphicObject={"1", nil, 0}})",
       R"("CGraphicObject" ("1"): position 2 is missing, expected a number)"}});
}

TEST_F(CoreComponents, BoundingRectIsShortUnlessColourFillOrFlagIsSupplied) {
  // Any one of colour, fill and flag that is not nil selects the longer record, and the other two
  // then get defaults: opaque black, false and 0. That is why false or 0 alone is enough, while
  // four coordinates alone give the short form. A missing coordinate does not shift the ones after
  // it.
  check_sets({
      {"ZOLK.MakeOnePropOfBoundingRect(d, 0, 0, 100, 30)",
       R"({"CBoundingInterface", CBoundingInterface={"1", 0, 0, 100, 30}})"},
      {"ZOLK.MakeOnePropOfBoundingRect(d, 0, 0, 100, 30, nil, false)",
       R"({"CBoundingInterface", CBoundingInterface={"CBoundingInterface-2", 0, 0, 100, 30, {114, 255, 0, 0, 0}, false, 0}})"},
      {"ZOLK.MakeOnePropOfBoundingRect(d, 0, 0, 1, 1, nil, nil, 0)",
       R"({"CBoundingInterface", CBoundingInterface={"CBoundingInterface-2", 0, 0, 1, 1, {114, 255, 0, 0, 0}, false, 0}})"},
      {"ZOLK.MakeOnePropOfBoundingRect(d, -5, 2.5, 5, 10, {114, 128, 1, 2, 3}, true, 4)",
       R"({"CBoundingInterface", CBoundingInterface={"CBoundingInterface-2", -5, 2.5, 5, 10, {114, 128, 1, 2, 3}, true, 4}})"},
      {"ZOLK.MakeOnePropOfBoundingRect(d, 0, 0, nil, 1)",
       R"({"CBoundingInterface", CBoundingInterface={"1", 0, 0, nil, 1}})",
       R"("CBoundingInterface" ("1"): position 4 is missing, expected a number)"}});
}

TEST_F(CoreComponents, BoundingInterfaceFor3DHasTheUnitRectangle) {
  // This builder has no short form and takes no coordinates: its first argument after `d` is
  // already the colour.
  check_sets({
      {"ZOLK.MakeOnePropOfBoundingInterfaceFor3D(d)",
       R"({"CBoundingInterface", CBoundingInterface={"CBoundingInterface-2", 0, 0, 1, 1, {114, 255, 0, 0, 0}, false, 0}})"},
      {"ZOLK.MakeOnePropOfBoundingInterfaceFor3D(d, {114, 255, 9, 9, 9}, true, 2)",
       R"({"CBoundingInterface", CBoundingInterface={"CBoundingInterface-2", 0, 0, 1, 1, {114, 255, 9, 9, 9}, true, 2}})"}});
}

TEST_F(CoreComponents, SphereAndBoxBringTheirInterfaceRecord) {
  // The printed set lists the component names in the order they were added, then the records
  // sorted by name. So the interface record precedes CBoundingSphere but follows CBoundingBox,
  // whatever order the builder wrote them in.
  std::string iface = std::string("CBoundingInterface={\"CBoundingInterface-2\", 0, 0, 1, 1, ") + kBlack + ", false, 0}";
  EXPECT_EQ(build("ZOLK.MakeOnePropOfBoundingSphere(d, 10, 1, 2, 3)"),
            R"({"CBoundingSphere", "CBoundingInterface", )" + iface + R"(, CBoundingSphere={"1", 10, 1, 2, 3}})");
  // build leaves its set in the global `d`, so this validates the set just compared.
  EXPECT_EQ(eval("valid(d)"), "valid");
  // The closing 1 in the box record is the default of the tenth argument after `d`; the sphere has
  // no such value.
  EXPECT_EQ(build("ZOLK.MakeOnePropOfBoundingBox(d, -1, -2, -3, 1, 2, 3)"),
            R"({"CBoundingBox", "CBoundingInterface", CBoundingBox={"CBoundingBox-v001", -1, -2, -3, 1, 2, 3, 1}, )" +
                iface + "}");
  EXPECT_EQ(eval("valid(d)"), "valid");
  check_sets({
      // The shape's colour, fill and flag go to the interface record; 0 pixels is present.
      {"ZOLK.MakeOnePropOfBoundingBox(d, 0, 0, 0, 1, 1, 1, {114, 1, 2, 3, 4}, false, 16, 0)",
       R"({"CBoundingBox", "CBoundingInterface", CBoundingBox={"CBoundingBox-v001", 0, 0, 0, 1, 1, 1, 0}, CBoundingInterface={"CBoundingInterface-2", 0, 0, 1, 1, {114, 1, 2, 3, 4}, false, 16}})"},
      {"ZOLK.MakeOnePropOfBoundingSphere(d, 1, 0, 0, 0, {114, 9, 8, 7, 6}, true, 4)",
       R"({"CBoundingSphere", "CBoundingInterface", CBoundingInterface={"CBoundingInterface-2", 0, 0, 1, 1, {114, 9, 8, 7, 6}, true, 4}, CBoundingSphere={"1", 1, 0, 0, 0}})"},
      // Adding a component again lists it again; the records are the second call's.
      {"ZOLK.MakeOnePropOfBoundingSphere(d, 10, 1, 2, 3) ZOLK.MakeOnePropOfBoundingSphere(d, 20, 4, 5, 6, nil, true, 8)",
       R"({"CBoundingSphere", "CBoundingInterface", "CBoundingSphere", "CBoundingInterface", CBoundingInterface={"CBoundingInterface-2", 0, 0, 1, 1, {114, 255, 0, 0, 0}, true, 8}, CBoundingSphere={"1", 20, 4, 5, 6}})"}});
}

TEST_F(CoreComponents, RenderResourceWritesItsOwnTransformAndMayBringARenderObject) {
  // The third argument decides whether a CRenderObject comes along: 4 brings one that carries the
  // 4, while 0 or nil brings none. The boolean at position 5 announces the transform. When it is
  // true, another false and nine numbers follow, starting at position 7, so the absent third
  // element of {1, 2} is reported as position 9.
  check_sets({
      {"ZOLK.MakeOnePropOfRenderResource(d)",
       R"({"CRenderResource", CRenderResource={"CRenderResource-4", false, false, 1, false}})"},
      {"ZOLK.MakeOnePropOfRenderResource(d, true, true, 0, 0.5)",
       R"({"CRenderResource", CRenderResource={"CRenderResource-4", true, true, 0.5, false}})"},
      {"ZOLK.MakeOnePropOfRenderResource(d, nil, true, 4)",
       R"({"CRenderResource", "CRenderObject", CRenderObject={"CRenderObject-2", 1, 1, 1, 1, false, 4}, CRenderResource={"CRenderResource-4", false, true, 1, false}})"},
      {"ZOLK.MakeOnePropOfRenderResource(d, false, false, nil, nil, {1, 2, 3}, {0, 90, 0}, {2, 2, 2})",
       R"({"CRenderResource", CRenderResource={"CRenderResource-4", false, false, 1, true, false, 1, 2, 3, 0, 90, 0, 2, 2, 2}})"},
      // All three vectors are needed.
      {"ZOLK.MakeOnePropOfRenderResource(d, nil, nil, nil, nil, {1, 2, 3}, nil, {2, 2, 2})",
       R"({"CRenderResource", CRenderResource={"CRenderResource-4", false, false, 1, false}})"},
      // A short vector is the caller's duty: its elements keep their places.
      {"ZOLK.MakeOnePropOfRenderResource(d, nil, nil, nil, nil, {1, 2}, {4, 5, 6}, {7, 8, 9})",
       R"({"CRenderResource", CRenderResource={"CRenderResource-4", false, false, 1, true, false, 1, 2, nil, 4, 5, 6, 7, 8, 9}})",
       R"("CRenderResource" ("CRenderResource-4"): position 9 is missing, expected a number)"}});
}

TEST_F(CoreComponents, RenderObjectAndEffectColourShareOneRecord) {
  // Both builders write one six-element record of tag, four channels and a boolean, and the render
  // flags add a seventh. Whichever runs second changes the stored record and keeps what it does
  // not own: the flags builder leaves the channels alone, and the colour builder leaves the "-2"
  // tag and the flags. A colour that is nil or false writes the integer 1 in each channel, but a
  // computed channel is a float: 51 / 255 gives 0.2 and 255 / 255 prints as 1.0. That difference
  // shows which branch ran.
  check_sets({
      {"ZOLK.MakeOnePropOfRenderObject(d, 4)",
       R"({"CRenderObject", CRenderObject={"CRenderObject-2", 1, 1, 1, 1, false, 4}})"},
      {"ZOLK.MakeOnePropOfRenderObject(d)",
       R"({"CRenderObject", CRenderObject={"CRenderObject-2", 1, 1, 1, 1, false, 0}})"},
      // Channels divided by 255, stored red, green, blue, alpha.
      {"ZOLK.MakeOnePropOfEffectColor(d, {114, 128, 255, 0, 0})",
       R"({"CRenderObject", CRenderObject={"1", 1.0, 0.0, 0.0, 0.50196078431373, false}})"},
      {"ZOLK.MakeOnePropOfEffectColor(d)", R"({"CRenderObject", CRenderObject={"1", 1, 1, 1, 1, false}})"},
      {"ZOLK.MakeOnePropOfEffectColor(d, false, true)", R"({"CRenderObject", CRenderObject={"1", 1, 1, 1, 1, true}})"},
      // Either order ends with one name and one record, tagged -2 once the flags ran;
      // the last caller's applyToAllChilds wins.
      {"ZOLK.MakeOnePropOfEffectColor(d, {114, 255, 51, 102, 204}, true) ZOLK.MakeOnePropOfRenderObject(d, 8)",
       R"({"CRenderObject", CRenderObject={"CRenderObject-2", 0.2, 0.4, 0.8, 1.0, false, 8}})"},
      {"ZOLK.MakeOnePropOfRenderObject(d, 8, true) ZOLK.MakeOnePropOfEffectColor(d, {114, 0, 255, 255, 255})",
       R"({"CRenderObject", CRenderObject={"CRenderObject-2", 1.0, 1.0, 1.0, 0.0, false, 8}})"},
      {"ZOLK.MakeOnePropOfRenderObject(d, 8) ZOLK.MakeOnePropOfEffectColor(d, nil, true)",
       R"({"CRenderObject", CRenderObject={"CRenderObject-2", 1, 1, 1, 1, true, 8}})"},
      {"ZOLK.MakeOnePropOfRenderObject(d, 1) ZOLK.MakeOnePropOfRenderObject(d, 2, true)",
       R"({"CRenderObject", CRenderObject={"CRenderObject-2", 1, 1, 1, 1, true, 2}})"},
      {"ZOLK.MakeOnePropOfEffectColor(d, {114, 1, 2, 3, 4}) ZOLK.MakeOnePropOfEffectColor(d, nil, true)",
       R"({"CRenderObject", CRenderObject={"1", 1, 1, 1, 1, true}})"},
      // The render resource's render object merges like the others.
      {"ZOLK.MakeOnePropOfRenderResource(d, nil, nil, 4) ZOLK.MakeOnePropOfEffectColor(d, {114, 255, 0, 255, 0}, true)",
       R"({"CRenderResource", "CRenderObject", CRenderObject={"CRenderObject-2", 0.0, 1.0, 0.0, 1.0, true, 4}, CRenderResource={"CRenderResource-4", false, false, 1, false}})"},
      // Channels that are not numbers read 0.
      {"ZOLK.MakeOnePropOfEffectColor(d, {114, 'x', true})",
       R"({"CRenderObject", CRenderObject={"1", 0.0, 0.0, 0.0, 0.0, false}})"}});
}

TEST_F(CoreComponents, PositionAlwaysBringsALayoutObject) {
  const char* plain_layout = R"(CLayoutObject={"CLayoutObject-2", -1, 0})";
  EXPECT_EQ(build("ZOLK.MakeOnePropOfPosition(d, 1, 2, 3, 4, 5, 6, 7, 8, 9)"),
            std::string(R"({"CPositionObject", "CLayoutObject", )") + plain_layout +
                R"(, CPositionObject={"CPositionObject-2", 1, 2, 3, 4, 5, 6, 7, 8, 9, false, false, false}})");
  EXPECT_EQ(eval("valid(d)"), "valid");
  // One call's optional arguments and the three parts of the result that depend on them. Keeping
  // the parts apart lets the loop hold the nine transform values fixed.
  struct Layout {
    const char* args;      // after the nine transform values
    const char* tail;      // positions 11 to the end of the position record
    const char* layout;    // the layout record
    const char* findings = "valid";
  };
  // The arguments are a boolean, the flags to add, three vectors and the flags to remove. The
  // boolean goes to position 11. Position 12 is true when the flags to add exceed 0 or the flags
  // to remove are not nil, and position 13 only when all three vectors are there, with their nine
  // numbers after it. The layout record holds the flags to remove, -1 by default, then those to
  // add, 0 by default, so -2 is written even though it leaves position 12 false.
  const Layout cases[] = {
      {"true, 5", "true, true, false", R"({"CLayoutObject-2", -1, 5})"},
      {"nil, 0", "false, false, false", R"({"CLayoutObject-2", -1, 0})"},
      {"nil, -2", "false, false, false", R"({"CLayoutObject-2", -1, -2})"},
      // Flags to remove alone make a layout; false counts as supplied there.
      {"nil, nil, nil, nil, nil, 3", "false, true, false", R"({"CLayoutObject-2", 3, 0})"},
      {"nil, nil, nil, nil, nil, false", "false, true, false", R"({"CLayoutObject-2", -1, 0})"},
      {"false, 1, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 2", "false, true, true, 1, 2, 3, 4, 5, 6, 7, 8, 9",
       R"({"CLayoutObject-2", 2, 1})"},
      {"false, nil, {1, 2, 3}, nil, {7, 8, 9}", "false, false, false", R"({"CLayoutObject-2", -1, 0})"},
      // A text is not greater than 0; it is written as given.
      {"false, '5'", "false, false, false", R"({"CLayoutObject-2", -1, "5"})",
       R"("CLayoutObject" ("CLayoutObject-2"): position 3 holds a text, expected a number)"},
  };
  for (const Layout& c : cases) {
    std::string code = std::string("ZOLK.MakeOnePropOfPosition(d, 10, 20, 0, 0, 0, 0, 1, 1, 1, ") + c.args + ")";
    EXPECT_EQ(build(code), std::string(R"({"CPositionObject", "CLayoutObject", CLayoutObject=)") + c.layout +
                               R"(, CPositionObject={"CPositionObject-2", 10, 20, 0, 0, 0, 0, 1, 1, 1, )" + c.tail +
                               "}}")
        << code;
    // Findings are compared in every case, so a record that prints as expected but breaks its
    // layout still fails.
    EXPECT_EQ(eval("valid(d)"), c.findings) << code;
  }
}

TEST_F(CoreComponents, MotionWritesTheGroupsItsCheckFlagAnnounces) {
  struct Motion {
    const char* args;
    const char* checks;  // the collision constants counted
    const char* record;  // FLAG stands for their sum
  };
  // After the check sum the groups come in a fixed order: the avatar value, the altitude, gravity
  // as 0, 0, g, and the six box numbers. The record ends with the fourth argument, or false
  // without one. An altitude table writes true and four numbers, a plain number writes false and
  // itself. The fourth argument counts in no check, and NOMOVING counts in the sum but writes no
  // group, so its record differs from the empty one only in that sum.
  const Motion cases[] = {
      {"", "", R"({"CMotionObject-v001", 0, FLAG, false})"},
      {"nil, nil, 0", "HAS_GRAVITY", R"({"CMotionObject-v001", 0, FLAG, 0, 0, 0, false})"},
      {"{1, 2, 3, 4}, 1.5, -9.8, 0.2, true, {-1, -1, -1, 1, 1, 1}", "HAS_BASE_ALTITUDE AVATAR HAS_GRAVITY NOMOVING BOX",
       R"({"CMotionObject-v001", 0, FLAG, 1.5, true, 1, 2, 3, 4, 0, 0, -9.8, -1, -1, -1, 1, 1, 1, 0.2})"},
      {"3", "HAS_BASE_ALTITUDE", R"({"CMotionObject-v001", 0, FLAG, false, 3, false})"},
      {"nil, 1.2", "AVATAR", R"({"CMotionObject-v001", 0, FLAG, 1.2, false})"},
      {"nil, nil, nil, nil, true", "NOMOVING", R"({"CMotionObject-v001", 0, FLAG, false})"},
      {"nil, nil, nil, 5, nil, {0, 0, 0, 2, 2, 2}", "BOX", R"({"CMotionObject-v001", 0, FLAG, 0, 0, 0, 2, 2, 2, 5})"},
      // false is not present: nothing counts and no group is written.
      {"false, false, false, false, false, false", "", R"({"CMotionObject-v001", 0, FLAG, false})"},
  };
  // Adds the constants up inside Lua, so the cases name the checks and depend on no particular
  // values. An empty list gives 0.
  ok(R"(function checkflag(names)
    local sum = 0
    for name in names:gmatch("%S+") do sum = sum + ZOLK["COLLISION_CHECK_" .. name] end
    return tostring(sum)
  end)");
  for (const Motion& c : cases) {
    // args[0] is the terminating NUL for an empty list; the comma is then left out and the builder
    // gets `d` alone.
    std::string code = std::string("ZOLK.MakeOnePropOfMotion(d") + (c.args[0] ? ", " : "") + c.args + ")";
    std::string record = c.record;
    // Every record above has to contain FLAG: without it find returns npos and replace throws. The
    // 4 is the length of that word.
    record.replace(record.find("FLAG"), 4, eval(std::string("checkflag('") + c.checks + "')"));
    EXPECT_EQ(build(code), R"({"CMotionObject", CMotionObject=)" + record + "}") << code;
    EXPECT_EQ(eval("valid(d)"), "valid") << code;
  }
}

TEST_F(CoreComponents, NodeObjectWritesItsFlags) {
  // The flags have no default, so calling without them still adds the component but leaves
  // position 2 empty for the validator to report.
  check_sets({{"ZOLK.MakeOnePropOfNodeObject(d, 225)", R"({"CNodeObject", CNodeObject={"1", 225}})"},
              {"ZOLK.MakeOnePropOfNodeObject(d)", R"({"CNodeObject", CNodeObject={"1"}})",
               R"("CNodeObject" ("1"): position 2 is missing, expected a number)"}});
}

// The common checks run over this list; a builder that is not listed here does not get them.
const char* const kBuilderNames[] = {
    "MakeOnePropOfGraphicObject", "MakeOnePropOfBoundingRect", "MakeOnePropOfBoundingInterfaceFor3D",
    "MakeOnePropOfBoundingSphere", "MakeOnePropOfBoundingBox",  "MakeOnePropOfRenderResource",
    "MakeOnePropOfRenderObject",  "MakeOnePropOfEffectColor",  "MakeOnePropOfPosition",
    "MakeOnePropOfMotion",        "MakeOnePropOfNodeObject",
};

TEST_F(CoreComponents, EveryBuilderAppendsToTheSetAndReturnsIt) {
  for (const char* name : kBuilderNames) {
    std::string fn = std::string("ZOLK.") + name;
    // The set starts with a foreign component, which has to stay first and unchanged. That
    // separates appending from overwriting or returning a fresh set.
    ok("d = { 'CFrame', CFrame = { '1', false } }");
    // The same seven numbers go to each builder, whatever it takes, so this checks only the common
    // contract. rawequal proves that the very table passed in is returned, which is what lets
    // calls be nested.
    EXPECT_EQ(eval("rawequal(" + fn + "(d, 1, 2, 3, 4, 5, 6, 7), d)"), "true") << name;
    EXPECT_EQ(eval("d[1], d.CFrame[2], #d > 1"), "CFrame, false, true") << name;
    EXPECT_EQ(log(), std::vector<std::string>{}) << name;
  }
}

TEST_F(CoreComponents, ObsoleteNamesAreTheSameOperations) {
  // Old name first, current name second. The mapping is spelled out because not every pair is a
  // matter of dropping "OnePropOf": MakeMotionObject stands for MakeOnePropOfMotion.
  const char* aliases[][2] = {
      {"MakeGraphicObject", "MakeOnePropOfGraphicObject"},
      {"MakeBoundingRect", "MakeOnePropOfBoundingRect"},
      {"MakeBoundingInterfaceFor3D", "MakeOnePropOfBoundingInterfaceFor3D"},
      {"MakeBoundingSphere", "MakeOnePropOfBoundingSphere"},
      {"MakeBoundingBox", "MakeOnePropOfBoundingBox"},
      {"MakeRenderResource", "MakeOnePropOfRenderResource"},
      {"MakePosition", "MakeOnePropOfPosition"},
      {"MakeMotionObject", "MakeOnePropOfMotion"},
      {"MakeEffectColor", "MakeOnePropOfEffectColor"},
      {"MakeRenderObject", "MakeOnePropOfRenderObject"},
      {"MakeNodeObject", "MakeOnePropOfNodeObject"},
  };
  for (auto& a : aliases)
    EXPECT_EQ(eval(std::string("type(ZOLK.") + a[1] + "), rawequal(ZOLK." + a[0] + ", ZOLK." + a[1] + ")"),
              "function, true")
        << a[0];
}

TEST_F(CoreComponents, RecordsHoldTheCallersTablesAndFreshDefaults) {
  // The record keeps a reference to the caller's colour, so a later change to `colour` shows in
  // the set. Position 6 holds it, after the tag and four coordinates.
  ok(R"(colour = { 114, 1, 2, 3, 4 }
        d = {}
        ZOLK.MakeOnePropOfBoundingRect(d, 0, 0, 1, 1, colour)
        e = ZOLK.MakeOnePropOfBoundingInterfaceFor3D({})
        f = ZOLK.MakeOnePropOfBoundingInterfaceFor3D({}))");
  EXPECT_EQ(eval("rawequal(d.CBoundingInterface[6], colour)"), "true");
  // A default colour is made for each record: changing one changes no other.
  EXPECT_EQ(eval("rawequal(e.CBoundingInterface[6], f.CBoundingInterface[6])"), "false");
}

TEST_F(CoreComponents, ASetThatIsNotATableIsLoggedAndReturned) {
  // Without a usable set the builder writes nothing, logs one error and returns its first argument
  // as it came, nil or text. The log is read after both calls and therefore holds both lines in
  // order.
  EXPECT_EQ(eval("ZOLK.MakeOnePropOfGraphicObject(nil, 1, 2)"), "nil");
  EXPECT_EQ(eval("ZOLK.MakeOnePropOfPosition('set', 1, 2)"), "set");
  EXPECT_EQ(log(), (std::vector<std::string>{"[error] ZOLK.MakeOnePropOfGraphicObject - data is not a table.",
                                             "[error] ZOLK.MakeOnePropOfPosition - data is not a table."}));
}

TEST_F(CoreComponents, HostileTablesRunNoMetamethodAndCannotCorruptTheSet) {
  // Each metamethod in the trap raises, so a single ordinary read, write or length on these tables
  // would make ok() fail. The metatable is taken off `d` at the end, because the checks below
  // index it and take its length themselves.
  ok(R"(
    local function hostile() error("metamethod ran") end
    trap = { __index = hostile, __newindex = hostile, __len = hostile, __call = hostile }
    d = setmetatable({}, trap)
    local v = setmetatable({ 1, 2, 3 }, trap)
    ZOLK.MakeOnePropOfGraphicObject(d, 1, 2)
    ZOLK.MakeOnePropOfPosition(d, 0, 0, 0, 0, 0, 0, 1, 1, 1, false, 1, v, v, setmetatable({}, trap))
    ZOLK.MakeOnePropOfEffectColor(d, setmetatable({ 114, 255 }, trap))
    ZOLK.MakeOnePropOfRenderObject(d, 2)
    ZOLK.MakeOnePropOfMotion(d, setmetatable({}, trap), nil, nil, nil, nil, v)
    setmetatable(d, nil))");
  // The last vector is an empty table. It still counts as present, so position 13 is true, but its
  // three values are nil at the very end of the record and do not print.
  EXPECT_EQ(eval("show(d.CPositionObject)"),
            R"({"CPositionObject-2", 0, 0, 0, 0, 0, 0, 1, 1, 1, false, true, true, 1, 2, 3, 1, 2, 3})");
  // The colour has only an alpha, 255, which becomes 1.0; the three absent channels read 0.0. The
  // flags call that followed kept them.
  EXPECT_EQ(eval("show(d.CRenderObject)"), R"({"CRenderObject-2", 0.0, 0.0, 0.0, 1.0, false, 2})");
  // Five names from five calls: the position adds two, while the effect colour and the render
  // object share one.
  EXPECT_EQ(eval("#d, d[5]"), "5, CMotionObject");
  // The empty altitude table writes true and four gaps, and the three-element box writes 1, 2, 3
  // and three gaps. The closing false still lands in its own place, so short input does not shift
  // later groups.
  EXPECT_EQ(eval("show(d.CMotionObject)"),
            R"({"CMotionObject-v001", 0, )" +
                eval("ZOLK.COLLISION_CHECK_HAS_BASE_ALTITUDE + ZOLK.COLLISION_CHECK_BOX") +
                R"(, true, nil, nil, nil, nil, 1, 2, 3, nil, nil, nil, false})");
}

// A set that guards its writes is written as a script's assignment would be:
// a read-only table refuses, an instance view stores into its instance data.
TEST_F(CoreComponents, ProtectedTablesKeepTheirRulesWhenUsedAsASet) {
  // BASE is a read-only class table, used below both as a set and as a stored record.
  ok("BASE = ZOLK.GetClass('ZOLK.Base')");
  // The message names key 1, so the write refused is that of the component name. It comes before
  // the record is stored, and nothing is left behind, as the next check shows.
  EXPECT_EQ(run("ZOLK.MakeOnePropOfNodeObject(ZOLK, 1)"), "attempting to change constant 1 to CNodeObject");
  EXPECT_EQ(run("ZOLK.MakeOnePropOfBoundingBox(BASE, 1, 2, 3, 4, 5, 6)"),
            "attempting to change constant 1 to CBoundingBox");
  EXPECT_EQ(eval("rawget(ZOLK, 'CNodeObject'), ZOLK.CNodeObject, ZOLK[1], rawget(BASE, 1), BASE.CBoundingBox"),
            "nil, nil, nil, nil, nil");
  // A record that is a read-only table is not changed in place either.
  EXPECT_EQ(build("d[1] = 'CRenderObject' d.CRenderObject = BASE ZOLK.MakeOnePropOfRenderObject(d, 2)"),
            "error: attempting to change constant 1 to CRenderObject-2");
  // The refused key is 2 here and 1 above: the colour builder changes the channels of a stored
  // record and leaves its tag, while the flags builder starts with the tag.
  EXPECT_EQ(build("d[1] = 'CRenderObject' d.CRenderObject = BASE ZOLK.MakeOnePropOfEffectColor(d)"),
            "error: attempting to change constant 2 to 1");
  EXPECT_EQ(eval("BASE[1], BASE[2], rawget(ZOLK.Base, 1)"), "nil, nil, nil");
  // V is an instance view. The second builder has to find through the view the record that the
  // first one stored, otherwise the name would be listed twice and the channels written anew. Its
  // omitted third argument resets the first call's true to false.
  ok(R"(V = ZOLK._SetClassToInstance({_baseID = {1, 2}}, nil, ZOLK.Graphic)
        ZOLK.MakeOnePropOfEffectColor(V, nil, true)
        ZOLK.MakeOnePropOfRenderObject(V, 4))");
  EXPECT_EQ(eval("show(V._originalData)"),
            R"({"CRenderObject", CRenderObject={"CRenderObject-2", 1, 1, 1, 1, false, 4}, _baseID={1, 2}})");
  // The raw reads show that the view itself stayed empty, so the writes did go into _originalData.
  EXPECT_EQ(eval("rawget(V, 1), rawget(V, 'CRenderObject')"), "nil, nil");
  EXPECT_EQ(log(), std::vector<std::string>{});
}

TEST_F(CoreComponents, WrongKindsAreWrittenAsGivenAndReportedByTheValidator) {
  // The builder checks no types and copies seven values after `d`; the 10 and 11 beyond them are
  // dropped. The text for print is fetched at run time because it contains an address.
  EXPECT_EQ(build("ZOLK.MakeOnePropOfBoundingRect(d, 'left', {}, print, true, 7, 8, 9, 10, 11)"),
            R"({"CBoundingInterface", CBoundingInterface={"CBoundingInterface-2", "left", {}, )" +
                eval("tostring(print)") + R"(, true, 7, 8, 9}})");
  // The validator reports every wrong position, one per line in ascending order, and does not stop
  // at the first. Position 8 holds the number 9 and passes.
  EXPECT_EQ(eval("valid(d)"),
            "\"CBoundingInterface\" (\"CBoundingInterface-2\"): position 2 holds a text, expected a number\n"
            "\"CBoundingInterface\" (\"CBoundingInterface-2\"): position 3 holds a table, expected a number\n"
            "\"CBoundingInterface\" (\"CBoundingInterface-2\"): position 4 holds a function, expected a number\n"
            "\"CBoundingInterface\" (\"CBoundingInterface-2\"): position 5 holds a boolean, expected a number\n"
            "\"CBoundingInterface\" (\"CBoundingInterface-2\"): position 6 holds a number, expected a colour value\n"
            "\"CBoundingInterface\" (\"CBoundingInterface-2\"): position 7 holds a number, expected a boolean");
  // A stored "CRenderObject" that is not a record is replaced, not changed.
  EXPECT_EQ(build("d[1] = 'CRenderObject' d.CRenderObject = true ZOLK.MakeOnePropOfEffectColor(d)"),
            R"({"CRenderObject", "CRenderObject", CRenderObject={"1", 1, 1, 1, 1, false}})");
  // A colour that is neither nil, false nor a table reads as four channels of 0.0, in contrast to
  // the default of 1 for no colour.
  EXPECT_EQ(build("ZOLK.MakeOnePropOfEffectColor(d, 12)"),
            R"({"CRenderObject", CRenderObject={"1", 0.0, 0.0, 0.0, 0.0, false}})");
  EXPECT_EQ(log(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zolk::test
