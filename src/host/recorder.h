// zolk.recorder: a recording glue table for tests, from C++ and from content.
//
//   local rec = require("zolk.recorder").new():install()   -- sets ZOLKGLUE
//   rec:answer("FindObject", 7, 1)        -- every call answers 7, 1
//   rec:queue("CreateLogicObject", 5, 1)  -- the next call answers 5, 1
//   rec:handle("GetGUIText", function(id1, id2) return "text" end)
//   rec:remove("GetGraphicFOID")          -- the glue table lacks it
//   rec:engine()                          -- answers like an engine (below)
//   ... run framework operations ...
//   rec:lines()   --> { 'CreateLogicObject("obj", "", 0)', ... }
//   rec.calls     --> { {name = "CreateLogicObject", n = 3, "obj", "", 0}, ... }
//
// Every glue function exists (unless removed) and records each call: its name
// and every argument, nothing included, with the count `n`. It answers, in
// this order, the next queued answer, the handler, the fixed answer, the
// engine's answer, or nothing.
//
// With engine(), the recorder answers like the engine for object creation and
// lookup: CreateLogicObject and CreateGraphicObject hand out base IDs (id1
// counting up from 2, id2 1; the application object is 1, 1), FindObject finds
// created names, GetGraphicFOID answers the FOID a graphic object was created
// with, GetCurrentApplication answers 1, 1, and SetProperty given the
// "CScriptLoader" set loads the named script: PushPath(path, stem), the chunk
// (on the first load of a path; it may return its class name, else the file
// stem names the class), NewInstance(class, id1, id2), CallConstructor(id1,
// id2), PopPath(). A script registered with rec:script(path, text or function)
// is used before a file of that path. With engine{deferred = true} the loads
// wait for rec:run_pending(). SendMessage with MSG_DELETE destroys the object
// (CallDestructor when it has an instance); LoadScript runs a script between
// PushPath and PopPath and answers whether it ran. The framework entries it
// makes are recorded in rec.entries; their errors, like the engine's, are
// caught and kept in rec.errors.
#pragma once
#include "lua/api.h"

namespace zolk::host {

// The package.preload opener of "zolk.recorder".
int open_recorder_module(lua_State* L);

}  // namespace zolk::host
