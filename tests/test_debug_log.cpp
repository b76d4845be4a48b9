// The debug log: switches, line formats, files, tag handlers.
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "fixture.h"

namespace zolk::test {
namespace {

// State normally diverts log output into the lines that log() returns. Tests that check the real
// destinations must call write_for_real() before the first print.
class DebugLog : public State {
 protected:
  // Lets lines reach the file and standard output as they would in a host.
  void write_for_real() { sink_.replace_output = false; }
  // The process id keeps test processes that run at the same time from sharing a file.
  std::string temp_path() { return ::testing::TempDir() + "zolk_log_" + std::to_string(::getpid()) + ".log"; }
  // A file that cannot be opened gives an empty string, so a missing log shows up as a failed
  // match in the test.
  static std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(DebugLog, HandlersRunWhateverTheSwitchesButOnlyForTaggedLines) {
  // The pieces join into one line of Lua without separators, which Lua accepts between statements.
  // The 'log' handler is there to show that an untagged line, though printed as [log], does not
  // count as tagged 'log'.
  ok("MODE_DEBUG = false got = {}"
     "ZOLK.SetDebugPrintHandler('error', function(t) got[#got + 1] = 'error:' .. t end)"
     "ZOLK.SetDebugPrintHandler('log', function(t) got[#got + 1] = 'log:' .. t end)"
     "ZOLK.DebugPrint('bad', 'error')"
     "MODE_DEBUG = true ZOLK.DebugPrint('plain')");
  EXPECT_EQ(eval("#got, got[1]"), "1, error:bad");
  EXPECT_EQ(log(), std::vector<std::string>{"[log] plain"});
}

TEST_F(DebugLog, MasterSwitchSilencesTheLog) {
  // Even an error line is dropped once this switch is off.
  ok("MODE_DEBUG_INTERNAL = false ZOLK.DebugPrint('x', 'error')");
  EXPECT_TRUE(log().empty());
}

TEST_F(DebugLog, HandlerCanBeReplacedAndRemoved) {
  ok("n = 0 ZOLK.SetDebugPrintHandler('w', function() n = n + 1 end)"
     "ZOLK.SetDebugPrintHandler('w', function() n = n + 10 end) ZOLK.DebugPrint('a', 'w')"
     "ZOLK.SetDebugPrintHandler('w', nil) ZOLK.DebugPrint('b', 'w')");
  // 10 means only the second handler ran, and only for 'a': the first would have made it 11, a
  // handler left in place for 'b' would have made it 20.
  EXPECT_EQ(eval("n, type(_DEBUG_PRINT_HANDLER)"), "10, table");
}

TEST_F(DebugLog, EmptyLogFileWritesTheTextAloneToStandardOutput) {
  write_for_real();
  ::testing::internal::CaptureStdout();
  // Neither an empty nor an unset DEBUG_FILE adds a tag or a date, and the tag 'error' is dropped
  // as well.
  ok("DEBUG_FILE = '' ZOLK.DebugPrint('just this', 'error') DEBUG_FILE = nil ZOLK.DebugPrint(12.5)");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "just this\n12.5\n");
}

TEST_F(DebugLog, FileLinesCarryTagDateAndIdentifier) {
  write_for_real();
  std::string path = temp_path();
  // A file left over from an earlier run would put old text in front and break the check for
  // position 0.
  std::remove(path.c_str());
  ok("DEBUG_FILE = '" + path + "' ZOLK.DebugPrint('first') DEBUG_IDENTIFIER = 'srv' ZOLK.DebugPrint('second', 'warning')");
  // The file is read and removed before the checks, because a failing ASSERT leaves the test at
  // once and would leave the file behind.
  std::string text = slurp(path);
  std::remove(path.c_str());
  // The date is matched as any text without a closing bracket, so the test depends on neither the
  // clock nor the date format.
  std::regex line1(R"(\[log\]\[[^\]]+\] first\n)");
  std::regex line2(R"(\[srv\]\[warning\]\[[^\]]+\] second\n)");
  std::smatch m;
  // This must be an ASSERT: the position read next has a meaning only after a match.
  ASSERT_TRUE(std::regex_search(text, m, line1)) << text;
  // Position 0 shows that nothing, such as an empty identifier, stands before the tag while
  // DEBUG_IDENTIFIER is unset.
  EXPECT_EQ(m.position(0), 0);
  EXPECT_TRUE(std::regex_search(text, line2)) << text;
}

TEST_F(DebugLog, UnopenableFileFallsBackToStandardOutputWithoutIdentifier) {
  write_for_real();
  ::testing::internal::CaptureStdout();
  ok("DEBUG_IDENTIFIER = 'srv' DEBUG_FILE = '/nonexistent-dir/x.log' ZOLK.DebugPrint('lost', 'error')");
  std::string out = ::testing::internal::GetCapturedStdout();
  // regex_match has to cover the whole output, so a leading [srv] would fail here. The tag and
  // date stay, unlike with an empty DEBUG_FILE.
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(\[error\]\[[^\]]+\] lost\n)"))) << out;
}

TEST_F(DebugLog, NonTextValuesUseTheTextForm) {
  ok("ZOLK.DebugPrint(3) ZOLK.DebugPrint(1e15) ZOLK.DebugPrint(1e-5) ZOLK.DebugPrint(nil) ZOLK.DebugPrint(true, 7)");
  // Integers and floats keep Lua's own text form, so 1e15 becomes 1e+15, and a number is accepted
  // as a tag.
  EXPECT_EQ(log(), (std::vector<std::string>{"[log] 3", "[log] 1e+15", "[log] 1e-05", "[log] nil", "[7] true"}));
}

TEST_F(DebugLog, IsNullString) {
  // Missing and false count as null just like the empty string; a space, 0 and a table do not.
  EXPECT_EQ(eval("ZOLK.IsNullString(), ZOLK.IsNullString(false), ZOLK.IsNullString('')"), "true, true, true");
  EXPECT_EQ(eval("ZOLK.IsNullString(' '), ZOLK.IsNullString(0), ZOLK.IsNullString({})"), "false, false, false");
}

TEST_F(DebugLog, TryAndCatchExceptionLogsTextsAndStringMembers) {
  // The cases are a text, a table with a _string, a table without one, a number with no catch
  // function, and a body that succeeds. Level 0 keeps the source position out of the text.
  ok("caught = {}\n"
     "local function catch(e) caught[#caught + 1] = e end\n"
     "ZOLK.TryAndCatchException(function() error('boom', 0) end, catch)\n"
     "ZOLK.TryAndCatchException(function() error({ _string = 'tbl' }) end, catch)\n"
     "ZOLK.TryAndCatchException(function() error({ other = 1 }) end, catch)\n"
     "ZOLK.TryAndCatchException(function() error(42) end)\n"
     "ZOLK.TryAndCatchException(function() return 1, 2 end, catch)");
  // Errors without a text or a _string are not logged, yet the catch function still receives the
  // original value, as caught[3] shows below.
  EXPECT_EQ(log(), (std::vector<std::string>{"[error] boom", "[error] tbl"}));
  EXPECT_EQ(eval("#caught, caught[1], caught[2]._string, caught[3].other"), "3, boom, tbl, 1");
  // The protection covers only the first function; an error raised in the catch function reaches
  // the caller.
  EXPECT_EQ(run("ZOLK.TryAndCatchException(function() error('x', 0) end, function() error('again', 0) end)"), "again");
}

TEST_F(DebugLog, AssertInTestModeAnswersNothing) {
  EXPECT_EQ(eval("select('#', ZOLK.Assert(true, 'x'))"), "0");
  EXPECT_EQ(log(), std::vector<std::string>{"[log] [TEST] ZOLK.Assert"});
  // The glue table is put in place after the first call and still takes effect, so it is looked up
  // when Assert is called.
  ok("ZOLKGLUE = { Assert = function(c, t) seen = t return c end }");
  EXPECT_EQ(eval("ZOLK.Assert(1, 'msg'), seen"), "1, msg");
}

TEST_F(DebugLog, DebugPrintDBNeedsAllThreeSwitches) {
  // Only PRINT_DB is off in this fixture, so setting it below is enough to make the dump run.
  ok("ZOLK.DebugPrintDB('p', {}, 't', 2)");
  EXPECT_TRUE(log().empty());
  // Without the glue table the select query writes its test line and answers
  // nothing, which reads as a failed query.
  ok("PRINT_DB = true ZOLK.DebugPrintDB('p', {}, 't', 2)");
  EXPECT_EQ(log(), (std::vector<std::string>{"[log] [TEST] ZOLK.DBConn.GlueSelectQuery",
                                            "[log] ZOLK.DebugPrintDB in p - select query failed. nil"}));
}

TEST_F(DebugLog, DebugPrintDBLogsRowsOfCells) {
  // The stub returns a success flag, one value the dump skips, then five cells. With 3 columns
  // they split into 1, a, 2.5 and 2, false, and the missing sixth cell prints as nil.
  ok("PRINT_DB = true ZOLK.DBConn.GlueSelectQuery = function(db, q) query = q "
     "return true, 'ignored', 1, 'a', 2.5, 2, false end "
     "ZOLK.DebugPrintDB('dump', {}, 'my\"table', 3)");
  // A quote inside the table name is doubled so that it stays part of the quoted SQL name; the log
  // line shows the name as given.
  EXPECT_EQ(eval("query"), "SELECT * FROM \"my\"\"table\"");
  EXPECT_EQ(log(), (std::vector<std::string>{"[log] dump - my\"table = {", "[log] \t1, a, 2.5,",
                                            "[log] \t2, false, nil,", "[log] }"}));
  ok("ZOLK.DBConn.GlueSelectQuery = function() return false, 'no such table' end ZOLK.DebugPrintDB('p', {}, 't', 1)");
  EXPECT_EQ(log(), std::vector<std::string>{"[log] ZOLK.DebugPrintDB in p - select query failed. no such table"});
  ok("ZOLK.DBConn.GlueSelectQuery = nil");
}

}  // namespace
}  // namespace zolk::test
