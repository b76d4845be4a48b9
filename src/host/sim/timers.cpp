// Loop timers: (object, name) -> period and handler method. Each tick enters
// CallHandler(method, object, 0, 0, timer name); a first result of
// RESULT_NOT_FOUND ends the timer, which is how delayed calls run once. Ticks
// come at a fixed rate from the first due time, and timers die with their
// object (event_loop.cpp runs them).
#include <cmath>

#include "host/sim/engine.h"
#include "host/sim/glue.h"

namespace zolk::sim {
namespace {

void set_loop_timer(Engine& e, Call& c) {
  std::optional<std::string> name = text_form(c.arg(3));
  if (!name) return c.fail(Status::Error, "timerName is no text");
  double period = 0;
  if (!c.number(4, &period) || std::isnan(period)) return c.fail(Status::Error, "the period is no number");
  const std::string* method = c.text(5);
  if (!method) return c.fail(Status::Error, "functionName is no text");
  period = std::floor(std::min(std::max(period, 1.0), 9e15));
  e.set_timer(*c.self, *name, static_cast<std::int64_t>(period), *method);
}

void reset_loop_timer(Engine& e, Call& c) {
  std::optional<std::string> name = text_form(c.arg(3));
  if (!name) return c.fail(Status::Error, "timerName is no text");
  e.reset_timer(*c.self, *name);
}

const GlueFunction kFunctions[] = {
    {"SetLoopTimer", set_loop_timer, Target::Object},
    {"ResetLoopTimer", reset_loop_timer, Target::Object},
};

}  // namespace

std::span<const GlueFunction> timer_glue() { return kFunctions; }

}  // namespace zolk::sim
