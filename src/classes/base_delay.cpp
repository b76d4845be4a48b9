// Delayed calls: a one-shot handler stored on the target instance under a
// generated timer name ("__ZolK_Delay_Timer_<n>", n from the global
// __TEMP_TIMER_INDEX, which only grows), fired by an engine loop timer whose
// handler name is that same name. The handler runs the method once, removes
// itself and answers RESULT_NOT_FOUND, which ends the engine's loop timer.
#include "classes/base.h"
#include "core/context.h"
#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "lua/text.h"

namespace zolk {
namespace {

constexpr const char kFunctionQName[] = "ZOLK.Base.GlueCallFunctionWithDelay";
constexpr const char kMethodQName[] = "ZOLK.Base.GlueCallMethodWithDelayNFlag";
constexpr const char kTimerPrefix[] = "__ZolK_Delay_Timer_";
constexpr const char kCounter[] = "__TEMP_TIMER_INDEX";
constexpr lua_Integer kResultNotFound = 10001;

// Upvalues of a one-shot handler.
enum Handler { kIsMethod = 1, kFunctionName, kTimerName, kPayload, kCount };

inline int uv(int i) { return lua_upvalueindex(i); }

// The method of a delayed method call with its instance and stored arguments,
// as the function TryAndCatchException runs. Upvalues: method, instance,
// argument list, argument count.
int run_method(lua_State* L) {
  lua_Integer count = lua_tointeger(L, uv(4));
  lua::check_stack(L, static_cast<int>(count) + 2);
  lua_pushvalue(L, uv(1));
  lua_pushvalue(L, uv(2));
  for (lua_Integer i = 1; i <= count; ++i) lua_rawgeti(L, uv(3), i);
  lua_call(L, static_cast<int>(count) + 1, 0);
  return 0;
}

// The one-shot handler: handler(instance, ...), the rest ignored.
int fire(lua_State* L) {
  lua_settop(L, 1);
  bool is_method = lua_toboolean(L, uv(kIsMethod));
  // The method is looked up anew for the instance's base ID, as the engine's
  // dispatch would look it up.
  push_member(L, "GetMethod");  // 2
  if (lua::is_callable(L, 2)) {
    lua_pushvalue(L, uv(kFunctionName));
    if (!push_base_id(L, 1)) {
      lua_pushnil(L);
      lua_pushnil(L);
    }
    lua_call(L, 3, 1);
  } else {
    lua_settop(L, 1);
    lua_pushnil(L);
  }
  if (lua::is_callable(L, 2)) {
    if (!is_method) {
      // Not caught: an error leaves the handler in place for the engine to see.
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 1);
      lua_pushvalue(L, uv(kPayload));
      lua_call(L, 2, 0);
    } else {
      push_member(L, "TryAndCatchException");
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 1);
      lua_pushvalue(L, uv(kPayload));
      lua_pushvalue(L, uv(kCount));
      lua_pushcclosure(L, lua::guarded<run_method>, 4);
      if (lua::is_callable(L, -2))
        lua_call(L, 1, 0);
      else
        lua_pcall(L, 0, 0, 0);
    }
  } else {
    log(L, nullptr, "%s - method is nil.", is_method ? kMethodQName : kFunctionQName);
  }
  lua_settop(L, 1);
  if (lua::is_table(L, 1)) {
    lua_pushvalue(L, uv(kTimerName));
    lua_pushnil(L);
    lua_settable(L, 1);
  }
  if (push_member(L, "RESULT_NOT_FOUND") != LUA_TNUMBER) {
    lua_pop(L, 1);
    lua_pushinteger(L, kResultNotFound);
  }
  return 1;
}

// Pushes the next timer name and advances the counter.
void push_timer_name(lua_State* L) {
  lua_getglobal(L, kCounter);
  int counter = lua_gettop(L);
  if (lua_type(L, counter) != LUA_TNUMBER) {
    // A counter a script overwrote: a numeral text counts as its number,
    // anything else starts again at 1.
    lua_Number n = 1;
    lua::read_number(L, counter, &n);
    lua_pop(L, 1);
    if (n == static_cast<lua_Number>(static_cast<lua_Integer>(n)))
      lua_pushinteger(L, static_cast<lua_Integer>(n));
    else
      lua_pushnumber(L, n);
  }
  lua::push_format(L, "%s%v", kTimerPrefix, counter);
  if (lua_isinteger(L, counter))
    lua_pushinteger(L, lua_tointeger(L, counter) + 1);
  else
    lua_pushnumber(L, lua_tonumber(L, counter) + 1);
  lua_setglobal(L, kCounter);
  lua_remove(L, counter);
}

// The request shared by both operations: target 1, functionName 2, the delay
// at `delay`, the flag at `flag` (0: no sixth timer argument). The handler's
// payload is on top of the stack (the argument, or the list of further
// arguments) with its count below it; both are consumed.
int request(lua_State* L, const char* qname, bool is_method, int delay, int flag) {
  int payload = lua_gettop(L);
  if (!push_glue_table(L)) {
    log(L, nullptr, "[TEST] %s", qname);
    return 0;
  }
  int glue = lua_gettop(L);
  if (!push_base_id(L, 1) || !lua::is_present(L, 2)) {
    log(L, "error", "%s - targetInstance is nil.", qname);
    return 0;
  }
  int id = glue + 1;
  lua_pushliteral(L, "SetLoopTimer");
  if (!glue_fetch(L, glue, -1, qname)) return 0;
  int fn = lua_gettop(L);
  push_timer_name(L);
  int name = lua_gettop(L);

  lua_pushvalue(L, name);
  if (lua::get_key(L, 1) != LUA_TNIL) {
    log(L, "error", "%s - targetInstance already has %v", qname, name);
    return 0;
  }
  lua_pop(L, 1);

  lua_pushvalue(L, name);  // the key
  lua_pushboolean(L, is_method);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, name);
  lua_pushvalue(L, payload);
  lua_pushvalue(L, payload - 1);
  lua_pushcclosure(L, lua::guarded<fire>, 5);
  lua_settable(L, 1);  // through a view it lands in the instance's own data

  lua_pushvalue(L, fn);
  lua_pushvalue(L, id);
  lua_pushvalue(L, id + 1);
  lua_pushvalue(L, name);
  lua_pushvalue(L, delay);
  lua_pushvalue(L, name);
  if (flag) lua_pushvalue(L, flag);
  lua_call(L, flag ? 6 : 5, 0);
  lua_pushvalue(L, name);
  return 1;
}

// GlueCallFunctionWithDelay(targetInstance, functionName, argument, delayTimeInMillisec)
int GlueCallFunctionWithDelay(lua_State* L) {
  lua_settop(L, 4);
  lua_pushinteger(L, 1);
  lua_pushvalue(L, 3);
  return request(L, kFunctionQName, false, 4, 0);
}

// GlueCallMethodWithDelayNFlag(targetInstance, functionName, TIMER_TypeFlag,
// delayTimeInMillisec, ...): the further arguments are held by reference, in order.
int GlueCallMethodWithDelayNFlag(lua_State* L) {
  int given = lua_gettop(L);
  int extra = given > 4 ? given - 4 : 0;
  if (given < 4) lua_settop(L, 4);
  lua_pushinteger(L, extra);
  lua_createtable(L, extra, 0);
  for (int i = 1; i <= extra; ++i) {
    lua_pushvalue(L, 4 + i);
    lua_rawseti(L, -2, i);
  }
  return request(L, kMethodQName, true, 4, 3);
}

const luaL_Reg kFunctions[] = {
    {"GlueCallFunctionWithDelay", lua::guarded<GlueCallFunctionWithDelay>},
    {"GlueCallMethodWithDelayNFlag", lua::guarded<GlueCallMethodWithDelayNFlag>},
    {nullptr, nullptr},
};

}  // namespace

void open_base_delay(lua_State* L, int cls) { lua::set_functions(L, cls, kFunctions); }

}  // namespace zolk
