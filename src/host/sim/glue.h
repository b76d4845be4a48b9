// The glue families of the stand-in engine. Each family file declares its
// functions in one table next to their handlers; all_glue() lists every
// function the stand-in installs, the unsupported ones included.
#pragma once
#include <span>
#include <vector>

#include "host/sim/engine.h"

namespace zolk::sim {

std::span<const GlueFunction> object_glue();    // objects and properties
std::span<const GlueFunction> scene_glue();     // scene tree
std::span<const GlueFunction> message_glue();   // messages
std::span<const GlueFunction> timer_glue();     // loop timers
std::span<const GlueFunction> loader_glue();    // script loading
std::span<const GlueFunction> gui_glue();       // GUI state
std::span<const GlueFunction> time_glue();      // time on the virtual clock
std::span<const GlueFunction> system_glue();    // system information
std::span<const GlueFunction> dialog_glue();    // dialogs answered from a script
std::span<const GlueFunction> database_glue();  // database connections on SQLite
std::span<const GlueFunction> file_glue();      // files in the sandbox, digests
std::span<const GlueFunction> unsupported_glue();

const std::vector<const GlueFunction*>& all_glue();

// The one C function behind every glue closure (upvalues: the engine and the
// function's index). It never raises.
int glue_trampoline(lua_State* L) noexcept;

// Installs the virtual-clock versions of os.time, os.date, os.clock, a fixed
// os.setlocale and a seeded math.randomseed (clock.cpp).
void open_virtual_os(lua_State* L, Engine* e);

// Registers the module zolk.sim with the state's module loader (sim_module.cpp).
void open_sim_module(lua_State* L, Engine* e);

// Helpers shared by the handlers.
// The text form of a value as the framework writes it (numbers in the
// 14-digit form), for values that are texts or numbers; nullopt otherwise.
std::optional<std::string> text_form(const Value& v);

}  // namespace zolk::sim
