// `zolk test`: the content test runner.
//
//   zolk test [--engine sim|record] [--root DIR] [--filter TEXT]... [--junit FILE]
//             [--seed N] [PATH ...]
//
// Runs every *_test.lua below each PATH (default tests/), each file in a fresh
// state on a fresh engine over a fresh sandbox, prints each test's name before
// it runs, and ends with the line "N passed, N failed" (", N skipped" when
// any were). Exit code 0 when every test passed, 1 otherwise, 2 on a usage
// error.
#pragma once

namespace zolk::test_runner {

// argv holds the arguments after "test".
int test_main(int argc, char** argv);

}  // namespace zolk::test_runner
