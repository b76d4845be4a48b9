/*
 * Numbers entries as they open and queues their lines, so that output follows number order however
 * the closes interleave.
 */
#include "host/sim/trace.h"

namespace zolk::sim {

void Trace::configure(bool keep, std::FILE* file) {
  keep_ = keep;
  file_ = file;
}

std::uint64_t Trace::open() {
  std::uint64_t seq = next_++;
  // While tracing is off no slot is queued, and first_pending_ moves past the number so that its
  // close is ignored.
  if (active()) pending_.emplace_back();
  else first_pending_ = next_;
  return seq;
}

void Trace::close(std::uint64_t seq, std::string line) {
  if (!active() || seq < first_pending_) return;
  std::size_t slot = static_cast<std::size_t>(seq - first_pending_);
  if (slot >= pending_.size()) return;
  pending_[slot].line = std::move(line);
  pending_[slot].done = true;
  // Only the front can release lines: closing 6 before 5 writes nothing, then closing 5 writes
  // both.
  if (slot == 0) flush();
}

void Trace::flush() {
  while (!pending_.empty() && pending_.front().done) {
    std::string& line = pending_.front().line;
    if (file_) {
      std::fwrite(line.data(), 1, line.size(), file_);
      std::fputc('\n', file_);
    }
    if (keep_) lines_.push_back(std::move(line));
    pending_.pop_front();
    ++first_pending_;
  }
}

void trace_head(std::string& out, std::uint64_t seq, std::int64_t t, int depth) {
  out += "{\"seq\":";
  out += std::to_string(seq);
  out += ",\"t\":";
  out += std::to_string(t);
  out += ",\"depth\":";
  out += std::to_string(depth);
  out += ',';
}

}  // namespace zolk::sim
