// The host program as a user runs it: exit codes, arguments, errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Result {
  int code;
  std::string out;
};

Result run_host(const std::string& args) {
  std::string cmd = std::string(ZOLK_BINARY_DIR) + "/zolk " + args + " 2>&1";
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string script(const std::string& name, const std::string& code) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << code;
  return path;
}

TEST(Host, RunsAScriptWithItsArguments) {
  std::string s = script("args.lua",
                         "print(arg[0] == ..., select('#', ...), arg[1], arg[2], _ZOLK_ARGUMENT_)\n"
                         "print(ZOLK.VERSION, ZOLKGLUE)");
  Result r = run_host("run " + s + " one 'two words'");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "false\t2\tone\ttwo words\tone \"two words\"\n1119\tnil\n");
}

TEST(Host, ScriptErrorPrintsMessageAndTracebackAndExitsOne) {
  std::string s = script("fail.lua", "local function f()\n  error('broken')\nend\nf()\n");
  Result r = run_host("run " + s);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("fail.lua:2: broken"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stack traceback:"), std::string::npos) << r.out;
}

TEST(Host, OsExitIsHonoured) {
  Result r = run_host("run " + script("exit.lua", "os.exit(7)"));
  EXPECT_EQ(r.code, 7);
}

TEST(Host, UsageErrorsExitTwo) {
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

}  // namespace
