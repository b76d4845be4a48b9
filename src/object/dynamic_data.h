// The dynamic-data unit: ZOLK_DYNAMIC_DATA with the registry maps, the queue
// of init data and the stack of script paths.
#pragma once
#include "lua/api.h"

namespace zolk {

// Creates ZOLK_DYNAMIC_DATA and, as its last act, replaces it by a read-only
// view (its maps stay writable).
void define_dynamic_data(lua_State* L);

// Turns the id at idx into the number that keys the maps (texts that read as
// numbers are converted in the slot); answers false for values that name no
// object (nothing, NaN, other kinds).
bool normalize_id(lua_State* L, int idx);

// PushInitData: queues {objectType, initData, callback} for the base-ID list
// at base_id, replacing an earlier record; logs when the list or either of its
// numbers is missing.
void push_init_data(lua_State* L, int ctx, int base_id, int object_type, int init_data, int callback);

// Takes the init data record of the base ID at id1, id2 out of INITDATAMAP and
// pushes it (nil when there is none); answers its type. ctx: the registry
// context.
int pop_init_data(lua_State* L, int ctx, int id1, int id2);

}  // namespace zolk
