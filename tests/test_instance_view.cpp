// Instance views: the lookup order, the write refusals, locking, enumeration.
#include "fixture.h"

namespace zolk::test {
namespace {

// Runs short Lua snippets against views from ZOLK._SetClassToInstance and ZOLK.SetClassToInstance
// and compares the values or error texts that come back as strings. SetUp runs before each test
// and leaves the globals v and data: v is the view, data the table behind it. Some names are
// planted to tell the layers apart: shared sits in both Cls and Fw, while flag and fwFalse are
// false, so a test can see which layer answered or refused. Tests that need another shape build
// their own view next to v.
class InstanceViews : public State {
 protected:
  // graphic is itself a view, with no class and GFw as its framework class, so guiOnly can reach v
  // through data._graphic alone.
  void SetUp() override {
    State::SetUp();
    ok("Fw = ZOLK.StartClassDefinition('Fw') Fw.fwOnly = 'fw' Fw.shared = 'fw' Fw.fwFalse = false "
       "ZOLK.FinishClassDefinition('Fw')"
       "GFw = ZOLK.StartClassDefinition('GFw') GFw.guiOnly = 'gui' ZOLK.FinishClassDefinition('GFw')"
       "Cls = ZOLK.StartClassDefinition('Cls', 'ZOLK.Base') Cls.clsOnly = 'cls' Cls.shared = 'cls' "
       "Cls.flag = false ZOLK.FinishClassDefinition('Cls')"
       "graphic = ZOLK._SetClassToInstance({ _baseID = { 9, 9 } }, nil, ZOLK.GetClass('GFw'))"
       "data = { _baseID = { 1, 2 }, own = 'data', _graphic = graphic }"
       "v = ZOLK._SetClassToInstance(data, ZOLK.GetClass('Cls'), Fw)");
  }
};

TEST_F(InstanceViews, ReadsClassThenDataThenFrameworkThenGraphic) {
  // shared is in Cls and in Fw and reads as cls, so the class answers before the framework class.
  EXPECT_EQ(eval("v.clsOnly, v.own, v.fwOnly, v.guiOnly, v.shared, v.nowhere"), "cls, data, fw, gui, cls, nil");
  EXPECT_EQ(eval("v._baseID[2], rawequal(v._originalData, data), rawequal(v._frameworkClass, Fw)"), "2, true, true");
}

TEST_F(InstanceViews, WritesGoToTheDataUnlessAClassHoldsTheName) {
  ok("v.newField = 4");
  EXPECT_EQ(eval("data.newField, rawget(v, 'newField')"), "4, nil");
  // The digit in the text tells which layer refused: 1 the framework class, 2 the graphic, 3 the
  // class.
  EXPECT_EQ(run("v.fwOnly = 1"), "test:1: attempting to change constant1 fwOnly to 1");
  EXPECT_EQ(run("v.guiOnly = 1"), "test:1: attempting to change constant2 guiOnly to 1");
  EXPECT_EQ(run("v.clsOnly = nil"), "test:1: attempting to change constant3 clsOnly to nil");
  // Refusals are checked in another order than reads: shared reads as cls, yet it is the framework
  // class that refuses the write.
  EXPECT_EQ(run("v.shared = 0"), "test:1: attempting to change constant1 shared to 0");
}

TEST_F(InstanceViews, AFalseClassMemberDoesNotBlockWritesButStillWinsReads) {
  ok("v.flag = 'x' v.fwFalse = 'y'");
  // Both writes land in data. v.flag still reads false because Cls comes before the data;
  // v.fwFalse reads y because the data comes before Fw.
  EXPECT_EQ(eval("data.flag, v.flag, data.fwFalse, v.fwFalse"), "x, false, y, y");
}

TEST_F(InstanceViews, ViewsAreLockedAndEnumerateTheirOwnMembers) {
  EXPECT_EQ(eval("getmetatable(v)"), "locked");
  EXPECT_NE(run("setmetatable(v, nil)").find("cannot change a protected metatable"), std::string::npos);
  // pairs gives no fixed order, so the keys are sorted before they are compared. Fields of the
  // data, such as own, are not among them.
  ok("keys = {} for k in pairs(v) do keys[#keys + 1] = k end table.sort(keys)");
  EXPECT_EQ(eval("#keys, keys[1], keys[2]"), "2, _frameworkClass, _originalData");
}

TEST_F(InstanceViews, ViewsWithoutClassOrFrameworkClass) {
  ok("bare = ZOLK._SetClassToInstance({ x = 1 })");
  EXPECT_EQ(eval("bare.x, bare.y, rawget(bare, '_frameworkClass')"), "1, nil, nil");
  ok("bare.y = 2");
  EXPECT_EQ(eval("bare._originalData.y"), "2");
}

TEST_F(InstanceViews, SimpleViewReadsClassThenData) {
  ok("d = { own = 1, clsOnly = 'mine' } s = ZOLK.SetClassToInstance(d, ZOLK.GetClass('Cls'))");
  EXPECT_EQ(eval("s.clsOnly, s.own, s.fwOnly, s.GlueNothing"), "cls, 1, nil, nil");
  // The simple view refuses with its own text, which names the function and carries no digit.
  EXPECT_EQ(run("s.clsOnly = 3"), "test:1: ZOLK.SetClassToInstance - attempting to change constant clsOnly to 3");
  ok("s.flag = 9 s.other = 1");
  EXPECT_EQ(eval("d.flag, s.flag, d.other"), "9, false, 1");
}

TEST_F(InstanceViews, MethodsOfTheClassChainAreCalledThroughTheView) {
  // self inside Get is the view, so self.own falls through to the data and gives o.
  ok("M = ZOLK.OpenClassDefinition('M', 'ZOLK.Logic') function M:Get() return self.own end "
     "ZOLK.CloseClassDefinition('M') mv = ZOLK._SetClassToInstance({ own = 'o' }, ZOLK.GetClass('M'), ZOLK.Logic)");
  EXPECT_EQ(eval("mv:Get(), mv._classVersion, mv._className"), "o, 2, M");
}

TEST_F(InstanceViews, ViewsOfTheSameClassShareTheirMetatable) {
  ok("a = ZOLK._SetClassToInstance({}, ZOLK.GetClass('Cls')) b = ZOLK._SetClassToInstance({}, ZOLK.GetClass('Cls'))");
  lua_getglobal(L, "a");
  lua_getglobal(L, "b");
  // With a and b on the stack, -2 is a here. Its metatable is then pushed on top, so the same -2
  // means b on the next line.
  lua_getmetatable(L, -2);
  lua_getmetatable(L, -2);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_pop(L, 4);
}

}  // namespace
}  // namespace zolk::test
