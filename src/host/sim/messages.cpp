// Messages: registrations (sender, message) -> receivers in the order they
// were made, and posting. A message posted at an object is delivered to the
// handlers registered with that object as sender; numeric and text IDs never
// match each other. Delivery happens in the event loop, never inside the
// posting call.
#include <algorithm>
#include <cmath>

#include "host/sim/engine.h"
#include "host/sim/glue.h"

namespace zolk::sim {
namespace {

// The message ID at argument i: a number for the numeric functions, a text
// for the string ones; false after failing the call.
bool message_key(Call& c, int i, bool text, MsgKey* out) {
  const Value& v = c.arg(i);
  if (text ? !v.is_text() : !v.is_number() || std::isnan(v.number())) {
    c.fail(Status::Error, text ? "the message ID is no text" : "the message ID is no number");
    return false;
  }
  *out = text ? MsgKey::of(v.text) : MsgKey::of(v.number());
  return true;
}

// The data text a handler receives: texts as given, numbers in their text
// form, nothing as the empty text.
bool data_text(Call& c, int i, std::string* out) {
  const Value& v = c.arg(i);
  if (v.is_nil()) {
    out->clear();
    return true;
  }
  std::optional<std::string> s = text_form(v);
  if (!s) {
    c.fail(Status::Error, "the message data is no text");
    return false;
  }
  *out = std::move(*s);
  return true;
}


void send(Engine& e, Call& c, bool text) {
  Object* target = live_arg(e, c, 3, "target");
  if (!target) return;
  MsgKey key;
  std::string data;
  if (!message_key(c, 5, text, &key) || !data_text(c, 6, &data)) return;
  double delay = 0;
  if (c.number(7, &delay) && std::isfinite(delay) && delay > 0) delay = std::min(std::floor(delay), 9e15);
  else delay = 0;
  std::optional<BaseID> sender = c.id(1);
  e.post_delivery(target->id, std::move(key), std::move(data), sender.value_or(BaseID{}),
                  static_cast<std::int64_t>(delay));
}

void send_message(Engine& e, Call& c) { send(e, c, false); }
void send_string_message(Engine& e, Call& c) { send(e, c, true); }

void register_message(Engine& e, Call& c, bool text) {
  MsgKey key;
  if (!message_key(c, 3, text, &key)) return;
  Object* receiver = live_arg(e, c, 4, "receiver");
  if (!receiver) return;
  const std::string* method = c.text(6);
  if (!method) return c.fail(Status::Error, "functionName is no text");
  ++e.registrations_version_;
  auto& entries = e.registrations_[c.self->id][key];
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const Registration& r) { return r.receiver == receiver->id; });
  if (it != entries.end()) {
    it->method = *method;
    it->use_sender = c.truthy(7);
  } else {
    entries.push_back(Registration{receiver->id, *method, c.truthy(7)});
  }
}

void register_message2(Engine& e, Call& c) { register_message(e, c, false); }
void register_string_message2(Engine& e, Call& c) { register_message(e, c, true); }

void unregister(Engine& e, Call& c, bool text) {
  MsgKey key;
  if (!message_key(c, 3, text, &key)) return;
  std::optional<BaseID> receiver = c.id(4);
  if (!receiver) return c.fail(Status::Error, "the receiver names no object");
  auto s = e.registrations_.find(c.self->id);
  if (s == e.registrations_.end()) return;
  auto m = s->second.find(key);
  if (m == s->second.end()) return;
  ++e.registrations_version_;
  auto& entries = m->second;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Registration& r) { return r.receiver == *receiver; }),
                entries.end());
}

void unregister_message(Engine& e, Call& c) { unregister(e, c, false); }
void unregister_string_message(Engine& e, Call& c) { unregister(e, c, true); }

void descendants(Engine& e, BaseID id, std::vector<BaseID>& out, std::size_t limit) {
  const Object* o = e.live_object(id);
  if (!o || out.size() >= limit) return;
  std::vector<BaseID> next = o->logic_children;
  if (!o->graphic.none()) next.push_back(o->graphic);
  next.insert(next.end(), o->graphic_children.begin(), o->graphic_children.end());
  for (BaseID child : next) {
    if (std::find(out.begin(), out.end(), child) != out.end()) continue;
    out.push_back(child);
    descendants(e, child, out, limit);
  }
}

void notify_all_childs(Engine& e, Call& c) {
  MsgKey key;
  std::string data;
  if (!message_key(c, 3, false, &key) || !data_text(c, 4, &data)) return;
  std::vector<BaseID> children;
  descendants(e, c.self->id, children, 1000000);
  for (BaseID child : children) e.post_delivery(child, key, data, c.self->id, 0);
}

const GlueFunction kFunctions[] = {
    {"SendMessage", send_message},
    {"SendStringMessage", send_string_message},
    {"RegisterMessage2", register_message2, Target::Object},
    {"RegisterStringMessage2", register_string_message2, Target::Object},
    {"UnregisterMessage", unregister_message, Target::Object},
    {"UnregisterStringMessage", unregister_string_message, Target::Object},
    {"NotifyAllChilds", notify_all_childs, Target::Object},
};

}  // namespace

std::span<const GlueFunction> message_glue() { return kFunctions; }

}  // namespace zolk::sim
