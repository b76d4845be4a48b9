/*
 * Takes one test file from source text to printed results. run_test_file reads the source, enters
 * a sandbox and hands over to run_on_sim or run_on_recorder, which provide a Lua state;
 * run_in_state then sets up the API, runs the top level and calls the selected tests in turn. A
 * raised error passes through on_error, which adds position and traceback, and leaves
 * run_protected as text, where an empty string means success. finish joins that text with untaken
 * handler errors and recent log lines. FileContext carries the shared state, and setup_api must
 * register it before on_error can run.
 */
#include "host/test_runner/file_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/context.h"
#include "core/framework_module.h"
#include "host/sim/engine.h"
#include "host/test_runner/crash.h"
#include "host/test_runner/sim_driver.h"
#include "host/test_runner/test_api.h"
#include "lua/guard.h"

namespace zolk::test_runner {
namespace {

using Clock = std::chrono::steady_clock;

// Its address is the registry key; the value plays no part.
const char kContextKey = 0;  // registry: the file context, for the message handler

constexpr std::size_t kLogLinesShown = 20;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- output

void out(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  // Flushed at once, so a test's name is already out when a crash during that test ends the
  // process.
  std::fflush(stdout);
}

std::string indented(const std::string& text, const char* pad) {
  std::string r;
  std::size_t start = 0;
  // The <= lets an empty text still give one padded line, and a text ending in a line break gives
  // a last line of padding alone.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    r += pad;
    r.append(text, start, end - start);
    r += '\n';
    start = end + 1;
  }
  return r;
}

void report_end(const TestResult& r) {
  switch (r.outcome) {
    case Outcome::Passed:
      out("ok\n");
      break;
    case Outcome::Skipped:
      out("skipped\n");
      break;
    case Outcome::Failed:
      out("FAILED\n" + indented(r.message, "    "));
      break;
  }
}

// ---- the log

// The framework's log lines reach the file as "[tag] text", then the engine's
// own sink (when there is one) as before.
struct SinkChain {
  LogSink sink;
  LogSink* next = nullptr;
  FileContext* ctx = nullptr;
};

// Runs as a callback of the framework's logging, so a failed allocation is swallowed here: the
// line is missing from ctx->log, but the next sink still gets it.
void chain_line(void* p, const char* tag, const char* text, std::size_t len) {
  auto* chain = static_cast<SinkChain*>(p);
  try {
    std::string line = "[";
    line += tag;
    line += "] ";
    line.append(text, len);
    chain->ctx->log.push_back(std::move(line));
  } catch (...) {
  }
  if (chain->next && chain->next->line) chain->next->line(chain->next->ctx, tag, text, len);
}

void install_chain(lua_State* L, SinkChain& chain, FileContext& ctx) {
  chain.ctx = &ctx;
  // Read before set_log_sink replaces it, or the engine's own sink would be lost from the chain.
  // The state then holds pointers into chain, which must stay in place for as long as the state
  // may log.
  chain.next = log_sink(L);
  chain.sink.line = chain_line;
  chain.sink.ctx = &chain;
  chain.sink.replace_output = true;
  set_log_sink(L, &chain.sink);
}

// The stand-in's own lines ("[SIM] ..."); a handler error among them is kept
// with the test file's line that was running.
void engine_line(FileContext& ctx, const std::string& line) {
  static const char kSim[] = "[SIM] ";
  static const char kError[] = "[SIM] error in ";
  if (line.compare(0, sizeof kSim - 1, kSim) != 0) return;  // the framework's, already kept
  try {
    ctx.log.push_back(line);
    // "[SIM] error in x" is kept as "error in x". The test file's line is looked up right here,
    // while the frames that led to the error can still be on the stack.
    if (line.compare(0, sizeof kError - 1, kError) == 0)
      ctx.errors.push_back(HandlerError{line.substr(sizeof kSim - 1), ctx.test_file_line()});
  } catch (...) {
  }
}

// ---- failures

FileContext& registered_context(lua_State* L) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kContextKey);
  auto* c = static_cast<FileContext*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return *c;
}

// Whether the frame is the test function (or the file's main chunk) that
// the traceback ends at. Reads the function "f" pushed, and pops it.
bool is_last_frame(lua_State* L, const FileContext& c, const lua_Debug& ar) {
  bool last;
  // A test is recognised by its function value, which holds whatever the function is called. At
  // the top level there is no such reference, so the main chunk with this file's chunk name is
  // taken. Both branches leave just the function that "f" pushed, for the pop below.
  if (c.current_test_fn != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.current_test_fn);
    last = lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
  } else {
    last = !std::strcmp(ar.what, "main") && ar.source && !std::strcmp(ar.source, c.chunkname.c_str());
  }
  lua_pop(L, 1);
  return last;
}

void push_frame(lua_State* L, const lua_Debug& ar) {
  if (*ar.what == 'C')
    lua_pushliteral(L, "\n\t[C]: in ");
  else
    lua_pushfstring(L, "\n\t%s:%d: in ", ar.short_src, ar.currentline);
  if (ar.namewhat && *ar.namewhat)
    lua_pushfstring(L, "%s '%s'", ar.namewhat, ar.name ? ar.name : "?");
  else if (!std::strcmp(ar.what, "main"))
    lua_pushliteral(L, "main chunk");
  else if (*ar.what == 'C')
    lua_pushliteral(L, "?");
  else
    lua_pushfstring(L, "function <%s:%d>", ar.short_src, ar.linedefined);
  // Joins three strings although two were pushed here: the third is the one the caller left on
  // top, normally the traceback so far. The stack therefore does not grow with each frame, but
  // there must be a string below when this is called.
  lua_concat(L, 3);
}

// "\nstack traceback:" and the frames from where the error was raised up to
// the test function (or the file's main chunk); the middle of a deep stack
// is left out.
void push_traceback(lua_State* L, const FileContext& c) {
  constexpr int kHead = 10, kTail = 5;
  luaL_checkstack(L, kHead + kTail + 8, nullptr);
  lua_Debug ar;
  // The test function is at the bottom of the stack, or a few levels above.
  int depth = stack_depth(L), levels = depth;
  // Walks inwards from the outermost level over at most 8 levels. If the end frame is not among
  // them, levels stays at depth and the traceback runs to the bottom of the stack.
  for (int level = depth; level >= 1 && level > depth - 8; --level) {
    if (lua_getstack(L, level, &ar) && lua_getinfo(L, "Sf", &ar) && is_last_frame(L, c, ar)) {
      levels = level;
      break;
    }
  }
  int base = lua_gettop(L);
  lua_pushliteral(L, "\nstack traceback:");
  // Level 0 is the running message handler itself, so the frames of interest begin at 1.
  for (int level = 1; level <= levels; ++level) {
    // With 40 levels, 1 to 10 are printed, then "(25 levels)" stands for 11 to 35; level becomes
    // 35 and the loop's increment goes on with 36 to 40. Up to 15 levels are printed in full.
    if (levels > kHead + kTail && level == kHead + 1) {
      lua_pushfstring(L, "\n\t...\t(%d levels)", levels - kHead - kTail);
      level = levels - kTail;
      continue;
    }
    if (!lua_getstack(L, level, &ar) || !lua_getinfo(L, "Sln", &ar)) break;
    push_frame(L, ar);
  }
  lua_concat(L, lua_gettop(L) - base);
}

// The message handler of tests and of the top level: the error's text at the
// test file's line that was running, with a traceback unless it is a failed
// expectation (which names its line already).
int on_error(lua_State* L) {
  // The Lua calls in this function may raise, for instance when memory runs out, so it keeps no
  // C++ object with a destructor.
  FileContext& c = registered_context(L);
  int err = 1;
  bool expectation = is_expectation_failure(L, err);
  push_error_text(L, err);
  int msg = lua_gettop(L);
  lua_Debug ar;
  if (find_frame_of(L, c.chunkname.c_str(), &ar) >= 0) {
    std::size_t len = 0;
    const char* text = lua_tolstring(L, msg, &len);
    // A message that starts at that line (in Lua's short form of the path)
    // gets the path as the runner shows it.
    const char* own = lua_pushfstring(L, "%s:%d:", ar.short_src, ar.currentline);
    std::size_t own_len = std::strlen(own);
    bool starts = len >= own_len && !std::memcmp(text, own, own_len);
    lua_pushfstring(L, "%s:%d:", c.display.c_str(), ar.currentline);
    if (starts) {
      lua_pushstring(L, text + own_len);
    } else {
      lua_pushliteral(L, " ");
      lua_pushvalue(L, msg);
    }
    lua_concat(L, starts ? 2 : 3);
    // text and own point into strings on the stack, so the message is replaced after their last
    // use. Dropping the helpers then leaves the message on top, where the concatenation with the
    // traceback expects it.
    lua_replace(L, msg);
    lua_settop(L, msg);
  }
  if (!expectation) {
    push_traceback(L, c);
    lua_concat(L, 2);
  }
  return 1;
}

// ---- protected steps inside the state

struct Setup {
  FileContext* ctx;
  const TestFile* file;
};

int os_exit_refused(lua_State* L) {
  return luaL_error(L, "os.exit would end the whole test run; a test ends by returning or by failing");
}

int setup_api(lua_State* L) {
  auto* s = static_cast<Setup*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_pushlightuserdata(L, s->ctx);
  // Stored first, because on_error fetches the context through this key without checking for its
  // absence.
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kContextKey);
  install_test_api(L, s->ctx);
  if (s->ctx->kind == EngineKind::Sim)
    install_sim_driver(L, s->ctx);
  else
    install_sim_placeholder(L);
  // require finds modules beside the test file, then in the sandbox root
  // (the working folder while the file runs).
  if (lua_getglobal(L, "package") == LUA_TTABLE) {
    lua_getfield(L, 1, "path");
    const char* old = lua_tostring(L, -1);
    const char* dir = s->file->folder.c_str();
    // The old path string stays at index 2 while the new one is built, which keeps old valid. Lua
    // tries the templates from left to right, so a module beside the test file wins over one of
    // the same name in the sandbox.
    lua_pushfstring(L, "%s/?.lua;%s/?/init.lua;./?.lua;./?/init.lua;%s", dir, dir, old ? old : "");
    lua_setfield(L, 1, "path");
  }
  // Emptied so that the next global lands at index 1, which the lua_setfield call below relies on.
  lua_settop(L, 0);
  if (lua_getglobal(L, "os") == LUA_TTABLE) {
    lua_pushcfunction(L, lua::guarded<os_exit_refused>);
    lua_setfield(L, 1, "exit");
  }
  lua_settop(L, 0);
  lua_pushboolean(L, 1);
  lua_setglobal(L, "MODE_DEBUG");
  return 0;
}

int start_recorder_state(lua_State* L) {
  auto* ctx = static_cast<FileContext*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  luaL_openlibs(L);
  // The libraries must be open by now, since the chunk below calls require. A failure is raised
  // again and becomes text in protected_call.
  if (!start_framework(L)) lua_error(L);
  static const char kChunk[] =
      "local rec = require('zolk.recorder').new()\n"
      "rec:engine()\n"
      "rec:install()\n"
      "return rec\n";
  if (luaL_loadbufferx(L, kChunk, sizeof kChunk - 1, "=recorder", "t") != LUA_OK) lua_error(L);
  lua_call(L, 0, 1);
  // lua_setglobal and luaL_ref pop one value apiece, hence the copy. The registry reference keeps
  // the recorder reachable for the runner even if a test assigns something else to rec.
  lua_pushvalue(L, -1);
  lua_setglobal(L, "rec");
  ctx->recorder_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

int collect_errors(lua_State* L) {
  static_cast<FileContext*>(lua_touserdata(L, 1))->collect_recorder_errors();
  return 0;
}

// Runs fn(L, arg) under protection; "" or the error message.
std::string protected_call(lua_State* L, lua_CFunction fn, void* arg) {
  int base = lua_gettop(L);
  if (!lua_checkstack(L, 4)) return "the Lua stack is full";
  // A C function without upvalues and a light userdata need no allocation, so these pushes cannot
  // raise outside the protected call once the stack has room.
  lua_pushcfunction(L, fn);
  lua_pushlightuserdata(L, arg);
  std::string error;  // nothing raises past the protected call
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    std::size_t len = 0;
    const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : nullptr;
    error = msg ? std::string(msg, len) : "(an error that is no text)";
    // An empty result means success, so an empty error message needs a text of its own.
    if (error.empty()) error = "(an empty error message)";
  }
  lua_settop(L, base);
  return error;
}

// ---- running

// Runs the function on top of the stack (popped) with the message handler;
// "" or the failure's report.
std::string run_protected(lua_State* L, int handler) {
  std::string report;
  // On failure the message stays on the stack after it is copied; the caller's lua_settop(L, base)
  // removes it together with the handler.
  if (lua_pcall(L, 0, 0, handler) != LUA_OK) {
    std::size_t len = 0;
    const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : nullptr;
    report = msg && len ? std::string(msg, len) : "(an error without a message)";
  }
  return report;
}

// The handler errors nobody took since the last look, as a report.
std::string untaken_errors(FileContext& c, int fallback_line) {
  if (c.kind == EngineKind::Record) protected_call(c.L, lua::guarded<collect_errors>, &c);
  if (c.errors_taken >= c.errors.size()) return "";
  const HandlerError& first = c.errors[c.errors_taken];
  int line = first.line > 0 ? first.line : fallback_line;
  std::string r = c.display + (line > 0 ? ":" + std::to_string(line) : "") + ": a handler raised an error";
  std::size_t more = c.errors.size() - c.errors_taken - 1;
  if (more) r += " (and " + std::to_string(more) + " more)";
  r += " (take expected ones with test.errors()):\n" + first.text;
  // Moves past the whole batch, including those just counted as "more", so that no error is
  // reported twice.
  c.errors_taken = c.errors.size();
  return r;
}

std::string log_excerpt(const FileContext& c) {
  // With 75 lines and the mark at 40, 35 belong to this test: the header says the last 20 of 35,
  // and from moves to 55. A mark at or past the end gives no excerpt.
  std::size_t from = c.log_mark < c.log.size() ? c.log_mark : c.log.size();
  if (from == c.log.size()) return "";
  std::string r = "log:";
  std::size_t n = c.log.size() - from;
  if (n > kLogLinesShown) {
    r += " (the last " + std::to_string(kLogLinesShown) + " of " + std::to_string(n) + " lines)";
    from = c.log.size() - kLogLinesShown;
  }
  // First lines only: a handler error's traceback is in the report above.
  for (std::size_t i = from; i < c.log.size(); ++i) {
    const std::string& line = c.log[i];
    std::size_t end = line.find('\n');
    r += "\n  " + line.substr(0, end);
    if (end != std::string::npos) r += " (...)";
  }
  return r;
}

void finish(FileContext& c, TestResult& r, std::string failure, int line) {
  // Asked for even when the function returned normally, so an untaken handler error alone fails
  // the test. With neither kind of failure r is left as it came.
  std::string errors = untaken_errors(c, line);
  if (!errors.empty()) failure += (failure.empty() ? "" : "\n") + errors;
  if (failure.empty()) return;
  r.outcome = Outcome::Failed;
  std::string log = log_excerpt(c);
  r.message = log.empty() ? failure : failure + "\n" + log;
}

bool selected(const RunOptions& o, const TestFile& f, const std::string& name) {
  if (o.filters.empty()) return true;
  // One match is enough, as a plain substring of the test's name or of the file's path; a filter
  // that matches the path selects the whole file.
  for (const std::string& p : o.filters)
    if (name.find(p) != std::string::npos || f.display.find(p) != std::string::npos) return true;
  return false;
}

// Records the failure as a single test named kTopLevel. Callers in run_in_state return right after
// it, so none of the declared tests run.
void top_level_failure(FileResult& result, std::string message, double seconds) {
  TestResult r;
  r.name = kTopLevel;
  r.outcome = Outcome::Failed;
  r.message = std::move(message);
  r.seconds = seconds;
  out(std::string("  ") + kTopLevel + " ... ");
  report_end(r);
  result.tests.push_back(std::move(r));
}

// Everything after the state exists: the API, the top level, the tests.
void run_in_state(const RunOptions& opt, const TestFile& file, std::string source, FileContext& c,
                  FileResult& result) {
  lua_State* L = c.L;
  Clock::time_point start = Clock::now();
  Setup setup{&c, &file};
  std::string error = protected_call(L, lua::guarded<setup_api>, &setup);
  if (!error.empty()) return top_level_failure(result, "cannot set up the test API: " + error, since(start));

  // A first line starting with '#' is skipped, as stock lua does (its line
  // break stays, so line numbers hold).
  if (!source.empty() && source[0] == '#') source.erase(0, std::min(source.find('\n'), source.size()));
  int base = lua_gettop(L);
  // The pushes from here on happen outside a protected call, where a raise would reach Lua's panic
  // function, so room is made beforehand.
  if (!lua_checkstack(L, 8)) return top_level_failure(result, "the Lua stack is full", since(start));
  lua_pushcfunction(L, lua::guarded<on_error>);
  int handler = lua_gettop(L);
  set_crash_label(file.display.c_str(), nullptr);
  // Mode "t" accepts source text and refuses precompiled chunks.
  if (luaL_loadbufferx(L, source.data(), source.size(), c.chunkname.c_str(), "t") != LUA_OK) {
    std::size_t len = 0;
    const char* msg = lua_tolstring(L, -1, &len);
    // Copied before lua_settop removes the message from the stack and with it the guarantee that
    // msg stays valid.
    std::string text = msg ? std::string(msg, len) : "cannot load the file";
    lua_settop(L, base);
    clear_crash_label();
    return top_level_failure(result, text, since(start));
  }
  std::string failure = run_protected(L, handler);
  lua_settop(L, base);
  {
    // The top level is judged like a test but printed just when it failed; a handler error nobody
    // took during loading therefore also keeps the tests from running.
    TestResult top;
    finish(c, top, failure, 0);
    if (top.outcome == Outcome::Failed) {
      clear_crash_label();
      return top_level_failure(result, top.message, since(start));
    }
  }

  std::size_t ran = 0;
  for (const TestCase& t : c.tests) {
    if (!selected(opt, file, t.name)) continue;
    // Counted before the skip check, so a file whose selected tests are all skipped is not
    // reported as having none.
    ++ran;
    TestResult r;
    r.name = t.name;
    r.line = t.line;
    out("  " + t.name + " ... ");
    if (t.skip) {
      r.outcome = Outcome::Skipped;
      report_end(r);
      result.tests.push_back(std::move(r));
      continue;
    }
    Clock::time_point test_start = Clock::now();
    set_crash_label(file.display.c_str(), t.name.c_str());
    // The loop holds a reference into c.tests, which a test declared meanwhile could invalidate by
    // making the vector grow.
    c.running_test = true;
    // Must be set before the call: on_error runs inside it and compares frames with this function
    // to end the traceback.
    c.current_test_fn = t.fn_ref;
    // The two marks set this test apart: its log excerpt starts here, and errors recorded earlier
    // are not charged to it.
    c.log_mark = c.log.size();
    c.errors_taken = c.errors.size();
    // Pushed anew for each test, since lua_settop(L, base) removed the previous handler along with
    // any message.
    lua_pushcfunction(L, lua::guarded<on_error>);
    handler = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, t.fn_ref);
    failure = run_protected(L, handler);
    lua_settop(L, base);
    c.running_test = false;
    finish(c, r, failure, t.line);
    c.current_test_fn = LUA_NOREF;
    r.seconds = since(test_start);
    report_end(r);
    result.tests.push_back(std::move(r));
  }
  clear_crash_label();
  if (ran == 0) out(c.tests.empty() ? "  (no tests)\n" : "  (no test selected)\n");
}

void run_on_sim(const RunOptions& opt, const TestFile& file, std::string source, const std::string& sandbox,
                FileContext& c, FileResult& result) {
  SinkChain chain;  // outlives the engine: closing its state may still log
  sim::Options o;
  o.root = sandbox;
  o.seed = opt.seed;
  o.keep_trace = true;
  // Captures c by reference, which holds because the context belongs to run_test_file and outlives
  // the engine.
  o.on_log = [&c](const std::string& line) { engine_line(c, line); };
  sim::Engine engine(std::move(o));
  if (!engine.ok()) return top_level_failure(result, "cannot start the stand-in engine: " + engine.error(), 0);
  c.L = engine.state();
  c.engine = &engine;
  // Installed once the engine has started, so that a sink it set on the state becomes chain.next
  // and goes on receiving lines.
  install_chain(c.L, chain, c);
  run_in_state(opt, file, std::move(source), c, result);
  c.engine = nullptr;
}

void run_on_recorder(const RunOptions& opt, const TestFile& file, std::string source, FileContext& c,
                     FileResult& result) {
  SinkChain chain;
  lua_State* L = luaL_newstate();
  if (!L) return top_level_failure(result, "cannot create a Lua state", 0);
  c.L = L;
  install_chain(L, chain, c);
  std::string error = protected_call(L, lua::guarded<start_recorder_state>, &c);
  if (error.empty())
    run_in_state(opt, file, std::move(source), c, result);
  else
    top_level_failure(result, "cannot start the framework with the recording glue: " + error, 0);
  // Closing runs pending finalizers, which may still log, so it comes while chain is alive; the
  // pointer in the context is cleared afterwards.
  lua_close(L);
  c.L = nullptr;
}

bool read_source(const std::string& path, std::string* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream s;
  // An empty file inserts nothing and sets failbit on s, but str() still gives an empty string,
  // which loads as an empty chunk.
  s << in.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

FileResult run_test_file(const RunOptions& options, const TestFile& file, int home) {
  FileResult result;
  result.display = file.display;
  Clock::time_point start = Clock::now();
  out(file.display + "\n");
  std::string source, sandbox, error;
  // The || stops at the first failure, so no sandbox is made for a file that cannot be read.
  if (!read_source(file.absolute, &source, &error) || !make_sandbox(options.root, file.fixture, &sandbox, &error)) {
    top_level_failure(result, error, since(start));
    result.seconds = since(start);
    return result;
  }
  if (chdir(sandbox.c_str()) != 0) {
    top_level_failure(result, "cannot enter the sandbox " + sandbox, since(start));
  } else {
    FileContext ctx;
    ctx.kind = options.engine;
    ctx.display = file.display;
    // The leading "@" tells Lua that the rest is a file name, so "@t.lua" appears as "t.lua" in
    // messages; find_frame_of compares the full form.
    ctx.chunkname = "@" + file.display;
    if (options.engine == EngineKind::Sim)
      run_on_sim(options, file, std::move(source), sandbox, ctx, result);
    else
      run_on_recorder(options, file, std::move(source), ctx, result);
  }
  // The context's block has ended and its state is closed, along with files that scripts left
  // open. Leaving the sandbox comes before removing it, so that the process does not stand in a
  // deleted folder.
  if (fchdir(home) != 0) std::perror("zolk test: cannot return to the working folder");
  remove_sandbox(sandbox);
  result.seconds = since(start);
  return result;
}

}  // namespace zolk::test_runner
