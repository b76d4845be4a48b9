// Script loading, as the "CScriptLoader" property set asks: the script is
// read from the sandbox and, between PushPath and PopPath, run once per path
// (running a class file again would write into a finished class). Its class
// is the text the chunk returns, else the one GetClassNameFromScriptPath names
// (the file stem where the framework lacks it); the engine then registers the
// instance with NewInstance and calls CallConstructor, all before SetProperty
// returns, so CreateObject finds its instance. With async_load the steps from
// PushPath on run in an event due now instead, as an engine that loads in the
// background does: CreateObject then reports that the object is made after
// its script loads, and the creation callback receives the instance.
#include "host/sim/engine.h"
#include "host/sim/glue.h"

namespace zolk::sim {
namespace {

std::string stem_of(const std::string& rel) {
  std::size_t slash = rel.rfind('/');
  std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// Reads the script: the root-relative path and its text, or false after
// logging why not.
static bool read_script(Engine& e, const Value& path, std::string* rel, std::string* code) {
  if (!path.is_text()) {
    e.sim_log("a script path is no text");
    return false;
  }
  std::string why;
  if (!Sandbox::normalize(path.text, rel, &why) || rel->empty()) {
    e.sim_log("the script path \"" + path.text + "\" is refused: it " + (why.empty() ? "names the root" : why));
    return false;
  }
  FileResult r = e.sandbox().read(*rel, code, static_cast<std::size_t>(e.options().max_file_bytes));
  if (r == FileResult::Refused) {
    e.sim_log("the script path \"" + path.text + "\" is refused: it leaves the sandbox");
    return false;
  }
  if (r != FileResult::Ok) {
    e.sim_log("cannot read the script " + *rel);
    return false;
  }
  return true;
}

bool Engine::load_only(const std::string& path, bool reload) {
  std::string rel, code;
  if (!read_script(*this, Value::of_text(path), &rel, &code)) return false;
  if (!reload && script_classes_.count(rel)) return true;
  if (running_.count(rel)) {
    sim_log("the script " + rel + " is still running; it is not run again inside itself");
    return false;
  }
  ++loading_;
  running_.insert(rel);
  enter_dynamic("PushPath", {Value::of_text(rel), Value::of_text(stem_of(rel))});
  std::string chunk = "@" + rel;
  EntryResult r = enter_function(kRunChunk, chunk.c_str(), {}, "RunScript", &code);
  running_.erase(rel);
  if (r.ok) {
    script_classes_[rel] = !r.ret.empty() && r.ret[0].is_text() ? r.ret[0].text : stem_of(rel);
  } else {
    on_handler_error("script " + rel, r.error);
  }
  enter_dynamic("PopPath", {});
  --loading_;
  return r.ok;
}

void Engine::load_script(Object& o, const Value& path, bool main) {
  BaseID id = o.id;
  std::string rel, code;
  if (!read_script(*this, path, &rel, &code)) return;
  if (options_.async_load && !main) {
    // The rest runs as an event due now: CreateObject finds no instance yet
    // and leaves the object to its creation callback.
    Event& e = new_event(now_);
    e.kind = EventKind::Load;
    e.target = id;
    e.method = std::move(rel);
    e.data = std::move(code);
    return;
  }
  run_load(id, rel, code, main);
}

void Engine::run_load(BaseID id, const std::string& rel, const std::string& code, bool main) {
  auto cached = script_classes_.find(rel);
  if (cached == script_classes_.end() && running_.count(rel)) {
    // The script makes an object of itself while it runs: its class is not
    // finished, and running it again would recurse.
    sim_log("the script " + rel + " is still running; its new object gets no instance");
    return;
  }
  ++loading_;
  enter_dynamic("PushPath", {Value::of_text(rel), Value::of_text(stem_of(rel))});
  bool ran = true;
  if (cached == script_classes_.end()) {
    running_.insert(rel);
    std::string chunk = "@" + rel;
    EntryResult r = enter_function(kRunChunk, chunk.c_str(), {}, "RunScript", &code);
    running_.erase(rel);
    if (!r.ok) {
      on_handler_error("script " + rel, r.error);
      ran = false;
    } else {
      std::string cls;
      if (!r.ret.empty() && r.ret[0].is_text()) {
        cls = r.ret[0].text;
      } else {
        EntryResult n = enter("GetClassNameFromScriptPath", {Value::of_text(rel)});
        cls = n.ok && !n.ret.empty() && n.ret[0].is_text() ? n.ret[0].text : stem_of(rel);
      }
      cached = script_classes_.emplace(rel, cls).first;
    }
  }
  if (ran && live_object(id)) {
    const std::string cls = cached->second;
    bool known = class_registered(cls);
    // A main script that defines no class of its name is a plain chunk.
    if (known || !main) {
      if (!known)
        sim_log("warning: the class \"" + cls + "\" of " + rel + " is not registered; its instance has no class");
      EntryResult n = enter("NewInstance", {known ? Value::of_text(cls) : Value{}, Value::of_int(id.id1),
                                            Value::of_int(id.id2)});
      if (!n.ok && !n.missing) on_handler_error("NewInstance", n.error);
      if (n.ok && live_object(id)) {
        EntryResult c = enter("CallConstructor", {Value::of_int(id.id1), Value::of_int(id.id2)});
        if (!c.ok && !c.missing) on_handler_error("CallConstructor", c.error);
      }
    }
  }
  enter_dynamic("PopPath", {});
  --loading_;
}

bool Engine::load_main(const std::string& path) {
  std::size_t errors = handler_errors_;
  Object& app = create_object(ObjectKind::Logic, k_.foid_logic_node, "");
  app_ = app.id;
  load_script(app, Value::of_text(path), true);
  return handler_errors_ == errors && script_classes_.count([&] {
           std::string rel, why;
           Sandbox::normalize(path, &rel, &why);
           return rel;
         }());
}

namespace {

void load_script_glue(Engine& e, Call& c) {
  const std::string* path = c.text(1);
  if (!path) return c.fail(Status::Error, "scriptPath is no text");
  c.give_bool(e.load_only(*path, c.truthy(3)));
}

const GlueFunction kFunctions[] = {
    {"LoadScript", load_script_glue, Target::None, Failure::False},
};

}  // namespace

std::span<const GlueFunction> loader_glue() { return kFunctions; }

}  // namespace zolk::sim
