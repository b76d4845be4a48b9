// The instance registry: MakeBaseIDToString, IsSameBaseID, _NewInstance,
// NewInstance, GetInstance, DeleteInstance, _SetLogicClass and SendDelete.
#include "object/instance_registry.h"

#include "core/context.h"
#include "core/glue.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/text.h"
#include "object/dynamic_data.h"
#include "object/engine_values.h"
#include "object/graphic_instance.h"
#include "object/instance_view.h"
#include "object/registry_context.h"

namespace zolk {
namespace {

// Pushes the second number of the instance's own base ID (nil when missing).
void push_own_id2(lua_State* L, int ctx, int inst) {
  // The key is pushed at top + 1 and later overwritten by the result, so the stack grows by
  // exactly one value on both branches.
  int top = lua_gettop(L);
  push_slot(L, ctx, kKeyBaseID);
  if (push_instance_member(L, inst, top + 1) == LUA_TTABLE) {
    lua_rawgeti(L, top + 2, 2);
    lua_copy(L, top + 3, top + 1);
  } else {
    lua_pushnil(L);
    lua_copy(L, -1, top + 1);
  }
  lua_settop(L, top + 1);
}

// The deleted mark lands in the instance data, behind the view when there is
// one, so holders of either see it; the view's rules are not asked.
void mark_deleted(lua_State* L, int ctx, int inst) {
  int top = lua_gettop(L);
  int kind = push_instance_data(L, inst);
  if (kind != kNoData) {
    push_slot(L, ctx, kKeyDeleted);
    lua_pushboolean(L, 1);
    // Plain data is written raw, while other data goes through lua_settable and may run a
    // metamethod of its own.
    if (kind == kPlainData)
      lua_rawset(L, top + 1);
    else
      lua_settable(L, top + 1);  // the data's own rules, if it has some
  }
  lua_settop(L, top);
}

// Pushes the registered (live or superseded) instance under the ids at a and
// b and its own data (push_instance_data), answering the data's kind; pushes
// nil alone and answers -1 when there is none. Without `with_data` only the
// instance is pushed. Runs for every engine entry: raw reads only.
int push_registered(lua_State* L, int ctx, int a, int b, bool with_data) {
  // INSTANCEMAP is keyed by the first ID alone, so the second is checked against the instance's
  // own base ID. After (12, 2) has superseded (12, 1), map[12] holds the newer one; a lookup of
  // (12, 1) fails the comparison and is answered from DELETEDMAP[12][1], and (12, 3) gives nil.
  int top = lua_gettop(L);
  if (lua_rawgeti(L, ctx, kInstanceMap) == LUA_TTABLE) {  // top + 1
    lua_pushvalue(L, a);
    if (lua_rawget(L, top + 1) == LUA_TTABLE) {  // top + 2
      int kind = push_instance_data(L, top + 2);  // top + 3
      lua_rawgeti(L, ctx, kKeyBaseID);
      if (push_data_member(L, top + 3, kind, top + 4) == LUA_TTABLE) {  // top + 5
        lua_rawgeti(L, top + 5, 2);
        // A raw comparison does not convert texts, so "3" would miss 3; callers pass both IDs as
        // numbers.
        if (lua_rawequal(L, top + 6, b)) {
          // The instance moves down before its data does, because the data is then copied over the
          // slot the instance came from.
          lua_copy(L, top + 2, top + 1);
          if (!with_data) {
            lua_settop(L, top + 1);
            return kind;
          }
          lua_copy(L, top + 3, top + 2);
          lua_settop(L, top + 2);
          return kind;
        }
      }
    }
  }
  // Reached when the live entry is missing or belongs to another second ID; the superseded
  // instances are tried from a clean stack.
  lua_settop(L, top);
  if (lua_rawgeti(L, ctx, kDeletedMap) == LUA_TTABLE) {  // top + 1
    lua_pushvalue(L, a);
    if (lua_rawget(L, top + 1) == LUA_TTABLE) {  // top + 2
      lua_pushvalue(L, b);
      if (lua_rawget(L, top + 2) != LUA_TNIL) {  // top + 3
        lua_copy(L, top + 3, top + 1);
        lua_settop(L, top + 1);
        // The kind means something only when data was asked for; without it the caller must test
        // the pushed value for nil.
        return with_data ? push_instance_data(L, top + 1) : kNoData;
      }
    }
  }
  lua_settop(L, top);
  lua_pushnil(L);
  return -1;
}

bool is_zero(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER && lua_tonumber(L, i) == 0; }

// MakeBaseIDToString(baseID1, baseID2)
int MakeBaseIDToString(lua_State* L) {
  lua_settop(L, 2);
  // The IDs 12 and 3 give the text "12 3".
  lua::push_format(L, "%v %v", 1, 2);
  return 1;
}

// IsSameBaseID(AID, BID)
int IsSameBaseID(lua_State* L) {
  lua_settop(L, 2);
  bool same = false;
  if (lua::is_table(L, 1) && lua::is_table(L, 2)) {
    lua_rawgeti(L, 1, 1);
    lua_rawgeti(L, 2, 1);
    lua_rawgeti(L, 1, 2);
    lua_rawgeti(L, 2, 2);
    // The slots hold A1, B1, A2, B2 in that order. Nothing is converted, so 3 and "3" differ,
    // while a number missing from both lists counts as equal. Arguments that are not tables give
    // false.
    same = lua_rawequal(L, 3, 4) && lua_rawequal(L, 5, 6);
  }
  lua_pushboolean(L, same);
  return 1;
}

// _NewInstance(baseID1, baseID2, instance)
int NewInstanceRaw(lua_State* L) {
  lua_settop(L, 3);
  register_instance(L, context_upvalue(), 1, 2, 3);
  return 0;
}

// NewInstance(className, baseID1, baseID2)
int NewInstance(lua_State* L) {
  lua_settop(L, 3);
  int ctx = context_upvalue();
  // The answers are ignored: an ID that cannot be converted stays in the base ID as given. If it
  // is the first one, register_instance stores nothing and the caller still gets the new instance.
  normalize_id(L, 2);
  normalize_id(L, 3);
  lua_createtable(L, 0, 4);  // 4
  push_slot(L, ctx, kKeyBaseID);
  lua_createtable(L, 2, 0);
  lua_pushvalue(L, 2);
  lua_rawseti(L, -2, 1);
  lua_pushvalue(L, 3);
  lua_rawseti(L, -2, 2);
  lua_rawset(L, 4);
  // An unknown class name is no error: the instance is then registered without a class. That
  // matters later, since register_instance keeps only superseded instances that have one.
  if (lua::is_key(L, 1) && push_member(L, "CLASSMAP") == LUA_TTABLE) {
    lua_pushvalue(L, 1);
    if (lua_gettable(L, -2) != LUA_TNIL) {
      push_slot(L, ctx, kKeyClass);
      // Puts the key below the class, the order lua_rawset needs.
      lua_insert(L, -2);
      lua_rawset(L, 4);
    }
  }
  lua_settop(L, 4);
  register_instance(L, ctx, 2, 3, 4);
  return 1;
}

// GetInstance(baseID1, baseID2, onlyLogicInstance, graphicFOID_TypeID)
int GetInstance(lua_State* L) {
  lua_settop(L, 4);
  // Slot 4 is passed even when it is nil, which makes the graphic lookup ask the engine for the
  // FOID.
  push_instance(L, context_upvalue(), 1, 2, lua_toboolean(L, 3), 4);
  return 1;
}

// DeleteInstance(baseID1, baseID2)
int DeleteInstance(lua_State* L) {
  lua_settop(L, 2);
  delete_instance(L, context_upvalue(), 1, 2);
  return 0;
}

// _SetLogicClass(instance, objectType)
int SetLogicClass(lua_State* L) {
  lua_settop(L, 2);
  push_logic_view(L, context_upvalue(), 1, 2);
  return 1;
}

// SendDelete(baseID): asks the engine to delete the object; silent in test
// mode.
int SendDelete(lua_State* L) {
  lua_settop(L, 1);
  // Checking for the glue first avoids asking for SendMessage when there is none.
  if (!lua::is_table(L, 1) || !glue_present(L)) return 0;
  if (!glue_push_function(L, "ZOLK.SendDelete", "SendMessage")) return 0;
  lua_pushinteger(L, 0);
  lua_pushinteger(L, 0);
  // Only the message is sent here and both maps stay as they are; the entry goes when
  // delete_instance runs, as CallDestructor does at its end.
  lua_rawgeti(L, 1, 1);
  lua_rawgeti(L, 1, 2);
  push_member(L, "MSG_DELETE");
  glue_call(L, 5);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"MakeBaseIDToString", lua::guarded<MakeBaseIDToString>},
    {"IsSameBaseID", lua::guarded<IsSameBaseID>},
    {"_NewInstance", lua::guarded<NewInstanceRaw>},
    {"NewInstance", lua::guarded<NewInstance>},
    {"GetInstance", lua::guarded<GetInstance>},
    {"DeleteInstance", lua::guarded<DeleteInstance>},
    {"_SetLogicClass", lua::guarded<SetLogicClass>},
    {"SendDelete", lua::guarded<SendDelete>},
    {nullptr, nullptr},
};

}  // namespace

// Pushes exactly one value: the registered instance, else a graphic view unless only_logic is set,
// else nil. ctx is used as given, so it must be absolute or a pseudo-index.
int push_instance(lua_State* L, int ctx, int id1, int id2, bool only_logic, int foid) {
  int top = lua_gettop(L);
  // Relative indices are resolved by hand against the stack at entry: with seven values, -1
  // becomes 7. Pseudo-indices, and 0 for no FOID, are left alone.
  if (id1 < 0 && id1 > LUA_REGISTRYINDEX) id1 = top + id1 + 1;
  if (id2 < 0 && id2 > LUA_REGISTRYINDEX) id2 = top + id2 + 1;
  if (foid < 0 && foid > LUA_REGISTRYINDEX) foid = top + foid + 1;
  int a = id1, b = id2;
  // Two numbers, as the engine passes them, are used as they are: a NaN
  // finds nothing in a map and is turned away before the graphic lookup.
  if (lua_type(L, id1) != LUA_TNUMBER || lua_type(L, id2) != LUA_TNUMBER) {
    // A base-ID list may stand in for the first ID. The second argument is then ignored, and so
    // are only_logic and foid, so a list can give a graphic view even where the caller asked for
    // logic instances only.
    if (lua_type(L, id1) == LUA_TTABLE) {
      lua_rawgeti(L, id1, 1);
      lua_rawgeti(L, id1, 2);
      only_logic = false;
      foid = 0;
    } else {
      lua_pushvalue(L, id1);
      lua_pushvalue(L, id2);
    }
    // The lookup now uses the copies at top + 1 and top + 2, and the caller's values are not
    // converted.
    a = top + 1;
    b = top + 2;
    if (!normalize_id(L, a) || !normalize_id(L, b)) {
      lua_settop(L, top);
      lua_pushnil(L);
      return LUA_TNIL;
    }
  }
  push_registered(L, ctx, a, b, false);
  // The graphic view is the last resort. NaN and (0, 0) are turned away first, before a list is
  // built for them.
  if (lua_isnil(L, -1) && !only_logic && lua::is_key(L, a) && lua::is_key(L, b) &&
      !(is_zero(L, a) && is_zero(L, b))) {
    // Room is reserved only on this slower path, so an ordinary hit does not pay for it.
    lua::check_stack(L, 24);
    lua_pop(L, 1);
    lua_createtable(L, 2, 0);
    lua_pushvalue(L, a);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, b);
    lua_rawseti(L, -2, 2);
    push_graphic_instance(L, lua_gettop(L), foid);
    // Takes the helper list from under the view; the view still holds it as its base ID.
    lua_remove(L, -2);
  }
  // Converted IDs may lie below the result, so it is moved down to top + 1 and they are dropped.
  if (lua_gettop(L) != top + 1) {
    lua_copy(L, -1, top + 1);
    lua_settop(L, top + 1);
  }
  return lua_type(L, top + 1);
}

// Unlike push_instance, this accepts no list, makes no graphic view and pushes nothing on failure.
// On success it pushes the instance and its data and answers the data's kind, so callers must test
// for a negative answer before using the slots.
int push_registered_instance(lua_State* L, int ctx, int id1, int id2) {
  int top = lua_gettop(L);
  int a = id1, b = id2;
  if (lua_type(L, id1) != LUA_TNUMBER || lua_type(L, id2) != LUA_TNUMBER) {
    lua_pushvalue(L, id1);
    lua_pushvalue(L, id2);
    a = top + 1;
    b = top + 2;
    if (!normalize_id(L, a) || !normalize_id(L, b)) {
      lua_settop(L, top);
      return -1;
    }
  }
  int kind = push_registered(L, ctx, a, b, true);
  if (kind < 0) {
    // Removes the nil that push_registered leaves for a miss.
    lua_settop(L, top);
    return -1;
  }
  // The indices differ only when copies were converted; instance and data then move from top + 3
  // and top + 4 to top + 1 and top + 2.
  if (a != id1) {  // drop the converted ids below the results
    lua_copy(L, -2, top + 1);
    lua_copy(L, -1, top + 2);
    lua_settop(L, top + 2);
  }
  return kind;
}

// For callers without the context at hand: it is pushed for the lookup and removed from under the
// result. The indices are made absolute first because that push would shift them.
int get_instance(lua_State* L, int id1, int id2, bool only_logic, int foid) {
  id1 = lua_absindex(L, id1);
  id2 = lua_absindex(L, id2);
  if (foid) foid = lua_absindex(L, foid);
  int ctx = push_registry_context(L);
  push_instance(L, ctx, id1, id2, only_logic, foid);
  lua_remove(L, ctx);
  return lua_type(L, -1);
}

// One live instance is kept for each first ID. Registering (12, 2) over (12, 1) moves the older
// one to DELETEDMAP[12][1] if it has a class, so its pending calls and its deletion still find it.
// The new entry then takes map[12].
void register_instance(lua_State* L, int ctx, int id1, int id2, int inst) {
  lua::check_stack(L, 24);
  ctx = lua_absindex(L, ctx);
  id1 = lua_absindex(L, id1);
  id2 = lua_absindex(L, id2);
  inst = lua_absindex(L, inst);
  int top = lua_gettop(L);
  lua_pushvalue(L, id1);
  lua_pushvalue(L, id2);
  int a = top + 1, b = top + 2;
  normalize_id(L, b);  // a second number that names nothing still compares
  // Only the first ID has to be usable as a key here. If it is not, or the map is missing, nothing
  // is registered and nothing is logged.
  if (!normalize_id(L, a) || push_slot(L, ctx, kInstanceMap) != LUA_TTABLE) {
    lua_settop(L, top);
    return;
  }
  int map = top + 3;
  lua_pushvalue(L, a);
  if (lua_rawget(L, map) != LUA_TNIL) {
    int old = top + 4;
    push_own_id2(L, ctx, old);  // 5
    // An equal second ID means the same object registered again, as when push_logic_view puts a
    // view in place of its data; the entry is then just overwritten.
    if (!lua_rawequal(L, top + 5, b)) {
      push_slot(L, ctx, kKeyClass);
      push_instance_member(L, old, -1);  // 7
      // The old second ID becomes a key below, and lua_rawset raises an error for nil or NaN,
      // hence the is_key test.
      if (lua_toboolean(L, -1) && lua::is_key(L, top + 5) && push_slot(L, ctx, kDeletedMap) == LUA_TTABLE) {
        int deleted = lua_gettop(L);
        lua_pushvalue(L, a);
        if (lua_rawget(L, deleted) != LUA_TTABLE) {
          lua_pop(L, 1);
          lua_createtable(L, 0, 1);
          lua_pushvalue(L, a);
          lua_pushvalue(L, -2);
          lua_rawset(L, deleted);
        }
        // Whether the inner map was found or just made, it is on top here, so after the two pushes
        // it is at -3.
        lua_pushvalue(L, top + 5);
        lua_pushvalue(L, old);
        lua_rawset(L, -3);
      }
    }
  }
  // Cuts back to the map, whatever depth the branches above reached, before the new entry is
  // written.
  lua_settop(L, map);
  lua_pushvalue(L, a);
  lua_pushvalue(L, inst);
  lua_rawset(L, map);
  lua_settop(L, top);
}

// Tries the live entry first and the superseded ones second, and marks what it removes as deleted,
// so code that still holds the instance can tell. IDs that name nothing, or an instance that is
// not registered, leave both maps unchanged.
void delete_instance(lua_State* L, int ctx, int id1, int id2) {
  lua::check_stack(L, 24);
  ctx = lua_absindex(L, ctx);
  id1 = lua_absindex(L, id1);
  id2 = lua_absindex(L, id2);
  int top = lua_gettop(L);
  lua_pushvalue(L, id1);
  lua_pushvalue(L, id2);
  int a = top + 1, b = top + 2;
  if (!normalize_id(L, a) || !normalize_id(L, b)) {
    lua_settop(L, top);
    return;
  }
  if (push_slot(L, ctx, kInstanceMap) == LUA_TTABLE) {  // 3
    lua_pushvalue(L, a);
    if (lua_rawget(L, top + 3) != LUA_TNIL) {  // 4
      push_own_id2(L, ctx, top + 4);
      // Without this comparison a late deletion of (12, 1) would remove (12, 2), which shares its
      // first ID.
      if (lua_rawequal(L, -1, b)) {
        lua_pushvalue(L, a);
        lua_pushnil(L);
        lua_rawset(L, top + 3);
        // The instance is still on the stack, so it can be marked after its map entry is gone.
        mark_deleted(L, ctx, top + 4);
        lua_settop(L, top);
        return;
      }
    }
  }
  // Keeps only the two converted IDs, so the slots for the second search start again at top + 3.
  lua_settop(L, top + 2);
  if (push_slot(L, ctx, kDeletedMap) != LUA_TTABLE) {  // 3
    lua_settop(L, top);
    return;
  }
  lua_pushvalue(L, a);
  if (lua_rawget(L, top + 3) == LUA_TTABLE) {  // 4
    lua_pushvalue(L, b);
    if (lua_rawget(L, top + 4) != LUA_TNIL) {  // 5
      lua_pushvalue(L, b);
      lua_pushnil(L);
      lua_rawset(L, top + 4);  // the inner map stays, empty or not
      mark_deleted(L, ctx, top + 5);
    }
  }
  lua_settop(L, top);
}

int push_logic_view(lua_State* L, int ctx, int inst, int object_type) {
  lua::check_stack(L, 24);
  ctx = lua_absindex(L, ctx);
  inst = lua_absindex(L, inst);
  object_type = lua_absindex(L, object_type);
  // The result is nil and nothing is registered when the instance is not a table.
  if (lua_type(L, inst) != LUA_TTABLE) {
    lua_pushnil(L);
    return LUA_TNIL;
  }
  int top = lua_gettop(L);
  // A view is made over the instance data itself, also when the instance is
  // a view already (a second construction), so views never nest.
  if (!push_view_data(L, inst) || lua_type(L, -1) != LUA_TTABLE) {
    // The instance is not a view, so it serves as the data itself.
    lua_settop(L, top);
    lua_pushvalue(L, inst);
  }
  int data = top + 1;
  push_slot(L, ctx, kKeyClass);
  push_instance_member(L, data, -1);  // 3
  // Only the number 2 selects Space; nil, other numbers and texts give Logic.
  bool space = lua_type(L, object_type) == LUA_TNUMBER && lua_tonumber(L, object_type) == engine::kLogicObjectSpace;
  push_member(L, space ? "Space" : "Logic");  // 4
  push_instance_view(L, data, top + 3, top + 4);  // 5
  int view = top + 5;
  push_slot(L, ctx, kKeyBaseID);
  push_instance_member(L, view, -1);  // 7
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -2, 2);
    // Registering the view replaces the plain data as the live entry, so later lookups answer with
    // the view. With either ID missing, the view is returned but not registered.
    if (!lua_isnil(L, -1) && !lua_isnil(L, -2)) register_instance(L, ctx, -2, -1, view);
  }
  lua_settop(L, view);
  // Moves the view over the data slot and drops the working values, leaving one result.
  lua_replace(L, top + 1);
  lua_settop(L, top + 1);
  return LUA_TTABLE;
}

// Gives a plain table with only the base ID: no view, no class and no entry in the maps. The list
// is shared and not copied, so a later change to it shows in the instance.
void push_bare_instance(lua_State* L, int ctx, int list) {
  ctx = lua_absindex(L, ctx);
  list = lua_absindex(L, list);
  lua_createtable(L, 0, 1);
  push_slot(L, ctx, kKeyBaseID);
  lua_pushvalue(L, list);
  lua_rawset(L, -3);
}

void open_instance_registry(lua_State* L, int ns) {
  // This context is the upvalue that the functions above read through context_upvalue(), which
  // gives them all the same maps.
  push_registry_context(L);
  lua::set_closures(L, ns, kFunctions, 1);
}

}  // namespace zolk
