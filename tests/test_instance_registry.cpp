/*
 * Checks how instances are registered, found, replaced and deleted by a base ID of two numbers.
 * INSTANCEMAP holds the current instance for a first number; when another second number takes that
 * slot, an old instance with a class moves to DELETEDMAP and can still be found by its full ID.
 * Constructing an instance puts a view around its data and registers the view instead. If neither
 * map has a match, the lookup may ask the engine for a graphic, which the tests with recording
 * glue cover.
 */
#include "fixture.h"
#include "recording_glue.h"

namespace zolk::test {
namespace {

using Registry = State;
using RegistryWithGlue = RecordingGlue;
using Lines = std::vector<std::string>;

// Run at the start of most tests. M and DM refer to the live maps and are not copies, so later
// checks see each change. Class A matters because a replaced instance is kept only if it has a
// class.
const char kClasses[] = R"(
  A = ZOLK.StartClassDefinition("A", "ZOLK.Logic")
  ZOLK.FinishClassDefinition("A")
  M = ZOLK_DYNAMIC_DATA.INSTANCEMAP
  DM = ZOLK_DYNAMIC_DATA.DELETEDMAP
)";

TEST_F(Registry, BaseIdTextUsesTheNumberForm) {
  EXPECT_EQ(eval("ZOLK.MakeBaseIDToString(5, 3)"), "5 3");
  // Whole floats print without ".0", and 2^53, a float in Lua, is rounded to 14 significant
  // digits: 9007199254740992 becomes 9.007199254741e+15.
  EXPECT_EQ(eval("ZOLK.MakeBaseIDToString(5.0, 2^53)"), "5 9.007199254741e+15");
  EXPECT_EQ(eval("ZOLK.MakeBaseIDToString(0.5, nil)"), "0.5 nil");
}

TEST_F(Registry, IsSameBaseIdComparesBothNumbers) {
  struct Case {
    const char* args;
    const char* same;
  };
  // Numbers compare by value, so 5 equals 5.0, but the text '5' does not match here although
  // GetInstance accepts it.
  const Case cases[] = {
      {"{5, 3}, {5, 3}", "true"},    {"{5, 3}, {5.0, 3}", "true"}, {"{5, 3}, {5, 4}", "false"},
      {"{5, 3}, {6, 3}", "false"},   {"nil, {5, 3}", "false"},     {"{5, 3}, nil", "false"},
      {"{5, 3}, {'5', 3}", "false"}, {"5, 5", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(std::string("ZOLK.IsSameBaseID(") + c.args + ")"), c.same) << c.args;
}

TEST_F(Registry, NewInstanceRegistersFreshDataWithItsClass) {
  ok(kClasses);
  ok("a = ZOLK.NewInstance('A', 5, 3); b = ZOLK.NewInstance('A', 5, 3); n = ZOLK.NewInstance(nil, 6, 1)");
  // Registering the same ID twice makes new data each time, and the later one holds the slot.
  EXPECT_EQ(eval("a ~= b, M[5] == b, a._class == ZOLK.GetClass('A'), a._baseID[1], a._baseID[2]"),
            "true, true, true, 5, 3");
  // A nil or unknown class name still yields an instance, just one without a class.
  EXPECT_EQ(eval("n._class, M[6] == n, ZOLK.NewInstance('Unknown', 7, 1)._class"), "nil, true, nil");
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 3) == b, ZOLK.GetInstance('5', '3') == b, ZOLK.GetInstance({5, 3}) == b"),
            "true, true, true");
}

TEST_F(Registry, SupersededInstanceStaysReachableByItsFullBaseId) {
  ok(kClasses);
  ok("old = ZOLK.NewInstance('A', 5, 2); new = ZOLK.NewInstance('A', 5, 3)");
  // The slot for 5 now holds second number 3, so the lookup of 5, 2 has to come from DELETEDMAP.
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 3) == new, ZOLK.GetInstance(5, 2) == old, DM[5][2] == old"),
            "true, true, true");
  // The same second number replaces without keeping the old one.
  ok("again = ZOLK.NewInstance('A', 5, 3)");
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 3) == again, DM[5][3]"), "true, nil");
}

TEST_F(Registry, SupersededInstanceWithoutClassIsDropped) {
  ok(kClasses);
  ok("old = ZOLK.NewInstance(nil, 5, 2); ZOLK.NewInstance('A', 5, 3)");
  // The true as third argument limits the lookup to logic instances, so nil here shows that the
  // old one is in neither map.
  EXPECT_EQ(eval("DM[5], ZOLK.GetInstance(5, 2, true)"), "nil, nil");
  // The full lookup falls through to the graphic lookup: in test mode no FOID
  // is known, so nothing.
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 2)"), "nil");
}

TEST_F(Registry, InstanceMapEntryIsCheckedAgainstTheSecondNumber) {
  ok(kClasses);
  ok("i = ZOLK.NewInstance('A', 5, 3)");
  // The slot is found by the first number alone; without comparing the second, 5, 4 would wrongly
  // return the instance of 5, 3.
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 4, true), ZOLK.GetInstance(5, 3, true) == i"), "nil, true");
}

TEST_F(Registry, BadIdsFindNothingAndNeverRaise) {
  ok(kClasses);
  ok("ZOLK.NewInstance('A', 5, 3)");
  // Each text is pasted in as the ID arguments of four calls. '5x' and '5\0' begin like numbers
  // but are not numeric as a whole, and the table with the raising __index must not let its error
  // out.
  const char* const args[] = {
      "nil, nil",        "5",           "0/0, 3",       "5, 0/0",       "math.huge, 3", "'abc', 3",
      "'5x', 3",         "'5\\0', 3",   "true, 3",      "{}, 3",        "{nil, 3}",     "{'a', 'b'}",
      "setmetatable({}, {__index = function() error('hostile') end})", "function() end, 3",
      "'', ''",
  };
  for (const char* a : args) {
    EXPECT_EQ(eval(std::string("ZOLK.GetInstance(") + a + ")"), "nil") << a;
    EXPECT_EQ(run(std::string("ZOLK.DeleteInstance(") + a + ")"), "") << a;
    EXPECT_EQ(run(std::string("ZOLK.NewInstance('A', ") + a + ")"), "") << a;
    EXPECT_EQ(run(std::string("ZOLK._NewInstance(") + a + ", {})"), "") << a;
  }
  // None of the bad calls may have disturbed the one good registration.
  EXPECT_EQ(eval("ZOLK.GetInstance(5, 3)._baseID[2]"), "3");
  EXPECT_EQ(log(), Lines{});
}

TEST_F(Registry, NewInstanceNormalizesNumericTextIds) {
  ok(kClasses);
  ok("i = ZOLK.NewInstance('A', '5', '3')");
  // Text IDs are stored as integers, so the text and number forms lead to the same map key.
  EXPECT_EQ(eval("math.type(i._baseID[1]), ZOLK.GetInstance(5, 3) == i"), "integer, true");
}

TEST_F(Registry, ZeroBaseIdWithoutInstanceGivesNothing) {
  EXPECT_EQ(eval("ZOLK.GetInstance(0, 0), ZOLK.GetInstance({0, 0})"), "nil, nil");
}

TEST_F(Registry, DeleteMarksTheInstanceDataAndForgetsIt) {
  ok(kClasses);
  // CallConstructor replaces the registered data with a view of it, so data and view are two
  // tables for one instance.
  ok("data = ZOLK.NewInstance('A', 5, 3); ZOLK.CallConstructor(5, 3); view = ZOLK.GetInstance(5, 3)");
  EXPECT_EQ(eval("view ~= data, view._originalData == data"), "true, true");
  ok("ZOLK.DeleteInstance(5, 3)");
  // rawget shows that the mark sits on the data itself; the view sees it by reading through. Code
  // that still holds either one can tell that the instance is gone.
  EXPECT_EQ(eval("M[5], rawget(data, '__ZOLK_DELETED__'), view.__ZOLK_DELETED__"), "nil, true, true");
  // Deleting again finds nothing and stays silent.
  ok("ZOLK.DeleteInstance(5, 3)");
  EXPECT_EQ(log(), Lines{});
}

TEST_F(Registry, DeleteOfSupersededInstanceLeavesTheLiveOne) {
  ok(kClasses);
  ok("old = ZOLK.NewInstance('A', 5, 2); new = ZOLK.NewInstance('A', 5, 3)");
  ok("ZOLK.DeleteInstance(5, 2)");
  // Only the older instance is marked. Its inner map stays but is empty: next would raise on nil,
  // so the nil result proves the table is still there.
  EXPECT_EQ(eval("old.__ZOLK_DELETED__, new.__ZOLK_DELETED__, M[5] == new, next(DM[5])"), "true, nil, true, nil");
  ok("ZOLK.DeleteInstance(5, 3)");
  EXPECT_EQ(eval("new.__ZOLK_DELETED__, M[5]"), "true, nil");
}

TEST_F(Registry, DeleteKeepsOtherSupersededInstancesOfTheSameNumber) {
  ok(kClasses);
  ok("a = ZOLK.NewInstance('A', 5, 1); b = ZOLK.NewInstance('A', 5, 2); c = ZOLK.NewInstance('A', 5, 3)");
  ok("ZOLK.DeleteInstance(5, 1)");
  // Removing second number 1 must clear that entry alone, not the whole inner map for 5.
  EXPECT_EQ(eval("DM[5][1], DM[5][2] == b, ZOLK.GetInstance(5, 2) == b"), "nil, true, true");
}

TEST_F(Registry, SetLogicClassMakesARegisteredView) {
  ok(kClasses);
  ok("d = ZOLK.NewInstance('A', 5, 3)");
  ok("v = ZOLK._SetLogicClass(d, 2)");
  // The number 2 selects ZOLK.Space, and the view takes over the slot that held the plain data.
  EXPECT_EQ(eval("v._frameworkClass == ZOLK.Space, v._originalData == d, M[5] == v"), "true, true, true");
  // Other logic types fall back to ZOLK.Logic, the text '2' included, since it is not converted.
  const char* const logic_types[] = {"nil", "0", "1", "3", "'2'"};
  for (const char* t : logic_types)
    EXPECT_EQ(eval(std::string("ZOLK._SetLogicClass({}, ") + t + ")._frameworkClass == ZOLK.Logic"), "true") << t;
  EXPECT_EQ(eval("ZOLK._SetLogicClass(nil), ZOLK._SetLogicClass(5)"), "nil, nil");
  // Without a complete base ID the view is made but not registered.
  ok("w = ZOLK._SetLogicClass({_baseID = {9}})");
  EXPECT_EQ(eval("w._baseID[1], M[9]"), "9, nil");
}

TEST_F(Registry, SecondConstructionWrapsTheDataNotTheView) {
  ok(kClasses);
  ok("d = ZOLK.NewInstance('A', 5, 3); v1 = ZOLK._SetLogicClass(d); v2 = ZOLK._SetLogicClass(v1, 2)");
  // Wrapping v1 again goes back to d, so views never stack up and _originalData leads to the data
  // in one step.
  EXPECT_EQ(eval("v2._originalData == d, v2._frameworkClass == ZOLK.Space, M[5] == v2"), "true, true, true");
}

TEST_F(Registry, SendDeleteIsSilentInTestMode) {
  ok("ZOLK.SendDelete({5, 3}); ZOLK.SendDelete(nil)");
  EXPECT_EQ(log(), Lines{});
}

TEST_F(RegistryWithGlue, SendDeleteAsksTheEngine) {
  ok("ZOLK.SendDelete({5, 3}); ZOLK.SendDelete(nil); ZOLK.SendDelete(5)");
  std::string msg = eval("ZOLK.MSG_DELETE");
  // One message for three calls: nil and a bare number carry no complete base ID, so nothing is
  // sent for them.
  EXPECT_EQ(calls(), Lines{"SendMessage(0, 0, 5, 3, " + msg + ")"});
}

TEST_F(RegistryWithGlue, GraphicFallbackAsksTheEngineForTheFoid) {
  // The prepared answer decides the class of the result: 65565 leads to Button, while 65557
  // further down leads to Camera.
  ok("REC:answer('GetGraphicFOID', 65565)");
  ok("g = ZOLK.GetInstance(7, 1)");
  // The graphic found this way is not entered in INSTANCEMAP.
  EXPECT_EQ(eval("g._frameworkClass == ZOLK.Button, g._baseID[1], g._baseID[2], ZOLK_DYNAMIC_DATA.INSTANCEMAP[7]"),
            "true, 7, 1, nil");
  EXPECT_EQ(calls(), Lines{"GetGraphicFOID(7, 1)"});
  // A FOID given skips the question; onlyLogicInstance and (0, 0) never ask.
  ok("g = ZOLK.GetInstance(7, 1, false, 65557)");
  EXPECT_EQ(eval("g._frameworkClass == ZOLK.Camera"), "true");
  EXPECT_EQ(eval("ZOLK.GetInstance(7, 1, true), ZOLK.GetInstance(0, 0)"), "nil, nil");
  // The earlier read emptied the record, so an empty list means no question was asked since then.
  EXPECT_EQ(calls(), Lines{});
  // A list ignores the other arguments: the full lookup applies.
  EXPECT_EQ(eval("ZOLK.GetInstance({7, 1}, nil, true, 65557)._frameworkClass == ZOLK.Button"), "true");
  EXPECT_EQ(calls(), Lines{"GetGraphicFOID(7, 1)"});
}

TEST_F(RegistryWithGlue, SupersededClasslessInstanceFallsThroughToTheGraphicLookup) {
  ok("REC:answer('GetGraphicFOID', 65551)");
  ok("A = ZOLK.StartClassDefinition('A'); ZOLK.NewInstance(nil, 5, 2); ZOLK.NewInstance('A', 5, 3)");
  ok("g = ZOLK.GetInstance(5, 2)");
  // The instance 5, 2 had no class and was dropped when 5, 3 came, so the result is a graphic
  // built for the ID asked, with second number 2.
  EXPECT_EQ(eval("g._frameworkClass == ZOLK.Graphic, g._baseID[2]"), "true, 2");
}

}  // namespace
}  // namespace zolk::test
