// Naming the test that was running when the runner died of a signal: the
// label is written to standard error by the signal handler, which then lets
// the signal take its course (the previous handler, or the default action).
#pragma once

namespace zolk::test_runner {

void install_crash_report();
// "FILE: TEST" (test may be nullptr: the file's top level).
void set_crash_label(const char* file, const char* test);
void clear_crash_label();

}  // namespace zolk::test_runner
