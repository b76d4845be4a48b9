// System information: a fixed identity ("zolk-sim", the --os constant, a
// 1280 x 720 screen), per-name sequences, the global registry of the run, a
// fixture user account (its password never traced), text measuring, the
// recorded-only browser and log switches, and the network and manual-loading
// functions that answer "not supported" in the framework's own terms.
#include <algorithm>
#include <cmath>

#include "host/sim/engine.h"
#include "host/sim/glue.h"

namespace zolk::sim {
namespace {

Value number_value(double v) {
  Value n = Value::of_real(v);
  std::int64_t i = 0;
  return n.whole(&i) ? Value::of_int(i) : n;
}

void system_info(Engine& e, Call& c) {
  if (c.present(1))
    c.give_text("zolk-sim");
  else
    c.give(e.os_value());
}

void host_name(Engine&, Call& c) { c.give_text("zolk-sim"); }

void sequence(Engine& e, Call& c) {
  const Value& name = c.arg(1);
  std::optional<std::string> key = name.is_nil() ? std::optional<std::string>("") : text_form(name);
  if (!key) return c.fail(Status::Error, "sequenceName is no text");
  c.give_int(++e.sequences_[*key]);
}

bool registry_key(Call& c, std::pair<std::string, std::string>* key) {
  std::optional<std::string> name = text_form(c.arg(1));
  const Value& type = c.arg(2);
  std::optional<std::string> kind = type.is_nil() ? std::optional<std::string>("") : text_form(type);
  if (!name || !kind) {
    c.fail(Status::Error, "the registry name or REG_Type is no text or number");
    return false;
  }
  *key = {*name, *kind};
  return true;
}

void set_registry(Engine& e, Call& c) {
  std::pair<std::string, std::string> key;
  if (!registry_key(c, &key)) return;
  if (c.present(3))
    e.global_registry_[key] = c.arg(3);
  else
    e.global_registry_.erase(key);
}

void get_registry(Engine& e, Call& c) {
  std::pair<std::string, std::string> key;
  if (!registry_key(c, &key)) return;
  auto it = e.global_registry_.find(key);
  if (it != e.global_registry_.end()) c.give(it->second);
}

void user_account(Engine& e, Call& c) {
  c.give_text(e.account_id_);
  c.give_text(e.account_password_);
}

void set_user_account(Engine& e, Call& c) {
  std::optional<std::string> id = text_form(c.arg(1)), password = text_form(c.arg(2));
  if (!id || !password) return c.fail(Status::Error, "userID or userPassword is no text");
  e.account_id_ = *id;
  e.account_password_ = *password;
}

void screen_size(Engine&, Call& c) {
  c.give_int(1280);
  c.give_int(720);
}

// Width: the longest line's characters times ceil(0.6 size); height: the
// lines times (size + line gap); size 0 or absent is 12.
void text_size(Engine&, Call& c) {
  std::optional<std::string> text = c.arg(1).is_nil() ? std::optional<std::string>("") : text_form(c.arg(1));
  if (!text) return c.fail(Status::Error, "the text is no text");
  double size = 0, gap = 0;
  if (!c.number(3, &size) || !(size > 0) || !std::isfinite(size)) size = 12;
  if (!c.number(5, &gap) || !std::isfinite(gap)) gap = 0;
  std::int64_t lines = 1, longest = 0, current = 0;
  for (unsigned char ch : *text) {
    if (ch == '\n') {
      longest = std::max(longest, current);
      current = 0;
      ++lines;
    } else if ((ch & 0xC0) != 0x80) {
      ++current;  // one per UTF-8 character
    }
  }
  longest = std::max(longest, current);
  c.give(number_value(static_cast<double>(longest) * std::ceil(0.6 * size)));
  c.give(number_value(static_cast<double>(lines) * (size + gap)));
}

void recorded(Engine&, Call&) {}

void log_unsupported(Engine& e, Call& c) {
  c.status = Status::Unsupported;
  e.note_unsupported(c.fn.name);
}

void create_connector(Engine& e, Call& c) {
  log_unsupported(e, c);
  c.give_int(0);
  c.give_int(0);
  c.give_text("not supported in the stand-in");
}

void create_acceptor(Engine& e, Call& c) {
  log_unsupported(e, c);
  c.give_int(0);
  c.give_int(0);
  c.give(Value{});
  c.give_text("not supported in the stand-in");
}

// Loading is not modelled: the answer is false, and a failure method, when
// one is named (the last argument), is called back with the path.
void load_manually(Engine& e, Call& c) {
  log_unsupported(e, c);
  c.give_bool(false);
  std::optional<BaseID> id = c.id(3);
  const Value& failed = c.args.empty() ? Value{} : c.args.back();
  if (c.args.size() >= 7 && failed.is_text() && id && e.live_object(*id)) {
    Event ev;
    ev.kind = EventKind::Callback;
    ev.target = *id;
    ev.method = failed.text;
    ev.data = text_form(c.arg(1)).value_or("");
    e.post(std::move(ev), 0);
  }
}

const GlueFunction kFunctions[] = {
    {"GetSystemInfo", system_info},
    {"GetHostName", host_name},
    {"GetSequence", sequence},
    {"SetGlobalRegistry", set_registry},
    {"GetGlobalRegistry", get_registry},
    {"GetUserAccountInfo", user_account, Target::None, Failure::Nothing, 0, 1 << 1},
    {"SetUserAccountInfo", set_user_account, Target::None, Failure::Nothing, 1 << 1},
    {"GetScreenSize", screen_size},
    {"GetTextSize", text_size},
    {"EnableLog", recorded},
    {"NotifyToBrowser", recorded},
    {"ShowWeb", recorded},
    {"CreateConnector", create_connector},
    {"CreateAcceptor", create_acceptor, Target::None, Failure::Nothing, 1 << 9},
    {"LoadManually", load_manually, Target::None, Failure::False},
};

}  // namespace

std::span<const GlueFunction> system_glue() { return kFunctions; }

}  // namespace zolk::sim
