#include "host/sim/runner.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sim/engine.h"

namespace zolk::host {

bool parse_duration(const std::string& text, std::int64_t* ms) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v) || v < 0) return false;
  std::string unit(end);
  double scale = unit.empty() || unit == "ms" ? 1 : unit == "s" ? 1000 : unit == "m" ? 60000 : -1;
  if (scale < 0 || v * scale > 9e15) return false;
  *ms = static_cast<std::int64_t>(std::floor(v * scale));
  return true;
}

std::string join_arguments(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    bool quote = args[i].find(' ') != std::string::npos;
    if (quote) out += '"';
    out += args[i];
    if (quote) out += '"';
  }
  return out;
}

int run_sim(const SimRun& run) {
  char script[PATH_MAX], root[PATH_MAX];
  if (!realpath(run.script.c_str(), script)) {
    std::fprintf(stderr, "zolk: cannot open %s\n", run.script.c_str());
    return 2;
  }
  std::string root_dir = run.root;
  if (root_dir.empty()) {
    std::string s = script;
    root_dir = s.substr(0, s.rfind('/'));
    if (root_dir.empty()) root_dir = "/";
  }
  if (!realpath(root_dir.c_str(), root)) {
    std::fprintf(stderr, "zolk: cannot open the root folder %s\n", root_dir.c_str());
    return 2;
  }
  std::string prefix = std::string(root) == "/" ? "/" : std::string(root) + "/";
  if (std::strncmp(script, prefix.c_str(), prefix.size()) != 0) {
    std::fprintf(stderr, "zolk: %s is not inside the root %s\n", run.script.c_str(), root_dir.c_str());
    return 2;
  }
  std::string rel = script + prefix.size();

  std::FILE* trace = nullptr;
  if (!run.trace_file.empty()) {
    trace = std::fopen(run.trace_file.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "zolk: cannot write the trace to %s\n", run.trace_file.c_str());
      return 2;
    }
  }
  sim::Options o;
  o.root = root;
  o.seed = run.seed;
  o.until_ms = run.until_ms;
  o.strict = run.strict;
  o.keep_trace = false;
  o.trace_file = trace;
  o.max_events_per_instant = run.max_events_per_instant;
  o.argument = join_arguments(run.args);
  o.on_log = [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  int code = 0;
  {
    sim::Engine engine(std::move(o));
    if (!engine.ok()) {
      std::fprintf(stderr, "%s\n", engine.error().c_str());
      code = 1;
    } else {
      engine.load_main(rel);
      engine.run();
      std::fputs(engine.summary().c_str(), stdout);
      code = engine.exit_code();
    }
  }
  if (trace) std::fclose(trace);
  return code;
}

}  // namespace zolk::host
