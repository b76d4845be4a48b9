// A Lua allocator that fails on request: once armed, the k-th allocation (a
// new block or a growing one; Lua never lets shrinking fail) answers null.
// Lua retries a failed allocation once after an emergency collection, so the
// retry of the k-th allocation fails as well: the failure reaches the caller.
// In persistent mode every allocation from the k-th on fails.
//
// It also counts the bytes Lua holds, so a state can be checked to give back
// everything when it closes.
#pragma once
#include <cstddef>
#include <cstdlib>

#include "lua/api.h"

namespace zolk::test {

struct AllocInjector {
  long fail_at = 0;         // 1-based; 0 never fails
  bool persistent = false;  // fail every allocation from fail_at on
  bool armed = false;
  long count = 0;           // allocations since arming
  long failures = 0;        // allocations refused
  std::size_t held = 0;     // bytes Lua holds now

  void arm(long k, bool every_after) {
    fail_at = k;
    persistent = every_after;
    count = 0;
    failures = 0;
    retry_ptr_ = nullptr;
    retry_size_ = 0;
    armed = true;
  }
  void disarm() { armed = false; }

  static void* alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* a = static_cast<AllocInjector*>(ud);
    std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
      a->held -= old;
      std::free(ptr);
      return nullptr;
    }
    if (a->armed && nsize > old && a->refuse(ptr, nsize)) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (p) a->held = a->held - old + nsize;
    return p;
  }

 private:
  bool refuse(void* ptr, std::size_t nsize) {
    if (retry_size_ && ptr == retry_ptr_ && nsize == retry_size_) {  // Lua's retry of the refused one
      retry_size_ = 0;
      ++failures;
      return true;
    }
    retry_size_ = 0;
    ++count;
    if (fail_at == 0 || count < fail_at || (!persistent && count > fail_at)) return false;
    retry_ptr_ = ptr;
    retry_size_ = nsize;
    ++failures;
    return true;
  }
  void* retry_ptr_ = nullptr;
  std::size_t retry_size_ = 0;
};

}  // namespace zolk::test
