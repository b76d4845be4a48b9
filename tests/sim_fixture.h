// A stand-in engine per test, over a fresh sandbox folder.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/sim/engine.h"

namespace zolk::test {

class Sim : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The engine, made on first use with options_ (change them before).
  sim::Engine& engine();
  lua_State* L() { return engine().state(); }

  // Runs a chunk at the top level: "" or the error message.
  std::string run(const std::string& code);
  void ok(const std::string& code);
  // The text form of every result of `return <expr>`, joined by ", ".
  std::string eval(const std::string& expr);
  // Replaces the framework's entry points by plain recorders: every entry
  // appends a line to the global CALLS ("CallHandler OnClick 2 1 0 0 data");
  // CallHandler runs HANDLERS[method](id1, id2, from1, from2, data) when
  // there is one and answers its results, else RESULT_NOT_FOUND.
  void plain_entries();
  std::vector<std::string> calls();  // CALLS, emptied

  // Engine log lines since the last call.
  std::vector<std::string> log();
  // Trace lines holding the text.
  std::vector<std::string> trace_with(const std::string& text);

  void write_file(const std::string& rel, const std::string& content);
  std::string read_file(const std::string& rel);
  bool exists(const std::string& rel);

  sim::Options options_;
  std::string root_;
  std::unique_ptr<sim::Engine> engine_;
  std::size_t log_seen_ = 0;
};

std::string value_text(const sim::Value& v);

}  // namespace zolk::test
