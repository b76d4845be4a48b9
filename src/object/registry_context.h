// The per-state context of the instance registry: the maps of the dynamic-data
// unit and the member names the registry reads, interned once.
//
// The framework unit defines the registry operations before the dynamic-data
// unit creates the maps, so both find the maps here: a table kept in the Lua
// registry, filled by the dynamic-data unit. The operations exported to Lua
// hold the context as their first upvalue; C++ callers push it with
// push_registry_context. Reading a slot is one raw array read, so no name is
// re-interned and no map is looked up by name on the hot paths.
#pragma once
#include "lua/api.h"

namespace zolk {

enum RegistrySlot : int {
  // The maps (nil until the dynamic-data unit has loaded).
  kInstanceMap = 1,
  kDeletedMap,
  kInitDataMap,
  kPathStack,
  // Member names.
  kKeyBaseID,
  kKeyClass,
  kKeyClassVersion,
  kKeyDeleted,
  kKeySuperClass,
  kKeyConstructor,
  kKeyDestructor,
  kKeyInitializer,
  kSlotCount
};

// Pushes the context table (made on first use) and answers its index.
int push_registry_context(lua_State* L);

// The upvalue index under which exported registry operations hold it.
inline int context_upvalue() { return lua_upvalueindex(1); }

// Pushes a slot of the context at ctx; answers its type.
inline int push_slot(lua_State* L, int ctx, RegistrySlot slot) { return lua_rawgeti(L, ctx, slot); }

}  // namespace zolk
