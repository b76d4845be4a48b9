// Dialogs answered from a script: each call takes the next answer scripted
// for its name (Engine::answer); without one the user cancelled, which the
// framework sees as no answer (the colour dialog gives back its colour and
// false).
#include "host/sim/engine.h"
#include "host/sim/glue.h"

namespace zolk::sim {
namespace {

bool scripted(Engine& e, Call& c) {
  auto it = e.answers_.find(c.fn.name);
  if (it == e.answers_.end() || it->second.empty()) return false;
  c.ret = std::move(it->second.front());
  it->second.pop_front();
  return true;
}

void dialog(Engine& e, Call& c) { scripted(e, c); }

void color_dialog(Engine& e, Call& c) {
  if (scripted(e, c)) return;
  for (int i = 1; i <= 3; ++i) c.give(c.present(i) ? c.arg(i) : Value::of_int(0));
  c.give_bool(false);
}

const GlueFunction kFunctions[] = {
    {"MessageBox", dialog},
    {"ShowOpenDialog", dialog},
    {"ShowFolderDialog", dialog},
    {"ShowColorDialog", color_dialog},
};

}  // namespace

std::span<const GlueFunction> dialog_glue() { return kFunctions; }

}  // namespace zolk::sim
