/*
 * Turns the settings of a run into a finished simulation and an exit code, and parses the time
 * values such settings use. run_sim resolves script and root to real paths, checks that one lies
 * inside the other, opens the trace, fills the engine's options and then loads, runs and sums up.
 * The parsers write their result only on success, so a caller's default survives unreadable text.
 */
#include "host/sim/runner.h"

#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sim/engine.h"

namespace zolk::host {

// strtod splits the text into a number and a rest, and the rest must be exactly one of the known
// units.
bool parse_duration(const std::string& text, std::int64_t* ms) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v) || v < 0) return false;
  std::string unit(end);
  // -1 marks an unknown unit. "1.5m" gives 1.5 * 60000 = 90000, and "1.5ms" is rounded down to 1.
  double scale = unit.empty() || unit == "ms" ? 1 : unit == "s" ? 1000 : unit == "m" ? 60000 : -1;
  // The bound keeps the cast within 64 bits and below 2^53, where a double still holds every whole
  // number.
  if (scale < 0 || v * scale > 9e15) return false;
  *ms = static_cast<std::int64_t>(std::floor(v * scale));
  return true;
}

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, which puts the leap day at the very
  // end of the shifted year.
  y -= m <= 2;
  // An era is 400 years or 146097 days. The -399 makes the division round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. For 1970-01-01 the year is now 1969, so era = 4, yoe = 369, doy = 306 and
  // doe = 135080; 4 * 146097 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads exactly `n` digits at p.
bool digits(const char*& p, int n, int* out) {
  // Moves the caller's p along. The closing zero byte is no digit, so a short text stops here and
  // is never read past its end.
  int v = 0;
  for (int i = 0; i < n; ++i, ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  *out = v;
  return true;
}

}  // namespace

bool parse_epoch(const std::string& text, std::int64_t* ms) {
  const char* s = text.c_str();
  if (text.empty()) return false;
  // Digits with at most a leading minus are milliseconds, so "2026" means 2026 ms and not a year.
  // A date has a later '-' and falls through.
  if (text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string::npos) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (*end || errno || end == s || v < -9000000000000000LL || v > 9000000000000000LL) return false;
    *ms = v;
    return true;
  }
  const char* p = s;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
  // The order matters: each separator is read only after its digits matched, and a mismatch ends
  // the chain before p can pass the end of the text.
  if (!digits(p, 4, &year) || *p++ != '-' || !digits(p, 2, &month) || *p++ != '-' || !digits(p, 2, &day))
    return false;
  if (*p == 'T' || *p == ' ') {
    ++p;
    if (!digits(p, 2, &hour) || *p++ != ':' || !digits(p, 2, &minute)) return false;
    if (*p == ':') {
      ++p;
      if (!digits(p, 2, &second)) return false;
      if (*p == '.') {
        ++p;
        int n = 0;
        // Digits after the third are read but dropped: ".1239" gives 123.
        for (; *p >= '0' && *p <= '9'; ++p, ++n)
          if (n < 3) milli = milli * 10 + (*p - '0');
        if (n == 0) return false;
        // Pads short fractions: ".5" becomes 5, 50, then 500 ms.
        for (; n < 3; ++n) milli *= 10;
      }
    }
  }
  if (*p == 'Z') ++p;
  if (*p) return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table allows 29 days in February, so the leap rule is tested apart: 2000-02-29 passes,
  // 1900-02-29 does not.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
    return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  *ms = ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + milli;
  return true;
}

// {"a", "b c"} becomes a "b c"; the quotes keep the blank inside an argument apart from the
// joining ones.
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
    // Cut from the resolved path, so a linked script takes the folder of its target. A script
    // directly under "/" leaves an empty string, hence the next line.
    root_dir = s.substr(0, s.rfind('/'));
    if (root_dir.empty()) root_dir = "/";
  }
  if (!realpath(root_dir.c_str(), root)) {
    std::fprintf(stderr, "zolk: cannot open the root folder %s\n", root_dir.c_str());
    return 2;
  }
  // The closing slash keeps /a/bc from counting as inside /a/b; the root "/" already ends in one.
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
  o.strict_assert = run.strict_assert;
  o.strict_unsupported = run.strict_unsupported;
  o.reuse_ids = run.reuse_ids;
  o.async_load = run.async_load;
  o.epoch_ms = run.epoch_ms;
  o.max_time_ms = run.max_time_ms;
  o.db_max_cells = run.db_max_cells;
  o.fps = run.fps;
  o.os = run.os;
  o.argument = join_arguments(run.args);
  o.on_log = [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so the log shows at once even when stdout is a pipe.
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
  // The engine was handed this stream, so it is closed only after the block above has destroyed
  // the engine.
  if (trace) std::fclose(trace);
  return code;
}

}  // namespace zolk::host
