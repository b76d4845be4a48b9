// Runs the built `zolk` binary in a fresh folder of small files, as a content
// author runs it: for tests of `zolk test` itself.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolk::test {

struct Outcome {
  int code = -1;    // the exit code, or -1 when a signal ended the process
  int signal = 0;   // that signal
  std::string out;  // standard output
  std::string err;  // standard error
  std::vector<std::string> lines() const;  // of out
  std::string last_line() const;
};

class Runner : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file below the folder, making its folders.
  void write(const std::string& rel, const std::string& text);
  std::string read(const std::string& rel);
  bool exists(const std::string& rel);
  // Runs `zolk ARGS...` in the folder.
  Outcome zolk(const std::vector<std::string>& args);

  std::string dir_;
};

}  // namespace zolk::test
