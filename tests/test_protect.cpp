// Read-only and add-only views: reads, the write rules, refusal texts and
// positions, locking and enumeration.
#include "fixture.h"

namespace zolk::test {
namespace {

using Views = State;

// Each case expects the error at the assignment itself, with the script line counted: the leading
// newline in the second case moves the position to test:2. The name and value are written into the
// text as they would print.
TEST_F(Views, NamespaceRefusesEveryWriteAtTheAssignment) {
  EXPECT_EQ(run("ZOLK.VERSION = 5"), "test:1: attempting to change constant VERSION to 5");
  EXPECT_EQ(run("\n ZOLK.Brand_New = 'x'"), "test:2: attempting to change constant Brand_New to x");
  // Even nil under an absent name is refused here, while the add-only view lets it pass.
  EXPECT_EQ(run("ZOLK.Missing = nil"), "test:1: attempting to change constant Missing to nil");
  EXPECT_EQ(run("ZOLK[1] = 0.5"), "test:1: attempting to change constant 1 to 0.5");
  // The value is printed with 14 significant digits, so 1/3 ends after fourteen threes.
  EXPECT_EQ(run("ZOLK.X = 1/3"), "test:1: attempting to change constant X to 0.33333333333333");
  // Neither refused write left a trace: VERSION still reads 1119, and rawget finds no Brand_New in
  // the view table itself.
  EXPECT_EQ(eval("ZOLK.VERSION, rawget(ZOLK, 'Brand_New')"), "1119, nil");
}

TEST_F(Views, ViewsAreLockedEmptyAndReadThrough) {
  EXPECT_EQ(eval("getmetatable(ZOLK)"), "locked");
  EXPECT_NE(run("setmetatable(ZOLK, {})").find("cannot change a protected metatable"), std::string::npos);
  // next ignores metamethods, so nil proves that the view holds no keys of its own. That keeps
  // existing names behind the write rule, since Lua consults __newindex only for keys a table
  // lacks.
  EXPECT_EQ(eval("next(ZOLK), #ZOLK"), "nil, 0");
  ok("n = 0 for _ in pairs(ZOLK) do n = n + 1 end");
  EXPECT_EQ(eval("n"), "0");
  EXPECT_EQ(eval("type(ZOLK.DebugPrint)"), "function");
}

TEST_F(Views, ReadOnlyViewFallsThroughAndStaysShallow) {
  ok("base = { inherited = 1 } inner = { list = {} } setmetatable(inner, { __index = base })"
     "v = ZOLK.ProtectTable(inner)");
  EXPECT_EQ(eval("v.inherited, type(v.list)"), "1, table");
  ok("v.list.x = 7");  // a table member stays writable in place
  EXPECT_EQ(eval("inner.list.x"), "7");
  // Only the start is compared, because the printed form of a table ends in an address that
  // changes from run to run.
  EXPECT_EQ(run("v.list = {}").rfind("test:1: attempting to change constant list to table: ", 0), 0u);
  EXPECT_EQ(run("v.other = 1"), "test:1: attempting to change constant other to 1");
}

TEST_F(Views, AddOnlyViewAddsButKeepsExistingNamesWhileProtected) {
  ok("guarded = {} v = ZOLK.ProtectTableAdd(guarded) v.a = 1");
  EXPECT_EQ(eval("guarded.a, v.a"), "1, 1");
  EXPECT_EQ(run("v.a = 2"), "test:1: attempting to change constant a to 2");
  EXPECT_EQ(run("v.a = nil"), "test:1: attempting to change constant a to nil");
  // Nothing exists under this name, so there is nothing to protect and the nil goes through.
  ok("v.absent = nil");
  EXPECT_EQ(eval("rawget(guarded, 'absent')"), "nil");
  // The global switch is looked up at each write, so a view made earlier obeys the change. It is
  // turned on again once nil has removed the entry.
  ok("PROTECT_CLASS = false v.a = 3");
  EXPECT_EQ(eval("guarded.a"), "3");
  ok("v.a = nil PROTECT_CLASS = true");
  EXPECT_EQ(eval("guarded.a"), "nil");
}

TEST_F(Views, AddOnlyCountsFallThroughNamesAndFalseAsExisting) {
  // A stored false is an existing value, so a plain truth test on the old value would let v.f be
  // overwritten.
  ok("guarded = setmetatable({ f = false }, { __index = { inherited = 1 } }) v = ZOLK.ProtectTableAdd(guarded)");
  EXPECT_EQ(run("v.inherited = 2"), "test:1: attempting to change constant inherited to 2");
  EXPECT_EQ(run("v.f = true"), "test:1: attempting to change constant f to true");
}

TEST_F(Views, ProtectingNonTablesLogsAndAnswersNothing) {
  // Counting with select tells no result at all from a single nil; the second call also covers a
  // missing argument.
  EXPECT_EQ(eval("select('#', ZOLK.ProtectTable(5)), select('#', ZOLK.ProtectTableAdd())"), "0, 0");
  EXPECT_EQ(log(), (std::vector<std::string>{"[error] ZOLK.ProtectTable - tbl is not a table.",
                                            "[error] ZOLK.ProtectTableAdd - tbl is not a table."}));
}

TEST_F(Views, ProtectGlueFunctionsWrapsOnlyAPresentGlueTable) {
  // Without a glue table the call must do nothing, in particular not create the global.
  ok("ZOLK.ProtectGlueFunctions()");
  EXPECT_EQ(eval("ZOLKGLUE"), "nil");
  ok("ZOLKGLUE = { F = function() return 1 end } ZOLK.ProtectGlueFunctions()");
  EXPECT_EQ(eval("ZOLKGLUE.F(), getmetatable(ZOLKGLUE)"), "1, locked");
  EXPECT_EQ(run("ZOLKGLUE.G = 1"), "test:1: attempting to change constant G to 1");
}

}  // namespace
}  // namespace zolk::test
