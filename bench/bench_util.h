// Helpers shared by the benchmarks: a started framework state and running
// Lua snippets as benchmark bodies.
#pragma once
#include <benchmark/benchmark.h>

#include <string>

#include "lua/api.h"

namespace zolk::bench {

// A state with the standard libraries and the framework started.
lua_State* new_framework_state();

// Compiles `setup` once, then `body` (a Lua function body taking the loop count
// `n`) and returns the function left on the stack for run_loop.
void load(lua_State* L, const std::string& setup, const std::string& body);

// Runs the loaded function for the benchmark's iterations, `batch` Lua
// iterations per call; counts items per second per Lua iteration.
void run_loop(benchmark::State& state, lua_State* L, int batch = 1000);

}  // namespace zolk::bench
