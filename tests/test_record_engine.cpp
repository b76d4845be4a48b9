// The record engine's operations that later builders rely on (counted groups,
// entries, nested sets, base IDs, the default rules, chained steps), shown on
// test records declared the way a builder is, and the validator's findings.
#include "core/context.h"
#include "props/record.h"
#include "props_fixture.h"

namespace zolk::test {
namespace {

using namespace zolk::props;

// A list of entries {number, nested set, instance}, then an optional nested
// set behind a has-flag, then a base ID.
constexpr auto kTestList = record("CTestList",
    variant("CTestList-v001"),
    text(1, def("none")), value(2, kAny, when_absent(true)), num(3, def(member("TEST_DEFAULT"))),
    each(4), num(entry(1)), wrap(entry(2)), base_id(entry(3)), end_(),
    flag(not_nil(5)), wrap(5), end_(),
    base_id(6));

// Groups inside groups: {name, {{x, y}, ...}} entries; then three pairs.
constexpr auto kTestNested = record("CTestNested",
    variant("1"),
    each(1), text(entry(1)), each(entry(2)), nums(entry(1), 2), end_(), end_(),
    each_of(2, 3), text(entry(1)), text(entry(2), def("")), end_());

// Shared by three tests: both numbers are required, so a call that fills only the first leaves a
// hole the validator reports.
constexpr auto kTestPair = record("CTestPair", variant("1"), num(1), num(2));

// Parameters are numbered after the set d, so parameter 1 is the text. One list entry takes four
// positions (number, nested set, two base ID numbers) after the count at position 5. With one
// entry the has-flag therefore lands at position 10 and the flagged set at 11; the tests below
// index by this arithmetic.
constexpr auto kMakeTestList = builder("MakeOnePropOfTestList", 6, write(kTestList));
// Both counted levels write their own length first, while the three fixed pairs carry none. The
// entry { 'a', { { 1, 2 }, { 3, 4 } } } becomes "a", 2, 1, 2, 3, 4, and { 'c' }, which has no
// inner list, becomes "c", 0.
constexpr auto kMakeTestNested = builder("MakeOnePropOfTestNested", 2, write(kTestNested));
// Arguments passed on in another order, and a step that runs only when asked.
constexpr auto kMakeTestPair = builder("MakeOnePropOfTestPair", 3,
    write(kTestPair, args(2, 1)), write_when(truthy(3), kTestPair, args(3)));

// A shared run of operations, spliced in; a check before the record.
constexpr Ops<2> pair_of(int a, int b) { return {num(a), num(b, def(0))}; }
// pair_of puts parameter 3 ahead of the list, so the written order differs from the parameter
// order. entry(0) is the list entry itself rather than a field of it: { 7, 8 } is written as 2, 7,
// 8.
constexpr auto kTestChecked = record("CTestChecked",
    variant("1"), pair_of(1, 3), each(2), num(entry(0)), end_());
// The check stands before the write step, so a refused call leaves the set as it was and logs the
// given text.
constexpr auto kMakeTestChecked = builder("MakeOnePropOfTestChecked", 3,
    check(all_of(truthy(1), nonempty(2)), "ZOLK.MakeOnePropOfTestChecked - first or list is nil."),
    write(kTestChecked));

// A composite: other builders called on one set with parameters and fixed values.
constexpr auto kMakeTestThing = builder("MakePropsOfTestThing", 5,
    invoke("MakeOnePropOfGraphicObject", member("TEST_DEFAULT"), 0),
    invoke("MakeOnePropOfBoundingRect", 0, 0, param(1), param(2)),
    invoke("MakeOnePropOfPosition", param(3), param(4), 0, 0, 0, 0, 1, 1, 1, false, Value(), Value(), Value(), Value(), 5),
    invoke_when(is_false(5), "MakeOnePropOfNodeObject", 32),
    invoke("MakeOnePropOfNothingThatExists", 1));

// A builder declared above can be called from Lua only if it is listed here, since SetUp defines
// exactly these.
constexpr BuilderRef kTestBuilders[] = {kMakeTestList, kMakeTestNested, kMakeTestPair, kMakeTestChecked, kMakeTestThing};

class RecordEngine : public Props {
 protected:
  void SetUp() override {
    Props::SetUp();
    push_namespace(L);
    // push_namespace leaves the namespace table on top of the stack, where index -1 finds it. The
    // pop afterwards restores the balance.
    define_builders(L, -1, kTestBuilders);
    lua_pop(L, 1);
    // This 42 appears in the expected sets wherever parameter 3 of the list builder is missing,
    // and as the first value of the composite's CGraphicObject.
    provide_constant("TEST_DEFAULT", 42);
    // Globals shared by the test expressions: S1 and S2 are small valid sets told apart by their
    // number, and inst carries the base ID 3, 4.
    ok(R"(S1 = ZOLK.MakeOnePropOfNodeObject({}, 1)
          S2 = ZOLK.MakeOnePropOfNodeObject({}, 2)
          inst = { _baseID = { 3, 4 } })");
  }
};

TEST_F(RecordEngine, CountedGroupsWriteTheLengthThenEveryEntry) {
  // Each case holds a call, the set it must give and, if that set does not fit its record, the
  // findings of the validator. In the first case the count 2 is followed by 1, {0, S1}, 3, 4 and
  // then 2, {0, S2}, 0, 0, because the second entry names no instance. A present fifth argument
  // turns the flag to true and adds its set; without it the flag is false and no position is used.
  check_sets({
      {"ZOLK.MakeOnePropOfTestList(d, 'a', false, nil, { { 1, S1, inst }, { 2, S2 } }, S1, inst)",
       R"({"CTestList", CTestList={"CTestList-v001", "a", false, 42, 2, 1, {0, {"CNodeObject", CNodeObject={"1", 1}}}, 3, 4, 2, {0, {"CNodeObject", CNodeObject={"1", 2}}}, 0, 0, true, {0, {"CNodeObject", CNodeObject={"1", 1}}}, 3, 4}})"},
      // Defaults: "none" for a missing text, true only for a missing value, a
      // namespace constant read at run time; no entries, no flagged set, no base ID.
      {"ZOLK.MakeOnePropOfTestList(d, false)", R"({"CTestList", CTestList={"CTestList-v001", "none", true, 42, 0, false, 0, 0}})"},
      {"ZOLK.MakeOnePropOfTestList(d, 0, 0, 7, {})", R"({"CTestList", CTestList={"CTestList-v001", 0, 0, 7, 0, false, 0, 0}})",
       R"("CTestList" ("CTestList-v001"): position 2 holds a number, expected a text)"},
      {"ZOLK.MakeOnePropOfTestNested(d, { { 'a', { { 1, 2 }, { 3, 4 } } }, { 'b', {} }, { 'c' } }, { { 'p', 'q' }, { 'r' }, { 's', 't' } })",
       R"({"CTestNested", CTestNested={"1", 3, "a", 2, 1, 2, 3, 4, "b", 0, "c", 0, "p", "q", "r", "", "s", "t"}})"},
      // Fixed groups are written whole: missing entries leave holes.
      {"ZOLK.MakeOnePropOfTestNested(d, {}, { { 'p', 'q' } })",
       R"({"CTestNested", CTestNested={"1", 0, "p", "q", nil, "", nil, ""}})",
       "\"CTestNested\" (\"1\"): position 5 is missing, expected a text\n"
       "\"CTestNested\" (\"1\"): position 7 is missing, expected a text"},
  });
}

TEST_F(RecordEngine, NestedSetsAreHeldByReference) {
  ok("d = ZOLK.MakeOnePropOfTestList({}, 'a', nil, nil, { { 1, S1 } }, S2)");
  // The caller's own table sits inside the wrapper, so a later change to S1 also shows in d.
  // Position 7 is the second value of the only entry; position 11 follows the flag at 10.
  EXPECT_EQ(eval("rawequal(d.CTestList[7][2], S1), rawequal(d.CTestList[11][2], S2)"), "true, true");
}

TEST_F(RecordEngine, BaseIdsAreReadThroughViewsAndZeroWhenMissing) {
  // The base ID is reachable only through __index here, so this lookup has to honour metatables,
  // unlike the reading of lists and their entries. An incomplete ID such as { 5 } is not padded to
  // 5, 0 but replaced by 0, 0 as a whole, and so is an instance that is no table.
  ok("view = setmetatable({}, { __index = { _baseID = { 7, 8 } } })");
  check_sets({
      {"ZOLK.MakeOnePropOfTestList(d, 'a', nil, nil, nil, nil, view)",
       R"({"CTestList", CTestList={"CTestList-v001", "a", true, 42, 0, false, 7, 8}})"},
      {"ZOLK.MakeOnePropOfTestList(d, 'a', nil, nil, nil, nil, { _baseID = { 5 } })",
       R"({"CTestList", CTestList={"CTestList-v001", "a", true, 42, 0, false, 0, 0}})"},
      {"ZOLK.MakeOnePropOfTestList(d, 'a', nil, nil, nil, nil, 12)",
       R"({"CTestList", CTestList={"CTestList-v001", "a", true, 42, 0, false, 0, 0}})"},
  });
}

TEST_F(RecordEngine, StepsPassTheirArgumentsOnAsMapped) {
  // args(2, 1) feeds the builder's second argument to the record's first parameter, which turns 1,
  // 2 into 2, 1. In the second case the third argument triggers another write with that argument
  // alone: the name is listed a second time, and the new record {"1", 3} replaces the old one
  // without keeping its values.
  check_sets({
      {"ZOLK.MakeOnePropOfTestPair(d, 1, 2)", R"({"CTestPair", CTestPair={"1", 2, 1}})"},
      {"ZOLK.MakeOnePropOfTestPair(d, 1, 2, 3)", R"({"CTestPair", "CTestPair", CTestPair={"1", 3}})",
       R"("CTestPair" ("1"): position 3 is missing, expected a number)"},
  });
}

TEST_F(RecordEngine, ChecksRefuseTheCallBeforeAnythingIsWritten) {
  check_sets({{"ZOLK.MakeOnePropOfTestChecked(d, 5, { 7, 8 }, 9)", R"({"CTestChecked", CTestChecked={"1", 5, 9, 2, 7, 8}})"},
              {"ZOLK.MakeOnePropOfTestChecked(d, 5, { 7 })", R"({"CTestChecked", CTestChecked={"1", 5, 0, 1, 7}})"}});
  // Accepted calls log nothing. Reading the log also empties it, which is why every round of the
  // loop below can expect exactly one line.
  EXPECT_EQ(log(), std::vector<std::string>{});
  // One case for each way to fail: an empty list, a first argument that is nil or false, and a
  // second argument that is text although it has a length.
  for (const char* args : {"5, {}", "nil, { 1 }", "false, { 1 }", "5, 'list'"}) {
    EXPECT_EQ(build(std::string("ZOLK.MakeOnePropOfTestChecked(d, ") + args + ")"), "{}") << args;
    EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.MakeOnePropOfTestChecked - first or list is nil."}) << args;
  }
}

TEST_F(RecordEngine, CompositesCallOtherBuildersOnOneSet) {
  // The expected text is cut into pieces because its two halves are ordered differently. The name
  // list follows the order of the calls, while the records are printed sorted by name. CNodeObject
  // is therefore appended at the end of the list but printed between CLayoutObject and
  // CPositionObject.
  const char* common =
      R"("CGraphicObject", "CBoundingInterface", "CPositionObject", "CLayoutObject", )";
  const char* records =
      R"(CBoundingInterface={"1", 0, 0, 100, 30}, CGraphicObject={"1", 42, 0}, CLayoutObject={"CLayoutObject-2", 5, 0}, )";
  const char* position = R"(CPositionObject={"CPositionObject-2", 10, 20, 0, 0, 0, 0, 1, 1, 1, false, true, false})";
  // The fifth argument is left out, which is not the same as false: is_false(5) holds only for an
  // explicit false, so no CNodeObject is written until the call further down passes one.
  EXPECT_EQ(build("ZOLK.MakePropsOfTestThing(d, 100, 30, 10, 20)"),
            std::string("{") + common + records + position + "}");
  EXPECT_EQ(eval("valid(d)"), "valid");
  EXPECT_EQ(build("ZOLK.MakePropsOfTestThing(d, 100, 30, 10, 20, false)"),
            std::string("{") + common + R"("CNodeObject", )" + records + R"(CNodeObject={"1", 32}, )" + position + "}");
  // Even with every parameter missing, the composite returns the set it was given, so calls can be
  // chained.
  EXPECT_EQ(eval("rawequal(ZOLK.MakePropsOfTestThing(d), d)"), "true");
  // The last step of the composite names a builder that does not exist. It is skipped without an
  // error and without a log line.
  EXPECT_EQ(log(), std::vector<std::string>{});
}

TEST_F(RecordEngine, OddListsAndEntriesAreReadRawAndNeverRaise) {
  // The metamethods raise when touched, so a single lookup or length taken through them would make
  // the script fail. The first entry is a number instead of a table, and the second is a table
  // that holds only its number.
  ok(R"(d = {}
        local function hostile() error("metamethod ran") end
        local trap = { __index = hostile, __len = hostile }
        ZOLK.MakeOnePropOfTestList(d, 'a', nil, nil, setmetatable({ 7, setmetatable({ 5 }, trap) }, trap), 'x', 'y'))");
  // Unusable entries still take their four positions: the entry 7 gives nil, {0}, 0, 0 and { 5 }
  // gives 5, {0}, 0, 0. The text 'x' is not nil, so the flag is true and the text is wrapped
  // unchecked. Reporting it is left to the validator.
  EXPECT_EQ(eval("show(d.CTestList)"),
            R"({"CTestList-v001", "a", true, 42, 2, nil, {0}, 0, 0, 5, {0}, 0, 0, true, {0, "x"}, 0, 0})");
  EXPECT_EQ(eval("valid(d)"),
            "\"CTestList\" (\"CTestList-v001\"): position 6 is missing, expected a number\n"
            "\"CTestList\" (\"CTestList-v001\"): position 7, nested set: the property set is nothing, not a table\n"
            "\"CTestList\" (\"CTestList-v001\"): position 11, nested set: the property set is nothing, not a table\n"
            "\"CTestList\" (\"CTestList-v001\"): position 15, nested set: the property set is a text, not a table");
}

TEST_F(RecordEngine, LongListsAreWrittenWhole) {
  ok(R"(d = {}
        local list = {}
        for i = 1, 50000 do list[i] = { i } end
        ZOLK.MakeOnePropOfTestList(d, 'a', nil, nil, list))");
  // Entry i starts at position 5 + 4i - 3, so the last one starts at 200002. The total is 5
  // positions up to the count, 200000 for the entries, and 3 more for the false flag and the two
  // zeros of the base ID.
  EXPECT_EQ(eval("d.CTestList[5], d.CTestList[6], d.CTestList[5 + 4 * 50000 - 3], #d.CTestList"),
            "50000, 1, 50000, 200008");
  // Only the first line is compared. The entries name no nested set, and the first of them is at
  // position 7.
  EXPECT_EQ(eval("valid(d):match('^[^\\n]*')"),
            "\"CTestList\" (\"CTestList-v001\"): position 7, nested set: the property set is nothing, not a table");
}

TEST_F(RecordEngine, ValidatorFollowsCountsAndReportsWhatDoesNotFit) {
  struct Finding {
    const char* set;
    const char* findings;
  };
  // The records are written by hand, to reach shapes the builder does not produce. After a count
  // that is no whole number or too large, the place of everything behind it is unknown, so that
  // finding stands alone. A wrong flag or nested set is reported at its position, and findings
  // inside a nested set carry the path that leads to it.
  const Finding cases[] = {
      {"{ 'CTestList', CTestList = { 'CTestList-v001', 'a', true, 1, 1, 5, { 0, S1 }, 1, 2, false, 0, 0 } }", "valid"},
      {"{ 'CTestList', CTestList = { 'CTestList-v001', 'a', true, 1, 1.5, 5 } }",
       "\"CTestList\" (\"CTestList-v001\"): position 5 should hold a count"},
      {"{ 'CTestList', CTestList = { 'CTestList-v001', 'a', true, 1, 99, 5 } }",
       "\"CTestList\" (\"CTestList-v001\"): the count 99 at position 5 is more than the record holds"},
      {"{ 'CTestList', CTestList = { 'CTestList-v001', 'a', true, 1, 0, 'yes', 0, 0 } }",
       "\"CTestList\" (\"CTestList-v001\"): position 6 holds a text, expected a boolean"},
      {"{ 'CTestList', CTestList = { 'CTestList-v001', 'a', true, 1, 0, true, { 0, { 'CNodeObject', CNodeObject = { '1' } } }, 0, 0 } }",
       "\"CTestList\" (\"CTestList-v001\"): position 7, nested set: \"CNodeObject\" (\"1\"): position 2 is missing, expected a number"},
      {"{ 'CTestList', CTestList = { 'CTestList-v001', 'a', true, 1, 0, true, { 1, S1 }, 0, 0 } }",
       "\"CTestList\" (\"CTestList-v001\"): position 7 holds a table, expected a nested set (TABLE)"},
      {"{ 'CTestList', CTestList = { 'CTestList-v001', 'a', true, 1, 0, false, 0, 0, 9 } }",
       "\"CTestList\" (\"CTestList-v001\"): 9 values, expected 8"},
  };
  for (const Finding& c : cases) EXPECT_EQ(eval(std::string("valid(") + c.set + ")"), c.findings) << c.set;
}

TEST_F(RecordEngine, ValidatorChecksTheSetItself) {
  struct Finding {
    const char* set;
    const char* findings;
  };
  // The name list and the records are checked against each other in both directions: a listed name
  // needs a record, and a record needs to be listed. An unknown component or format tag is
  // reported by name, as there is no declared layout to compare its values with. In the case with
  // key 3, the gap at 2 ends the name list, so the later entry counts as a stray key.
  const Finding cases[] = {
      {"{}", "valid"},
      {"nil", "the property set is nothing, not a table"},
      {"5", "the property set is a number, not a table"},
      {"{ 'CNodeObject', 7, CNodeObject = { '1', 1 } }", "name list entry 2 holds a number, expected a component name"},
      {"{ 'CNodeObject' }", "\"CNodeObject\" is listed but has no record"},
      {"{ 'CNodeObject', CNodeObject = 'x' }", "\"CNodeObject\": the record is a text, not a table"},
      {"{ 'CUnheardOf', CUnheardOf = { '1' } }", "\"CUnheardOf\" is not a component this framework writes"},
      {"{ 'CGraphicObject', CGraphicObject = { 'CGraphicObject-3', 1, 2 } }",
       "\"CGraphicObject\": format tag \"CGraphicObject-3\" is not one this framework writes (it writes \"1\", "
       "\"CGraphicObject-2\")"},
      {"{ 'CNodeObject', CNodeObject = { 1, 1 } }", "\"CNodeObject\": position 1 holds a number, expected a format tag"},
      {"{ 'CNodeObject', CNodeObject = { '1', 1, flags = 2 } }", "\"CNodeObject\" (\"1\"): key flags is not a position"},
      {"{ 'CNodeObject', CNodeObject = { '1', 1 }, CFrame = { '1', false } }",
       "\"CFrame\" has a record but is not in the name list"},
      {"{ 'CNodeObject', [3] = 'CNodeObject', CNodeObject = { '1', 1 } }",
       "key 3 is neither a name list position nor a component name"},
      // A material lives under its own name and starts with its unpacked start values.
      {"{ 'brick', brick = { { 2, { 4, 'CMaterialData-v001', 'brick' } }, { 1, '1', 0 } } }", "valid"},
      // Listing a component twice is allowed: its record was replaced.
      {"ZOLK.MakeOnePropOfBoundingSphere(ZOLK.MakeOnePropOfBoundingSphere({}, 1, 0, 0, 0), 2, 0, 0, 0)", "valid"},
  };
  for (const Finding& c : cases) EXPECT_EQ(eval(std::string("valid(") + c.set + ")"), c.findings) << c.set;
}

TEST_F(RecordEngine, ValidatorStopsAtSetsNestedIntoThemselves) {
  // The list is empty and the flag is true, so the flagged set is the table itself and following
  // it would never end.
  ok(R"(loop = { 'CTestList' }
        loop.CTestList = { 'CTestList-v001', 'a', true, 1, 0, true, { 0, loop }, 0, 0 })");
  std::string findings = eval("valid(loop)");
  EXPECT_NE(findings.find("nested set: sets nest deeper than 8 levels"), std::string::npos) << findings;
  // The second result is a list of findings. It holds one entry, so the levels passed on the way
  // down add none of their own.
  EXPECT_EQ(eval("select('#', ZOLK.ValidatePropertySet(loop)), #select(2, ZOLK.ValidatePropertySet(loop))"), "2, 1");
}

TEST_F(RecordEngine, ValidatorReadsMotionGroupsFromTheCheckFlag) {
  ok(R"(gravity = ZOLK.COLLISION_CHECK_HAS_GRAVITY
        knee = ZOLK.COLLISION_CHECK_AVATAR)");
  // The same seven values are checked under two flags at position 3. With the avatar flag added
  // the record expects one more number, so the closing false sits at position 7 where a number
  // belongs, and position 8 is missing.
  EXPECT_EQ(eval("valid({ 'CMotionObject', CMotionObject = { 'CMotionObject-v001', 0, gravity, 0, 0, -1, false } })"),
            "valid");
  EXPECT_EQ(eval("valid({ 'CMotionObject', CMotionObject = { 'CMotionObject-v001', 0, gravity + knee, 0, 0, -1, false } })"),
            "\"CMotionObject\" (\"CMotionObject-v001\"): position 7 holds a boolean, expected a number\n"
            "\"CMotionObject\" (\"CMotionObject-v001\"): position 8 is missing, expected a number or a boolean");
}

// A record some other part of the framework writes itself: the validator
// knows it once declared.
constexpr auto kTestLoader = record("CTestLoader", variant("1"), text(1));
// This record has no builder, so declaring it is the only way the validator learns of it.
constexpr RecordRef kTestRecords[] = {kTestLoader};

TEST_F(RecordEngine, DeclaredRecordsAreKnownToTheValidator) {
  // This has to run before declare_records, because the declaration then holds for the rest of
  // this Lua state.
  EXPECT_EQ(eval("valid({ 'CTestLoader', CTestLoader = { '1', 'a.lua' } })"),
            "\"CTestLoader\" is not a component this framework writes");
  declare_records(L, kTestRecords);
  EXPECT_EQ(eval("valid({ 'CTestLoader', CTestLoader = { '1', 'a.lua' } })"), "valid");
  EXPECT_EQ(eval("valid({ 'CTestLoader', CTestLoader = { '1' } })"),
            "\"CTestLoader\" (\"1\"): position 2 is missing, expected a text");
}

TEST_F(RecordEngine, BuildersRunFromCppWithTheArgumentsOnTheStack) {
  lua_newtable(L);
  int data = lua_gettop(L);
  lua_pushinteger(L, 5);
  lua_pushinteger(L, 6);
  // The nil fills the third parameter and keeps the step guarded by truthy(3) from running.
  lua_pushnil(L);
  props::run(L, kMakeTestPair, data, data);
  // run leaves the three arguments on the stack. They are dropped next, so that the set is on top
  // when lua_setglobal pops it.
  EXPECT_EQ(lua_gettop(L), data + 3);
  lua_settop(L, data);
  lua_setglobal(L, "d");
  EXPECT_EQ(eval("show(d)"), R"({"CTestPair", CTestPair={"1", 6, 5}})");
}

}  // namespace
}  // namespace zolk::test
