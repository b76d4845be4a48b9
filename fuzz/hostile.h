// The hostile-argument harness: a started framework state, the operations it
// exposes (found by walking the real tables, never from a list of names), a
// pool of hostile values, and one checked call of an operation with a tuple of
// pool values, once without and once with a hostile glue table.
//
// Shared by the seeded driver (hostile_main.cpp) and the libFuzzer target
// (hostile_fuzzer.cpp): both draw tuples from the same pool the same way.
// Only the operations run protected; a Lua error in the harness's own set-up
// ends the process through the panic handler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "lua/api.h"

namespace zolk::hostile {

// The text every error raised by a harness value carries; an escaping error
// that holds it was raised by the caller's (or the glue's) own value.
inline constexpr const char* kMark = "<<hostile>>";

// splitmix64: small, seedable, identical on every platform.
struct Rng {
  std::uint64_t state;
  explicit Rng(std::uint64_t seed) : state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return n ? static_cast<std::uint32_t>(next() % n) : 0; }
};

std::uint64_t mix(std::uint64_t a, std::uint64_t b);
std::uint64_t hash_text(const std::string& s);

struct Operation {
  std::string name;                  // "ZOLK.X", "ZOLK.Class.Method", "ZOLK_DYNAMIC_DATA.X"
  std::vector<std::string> aliases;  // further names of the same function
  std::string class_member;          // for methods: the namespace member of the class
  bool view_access = false;          // reads, writes or inspects a framework-made view
};

enum class Glue { Absent, Hostile };
const char* glue_name(Glue g);

// What one call did, when it did something wrong.
struct Fault {
  bool failed = false;
  std::string what;
  // OutOfMemory: a clean memory error after the state reached its memory cap
  // (the arguments asked for more than it holds, as a 1 MB text joined by a
  // 1 MB text can); a memory error below the cap is a failure.
  enum Outcome { Returned, PassedHostile, Refused, OutOfMemory, Other } outcome = Other;
};

// The values a tuple is drawn from, by index into the session's pool.
struct PoolEntry {
  std::string label;
  enum Kind { Benign, Hostile, Instance, View } kind;
  std::string class_member;  // instance views: the framework class they were made with
};

class Session {
 public:
  // A fresh state with the standard libraries and the framework started, its
  // log captured, a memory cap, and the value pool built. `ok()` tells
  // whether start-up worked (`error()` says why otherwise).
  explicit Session(std::size_t memory_cap = std::size_t(256) << 20);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  lua_State* state() const { return L; }

  // Every operation: the function members of the namespace table, the methods
  // of every framework class (class tables registered in CLASSMAP, with their
  // superclass chains), and the functions of ZOLK_DYNAMIC_DATA. Each function
  // once, sorted by name.
  const std::vector<Operation>& operations() const { return ops_; }
  int find(const std::string& name) const;

  const std::vector<PoolEntry>& pool() const { return pool_; }

  // Draws a tuple of 0 to 8 pool indices. A method's first value is usually an
  // instance view; one tuple in four holds benign values only, so calls get
  // past the first check of their arguments; one value in four comes from a
  // few hot keys, so that in a mixed sequence one operation meets what an
  // earlier one stored under the same name.
  std::vector<int> draw(Rng& rng, int op) const;

  // Calls operation `op` through pcall with the values of `tuple`, the glue
  // table as asked (its results drawn from glue_seed), then checks the outcome
  // and that the state is still usable.
  Fault call(int op, const std::vector<int>& tuple, Glue glue, std::uint64_t glue_seed);

  std::string describe(const std::vector<int>& tuple) const;

  // Enumerates the operations again (after a test added some).
  void reenumerate();

  std::uint64_t log_lines() const { return lines_; }

 private:
  friend struct SessionAccess;
  void enumerate();
  void build_pool();

  lua_State* L = nullptr;
  std::string error_;
  std::vector<Operation> ops_;
  std::vector<std::string> classes_;  // namespace members that are framework classes
  std::vector<PoolEntry> pool_;
  std::vector<int> benign_, instances_, views_, hot_;
  LogSink sink_;
  std::uint64_t lines_ = 0;
  std::string last_line_;
  Rng glue_rng_{0};
  struct Memory {
    std::size_t used = 0, cap = 0, refused = 0;
  } memory_;
};

}  // namespace zolk::hostile
