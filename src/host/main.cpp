// zolk: the host program.
//   zolk run FILE [ARG ...]             runs FILE in a fresh state in test mode
//                                       (no engine glue installed)
//   zolk run --engine sim [...] FILE    runs FILE on the stand-in engine
//   zolk test [...] [PATH ...]          runs content tests (test_runner/)
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/constants.h"
#include "host/script_runner.h"
#include "host/sim/runner.h"
#include "host/test_runner/test_command.h"

namespace {

// Shared by --help, which prints it to stdout and succeeds, and by usage_error, which prints it to
// stderr after the complaint.
const char kUsage[] =
    "usage: zolk run FILE [ARG ...]   run a content script (test mode: no engine)\n"
    "       zolk run --engine sim [OPTION ...] FILE [-- ARG ...]\n"
    "                                 run a main script on the stand-in engine\n"
    "       zolk test [--engine sim|record] [--root DIR] [--filter TEXT] [--junit FILE] [PATH ...]\n"
    "                                 run content tests (*_test.lua; zolk test --help)\n"
    "       zolk --help               show this text\n"
    "       zolk --version            show the framework version\n"
    "options of the stand-in engine (T in ms, or with a unit: 2500ms, 2.5s, 1m):\n"
    "  --until T                      run until the virtual time T (default: until nothing is pending)\n"
    "  --max-time T                   without --until, stop at T (default 1h)\n"
    "  --seed N                       the random seed (default 0)\n"
    "  --epoch TIME                   what virtual time 0 is: a UTC date-time 2026-01-01T00:00:00Z\n"
    "                                 (or 2026-01-01, 2026-01-01T09:30, .fff milliseconds) or ms since\n"
    "                                 1970 (default 2026-01-01T00:00:00Z)\n"
    "  --os windows|ios|N             what GetSystemInfo reports (default windows)\n"
    "  --fps N                        what GetFPS reports (default 60)\n"
    "  --db-max-cells N               the most cells a SelectQuery answers (default 200000)\n"
    "  --max-events-per-instant N     more events at one instant stop the run as a livelock, exit 4\n"
    "                                 (default 100000)\n"
    "  --trace FILE                   write the trace of glue calls and entries as JSON lines\n"
    "  --root DIR                     the sandbox of the script's files (default: the script's folder)\n"
    "  --strict                       a handler or script error ends the run, exit 1\n"
    "  --strict-assert                a failed Assert ends the run, exit 3\n"
    "  --strict-unsupported           a call of a glue function the stand-in lacks ends the run, exit 5\n"
    "  --reuse-ids                    a deleted object's first number is issued again, second number + 1\n"
    "  --async-load                   scripts of new objects load in an event due now, after\n"
    "                                 CreateObject returns (the creation callback gets the instance)\n"
    "exit codes: 0 ok, 1 script error, 2 usage, 3 strict assert, 4 livelock, 5 strict unsupported\n";

// Answers 2, the usage exit code listed above, so that main can return the call's result directly.
int usage_error(const char* what) {
  std::fprintf(stderr, "zolk: %s\n%s", what, kUsage);
  return 2;
}

bool parse_count(const char* s, unsigned long long* out) {
  // strtoull accepts a leading minus and wraps the value, so "-1" would read as
  // 18446744073709551615; it is turned away here together with empty text.
  if (!*s || *s == '-') return false;
  char* end = nullptr;
  // The library sets errno on overflow but does not clear it on success, so an old error would
  // otherwise fail the test below.
  errno = 0;
  *out = std::strtoull(s, &end, 10);
  // For "12x" the parse stops at the x, so the text is refused although a number was read.
  return *end == '\0' && errno == 0;
}

}  // namespace

// Answers the help, version and test commands at once and parses the options of run into one
// SimRun. Both ways of running share the parsing and the script check; they part only at the end,
// into run_script or run_sim, whose result becomes the exit code.
int main(int argc, char** argv) {
  if (argc < 2) return usage_error("no command given");
  const char* cmd = argv[1];
  if (!std::strcmp(cmd, "--help") || !std::strcmp(cmd, "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!std::strcmp(cmd, "--version")) {
    std::printf("zolk %d\n", zolk::kVersion);
    return 0;
  }
  if (!std::strcmp(cmd, "test")) return zolk::test_runner::test_main(argc - 2, argv + 2);
  if (std::strcmp(cmd, "run") != 0) return usage_error("unknown command");

  zolk::host::SimRun sim;
  bool engine_sim = false, sim_option = false;
  int i = 2;
  // Stops at the first word without a leading dash, the script, or at "--", which lets a script
  // name start with a dash. In "zolk run --engine sim --seed 7 a.lua x", i begins at 2, each
  // option consumes its value as well, and the loop ends with i at 6, on a.lua.
  for (; i < argc && argv[i][0] == '-' && std::strcmp(argv[i], "--") != 0; ++i) {
    std::string opt = argv[i];
    bool has_value = i + 1 < argc;
    // Moves i onto the value, and the loop's own step then passes it, so each option must call
    // this exactly once.
    auto value = [&]() { return argv[++i]; };
    // Switches without a value are found first, as a pointer to the field to set; null means the
    // option needs a value.
    bool* flag = opt == "--strict"               ? &sim.strict
                 : opt == "--strict-assert"      ? &sim.strict_assert
                 : opt == "--strict-unsupported" ? &sim.strict_unsupported
                 : opt == "--reuse-ids"          ? &sim.reuse_ids
                 : opt == "--async-load"         ? &sim.async_load
                                                 : nullptr;
    if (flag) {
      *flag = sim_option = true;
      continue;
    }
    // Checked once here, so the branches below can call value() without testing the bounds again.
    if (!has_value) return usage_error(("option " + opt + " needs a value").c_str());
    // Leaves the loop pass before sim_option is set, so "--engine test" is accepted by the check
    // after the loop.
    if (opt == "--engine") {
      std::string v = value();
      if (v == "sim")
        engine_sim = true;
      else if (v != "test")
        return usage_error("unknown engine (sim or test)");
      continue;
    }
    sim_option = true;
    if (opt == "--until") {
      if (!zolk::host::parse_duration(value(), &sim.until_ms)) return usage_error("--until takes a time");
    } else if (opt == "--max-time") {
      if (!zolk::host::parse_duration(value(), &sim.max_time_ms))
        return usage_error("--max-time takes a time (2500, 2.5s, 1m)");
    } else if (opt == "--seed") {
      unsigned long long n = 0;
      if (!parse_count(value(), &n)) return usage_error("--seed takes a whole number");
      sim.seed = n;
    } else if (opt == "--epoch") {
      if (!zolk::host::parse_epoch(value(), &sim.epoch_ms))
        return usage_error("--epoch takes a UTC date-time (2026-01-01T00:00:00Z) or milliseconds since 1970");
    } else if (opt == "--os") {
      std::string v = value();
      char* end = nullptr;
      double n = std::strtod(v.c_str(), &end);
      // An empty text would leave *end at the terminator and pass as a number, hence the separate
      // test; isfinite refuses "inf" and "nan", which strtod accepts.
      if (v != "windows" && v != "ios" && (v.empty() || *end || !std::isfinite(n)))
        return usage_error("--os takes windows, ios or a number");
      sim.os = v;
    } else if (opt == "--fps") {
      unsigned long long n = 0;
      // The upper limit also keeps the cast to int below in range.
      if (!parse_count(value(), &n) || n == 0 || n > 100000) return usage_error("--fps takes a count from 1 to 100000");
      sim.fps = static_cast<int>(n);
    } else if (opt == "--db-max-cells") {
      unsigned long long n = 0;
      // The limit, 1099511627776, fits the signed 64-bit field, so the cast cannot turn the count
      // negative.
      if (!parse_count(value(), &n) || n == 0 || n > (1ULL << 40)) return usage_error("--db-max-cells takes a count");
      sim.db_max_cells = static_cast<std::int64_t>(n);
    } else if (opt == "--trace") {
      sim.trace_file = value();
    } else if (opt == "--root") {
      sim.root = value();
    } else if (opt == "--max-events-per-instant") {
      unsigned long long n = 0;
      if (!parse_count(value(), &n) || n == 0 || n > (1ULL << 40)) return usage_error("--max-events-per-instant takes a count");
      sim.max_events_per_instant = static_cast<std::int64_t>(n);
    } else {
      return usage_error(("unknown option " + opt).c_str());
    }
  }
  // Tested only after the loop because --engine sim may follow the options that depend on it. "run
  // --seed 7 a.lua" ends here instead of running with the seed ignored.
  if (sim_option && !engine_sim) return usage_error("these options need --engine sim");
  if (i < argc && !std::strcmp(argv[i], "--")) ++i;
  if (i >= argc) return usage_error("no script given");
  const char* script = argv[i++];
  // Opened only to report an unreadable script as exit code 2 before either runner starts; the
  // runners get the path, not this handle.
  std::FILE* f = std::fopen(script, "r");
  if (!f) {
    std::fprintf(stderr, "zolk: cannot open %s\n", script);
    return 2;
  }
  std::fclose(f);
  // Here the words after the script are passed on unchanged, a "--" included; the simulated run
  // below drops one leading "--" first.
  if (!engine_sim) return zolk::host::run_script(argv[0], script, argc - i, argv + i);
  if (i < argc && !std::strcmp(argv[i], "--")) ++i;
  sim.script = script;
  for (; i < argc; ++i) sim.args.emplace_back(argv[i]);
  return zolk::host::run_sim(sim);
}
