// A fresh framework state per test, with the debug log captured line by line.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "lua/api.h"

namespace zolk::test {

class State : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a chunk; answers "" or the error message.
  std::string run(const std::string& code);
  // Runs a chunk that must succeed.
  void ok(const std::string& code);
  // The text form (tostring) of every result of `return <expr>`, joined by ", ".
  std::string eval(const std::string& expr);
  // The captured log lines as "[tag] text" since the last call, then forgets them.
  std::vector<std::string> log();

  lua_State* L = nullptr;
  std::vector<std::string> lines_;
  LogSink sink_;
  int top_ = 0;
};

}  // namespace zolk::test
