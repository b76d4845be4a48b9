// `zolk test` as content authors run it: the progress lines, the closing line,
// exit codes, the JUnit file, failure messages at the test file's line, crash
// attribution, and a fresh state, engine and sandbox for each file.
#include <regex>

#include "runner_fixture.h"

namespace zolk::test {
namespace {

using Lines = std::vector<std::string>;

// The three tests end in three different states, so the closing line must count each state
// separately. The skipped body and the helper both call error(), so running either by mistake
// would add a failure or extra output lines and break the exact comparison below.
TEST_F(Runner, ReportsEachTestAndClosesWithTheCounts) {
  write("tests/a_test.lua",
        "test('one', function() expect(1).to_be(1) end)\n"
        "test('two', function() expect(1).to_be(2) end)\n"
        "test.skip('three', function() error('not run') end)\n");
  write("tests/sub/b_test.lua", "test('four', function() end)\n");
  // The name does not end in _test.lua, so the search through subfolders must pass it over. Had it
  // been loaded as a test file, its error would appear as a failed top level and the count would
  // be 2 failed.
  write("tests/sub/helper.lua", "error('not a test file')\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  // The whole output is compared, which fixes the order as well: a file's heading, then its tests
  // as declared, with the failure message indented under its test. The 2 in a_test.lua:2 is the
  // line of the failing expect inside the written Lua text.
  EXPECT_EQ(r.lines(), (Lines{
                           "tests/a_test.lua",
                           "  one ... ok",
                           "  two ... FAILED",
                           "    tests/a_test.lua:2: expected 2, got 1",
                           "  three ... skipped",
                           "tests/sub/b_test.lua",
                           "  four ... ok",
                           "2 passed, 1 failed, 1 skipped",
                       }));
}

// Here the folder is passed as an argument, so the default tests/ folder is not needed. The
// closing line keeps "0 failed" but has no skipped part when that count is zero.
TEST_F(Runner, ExitsZeroWhenAllPassAndLeavesOutSkippedWhenNone) {
  write("t/x_test.lua", "test('a', function() end)\ntest('b', function() end)\n");
  Outcome r = zolk({"test", "t"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.last_line(), "2 passed, 0 failed");
}

// SIGKILL cannot be caught, so nothing buffered in the process can be written after it. The output
// therefore ends in "killer ... " only if each name is flushed before its body starts.
TEST_F(Runner, PrintsEachNameBeforeTheTestRuns) {
  // The second test kills the runner outright: its name is out already.
  write("tests/order_test.lua",
        "test('first', function() print('inside first') end)\n"
        "test('killer', function() os.execute('kill -KILL $PPID') end)\n"
        "test('never', function() end)\n");
  // $PPID is expanded by the shell that os.execute starts, so the signal goes to the process
  // running the Lua code.
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.signal, SIGKILL);
  // What a test prints lands right after its "name ... " text, and the newline of print() puts the
  // "ok" on a line of its own.
  EXPECT_EQ(r.out, "tests/order_test.lua\n  first ... inside first\nok\n  killer ... ");
}

// Unlike SIGKILL above, a segmentation fault still has to leave a message on the error stream that
// gives the signal, the file and the test. The test 'fine' has finished by then, so the message
// must name the current test and not merely the first one.
TEST_F(Runner, NamesTheTestThatWasRunningWhenTheRunnerCrashed) {
  write("tests/crash_test.lua",
        "test('fine', function() end)\n"
        "test('segfault', function() os.execute('kill -SEGV $PPID') end)\n");
  Outcome r = zolk({"test"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("zolk test: the runner died of signal 11 while running tests/crash_test.lua: segfault"),
            std::string::npos)
      << r.err;
  // The word "passed" appears only in the closing line, as a single good test prints "ok". Its
  // absence shows that a crashed run does not close with counts that look complete.
  EXPECT_EQ(r.out.find("passed"), std::string::npos) << r.out;
}

// The signal arrives while the file is still being loaded, before a test is declared. There is no
// test name to report, so the message gives the file and says that its top level was running.
TEST_F(Runner, NamesTheFileWhenItsTopLevelCrashed) {
  write("tests/top_test.lua", "os.execute('kill -SEGV $PPID')\n");
  Outcome r = zolk({"test"});
  EXPECT_NE(r.err.find("while running tests/top_test.lua (its top level)"), std::string::npos) << r.err;
}

TEST_F(Runner, UsageErrorsExitTwo) {
  // A good default test file exists, so the cases without a path cannot exit with 2 merely because
  // there is nothing to run. Each has to be refused for its own argument.
  write("tests/a_test.lua", "test('a', function() end)\n");
  // An existing folder without test files is a usage error, just like a path that does not exist.
  // This differs from a filter that matches nothing, which exits 0.
  write("empty/readme.txt", "no tests here\n");
  const std::vector<std::vector<std::string>> cases = {
      {"test", "--bogus"},
      {"test", "--engine"},
      {"test", "--engine", "warp"},
      {"test", "--root", "nowhere"},
      {"test", "--seed", "-1"},
      {"test", "--filter", ""},
      {"test", "--junit", "no/such/folder/report.xml"},
      {"test", "missing"},
      {"test", "empty"},
  };
  for (const auto& args : cases) {
    Outcome r = zolk(args);
    EXPECT_EQ(r.code, 2) << args.back() << "\n" << r.out << r.err;
    // For a refused command line the usage text goes to the error stream. For --help, which is a
    // successful request, it goes to standard output with exit code 0.
    EXPECT_NE(r.err.find("usage: zolk test"), std::string::npos) << args.back();
  }
  Outcome help = zolk({"test", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: zolk test"), std::string::npos);
}

// Nothing is written first, so the folder the command runs in has no tests/ in it. With no path
// argument the runner must say so rather than report an empty, successful run.
TEST_F(Runner, WithoutATestsFolderTheDefaultIsAUsageError) {
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no tests/ folder here"), std::string::npos) << r.err;
}

// The names and values hold characters that XML reserves, to check escaping in both attributes and
// text. The Lua byte \1 is written in the message as a backslash and a digit, so it reaches the
// report as plain characters.
TEST_F(Runner, WritesJUnitXml) {
  write("tests/a_test.lua",
        "test('passes <&>', function() end)\n"
        "test('fails', function() expect('a\"b').to_be('\\1') end)\n"
        "test.skip('waits', function() end)\n");
  // A file that does not compile has no declared tests, yet it must not vanish from the report. It
  // becomes one failed testcase called (top level), which has no line attribute. With the three
  // tests of the first file that gives tests="4" and failures="2".
  write("tests/b_test.lua", "syntax error here\n");
  Outcome r = zolk({"test", "--junit", "out/report.xml", "tests"});
  // An unwritable report path is a usage error with code 2, distinct from code 1 for failed tests.
  // The runner does not create the folder itself, so the next step makes it by writing a file
  // inside it.
  ASSERT_EQ(r.code, 2) << "the folder out/ does not exist";
  write("out/.keep", "");
  r = zolk({"test", "--junit", "out/report.xml", "tests"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  // Durations differ from run to run, so each time attribute is replaced by a fixed text. The rest
  // of the report can then be compared exactly, including attribute order and indentation.
  std::string xml = std::regex_replace(read("out/report.xml"), std::regex("time=\"[0-9.]+\""), "time=\"T\"");
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"zolk test\" tests=\"4\" failures=\"2\" errors=\"0\" skipped=\"1\" time=\"T\">\n"
            "  <testsuite name=\"tests/a_test.lua\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"T\">\n"
            "    <testcase name=\"passes &lt;&amp;&gt;\" classname=\"tests/a_test.lua\" file=\"tests/a_test.lua\" "
            "line=\"1\" time=\"T\"/>\n"
            "    <testcase name=\"fails\" classname=\"tests/a_test.lua\" file=\"tests/a_test.lua\" line=\"2\" "
            "time=\"T\">\n"
            "      <failure message=\"tests/a_test.lua:2: expected &quot;\\1&quot;, got &quot;a\\&quot;b&quot;\">"
            "tests/a_test.lua:2: expected &quot;\\1&quot;, got &quot;a\\&quot;b&quot;</failure>\n"
            "    </testcase>\n"
            "    <testcase name=\"waits\" classname=\"tests/a_test.lua\" file=\"tests/a_test.lua\" line=\"3\" "
            "time=\"T\">\n"
            "      <skipped/>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "  <testsuite name=\"tests/b_test.lua\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"T\">\n"
            "    <testcase name=\"(top level)\" classname=\"tests/b_test.lua\" file=\"tests/b_test.lua\" time=\"T\">\n"
            "      <failure message=\"tests/b_test.lua:1: syntax error near &apos;error&apos;\">tests/b_test.lua:1: "
            "syntax error near &apos;error&apos;</failure>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
}

// Lua strings hold arbitrary bytes, but XML 1.0 does not allow NUL or most control characters,
// even as character references, and the byte FF cannot occur in UTF-8. Names and messages must
// therefore be changed before they are written, or a reader would reject the whole report.
TEST_F(Runner, JUnitTextIsValidXmlWhateverTheMessageHolds) {
  // The second argument of error() is level 0, so Lua adds no position in front of the message and
  // the raw bytes are its very start.
  write("tests/bytes_test.lua", "test('bad \\255 byte \\1', function() error('\\0\\255<x>', 0) end)\n");
  Outcome r = zolk({"test", "--junit", "report.xml"});
  EXPECT_EQ(r.code, 1);
  std::string xml = read("report.xml");
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. Both the invalid byte \255
  // and the control character \1 in the test's name turn into it, one for one.
  EXPECT_NE(xml.find("name=\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find('\0'), std::string::npos);
  EXPECT_EQ(xml.find('\xFF'), std::string::npos);
  EXPECT_NE(xml.find("&lt;x&gt;"), std::string::npos) << xml;
}

// Each failure names the test file's line, whatever raised it.
TEST_F(Runner, FailuresNameTheTestFilesLine) {
  write("tests/helper.lua",
        "local M = {}\n"
        "function M.boom() local t = nil; return t.x end\n"
        "function M.check(v) expect(v).to_be(true) end\n"
        "return M\n");
  write("tests/msg_test.lua",
        "local helper = require 'helper'\n"
        "test('to_be', function() expect('Ready').to_be('Saved') end)\n"
        "test('to_be tables', function() expect({}).to_be({}) end)\n"
        "test('to_equal', function() expect({1, {x = 2}, k = 'v'}).to_equal({1, {x = 3}, k = 'v'}) end)\n"
        "test('to_equal top', function() expect(5).to_equal('5') end)\n"
        "test('to_be_nil', function() expect({1, 'a', key = true}).to_be_nil() end)\n"
        "test('to_fail returns', function() expect(function() return 1, 'x' end).to_fail() end)\n"
        "test('to_fail other', function() expect(function() error('other') end).to_fail('wanted') end)\n"
        "test('to_contain', function() expect({'a', 'b'}).to_contain('c') end)\n"
        "test('method call', function() expect(1):to_be(2) end)\n"
        "test('in a module', function()\n"
        "  helper.boom()\n"
        "end)\n"
        "test('expectation in a module', function() helper.check(false) end)\n"
        "test('error value', function() error({code = 5}) end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.last_line(), "0 passed, 12 failed");
  EXPECT_EQ(r.lines(), (Lines{
                           "tests/msg_test.lua",
                           "  to_be ... FAILED",
                           "    tests/msg_test.lua:2: expected \"Saved\", got \"Ready\"",
                           "  to_be tables ... FAILED",
                           "    tests/msg_test.lua:3: expected {}, got {} (not the same table; to_equal compares "
                           "contents)",
                           "  to_equal ... FAILED",
                           "    tests/msg_test.lua:4: expected {1, {x = 3}, k = \"v\"}, got {1, {x = 2}, k = \"v\"}: "
                           "at [2].x expected 3, got 2",
                           "  to_equal top ... FAILED",
                           "    tests/msg_test.lua:5: expected \"5\", got 5",
                           "  to_be_nil ... FAILED",
                           "    tests/msg_test.lua:6: expected nil, got {1, \"a\", key = true}",
                           "  to_fail returns ... FAILED",
                           "    tests/msg_test.lua:7: expected the call to fail, it returned 1, \"x\"",
                           "  to_fail other ... FAILED",
                           "    tests/msg_test.lua:8: expected an error matching \"wanted\", got "
                           "\"tests/msg_test.lua:8: other\"",
                           "  to_contain ... FAILED",
                           "    tests/msg_test.lua:9: expected {\"a\", \"b\"} to contain \"c\"",
                           "  method call ... FAILED",
                           "    tests/msg_test.lua:10: expected 2, got 1",
                           "  in a module ... FAILED",
                           "    tests/msg_test.lua:12: " + dir_ + "/tests/helper.lua:2: attempt to index a nil value "
                           "(local 't')",
                           "    stack traceback:",
                           "    \t" + dir_ + "/tests/helper.lua:2: in field 'boom'",
                           "    \ttests/msg_test.lua:12: in function <tests/msg_test.lua:11>",
                           "  expectation in a module ... FAILED",
                           "    tests/msg_test.lua:14: " + dir_ + "/tests/helper.lua:3: expected true, got false",
                           "  error value ... FAILED",
                           "    tests/msg_test.lua:15: {code = 5}",
                           "    stack traceback:",
                           "    \t[C]: in global 'error'",
                           "    \ttests/msg_test.lua:15: in function <tests/msg_test.lua:15>",
                           "0 passed, 12 failed",
                       }));
}

// These are the cases where a comparison could wrongly fail or not end. 1 equals 1.0 in Lua, the
// key 0.5 holds false and must not be taken as absent, and t and u contain themselves, so to_equal
// has to notice pairs it is already comparing. to_contain({2}) must find an element by contents,
// since the two tables are different objects.
TEST_F(Runner, APassingExpectationAnswersAndChecksQuietly) {
  write("tests/pass_test.lua",
        "test('all forms', function()\n"
        "  expect(1).to_be(1.0)\n"
        "  expect({1, {a = {b = 'c'}}, [0.5] = false}).to_equal({1, {a = {b = 'c'}}, [0.5] = false})\n"
        "  local t = {}; t.self = t\n"
        "  local u = {}; u.self = u\n"
        "  expect(t).to_equal(u)\n"
        "  expect(nil).to_be_nil()\n"
        "  expect('hello world').to_contain('o w')\n"
        "  expect({{1}, {2}}).to_contain({2})\n"
        "  local m = expect(function() error('no such file: a.b') end).to_fail('file: a.b')\n"
        "  expect(m).to_contain('no such file')\n"
        "  expect(function() error('code 42') end).to_fail('code %d+')\n"
        "  expect(function() expect(1).to_be(2) end).to_fail('expected 2, got 1')\n"
        "  expect(function() ZOLK.VERSION = 1 end).to_fail('attempting to change constant')\n"
        "end)\n");
  Outcome r = zolk({"test"});
  // The exit code is enough here, since one failed expectation in the file would make it 1. The
  // inner expect(1).to_be(2) is caught by to_fail and must not count against the outer test.
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST_F(Runner, ATopLevelErrorFailsTheFileAndItsTestsDoNotRun) {
  write("tests/a_test.lua",
        "test('never', function() end)\n"
        "local x = nil\n"
        "x.y = 1\n");
  write("tests/b_test.lua", "test('runs', function() end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines(), (Lines{
                           "tests/a_test.lua",
                           "  (top level) ... FAILED",
                           "    tests/a_test.lua:3: attempt to index a nil value (local 'x')",
                           "    stack traceback:",
                           "    \ttests/a_test.lua:3: in main chunk",
                           "tests/b_test.lua",
                           "  runs ... ok",
                           "1 passed, 1 failed",
                       }));
}

// Several filters are joined by "or". "click" matches only the name of one test, while "db_"
// matches a file path and so selects both tests in that file. The test 'drag' is left out
// entirely: it is neither printed nor counted as skipped.
TEST_F(Runner, FilterSelectsByTestNameOrFilePath) {
  write("tests/ui_test.lua", "test('click one', function() end)\ntest('drag', function() end)\n");
  write("tests/db_test.lua", "test('insert', function() end)\ntest('select', function() end)\n");
  Outcome r = zolk({"test", "--filter", "click", "--filter", "db_"});
  EXPECT_EQ(r.code, 0) << r.out;
  // The ui file is written first but reported second, so the order of files does not follow the
  // order of their creation.
  EXPECT_EQ(r.lines(), (Lines{
                           "tests/db_test.lua",
                           "  insert ... ok",
                           "  select ... ok",
                           "tests/ui_test.lua",
                           "  click one ... ok",
                           "3 passed, 0 failed",
                       }));
  // A filter that selects nothing is not an error: the code is 0 and both counts are zero. This
  // call also checks the form with an equals sign.
  r = zolk({"test", "--filter=nothing"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.last_line(), "0 passed, 0 failed");
}

// Each file: a fresh state, a fresh engine and a fresh sandbox from its
// fixture folder; the fixture itself is never written.
TEST_F(Runner, EachFileGetsAFreshStateEngineAndSandbox) {
  // The second test relies on the first: both run in one Lua state with one engine, so the global
  // SHARED is still there and the clock still shows the 500 ms that the first test advanced.
  write("tests/a_test.lua",
        "SHARED = 1\n"
        "test('writes in its sandbox', function()\n"
        "  expect(ZOLKGLUE.ReadTextFile('data.txt')).to_be('from the fixture\\n')\n"
        "  expect(ZOLKGLUE.WriteTextFile('data.txt', 'changed')).to_be(true)\n"
        "  expect(ZOLKGLUE.WriteTextFile('new.txt', 'x')).to_be(true)\n"
        "  expect(sim.now()).to_be(0); sim.advance(500)\n"
        "end)\n"
        "test('tests of a file share it', function() expect(SHARED).to_be(1); expect(sim.now()).to_be(500) end)\n");
  // The fixture folder has the name of its test file without .lua. Its contents are copied to the
  // root of the sandbox, so the test reads the file as data.txt.
  write("tests/a_test/data.txt", "from the fixture\n");
  // This name would match the search for test files, but the folder belongs to a_test.lua as its
  // fixture. If it were searched, this test would fail the run.
  write("tests/a_test/nested_test.lua", "test('a fixture is not searched', function() error('no') end)\n");
  // This file runs after a_test.lua and looks for each thing that file left behind: the global,
  // the advanced clock and the two files. Only shared.txt is expected, as it comes from the --root
  // folder, which feeds the sandbox of every file in the run.
  write("tests/b_test.lua",
        "test('starts afresh', function()\n"
        "  expect(SHARED).to_be_nil()\n"
        "  expect(sim.now()).to_be(0)\n"
        "  expect(ZOLKGLUE.ReadTextFile('new.txt')).to_be_nil()\n"
        "  expect(ZOLKGLUE.ReadTextFile('data.txt')).to_be_nil()\n"
        "  expect(ZOLKGLUE.ReadTextFile('shared.txt')).to_be('from the root')\n"
        "end)\n");
  write("root/shared.txt", "from the root");
  write("root/.git/config", "not copied");
  write("tests/a_test/probe_test.lua", "");
  Outcome r = zolk({"test", "--root", "root"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.last_line(), "3 passed, 0 failed");
  // The test overwrote data.txt and created new.txt. Both changes must have gone to the copy, or a
  // second run would start from different data.
  EXPECT_EQ(read("tests/a_test/data.txt"), "from the fixture\n");
  EXPECT_FALSE(exists("tests/a_test/new.txt"));
  // This file is written only now so that the first run's count stays at 3. Naming it on the
  // command line runs it alone.
  write("tests/c_test.lua",
        "test('no git', function() expect(ZOLKGLUE.ReadTextFile('.git/config')).to_be_nil() end)\n");
  r = zolk({"test", "--root", "root", "tests/c_test.lua"});
  EXPECT_EQ(r.code, 0) << r.out;
}

// The modules come from different places: near.lua and pkg/init.lua lie beside the test, while
// lib/far.lua lies in the fixture folder and is found through the sandbox root. The built-in
// modules must return the very tables that the globals hold, because to_be compares tables by
// identity.
TEST_F(Runner, RequireFindsModulesBesideTheTestAndInTheSandboxRoot) {
  write("tests/near.lua", "return {name = 'near'}\n");
  write("tests/pkg/init.lua", "return {name = 'pkg'}\n");
  write("tests/req_test/lib/far.lua", "return {name = 'far'}\n");
  write("tests/req_test.lua",
        "test('modules', function()\n"
        "  expect(require('near').name).to_be('near')\n"
        "  expect(require('pkg').name).to_be('pkg')\n"
        "  expect(require('lib.far').name).to_be('far')\n"
        "  expect(require('zolk.sim')).to_be(sim)\n"
        "  expect(require('zolk.test').expect).to_be(expect)\n"
        "end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

// A handler error inside the engine fails the running test at the line that
// drove the engine, unless the test takes it.
TEST_F(Runner, HandlerErrorsFailTheTestUnlessTaken) {
  write("tests/h_test.lua",
        "local Boom = ZOLK.OpenClassDefinition('boom', 'ZOLK.Logic')\n"
        "function Boom:Fire() error('handler broke') end\n"
        "ZOLK.CloseClassDefinition('boom')\n"
        "local function arm()\n"
        "  local a1, a2 = ZOLKGLUE.CreateLogicObject('b', '', 0)\n"
        "  ZOLK.NewInstance('boom', a1, a2)\n"
        "  ZOLKGLUE.SetLoopTimer(a1, a2, 't', 10, 'Fire')\n"
        "end\n"
        "test('unexpected', function()\n"
        "  arm()\n"
        "  sim.advance(10)\n"
        "end)\n"
        "test('expected', function()\n"
        "  arm()\n"
        "  sim.advance(10)\n"
        "  local errors = test.errors()\n"
        "  expect(#errors).to_be(1)\n"
        "  expect(errors[1]).to_contain('handler broke')\n"
        "end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.last_line(), "1 passed, 1 failed");
  Lines lines = r.lines();
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[1], "  unexpected ... FAILED");
  EXPECT_EQ(lines[2], "    tests/h_test.lua:11: a handler raised an error (take expected ones with test.errors()):");
  EXPECT_EQ(lines[3], "    error in CallHandler(Fire): tests/h_test.lua:2: handler broke");
  // A failed test also prints the engine's log, indented under the failure. The search starts at
  // "log:" so that it cannot match the error text already seen above it.
  EXPECT_NE(r.out.find("    log:\n      [SIM] error in CallHandler(Fire)"), std::string::npos) << r.out;
}

TEST_F(Runner, TheDriverRefusesMisuseAtTheTestsLine) {
  // Each misuse is on its own line, so the number in a message shows that the error points at the
  // test's call and not into the driver. The os.exit(0) case matters most: if it went through, the
  // run would end early with a code that means success.
  write("tests/misuse_test.lua",
        "test('unknown name', function() sim.click('nobody') end)\n"
        "test('no target', function() sim.click(nil) end)\n"
        "test('no time', function() sim.advance('soon') end)\n"
        "test('no script', function() sim.load('missing.lua') end)\n"
        "test('outside', function() sim.load('../x.lua') end)\n"
        "test('key', function() sim.key(13) end)\n"
        "test('stub', function() sim.stub('NoSuchGlue', 1) end)\n"
        "test('nested', function() test('inner', function() end) end)\n"
        "test('exit', function() os.exit(0) end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 1);
  Lines want = {
      "tests/misuse_test.lua",
      "  unknown name ... FAILED",
      "    tests/misuse_test.lua:1: sim.click: no live object is named nobody",
      "  no target ... FAILED",
      "    tests/misuse_test.lua:2: sim.click: argument 1 is no target (a name, {id1, id2}, an instance or two "
      "numbers): nil",
      "  no time ... FAILED",
      "    tests/misuse_test.lua:3: sim.advance: argument 1 is no time (ms, or a text such as \"2.5s\"): \"soon\"",
      "  no script ... FAILED",
      "    tests/misuse_test.lua:4: sim.load: no script missing.lua in the sandbox",
      "  outside ... FAILED",
      "    tests/misuse_test.lua:5: sim.load: the path ../x.lua is refused: it must be relative and stay inside the "
      "sandbox",
      "  key ... FAILED",
      "    tests/misuse_test.lua:6: sim.key: say whether the key goes down (true) or up (false)",
      "  stub ... FAILED",
      "    tests/misuse_test.lua:7: sim.stub: the stand-in has no glue function NoSuchGlue",
      "  nested ... FAILED",
      "    tests/misuse_test.lua:8: test() declares tests at the top level of the file, not inside a test",
      "  exit ... FAILED",
      "    tests/misuse_test.lua:9: os.exit would end the whole test run; a test ends by returning or by failing",
      "0 passed, 9 failed",
  };
  // The messages of errors raised by C functions carry a traceback; compare
  // the lines that matter.
  Lines got;
  // rfind with position 0 tests only the start of the string, so this drops traceback headings and
  // their tab-indented entries. Failure messages are indented by the same four spaces but have no
  // tab, and stay.
  for (const std::string& l : r.lines())
    if (l.rfind("    stack traceback:", 0) != 0 && l.rfind("    \t", 0) != 0) got.push_back(l);
  EXPECT_EQ(got, want);
}

TEST_F(Runner, TraceEntriesReadAsTables) {
  // The line field holds JSON, which cannot carry the bytes \255 and \0 as they are, yet args must
  // return them unchanged. After trace_clear the list is empty, but recording goes on, so the next
  // glue call is entry 1 again.
  write("tests/trace_test.lua",
        "test('entries', function()\n"
        "  local a1, a2 = ZOLKGLUE.CreateLogicObject('obj', '', 0)\n"
        "  ZOLKGLUE.SetGUIText(a1, a2, 'caf\\195\\169', 1, 2, 3)\n"
        "  local e = sim.trace{glue = 'SetGUIText'}\n"
        "  expect(#e).to_be(1)\n"
        "  expect(e[1].args).to_equal({a1, a2, 'caf\\195\\169', 1, 2, 3})\n"
        "  expect(e[1].status).to_be('ok')\n"
        "  expect(e[1].t).to_be(0)\n"
        "  expect(e[1].line).to_contain('\"glue\":\"SetGUIText\"')\n"
        "  ZOLKGLUE.SetGUIText(a1, a2, '\\255\\0')\n"
        "  expect(sim.trace{glue = 'SetGUIText'}[2].args[3]).to_be('\\255\\0')\n"
        "  sim.trace_clear()\n"
        "  expect(sim.trace()).to_equal({})\n"
        "  ZOLKGLUE.CreateLogicObject('other', '', 0)\n"
        "  expect(#sim.trace()).to_be(1)\n"
        "end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST_F(Runner, StubsAnswerWithValuesOrAFunctionAndAreTraced) {
  // The trace lasts for the whole file, not for one test. The second test therefore finds three
  // stubbed calls: one from 'values' and two of its own, and entry 3 is its last call, with the
  // path a.png of 5 characters and the result {5, 1}. The third test shows that a later stub
  // replaces the function.
  write("tests/stub_test.lua",
        "test('values', function()\n"
        "  sim.stub('GetImageSize', 64, 32)\n"
        "  expect({ZOLKGLUE.GetImageSize('a.png')}).to_equal({64, 32})\n"
        "end)\n"
        "test('function', function()\n"
        "  local seen = {}\n"
        "  sim.stub('GetImageSize', function(path) seen[#seen + 1] = path; return #path, 1 end)\n"
        "  expect({ZOLKGLUE.GetImageSize('abc.png')}).to_equal({7, 1})\n"
        "  expect({ZOLKGLUE.GetImageSize('a.png')}).to_equal({5, 1})\n"
        "  expect(seen).to_equal({'abc.png', 'a.png'})\n"
        "  local e = sim.trace{glue = 'GetImageSize', status = 'stubbed'}\n"
        "  expect(#e).to_be(3)\n"
        "  expect(e[3].args).to_equal({'a.png'})\n"
        "  expect(e[3].ret).to_equal({5, 1})\n"
        "end)\n"
        "test('values again', function()\n"
        "  sim.stub('GetImageSize', 1, 2)\n"
        "  expect({ZOLKGLUE.GetImageSize('abc.png')}).to_equal({1, 2})\n"
        "end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST_F(Runner, ALivelockStopsTheTestAtItsLine) {
  write("tests/spin_test.lua",
        "local Spin = ZOLK.OpenClassDefinition('spin', 'ZOLK.Logic')\n"
        "function Spin:Again() ZOLKGLUE.SendMessage(0, 0, self._baseID[1], self._baseID[2], 77, '', 0) return 0 end\n"
        "ZOLK.CloseClassDefinition('spin')\n"
        "test('spins', function()\n"
        "  local a1, a2 = ZOLKGLUE.CreateLogicObject('s', '', 0)\n"
        "  local s = ZOLK.NewInstance('spin', a1, a2)\n"
        "  ZOLKGLUE.RegisterMessage2(a1, a2, 77, a1, a2, 'Again', false)\n"
        "  ZOLKGLUE.SendMessage(0, 0, a1, a2, 77, '', 0)\n"
        "  sim.advance(10)\n"
        "end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("    tests/spin_test.lua:9: sim.advance: the run stopped at t=0 ms: more than 100000 events "
                       "at one instant (a livelock)"),
            std::string::npos)
      << r.out;
}

TEST_F(Runner, TheRecordingGlueStandsInWithEngineRecord) {
  // With this engine the global rec keeps the glue calls as text, and rec:lines('entries') gives a
  // separate list that includes NewInstance. There is no simulated engine to drive, so a call to
  // sim.load must fail with a message that names the option instead of a plain nil error.
  write("tests/rec_test.lua",
        "test('records', function()\n"
        "  ZOLK.CreateObject('thing.lua', 'thing')\n"
        "  expect(rec:lines()[1]).to_be('CreateLogicObject(\"thing\", \"\", 0)')\n"
        "  expect(rec:lines('entries')).to_contain('NewInstance(\"thing\", 2, 1)')\n"
        "  expect(test.log()).to_contain('[log] thing constructed')\n"
        "end)\n"
        "test('handler errors count', function()\n"
        "  ZOLK.CreateObject('broken.lua', 'broken')\n"
        "end)\n"
        "test('no sim', function() sim.load('x.lua') end)\n");
  write("root/thing.lua",
        "local T = ZOLK.OpenClassDefinition('thing', 'ZOLK.Logic')\n"
        "function T:_Constructor() ZOLK.DebugPrint('thing constructed') end\n"
        "ZOLK.CloseClassDefinition('thing')\n");
  write("root/broken.lua", "error('broken script')\n");
  Outcome r = zolk({"test", "--engine", "record", "--root", "root"});
  EXPECT_EQ(r.last_line(), "1 passed, 2 failed") << r.out << r.err;
  EXPECT_NE(r.out.find("  handler errors count ... FAILED\n    tests/rec_test.lua:7: a handler raised an error"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("broken script"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tests/rec_test.lua:10: sim.load needs the stand-in engine: this file runs with --engine "
                       "record (its glue is `rec`)"),
            std::string::npos)
      << r.out;
}

TEST_F(Runner, InputDialogsAndSnapshotsGoThroughTheDriver) {
  // select('#', ...) is the number of arguments, so the outer select returns just the last one.
  // The objects and registrations are made at the top level, so all the tests in the file share
  // them. Typing and sending only queue a message: it arrives when the clock is advanced, even by
  // 0, and the number 42 arrives as the text '42'. A prepared dialog answer is used up by one
  // call.
  write("tests/input_test.lua",
        "local Box = ZOLK.OpenClassDefinition('box', 'ZOLK.Logic')\n"
        "-- the data comes last, whatever the class version gives before it\n"
        "function Box:OnText(...) SUBMITTED = select(select('#', ...), ...) return ZOLK.RESULT_OK end\n"
        "function Box:OnPing(...) PINGED = select(select('#', ...), ...) return ZOLK.RESULT_OK end\n"
        "ZOLK.CloseClassDefinition('box')\n"
        "local e1, e2 = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, ZOLK.FOID_BUTTON, {})\n"
        "ZOLKGLUE.SetInstanceName(e1, e2, 'edit')\n"
        "local b1, b2 = ZOLKGLUE.CreateLogicObject('box', '', 0)\n"
        "ZOLK.NewInstance('box', b1, b2)\n"
        "ZOLKGLUE.RegisterMessage2(e1, e2, ZOLK.MSG_EDITBOX_SUBMITTED, b1, b2, 'OnText', false)\n"
        "ZOLKGLUE.RegisterStringMessage2(e1, e2, 'ping', b1, b2, 'OnPing', false)\n"
        "test('typing submits the text', function()\n"
        "  sim.type('edit', 'hello')\n"
        "  expect(SUBMITTED).to_be_nil()\n"
        "  sim.advance(0)\n"
        "  expect(SUBMITTED).to_be('hello')\n"
        "  expect(sim.object('edit').text).to_be('hello')\n"
        "end)\n"
        "test('a message with data, later', function()\n"
        "  sim.send({e1, e2}, 'ping', 42, 100)\n"
        "  sim.advance(99)\n"
        "  expect(PINGED).to_be_nil()\n"
        "  sim.advance(1)\n"
        "  expect(PINGED).to_be('42')\n"
        "end)\n"
        "test('keys', function()\n"
        "  sim.key(ZOLK.VK_LBUTTON, true)\n"
        "  expect(ZOLKGLUE.IsKeyDown(ZOLK.VK_LBUTTON)).to_be(true)\n"
        "  sim.key(ZOLK.VK_LBUTTON, false)\n"
        "  expect(ZOLKGLUE.IsKeyDown(ZOLK.VK_LBUTTON)).to_be(false)\n"
        "end)\n"
        "test('dialogs', function()\n"
        "  sim.answer('MessageBox', 6)\n"
        "  expect(ZOLKGLUE.MessageBox('Quit?', 'Title', 4)).to_be(6)\n"
        "  expect(ZOLKGLUE.MessageBox('Quit?', 'Title', 4)).to_be_nil()\n"
        "end)\n"
        "test('snapshots', function()\n"
        "  ZOLKGLUE.SetProperty(e1, e2, ZOLK.FOID_BUTTON, {'CPositionObject',\n"
        "    CPositionObject = {'CPositionObject-2', 1, 2, 3, 0, 90, 0, 2, 2, 2}}, false)\n"
        "  local o = sim.object(e1, e2)\n"
        "  expect(o.transform).to_equal({position = {1, 2, 3}, rotation = {0, 90, 0}, scale = {2, 2, 2}})\n"
        "  expect(o.records.CPositionObject[2]).to_be(1)\n"
        "  expect(o.name).to_be('edit')\n"
        "  expect(o.foid).to_be(ZOLK.FOID_BUTTON)\n"
        "  expect(sim.object({999, 1})).to_be_nil()\n"
        "  expect(sim.object('nobody')).to_be_nil()\n"
        "  expect(sim.find('nobody')).to_be_nil()\n"
        "end)\n");
  // The snapshot test also fixes a difference between queries and actions: sim.object and sim.find
  // return nil for an unknown target, while sim.click on an unknown name is an error.
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

// A stack overflow and deeply nested tables fail in moments, not in time
// quadratic in their depth, and the traceback leaves out the middle.
TEST_F(Runner, DeepStacksAndTablesFailQuickly) {
  // The call in 1 + f() is not a tail call, so every level keeps its stack frame and the stack
  // really overflows. The nested tables differ only at depth 3000, so the comparison must go all
  // the way down. The wide ones differ at index 777 of 20000, where b, the expected value, holds 0
  // and a holds 777.
  write("tests/deep_test.lua",
        "test('recursion', function() local function f() return 1 + f() end f() end)\n"
        "test('nesting', function()\n"
        "  local a, b = {}, {}\n"
        "  local x, y = a, b\n"
        "  for i = 1, 3000 do x.n = {}; y.n = {}; x, y = x.n, y.n end\n"
        "  x.v = 1\n"
        "  expect(a).to_equal(b)\n"
        "end)\n"
        "test('wide', function()\n"
        "  local a, b = {}, {}\n"
        "  for i = 1, 20000 do a[i] = {i}; b[i] = {i} end\n"
        "  b[777] = {0}\n"
        "  expect(a).to_equal(b)\n"
        "end)\n");
  Outcome r = zolk({"test"});
  EXPECT_EQ(r.last_line(), "0 passed, 3 failed");
  Lines lines = r.lines();
  ASSERT_GE(lines.size(), 17u) << r.out;
  EXPECT_EQ(lines[2], "    tests/deep_test.lua:1: stack overflow");
  EXPECT_EQ(lines[3], "    stack traceback:");
  EXPECT_TRUE(std::regex_match(lines[14], std::regex(R"(    \t\.\.\.\t\([0-9]+ levels\))"))) << lines[14];
  EXPECT_EQ(lines[19], "    \ttests/deep_test.lua:1: in function <tests/deep_test.lua:1>");
  EXPECT_NE(r.out.find("  wide ... FAILED\n    tests/deep_test.lua:13: expected {{1}, {2}, {3}, "), std::string::npos);
  EXPECT_NE(r.out.find(": at [777][1] expected 0, got 777\n"), std::string::npos) << r.out;
}

TEST_F(Runner, FinalizersThatRunAsTheStateClosesCannotReachAStoppedEngine) {
  // The table is unreachable at once, but Lua runs remaining finalizers when the state closes,
  // after the tests are done. Calls to sim or ZOLK made there must not bring the process down or
  // change the exit code.
  write("tests/gc_test.lua",
        "setmetatable({}, {__gc = function() ZOLK.DebugPrint('closing'); sim.advance(10); sim.object('x') end})\n"
        "test('runs', function() end)\n");
  write("tests/rec_gc_test.lua",
        "setmetatable({}, {__gc = function() ZOLK.DebugPrint('closing'); rec:lines() end})\n"
        "test('runs', function() end)\n");
  // Each run names a single file, because rec exists only with --engine record. The default search
  // would load both files with the same engine.
  Outcome r = zolk({"test", "tests/gc_test.lua"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  r = zolk({"test", "--engine", "record", "tests/rec_gc_test.lua"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

}  // namespace
}  // namespace zolk::test
