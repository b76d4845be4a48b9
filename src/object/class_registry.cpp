/*
 * Keeps script classes by name in CLASSMAP and links each subclass to its superclass through
 * __index and a _superClass field. A class is started, which registers an open table, then filled
 * by its author, then finished, which puts a read-only view in its place. The C++ helpers at the
 * end call the same functions that scripts use, so both follow the same rules. open_class_registry
 * must run first, since the other functions look CLASSMAP up on each call.
 */
#include "object/class_registry.h"

#include "core/context.h"
#include "core/log.h"
#include "core/protect.h"
#include "lua/args.h"
#include "lua/guard.h"

namespace zolk {
namespace {

// Pushes ZOLK.CLASSMAP (the add-only view).
int push_classmap(lua_State* L) { return push_member(L, "CLASSMAP"); }

// Nil and NaN cannot key a Lua table, and assigning under them would raise; NaN is the one number
// that differs from itself.
bool usable_key(lua_State* L, int i) {
  if (lua_isnoneornil(L, i)) return false;
  return !(lua_type(L, i) == LUA_TNUMBER && lua_tonumber(L, i) != lua_tonumber(L, i));
}

// Nil, false and "" all mean that no superclass was asked for, so the class is made without a
// logged error.
bool is_null_string(lua_State* L, int i) {
  return !lua_toboolean(L, i) || (lua_type(L, i) == LUA_TSTRING && lua_rawlen(L, i) == 0);
}

// _NewSubClass(entry): an empty table whose lookups fall through to entry.
int NewSubClass(lua_State* L) {
  lua_settop(L, 1);
  lua_createtable(L, 0, 4);
  lua_pushvalue(L, 1);
  // Kept as a field besides the __index link, because CallSuperClassMethod starts its search from
  // it.
  lua_setfield(L, -2, "_superClass");
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  return 1;
}

// StartClassDefinition(className, superClassName, classVersion)
int StartClassDefinition(lua_State* L) {
  lua_settop(L, 3);
  if (!usable_key(L, 1)) {
    log_nil(L, "ZOLK.StartClassDefinition", "className");
    return 0;
  }
  push_classmap(L);  // 4
  lua_pushvalue(L, 1);
  // A name already taken gives back its entry as it is; the superclass and version passed this
  // time are ignored.
  if (lua::get_key(L, 4) != LUA_TNIL) return 1;
  lua_pop(L, 1);

  bool made = false;
  if (!is_null_string(L, 2)) {
    lua_pushvalue(L, 2);
    lua::get_key(L, 4);
    // Only a table can be a superclass: a script may have stored any value
    // under a new name of CLASSMAP.
    if (lua::is_table(L, -1)) {
      int super = lua_gettop(L);
      // This read follows __index, so a superclass may supply its own builder. If that builder
      // returns something other than a table, the result is dropped and a plain class without a
      // superclass is made below.
      lua_getfield(L, super, "_NewSubClass");
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, super);
        lua_call(L, 1, 1);
        made = lua::is_table(L, -1);
        if (!made) lua_pop(L, 1);
      } else {
        lua_pop(L, 1);
        lua_pushcfunction(L, lua::guarded<NewSubClass>);
        lua_pushvalue(L, super);
        lua_call(L, 1, 1);
        made = true;
      }
      // Takes the superclass out from under the new table, so that just the class remains above
      // CLASSMAP, as in the plain case.
      if (made) lua_remove(L, super);
      else lua_pop(L, 1);
    } else {
      lua_pop(L, 1);
      log(L, "error", "ZOLK.OpenClassDefinition - can not find superClass [%v] of [%v]", 2, 1);
    }
  }
  if (!made) lua_createtable(L, 0, 4);
  int cls = lua_gettop(L);

  lua_pushvalue(L, 1);
  lua_pushvalue(L, cls);
  lua_settable(L, 4);  // through the add-only view

  lua_pushvalue(L, 1);
  lua_setfield(L, cls, "_className");
  // Without a version the field stays unset, and a class built by NewSubClass then reads its
  // superclass's version.
  if (!lua_isnil(L, 3)) {
    lua_pushvalue(L, 3);
    lua_setfield(L, cls, "_classVersion");
  }
  // Set on every new class, so it hides a custom builder inherited from the superclass. A class
  // that wants its own must assign it after this function returns.
  lua_pushcfunction(L, lua::guarded<NewSubClass>);
  lua_setfield(L, cls, "_NewSubClass");
  return 1;
}

// The same as StartClassDefinition with the version fixed at 2, placed in slot 3 where that
// function expects it.
int OpenClassDefinition(lua_State* L) {
  lua_settop(L, 2);
  lua_pushinteger(L, 2);
  return StartClassDefinition(L);
}

// An unusable or unknown name returns before the global PROTECT_CLASS is touched. Otherwise the
// global is false while the entry is replaced and true afterwards, whatever it held before. An
// entry that is not a table stays as it is.
int FinishClassDefinition(lua_State* L) {
  lua_settop(L, 1);
  if (!usable_key(L, 1)) return 0;
  push_classmap(L);  // 2
  lua_pushvalue(L, 1);
  if (lua::get_key(L, 2) == LUA_TNIL) return 0;
  int entry = lua_gettop(L);
  lua_pushboolean(L, 0);
  lua_setglobal(L, "PROTECT_CLASS");
  if (lua::is_table(L, entry)) {
    lua_pushvalue(L, 1);
    push_readonly_view(L, entry);
    lua_settable(L, 2);
  }
  lua_pushboolean(L, 1);
  lua_setglobal(L, "PROTECT_CLASS");
  return 0;
}

int GetClass(lua_State* L) {
  lua_settop(L, 1);
  push_classmap(L);
  lua_pushvalue(L, 1);
  lua::get_key(L, 2);
  return 1;
}

// CallSuperClassMethod(curClassName, methodName, thisInstance, ...)
int CallSuperClassMethod(lua_State* L) {
  // Pads missing arguments with nil, so that slot 3 exists and the argument count below is never
  // negative.
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  if (lua_isnil(L, 2)) {
    log(L, nullptr, "ZOLK.CallSuperClassMethod - can not find methodName.");
    return 0;
  }
  int args = lua_gettop(L);
  push_classmap(L);
  lua_pushvalue(L, 1);
  if (lua::get_key(L, -2) == LUA_TNIL) {
    lua_settop(L, args);
    log(L, nullptr, "ZOLK.CallSuperClassMethod - can not find current class.%v", 1);
    return 0;
  }
  bool found = false;
  // The search starts above the named class, not above the instance's class. A method must
  // therefore pass the name of the class that defines it: with C under B, a method of B passing
  // "C" would find itself again and recurse without end.
  if (lua::get_field(L, -1, "_superClass") == LUA_TTABLE) {
    lua_pushvalue(L, 2);
    lua::get_key(L, -2);
    found = lua_toboolean(L, -1) && lua::is_callable(L, -1);
  }
  if (!found) {
    lua_settop(L, args);
    log(L, nullptr, "ZOLK.CallSuperClassMethod - can not find curClass._superClass or curClass._superClass[methodName].");
    return 0;
  }
  int method = lua_gettop(L);
  lua::check_stack(L, args);
  for (int i = 3; i <= args; ++i) lua_pushvalue(L, i);
  lua_call(L, args - 2, LUA_MULTRET);
  // The results replace the function and its arguments from slot method upwards. With 5 arguments
  // the method sits in slot 9 and gets 3 values; if it returns 2, the top is 10 and 10 - 9 + 1 =
  // 2.
  return lua_gettop(L) - method + 1;
}

const luaL_Reg kFunctions[] = {
    {"StartClassDefinition", lua::guarded<StartClassDefinition>},
    {"OpenClassDefinition", lua::guarded<OpenClassDefinition>},
    {"FinishClassDefinition", lua::guarded<FinishClassDefinition>},
    {"GetClass", lua::guarded<GetClass>},
    {"CallSuperClassMethod", lua::guarded<CallSuperClassMethod>},
    {nullptr, nullptr},
};

}  // namespace

// Leaves one value on the stack, the class. The call gives StartClassDefinition a frame of its
// own, which it needs because it works with fixed slots. Version 0 is passed as nil, so no
// _classVersion is set.
void start_class(lua_State* L, const char* name, const char* super_name, int version) {
  lua_pushcfunction(L, lua::guarded<StartClassDefinition>);
  lua_pushstring(L, name);
  if (super_name)
    lua_pushstring(L, super_name);
  else
    lua_pushnil(L);
  if (version)
    lua_pushinteger(L, version);
  else
    lua_pushnil(L);
  lua_call(L, 3, 1);
}

void finish_class(lua_State* L, const char* name) {
  lua_pushcfunction(L, lua::guarded<FinishClassDefinition>);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

// Leaves only the entry on the stack, nil for an unknown name, and returns its Lua type.
int push_class(lua_State* L, const char* name) {
  push_classmap(L);
  int t = lua::get_field(L, -1, name);
  lua_remove(L, -2);
  return t;
}

void open_class_registry(lua_State* L, int ns) {
  ns = lua_absindex(L, ns);
  lua_newtable(L);
  push_addonly_view(L, -1);
  lua_setfield(L, ns, "CLASSMAP");
  // Drops the backing table, so the namespace holds only the view.
  lua_pop(L, 1);
  lua::set_functions(L, ns, kFunctions);
  // CloseClassDefinition is a second name for the same function.
  lua_getfield(L, ns, "FinishClassDefinition");
  lua_setfield(L, ns, "CloseClassDefinition");
}

}  // namespace zolk
