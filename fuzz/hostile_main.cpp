// zolk_hostile: calls every framework operation with seeded hostile argument
// tuples, each tuple twice (no glue table, then a hostile one), in fresh
// states, and reports every operation that crashed, let an unmarked error
// escape, left the state unusable or grew the stack.
//
//   zolk_hostile [--seed N] [--tuples N | --long] [--mixed STEPS] [--only NAME]...
//                [--shard I/N] [--timeout SECONDS] [--list] [--self-test]
//
// Output: one line per failing operation (seed, tuple number, glue mode,
// argument tuple, what went wrong), the figures, and "N passed, M failed".
// A failure is reproduced by the same seed with --only NAME: each operation
// starts from a fresh state, and its tuples follow from the seed alone.
// --mixed adds steps that call random operations one after another in shared
// states (1000 steps each); their failures name the step and the step the
// state started at, and reproduce with the same seed, --mixed count and build.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostile.h"

namespace {

using namespace zolk::hostile;

// The run happens in a child process; the case running now is written, before
// each call, to a page the parent shares. When the child dies before it
// finishes (a crash, a sanitizer report, an abort), the parent names the case.
struct Shared {
  char current[2048];
  int finished;
};
Shared* g_shared = nullptr;
char g_fallback[2048];

char* current_case() { return g_shared ? g_shared->current : g_fallback; }

void on_alarm(int) {
  char line[2100];
  int n = std::snprintf(line, sizeof line, "HANG %s\n", current_case());
  if (n > 0) {
    ssize_t ignored = write(2, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
    (void)ignored;
  }
  _exit(3);
}

// Forks; the child returns to run, the parent waits and reports a death.
// Answers -1 in the child, the exit code in the parent.
int run_in_child() {
  void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return -1;  // run in this process, without the crash report
  g_shared = static_cast<Shared*>(page);
  std::snprintf(g_shared->current, sizeof g_shared->current, "start-up");
  g_shared->finished = 0;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && g_shared->finished) return WEXITSTATUS(status);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return 1;  // a hang, reported by the child
  std::printf("CRASH %s\n", g_shared->current);
  if (WIFSIGNALED(status)) std::printf("the run died of signal %d\n", WTERMSIG(status));
  else std::printf("the run exited with %d before it finished\n", WEXITSTATUS(status));
  return 1;
}

struct Options {
  std::uint64_t seed = 1;
  long tuples = 200;
  long mixed = 0;
  bool long_run = false;
  std::vector<std::string> only;
  int shard = 0, shards = 1;
  unsigned timeout = 120;
  bool list = false, self_test = false, self_test_crash = false;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "zolk_hostile: %s\n"
               "usage: zolk_hostile [--seed N] [--tuples N | --long] [--mixed STEPS] [--only NAME]...\n"
               "                    [--shard I/N] [--timeout SECONDS] [--list] [--self-test]\n",
               why);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--seed")
      o.seed = std::strtoull(value().c_str(), nullptr, 0);
    else if (a == "--tuples")
      o.tuples = std::strtol(value().c_str(), nullptr, 10);
    else if (a == "--mixed")
      o.mixed = std::strtol(value().c_str(), nullptr, 10);
    else if (a == "--long")
      o.long_run = true;
    else if (a == "--only")
      o.only.push_back(value());
    else if (a == "--shard") {
      std::string v = value();
      if (std::sscanf(v.c_str(), "%d/%d", &o.shard, &o.shards) != 2 || o.shards < 1 || o.shard < 1 ||
          o.shard > o.shards)
        usage("--shard takes I/N with 1 <= I <= N");
      --o.shard;
    } else if (a == "--timeout")
      o.timeout = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
    else if (a == "--list")
      o.list = true;
    else if (a == "--self-test")
      o.self_test = true;
    else if (a == "--self-test-crash")  // shows the crash report; the run dies
      o.self_test = o.self_test_crash = true;
    else
      usage(("unknown option " + a).c_str());
  }
  if (o.tuples < 0 || o.mixed < 0) usage("--tuples and --mixed take a count");
  return o;
}

// Self-test: operations with known faults, added to the namespace table of
// every state, must be reported, and a harmless one must pass.
int escapes(lua_State* L) { return luaL_error(L, "a plain error from inside the framework"); }
int breaks_state(lua_State* L) {
  zolk::push_namespace(L);
  lua_pushnil(L);
  lua_setfield(L, -2, "DebugPrint");
  return 0;
}
int harmless(lua_State* L) { return 0; }
int passes_marked(lua_State* L) {
  // Calls its first argument when it can be called: hostile errors pass.
  if (lua_type(L, 1) == LUA_TFUNCTION) lua_call(L, lua_gettop(L) - 1, 0);
  return 0;
}

int crashes(lua_State* L) {
  // Writes through a null pointer when given an argument (--self-test-crash).
  if (lua_gettop(L) > 0) *static_cast<volatile int*>(lua_touserdata(L, 1) ? nullptr : nullptr) = 1;
  return 0;
}

int calls_glue(lua_State* L) {
  // Passes the glue's results (and its hostile errors) through.
  int base = lua_gettop(L);
  if (lua_getglobal(L, "ZOLKGLUE") != LUA_TTABLE) return 0;
  lua_getfield(L, -1, "AnyGlueFunction");
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base - 1;
}

const char* const kSelfTestFailing[] = {"ZOLK._HarnessSelfTestBreaksState", "ZOLK._HarnessSelfTestEscapes"};

void add_self_test_operations(Session& s, bool crash) {
  lua_State* L = s.state();
  zolk::push_namespace(L);
  if (crash) {
    lua_pushcfunction(L, crashes);
    lua_setfield(L, -2, "_HarnessSelfTestCrashes");
  }
  const luaL_Reg fns[] = {{"_HarnessSelfTestEscapes", escapes},
                          {"_HarnessSelfTestBreaksState", breaks_state},
                          {"_HarnessSelfTestHarmless", harmless},
                          {"_HarnessSelfTestPassesMarked", passes_marked},
                          {"_HarnessSelfTestCallsGlue", calls_glue},
                          {nullptr, nullptr}};
  for (const luaL_Reg* f = fns; f->name; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  lua_pop(L, 1);
  s.reenumerate();
}

struct Verdict {
  std::string name;
  bool failed = false;
  long calls = 0, faults = 0;
  std::string first;  // the first failing case
};

// A scratch folder as the working directory, so files an operation makes with
// hostile names land nowhere else.
struct ScratchDir {
  std::filesystem::path previous, dir;
  ScratchDir() {
    previous = std::filesystem::current_path();
    char tmpl[] = "/tmp/zolk-hostile-XXXXXX";
    if (mkdtemp(tmpl)) {
      dir = tmpl;
      std::filesystem::current_path(dir);
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(previous, ec);
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

int run(const Options& opt);

}  // namespace

int main(int argc, char** argv) {
  Options opt = parse(argc, argv);
  if (!opt.list) {
    int code = run_in_child();
    if (code >= 0) return code;
  }
  signal(SIGALRM, on_alarm);
  int code = run(opt);
  if (g_shared) g_shared->finished = 1;
  return code;
}

namespace {

int run(const Options& opt) {
  ScratchDir scratch;

  auto make_session = [&]() {
    auto s = std::make_unique<Session>();
    if (s->ok() && opt.self_test) add_self_test_operations(*s, opt.self_test_crash);
    return s;
  };
  auto probe = make_session();
  if (!probe->ok()) {
    std::fprintf(stderr, "zolk_hostile: %s\n", probe->error().c_str());
    return 2;
  }
  std::vector<Operation> ops = probe->operations();
  std::size_t pool_size = probe->pool().size();
  probe.reset();

  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (static_cast<int>(i % static_cast<std::size_t>(opt.shards)) != opt.shard) continue;
    if (opt.self_test && ops[i].name.find("_HarnessSelfTest") == std::string::npos) continue;
    if (!opt.only.empty()) {
      bool match = false;
      for (const std::string& n : opt.only) {
        match = match || ops[i].name == n;
        for (const std::string& a : ops[i].aliases) match = match || a == n;
      }
      if (!match) continue;
    }
    chosen.push_back(i);
  }
  if (opt.list) {
    for (std::size_t i : chosen) {
      std::printf("%s", ops[i].name.c_str());
      for (const std::string& a : ops[i].aliases) std::printf(" (also %s)", a.c_str());
      std::printf("\n");
    }
    return 0;
  }
  if (!opt.only.empty() && chosen.size() < opt.only.size())
    std::fprintf(stderr, "zolk_hostile: some --only names are not operations of this build\n");

  long tuples = opt.tuples;
  if (opt.long_run && !chosen.empty())
    tuples = static_cast<long>((1000000 + chosen.size() - 1) / chosen.size());
  const long kPerState = 200;  // tuples an operation runs in one state

  std::vector<Verdict> verdicts;
  long total_tuples = 0, total_calls = 0, total_mixed = 0;
  long outcomes[5] = {0, 0, 0, 0, 0};
  std::size_t methods = 0, dynamic = 0, accesses = 0;
  for (std::size_t i : chosen) {
    const Operation& op = ops[i];
    if (!op.class_member.empty()) ++methods;
    if (op.name.rfind("ZOLK_DYNAMIC_DATA.", 0) == 0) ++dynamic;
    if (op.view_access) ++accesses;
    Verdict v;
    v.name = op.name;
    std::uint64_t op_seed = mix(opt.seed, hash_text(op.name));
    for (long b = 0; b < tuples; b += kPerState) {
      auto s = make_session();
      int idx = s->ok() ? s->find(op.name) : -1;
      for (long t = b; t < tuples && t < b + kPerState; ++t) {
        if (idx < 0) break;
        Rng rng(mix(op_seed, static_cast<std::uint64_t>(t)));
        std::vector<int> tuple = s->draw(rng, idx);
        std::string args = s->describe(tuple);
        ++total_tuples;
        for (Glue g : {Glue::Absent, Glue::Hostile}) {
          std::snprintf(current_case(), sizeof g_fallback, "%s seed=%llu tuple=%ld glue=%s args=%s", op.name.c_str(),
                        static_cast<unsigned long long>(opt.seed), t, glue_name(g), args.c_str());
          alarm(opt.timeout);
          Fault f = s->call(idx, tuple, g, mix(op_seed ^ static_cast<std::uint64_t>(t), static_cast<int>(g) + 1));
          alarm(0);
          ++v.calls;
          ++total_calls;
          ++outcomes[f.outcome];
          if (f.failed) {
            ++v.faults;
            if (v.first.empty()) v.first = std::string(current_case()) + ": " + f.what;
          }
        }
      }
    }
    // Reached means called with every tuple in both glue modes.
    if (tuples > 0 && v.calls != tuples * 2 && v.first.empty())
      v.first = op.name + " seed=" + std::to_string(opt.seed) + ": not reached (" + std::to_string(v.calls) +
                " of " + std::to_string(tuples * 2) + " calls made)";
    v.failed = !v.first.empty();
    verdicts.push_back(std::move(v));
  }

  // Mixed sequences: random operations one after another in one state, so
  // what one leaves behind (any value stored under a new CLASSMAP name, a
  // class, a handler) meets all the others.
  const long kStepsPerState = 1000;
  std::unique_ptr<Session> s;
  long state_from = 0;
  Rng sequence(mix(opt.seed, hash_text("mixed sequence")));
  for (long step = 0; step < opt.mixed && !chosen.empty(); ++step) {
    if (step % kStepsPerState == 0) {
      s = make_session();
      state_from = step;
    }
    std::size_t k = sequence.below(static_cast<std::uint32_t>(chosen.size()));
    const Operation& op = ops[chosen[k]];
    Glue g = sequence.below(2) ? Glue::Hostile : Glue::Absent;
    int idx = s->ok() ? s->find(op.name) : -1;
    if (idx < 0) continue;
    Rng rng(mix(opt.seed ^ 0x5bd1e995u, static_cast<std::uint64_t>(step)));
    std::vector<int> tuple = s->draw(rng, idx);
    std::snprintf(current_case(), sizeof g_fallback,
                  "%s seed=%llu mixed step=%ld (state from step %ld) glue=%s args=%s", op.name.c_str(),
                  static_cast<unsigned long long>(opt.seed), step, state_from, glue_name(g),
                  s->describe(tuple).c_str());
    alarm(opt.timeout);
    Fault f = s->call(idx, tuple, g, mix(opt.seed, static_cast<std::uint64_t>(step)));
    alarm(0);
    Verdict& v = verdicts[k];
    ++v.calls;
    ++total_calls;
    ++total_mixed;
    ++outcomes[f.outcome];
    if (f.failed) {
      ++v.faults;
      if (v.first.empty()) v.first = std::string(current_case()) + ": " + f.what;
      v.failed = true;
    }
  }
  s.reset();
  std::snprintf(current_case(), sizeof g_fallback, "report");

  long failed = 0;
  for (const Verdict& v : verdicts) {
    if (!v.failed) continue;
    ++failed;
    std::printf("FAIL %s (%ld of %ld calls)\n", v.first.c_str(), v.faults, v.calls);
  }
  long passed = static_cast<long>(verdicts.size()) - failed;
  std::printf("operations covered: %zu (%zu namespace functions, %zu class methods, %zu dynamic-data functions, "
              "%zu view accesses); tuples run: %ld, each twice, and %ld in mixed sequences: %ld calls; "
              "pool of %zu values; seed %llu\n",
              verdicts.size(), verdicts.size() - methods - dynamic - accesses, methods, dynamic, accesses,
              total_tuples, total_mixed, total_calls,
              pool_size, static_cast<unsigned long long>(opt.seed));
  std::printf("calls that returned: %ld, passed a hostile error through: %ld, refused a write: %ld, "
              "reached the memory cap: %ld, let an unmarked error escape: %ld\n",
              outcomes[Fault::Returned], outcomes[Fault::PassedHostile], outcomes[Fault::Refused],
              outcomes[Fault::OutOfMemory], outcomes[Fault::Other]);

  if (opt.self_test) {
    // The faulty operations must fail and the harmless ones pass.
    bool right = verdicts.size() == 5;
    for (const Verdict& v : verdicts) {
      bool should_fail = false;
      for (const char* n : kSelfTestFailing) should_fail = should_fail || v.name == n;
      right = right && v.failed == should_fail;
    }
    std::printf("%ld passed, %ld failed\n", passed, failed);
    std::printf("self-test %s\n", right ? "passed" : "FAILED");
    return right ? 0 : 1;
  }
  if (failed)
    std::printf("reproduce one with: zolk_hostile --seed %llu --only NAME (each operation starts from a fresh state)\n",
                static_cast<unsigned long long>(opt.seed));
  std::printf("%ld passed, %ld failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace
