/*
 * Creates the registry context on first use and anchors it in the Lua registry, so later calls
 * push that same table.
 */
#include "object/registry_context.h"

namespace zolk {
namespace {

const char kContextKey = 0;

struct SlotName {
  RegistrySlot slot;
  const char* text;
};

const SlotName kKeys[] = {
    {kKeyBaseID, "_baseID"},
    {kKeyClass, "_class"},
    {kKeyClassVersion, "_classVersion"},
    {kKeyDeleted, "__ZOLK_DELETED__"},
    {kKeySuperClass, "_superClass"},
    {kKeyConstructor, "_Constructor"},
    {kKeyDestructor, "_Destructor"},
    {kKeyInitializer, "_Initializer"},
};

}  // namespace

int push_registry_context(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kContextKey) == LUA_TTABLE) return lua_gettop(L);
  lua_pop(L, 1);
  lua_createtable(L, kSlotCount, 0);
  // Fills slots 5 to 12; the map slots 1 to 4 stay nil.
  for (const SlotName& k : kKeys) {
    lua_pushstring(L, k.text);
    lua_rawseti(L, -2, k.slot);
  }
  // lua_rawsetp pops this copy, leaving the table on top for the caller.
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kContextKey);
  return lua_gettop(L);
}

}  // namespace zolk
