// The one-line text form of tables, saving tables as script text, and the
// deploy-path replacement.
#include "fixture.h"

namespace zolk::test {
namespace {

// expr is Lua source that may give several values; eval joins their texts with a comma and a
// space, so "nil, {}, 5, 0.3" stands for four results.
struct Case {
  const char* expr;
  const char* expected;
};

// A writer object that keeps every chunk; save(...) saves through it and
// answers the text (the count of writes goes to `writes`); reload(text) loads it as data only and answers the one
// global it assigned; same(a, b) compares deeply.
const char kHelpers[] = R"(
  function writer()
    return { parts = {}, write = function(self, s) self.parts[#self.parts + 1] = s return self end }
  end
  function save(t, name, oneLine, replace)
    local w = writer()
    ZOLK.SaveTableData(t, name or 'SAVED', w, oneLine, replace)
    writes = #w.parts
    return table.concat(w.parts)
  end
  function reload(text, name)
    local env = {}
    local chunk, err = load(text, 'saved', 't', env)
    if not chunk then return nil, err end
    local ok, e = pcall(chunk)
    if not ok then return nil, e end
    local count = 0
    for _ in pairs(env) do count = count + 1 end
    if count ~= 1 then return nil, 'assigned ' .. count .. ' globals' end
    return env[name or 'SAVED']
  end
  function same(a, b)
    if type(a) ~= 'table' or type(b) ~= 'table' then
      return a == b or (a ~= a and b ~= b)
    end
    for k, v in pairs(a) do if not same(v, b[k]) then return false end end
    for k in pairs(b) do if a[k] == nil then return false end end
    return true
  end
  hostile = { __index = function() error('index') end, __newindex = function() error('newindex') end,
              __len = function() error('len') end, __pairs = function() error('pairs') end,
              __tostring = function() error('tostring') end, __name = 'Hostile' }
  function chain(n) local t = {} for i = 1, n do t = { t } end return t end
)";

using TableToString = State;

// This form is for reading, not for loading: texts are not escaped, so 'a"b' inside a table comes
// out as "a"b". Numbers carry 14 significant digits, which turns 0.1 + 0.2 into 0.3. In the last
// case gsub removes the sign that some platforms print before nan, and the outer parentheses drop
// its second result, the count.
TEST_F(TableToString, OneLineTextForm) {
  ok(kHelpers);
  const Case cases[] = {
      {"ZOLK.TableToString({ 1, { 5 }, x = true })", "{[1]=1,[2]={[1]=5},x=true}"},
      {"ZOLK.TableToString(nil), ZOLK.TableToString({}), ZOLK.TableToString(5), ZOLK.TableToString(0.1 + 0.2)",
       "nil, {}, 5, 0.3"},
      {"ZOLK.TableToString('a\"b'), ZOLK.TableToString(true), ZOLK.TableToString({ { {} } })", "a\"b, true, {[1]={[1]={}}}"},
      {"ZOLK.TableToString({ 'a\"b', 1e15, [2.5] = false })", "{[1]=\"a\"b\",[2]=1e+15,[2.5]=false}"},
      {"ZOLK.TableToString({ {}, x = {} })", "{[1]={},x={}}"},
      {"(ZOLK.TableToString({ 0/0 }):gsub('-', ''))", "{[1]=nan}"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

TEST_F(TableToString, InstanceViewsAndReferencesAreIdentityTexts) {
  ok(kHelpers);
  // An instance view is shown by its address instead of its entries, at the top as well as inside
  // a table. %p yields the same address text to compare with.
  ok("view = ZOLK._SetClassToInstance({ _baseID = { 1, 2 } }, nil, nil)");
  EXPECT_EQ(eval("ZOLK.TableToString(view) == 'table: ' .. string.format('%p', view)"), "true");
  EXPECT_EQ(eval("ZOLK.TableToString({ v = view }) == '{v=table: ' .. string.format('%p', view) .. '}'"), "true");
  EXPECT_EQ(eval("ZOLK.TableToString({ f = print }) == '{f=function: ' .. string.format('%p', print) .. '}'"),
            "true");
  // Hostile metatables on keys, values and the table itself run nothing.
  ok("h = setmetatable({ 1 }, hostile)");
  // The methods in hostile raise when called, so a correct text proves that entries are read raw.
  EXPECT_EQ(eval("ZOLK.TableToString(setmetatable({ h }, hostile))"), "{[1]={[1]=1}}");
  // A table used as a key is written by its identity and without the square brackets that number
  // keys get.
  EXPECT_EQ(eval("ZOLK.TableToString({ [h] = 1 }) == '{table: ' .. string.format('%p', h) .. '=1}'"), "true");
  EXPECT_EQ(eval("ZOLK.TableToString(io.stdout):match('^FILE%*: ') ~= nil"), "false");
  // An open file has its own __tostring and __name in its metatable; the plain "userdata: " shows
  // that neither is used.
  EXPECT_EQ(eval("ZOLK.TableToString(io.stdout):match('^userdata: ') ~= nil"), "true");
  EXPECT_TRUE(log().empty());
}

TEST_F(TableToString, CycleLogsAndGivesNothingDeepNestingWorks) {
  ok(kHelpers);
  // The cycle runs through a table in between, so comparing a value with its direct parent would
  // not find it.
  ok("t = { 1 } t.again = { t }");
  // Zero results, so a caller gets neither a nil nor half a text.
  EXPECT_EQ(eval("select('#', ZOLK.TableToString(t))"), "0");
  EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.TableToString - the table contains itself."});
  // Shared but not cyclic: written twice.
  EXPECT_EQ(eval("(function() local s = { 1 } return ZOLK.TableToString({ s, s }) end)()"), "{[1]={[1]=1},[2]={[1]=1}}");
  // Each level adds the six characters of "[1]=" and a pair of braces, and the innermost table is
  // "{}". For one level that is {[1]={}}, eight characters.
  EXPECT_EQ(eval("#ZOLK.TableToString(chain(10000)) == 6 * 10000 + 2"), "true");
  EXPECT_TRUE(log().empty());
}

using SaveTableData = State;

// Without oneLine, entries of one table share a line, indented by one space per level, and a
// nested table opens a new line at the next level. After its closing brace the outer indent is
// written again, which leaves the line with a single space before the last brace. With oneLine
// there is no indent, and a line break follows a nested table at the top level alone: { { { 1 } }
// } breaks once, after the outer one.
TEST_F(SaveTableData, WritesTheStatementInBothModes) {
  ok(kHelpers);
  // Numbers are saved with 14 significant digits, so 2^53 becomes 9.007199254741e+15 and does not
  // load back exactly. A boolean key is written as text: true loads back as the key "true".
  const Case cases[] = {
      {"save({ 10, 20, { 1, 2 } })", "SAVED = {\n [1] = 10, [2] = 20, [3] = {\n  [1] = 1, [2] = 2, \n },\n \n}"},
      {"save({ 10, 20, { 1, 2 } }, 'SAVED', true)", "SAVED = {\n[1] = 10, [2] = 20, [3] = {[1] = 1, [2] = 2, },\n\n}"},
      {"save({}, 'EMPTY')", "EMPTY = {\n \n}"},
      {"save({}, 'EMPTY', true)", "EMPTY = {\n\n}"},
      {"save({ { 1 }, 2 }, 'T', true)", "T = {\n[1] = {[1] = 1, },\n[2] = 2, \n}"},
      {"save({ { { 1 } } }, 'T', true)", "T = {\n[1] = {[1] = {[1] = 1, },},\n\n}"},
      {"save({ a = { b = { c = 1 } } }, 'T')",
       "T = {\n [\"a\"] = {\n  [\"b\"] = {\n   [\"c\"] = 1, \n  },\n  \n },\n \n}"},
      {"save({ true, false, 'x', [-2] = 0.5 }, 'T', true)",
       "T = {\n[1] = true, [2] = false, [3] = \"x\", [-2] = 0.5, \n}"},
      {"save({ 0.1 + 0.2, 1e15, 2^53, 1/3, -0.0 }, 'N', true)",
       "N = {\n[1] = 0.3, [2] = 1e+15, [3] = 9.007199254741e+15, [4] = 0.33333333333333, [5] = -0, \n}"},
      {"save({ [true] = 1 }, 'B', true)", "B = {\n[\"true\"] = 1, \n}"},
      {"save({ 1 }, 7, true)", "7 = {\n[1] = 1, \n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

TEST_F(SaveTableData, WritesThroughAnOpenFileItLeavesOpen) {
  ok(kHelpers);
  ok("f = io.tmpfile() ZOLK.SaveTableData({ 1, x = 'y' }, 'SAVED', f, true)");
  // The position is at the end after writing, so seek goes back to the start before the read.
  // io.type answers "file" while the handle is still open.
  EXPECT_EQ(eval("io.type(f), f:seek('set'), f:read('a')"), "file, 0, SAVED = {\n[1] = 1, [\"x\"] = \"y\", \n}");
  ok("f:close()");
  // A closed file raises its own error, as writing to it would.
  EXPECT_NE(run("ZOLK.SaveTableData({ 1 }, 'SAVED', f)").find("closed file"), std::string::npos);
  // About 1 MB goes out in one write.
  ok("big = {} for i = 1, 20000 do big[i] = { name = 'item' .. i, pos = { i, i * 0.5, -i } } end");
  // The whole text is gathered first and handed to write once, whatever its size.
  EXPECT_EQ(eval("#save(big) > 1000000, writes"), "true, 1");
  EXPECT_EQ(eval("same(reload((save(big))), big)"), "true");
}

TEST_F(SaveTableData, SavedTextLoadsBackAsDataOnly) {
  ok(kHelpers);
  // One text holds each byte value from 0 to 255; the others contain what could end or bend a
  // quoted text, such as quotes, backslashes, line ends and long brackets. Each is used as a
  // value, as a key and as part of a key, because keys are quoted too.
  ok(R"(
    local bytes = {} for i = 0, 255 do bytes[#bytes + 1] = string.char(i) end
    all = table.concat(bytes)
    texts = { all, '"', '\\', '\\"', '\n', '\r', '\r\n', ']]', ']=]', ']==]', '[[', '--', '\0',
              '" .. os.exit() .. "', '"] = 1 os.exit() x = ["', '\\" os.exit() --', '\\\n', 'é€' }
    t = { nested = {} }
    for i, s in ipairs(texts) do t[i] = s t.nested[s] = i t[s .. '#key'] = { s } end
  )");
  for (const char* mode : {"false", "true"}) {
    // If loading fails, the expression gives the error text instead of true, so the failed check
    // shows the reason.
    std::string expr = std::string("(function() local back, err = reload((save(t, 'SAVED', ") + mode +
                       "))) return err or same(back, t) end)()";
    EXPECT_EQ(eval(expr), "true") << mode;
  }
  // A line feed is written as the two characters \n, where %q of string.format would put a
  // backslash before a real line break.
  EXPECT_EQ(eval("(save({ 'a\"b\\\\c\\nd\\re' }, 'T', true))"), "T = {\n[1] = \"a\\\"b\\\\c\\nd\\re\", \n}");
  EXPECT_TRUE(log().empty());
}

TEST_F(SaveTableData, NotANumberAndInfinitiesLoadBackAsThemselves) {
  ok(kHelpers);
  // Lua has no literals for these values, so they are saved as divisions that give them again on
  // loading.
  EXPECT_EQ(eval("(save({ 0/0, 1/0, -1/0, [1/0] = 1, [-1/0] = 2 }, 'N', true))"),
            "N = {\n[1] = 0/0, [2] = 1/0, [3] = -1/0, [1/0] = 1, [-1/0] = 2, \n}");
  ok("back = reload((save({ 0/0, 1/0, -1/0, [1/0] = 1 })))");
  // A NaN differs from itself, so that is how the first value is recognised.
  EXPECT_EQ(eval("back[1] ~= back[1], back[2] == math.huge, back[3] == -math.huge, back[math.huge]"),
            "true, true, true, 1");
}

TEST_F(SaveTableData, ReplacesPathsOfTextValuesOnRequest) {
  ok(kHelpers);
  // The raw string leaves escapes to Lua, so the first path has single backslashes. It stays as it
  // is, as does the plain name, while the values holding ":/" are cut to their last non-empty
  // part: 'C:/' leaves "C:". The path used as a key is not touched.
  ok(R"(paths = { 'D:\\models\\a.x', 'D:/models/a.x', 'http://host/dir/b.png', 'plain.png', 'C:/', '://',
                  ['C:/key/k.png'] = 'v' })");
  EXPECT_EQ(eval("(save(paths, 'P', true, true))"),
            "P = {\n[1] = \"D:\\\\models\\\\a.x\", [2] = \"$(_CURPATH_)a.x\", [3] = \"$(_CURPATH_)b.png\", "
            "[4] = \"plain.png\", [5] = \"$(_CURPATH_)C:\", [6] = \"$(_CURPATH_):\", [\"C:/key/k.png\"] = \"v\", \n}");
  // Without the fourth argument a path is saved unchanged.
  EXPECT_EQ(eval("(save({ 'D:/models/a.x' }, 'P', true))"), "P = {\n[1] = \"D:/models/a.x\", \n}");
}

TEST_F(SaveTableData, SkipsWhatAFileCannotHoldWithOneLogLine) {
  ok(kHelpers);
  // Five entries cannot be saved: print in slot 2, f, the table key, the function key and the
  // coroutine inside nested. The count covers nested tables and is reported once for the whole
  // save.
  ok("t = { 1, print, f = print, [{}] = 1, [print] = 2, nested = { co = coroutine.create(print), 2 } }");
  EXPECT_EQ(eval("(save(t, 'T', true))"), "T = {\n[1] = 1, [\"nested\"] = {[1] = 2, },\n\n}");
  EXPECT_EQ(log(), std::vector<std::string>{
                       "[warning] ZOLK.SaveTableData - 5 entries skipped: only numbers, texts and booleans can be "
                       "saved as keys, and numbers, texts, booleans and tables as values."});
  // A single skipped entry gets the singular wording.
  EXPECT_EQ(eval("(save({ io.stdout }, 'T', true))"), "T = {\n\n}");
  EXPECT_EQ(log(), std::vector<std::string>{
                       "[warning] ZOLK.SaveTableData - 1 entry skipped: only numbers, texts and booleans can be "
                       "saved as keys, and numbers, texts, booleans and tables as values."});
}

TEST_F(SaveTableData, ACycleWritesNothing) {
  ok(kHelpers);
  // One table holds itself directly, the other two levels down, after entries that could already
  // have been saved.
  for (const char* setup : {"t = { 1 } t.self = t", "t = { a = { 1, 2, 3 } } t.a[4] = { t }"}) {
    ok(setup);
    // The text is empty and the count of writes is 0: a cycle is noticed before anything is handed
    // to the writer, so a file is not left half written.
    EXPECT_EQ(eval("save(t), writes"), ", 0") << setup;
    EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.SaveTableData - tableData contains itself."}) << setup;
  }
  // Shared but not cyclic: saved twice.
  EXPECT_EQ(eval("(function() local s = { 1 } return (save({ s, s }, 'T', true)) end)()"),
            "T = {\n[1] = {[1] = 1, },\n[2] = {[1] = 1, },\n\n}");
  EXPECT_TRUE(log().empty());
}

TEST_F(SaveTableData, DeepNestingAndHostileTablesDoNotRaise) {
  ok(kHelpers);
  // Each level costs the nine characters of "[1] = {},". The one top-level table adds its line
  // break, and the closing "\n}" ends the statement.
  EXPECT_EQ(eval("#save(chain(10000), 'D', true) == #'D = {\\n' + 10000 * #'[1] = {},' + #'\\n' + #'\\n}'"), "true");
  // Loading is tried with 150 levels because Lua's own parser refuses nesting of about 200,
  // although saving goes far deeper.
  EXPECT_EQ(eval("same(reload((save(chain(150)))), chain(150))"), "true");
  // Both tables raise on indexing, length and pairs, so the saver has to read them raw.
  EXPECT_EQ(eval("(save(setmetatable({ 1, setmetatable({ x = 2 }, hostile) }, hostile), 'H', true))"),
            "H = {\n[1] = 1, [2] = {[\"x\"] = 2, },\n\n}");
  EXPECT_TRUE(log().empty());
}

TEST_F(SaveTableData, BadArgumentsLogAndWriteNothing) {
  ok(kHelpers);
  ok("w = writer()");
  // A nil among the three needed arguments gives a plain log line, a value of the wrong kind an
  // error line. A number or text as scriptFile counts as having no write method, and so does a
  // table whose write is not a function.
  const Case cases[] = {
      {"ZOLK.SaveTableData(nil, 'T', w)", "[log] ZOLK.SaveTableData - tableData, tableName or scriptFile is nil."},
      {"ZOLK.SaveTableData({}, nil, w)", "[log] ZOLK.SaveTableData - tableData, tableName or scriptFile is nil."},
      {"ZOLK.SaveTableData({}, 'T')", "[log] ZOLK.SaveTableData - tableData, tableName or scriptFile is nil."},
      {"ZOLK.SaveTableData(5, 'T', w)", "[error] ZOLK.SaveTableData - tableData is not a table."},
      {"ZOLK.SaveTableData({}, {}, w)", "[error] ZOLK.SaveTableData - tableName is not a text."},
      {"ZOLK.SaveTableData({}, 'T', 5)", "[error] ZOLK.SaveTableData - scriptFile has no write method."},
      {"ZOLK.SaveTableData({}, 'T', 'file')", "[error] ZOLK.SaveTableData - scriptFile has no write method."},
      {"ZOLK.SaveTableData({}, 'T', { write = 1 })", "[error] ZOLK.SaveTableData - scriptFile has no write method."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.expr), "") << c.expr;
    EXPECT_EQ(log(), std::vector<std::string>{c.expected}) << c.expr;
  }
  // The same writer was passed in the cases about the first two arguments, and it received
  // nothing, not even an opening line.
  EXPECT_EQ(eval("#w.parts"), "0");
}

TEST_F(SaveTableData, AFailedWriteIsLogged) {
  // Returning nil and a message is how Lua's io functions report failure; the message ends up in
  // the log line.
  ok("failing = { write = function() return nil, 'disk full' end }");
  ok("ZOLK.SaveTableData({ 1 }, 'T', failing)");
  EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.SaveTableData - writing failed: disk full"});
  // A write method that answers nothing has not failed.
  ok("quiet = { write = function() end } ZOLK.SaveTableData({ 1 }, 'T', quiet)");
  EXPECT_TRUE(log().empty());
}

using RecursiveSaveData = State;

// The level sets the indent of what is nested: at level 2 the inner entries get three spaces and
// the closing brace two, while the first entry gets a single space at either level. A missing
// level counts as 1. With oneLine the level decides the line break after a nested table, present
// at 1 and absent at 2.
TEST_F(RecursiveSaveData, WritesTheEntriesOfOneTableAtALevel) {
  ok(kHelpers);
  const Case cases[] = {
      {"(function() local w = writer() ZOLK.RecursiveSaveData({ 1, { 2 } }, w, 2) return table.concat(w.parts) end)()",
       " [1] = 1, [2] = {\n   [1] = 2, \n  },\n  "},
      {"(function() local w = writer() ZOLK.RecursiveSaveData({ 1, { 2 } }, w) return table.concat(w.parts) end)()",
       " [1] = 1, [2] = {\n  [1] = 2, \n },\n "},
      {"(function() local w = writer() ZOLK.RecursiveSaveData({ 1, { 2 } }, w, 2, true) return table.concat(w.parts) "
       "end)()",
       "[1] = 1, [2] = {[1] = 2, },"},
      {"(function() local w = writer() ZOLK.RecursiveSaveData({ 1, { 2 } }, w, 1, true) return table.concat(w.parts) "
       "end)()",
       "[1] = 1, [2] = {[1] = 2, },\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  // Unlike SaveTableData, a nil table or an unusable writer is passed over without a log line.
  ok("ZOLK.RecursiveSaveData(nil, writer()) ZOLK.RecursiveSaveData({}, 5)");
  EXPECT_TRUE(log().empty());
  ok("t = {} t[1] = t ZOLK.RecursiveSaveData(t, writer())");
  EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.RecursiveSaveData - tableDataList contains itself."});
}

using ReplacePathForDeploy = State;

// Both kinds of slash separate, and the last non-empty part is kept, so 'dir/sub/' gives sub. A
// text with no such part, empty or made of slashes alone, is returned without the marker. A number
// is taken as text, and nil stays nil without a log line.
TEST_F(ReplacePathForDeploy, PutsTheMarkerBeforeTheFileName) {
  const Case cases[] = {
      {"ZOLK.ReplacePathForDeploy('C:/data/tex/wood.png')", "$(_CURPATH_)wood.png"},
      {"ZOLK.ReplacePathForDeploy('a\\\\b\\\\c.x'), ZOLK.ReplacePathForDeploy('dir/sub/')",
       "$(_CURPATH_)c.x, $(_CURPATH_)sub"},
      {"ZOLK.ReplacePathForDeploy('name'), ZOLK.ReplacePathForDeploy(12)", "$(_CURPATH_)name, $(_CURPATH_)12"},
      {"ZOLK.ReplacePathForDeploy(''), ZOLK.ReplacePathForDeploy('//\\\\'), ZOLK.ReplacePathForDeploy(nil)",
       ", //\\, nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
  // A table, unlike nil, is reported as an error.
  EXPECT_EQ(eval("ZOLK.ReplacePathForDeploy({})"), "");
  EXPECT_EQ(log(), std::vector<std::string>{"[error] ZOLK.ReplacePathForDeploy - path is not a text."});
}

}  // namespace
}  // namespace zolk::test
