// libFuzzer target over the hostile-argument harness: the input chooses the
// operation, the glue mode, the argument tuple (values of the same pool the
// seeded driver draws from) and the glue's result stream. Any fault the
// driver would report aborts, so libFuzzer keeps the input.
//
//   scripts/fuzz.sh [SECONDS]     (clang with its libFuzzer runtime)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostile.h"

using namespace zolk::hostile;

namespace {
// A fresh state now and then, so what one input leaves behind (classes,
// handlers) cannot pile up without end.
constexpr long kInputsPerState = 512;
Session* g_session = nullptr;
long g_inputs = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_session || g_inputs++ % kInputsPerState == 0) {
    delete g_session;
    g_session = new Session();
    if (!g_session->ok()) {
      std::fprintf(stderr, "zolk_hostile_fuzzer: %s\n", g_session->error().c_str());
      std::abort();
    }
  }
  if (size < 3) return 0;
  Session& s = *g_session;
  std::size_t ops = s.operations().size(), pool = s.pool().size();
  if (ops == 0 || pool == 0) return 0;
  int op = static_cast<int>((data[0] | (data[1] << 8)) % ops);
  Glue glue = (data[2] & 0x80) ? Glue::Hostile : Glue::Absent;
  std::size_t n = (data[2] & 0x7f) % 9;
  std::vector<int> tuple;
  std::size_t i = 3;
  for (; tuple.size() < n && i < size; ++i) tuple.push_back(static_cast<int>(data[i] % pool));
  std::uint64_t glue_seed = 0;
  for (; i < size; ++i) glue_seed = glue_seed * 131 + data[i];
  Fault f = s.call(op, tuple, glue, glue_seed);
  if (f.failed) {
    std::fprintf(stderr, "FAIL %s glue=%s args=%s: %s\n", s.operations()[static_cast<std::size_t>(op)].name.c_str(),
                 glue_name(glue), s.describe(tuple).c_str(), f.what.c_str());
    std::abort();
  }
  return 0;
}
