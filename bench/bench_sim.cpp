// The stand-in engine: a message posted through the framework and delivered
// by the event loop, beside the same handler called through CallHandler
// directly and beside a plain method call; and 10,000 live timers ticking for
// 10 virtual seconds (events per second, memory per timer).
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "bench_util.h"
#include "host/sim/engine.h"

namespace zolk::bench {
namespace {

// The constructor sets n to 0 and Handle adds one per call. post_and_deliver relies on that count
// to prove delivery, so Handle must go on counting exactly once per message.
const char kSetup[] = R"(
local Receiver = ZOLK.OpenClassDefinition("BenchReceiver", "ZOLK.Logic")
function Receiver:Handle(sender, data) self.n = self.n + 1 return ZOLK.RESULT_OK end
function Receiver:Tick() return ZOLK.RESULT_OK end
function Receiver:_Constructor() self.n = 0 end
ZOLK.CloseClassDefinition("BenchReceiver")
return "BenchReceiver"
)";

// Both objects come from the same script. The number 77 is repeated in the two posting bodies and
// has to agree with them, or Handle is not reached and the count check fails.
const char kObjects[] = R"(
SENDER = ZOLK.CreateObject("receiver.lua", "sender")
RECEIVER = ZOLK.CreateObject("receiver.lua", "receiver")
SENDER:GlueSetMessageHandler(77, RECEIVER, "Handle", true)
)";

struct Fixture {
  std::string root;
  std::unique_ptr<sim::Engine> engine;

  explicit Fixture(bool keep_trace) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zolk-bench-XXXXXX";
    root = mkdtemp(dir);
    std::FILE* f = std::fopen((root + "/receiver.lua").c_str(), "w");
    std::fputs(kSetup, f);
    std::fclose(f);
    sim::Options o;
    o.root = root;
    o.keep_trace = keep_trace;
    // Far above the 1,000 messages that a batch posts at one virtual instant. The LL suffix
    // matters, as shifting a 32-bit int by 40 is undefined.
    o.max_events_per_instant = 1LL << 40;
    engine = std::make_unique<sim::Engine>(o);
    if (!engine->ok() || engine->run_code(kObjects) != "") std::abort();
  }
  ~Fixture() {
    // Members are destroyed after this body has run, so the engine is reset by hand to shut it
    // down while its root directory still exists.
    engine.reset();
    std::filesystem::remove_all(root);
  }
  // n is 0 only if the constructor has run and no message has been handled yet, which the later
  // comparison of totals depends on.
  bool ready() { return engine->evaluate("return RECEIVER ~= nil and RECEIVER.n == 0").ret.at(0).truthy(); }
  // Compiles `body` as function(n) at the top of the state.
  void load(const std::string& body) {
    lua_State* L = engine->state();
    std::string code = "return function(n) " + body + " end";
    // Running the chunk returns the inner function, which stays on the stack. Locals at the start
    // of body are therefore set again on each call, once per batch and not once per message.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=bench") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
      std::abort();
  }
};

constexpr int kBatch = 1000;

// Posts kBatch messages, then lets the loop deliver them.
void post_and_deliver(benchmark::State& state, bool keep_trace, const char* post) {
  Fixture fx(keep_trace);
  if (!fx.ready()) return state.SkipWithError("the framework cannot create the objects");
  fx.load(post);
  lua_State* L = fx.engine->state();
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    lua_pushinteger(L, kBatch);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) return state.SkipWithError(lua_tostring(L, -1));
    // Advances by zero virtual time: the messages are already due, so they are delivered here,
    // inside the timed loop.
    fx.engine->advance(0);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  // The fixture is new for each run, so the total must match exactly: 3 iterations have to leave n
  // at 3000.
  if (fx.engine->evaluate("return RECEIVER.n").ret.at(0).number() != static_cast<double>(state.iterations() * kBatch))
    state.SkipWithError("messages were lost");
  lua_settop(L, 0);
}

const char kPostByGlue[] =
    "local send, id = ZOLKGLUE.SendMessage, SENDER._baseID for i = 1, n do send(0, 0, id[1], id[2], 77, 'data') end";
const char kPostByFramework[] = "local s = SENDER for i = 1, n do s:GlueSendMessage(77, 'data') end";

// The stand-in's own path: the SendMessage glue, the queue, the delivery.
void BM_Sim_MessagePostedByGlueAndDelivered(benchmark::State& state) { post_and_deliver(state, false, kPostByGlue); }
BENCHMARK(BM_Sim_MessagePostedByGlueAndDelivered);

// The same through the framework's GlueSendMessage.
void BM_Sim_MessagePostedByFrameworkAndDelivered(benchmark::State& state) {
  post_and_deliver(state, false, kPostByFramework);
}
BENCHMARK(BM_Sim_MessagePostedByFrameworkAndDelivered);

// With the trace written to memory (every call and entry encoded as JSON).
void BM_Sim_MessagePostedAndDeliveredTraced(benchmark::State& state) { post_and_deliver(state, true, kPostByGlue); }
// The fixed count limits a run to 200 * 1000 = 200,000 messages, and with it the trace that is
// held in memory.
BENCHMARK(BM_Sim_MessagePostedAndDeliveredTraced)->Iterations(200);

void BM_Sim_CallHandlerDirect(benchmark::State& state) {
  Fixture fx(false);
  if (!fx.ready()) return state.SkipWithError("the framework cannot create the objects");
  // Calls the same Handle with the same data but leaves out the queue, so the difference from the
  // posted cases is the cost of posting and delivery.
  fx.load(R"(local call, r, s = ZOLK.CallHandler, RECEIVER._baseID, SENDER._baseID
             for i = 1, n do call("Handle", r[1], r[2], s[1], s[2], "data") end)");
  run_loop(state, fx.engine->state(), kBatch);
}
BENCHMARK(BM_Sim_CallHandlerDirect);

void BM_Sim_Floor_PlainMethodCall(benchmark::State& state) {
  Fixture fx(false);
  if (!fx.ready()) return state.SkipWithError("the framework cannot create the objects");
  fx.load("local r, s = RECEIVER, SENDER for i = 1, n do r:Handle(s, 'data') end");
  run_loop(state, fx.engine->state(), kBatch);
}
BENCHMARK(BM_Sim_Floor_PlainMethodCall);

// 10,000 timers, periods 50 to 149 ms, ticking through CallHandler for 10
// virtual seconds.
void BM_Sim_TenThousandTimers(benchmark::State& state) {
  Fixture fx(false);
  if (!fx.ready()) return state.SkipWithError("the framework cannot create the objects");
  const int timers = 10000;
  double bytes_per_timer = 0, events = 0, seconds = 0;
  for (auto _ : state) {
    malloc_trim(0);
    // uordblks is the number of bytes malloc has handed out, so memory held outside the Lua heap
    // counts too. The collection before the second reading drops garbage made while the timers
    // were being set.
    std::size_t before = mallinfo2().uordblks;
    // Names run from t1 to t10000, so no timer replaces another. i = 99 gives a period of 149 and
    // i = 100 goes back to 50, which puts 100 timers on each period.
    std::string code = "local id = RECEIVER._baseID for i = 1, " + std::to_string(timers) +
                       " do ZOLKGLUE.SetLoopTimer(id[1], id[2], 't' .. i, 50 + i % 100, 'Tick') end";
    if (fx.engine->run_code(code) != "") return state.SkipWithError("cannot start the timers");
    fx.engine->run_code("collectgarbage() collectgarbage()");
    std::size_t after = mallinfo2().uordblks;
    bytes_per_timer = static_cast<double>(after - before) / timers;
    // The clock starts after set-up, so events_per_s covers ticking alone, while the time the
    // library reports includes creating the timers.
    auto start = std::chrono::steady_clock::now();
    std::int64_t t0 = fx.engine->now();
    fx.engine->advance(10000);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)t0;
    events = 0;
    // The event total is worked out from the periods, with integer division dropping a part
    // period: a timer of 50 ms contributes 200 ticks and one of 149 ms contributes 67.
    for (int i = 1; i <= timers; ++i) events += 10000 / (50 + i % 100);
  }
  state.counters["timers"] = timers;
  state.counters["events"] = events;
  state.counters["events_per_s"] = events / seconds;
  state.counters["bytes_per_timer"] = bytes_per_timer;
}
// A second iteration would take its first memory reading with the timers already live.
BENCHMARK(BM_Sim_TenThousandTimers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolk::bench
