// What a run of test files found, for the closing line and the JUnit file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/test_runner/context.h"

namespace zolk::test_runner {

enum class Outcome : std::uint8_t { Passed, Failed, Skipped };

struct TestResult {
  std::string name;
  int line = 0;
  Outcome outcome = Outcome::Passed;
  std::string message;  // a failure's report, several lines at most
  double seconds = 0;
};

struct FileResult {
  std::string display;
  std::vector<TestResult> tests;
  double seconds = 0;
};

struct RunOptions {
  EngineKind engine = EngineKind::Sim;
  std::string root;  // absolute; "" for an empty sandbox
  std::vector<std::string> filters;
  std::uint64_t seed = 0;
};

// The name of the pseudo-test that reports a file whose top level failed.
inline constexpr const char kTopLevel[] = "(top level)";

}  // namespace zolk::test_runner
