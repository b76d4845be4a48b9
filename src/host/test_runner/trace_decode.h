// Turns a line of the stand-in's trace (JSON) back into Lua values, so a test
// reads entries as tables: {seq = 41, t = 250, depth = 1, glue = "SetGUIText",
// args = {7, 1, "Saved"}, ret = {}, status = "ok"}. null becomes nil (so a
// list may end early or have holes), whole numbers become integers, and the
// trace's {"$bytes": base64} form of non-UTF-8 texts becomes the text again.
#pragma once
#include <cstddef>

#include "lua/api.h"

namespace zolk::test_runner {

// Pushes the value of the JSON text and answers true; pushes nothing and
// answers false when the text is not one well-formed JSON value.
bool push_json(lua_State* L, const char* text, std::size_t len);

}  // namespace zolk::test_runner
