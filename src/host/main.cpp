// zolk: the host program.
//   zolk run FILE [ARG ...]             runs FILE in a fresh state in test mode
//                                       (no engine glue installed)
//   zolk run --engine sim [...] FILE    runs FILE on the stand-in engine
//   zolk test [...] [PATH ...]          runs content tests (test_runner/)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/constants.h"
#include "host/script_runner.h"
#include "host/sim/runner.h"
#include "host/test_runner/test_command.h"

namespace {

const char kUsage[] =
    "usage: zolk run FILE [ARG ...]   run a content script (test mode: no engine)\n"
    "       zolk run --engine sim [--until T] [--seed N] [--trace FILE] [--root DIR] [--strict]\n"
    "                [--max-events-per-instant N] FILE [-- ARG ...]\n"
    "                                 run a main script on the stand-in engine; T in ms, or with\n"
    "                                 a unit: 2500ms, 2.5s, 1m\n"
    "       zolk test [--engine sim|record] [--root DIR] [--filter TEXT] [--junit FILE] [PATH ...]\n"
    "                                 run content tests (*_test.lua; zolk test --help)\n"
    "       zolk --help               show this text\n"
    "       zolk --version            show the framework version\n";

int usage_error(const char* what) {
  std::fprintf(stderr, "zolk: %s\n%s", what, kUsage);
  return 2;
}

bool parse_count(const char* s, unsigned long long* out) {
  if (!*s || *s == '-') return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoull(s, &end, 10);
  return *end == '\0' && errno == 0;
}

}  // namespace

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
  for (; i < argc && argv[i][0] == '-' && std::strcmp(argv[i], "--") != 0; ++i) {
    std::string opt = argv[i];
    bool has_value = i + 1 < argc;
    auto value = [&]() { return argv[++i]; };
    if (opt == "--strict") {
      sim.strict = sim_option = true;
      continue;
    }
    if (!has_value) return usage_error(("option " + opt + " needs a value").c_str());
    if (opt == "--engine") {
      std::string v = value();
      if (v == "sim")
        engine_sim = true;
      else if (v != "test")
        return usage_error("unknown engine (sim or test)");
    } else if (opt == "--until") {
      if (!zolk::host::parse_duration(value(), &sim.until_ms)) return usage_error("--until takes a time");
      sim_option = true;
    } else if (opt == "--seed") {
      unsigned long long n = 0;
      if (!parse_count(value(), &n)) return usage_error("--seed takes a whole number");
      sim.seed = n;
      sim_option = true;
    } else if (opt == "--trace") {
      sim.trace_file = value();
      sim_option = true;
    } else if (opt == "--root") {
      sim.root = value();
      sim_option = true;
    } else if (opt == "--max-events-per-instant") {
      unsigned long long n = 0;
      if (!parse_count(value(), &n) || n == 0 || n > (1ULL << 40)) return usage_error("--max-events-per-instant takes a count");
      sim.max_events_per_instant = static_cast<std::int64_t>(n);
      sim_option = true;
    } else {
      return usage_error(("unknown option " + opt).c_str());
    }
  }
  if (sim_option && !engine_sim) return usage_error("these options need --engine sim");
  if (i < argc && !std::strcmp(argv[i], "--")) ++i;
  if (i >= argc) return usage_error("no script given");
  const char* script = argv[i++];
  std::FILE* f = std::fopen(script, "r");
  if (!f) {
    std::fprintf(stderr, "zolk: cannot open %s\n", script);
    return 2;
  }
  std::fclose(f);
  if (!engine_sim) return zolk::host::run_script(argv[0], script, argc - i, argv + i);
  if (i < argc && !std::strcmp(argv[i], "--")) ++i;
  sim.script = script;
  for (; i < argc; ++i) sim.args.emplace_back(argv[i]);
  return zolk::host::run_sim(sim);
}
