// The state of one content test file while it runs: the tests it declared,
// the log lines and handler errors captured so far, and the engine it drives
// (the stand-in, or none when the recording glue stands in for the engine).
// The Lua functions of the test API and of the `sim` driver reach it through
// a light userdata upvalue.
//
// Results that C++ code computes for Lua are staged in `staged` (owned here,
// not by a C function's frame) and pushed afterwards, so a raise while
// pushing never skips a destructor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/sim/value.h"
#include "lua/api.h"

namespace zolk::sim {
class Engine;
}

namespace zolk::test_runner {

enum class EngineKind : std::uint8_t { Sim, Record };

struct TestCase {
  std::string name;
  int line = 0;  // where test() was called
  bool skip = false;
  int fn_ref = LUA_NOREF;
};

// An error a handler raised inside the engine (the stand-in catches and logs
// it; the recording glue keeps it in rec.errors).
struct HandlerError {
  std::string text;
  int line = 0;  // the test file's line that was running, 0 when unknown
};

struct FileContext {
  EngineKind kind = EngineKind::Sim;
  std::string display;    // the path as shown in reports
  std::string chunkname;  // "@" + display
  lua_State* L = nullptr;
  sim::Engine* engine = nullptr;  // the stand-in (sim mode)
  int recorder_ref = LUA_NOREF;   // the recorder table (record mode)
  std::size_t recorder_errors_seen = 0;

  std::vector<TestCase> tests;
  bool running_test = false;  // test() may not be called from inside a test
  int current_test_fn = LUA_NOREF;

  std::vector<std::string> log;  // every line of the file, "[tag] text" or "[SIM] text"
  std::size_t log_mark = 0;      // the first line of the running test
  std::vector<HandlerError> errors;
  std::size_t errors_taken = 0;  // errors before this one were taken or reported
  std::size_t trace_mark = 0;    // sim.trace_clear()

  std::vector<sim::Value> staged;

  // The line of the innermost running frame of the test file itself, or 0.
  int test_file_line() const;
  // Brings errors the recorder kept since the last look into `errors`.
  void collect_recorder_errors();
};

// The context of the running file (from upvalue 1 of a test API function).
FileContext& context_of(lua_State* L);

// The number of levels on the call stack of L. lua_getstack walks from the
// top, so a walk over every level of a deep stack (a stack overflow) would
// take quadratic time: this takes a logarithmic number of probes.
int stack_depth(lua_State* L);

// The innermost frame whose chunk is `chunkname` among the 64 innermost and
// the 64 outermost levels: its level with ar filled ("Sl"), or -1.
int find_frame_of(lua_State* L, const char* chunkname, lua_Debug* ar);

}  // namespace zolk::test_runner
