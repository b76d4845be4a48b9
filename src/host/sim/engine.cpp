/*
 * Starts a Lua state with the framework inside it, then carries each later call from C++ into that
 * state and back. Start-up opens the sandbox and database file system first, then runs the
 * Lua-side setup in one protected call whose failure ends up as text in error_. Each entry funnels
 * through enter_function, which hands a request struct on the C++ stack to run_entry under
 * lua_pcall, copies out the results or traceback, restores the Lua stack and writes one trace
 * line. The object table, the name index and the run's final state also live here, shared with
 * deletion, delivery and the glue functions. Engine addresses are handed to Lua closures and
 * callbacks, so an engine must stay where it was built until its state is closed.
 */
#include "host/sim/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/context.h"
#include "core/framework_module.h"
#include "host/sim/database.h"
#include "host/sim/glue.h"
#include "host/sim/json.h"
#include "lua/text.h"

namespace zolk::sim {

// ---- model pieces that need the complete Database type ----

Object::Object() = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

// Gives back an integer value when the key's number is whole, so 100.0 becomes the integer 100,
// while a fraction such as 1.5 stays a real.
Value MsgKey::number_value() const {
  std::int64_t i = 0;
  Value v = Value::of_real(number);
  return v.whole(&i) ? Value::of_int(i) : v;
}

const char* status_name(Status s) {
  switch (s) {
    case Status::Ok:
      return "ok";
    case Status::Unsupported:
      return "unsupported";
    case Status::Dead:
      return "dead";
    case Status::Sandbox:
      return "sandbox";
    case Status::Stubbed:
      return "stubbed";
    case Status::Error:
      return "error";
  }
  return "error";
}

// Borrowed pointers into the arguments of call_handler: they hold only until that call returns, so
// nothing may keep this struct for later.
struct HandlerArgs {
  const std::string* method;
  BaseID receiver, from;
  const std::string* data;
  bool results;
};

namespace {

// The limit on entries nested inside one another. At depth 120 enter_function answers an error
// instead of calling again, so a handler that keeps triggering itself ends in a message and not in
// a C stack overflow.
constexpr int kMaxEntryDepth = 120;

// The last value has to stay equal to Engine::kRunChunk in the header, because both are passed as
// the same `where` argument.
enum Where { kNamespace, kDynamicData, kChunk };

// Lives on the stack of enter_function and reaches run_entry as a light userdata. `handler` takes
// precedence over `args` when set, `chunk` matters only for kChunk, and `missing` is the one field
// written back.
struct EntryRequest {
  int where;
  const char* name;
  const std::vector<Value>* args;
  const std::string* chunk;
  const char* chunk_name;
  const HandlerArgs* handler;
  bool missing;
};

// The message handler of every entry: the error text with a traceback. An
// error table carrying its text in `_string` (TryAndCatchException's form)
// shows that text.
int traceback(lua_State* L) {
  const char* msg = nullptr;
  if (lua_type(L, 1) == LUA_TSTRING) {
    msg = lua_tostring(L, 1);
  } else if (lua_type(L, 1) == LUA_TTABLE) {
    lua_pushliteral(L, "_string");
    // The raw read runs no metamethod inside the error handler. The string is left on the stack,
    // which keeps `msg` valid while the traceback is built.
    if (lua_rawget(L, 1) == LUA_TSTRING) msg = lua_tostring(L, -1);
  }
  if (!msg) msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  // Level 1 leaves this handler itself out of the traceback, so it begins at the function that
  // raised.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

int run_entry(lua_State* L) {
  auto* q = static_cast<EntryRequest*>(lua_touserdata(L, 1));
  // Dropping the userdata leaves the stack empty, so after the call the stack height is exactly
  // the number of results to return.
  lua_settop(L, 0);
  switch (q->where) {
    case kNamespace:
      push_member(L, q->name);
      break;
    case kDynamicData:
      if (lua_getglobal(L, "ZOLK_DYNAMIC_DATA") == LUA_TTABLE) {
        lua_getfield(L, -1, q->name);
        // Takes the table out from under the function; left in place it would be counted as an
        // extra first result.
        lua_remove(L, -2);
      }
      break;
    default:
      // Mode "t" accepts source text only and refuses precompiled chunks. A syntax error is raised
      // again here, so it passes through the traceback handler like a runtime error.
      if (luaL_loadbufferx(L, q->chunk->data(), q->chunk->size(), q->chunk_name, "t") != LUA_OK) lua_error(L);
      break;
  }
  // Only real functions count: a table with a __call metamethod is reported as missing too. This
  // is a normal return, not an error, so the caller sees `missing` with an empty error text.
  if (!lua_isfunction(L, -1)) {
    q->missing = true;
    return 0;
  }
  if (const HandlerArgs* h = q->handler) {
    lua_pushlstring(L, h->method->data(), h->method->size());
    lua_pushinteger(L, h->receiver.id1);
    lua_pushinteger(L, h->receiver.id2);
    lua_pushinteger(L, h->from.id1);
    lua_pushinteger(L, h->from.id2);
    lua_pushlstring(L, h->data->data(), h->data->size());
    lua_call(L, 6, LUA_MULTRET);
    return lua_gettop(L);
  }
  int n = static_cast<int>(q->args->size());
  // The argument count comes from the caller and may exceed the slots Lua guarantees a C function,
  // so room is reserved first; if that fails, the error is caught by the surrounding pcall.
  luaL_checkstack(L, n + LUA_MINSTACK, "too many arguments");
  for (int i = 0; i < n; ++i) push(L, (*q->args)[static_cast<std::size_t>(i)]);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

struct Probe {
  Engine* engine;
  BaseID id;
  const std::string* name;
  bool found;
};

// Whether the registry holds an instance for the base ID: the live one for
// its first number with the same second number, or a superseded one.
int probe_instance(lua_State* L) {
  auto* p = static_cast<Probe*>(lua_touserdata(L, 1));
  if (lua_getglobal(L, "ZOLK_DYNAMIC_DATA") != LUA_TTABLE) return 0;
  int dd = lua_gettop(L);
  // Each step pushes a value only if the one before it was a table, so the chain may stop at
  // several stack heights; the settop below brings the stack back to `dd` before the second
  // lookup.
  if (lua_getfield(L, dd, "INSTANCEMAP") == LUA_TTABLE && lua_rawgeti(L, -1, p->id.id1) == LUA_TTABLE &&
      lua_getfield(L, -1, "_baseID") == LUA_TTABLE) {
    lua_rawgeti(L, -1, 2);
    int ok = 0;
    lua_Number n = lua_tonumberx(L, -1, &ok);
    if (ok && n == static_cast<lua_Number>(p->id.id2)) {
      p->found = true;
      return 0;
    }
  }
  lua_settop(L, dd);
  // DELETEDMAP is indexed by first number and then second number, and any value other than nil
  // there counts as an instance.
  if (lua_getfield(L, dd, "DELETEDMAP") == LUA_TTABLE && lua_rawgeti(L, -1, p->id.id1) == LUA_TTABLE &&
      lua_rawgeti(L, -1, p->id.id2) != LUA_TNIL)
    p->found = true;
  return 0;
}

int probe_class(lua_State* L) {
  auto* p = static_cast<Probe*>(lua_touserdata(L, 1));
  if (push_member(L, "CLASSMAP") != LUA_TTABLE) return 0;
  lua_pushlstring(L, p->name->data(), p->name->size());
  p->found = lua_gettable(L, -2) != LUA_TNIL;
  return 0;
}

// Field reads may run metamethods that raise, so the probe runs protected. An error counts as "not
// found": the pcall status is not needed, since `found` starts false and is set only on a
// successful lookup, and settop discards any error message.
bool run_probe(lua_State* L, lua_CFunction fn, Probe* p) {
  p->found = false;
  if (!lua_checkstack(L, 3)) return false;
  int top = lua_gettop(L);
  lua_pushcfunction(L, fn);
  lua_pushlightuserdata(L, p);
  lua_pcall(L, 1, 0, 0);
  lua_settop(L, top);
  return p->found;
}

// The setup inside the state, under protection.
struct Setup {
  Engine* engine;
  const std::vector<const GlueFunction*>* glue;
  const char* argument;
  lua_Integer seed;
};

// The order matters: the virtual os and the sim module go in over the standard libraries, and the
// seed, the argument and ZOLKGLUE are set before start_framework, so code that runs while the
// framework loads already finds them.
int setup_state(lua_State* L) {
  auto* s = static_cast<Setup*>(lua_touserdata(L, 1));
  luaL_openlibs(L);
  open_virtual_os(L, s->engine);
  open_sim_module(L, s->engine);
  lua_getglobal(L, "math");
  lua_getfield(L, -1, "randomseed");
  lua_pushinteger(L, s->seed);
  lua_call(L, 1, 0);
  lua_pop(L, 1);
  lua_pushstring(L, s->argument);
  lua_setglobal(L, "_ZOLK_ARGUMENT_");
  int n = static_cast<int>(s->glue->size());
  lua_createtable(L, 0, n);
  // Each closure carries the engine and its index into glue_. glue_counts_ uses the same index, so
  // the two vectors must keep the same order and size.
  for (int i = 0; i < n; ++i) {
    lua_pushlightuserdata(L, s->engine);
    lua_pushinteger(L, i);
    lua_pushcclosure(L, glue_trampoline, 2);
    lua_setfield(L, -2, (*s->glue)[static_cast<std::size_t>(i)]->name);
  }
  lua_setglobal(L, "ZOLKGLUE");
  if (!start_framework(L)) lua_error(L);
  s->engine->read_constants();
  return 0;
}

// Exactly one of the two pointers is set per slot, which decides whether the constant is stored as
// a double or cut to an integer.
struct ConstantSlot {
  const char* name;
  double* number;
  std::int64_t* whole;
};

}  // namespace

// A failed start does not throw; ok() and error() report it, and the destructor copes with
// whatever part was built.
Engine::Engine(Options options) : options_(std::move(options)) {
  trace_.configure(options_.keep_trace, options_.trace_file);
  started_ = start();
}

Engine::~Engine() {
  objects_.clear();  // closes the databases before their file system goes
  close_vfs(vfs_);
  if (L_) lua_close(L_);
}

bool Engine::start() {
  std::string why;
  if (!sandbox_.open(options_.root, &why)) {
    error_ = "zolk: " + why;
    return false;
  }
  vfs_ = open_vfs(this);
  // With an allocator supplied, the state gets all its memory from it, including what start-up
  // needs, so an allocation can fail at any point of the setup.
  L_ = options_.allocator ? lua_newstate(options_.allocator, options_.allocator_data) : luaL_newstate();
  if (!L_) {
    error_ = "zolk: cannot create a Lua state";
    return false;
  }
  glue_ = all_glue();
  glue_counts_.assign(glue_.size(), GlueCount{});
  sink_.line = &Engine::framework_log;
  sink_.ctx = this;
  sink_.replace_output = true;
  clock_.now = &Engine::clock_seconds;
  clock_.ctx = this;
  clock_.utc = true;
  // The sink and clock are registered by address before the setup runs, so log lines and time
  // reads during start-up already use them.
  set_log_sink(L_, &sink_);
  set_clock(L_, &clock_);
  Setup s{this, &glue_, options_.argument.c_str(), static_cast<lua_Integer>(options_.seed)};
  lua_pushcfunction(L_, setup_state);
  lua_pushlightuserdata(L_, &s);
  if (lua_pcall(L_, 1, 0, 0) != LUA_OK) {
    // The message belongs to the Lua state, so it is copied into error_ before the stack is
    // cleared.
    const char* msg = lua_tostring(L_, -1);
    error_ = msg ? msg : "zolk: start-up failed";
    lua_settop(L_, 0);
    return false;
  }
  return true;
}

void Engine::read_constants() {
  const ConstantSlot slots[] = {
      {"MSG_DELETE", &k_.msg_delete, nullptr},
      {"MSG_LBUTTON_DOWN", &k_.msg_lbutton_down, nullptr},
      {"MSG_LBUTTON_UP", &k_.msg_lbutton_up, nullptr},
      {"MSG_FOCUSED", &k_.msg_focused, nullptr},
      {"MSG_UNFOCUSED", &k_.msg_unfocused, nullptr},
      {"MSG_LISTBOX_ITEM_SELECTED", &k_.msg_listbox_selected, nullptr},
      {"MSG_LISTBOX_ITEM_DESELECTED", &k_.msg_listbox_deselected, nullptr},
      {"MSG_EDITBOX_SUBMITTED", &k_.msg_editbox_submitted, nullptr},
      {"OS_WINDOWS", &k_.os_windows, nullptr},
      {"OS_IOS", &k_.os_ios, nullptr},
      {"RESULT_NOT_FOUND", &k_.result_not_found, nullptr},
      {"VK_LBUTTON", &k_.vk_lbutton, nullptr},
      {"FOID_SCRIPTLOADER", nullptr, &k_.foid_scriptloader},
      {"FOID_LOGIC_NODE", nullptr, &k_.foid_logic_node},
      {"FLAG_NOT_RENDER", nullptr, &k_.flag_not_render},
      {"FLAG_NOT_PICKUP", nullptr, &k_.flag_not_pickup},
  };
  // The namespace table is plain: raw reads, nothing can run.
  if (push_namespace(L_) != LUA_TTABLE) {
    lua_pop(L_, 1);
    return;
  }
  for (const ConstantSlot& c : slots) {
    lua_pushstring(L_, c.name);
    // A name that is absent or not a number leaves the default from Constants in place; without
    // MSG_DELETE in the namespace, for instance, k_.msg_delete stays 1.
    if (lua_rawget(L_, -2) == LUA_TNUMBER) {
      double v = lua_tonumber(L_, -1);
      if (c.number) *c.number = v;
      if (c.whole) *c.whole = static_cast<std::int64_t>(v);
    }
    lua_pop(L_, 1);
  }
  lua_pop(L_, 1);
}

bool final_end(RunEnd r) {
  return r == RunEnd::Livelock || r == RunEnd::Strict || r == RunEnd::StrictAssert ||
         r == RunEnd::StrictUnsupported;
}

int Engine::exit_code() const {
  switch (end_) {
    case RunEnd::Livelock:
      return 4;
    case RunEnd::Strict:
      return 1;
    case RunEnd::StrictAssert:
      return 3;
    case RunEnd::StrictUnsupported:
      return 5;
    // Idle, Until, MaxTime and a run not yet started all give 0, so reaching the time limit is not
    // a failure.
    default:
      return 0;
  }
}

void Engine::stop(RunEnd why) {
  // A final end is never overwritten: if a strict handler error is followed by a failed assert,
  // the end stays Strict and the exit code 1. Ends such as Idle or Until can still be replaced.
  if (!final_end(end_)) end_ = why;
}

// Any option other than "ios" or a complete finite number falls back to the Windows constant: "3"
// gives the integer 3, "2.5" a real, while "3x", "inf" and an empty string give the Windows value.
Value Engine::os_value() const {
  double v = k_.os_windows;
  if (options_.os == "ios") {
    v = k_.os_ios;
  } else if (options_.os != "windows") {
    char* end = nullptr;
    double n = std::strtod(options_.os.c_str(), &end);
    if (!options_.os.empty() && *end == '\0' && std::isfinite(n)) v = n;
  }
  Value n = Value::of_real(v);
  std::int64_t i = 0;
  return n.whole(&i) ? Value::of_int(i) : n;
}

// ---- the log ----

void Engine::log_line(std::string line) {
  if (options_.on_log) options_.on_log(line);
  log_.push_back(std::move(line));
}

void Engine::sim_log(const std::string& text) { log_line("[SIM] " + text); }

void Engine::note_unsupported(const char* name) {
  // The set remembers names already reported, for glue functions and entry points alike;
  // enter_function prefixes its names with "entry " so that the two kinds cannot hide each other.
  if (unsupported_logged_.insert(name).second) sim_log(std::string(name) + " is not supported in the stand-in");
}

// Builds "[tag][date] text" and keeps every C++ exception inside, including one thrown by on_log,
// because the caller is a plain callback. The price is that a line which fails to build is lost.
void Engine::framework_log(void* ctx, const char* tag, const char* text, std::size_t len) {
  auto* e = static_cast<Engine*>(ctx);
  try {
    std::time_t t = clock_seconds(e);
    std::tm tm{};
    char date[64] = "";
    if (gmtime_r(&t, &tm)) std::strftime(date, sizeof date, "%c", &tm);
    std::string line = "[";
    line += tag;
    line += "][";
    line += date;
    line += "] ";
    line.append(text, len);
    e->log_line(std::move(line));
  } catch (...) {
  }
}

std::time_t Engine::clock_seconds(void* ctx) {
  auto* e = static_cast<Engine*>(ctx);
  std::int64_t ms = e->options_.epoch_ms + e->now_;
  // Rounds down on both sides of the epoch, where plain division would round toward zero: 1500 ms
  // gives 1, -1 ms gives -1 and -1001 ms gives -2.
  return static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

// ---- entries into the framework ----

EntryResult Engine::enter(const char* name, std::vector<Value> args) {
  return enter_function(kNamespace, name, std::move(args), name);
}

EntryResult Engine::enter_dynamic(const char* name, std::vector<Value> args) {
  return enter_function(kDynamicData, name, std::move(args), name);
}

EntryResult Engine::call_handler(const std::string& method, BaseID receiver, BaseID from, const std::string& data,
                                 bool results) {
  HandlerArgs h{&method, receiver, from, &data, results};
  return enter_function(kNamespace, "CallHandler", {}, "CallHandler", nullptr, &h);
}

// Compares pointers first and text second, since equal names may sit at different addresses. The
// pointer itself is stored, not a copy, so `name` must outlive the engine; string literals do.
// That is why evaluate counts under the literal "RunScript" and not under the chunk's name.
void Engine::count_entry(const char* name) {
  for (auto& [n, count] : entry_counts_)
    if (n == name) {  // the same literal: the usual case
      ++count;
      return;
    }
  for (auto& [n, count] : entry_counts_)
    if (!std::strcmp(n, name)) {
      ++count;
      return;
    }
  entry_counts_.emplace_back(name, 1);
}

// The one path into Lua for entry points, handlers and script texts. Errors come back in the
// result and are never raised, and the Lua stack leaves at the height it had. The result has
// either ok, missing or an error text.
EntryResult Engine::enter_function(int where, const char* name, std::vector<Value> args, const char* trace_name,
                                   const std::string* chunk, const HandlerArgs* handler) {
  EntryResult r;
  count_entry(trace_name);
  // Sequence number, time and depth are taken before the call, because code run inside it may make
  // further entries and move the clock, while the trace line should show where this entry began.
  std::uint64_t seq = trace_.open();
  std::int64_t t = now_;
  int depth = depth_;
  EntryRequest q{where, name, &args, chunk, name, handler, false};
  int top = lua_gettop(L_);
  if (depth_ >= kMaxEntryDepth || !lua_checkstack(L_, 8)) {
    r.error = "entries nested too deep";
  } else {
    ++depth_;
    // The message handler sits at top + 1 and results start above it. With top at 3 the handler is
    // slot 4, and two results end at slot 6, so 6 - 4 gives 2 values to copy.
    lua_pushcfunction(L_, traceback);
    lua_pushcfunction(L_, run_entry);
    lua_pushlightuserdata(L_, &q);
    int status = lua_pcall(L_, 1, LUA_MULTRET, top + 1);
    --depth_;
    if (status == LUA_OK) {
      r.missing = q.missing;
      r.ok = !q.missing;
      // Copying results is skipped when nobody reads them: a handler call that asked for none pays
      // for the copy only while the trace is active.
      if (!handler || handler->results || trace_.active()) r.ret = snapshot_top(L_, lua_gettop(L_) - (top + 1));
    } else {
      std::size_t len = 0;
      // The handler normally leaves a string; anything else means it failed itself. Reading the
      // length keeps text with embedded zero bytes whole.
      const char* msg = lua_type(L_, -1) == LUA_TSTRING ? lua_tolstring(L_, -1, &len) : nullptr;
      r.error = msg ? std::string(msg, len) : "(error in error handling)";
    }
    lua_settop(L_, top);
  }
  if (trace_.active()) {
    // call_handler passes an empty argument list and pushes its strings straight into Lua, so the
    // values are built only here, when a trace line needs them.
    if (handler)
      args = {Value::of_text(*handler->method), Value::of_int(handler->receiver.id1),
              Value::of_int(handler->receiver.id2), Value::of_int(handler->from.id1),
              Value::of_int(handler->from.id2), Value::of_text(*handler->data)};
    std::string line;
    trace_head(line, seq, t, depth);
    line += "\"call\":";
    json_string(line, trace_name);
    line += ",\"args\":";
    if (chunk) {
      line += '[';
      // The marker Lua uses in chunk names is left out of the trace, so "=sim" is shown as "sim".
      json_value(line, Value::of_text(name[0] == '@' || name[0] == '=' ? name + 1 : name));
      line += ']';
    } else {
      json_value(line, Value::of_table(std::make_shared<TableData>(TableData{args, {}})), 0);
    }
    line += ",\"ret\":";
    json_value(line, Value::of_table(std::make_shared<TableData>(TableData{r.ret, {}})), 0);
    if (r.missing) line += ",\"status\":\"missing\"";
    if (!r.ok && !r.missing) {
      line += ",\"status\":\"error\",\"error\":";
      json_value(line, Value::of_text(r.error));
    }
    line += '}';
    trace_.close(seq, std::move(line));
  }
  if (r.missing && unsupported_logged_.insert(std::string("entry ") + trace_name).second)
    sim_log(std::string("the framework has no entry point ") + (where == kDynamicData ? "ZOLK_DYNAMIC_DATA." : "ZOLK.") +
            trace_name);
  return r;
}

// Counts and logs the error in every mode; only under strict does it also ask the run to end.
void Engine::on_handler_error(const std::string& what, const std::string& message) {
  ++handler_errors_;
  sim_log("error in " + what + ": " + message);
  if (options_.strict) stop(RunEnd::Strict);
}

std::string Engine::run_code(const std::string& code, const std::string& name) {
  EntryResult r = evaluate(code, name);
  // A missing entry also gives the empty string, so only a real error text signals failure to the
  // caller.
  return r.ok || r.missing ? "" : r.error;
}

EntryResult Engine::evaluate(const std::string& code, const std::string& name) {
  return enter_function(kChunk, name.c_str(), {}, "RunScript", &code);
}

bool Engine::has_instance(BaseID id) {
  Probe p{this, id, nullptr, false};
  return run_probe(L_, probe_instance, &p);
}

bool Engine::class_registered(const std::string& name) {
  Probe p{this, {}, &name, false};
  return run_probe(L_, probe_class, &p);
}

void Engine::trace_event(const char* event, std::vector<Value> args) {
  // open() is called before the active check, as in enter_function, so both take their sequence
  // numbers the same way whether or not a line is written.
  std::uint64_t seq = trace_.open();
  if (!trace_.active()) return;
  std::string line;
  trace_head(line, seq, now_, depth_);
  line += "\"event\":";
  json_string(line, event);
  line += ",\"args\":";
  json_value(line, Value::of_table(std::make_shared<TableData>(TableData{std::move(args), {}})), 0);
  line += '}';
  trace_.close(seq, std::move(line));
}

// ---- objects ----

Object* Engine::find_object(BaseID id) {
  auto it = objects_.find(id.id1);
  if (it == objects_.end() || it->second.id.id2 != id.id2) return nullptr;
  return &it->second;
}

bool Engine::reissued(BaseID id) const {
  auto it = objects_.find(id.id1);
  // If the slot now holds (7, 3), then (7, 1) and (7, 2) were reissued, while (7, 3) is current
  // and (7, 0) or (7, 4) was never given out.
  return it != objects_.end() && id.id2 >= 1 && id.id2 < it->second.id.id2;
}

Object* Engine::live_object(BaseID id) {
  Object* o = find_object(id);
  return o && o->alive ? o : nullptr;
}

const Object* Engine::object(BaseID id) const {
  auto it = objects_.find(id.id1);
  if (it == objects_.end() || it->second.id.id2 != id.id2) return nullptr;
  return &it->second;
}

// The returned reference stays valid while other objects are created, since std::map does not move
// its elements. Under reuse_ids a pointer kept to a dead object would, however, show the new
// object once its slot is issued again.
Object& Engine::create_object(ObjectKind kind, std::int64_t foid, const std::string& name) {
  BaseID id{next_id1_, 1};
  if (options_.reuse_ids && !free_id1_.empty()) {
    // The lowest dead slot, with the next second number: the framework's
    // registry sees a new instance under a first number it knew.
    id.id1 = *free_id1_.begin();
    free_id1_.erase(free_id1_.begin());
    // The old second number has to be read before the next line wipes the slot: after (4, 1) died,
    // the new object becomes (4, 2).
    id.id2 = objects_[id.id1].id.id2 + 1;
    objects_[id.id1] = Object{};
  } else {
    ++next_id1_;
  }
  Object& o = objects_[id.id1];
  o.id = id;
  o.kind = kind;
  o.foid = foid;
  if (!name.empty()) set_name(o, name);
  return o;
}

// Keeps names_ in step with the object's name, so names must change through here. The object's
// number goes to the end of the new name's list, and an empty name only takes it off the index,
// which is how delete_object uses it.
void Engine::set_name(Object& o, const std::string& name) {
  if (!o.name.empty()) {
    auto it = names_.find(o.name);
    if (it != names_.end()) {
      auto& ids = it->second;
      ids.erase(std::remove(ids.begin(), ids.end(), o.id.id1), ids.end());
      if (ids.empty()) names_.erase(it);
    }
  }
  o.name = name;
  if (!name.empty()) names_[name].push_back(o.id.id1);
}

// Several objects may share a name; walking the list backwards returns the live one that received
// it last.
std::optional<BaseID> Engine::find(const std::string& name) const {
  auto it = names_.find(name);
  if (it == names_.end()) return std::nullopt;
  for (auto id = it->second.rbegin(); id != it->second.rend(); ++id) {
    auto o = objects_.find(*id);
    if (o != objects_.end() && o->second.alive && o->second.name == name) return o->second.id;
  }
  return std::nullopt;
}

void Engine::answer(const std::string& glue, std::vector<Value> values) {
  // Answers queue up per function and are used in the order given, one per call, whereas a second
  // stub for the same function replaces the first.
  answers_[glue].push_back(std::move(values));
}

void Engine::stub(const std::string& glue, std::vector<Value> values) { stubs_[glue] = std::move(values); }

std::string Engine::summary() const {
  std::uint64_t calls = 0, unsupported = 0, dead = 0, refused = 0, errors = 0;
  std::vector<std::pair<std::uint64_t, std::string>> busiest;
  for (std::size_t i = 0; i < glue_.size(); ++i) {
    const GlueCount& c = glue_counts_[i];
    calls += c.calls;
    unsupported += c.unsupported;
    dead += c.dead;
    refused += c.sandbox;
    errors += c.error;
    if (c.calls) busiest.emplace_back(c.calls, glue_[i]->name);
  }
  std::sort(busiest.begin(), busiest.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::uint64_t entries = 0;
  // Copies the names into strings so that sorting goes by text and not by pointer address, which
  // keeps the report the same from run to run.
  std::vector<std::pair<std::string, std::uint64_t>> entry_list(entry_counts_.begin(), entry_counts_.end());
  std::sort(entry_list.begin(), entry_list.end());
  for (const auto& [name, n] : entry_list) entries += n;
  const char* ended = "";
  switch (end_) {
    case RunEnd::Idle:
      ended = "nothing pending";
      break;
    case RunEnd::Until:
      ended = "the --until time";
      break;
    case RunEnd::MaxTime:
      ended = "the time limit";
      break;
    case RunEnd::Livelock:
      ended = "a livelock";
      break;
    case RunEnd::Strict:
      ended = "a handler error (strict)";
      break;
    case RunEnd::StrictAssert:
      ended = "a failed assert (strict)";
      break;
    case RunEnd::StrictUnsupported:
      ended = "an unsupported glue call (strict)";
      break;
    case RunEnd::None:
      ended = "not run";
      break;
  }
  std::string s = "trace summary: t=" + std::to_string(now_) + " ms, ended by " + ended + "; " +
                  std::to_string(events_run_) + " events, " + std::to_string(entries) + " framework entries, " +
                  std::to_string(calls) + " glue calls (" + std::to_string(unsupported) + " unsupported, " +
                  std::to_string(dead) + " on deleted objects, " + std::to_string(refused) + " refused paths, " +
                  std::to_string(errors) + " failed), " + std::to_string(handler_errors_) + " handler errors\n";
  s += "  entries:";
  for (const auto& [name, n] : entry_list) s += " " + name + " " + std::to_string(n) + ",";
  // Removes the comma after the last item; the check keeps the heading's colon when the list is
  // empty.
  if (!entry_list.empty()) s.pop_back();
  s += "\n  glue:";
  for (const auto& [n, name] : busiest) s += " " + name + " " + std::to_string(n) + ",";
  if (!busiest.empty()) s.pop_back();
  s += '\n';
  return s;
}

}  // namespace zolk::sim
