#include "host/test_runner/sim_driver.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "core/glue.h"
#include "host/sim/engine.h"
#include "host/sim/glue.h"
#include "host/sim/runner.h"
#include "host/test_runner/test_api.h"
#include "host/test_runner/trace_decode.h"
#include "host/test_runner/values.h"
#include "lua/guard.h"
#include "lua/text.h"

namespace zolk::test_runner {
namespace {

using sim::BaseID;
using sim::Value;

// The engine of the file; an error once it is gone (a finalizer that runs
// while the state closes may still call the driver).
sim::Engine& engine_of(lua_State* L) {
  // Read afresh on each call rather than kept, since the context's pointer can become null while
  // Lua still holds driver functions.
  sim::Engine* e = context_of(L).engine;
  if (!e) luaL_error(L, "sim: the engine of this file has stopped");
  return *e;
}

// ---- C++ halves: no Lua call that can raise runs in these

std::optional<BaseID> find_name(const sim::Engine& e, const char* s, std::size_t len) {
  return e.find(std::string(s, len));
}

bool is_live(const sim::Engine& e, BaseID id) {
  const sim::Object* o = e.object(id);
  return o && o->alive;
}

bool parse_time_text(const char* s, std::size_t len, std::int64_t* ms) {
  return host::parse_duration(std::string(s, len), ms);
}

bool is_glue_name(const char* s, std::size_t len) {
  for (const sim::GlueFunction* f : sim::all_glue())
    if (std::strlen(f->name) == len && !std::memcmp(f->name, s, len)) return true;
  return false;
}

std::vector<Value> values_from_stack(lua_State* L, int first, int last) {
  std::vector<Value> out;
  for (int i = first; i <= last; ++i) out.push_back(sim::snapshot(L, i));
  return out;
}

void set_stub(sim::Engine& e, const char* name, lua_State* L, int first, int last) {
  e.stub(name, values_from_stack(L, first, last));
}

void set_answer(sim::Engine& e, const char* glue, std::size_t len, lua_State* L, int first, int last) {
  e.answer(std::string(glue, len), values_from_stack(L, first, last));
}

// The verdict is returned rather than raised, so that check_script's strings are destroyed before
// sim_load calls luaL_error.
enum class ScriptCheck { Ok, Refused, Missing };

ScriptCheck check_script(sim::Engine& e, const char* path, std::size_t len) {
  std::string rel, why;
  if (!sim::Sandbox::normalize(std::string_view(path, len), &rel, &why) || rel.empty()) return ScriptCheck::Refused;
  return e.sandbox().is_file(rel) ? ScriptCheck::Ok : ScriptCheck::Missing;
}

void load_main(sim::Engine& e, const char* path, std::size_t len) { e.load_main(std::string(path, len)); }

// msg is the stack index of the message, already checked by sim_send to be a number or a text. The
// test goes by the Lua type, so the text "1024" makes a text key and the number 1024 a numeric
// one.
void send(sim::Engine& e, BaseID id, lua_State* L, int msg, const char* data, std::size_t len, std::int64_t delay) {
  sim::MsgKey key = lua_type(L, msg) == LUA_TSTRING ? sim::MsgKey::of(std::string(lua_tostring(L, msg)))
                                                     : sim::MsgKey::of(lua_tonumber(L, msg));
  e.send(id, std::move(key), std::string(data, len), delay);
}

void type_text(sim::Engine& e, BaseID id, const char* text, std::size_t len) { e.type(id, std::string(text, len)); }

Value id_list(BaseID id) {
  auto t = std::make_shared<sim::TableData>();
  t->list = {Value::of_int(id.id1), Value::of_int(id.id2)};
  return Value::of_table(std::move(t));
}

Value id_lists(const std::vector<BaseID>& ids) {
  auto t = std::make_shared<sim::TableData>();
  for (BaseID id : ids) t->list.push_back(id_list(id));
  return Value::of_table(std::move(t));
}

// Whole numbers become integers, so a position of 2.0 reaches Lua as 2 and prints without ".0";
// 2.5 stays a real.
Value vector3(const double (&v)[3]) {
  auto t = std::make_shared<sim::TableData>();
  for (double d : v) {
    std::int64_t i = 0;
    Value n = Value::of_real(d);
    t->list.push_back(n.whole(&i) ? Value::of_int(i) : n);
  }
  return Value::of_table(std::move(t));
}

const char* kind_name(sim::ObjectKind k) {
  switch (k) {
    case sim::ObjectKind::Logic:
      return "logic";
    case sim::ObjectKind::Graphic:
      return "graphic";
    case sim::ObjectKind::Database:
      return "database";
  }
  return "logic";
}

// Describes the object as a tree of Values without touching Lua, so that push_snapshot can hand
// over the whole tree in one protected call.
Value snapshot_of(const sim::Object& o) {
  auto t = std::make_shared<sim::TableData>();
  auto set = [&](const char* key, Value v) { t->keyed.emplace_back(Value::of_text(key), std::move(v)); };
  set("id", id_list(o.id));
  set("name", Value::of_text(o.name));
  set("kind", Value::of_text(kind_name(o.kind)));
  set("foid", Value::of_int(o.foid));
  set("alive", Value::of_bool(o.alive));
  set("text", Value::of_text(o.gui.text));
  set("enabled", Value::of_bool(o.gui.enabled));
  set("flags", Value::of_int(o.flags));
  auto transform = std::make_shared<sim::TableData>();
  transform->keyed.emplace_back(Value::of_text("position"), vector3(o.transform.position));
  transform->keyed.emplace_back(Value::of_text("rotation"), vector3(o.transform.rotation));
  transform->keyed.emplace_back(Value::of_text("scale"), vector3(o.transform.scale));
  set("transform", Value::of_table(std::move(transform)));
  set("position", vector3(o.transform.position));
  if (!o.logic_parent.none()) set("parent", id_list(o.logic_parent));
  if (!o.graphic_parent.none()) set("parent", id_list(o.graphic_parent));
  if (!o.owner.none()) set("owner", id_list(o.owner));
  if (!o.graphic.none()) set("graphic", id_list(o.graphic));
  std::vector<BaseID> children = o.logic_children;
  children.insert(children.end(), o.graphic_children.begin(), o.graphic_children.end());
  set("children", id_lists(children));
  std::vector<BaseID> items;
  for (const sim::ListItem& i : o.gui.items) items.push_back(i.id);
  set("items", id_lists(items));
  auto timers = std::make_shared<sim::TableData>();
  for (const auto& [name, number] : o.timers) timers->list.push_back(Value::of_text(name));
  set("timers", Value::of_table(std::move(timers)));
  auto records = std::make_shared<sim::TableData>();
  for (const auto& [name, rec] : o.records) records->keyed.emplace_back(Value::of_text(name), rec);
  set("records", Value::of_table(std::move(records)));
  return Value::of_table(std::move(t));
}

// Runs under lua_pcall from push_snapshot. The light userdata points at the caller's local Value,
// which lives until the pcall has returned, so clearing the stack first loses nothing.
int push_value_unprotected(lua_State* L) {
  const auto* v = static_cast<const Value*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  sim::push(L, *v);
  return 1;
}

// Pushes the snapshot of the object (nil when unknown); answers 1, or -1
// with the error object on top when pushing it failed.
int push_snapshot(lua_State* L, const sim::Engine& e, BaseID id) {
  const sim::Object* o = e.object(id);
  if (!o) {
    lua_pushnil(L);
    return 1;
  }
  Value snapshot = snapshot_of(*o);
  // Building the tables can run out of memory and raise. The pcall catches that here, so the local
  // snapshot is destroyed normally and sim_object raises the error once this function has
  // returned.
  lua_pushcfunction(L, lua::guarded<push_value_unprotected>);
  lua_pushlightuserdata(L, &snapshot);
  return lua_pcall(L, 1, 1, 0) == LUA_OK ? 1 : -1;
}

// ---- Lua halves

// Reads the target at argument i; answers the index after it, or 0 when the
// argument is no target. A name of no live object answers -1.
int read_target(lua_State* L, int i, BaseID* id) {
  // Goes by the exact type, so the text "12" is looked up as a name. With the numbers 5 and 7 at 1
  // and 2 the answer is 3; with the table {5, 7} at 1 it is 2.
  switch (lua_type(L, i)) {
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, i, &len);
      std::optional<BaseID> found = find_name(engine_of(L), s, len);
      if (!found) return -1;
      *id = *found;
      return i + 1;
    }
    case LUA_TNUMBER: {
      int ok1 = 0, ok2 = 0;
      id->id1 = lua_tointegerx(L, i, &ok1);
      id->id2 = lua_tointegerx(L, i + 1, &ok2);
      // lua_tointegerx also converts numeric text, hence the type test on the second number;
      // without it a following text such as "7" would be taken for id2.
      return ok1 && ok2 && lua_type(L, i + 1) == LUA_TNUMBER ? i + 2 : 0;
    }
    case LUA_TTABLE:
      break;
    default:
      return 0;
  }
  int top = lua_gettop(L);
  bool pushed = false;
  // Raw access, so no __index runs while the table is probed. A number at [1] marks a plain ID
  // pair; otherwise push_base_id is asked for the two numbers.
  if (lua_rawgeti(L, i, 1) == LUA_TNUMBER) {
    lua_rawgeti(L, i, 2);
    pushed = true;
  } else {
    lua_settop(L, top);
    pushed = push_base_id(L, i);
  }
  int ok1 = 0, ok2 = 0;
  if (pushed) {
    id->id1 = lua_tointegerx(L, -2, &ok1);
    id->id2 = lua_tointegerx(L, -1, &ok2);
  }
  lua_settop(L, top);
  return ok1 && ok2 ? i + 1 : 0;
}

// got is what read_target answered. It is below zero only for a text, so lua_tostring can read the
// name as it stands; other arguments are first turned into a printable form on top of the stack.
[[noreturn]] void raise_target(lua_State* L, const char* fn, int i, int got) {
  if (got < 0) {
    luaL_error(L, "sim.%s: no live object is named %s", fn, lua_tostring(L, i));
  } else {
    push_value_form(L, i);
    luaL_error(L, "sim.%s: argument %d is no target (a name, {id1, id2}, an instance or two numbers): %s", fn, i,
               lua_tostring(L, -1));
  }
  __builtin_unreachable();
}

// Checks the form of the target only: a pair of numbers passes whether or not an object has it.
// sim.click and sim.type therefore use live_target_arg, while sim.send uses this one and leaves
// such IDs to the engine.
BaseID target_arg(lua_State* L, const char* fn, int i, int* next) {
  BaseID id;
  int n = read_target(L, i, &id);
  if (n <= 0) raise_target(L, fn, i, n);
  *next = n;
  return id;
}

BaseID live_target_arg(lua_State* L, const char* fn, int i, int* next) {
  BaseID id = target_arg(L, fn, i, next);
  if (!is_live(engine_of(L), id))
    luaL_error(L, "sim.%s: no live object has the base ID %I %I", fn, static_cast<LUAI_UACINT>(id.id1),
               static_cast<LUAI_UACINT>(id.id2));
  return id;
}

// A time in ms: a number, or a text with a unit ("2.5s"); absent gives def.
std::int64_t time_arg(lua_State* L, const char* fn, int i, std::int64_t def) {
  if (lua_isnoneornil(L, i)) return def;
  std::int64_t ms = 0;
  if (lua_type(L, i) == LUA_TNUMBER) {
    lua_Number n = lua_tonumber(L, i);
    // 9e15 lies below 2^53, so the floored number is exact and fits the integer. 12.9 gives 12; a
    // negative number, infinity or NaN fails the test and falls through to the error.
    if (n >= 0 && n <= 9e15) return static_cast<std::int64_t>(std::floor(n));
  } else if (lua_type(L, i) == LUA_TSTRING) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);
    if (parse_time_text(s, len, &ms)) return ms;
  }
  push_value_form(L, i);
  luaL_error(L, "sim.%s: argument %d is no time (ms, or a text such as \"2.5s\"): %s", fn, i, lua_tostring(L, -1));
  return 0;
}

// Asked before the engine is run, so that a handler calling sim cannot start a run inside the run.
void check_drive(lua_State* L, const char* fn) {
  if (!engine_of(L).can_drive())
    luaL_error(L, "sim.%s: the engine cannot be driven from inside a handler or a script load", fn);
}

// A run that hits the event limit still returns normally, so the cause has to be read from end()
// afterwards and turned into an error here.
void check_end(lua_State* L, const char* fn) {
  const sim::Engine& e = engine_of(L);
  if (e.end() == sim::RunEnd::Livelock)
    luaL_error(L, "sim.%s: the run stopped at t=%I ms: more than %I events at one instant (a livelock)", fn,
               static_cast<LUAI_UACINT>(e.now()), static_cast<LUAI_UACINT>(e.options().max_events_per_instant));
}

void push_id(lua_State* L, BaseID id) {
  lua_createtable(L, 2, 0);
  lua_pushinteger(L, id.id1);
  lua_rawseti(L, -2, 1);
  lua_pushinteger(L, id.id2);
  lua_rawseti(L, -2, 2);
}

int sim_load(lua_State* L) {
  std::size_t len = 0;
  // Testing the type instead of using lua_isstring refuses numbers, which lua_tolstring would
  // convert to text in place.
  const char* path = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &len) : nullptr;
  if (!path) return luaL_error(L, "sim.load: give the script's path in the sandbox");
  check_drive(L, "load");
  switch (check_script(engine_of(L), path, len)) {
    case ScriptCheck::Refused:
      return luaL_error(L, "sim.load: the path %s is refused: it must be relative and stay inside the sandbox", path);
    case ScriptCheck::Missing:
      return luaL_error(L, "sim.load: no script %s in the sandbox", path);
    case ScriptCheck::Ok:
      break;
  }
  load_main(engine_of(L), path, len);
  push_id(L, engine_of(L).application());
  return 1;
}

int sim_advance(lua_State* L) {
  std::int64_t ms = time_arg(L, "advance", 1, 0);
  check_drive(L, "advance");
  engine_of(L).advance(ms);
  check_end(L, "advance");
  return 0;
}

int sim_run_until(lua_State* L) {
  // Without this test time_arg would turn a missing time into 0.
  if (lua_isnoneornil(L, 1)) return luaL_error(L, "sim.run_until: give the time to run to");
  std::int64_t t = time_arg(L, "run_until", 1, 0);
  check_drive(L, "run_until");
  engine_of(L).run_until(t);
  check_end(L, "run_until");
  return 0;
}

int sim_run(lua_State* L) {
  check_drive(L, "run");
  engine_of(L).run();
  check_end(L, "run");
  return 0;
}

int sim_now(lua_State* L) {
  lua_pushinteger(L, engine_of(L).now());
  return 1;
}

int sim_find(lua_State* L) {
  std::size_t len = 0;
  const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &len) : nullptr;
  if (!name) return luaL_error(L, "sim.find: give a name");
  std::optional<BaseID> id = find_name(engine_of(L), name, len);
  if (!id) return 0;
  push_id(L, *id);
  return 1;
}

int sim_object(lua_State* L) {
  BaseID id;
  int n = read_target(L, 1, &id);
  if (n < 0) return 0;  // a name of no live object
  if (n == 0) raise_target(L, "object", 1, 0);
  // A dead object the engine still knows gives a table with alive false; an ID it does not know
  // gives nil.
  if (push_snapshot(L, engine_of(L), id) < 0) lua_error(L);
  return 1;
}

int sim_click(lua_State* L) {
  int next = 0;
  BaseID id = live_target_arg(L, "click", 1, &next);
  // next depends on the form of the target: in sim.click("ok", 50) the delay is argument 2, in
  // sim.click(5, 7, 50) it is argument 3.
  std::int64_t delay = time_arg(L, "click", next, 0);
  engine_of(L).click(id, delay);
  return 0;
}

int sim_send(lua_State* L) {
  int next = 0;
  BaseID id = target_arg(L, "send", 1, &next);
  int msg = next;
  if (lua_type(L, msg) != LUA_TNUMBER && lua_type(L, msg) != LUA_TSTRING)
    return luaL_error(L, "sim.send: argument %d is no message (a number or a text)", msg);
  int data = msg + 1;
  std::size_t len = 0;
  const char* text = "";
  if (lua_type(L, data) == LUA_TNUMBER) {
    text = lua::push_raw_text(L, data, &len);  // the framework's number form
    // The text must leave the top of the stack: in sim.send("ok", 1024, 5) it is pushed at 4, just
    // where time_arg looks for the delay. Put in place of the number at 3, it also stays
    // referenced while text points into it.
    lua_replace(L, data);
  } else if (lua_type(L, data) == LUA_TSTRING) {
    text = lua_tolstring(L, data, &len);
  } else if (!lua_isnoneornil(L, data)) {
    return luaL_error(L, "sim.send: argument %d is no message data (a text)", data);
  }
  std::int64_t delay = time_arg(L, "send", data + 1, 0);
  send(engine_of(L), id, L, msg, text, len, delay);
  return 0;
}

int sim_key(lua_State* L) {
  int ok = 0;
  lua_Integer vk = lua_tointegerx(L, 1, &ok);
  if (!ok || lua_type(L, 1) != LUA_TNUMBER) return luaL_error(L, "sim.key: give the key's VK_ number");
  // A missing second argument would read as false, that is as key up, so a real boolean is
  // required.
  if (lua_type(L, 2) != LUA_TBOOLEAN)
    return luaL_error(L, "sim.key: say whether the key goes down (true) or up (false)");
  engine_of(L).key(static_cast<int>(vk), lua_toboolean(L, 2));
  return 0;
}

int sim_type(lua_State* L) {
  int next = 0;
  BaseID id = live_target_arg(L, "type", 1, &next);
  std::size_t len = 0;
  const char* text = lua_type(L, next) == LUA_TSTRING ? lua_tolstring(L, next, &len) : nullptr;
  if (!text) return luaL_error(L, "sim.type: argument %d is no text", next);
  type_text(engine_of(L), id, text, len);
  return 0;
}

int sim_answer(lua_State* L) {
  std::size_t len = 0;
  const char* glue = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &len) : nullptr;
  if (!glue) return luaL_error(L, "sim.answer: give the dialog's glue function name");
  set_answer(engine_of(L), glue, len, L, 2, lua_gettop(L));
  return 0;
}

// A glue function stubbed with a Lua function: upvalues 1 the context, 2 the
// name, 3 the stub, 4 the engine's own closure. The stub's results become the
// engine's fixed answer for this call, so the trace records it as stubbed.
int stub_call(lua_State* L) {
  // With two arguments the stub's results start at 3. Once the engine has them, the stack is cut
  // back to the arguments, the engine's own closure is slid under them at 1, and it is called with
  // the same two.
  int n = lua_gettop(L);
  luaL_checkstack(L, n + 4, nullptr);
  lua_pushvalue(L, lua_upvalueindex(3));
  for (int i = 1; i <= n; ++i) lua_pushvalue(L, i);
  lua_call(L, n, LUA_MULTRET);  // the stub's errors reach the caller
  set_stub(engine_of(L), lua_tostring(L, lua_upvalueindex(2)), L, n + 1, lua_gettop(L));
  lua_settop(L, n);
  lua_pushvalue(L, lua_upvalueindex(4));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

int sim_stub(lua_State* L) {
  std::size_t len = 0;
  const char* glue = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &len) : nullptr;
  if (!glue) return luaL_error(L, "sim.stub: give the glue function's name");
  if (!is_glue_name(glue, len)) return luaL_error(L, "sim.stub: the stand-in has no glue function %s", glue);
  int n = lua_gettop(L);
  if (lua_getglobal(L, "ZOLKGLUE") != LUA_TTABLE) return luaL_error(L, "sim.stub: ZOLKGLUE is no table");
  int table = lua_gettop(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, table);
  int current = lua_gettop(L);
  // The engine's own closure, under any stub function set before.
  if (lua_tocfunction(L, current) == lua::guarded<stub_call>) {
    lua_getupvalue(L, current, 4);
    lua_replace(L, current);
  }
  if (n == 2 && lua_isfunction(L, 2)) {
    // The key goes below the closure so that lua_rawset finds both; lua_pushcclosure consumes the
    // four values in between, in the order stub_call reads them.
    lua_pushvalue(L, 1);
    lua_pushlightuserdata(L, &context_of(L));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, current);
    lua_pushcclosure(L, lua::guarded<stub_call>, 4);
    lua_rawset(L, table);
    return 0;
  }
  // The engine's closure goes back into the table, or a stub function set earlier would keep
  // answering instead of the fixed values.
  lua_pushvalue(L, 1);
  lua_pushvalue(L, current);
  lua_rawset(L, table);
  set_stub(engine_of(L), glue, L, 2, n);
  return 0;
}

// The JSON text `"field":"value"` a matching line holds, or nullptr when the
// value needs escaping (the decoded entry is compared anyway).
const char* push_needle(lua_State* L, const char* field, const char* value, std::size_t len) {
  // Bytes under 32 include zero, at which the %s below would stop early.
  for (std::size_t i = 0; i < len; ++i)
    if (value[i] == '"' || value[i] == '\\' || static_cast<unsigned char>(value[i]) < 32) return nullptr;
  // The needle has to be spelled as the trace writes it, with no space after the colon, because a
  // line without it is dropped before it is decoded.
  if (!std::strcmp(field, "method")) return lua_pushfstring(L, "\"args\":[\"%s\"", value);
  return lua_pushfstring(L, "\"%s\":\"%s\"", field, value);
}

// The order fixes the stack slots in sim_trace: field k has its wanted value at 2 + k and its
// needle at 7 + k. Another field here needs kFieldCount raised and the 7 moved along.
constexpr const char* kTraceFields[] = {"glue", "call", "method", "event", "status"};
constexpr int kFieldCount = 5;

bool field_matches(lua_State* L, int entry, const char* field, int want) {
  // A method is compared with args[1], and only in entries whose call is CallHandler, as the first
  // argument of other calls means something else.
  if (!std::strcmp(field, "method")) {
    lua_getfield(L, entry, "call");
    bool handler = lua_type(L, -1) == LUA_TSTRING && !std::strcmp(lua_tostring(L, -1), "CallHandler");
    lua_pop(L, 1);
    if (!handler) return false;
    lua_getfield(L, entry, "args");
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pop(L, 1);
      return false;
    }
    lua_rawgeti(L, -1, 1);
    bool same = lua_rawequal(L, -1, want);
    lua_pop(L, 2);
    return same;
  }
  lua_getfield(L, entry, field);
  bool same = lua_rawequal(L, -1, want);
  lua_pop(L, 1);
  return same;
}

int sim_trace(lua_State* L) {
  FileContext& c = context_of(L);
  const sim::Engine& e = engine_of(L);
  // Pads or cuts to one argument, so that the fixed slots after it hold: 2 to 6, 7 to 11, and the
  // result table at 12.
  lua_settop(L, 1);
  if (!lua_isnil(L, 1) && !lua_istable(L, 1)) return luaL_error(L, "sim.trace: give a filter table or nothing");
  luaL_checkstack(L, 2 * kFieldCount + 8, nullptr);
  // 2..6: the wanted values (nil: any); 7..11: their needles (nil: none)
  for (const char* f : kTraceFields) {
    if (lua_istable(L, 1))
      lua_getfield(L, 1, f);
    else
      lua_pushnil(L);
    if (!lua_isnil(L, -1) && lua_type(L, -1) != LUA_TSTRING)
      return luaL_error(L, "sim.trace: the filter's %s is no text", f);
  }
  for (int k = 0; k < kFieldCount; ++k) {
    std::size_t len = 0;
    const char* v = lua_type(L, 2 + k) == LUA_TSTRING ? lua_tolstring(L, 2 + k, &len) : nullptr;
    if (!v || !push_needle(L, kTraceFields[k], v, len)) lua_pushnil(L);
  }
  lua_newtable(L);
  int out = lua_gettop(L);
  lua_Integer found = 0;
  // Entries added during the loop are not visited; the second test keeps the index in range should
  // the trace get shorter.
  std::size_t count = e.trace().size();
  for (std::size_t i = c.trace_mark; i < count && i < e.trace().size(); ++i) {
    const std::string& line = e.trace()[i];
    bool candidate = true;
    for (int k = 0; k < kFieldCount && candidate; ++k) {
      if (lua_isnil(L, 7 + k)) continue;
      std::size_t nlen = 0;
      const char* needle = lua_tolstring(L, 7 + k, &nlen);
      // A cheap search that only rules lines out. The text may also turn up elsewhere in a line,
      // so hits are decoded and compared field by field below.
      candidate = memmem(line.data(), line.size(), needle, nlen) != nullptr;
    }
    if (!candidate) continue;
    // The line is copied into the state before anything can run.
    lua_pushlstring(L, line.data(), line.size());
    std::size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    if (!push_json(L, text, len) || !lua_istable(L, -1)) {
      lua_settop(L, out);
      continue;
    }
    int entry = lua_gettop(L);
    bool match = true;
    for (int k = 0; k < kFieldCount && match; ++k)
      if (!lua_isnil(L, 2 + k)) match = field_matches(L, entry, kTraceFields[k], 2 + k);
    if (match) {
      // entry - 1 is the raw line pushed before decoding: with out at 12 it sits at 13 and the
      // entry at 14.
      lua_pushvalue(L, entry - 1);
      lua_setfield(L, entry, "line");
      lua_pushvalue(L, entry);
      lua_rawseti(L, out, ++found);
    }
    lua_settop(L, out);
  }
  return 1;
}

int sim_trace_clear(lua_State* L) {
  FileContext& c = context_of(L);
  // Nothing is deleted: the mark moves to the end of the trace, and sim_trace starts from it.
  c.trace_mark = engine_of(L).trace().size();
  return 0;
}

const luaL_Reg kDriver[] = {
    {"load", lua::guarded<sim_load>},
    {"advance", lua::guarded<sim_advance>},
    {"run_until", lua::guarded<sim_run_until>},
    {"run", lua::guarded<sim_run>},
    {"now", lua::guarded<sim_now>},
    {"find", lua::guarded<sim_find>},
    {"object", lua::guarded<sim_object>},
    {"click", lua::guarded<sim_click>},
    {"send", lua::guarded<sim_send>},
    {"key", lua::guarded<sim_key>},
    {"type", lua::guarded<sim_type>},
    {"answer", lua::guarded<sim_answer>},
    {"stub", lua::guarded<sim_stub>},
    {"trace", lua::guarded<sim_trace>},
    {"trace_clear", lua::guarded<sim_trace_clear>},
    {"log", lua::guarded<test_log>},
    {"errors", lua::guarded<test_errors>},
    {nullptr, nullptr},
};

// __index receives the table and the missing key, so the name is at 2. The table is empty, which
// makes sim.click fail when the field is read, before any call.
int placeholder_index(lua_State* L) {
  const char* name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
  return luaL_error(L, "sim.%s needs the stand-in engine: this file runs with --engine record (its glue is `rec`)",
                    name);
}

// Expects the module on top of the stack and leaves it there for the caller's lua_setglobal. The
// entry in the loaded table makes require("zolk.sim") give the same table as the global.
void set_module(lua_State* L, const char* name) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

void install_sim_driver(lua_State* L, FileContext* ctx) {
  luaL_checkstack(L, 6, nullptr);
  lua_createtable(L, 0, static_cast<int>(std::size(kDriver)));
  // Handed to the functions as an upvalue, and as a bare pointer: ctx must outlive the state,
  // including the finalizers that run while it closes.
  lua_pushlightuserdata(L, ctx);
  lua::set_closures(L, -2, kDriver, 1);
  set_module(L, "zolk.sim");
  lua_setglobal(L, "sim");
}

void install_sim_placeholder(lua_State* L) {
  luaL_checkstack(L, 6, nullptr);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, lua::guarded<placeholder_index>);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  set_module(L, "zolk.sim");
  lua_setglobal(L, "sim");
}

}  // namespace zolk::test_runner
