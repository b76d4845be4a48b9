// zolk.sim: the stand-in's own module, for scripts that drive or inspect a
// run (tests, tools, the shipped example's scripted user):
//   sim.now()                      the virtual time in ms
//   sim.find(name)                 {id1, id2} of the named live object, or nil
//   sim.object(target)             a snapshot: name, kind, foid, alive, text,
//                                  flags, position, parent, graphic, children, items
//   sim.click(target [, delay])    MSG_LBUTTON_DOWN then _UP at the target's centre
//   sim.send(target, msg, data [, delay]), sim.key(vk, down), sim.type(target, text)
//   sim.answer(glue, ...)          the next answer of a dialog
//   sim.stub(glue, ...)            fixed results for a glue function (traced "stubbed")
//   sim.advance(ms), sim.run_until(t)  run the loop; refused while it runs or
//                                  while a script loads (false)
//   sim.trace{glue=, call=, method=, event=}  the trace lines that match
// A target is a base-ID list {id1, id2}, an instance or view with _baseID, or
// two numbers. The functions never raise; bad arguments give nothing.
#include <cmath>

#include "host/sim/engine.h"
#include "host/sim/glue.h"
#include "lua/guard.h"

namespace zolk::sim {
namespace {

std::optional<BaseID> id_of(const Value& v) {
  BaseID id;
  if (v.at(1) && v.at(2) && v.at(1)->whole(&id.id1) && v.at(2)->whole(&id.id2)) return id;
  if (const Value* b = v.field("_baseID")) return id_of(*b);
  if (const Value* d = v.field("_originalData")) return id_of(*d);
  return std::nullopt;
}

// The target at argument i and the index of the argument after it.
std::optional<BaseID> target(Call& c, int i, int* next) {
  if (c.arg(i).is_table()) {
    *next = i + 1;
    return id_of(c.arg(i));
  }
  *next = i + 2;
  return c.id(i);
}

Value id_list(BaseID id) {
  auto t = std::make_shared<TableData>();
  t->list = {Value::of_int(id.id1), Value::of_int(id.id2)};
  return Value::of_table(std::move(t));
}

Value id_lists(const std::vector<BaseID>& ids) {
  auto t = std::make_shared<TableData>();
  for (BaseID id : ids) t->list.push_back(id_list(id));
  return Value::of_table(std::move(t));
}

std::int64_t delay_at(Call& c, int i) {
  double d = 0;
  return c.number(i, &d) && d > 0 && std::isfinite(d) ? static_cast<std::int64_t>(std::min(d, 9e15)) : 0;
}

void now(Engine& e, Call& c) { c.give_int(e.now()); }

void find(Engine& e, Call& c) {
  const std::string* name = c.text(1);
  if (!name) return;
  if (auto id = e.find(*name)) c.give(id_list(*id));
}

void object(Engine& e, Call& c) {
  int next = 0;
  std::optional<BaseID> id = target(c, 1, &next);
  const Object* o = id ? e.object(*id) : nullptr;
  if (!o) return;
  auto t = std::make_shared<TableData>();
  auto set = [&](const char* key, Value v) { t->keyed.emplace_back(Value::of_text(key), std::move(v)); };
  set("id", id_list(o->id));
  set("name", Value::of_text(o->name));
  set("kind", Value::of_text(o->kind == ObjectKind::Logic     ? "logic"
                             : o->kind == ObjectKind::Graphic ? "graphic"
                                                              : "database"));
  set("foid", Value::of_int(o->foid));
  set("alive", Value::of_bool(o->alive));
  set("text", Value::of_text(o->gui.text));
  set("enabled", Value::of_bool(o->gui.enabled));
  set("flags", Value::of_int(o->flags));
  auto position = std::make_shared<TableData>();
  for (double p : o->transform.position) position->list.push_back(Value::of_real(p));
  set("position", Value::of_table(std::move(position)));
  if (!o->logic_parent.none()) set("parent", id_list(o->logic_parent));
  if (!o->graphic_parent.none()) set("parent", id_list(o->graphic_parent));
  if (!o->graphic.none()) set("graphic", id_list(o->graphic));
  if (!o->owner.none()) set("owner", id_list(o->owner));
  std::vector<BaseID> children = o->logic_children;
  children.insert(children.end(), o->graphic_children.begin(), o->graphic_children.end());
  set("children", id_lists(children));
  std::vector<BaseID> items;
  for (const ListItem& i : o->gui.items) items.push_back(i.id);
  set("items", id_lists(items));
  auto records = std::make_shared<TableData>();
  for (const auto& [name, rec] : o->records) records->keyed.emplace_back(Value::of_text(name), rec);
  set("records", Value::of_table(std::move(records)));
  c.give(Value::of_table(std::move(t)));
}

void click(Engine& e, Call& c) {
  int next = 0;
  if (auto id = target(c, 1, &next)) e.click(*id, delay_at(c, next));
}

void send(Engine& e, Call& c) {
  int next = 0;
  std::optional<BaseID> id = target(c, 1, &next);
  const Value& msg = c.arg(next);
  if (!id || !(msg.is_number() || msg.is_text())) return;
  MsgKey key = msg.is_text() ? MsgKey::of(msg.text) : MsgKey::of(msg.number());
  e.send(*id, std::move(key), text_form(c.arg(next + 1)).value_or(""), delay_at(c, next + 2));
}

void key(Engine& e, Call& c) {
  std::int64_t vk = 0;
  if (c.whole(1, &vk)) e.key(static_cast<int>(vk), c.truthy(2));
}

void type(Engine& e, Call& c) {
  int next = 0;
  std::optional<BaseID> id = target(c, 1, &next);
  std::optional<std::string> text = text_form(c.arg(next));
  if (id && text) e.type(*id, *text);
}

void answer(Engine& e, Call& c) {
  const std::string* glue = c.text(1);
  if (glue) e.answer(*glue, std::vector<Value>(c.args.begin() + 1, c.args.end()));
}

void stub(Engine& e, Call& c) {
  const std::string* glue = c.text(1);
  if (glue) e.stub(*glue, std::vector<Value>(c.args.begin() + 1, c.args.end()));
}

void advance(Engine& e, Call& c) {
  double ms = 0;
  if (!c.number(1, &ms) || !(ms >= 0) || !e.can_drive()) return c.give_bool(false);
  e.advance(static_cast<std::int64_t>(std::min(ms, 9e15)));
  c.give_bool(true);
}

void run_until(Engine& e, Call& c) {
  double t = 0;
  if (!c.number(1, &t) || !std::isfinite(t) || !e.can_drive()) return c.give_bool(false);
  e.run_until(static_cast<std::int64_t>(std::min(t, 9e15)));
  c.give_bool(true);
}

void trace(Engine& e, Call& c) {
  std::vector<std::string> needles;
  const Value& f = c.arg(1);
  struct Key {
    const char* field;
    const char* before;
    const char* after;
  } keys[] = {{"glue", "\"glue\":\"", "\""}, {"call", "\"call\":\"", "\""},
              {"method", "\"args\":[\"", "\""}, {"event", "\"event\":\"", "\""}};
  for (const Key& k : keys)
    if (const Value* v = f.field(k.field); v && v->is_text()) needles.push_back(k.before + v->text + k.after);
  auto t = std::make_shared<TableData>();
  for (const std::string& line : e.trace()) {
    bool all = true;
    for (const std::string& n : needles) all = all && line.find(n) != std::string::npos;
    if (all) t->list.push_back(Value::of_text(line));
  }
  c.give(Value::of_table(std::move(t)));
}

const GlueFunction kFunctions[] = {
    {"now", now},         {"find", find},       {"object", object}, {"click", click},
    {"send", send},       {"key", key},         {"type", type},     {"answer", answer},
    {"stub", stub},       {"advance", advance}, {"run_until", run_until},
    {"trace", trace},
};

int call(lua_State* L) noexcept {
  auto* e = static_cast<Engine*>(lua_touserdata(L, lua_upvalueindex(1)));
  int index = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  if (index < 0 || static_cast<std::size_t>(index) >= std::size(kFunctions)) return 0;
  if (e->module_call(L, kFunctions[index]) <= 0) return 0;
  return e->push_staged(L);
}

int open_module(lua_State* L) {
  lua_createtable(L, 0, static_cast<int>(std::size(kFunctions)));
  for (std::size_t i = 0; i < std::size(kFunctions); ++i) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushinteger(L, static_cast<lua_Integer>(i));
    lua_pushcclosure(L, call, 2);
    lua_setfield(L, -2, kFunctions[i].name);
  }
  return 1;
}

}  // namespace

void open_sim_module(lua_State* L, Engine* e) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushlightuserdata(L, e);
  lua_pushcclosure(L, lua::guarded<open_module>, 1);
  lua_setfield(L, -2, "zolk.sim");
  lua_pop(L, 1);
}

int Engine::module_call(lua_State* L, const GlueFunction& fn) noexcept {
  staged_.clear();
  try {
    std::vector<Value> args = snapshot_top(L, lua_gettop(L));
    Call c{*this, fn, args, {}, Status::Ok, {}, nullptr};
    fn.handler(*this, c);
    staged_ = std::move(c.ret);
    return static_cast<int>(staged_.size());
  } catch (...) {
    staged_.clear();
    return 0;
  }
}

}  // namespace zolk::sim
