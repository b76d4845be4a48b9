// zolk::sim::Engine: a headless stand-in for the content engine. It makes a
// Lua state with the framework started, installs ZOLKGLUE as closures over
// one object model, and drives the framework's entry points (NewInstance,
// CallConstructor, CallDestructor, CallHandler, PushPath, PopPath) on a
// virtual clock, writing a trace of every glue call and entry.
//
// Nothing reads the host's clock, randomness, host name or locale: time is
// the virtual clock (os.time, os.date, os.clock and the log's date too), the
// random seed is an option, and events run in (due time, posting order).
//
// Raising: every glue closure goes through one trampoline that copies its
// arguments out of the state, runs the handler inside a try block, and pushes
// the results under a protected call, so a glue call never raises. Entries
// into the framework are protected calls with a traceback.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <string>
#include <vector>

#include "core/context.h"
#include "host/sim/model.h"
#include "host/sim/sandbox.h"
#include "host/sim/trace.h"
#include "host/sim/value.h"

struct sqlite3_vfs;

namespace zolk::sim {

struct Options {
  std::string root = ".";  // sandbox root (the script's folder in `zolk run`)
  std::uint64_t seed = 0;
  std::int64_t epoch_ms = 1767225600000;  // 2026-01-01T00:00:00Z
  std::int64_t until_ms = -1;             // -1: until nothing is pending
  std::int64_t max_time_ms = 3600000;
  std::int64_t max_events_per_instant = 100000;
  std::int64_t db_max_cells = 200000;
  std::int64_t max_file_bytes = 256 << 20;
  int fps = 60;
  std::string os = "windows";  // what GetSystemInfo reports: "windows", "ios" or a number
  bool strict = false;      // a handler error ends the run (exit 1)
  bool strict_assert = false;       // a failed Assert ends the run (exit 3)
  bool strict_unsupported = false;  // a call of a function the stand-in lacks ends the run (exit 5)
  bool reuse_ids = false;   // a dead object's first number is issued again, with the next second number
  bool async_load = false;  // script loads of CScriptLoader sets run in an event due now, not inside SetProperty
  bool keep_trace = true;   // hold the trace lines in memory
  std::FILE* trace_file = nullptr;  // not owned
  std::string argument;     // _ZOLK_ARGUMENT_
  std::function<void(const std::string&)> on_log;  // each log line as it is written
  lua_Alloc allocator = nullptr;  // the state's allocator (tests inject failures); nullptr: the standard one
  void* allocator_data = nullptr;
};

enum class Status : std::uint8_t { Ok, Unsupported, Dead, Sandbox, Stubbed, Error };
const char* status_name(Status s);

enum class RunEnd : std::uint8_t { None, Idle, Until, MaxTime, Livelock, Strict, StrictAssert, StrictUnsupported };
// Whether the end stops the run for good (later loops return it at once).
bool final_end(RunEnd r);

class Engine;
struct Call;
struct HandlerArgs;  // CallHandler's arguments, pushed without copies (engine.cpp)
using Handler = void (*)(Engine&, Call&);

// What arguments 1 and 2 of a glue function must name: checked by the
// trampoline before the handler runs.
enum class Target : std::uint8_t { None, Object, Logic, Graphic, Database };

// The answer of a refused call (bad or dead object, wrong kinds).
enum class Failure : std::uint8_t { Nothing, False, FalseText, MinusOne };

struct GlueFunction {
  const char* name;
  Handler handler;  // nullptr: not supported in the stand-in
  Target target = Target::None;
  Failure failure = Failure::Nothing;
  std::uint16_t secret_args = 0;     // bit i: argument i + 1 is never traced
  std::uint16_t secret_results = 0;  // bit i: result i + 1 likewise
};

// One glue call as its handler sees it.
struct Call {
  Engine& engine;
  const GlueFunction& fn;
  std::span<const Value> args;
  std::vector<Value> ret;
  Status status = Status::Ok;
  std::string note;  // why it failed, or a warning; traced
  Object* self = nullptr;  // the object of arguments 1 and 2 when fn has a target

  const Value& arg(int i) const;  // 1-based; nil past the end
  bool present(int i) const { return !arg(i).is_nil(); }
  bool truthy(int i) const { return arg(i).truthy(); }
  bool number(int i, double* out) const;
  bool whole(int i, std::int64_t* out) const;
  const std::string* text(int i) const;
  std::optional<BaseID> id(int i) const;  // arguments i and i + 1

  // Sets the failure answer of fn with the reason.
  void fail(Status s, std::string why);
  void give(Value v) { ret.push_back(std::move(v)); }
  void give_int(std::int64_t i) { ret.push_back(Value::of_int(i)); }
  void give_bool(bool b) { ret.push_back(Value::of_bool(b)); }
  void give_text(std::string s) { ret.push_back(Value::of_text(std::move(s))); }
  void give_id(BaseID id) {
    give_int(id.id1);
    give_int(id.id2);
  }
};

// The live object named by arguments i, i + 1 of the call, or nullptr after
// failing the call: "the <what> names no object" for an unknown base ID,
// "the <what> is deleted" (traced dead) for a deleted or reissued one.
Object* live_arg(Engine& e, Call& c, int i, const char* what);

struct EntryResult {
  bool ok = false;
  bool missing = false;  // the entry point is not defined
  std::vector<Value> ret;
  std::string error;  // the message with its traceback
};

// The engine-defined constants, read from the loaded namespace (the values
// here stand in only where a namespace lacks them).
struct Constants {
  double msg_delete = 1;
  double msg_lbutton_down = 100;
  double msg_lbutton_up = 101;
  double msg_focused = 110;
  double msg_unfocused = 111;
  double msg_listbox_selected = 130;
  double msg_listbox_deselected = 131;
  double msg_editbox_submitted = 120;
  double os_windows = 1;
  double os_ios = 2;
  double result_not_found = 10001;
  double vk_lbutton = 1;
  std::int64_t foid_scriptloader = 65571;
  std::int64_t foid_logic_node = 131074;
  std::int64_t flag_not_render = 1;
  std::int64_t flag_not_pickup = 32;
};

struct GlueCount {
  std::uint64_t calls = 0, unsupported = 0, dead = 0, sandbox = 0, stubbed = 0, error = 0;
};

class Engine {
 public:
  explicit Engine(Options options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // False when the state or the framework could not be started (error()).
  bool ok() const { return started_; }
  const std::string& error() const { return error_; }
  lua_State* state() const { return L_; }
  const Options& options() const { return options_; }

  // ---- driving (not from inside a dispatched event) ----
  // Creates the application object and loads the script into it: a script
  // that defines no class runs as a plain chunk. False when it failed.
  bool load_main(const std::string& path);
  // Runs events until nothing is pending, the --until time or the limit.
  RunEnd run();
  // Runs the events due within the next `ms`, then sets the clock there.
  RunEnd advance(std::int64_t ms);
  RunEnd run_until(std::int64_t t);
  std::int64_t now() const { return now_; }
  // Whether the loop may be driven now: not from inside it, nor while a
  // script loads.
  bool can_drive() const { return !dispatching_ && loading_ == 0; }
  std::size_t pending() const { return pending_; }
  RunEnd end() const { return end_; }
  // 0 ok, 1 a handler error under strict, 3 a failed Assert under
  // strict_assert, 4 stopped as a livelock, 5 an unsupported call under
  // strict_unsupported.
  int exit_code() const;
  // Ends the run after the event running now (or before the next loop): the
  // first final end stays.
  void stop(RunEnd why);

  // ---- injected input and scripted answers ----
  // Input is posted `delay` ms from now and dropped when it reaches a
  // disabled object or one outside the modal object.
  void click(BaseID target, std::int64_t delay = 0);
  void send(BaseID target, MsgKey key, std::string data, std::int64_t delay = 0);
  void key(int vk, bool down);
  void type(BaseID target, std::string text);
  void answer(const std::string& glue, std::vector<Value> values);
  void stub(const std::string& glue, std::vector<Value> values);

  // ---- inspection ----
  std::optional<BaseID> find(const std::string& name) const;
  const Object* object(BaseID id) const;
  const std::map<std::int64_t, Object>& objects() const { return objects_; }
  BaseID application() const { return app_; }
  const std::vector<std::string>& trace() const { return trace_.lines(); }
  const std::vector<std::string>& log() const { return log_; }
  std::size_t handler_errors() const { return handler_errors_; }
  // A short report of the run: counts by glue function and entry.
  std::string summary() const;
  // Runs Lua code at the top level of the state (for tests and tools): ""
  // or the error message; evaluate() answers the chunk's results too.
  std::string run_code(const std::string& code, const std::string& name = "=sim");
  EntryResult evaluate(const std::string& code, const std::string& name = "=sim");

  // ---- internal: used by the glue families ----
  Object* find_object(BaseID id);  // dead ones included; nullptr when unknown
  Object* live_object(BaseID id);
  // Whether the base ID named an object whose slot was issued again since.
  bool reissued(BaseID id) const;
  Object& create_object(ObjectKind kind, std::int64_t foid, const std::string& name);
  void set_name(Object& o, const std::string& name);
  void post(Event e, std::int64_t delay);
  void post_at(Event e);  // at e.due, which may lie in the past
  // A queued event due then, its other fields cleared, for the caller to fill.
  Event& new_event(std::int64_t due);
  std::int64_t due_after(std::int64_t delay) const;
  void post_delivery(BaseID target, MsgKey key, std::string data, BaseID origin, std::int64_t delay,
                     bool input = false);
  EntryResult enter(const char* name, std::vector<Value> args);          // ZOLK.<name>
  EntryResult enter_dynamic(const char* name, std::vector<Value> args);  // ZOLK_DYNAMIC_DATA.<name>
  // results: whether the caller reads the handler's results (ret stays empty
  // otherwise, unless the trace shows them).
  EntryResult call_handler(const std::string& method, BaseID receiver, BaseID from, const std::string& data,
                           bool results = false);
  // Loads a script into a logic object: the CScriptLoader property set.
  // With async_load (and not for the main script) the steps after reading
  // the script run in an event due now.
  void load_script(Object& o, const Value& path, bool main);
  // LoadScript: runs the chunk between PushPath and PopPath.
  bool load_only(const std::string& path, bool reload);
  bool has_instance(BaseID id);
  bool class_registered(const std::string& name);
  void delete_object(BaseID id);  // the MSG_DELETE walk
  void set_timer(Object& o, const std::string& name, std::int64_t period, const std::string& method);
  void reset_timer(Object& o, const std::string& name);
  void sim_log(const std::string& text);  // "[SIM] text"
  // Logs "<name> is not supported in the stand-in" the first time only.
  void note_unsupported(const char* name);
  void trace_event(const char* event, std::vector<Value> args);
  const Constants& constants() const { return k_; }
  Sandbox& sandbox() { return sandbox_; }
  sqlite3_vfs* vfs() const { return vfs_; }
  std::uint64_t seed() const { return options_.seed; }
  std::int64_t epoch_ms() const { return options_.epoch_ms; }
  void sleep(std::int64_t ms);
  // What GetSystemInfo answers without a detail (the os option).
  Value os_value() const;

  // State of the GUI family.
  BaseID modal_, focus_;
  std::vector<BaseID> main_window_;
  int pointer_x_ = 0, pointer_y_ = 0;
  std::set<int> keys_down_;
  std::string clipboard_;
  // State of the system family.
  std::map<std::pair<std::string, std::string>, Value> global_registry_;
  std::map<std::string, std::int64_t> sequences_;
  std::string account_id_ = "sim-user", account_password_ = "sim-password";
  Value contents_time_;
  std::map<std::string, std::deque<std::vector<Value>>> answers_;
  // Message registrations by sender, then message; every change counts up
  // the version, so a delivery knows when it must look its entries up again.
  std::map<BaseID, std::map<MsgKey, std::vector<Registration>>> registrations_;
  std::uint64_t registrations_version_ = 0;
  // Timers by number: looked up only, never walked for output.
  std::unordered_map<std::uint64_t, Timer> timers_;

  // The trampoline's side (glue.cpp).
  int glue_call(lua_State* L, int index) noexcept;
  int module_call(lua_State* L, const GlueFunction& fn) noexcept;  // zolk.sim
  int push_staged(lua_State* L) noexcept;

 private:
  static constexpr int kRunChunk = 2;  // enter_function's `where` for a script text
  bool start();

 public:
  // Inside the protected start-up only.
  void read_constants();

 private:
  EntryResult enter_function(int where, const char* name, std::vector<Value> args, const char* trace_name,
                             const std::string* chunk = nullptr, const HandlerArgs* handler = nullptr);
  void count_entry(const char* name);
  RunEnd loop(std::int64_t limit, bool set_clock);
  void dispatch(Event& e);
  void deliver(const Event& e, bool trace_undelivered = true);
  void tick(std::uint64_t timer);
  // The script load's steps from PushPath to PopPath, the script read.
  void run_load(BaseID id, const std::string& rel, const std::string& code, bool main);
  void on_handler_error(const std::string& what, const std::string& message);
  void log_line(std::string line);
  static void framework_log(void* ctx, const char* tag, const char* text, std::size_t len);
  static std::time_t clock_seconds(void* ctx);

  Options options_;
  lua_State* L_ = nullptr;
  bool started_ = false;
  std::string error_;
  Constants k_;
  Sandbox sandbox_;
  sqlite3_vfs* vfs_ = nullptr;
  Trace trace_;
  LogSink sink_;
  Clock clock_;
  std::vector<std::string> log_;

  std::map<std::int64_t, Object> objects_;  // by first number
  std::int64_t next_id1_ = 1;
  std::set<std::int64_t> free_id1_;  // dead objects' first numbers, issued again under reuse_ids
  std::map<std::string, std::vector<std::int64_t>> names_;
  BaseID app_;
  std::uint64_t next_timer_ = 1;

  std::map<std::int64_t, DueGroup> queue_;  // by due time
  std::size_t pending_ = 0;
  std::deque<Event> slots_;      // the events the keys name (stable while one runs)
  std::vector<std::uint32_t> free_slots_;
  std::uint64_t next_event_ = 1;
  std::int64_t now_ = 0;
  std::int64_t instant_ = -1;
  std::int64_t instant_events_ = 0;
  RunEnd end_ = RunEnd::None;
  bool dispatching_ = false;
  int loading_ = 0;
  int depth_ = 0;

  std::map<std::string, std::string> script_classes_;  // path -> class name, per loaded script
  std::set<std::string> running_;                       // scripts whose chunk is running
  std::set<std::string> unsupported_logged_;
  std::map<std::string, std::vector<Value>> stubs_;
  std::size_t handler_errors_ = 0;

  std::vector<const GlueFunction*> glue_;  // by closure index
  std::vector<GlueCount> glue_counts_;
  std::vector<std::pair<const char*, std::uint64_t>> entry_counts_;
  std::deque<std::vector<Value>> arg_pool_;  // argument copies, one per nesting level of glue calls
                                             // (their texts keep their buffers from call to call)
  std::size_t glue_depth_ = 0;
  std::uint64_t events_run_ = 0;
  std::vector<Value> staged_;  // results waiting to be pushed by the trampoline
};

}  // namespace zolk::sim
