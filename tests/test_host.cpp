// The host program as a user runs it: exit codes, arguments, errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/sim/runner.h"

namespace {

// Outcome of one run: the exit code, or -1 when there was no normal exit, and everything written
// to either output stream.
struct Result {
  int code;
  std::string out;
};

// Runs the built program through the shell and waits for its end. The arguments are pasted in
// unquoted, so a test can use shell quoting to pass 'two words' as one argument.
Result run_host(const std::string& args) {
  // Error output is merged into the pipe, because many tests look for messages that may go to
  // either stream.
  std::string cmd = std::string(ZOLK_BINARY_DIR) + "/zolk " + args + " 2>&1";
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // Reading to the end comes first: a child with much output would block on a full pipe while
  // pclose waits for it.
  int status = pclose(p);
  // WEXITSTATUS has meaning only after a normal exit.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Writes a script to the test temp directory and returns its path. A second call with the same
// name overwrites the file, so tests use names of their own.
std::string script(const std::string& name, const std::string& code) {
  std::string path = ::testing::TempDir() + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the host opens it.
  std::ofstream(path) << code;
  return path;
}

TEST(Host, RunsAScriptWithItsArguments) {
  std::string s = script("args.lua",
                         "print(arg[0] == ..., select('#', ...), arg[1], arg[2], _ZOLK_ARGUMENT_)\n"
                         "print(ZOLK.VERSION, ZOLKGLUE)");
  Result r = run_host("run " + s + " one 'two words'");
  EXPECT_EQ(r.code, 0) << r.out;
  // The leading false shows that the varargs start with "one" and not with the script path in
  // arg[0]. In the joined argument text the value with a space gets quotes, and ZOLKGLUE is nil
  // because no engine was chosen.
  EXPECT_EQ(r.out, "false\t2\tone\ttwo words\tone \"two words\"\n1119\tnil\n");
}

TEST(Host, ScriptErrorPrintsMessageAndTracebackAndExitsOne) {
  std::string s = script("fail.lua", "local function f()\n  error('broken')\nend\nf()\n");
  Result r = run_host("run " + s);
  EXPECT_EQ(r.code, 1);
  // The error call stands on the second line of the script, hence the 2.
  EXPECT_NE(r.out.find("fail.lua:2: broken"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stack traceback:"), std::string::npos) << r.out;
}

TEST(Host, OsExitIsHonoured) {
  Result r = run_host("run " + script("exit.lua", "os.exit(7)"));
  EXPECT_EQ(r.code, 7);
}

TEST(Host, UsageErrorsExitTwo) {
  // A script file that cannot be found counts as wrong usage, code 2, and not as a failing script,
  // which would be 1.
  for (const char* args : {"", "run", "frobnicate", "run --nope x.lua", "run /no/such/file.lua"}) {
    Result r = run_host(args);
    EXPECT_EQ(r.code, 2) << args << ": " << r.out;
  }
}

TEST(Host, HelpAndVersion) {
  EXPECT_EQ(run_host("--version").out, "zolk 1119\n");
  Result h = run_host("--help");
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("zolk run FILE"), std::string::npos);
}

TEST(Host, HelpListsTheStandInOptions) {
  Result h = run_host("--help");
  // The spaces around the name keep --strict from being satisfied by the entry for
  // --strict-assert.
  for (const char* opt : {"--until", "--max-time", "--seed", "--epoch", "--os", "--fps", "--db-max-cells",
                          "--max-events-per-instant", "--trace", "--root", "--strict", "--strict-assert",
                          "--strict-unsupported", "--reuse-ids", "--async-load"})
    EXPECT_NE(h.out.find(std::string("  ") + opt + " "), std::string::npos) << opt;
}

TEST(Host, StandInOptionValuesAreCheckedAsUsageErrors) {
  std::string s = script("sim_opts.lua", "print('ran')");
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--epoch soon", "zolk: --epoch takes a UTC date-time (2026-01-01T00:00:00Z) or milliseconds since 1970"},
      {"--epoch 2026-02-30", "zolk: --epoch takes"},
      {"--epoch 2026-01-01T24:00", "zolk: --epoch takes"},
      {"--os linux", "zolk: --os takes windows, ios or a number"},
      {"--fps 0", "zolk: --fps takes a count from 1 to 100000"},
      {"--fps -5", "zolk: --fps takes"},
      {"--max-time never", "zolk: --max-time takes a time (2500, 2.5s, 1m)"},
      {"--db-max-cells 0", "zolk: --db-max-cells takes a count"},
      {"--max-events-per-instant x", "zolk: --max-events-per-instant takes a count"},
      {"--until 1s --engine test", "zolk: these options need --engine sim"},
  };
  for (const Case& c : cases) {
    std::string args = std::string(c.args);
    // Without an engine the run would be refused for that reason and never reach the value check.
    // The last row names its own engine to provoke just that refusal.
    if (args.find("--engine") == std::string::npos) args = "--engine sim " + args;
    Result r = run_host("run " + args + " " + s);
    EXPECT_EQ(r.code, 2) << c.args << ": " << r.out;
    // rfind with position 0 tests for a prefix, so the message must come before any other output,
    // including the script's "ran".
    EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << c.args << ": " << r.out;
  }
  for (const char* flag : {"--strict-assert", "--strict-unsupported", "--reuse-ids", "--async-load", "--os ios"})
    EXPECT_EQ(run_host(std::string("run ") + flag + " " + s).code, 2) << flag;  // without --engine sim
}

TEST(Host, StandInOptionsReachTheRun) {
  // The message is due after 10000 ms, so the run still has work waiting when a shorter time limit
  // ends it.
  std::string s = script("sim_values.lua",
                         "print(os.date('!%Y-%m-%dT%H:%M:%S'), ZOLKGLUE.GetFPS(), ZOLKGLUE.GetSystemInfo() == ZOLK.OS_IOS)\n"
                         "local a1, a2 = ZOLKGLUE.CreateLogicObject('a', '', 0)\n"
                         "ZOLKGLUE.SendMessage(0, 0, a1, a2, 5, '', 10000)\n");
  Result r = run_host("run --engine sim --epoch 2030-05-06T07:08:09.5Z --fps 24 --os ios --max-time 2.5s " + s);
  EXPECT_EQ(r.code, 0) << r.out;
  // os.date shows whole seconds, so the half second of the epoch is not visible here.
  EXPECT_EQ(r.out.rfind("2030-05-06T07:08:09\t24\ttrue\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("trace summary: t=2500 ms, ended by the time limit"), std::string::npos) << r.out;
  // Also shows the defaults: 60 frames per second and a system other than iOS.
  r = run_host("run --engine sim --epoch 0 " + s);
  EXPECT_EQ(r.out.rfind("1970-01-01T00:00:00\t60\tfalse\n", 0), 0u) << r.out;

  std::string db = script("sim_cells.lua",
                          "local d1, d2 = ZOLKGLUE.CreateDBConnector('db', ':memory:', 'u', 'p')\n"
                          "print(ZOLKGLUE.SelectQuery(d1, d2, 'SELECT 1, 2'))\n");
  EXPECT_EQ(run_host("run --engine sim " + db).out.rfind("true\t2\t1\t2\n", 0), 0u);
  // One row of two columns makes two cells, one over the limit of 1, so the query gives false and
  // a reason in place of the values.
  EXPECT_EQ(run_host("run --engine sim --db-max-cells 1 " + db).out.rfind("false\tresult too large\n", 0), 0u);
}

TEST(Host, StrictAssertAndStrictUnsupportedExitCodes) {
  std::string a = script("sim_assert.lua", "ZOLKGLUE.Assert(false, 'no door')\nprint('after')\n");
  Result r = run_host("run --engine sim " + a);
  EXPECT_EQ(r.code, 0) << r.out;
  // A failed assert is only reported by default: the script goes on to print "after" and the run
  // ends with 0.
  EXPECT_EQ(r.out.rfind("[SIM] assert failed: no door\nafter\n", 0), 0u) << r.out;
  r = run_host("run --engine sim --strict-assert " + a);
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_NE(r.out.find("ended by a failed assert (strict)"), std::string::npos) << r.out;

  std::string u = script("sim_unsupported.lua", "ZOLKGLUE.PlaySound('a.wav')\n");
  EXPECT_EQ(run_host("run --engine sim " + u).code, 0);
  r = run_host("run --engine sim --strict-unsupported " + u);
  // Each strict mode has an exit code of its own, 3 for asserts and 5 for unsupported calls, apart
  // from 1 for script errors and 2 for usage.
  EXPECT_EQ(r.code, 5) << r.out;
  EXPECT_EQ(r.out.rfind("[SIM] PlaySound is not supported in the stand-in\n"
                        "[SIM] strict-unsupported: the run stops at PlaySound\n", 0),
            0u)
      << r.out;
}

TEST(Host, ReuseIDsAndAsyncLoadReachTheRun) {
  std::string dir = ::testing::TempDir();
  std::ofstream(dir + "sim_part.lua") << "local P = ZOLK.OpenClassDefinition('sim_part', 'ZOLK.Logic')\n"
                                         "function P:_Constructor() print('constructed', self._baseID[1], self._baseID[2]) end\n"
                                         "ZOLK.CloseClassDefinition('sim_part')\n";
  // Object 'a' is created and deleted at once, while Later runs 10 ms on. By then its number is
  // free, which is what makes reuse visible.
  std::string s = script("sim_reuse.lua",
                         "local a1, a2 = ZOLKGLUE.CreateLogicObject('a', '', 0)\n"
                         "ZOLKGLUE.SendMessage(0, 0, a1, a2, ZOLK.MSG_DELETE, '')\n"
                         "local Main = ZOLK.OpenClassDefinition('sim_reuse', 'ZOLK.Logic')\n"
                         "function Main:Later() print('created', ZOLK.CreateObject('sim_part.lua', 'p', nil,\n"
                         "  function(i) print('callback', i._baseID[1], i._baseID[2]) end)) end\n"
                         "ZOLK.CloseClassDefinition('sim_reuse')\n"
                         "ZOLKGLUE.SendMessage(0, 0, 1, 1, 5, '', 10)\n"
                         "ZOLKGLUE.RegisterMessage2(1, 1, 5, 1, 1, 'Later', false)\n");
  Result r = run_host("run --engine sim --root " + dir + " " + s);
  // Loading is synchronous here: constructor and callback print before CreateObject returns its
  // table. The freed number 2 is passed over, so the new object is 3, 1.
  EXPECT_NE(r.out.find("constructed\t3\t1\ncallback\t3\t1\ncreated\ttable"), std::string::npos) << r.out;
  r = run_host("run --engine sim --reuse-ids --async-load --root " + dir + " " + s);
  EXPECT_EQ(r.code, 0) << r.out;
  // With both options on, "created" comes first and alone, as CreateObject returns no value before
  // the load is done. The number 2 is used again, with a raised second number, so 2, 2 differs
  // from the deleted object's ID.
  EXPECT_NE(r.out.find("created\nconstructed\t2\t2\ncallback\t2\t2\n"), std::string::npos) << r.out;
}

TEST(Host, EpochTakesMillisecondsOrAUTCDateTime) {
  struct Case {
    // A plain integer is taken as milliseconds, and may be negative. The date forms mean UTC, with
    // a missing time counted as midnight. Digits past the millisecond are cut: .123456 adds 123,
    // and .5 adds 500.
    const char* text;
    std::int64_t ms;
  } good[] = {
      {"0", 0},
      {"-86400000", -86400000},
      {"1767225600000", 1767225600000},
      {"2026-01-01", 1767225600000},
      {"2026-01-01T00:00:00Z", 1767225600000},
      {"2026-01-01 00:00:00", 1767225600000},
      {"2024-02-29T12:30", 1709209800000},
      {"2030-05-06T07:08:09.5Z", 1904281689500},
      {"2030-05-06T07:08:09.123456", 1904281689123},
      {"1969-12-31T23:59:59Z", -1000},
  };
  for (const Case& c : good) {
    std::int64_t ms = 42;
    EXPECT_TRUE(zolk::host::parse_epoch(c.text, &ms)) << c.text;
    EXPECT_EQ(ms, c.ms) << c.text;
  }
  // Dates need full two-digit fields and must exist, so 2025-02-29 fails while 2024 has that day.
  // An hour without minutes, a zone offset and a number too large for 64 bits are refused too.
  for (const char* bad : {"", "soon", "2026-1-1", "2025-02-29", "2026-13-01", "2026-01-01T", "2026-01-01T10",
                          "2026-01-01T10:60", "2026-01-01T10:00:00.", "2026-01-01T10:00:00+02:00", "12ms",
                          "99999999999999999999", "-"}) {
    std::int64_t ms = 42;
    EXPECT_FALSE(zolk::host::parse_epoch(bad, &ms)) << bad;
    // On failure the output keeps its earlier value, so a caller's default survives.
    EXPECT_EQ(ms, 42) << bad;
  }
}

}  // namespace
