// Copying, appending, counting, searching and comparing tables.
#include "fixture.h"

namespace zolk::test {
namespace {

using TableUtilities = State;

// One check: expr is a list of Lua expressions and expected is the text eval gives for their
// results, joined by ", ". A false prints as "false" and a nil as "nil", so one row can cover
// several related calls.
struct Case {
  const char* expr;
  const char* expected;
};

// Globals, so later chunks in the same state can use them. Used as a metatable, hostile raises an
// error from every metamethod it defines, so a utility passes only if it reads and counts the
// table raw. chain(n) wraps an empty table n times and depth counts the wrappers: chain(2) is
// {{{}}} and gives 2. Both loop instead of recursing, so they set no depth limit of their own.
const char kHelpers[] = R"(
  hostile = { __index = function() error('index') end, __newindex = function() error('newindex') end,
              __len = function() error('len') end, __pairs = function() error('pairs') end,
              __eq = function() error('eq') end }
  view = ZOLK._SetClassToInstance({ _baseID = { 1, 2 } }, nil, nil)
  function chain(n) local t = {} for i = 1, n do t = { t } end return t end
  function depth(t) local d = 0 while t[1] do t = t[1] d = d + 1 end return d end
)";

TEST_F(TableUtilities, CopyTableCopiesNestedTablesAndSharesTheRest) {
  ok(kHelpers);
  // key is a table used as a key: copy[key] finds 'k' only if keys are carried over by identity
  // and not copied as nested values are.
  ok(R"(
    key = {}
    shared = { 9 }
    src = { 1, 'two', { 3, { 4 } }, f = print, [key] = 'k', a = shared, b = shared, v = view }
    copy = ZOLK.CopyTable(src)
  )");
  const Case cases[] = {
      {"copy ~= src, copy[1], copy[2], copy.f == print, copy[key]", "true, 1, two, true, k"},
      {"copy[3] ~= src[3], copy[3][1], copy[3][2] ~= src[3][2], copy[3][2][1]", "true, 3, true, 4"},
      // A table reachable twice is copied twice; an instance view is shared.
      {"copy.a ~= shared, copy.b ~= shared, copy.a ~= copy.b, copy.a[1]", "true, true, true, 9"},
      {"copy.v == view, ZOLK.CopyTable(view) == view", "true, true"},
      {"ZOLK.GetTableSize(copy) == ZOLK.GetTableSize(src)", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

TEST_F(TableUtilities, CopyTableReadsHostileTablesRawAndWalksDeepNesting) {
  ok(kHelpers);
  // The copy must come back without the source's metatable, and walking the source must not go
  // through __pairs, which would raise here.
  EXPECT_EQ(eval("getmetatable(ZOLK.CopyTable(setmetatable({ 1, x = 2 }, hostile)))"), "nil");
  EXPECT_EQ(eval("ZOLK.CopyTable(setmetatable({ 1, x = 2 }, hostile)).x"), "2");
  // Each wrapper adds one level, so the copy has to cope with 10000 nested tables and lose none of
  // them.
  EXPECT_EQ(eval("depth(ZOLK.CopyTable(chain(10000)))"), "10000");
  EXPECT_TRUE(log().empty());
}

// A cycle differs from a table reached twice: the former is refused, the latter copied per place.
// The check must therefore concern the tables on the way down to the current one, not every table
// met so far.
TEST_F(TableUtilities, CopyTableStopsAtACycle) {
  ok(kHelpers);
  // The second setup closes its loop at t.a, not at t, so comparing with the outermost table alone
  // would miss it. Each pass expects exactly one line, which relies on log() handing over its
  // lines and starting empty again.
  for (const char* setup : {"t = { 1 } t.self = t", "t = { a = { b = {} } } t.a.b.back = t.a"}) {
    ok(setup);
    EXPECT_EQ(eval("ZOLK.CopyTable(t)"), "") << setup;
    EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.CopyTable - tableData contains itself."}) << setup;
  }
  for (const char* arg : {"nil", "5", "'text'"}) {
    EXPECT_EQ(eval(std::string("ZOLK.CopyTable(") + arg + ")"), "") << arg;
    EXPECT_EQ(log(),
              std::vector<std::string>{"[error] ZOLK.CopyTable - tableData is nil or tableData is not a table."});
  }
}

// This form fills a table given by the caller and returns true or false, where CopyTable returns
// the copy itself.
TEST_F(TableUtilities, RecursiveCopyTableReportsInstanceViews) {
  ok(kHelpers);
  EXPECT_EQ(eval("(function() local r = {} return ZOLK.RecursiveCopyTable({ 1, { 2 } }, r), r[2][1] end)()"),
            "true, 2");
  // An instance view as the source gives false, and next(r) being nil shows that nothing was
  // written to r before the refusal.
  EXPECT_EQ(eval("(function() local r = {} return ZOLK.RecursiveCopyTable(view, r), next(r) end)()"), "false, nil");
  // The result is written as script code would: a protected result refuses.
  EXPECT_NE(run("ZOLK.RecursiveCopyTable({ 1 }, ZOLK.ProtectTable({}))").find("attempting to change constant"),
            std::string::npos);
  // A nil source returns nothing here and logs nothing, while CopyTable logs an error for it.
  EXPECT_EQ(eval("ZOLK.RecursiveCopyTable(nil, {})"), "");
  ok("t = {} t[1] = t");
  EXPECT_EQ(eval("ZOLK.RecursiveCopyTable(t, {})"), "");
  // The log was not read earlier in this test, so the single line also proves that the view, nil
  // and protected cases above added none.
  EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.RecursiveCopyTable - tableData contains itself."});
}

// AppendTable writes by key, so 'c' at key 1 replaces 'a' and gives "c b". AppendArray writes past
// the end and gives "a b c". Both change and return the first table.
TEST_F(TableUtilities, AppendTableAndAppendArray) {
  ok(kHelpers);
  // Appending { 1, 2 } to itself must end at "1 2 1 2": an append that read on until a gap while
  // writing to the same table would never reach one. The hostile row requires the second list to
  // be measured without __len.
  const Case cases[] = {
      {"table.concat(ZOLK.AppendTable({ 'a', 'b' }, { 'c' }), ' ')", "c b"},
      {"table.concat(ZOLK.AppendArray({ 'a', 'b' }, { 'c' }), ' ')", "a b c"},
      {"(function() local t = { x = 1 } return ZOLK.AppendTable(t, { y = 2, x = 3 }) == t, t.x, t.y end)()",
       "true, 3, 2"},
      {"table.concat(ZOLK.AppendArray({ 1 }, { 1, 2, nil, 4 }), ' ')", "1 1 2"},  // stops at the first gap
      {"(function() local t = { 1, 2 } ZOLK.AppendArray(t, t) return table.concat(t, ' ') end)()", "1 2 1 2"},
      {"(function() local t = { 1, 2 } ZOLK.AppendTable(t, t) return table.concat(t, ' ') end)()", "1 2"},
      {"#ZOLK.AppendArray({}, setmetatable({ 5, 6 }, hostile))", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

// A missing argument gives a [log] line and a wrong type an [error] line. Either way the table
// that is present comes back, as the same object and not a copy, so callers can go on using the
// result.
TEST_F(TableUtilities, AppendingLogsMissingArgumentsAndGivesWhatIsPresent) {
  ok("base = { 1 }");
  const Case cases[] = {
      {"ZOLK.AppendTable(base, nil) == base", "[log] ZOLK.AppendTable - baseTable or secondTable is nil."},
      {"ZOLK.AppendTable(nil, base) == base", "[log] ZOLK.AppendTable - baseTable or secondTable is nil."},
      {"ZOLK.AppendArray(nil, base) == base", "[log] ZOLK.AppendArray - baseArray or secondArray is nil."},
      {"ZOLK.AppendArray(base, 'x') == base", "[error] ZOLK.AppendArray - baseArray or secondArray is not a table."},
      {"ZOLK.AppendTable(base, 5) == base", "[error] ZOLK.AppendTable - baseTable or secondTable is not a table."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(c.expr), "true") << c.expr;
    EXPECT_EQ(log(), std::vector<std::string>{c.expected}) << c.expr;
  }
  // With both arguments missing there is no table to hand back, so no value is returned, not even
  // nil, and each call still logs its line.
  EXPECT_EQ(eval("select('#', ZOLK.AppendTable()), select('#', ZOLK.AppendArray())"), "0, 0");
  EXPECT_EQ(log().size(), 2u);
  // Writes to a protected table go through its own rule and raise. The message names the key and
  // the value, here x and 1.
  EXPECT_NE(run("ZOLK.AppendTable(ZOLK.ProtectTable({}), { x = 1 })").find("attempting to change constant x to 1"),
            std::string::npos);
}

TEST_F(TableUtilities, SizeIndexAndPrefixComparison) {
  ok(kHelpers);
  // inner is held by t, so searching for it succeeds by identity, while a fresh {} is not found.
  // 'b' sits at both 2 and y, but no row searches for it, so the key given for a duplicate is left
  // open.
  ok("inner = {} t = { 'a', 'b', inner, x = 5, y = 'b' }");
  // A failed search returns no value. Inside a list Lua pads that to nil, but a call in last place
  // would vanish, hence the parentheses round it. CompareArray asks whether the first list is a
  // prefix of the second: { 1, 2 } matches { 1, 2, 3 } but not the reverse, and an empty first
  // list matches. NaN equals nothing, so it is never found.
  const Case cases[] = {
      {"ZOLK.GetTableSize(t), ZOLK.GetTableSize(nil), ZOLK.GetTableSize(7), ZOLK.GetTableSize({})", "5, 0, 0, 0"},
      {"ZOLK.GetTableSize(setmetatable({ 1, 2 }, hostile)), ZOLK.TableCount == ZOLK.GetTableSize", "2, true"},
      {"ZOLK.GetTableIndex(t, 'a'), ZOLK.GetTableIndex(t, inner), ZOLK.GetTableIndex(t, 5)", "1, 3, x"},
      {"ZOLK.GetTableIndex(t, {}), ZOLK.GetTableIndex(t, nil), (ZOLK.GetTableIndex(nil, 'a'))", "nil, nil, nil"},
      {"ZOLK.GetTableIndex({ 1.0 }, 1), (ZOLK.GetTableIndex({ 0/0 }, 0/0))", "1, nil"},
      {"ZOLK.CompareArray({ 1, 2 }, { 1, 2, 3 }), ZOLK.CompareArray({ 1, 2, 3 }, { 1, 2 })", "true, false"},
      {"ZOLK.CompareArray({}, { 1 }), ZOLK.CompareArray(nil, {}), ZOLK.CompareArray({}, nil)", "true, false, false"},
      {"ZOLK.CompareArray({ 'a', 1 }, { 'a', 1.0 }), ZOLK.CompareArray({ {} }, { {} })", "true, false"},
      {"ZOLK.CompareArray(setmetatable({ 1 }, hostile), setmetatable({ 1 }, hostile))", "true"},
      {"ZOLK.CompareVec == ZOLK.CompareArray", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  // Counting the results tells "no value" from a returned nil, which the padded rows above cannot
  // do.
  EXPECT_EQ(eval("select('#', ZOLK.GetTableIndex(t, 'zzz'))"), "0");
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace zolk::test
