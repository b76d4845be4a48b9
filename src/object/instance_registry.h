// The instance registry: instances by base ID, with the superseding rule, the
// deleted mark and the logic views of constructed instances.
//
// Every function here takes `ctx`, the stack index of the registry context
// (object/registry_context.h), and stack indices for its values; ids may be
// numbers or texts that read as numbers. None raises for bad values: what
// names no object finds nothing and stores nothing.
#pragma once
#include "lua/api.h"

namespace zolk {

// GetInstance: pushes the instance registered under (id1, id2), then the
// superseded one, then (unless only_logic) a fresh graphic instance view; nil
// when there is none. When id1 is a base-ID list its two numbers are looked up
// with the full lookup and the other arguments are ignored. foid: index of a
// FOID or 0. Answers the type pushed.
int push_instance(lua_State* L, int ctx, int id1, int id2, bool only_logic, int foid);

// The registry-only lookup of GetInstance for two ids (absolute indices):
// pushes the instance and its own data (object/instance_view.h:
// push_instance_data) and answers the data's kind; pushes nothing and
// answers -1 when no instance is registered under them.
int push_registered_instance(lua_State* L, int ctx, int id1, int id2);

// As push_instance for C++ callers outside the registry.
int get_instance(lua_State* L, int id1, int id2, bool only_logic = false, int foid = 0);

// _NewInstance: registers the value at inst under (id1, id2) by the
// superseding rule.
void register_instance(lua_State* L, int ctx, int id1, int id2, int inst);

// DeleteInstance: removes the instance under (id1, id2) from the registry and
// marks it deleted.
void delete_instance(lua_State* L, int ctx, int id1, int id2);

// _SetLogicClass: pushes the logic (or, for LOGIC_OBJECT_SPACE, space) view
// over the instance at inst and registers it under its base ID; nil when inst
// is not a table.
int push_logic_view(lua_State* L, int ctx, int inst, int object_type);

// Pushes a new table {_baseID = <the value at list>}.
void push_bare_instance(lua_State* L, int ctx, int list);

void open_instance_registry(lua_State* L, int ns);

}  // namespace zolk
