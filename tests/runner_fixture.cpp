/*
 * Runs the built program as a child process inside a temporary folder and collects how it ended
 * and what it printed. A test writes its files, calls zolk, and looks at the Outcome or at the
 * files left behind. SetUp makes the folder that the other helpers resolve their paths against,
 * and TearDown removes it.
 */
#include "runner_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zolk::test {

std::vector<std::string> Outcome::lines() const {
  std::vector<std::string> r;
  std::istringstream in(out);
  // A final newline adds no empty line: "a\nb\n" gives "a" and "b".
  for (std::string line; std::getline(in, line);) r.push_back(line);
  return r;
}

std::string Outcome::last_line() const {
  std::vector<std::string> l = lines();
  return l.empty() ? "" : l.back();
}

void Runner::SetUp() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char dir[] = "/tmp/zolk-runner-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  dir_ = dir;
}

void Runner::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void Runner::write(const std::string& rel, const std::string& text) {
  std::filesystem::path p = std::filesystem::path(dir_) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string Runner::read(const std::string& rel) {
  std::ifstream in(std::filesystem::path(dir_) / rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Runner::exists(const std::string& rel) { return std::filesystem::exists(std::filesystem::path(dir_) / rel); }

Outcome Runner::zolk(const std::vector<std::string>& args) {
  std::string binary = std::string(ZOLK_BINARY_DIR) + "/zolk";
  std::string out_file = dir_ + "/.out", err_file = dir_ + "/.err";
  std::vector<char*> argv;
  argv.push_back(binary.data());
  // execv takes non-const pointers, so argv points into this copy, which has to outlive the call.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome r;
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit ends the child without running the test process's exit handlers or flushing its copied
    // buffers. A setup or exec failure therefore shows up as code 127.
    if (o < 0 || e < 0 || chdir(dir_.c_str()) != 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // When fork or waitpid fails, the result keeps its defaults: code -1, signal 0 and empty texts.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = read(".out");
  r.err = read(".err");
  // The capture files sit in the test's folder, so they are removed once read.
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  return r;
}

}  // namespace zolk::test
