// The trace: one JSON line per glue call, per entry into the framework and per
// engine event, numbered in the order the entries began. An entry takes its
// number when it opens and is written when it closes (a call's results are
// known only then), so lines are held back until every earlier entry has
// closed: the file always reads in number order.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace zolk::sim {

class Trace {
 public:
  // keep: hold the lines in memory; file: also write them there (not owned).
  void configure(bool keep, std::FILE* file);
  bool active() const { return keep_ || file_; }

  std::uint64_t open();
  // The line of entry `seq`, without a line break.
  void close(std::uint64_t seq, std::string line);

  const std::vector<std::string>& lines() const { return lines_; }
  void clear_lines() { lines_.clear(); }
  std::uint64_t opened() const { return next_ - 1; }

 private:
  void flush();

  bool keep_ = false;
  std::FILE* file_ = nullptr;
  std::uint64_t next_ = 1;
  std::uint64_t first_pending_ = 1;
  struct Slot {
    std::string line;
    bool done = false;
  };
  std::deque<Slot> pending_;
  std::vector<std::string> lines_;
};

// `{"seq":S,"t":T,"depth":D,` — the start every line shares.
void trace_head(std::string& out, std::uint64_t seq, std::int64_t t, int depth);

}  // namespace zolk::sim
