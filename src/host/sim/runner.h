// `zolk run --engine sim`: runs a main script on the stand-in engine and
// prints the log as it happens and a short summary of the trace at the end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zolk::host {

struct SimRun {
  std::string script;
  std::string root;  // empty: the script's folder
  std::int64_t until_ms = -1;
  std::uint64_t seed = 0;
  std::string trace_file;
  bool strict = false;
  bool strict_assert = false;
  bool strict_unsupported = false;
  bool reuse_ids = false;
  bool async_load = false;
  std::int64_t max_events_per_instant = 100000;
  std::int64_t epoch_ms = 1767225600000;  // 2026-01-01T00:00:00Z
  std::int64_t max_time_ms = 3600000;
  std::int64_t db_max_cells = 200000;
  int fps = 60;
  std::string os = "windows";
  std::vector<std::string> args;
};

// Answers the exit code: 0 ok, 1 a start-up error or a handler error under
// --strict, 2 a script outside the root, 3 a failed Assert under
// --strict-assert, 4 a livelock, 5 an unsupported glue call under
// --strict-unsupported.
int run_sim(const SimRun& run);

// "2500", "2500ms", "2.5s", "1m" -> milliseconds; false when unreadable.
bool parse_duration(const std::string& text, std::int64_t* ms);

// --epoch: milliseconds since 1970-01-01T00:00:00Z ("-86400000" too), or a
// UTC date-time "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fff]]" with an optional
// "Z" ("T" or a blank between date and time); false when unreadable.
bool parse_epoch(const std::string& text, std::int64_t* ms);

// _ZOLK_ARGUMENT_: the arguments joined by blanks, one holding a blank quoted.
std::string join_arguments(const std::vector<std::string>& args);

}  // namespace zolk::host
