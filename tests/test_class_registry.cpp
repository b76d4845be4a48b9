// The class registry, finished classes and superclass calls.
#include "fixture.h"

namespace zolk::test {
namespace {

using Classes = State;

// The second call's superclass and version are ignored: the version stays 3 and no _superClass is
// stored.
TEST_F(Classes, StartGivesTheExistingEntryUnchanged) {
  ok("A = ZOLK.StartClassDefinition('A', nil, 3) B = ZOLK.StartClassDefinition('A', 'ZOLK.Base', 7)");
  EXPECT_EQ(eval("rawequal(A, B), B._classVersion, B._className, rawget(B, '_superClass')"), "true, 3, A, nil");
}

TEST_F(Classes, NewClassGetsRegistryMembers) {
  ok("S = ZOLK.OpenClassDefinition('Sub', 'ZOLK.Logic')");
  // OpenClassDefinition stores version 2 when none is passed. The superclass link holds the same
  // object that GetClass returns.
  EXPECT_EQ(eval("S._className, S._classVersion, rawequal(S._superClass, ZOLK.GetClass('ZOLK.Logic'))"),
            "Sub, 2, true");
  EXPECT_EQ(eval("type(S._NewSubClass), rawequal(ZOLK.GetClass('Sub'), S)"), "function, true");
  EXPECT_EQ(eval("S.GlueNothing, rawget(S, 'unknown')"), "nil, nil");
}

TEST_F(Classes, MissingSuperclassIsLoggedAndTheClassIsARoot) {
  ok("R = ZOLK.StartClassDefinition('R', 'NoSuch')");
  // The text names ZOLK.OpenClassDefinition although the script called StartClassDefinition; the
  // comparison is exact.
  EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.OpenClassDefinition - can not find superClass [NoSuch] of [R]"});
  EXPECT_EQ(eval("R._superClass, getmetatable(R)"), "nil, nil");
  ok("E = ZOLK.StartClassDefinition('E', '')");
  // An empty superclass name means no superclass, so unlike an unknown name it logs nothing.
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(eval("E._superClass"), "nil");
}

TEST_F(Classes, VersionFallsThroughToTheSuperclass) {
  ok("ZOLK.OpenClassDefinition('V2', 'ZOLK.Base') C = ZOLK.StartClassDefinition('Child', 'V2')");
  // The rawget shows that StartClassDefinition stored no version on Child; the 2 is read from V2.
  EXPECT_EQ(eval("C._classVersion, rawget(C, '_classVersion')"), "2, nil");
}

TEST_F(Classes, MethodsAreInheritedAndOverridden) {
  // The adjacent literals join into one chunk with nothing between the statements, which Lua
  // accepts. K is left unfinished, so inheritance must work before FinishClassDefinition.
  ok("P = ZOLK.StartClassDefinition('P') function P.Who() return 'P' end function P.Only() return 'only' end "
     "ZOLK.FinishClassDefinition('P')"
     "K = ZOLK.StartClassDefinition('K', 'P') function K.Who() return 'K' end");
  EXPECT_EQ(eval("K.Who(), K.Only()"), "K, only");
}

TEST_F(Classes, FinishedClassesAreReadOnlyThroughTheRegistry) {
  ok("F = ZOLK.StartClassDefinition('F') F.value = 1 ZOLK.FinishClassDefinition('F')");
  // Changing an existing key and adding a new one must both raise an error, with the key and the
  // new value in the text.
  EXPECT_EQ(run("ZOLK.GetClass('F').value = 2"), "test:1: attempting to change constant value to 2");
  EXPECT_EQ(run("ZOLK.GetClass('F').added = true"), "test:1: attempting to change constant added to true");
  EXPECT_EQ(eval("ZOLK.GetClass('F').value, getmetatable(ZOLK.GetClass('F'))"), "1, locked");
  ok("F.direct = 3");  // the table the definer holds stays an ordinary table
  // The view reads through to F instead of copying it, so a field added after finishing shows up.
  EXPECT_EQ(eval("ZOLK.GetClass('F').direct"), "3");
  ok("ZOLK.FinishClassDefinition('F')");
  EXPECT_EQ(eval("ZOLK.GetClass('F').value, ZOLK.GetClass('F')._className"), "1, F");
  // Starting a finished class again returns the locked view, so a script cannot regain write
  // access by reopening the name.
  EXPECT_EQ(eval("rawequal(ZOLK.StartClassDefinition('F'), ZOLK.GetClass('F'))"), "true");
}

TEST_F(Classes, FinishSetsProtectClassAndIgnoresUnknownNames) {
  // The flag is reset to false first, so it shows whether the call touched it: an unregistered
  // name leaves it false, a registered one turns it true.
  ok("PROTECT_CLASS = false ZOLK.FinishClassDefinition('Nobody')");
  EXPECT_EQ(eval("PROTECT_CLASS, ZOLK.GetClass('Nobody')"), "false, nil");
  ok("ZOLK.StartClassDefinition('G') PROTECT_CLASS = false ZOLK.CloseClassDefinition('G')");
  EXPECT_EQ(eval("PROTECT_CLASS, rawequal(ZOLK.CloseClassDefinition, ZOLK.FinishClassDefinition)"), "true, true");
}

TEST_F(Classes, RegistryRefusesReplacingAName) {
  ok("ZOLK.StartClassDefinition('Once')");
  // Compares the beginning of the message, because it ends in a table address that differs between
  // runs.
  EXPECT_EQ(run("ZOLK.CLASSMAP.Once = {}").rfind("test:1: attempting to change constant Once to table: ", 0), 0u);
  // A new name may be written straight into CLASSMAP, and its value need not be a table.
  ok("ZOLK.CLASSMAP.Fresh = 5");
  EXPECT_EQ(eval("ZOLK.GetClass('Fresh')"), "5");
}

TEST_F(Classes, FrameworkClassesAreRegisteredInTheirTree) {
  const char* rows[][2] = {
      {"Base", "nil"},        {"Graphic", "ZOLK.Base"}, {"GUI", "ZOLK.Graphic"},   {"ListBox", "ZOLK.GUI"},
      {"View", "ZOLK.GUI"},   {"ScrollBar", "ZOLK.GUI"}, {"Button", "ZOLK.GUI"},    {"Camera", "ZOLK.Graphic"},
      {"Light", "ZOLK.Graphic"}, {"Terrain", "ZOLK.Graphic"}, {"Logic", "ZOLK.Base"}, {"Space", "ZOLK.Logic"},
      {"Network", "ZOLK.Base"}, {"DBConn", "ZOLK.Base"}, {"ImageContainer", "nil"}, {"ModelContainer", "nil"},
      {"Binary", "nil"},      {"MaterialMaker", "nil"}, {"ShaderInfoMaker", "nil"}, {"ModelMaker", "nil"},
      {"ModelData", "nil"},
  };
  for (auto& row : rows) {
    std::string m = std::string("ZOLK.") + row[0];
    // For a root class the "and" expression stops at nil, which prints as the "nil" in the row.
    // The last value shows that these classes carry no version.
    EXPECT_EQ(eval(m + "._className, " + m + "._superClass and " + m + "._superClass._className, " + m +
                   "._classVersion"),
              m + ", " + row[1] + ", nil");
    // The member is the class table; the registry holds its read-only view.
    EXPECT_EQ(eval("rawequal(" + m + ", ZOLK.GetClass('" + m + "')), getmetatable(ZOLK.GetClass('" + m + "'))"),
              "false, locked");
  }
}

TEST_F(Classes, CallSuperClassMethodCallsTheInheritedMethod) {
  ok("A = ZOLK.StartClassDefinition('SA') function A.Hello(self, x, y) return 'A', self.n, x, y end "
     "ZOLK.FinishClassDefinition('SA')"
     "B = ZOLK.StartClassDefinition('SB', 'SA') ZOLK.FinishClassDefinition('SB')"
     "C = ZOLK.StartClassDefinition('SC', 'SB') ZOLK.FinishClassDefinition('SC')");
  // SB has no Hello of its own, so the call reaches SA's. The passed table arrives as self (n is
  // 5), and the trailing nil must survive as a fourth result.
  EXPECT_EQ(eval("ZOLK.CallSuperClassMethod('SC', 'Hello', { n = 5 }, 1, nil)"), "A, 5, 1, nil");
  EXPECT_TRUE(log().empty());
}

TEST_F(Classes, CallSuperClassMethodLogsItsThreeMisses) {
  ok("ZOLK.StartClassDefinition('Root') ZOLK.StartClassDefinition('Leaf', 'Root')");
  // Counting with select tells no result at all from a returned nil. Four calls give three kinds
  // of message: Root without a superclass and Leaf with a superclass lacking M share the last one.
  EXPECT_EQ(eval("select('#', ZOLK.CallSuperClassMethod('Leaf'))"), "0");
  EXPECT_EQ(eval("select('#', ZOLK.CallSuperClassMethod('Nope', 'M'))"), "0");
  EXPECT_EQ(eval("select('#', ZOLK.CallSuperClassMethod('Root', 'M'))"), "0");
  EXPECT_EQ(eval("select('#', ZOLK.CallSuperClassMethod('Leaf', 'M'))"), "0");
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "[log] ZOLK.CallSuperClassMethod - can not find methodName.",
                       "[log] ZOLK.CallSuperClassMethod - can not find current class.Nope",
                       "[log] ZOLK.CallSuperClassMethod - can not find curClass._superClass or curClass._superClass[methodName].",
                       "[log] ZOLK.CallSuperClassMethod - can not find curClass._superClass or curClass._superClass[methodName].",
                   }));
}

TEST_F(Classes, IdentityAnswersNeedNoGlueAndNeverLog) {
  ok("g = ZOLK._SetClassToInstance({ _baseID = { 3, 4 } }, nil, ZOLK.Graphic)"
     "l = ZOLK._SetClassToInstance({ _baseID = { 5, 6 } }, nil, ZOLK.Logic)");
  // The question for the other kind is absent, not a function returning false, so a caller must
  // test for the method before calling it.
  EXPECT_EQ(eval("g:GlueIsGraphicObject(), l:GlueIsLogicObject(), l.GlueIsGraphicObject, g.GlueIsLogicObject"),
            "true, true, nil, nil");
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace zolk::test
