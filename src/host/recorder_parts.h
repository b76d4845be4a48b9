// The parts of zolk.recorder shared by its files: the recorder's fields, its
// lists, the text form of recorded values and the engine-like answers.
#pragma once
#include "lua/api.h"

namespace zolk::host::recorder {

// Fields of a recorder table.
inline constexpr const char* kCalls = "calls";
inline constexpr const char* kEntries = "entries";
inline constexpr const char* kErrors = "errors";
inline constexpr const char* kGlue = "glue";
inline constexpr const char* kQueued = "_queued";
inline constexpr const char* kAnswers = "_answers";
inline constexpr const char* kHandlers = "_handlers";
inline constexpr const char* kRemoved = "_removed";
inline constexpr const char* kScripts = "_scripts";
inline constexpr const char* kEngine = "_engine";

// Appends the value on top (popped) to the list at `list`.
void append(lua_State* L, int list);

// Pushes rec[field], made a new table on first use; answers its index.
int push_table_field(lua_State* L, int rec, const char* field);

// Pushes {name = <value at name>, n = count, <the count values from first>}.
void push_record(lua_State* L, int name, int first, int count);

// Pushes the values of a list made by push_record; answers their count.
int push_values(lua_State* L, int list);

// Pushes "Name(arg, ...)" for a record, each argument as a script literal
// would read ("text", 5, nil, {1, 2, key = true}, view(5 1), function).
void push_record_text(lua_State* L, int record);

// Appends the error value on top (popped) to rec.errors as text.
void keep_error(lua_State* L, int rec);

// An engine-like answer: runs in the frame of a glue call, with the call's
// arguments at 1..n and the recorder at `rec`; pushes its results and answers
// their count.
using EngineAnswer = int (*)(lua_State* L, int rec);

// The engine-like answer of a glue function, or nullptr.
EngineAnswer engine_answer(const char* name);

// Makes the engine state of rec:engine(options).
void push_engine_state(lua_State* L, int options);

// The script loader for the object at id1, id2: PushPath, the script (once
// per path), NewInstance, CallConstructor, PopPath.
void load_into(lua_State* L, int rec, int engine, int id1, int id2, int path);

}  // namespace zolk::host::recorder
