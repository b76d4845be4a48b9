#include "core/framework_module.h"

#include "core/aliases.h"
#include "core/constants.h"
#include "core/context.h"
#include "core/log.h"
#include "core/protect.h"
#include "core/runtime.h"
#include "core/typed_values.h"
#include "classes/framework_classes.h"
#include "host/module_cache.h"
#include "host/recorder.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "object/class_registry.h"
#include "object/creation.h"
#include "object/dispatch.h"
#include "object/dynamic_data.h"
#include "object/graphic_instance.h"
#include "object/instance_registry.h"
#include "object/instance_view.h"
#include "props/builders.h"
#include "services/services.h"
#include "util/utilities.h"

namespace zolk {
namespace {

using Definer = void (*)(lua_State*, int ns);

// What _ZolKCommon defines, in its order: core services, constants, typed
// values, utilities, builders, class registry and instance operations,
// services, classes, resource builders. JSON members and aliases follow.
const Definer kDefiners[] = {
    // core services
    open_log,
    open_protect,
    open_runtime,
    // constants and typed values
    open_constants,
    open_typed_values,
    // utilities and builders
    open_utilities,
    open_builders,
    // class registry, instances and object creation
    open_class_registry,
    open_instance_view,
    open_instance_registry,
    open_dispatch,
    open_graphic_instance,
    open_creation,
    // services
    open_services,
    // object classes and resource builders
    open_framework_classes,
};

void set_mode_flags(lua_State* L) {
  lua_pushboolean(L, 1);
  lua_setglobal(L, "MODE_DEBUG_INTERNAL");
  lua_pushboolean(L, 0);
  lua_setglobal(L, "MODE_DEBUG");
  lua_pushboolean(L, 0);
  lua_setglobal(L, "MODE_ASSERT");
  lua_pushliteral(L, "");
  lua_setglobal(L, "DEBUG_FILE");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "PROTECT_CLASS");
  lua_pushinteger(L, 1);
  lua_setglobal(L, "__TEMP_TIMER_INDEX");
  lua_pushboolean(L, 0);
  lua_setglobal(L, "PRINT_DB");
}

// The compatibility globals old content expects: unpack and loadstring.
void set_compatibility_globals(lua_State* L) {
  lua_getglobal(L, "table");
  lua::get_field(L, -1, "unpack");
  lua_setglobal(L, "unpack");
  lua_pop(L, 1);
  lua_getglobal(L, "load");
  lua_setglobal(L, "loadstring");
}

// JSON: JSON is the module start-up loads second (dkjson), CJSON the first.
void set_json_members(lua_State* L, int ns) {
  lua_getglobal(L, "package");
  lua::get_field(L, -1, "loaded");
  lua::get_field(L, -1, "dkjson");
  lua_setfield(L, ns, "JSON");
  lua::get_field(L, -1, "cjson");
  lua_setfield(L, ns, "CJSON");
  lua_pop(L, 2);
}

int common_module(lua_State* L) {
  set_compatibility_globals(L);
  int ns = lua::new_table(L, 0, 1024);
  lua_pushvalue(L, ns);
  lua_setglobal(L, "ZOLK");
  set_namespace(L, ns);
  set_mode_flags(L);
  for (Definer d : kDefiners) {
    d(L, ns);
    lua_settop(L, ns);
  }
  set_json_members(L, ns);
  open_aliases(L, ns);
  push_readonly_view(L, ns);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "ZOLK");
  return 1;
}

int dynamic_data_module(lua_State* L) {
  define_dynamic_data(L);
  lua_getglobal(L, "ZOLK_DYNAMIC_DATA");
  return 1;
}

// Loads one unit by name through the module loader; a JSON module that is not
// installed stops start-up with the package to install.
void require(lua_State* L, const char* name, const char* package) {
  lua_getglobal(L, "require");
  lua_pushstring(L, name);
  if (lua_pcall(L, 1, 0, 0) == LUA_OK) return;
  if (package)
    lua_pushfstring(L, "zolk: start-up needs the JSON module '%s' (install the Debian package %s):\n%s", name,
                    package, lua_tostring(L, -1));
  else
    lua_pushfstring(L, "zolk: start-up failed loading '%s':\n%s", name, lua_tostring(L, -1));
  lua_error(L);
}

int startup_module(lua_State* L) {
  require(L, "cjson", "lua-cjson");
  require(L, "dkjson", "lua-dkjson");
  require(L, "_ZolKCommon", nullptr);
  require(L, "_ZolKDynamicData", nullptr);
  lua_pushboolean(L, 0);
  lua_setglobal(L, "MODE_DEBUG");
  lua_pushstring(L, kDefaultLogFile);
  lua_setglobal(L, "DEBUG_FILE");
  lua_pushboolean(L, 0);
  lua_setglobal(L, "MODE_ASSERT");
  lua_getglobal(L, "ZOLK");
  return 1;
}

}  // namespace

int open_common_module(lua_State* L) { return lua::guarded<common_module>(L); }
int open_dynamic_data_module(lua_State* L) { return lua::guarded<dynamic_data_module>(L); }
int open_startup_module(lua_State* L) { return lua::guarded<startup_module>(L); }

void install_load_units(lua_State* L) {
  host::install_module_cache(L);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, open_startup_module);
  lua_setfield(L, -2, "_ZolKStartup");
  lua_pushcfunction(L, open_common_module);
  lua_setfield(L, -2, "_ZolKCommon");
  lua_pushcfunction(L, open_dynamic_data_module);
  lua_setfield(L, -2, "_ZolKDynamicData");
  // The recording glue for tests of the framework and of content.
  lua_pushcfunction(L, host::open_recorder_module);
  lua_setfield(L, -2, "zolk.recorder");
  lua_pop(L, 1);
}

bool start_framework(lua_State* L) {
  install_load_units(L);
  // Start-up allocates a few thousand objects that all stay alive: collecting
  // during it only costs time.
  bool collecting = lua_gc(L, LUA_GCISRUNNING) != 0;
  lua_gc(L, LUA_GCSTOP);
  lua_getglobal(L, "require");
  lua_pushliteral(L, "_ZolKStartup");
  int status = lua_pcall(L, 1, 0, 0);
  if (collecting) lua_gc(L, LUA_GCRESTART);
  if (status == LUA_OK) {
    host::pin_loaded_c_modules(L);
    return true;
  }
  if (lua_type(L, -1) != LUA_TSTRING) {
    lua_pop(L, 1);
    lua_pushliteral(L, "zolk: start-up failed");
  }
  return false;
}

}  // namespace zolk
