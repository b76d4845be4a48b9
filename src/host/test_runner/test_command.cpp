/*
 * Carries out one `zolk test` command: reads the options, collects the test files, runs them one
 * after another and reports the outcome. Problems with the arguments, the paths or the report file
 * end the command through usage_error before a test file runs. The results gather in one list,
 * from which the totals, the JUnit report and the exit code are all derived. The working folder is
 * opened once and its descriptor handed to each run.
 */
#include "host/test_runner/test_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/test_runner/crash.h"
#include "host/test_runner/file_run.h"
#include "host/test_runner/files.h"
#include "host/test_runner/junit.h"

namespace zolk::test_runner {
namespace {

const char kUsage[] =
    "usage: zolk test [--engine sim|record] [--root DIR] [--filter TEXT]... [--junit FILE] [--seed N]\n"
    "                 [PATH ...]\n"
    "  Runs every *_test.lua below each PATH (default: tests/), each file in a fresh state\n"
    "  on a fresh engine, with a fresh sandbox: a copy of DIR (--root) with the file's\n"
    "  fixture folder (name_test/ beside name_test.lua) copied over it.\n"
    "  --engine sim      the stand-in engine, driven through `sim` (the default)\n"
    "  --engine record   the recording glue `rec` instead, for tests of what the\n"
    "                    framework asks of the engine\n"
    "  --filter TEXT     runs only the tests whose name or file path holds TEXT\n"
    "                    (given more than once: any of them)\n"
    "  --junit FILE      also writes the results as JUnit XML\n"
    "  --seed N          the stand-in's random seed (default 0)\n"
    "  Exit code: 0 when every test passed, 1 when one failed, 2 on a usage error.\n";

// Returns the exit code, so a caller can report and leave in one statement.
int usage_error(const std::string& what) {
  std::fprintf(stderr, "zolk test: %s\n%s", what.c_str(), kUsage);
  return 2;
}

struct Totals {
  std::size_t passed = 0, failed = 0, skipped = 0;
};

Totals count(const std::vector<FileResult>& files) {
  Totals t;
  for (const FileResult& f : files)
    for (const TestResult& r : f.tests) {
      // Each comparison adds 1 or 0, so a result counts under the one outcome it has.
      t.passed += r.outcome == Outcome::Passed;
      t.failed += r.outcome == Outcome::Failed;
      t.skipped += r.outcome == Outcome::Skipped;
    }
  return t;
}

}  // namespace

int test_main(int argc, char** argv) {
  RunOptions options;
  std::vector<std::string> paths;
  std::string junit, root;
  bool options_done = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // A path is anything after "--", an empty argument, a lone "-", or a word that does not start
    // with a dash.
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      paths.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string value;
    // Splits at the first equals sign, so --filter=a=b has the value a=b; without one, substr
    // takes the whole argument as the name.
    std::size_t eq = a.find('=');
    std::string name = a.substr(0, eq);
    // Checked before a value is fetched, so an unknown option is reported as such and does not
    // swallow the next argument.
    if (name != "--engine" && name != "--root" && name != "--filter" && name != "--junit" && name != "--seed")
      return usage_error("unknown option " + a);
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as it is, even if it starts with a dash; the increment keeps
      // the loop from reading it again.
      value = argv[++i];
    } else {
      return usage_error("option " + name + " needs a value");
    }
    if (name == "--engine") {
      if (value == "sim")
        options.engine = EngineKind::Sim;
      else if (value == "record")
        options.engine = EngineKind::Record;
      else
        return usage_error("unknown engine " + value + " (sim or record)");
    } else if (name == "--root") {
      root = value;
    } else if (name == "--filter") {
      if (value.empty()) return usage_error("--filter needs a text");
      options.filters.push_back(value);
    } else if (name == "--junit") {
      junit = value;
    } else {
      char* end = nullptr;
      errno = 0;
      unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
      // strtoull accepts a leading minus and wraps the number, so a value starting with one is
      // refused by hand. *end catches trailing characters as in 12x, and errno a number too large
      // for the type.
      if (value.empty() || value[0] == '-' || *end || errno) return usage_error("--seed takes a whole number");
      options.seed = seed;
    }
  }
  if (!root.empty()) {
    if (!is_folder(root)) return usage_error("the root " + root + " is no folder");
    // An absolute path keeps its meaning if the working folder changes.
    options.root = absolute_path(root);
  }
  // Remembered because a missing default folder gets its own message instead of the search error.
  bool default_path = paths.empty();
  if (default_path) paths.push_back("tests");

  std::vector<TestFile> files;
  std::string error;
  if (!find_test_files(paths, &files, &error))
    return usage_error(default_path ? "no tests/ folder here; name the test files or folders to run" : error);
  if (files.empty()) {
    std::string where;
    for (const std::string& p : paths) where += (where.empty() ? "" : ", ") + p;
    return usage_error("no *_test.lua files in " + where);
  }

  // Opened before the tests run, so a path that cannot be written costs no test run; mode "w"
  // empties an existing file at once.
  std::FILE* report = nullptr;
  if (!junit.empty()) {
    report = std::fopen(junit.c_str(), "w");
    if (!report) return usage_error("cannot write the JUnit file " + junit + ": " + std::strerror(errno));
  }
  // The descriptor goes on naming this folder after a change of working folder; O_CLOEXEC closes
  // it in programs that are executed.
  int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0) {
    if (report) std::fclose(report);
    return usage_error("cannot open the working folder");
  }

  install_crash_report();
  std::vector<FileResult> results;
  for (const TestFile& f : files) results.push_back(run_test_file(options, f, home));
  close(home);

  Totals t = count(results);
  // Skipped tests alone leave the exit code at 0.
  int code = t.failed ? 1 : 0;
  if (report) {
    bool ok = write_junit(report, results);
    // fclose comes first in the condition, so the file is closed even after a failed write. Its
    // own result counts too, because buffered data may fail only at that point.
    if (std::fclose(report) != 0 || !ok) {
      std::fprintf(stderr, "zolk test: cannot write the JUnit file %s\n", junit.c_str());
      code = 1;
    }
  }
  std::printf("%zu passed, %zu failed", t.passed, t.failed);
  if (t.skipped) std::printf(", %zu skipped", t.skipped);
  std::printf("\n");
  std::fflush(stdout);
  return code;
}

}  // namespace zolk::test_runner
