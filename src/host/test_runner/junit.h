// The JUnit XML report of `zolk test --junit FILE`: one <testsuite> per test
// file, one <testcase> per test with its file and line, <failure> with the
// first line of the message as its attribute and the whole report as its
// text, <skipped/> for skipped tests.
#pragma once
#include <cstdio>
#include <vector>

#include "host/test_runner/results.h"

namespace zolk::test_runner {

// False when the file could not be written completely.
bool write_junit(std::FILE* f, const std::vector<FileResult>& files);

}  // namespace zolk::test_runner
