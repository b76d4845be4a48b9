// The one way the framework calls the engine.
//
//   if (!glue_begin(L, "ZOLK.Base.GlueSetName", "SetName")) return 0;  // test mode
//   ...push the arguments...
//   return glue_call(L, nargs);  // the engine's results, unchanged
//
// glue_begin reads the global ZOLKGLUE at every call: when it is absent (or not
// a table) it logs "[TEST] <qname>" without a tag and answers false; otherwise
// it pushes the glue function and answers true. A glue table that lacks the
// function is logged as an error and answers false as well, so the caller
// returns its failure value instead of raising.
#pragma once
#include "lua/api.h"

namespace zolk {

bool glue_present(lua_State* L);

// detail_idx: a stack index whose text form follows the test line after " - ",
// as some operations log; 0 for none.
bool glue_begin(lua_State* L, const char* qname, const char* function, int detail_idx = 0);

// As glue_begin, without the test-mode line (for operations whose test mode
// stays silent).
bool glue_push_function(lua_State* L, const char* qname, const char* function);

// For the glue functions the framework calls only where the engine has them
// (GetGraphicFOID): pushes the function and answers true when the glue table
// is present and holds it; pushes nothing and logs nothing otherwise.
bool glue_push_optional(lua_State* L, const char* function);

// Calls the function pushed by glue_begin with the nargs values above it and
// leaves all its results on the stack; returns their count.
int glue_call(lua_State* L, int nargs);

// The two halves of glue_begin, for callers that check their arguments between
// test mode and the call. push_glue_table pushes ZOLKGLUE and answers true
// when it is a table; otherwise it pushes nothing and answers false (the caller
// writes its test line). glue_fetch pushes the function named by the text at
// name_idx from the glue table at glue_idx and answers true when it is
// callable; otherwise it pushes nothing, logs the missing function as glue_begin
// does and answers false.
bool push_glue_table(lua_State* L);
bool glue_fetch(lua_State* L, int glue_idx, int name_idx, const char* qname);

// Pushes the two numbers of the `_baseID` list of the instance at idx and
// answers true; pushes nothing and answers false when the instance, its
// `_baseID` or either number is missing. Reading honours instance views.
bool push_base_id(lua_State* L, int idx);

}  // namespace zolk
