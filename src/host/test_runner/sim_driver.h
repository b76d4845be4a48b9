// The `sim` table of a content test: drives the stand-in engine the file
// runs on and inspects it. Unlike the scripts' own zolk.sim of a run, it
// raises an error at the test's line on misuse (a target that names no live
// object, a time that is no time, driving the loop from inside a handler),
// so a test fails where it went wrong instead of going on with nothing.
//
//   sim.load(path)               the application object with the script
//                                loaded into it, now; answers its {id1, id2}
//   sim.advance(ms)              runs what falls due within ms ("2.5s" too)
//   sim.run_until(t), sim.run()  up to the time t; until nothing is pending
//   sim.now()                    the virtual time in ms
//   sim.find(name)               {id1, id2} of the live object, or nil
//   sim.object(target)           a snapshot: id, name, kind, foid, alive,
//                                text, enabled, flags, transform, position,
//                                parent, owner, graphic, children, items,
//                                timers, records; nil for an unknown ID
//   sim.click(target [, delay]), sim.send(target, msg [, data [, delay]]),
//   sim.key(vk, down), sim.type(target, text)   input, posted as events
//   sim.answer(glue, ...)        the next answer of a dialog
//   sim.stub(glue, fn | ...)     results of a glue function: fixed values,
//                                or fn(...)'s results for each call
//   sim.trace{glue=, call=, method=, event=, status=}  matching trace
//                                entries as tables, since sim.trace_clear()
//   sim.log(), sim.errors()      as test.log() and test.errors()
// A target is a name, a base-ID list {id1, id2}, an instance or view with a
// _baseID, or two numbers.
#pragma once
#include "host/test_runner/context.h"

namespace zolk::test_runner {

// Sets the global sim and package.loaded["zolk.sim"] to the driver of
// ctx->engine. Raises on allocation failure.
void install_sim_driver(lua_State* L, FileContext* ctx);

// Under the recording glue: a sim table whose every member raises that the
// file runs without the stand-in.
void install_sim_placeholder(lua_State* L);

}  // namespace zolk::test_runner
