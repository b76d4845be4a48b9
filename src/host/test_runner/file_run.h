// Runs one content test file: a fresh sandbox, a fresh state on a fresh
// stand-in engine (or on the recording glue), the file's top level, then each
// selected test in the order declared, reporting each as it goes.
#pragma once
#include "host/test_runner/files.h"
#include "host/test_runner/results.h"

namespace zolk::test_runner {

// Prints the file's progress to standard output. The working folder is the
// sandbox while the file runs and `home` (a folder descriptor) again after.
FileResult run_test_file(const RunOptions& options, const TestFile& file, int home);

}  // namespace zolk::test_runner
