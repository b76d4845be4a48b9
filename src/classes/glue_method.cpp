#include "classes/glue_method.h"

#include "core/context.h"
#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"

namespace zolk::gm {
namespace {

// Upvalues of every operation's closure. The keys the hot path reads are held
// as strings here: a key pushed from an upvalue costs no lookup of a C text.
enum Upvalue { kDescriptor = 1, kQName, kTarget, kTextTarget, kGlobals, kGlueKey, kDataKey, kBaseIdKey };

inline int uv(int i) { return lua_upvalueindex(i); }

inline const GlueMethod& descriptor(lua_State* L) {
  return *static_cast<const GlueMethod*>(lua_touserdata(L, uv(kDescriptor)));
}

inline const char* qname(lua_State* L) { return lua_tostring(L, uv(kQName)); }

void push_number(lua_State* L, double v) {
  if (v == static_cast<double>(static_cast<lua_Integer>(v)) && v > -9.2e18 && v < 9.2e18)
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  else
    lua_pushnumber(L, v);
}

void test_line(lua_State* L, const GlueMethod& d) {
  if (d.test_detail)
    log(L, nullptr, "[TEST] %s - %v", qname(L), d.test_detail);
  else
    log(L, nullptr, "[TEST] %s", qname(L));
}

int failed(lua_State* L, const GlueMethod& d) {
  if (d.missing_whole)
    log(L, d.tag, "%s", d.missing);
  else
    log(L, d.tag, "%s - %s is nil.", qname(L), d.missing);
  return push_value(L, d.fail);
}

bool checks_pass(lua_State* L, const GlueMethod& d) {
  for (std::uint32_t bits = d.need; bits; bits &= bits - 1)
    if (!lua_toboolean(L, __builtin_ctz(bits))) return false;
  for (std::uint32_t bits = d.need_text; bits; bits &= bits - 1) {
    int p = __builtin_ctz(bits);
    if (lua_type(L, p) != LUA_TSTRING || lua_rawlen(L, p) == 0) return false;
  }
  for (std::uint32_t bits = d.need_id; bits; bits &= bits - 1) {
    if (!push_base_id(L, __builtin_ctz(bits))) return false;
    lua_pop(L, 2);
  }
  if (d.need_field) {
    lua::get_field(L, 1, d.need_field);
    bool held = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!held) return false;
  }
  return true;
}

int push_spread(lua_State* L, const Arg& a) {
  bool list = lua_type(L, a.param) == LUA_TTABLE;
  for (int i = 0; i < a.count; ++i) {
    if (list)
      lua_geti(L, a.param, a.index[i]);
    else
      lua_pushnil(L);
    if (a.def[i] != kNoDefault && !lua_toboolean(L, -1)) {
      lua_pop(L, 1);
      lua_pushinteger(L, a.def[i]);
    }
  }
  return a.count;
}

// Pushes the mapped arguments; `id` is the slot of the instance's first base-ID
// number (0 for none), `given` the count of arguments the caller passed.
int push_args(lua_State* L, const GlueMethod& d, int id, int given) {
  int rest = 0;
  if (d.has_rest)
    for (int i = 0; i < d.nargs; ++i)
      if (d.arg[i].kind == ArgKind::Rest && given >= d.arg[i].param) rest += given - d.arg[i].param + 1;
  // The call entered with LUA_MINSTACK free slots, of which at most six hold
  // the glue table, the base ID and the function by now.
  if (d.pushes + rest > LUA_MINSTACK - 8) lua::check_stack(L, d.pushes + rest + 8);

  int n = 0;
  for (int i = d.id_first ? 1 : 0; i < d.nargs; ++i) {
    const Arg& a = d.arg[i];
    switch (a.kind) {
      case ArgKind::Id:
        if (id) {
          lua_pushvalue(L, id);
          lua_pushvalue(L, id + 1);
        } else if (!push_base_id(L, 1)) {
          lua_pushnil(L);
          lua_pushnil(L);
        }
        n += 2;
        break;
      case ArgKind::TargetId:
        if (!push_base_id(L, a.param)) {
          lua_pushnil(L);
          lua_pushnil(L);
        }
        n += 2;
        break;
      case ArgKind::Param:
        lua_pushvalue(L, a.param);
        ++n;
        break;
      case ArgKind::Or:
        if (lua_toboolean(L, a.param))
          lua_pushvalue(L, a.param);
        else
          push_value(L, a.value);
        ++n;
        break;
      case ArgKind::IfNil:
        if (!lua_isnil(L, a.param))
          lua_pushvalue(L, a.param);
        else
          push_value(L, a.value);
        ++n;
        break;
      case ArgKind::Not:
        lua_pushboolean(L, !lua_toboolean(L, a.param));
        ++n;
        break;
      case ArgKind::Const:
        n += push_value(L, a.value);
        break;
      case ArgKind::Spread:
        n += push_spread(L, a);
        break;
      case ArgKind::Range:
        for (int p = a.param; p <= a.count; ++p) lua_pushvalue(L, p);
        n += a.count - a.param + 1;
        break;
      case ArgKind::Rest:
        for (int p = a.param; p <= given; ++p) lua_pushvalue(L, p);
        if (given >= a.param) n += given - a.param + 1;
        break;
      case ArgKind::Custom:
        n += a.push(L, a.param);
        break;
      case ArgKind::Field:
        lua::get_field(L, a.param, a.value.text);
        ++n;
        break;
    }
  }
  return n;
}

int finish(lua_State* L, const GlueMethod& d, int results) {
  int first = lua_gettop(L) - results + 1;
  switch (d.returns) {
    case Returns::Nothing:
      return 0;
    case Returns::Glue:
      return results;
    case Returns::List:
      lua::pack_top(L, results);
      return 1;
    case Returns::ListIfFirst:
      if (results > 0 && !lua_isnil(L, first)) {
        lua::pack_top(L, results);
        return 1;
      }
      lua_pushnil(L);
      return 1;
    case Returns::FirstOr:
      if (results > 0 && !lua_isnil(L, first)) {
        lua_settop(L, first);
        return 1;
      }
      return push_value(L, d.result);
    case Returns::Param:
      lua_pushvalue(L, d.result_param);
      return 1;
    case Returns::Fixed:
      return push_value(L, d.result);
    case Returns::Hook:
      return d.hook(L, first, results);
  }
  return 0;
}

int call_forward(lua_State* L, const GlueMethod& d, int given) {
  if (d.forward_class) {
    push_member(L, d.forward_class);
    lua::get_field(L, -1, d.target);
    lua_remove(L, -2);
  } else {
    push_member(L, d.target);
  }
  int fn = lua_gettop(L);
  if (!lua::is_callable(L, fn)) {
    log(L, "error", "%s - %s is missing.", qname(L), d.target);
    return push_value(L, d.fail);
  }
  int n = push_args(L, d, 0, given);
  lua_call(L, n, LUA_MULTRET);
  return d.returns == Returns::Nothing ? 0 : lua_gettop(L) - fn + 1;
}

// Pushes the `_baseID` list of the instance at idx and answers its slot;
// answers 0, with the stack back at `top`, when it is no table. The instance's
// data may stay below the list.
//
// An instance view holds its instance's data as the own member
// `_originalData`, so its base ID is read from the data directly, which is the
// value a lookup through the view finds (classes hold no `_baseID`), without
// running the view's lookup: this is the hot path of every glue method. Any
// other value is read as a script would read `instance._baseID`.
int push_id_list(lua_State* L, int idx, int top) {
  if (lua_type(L, idx) != LUA_TTABLE) return 0;
  lua_pushvalue(L, uv(kDataKey));
  if (lua_rawget(L, idx) == LUA_TTABLE) {
    lua_pushvalue(L, uv(kBaseIdKey));
    if (lua_gettable(L, top + 1) == LUA_TTABLE) return top + 2;
  }
  lua_settop(L, top);
  lua_pushvalue(L, uv(kBaseIdKey));
  if (lua_gettable(L, idx) == LUA_TTABLE) return top + 1;
  lua_settop(L, top);
  return 0;
}

// Pushes both numbers of the list at `list`; answers false, with the stack back
// at `top`, when either is missing.
inline bool push_id_numbers(lua_State* L, int list, int top) {
  if (lua_rawgeti(L, list, 1) != LUA_TNIL && lua_rawgeti(L, list, 2) != LUA_TNIL) return true;
  lua_settop(L, top);
  return false;
}

int call(lua_State* L) {
  const GlueMethod& d = descriptor(L);
  int given = lua_gettop(L);
  int base = given;
  if (given < d.nparams) {
    lua_settop(L, d.nparams);
    base = d.nparams;
  }
  if (d.is_forward) return call_forward(L, d, given);

  lua_pushvalue(L, uv(kGlueKey));
  if (lua_gettable(L, uv(kGlobals)) != LUA_TTABLE) {
    lua_pop(L, 1);
    if (!d.checked) return 0;
    test_line(L, d);
    return push_value(L, d.test);
  }
  int glue = base + 1;
  // The base ID: its numbers go straight into the glue call's arguments when
  // they come first there, otherwise into slots the arguments copy.
  int list = 0, id = 0;
  if (d.is_method && d.uses_id) {
    list = push_id_list(L, 1, glue);
    if (!list && d.checked) return failed(L, d);
    if (!d.id_first) {
      int top = list ? list : glue;
      if (list && push_id_numbers(L, list, top)) {
        id = top + 1;
      } else {
        if (d.checked) return failed(L, d);
        lua_pushnil(L);
        lua_pushnil(L);
        id = top + 1;
      }
    }
  }
  if (d.checked && (d.need | d.need_text | d.need_id || d.need_field) && !checks_pass(L, d)) return failed(L, d);

  int function = uv(kTarget);
  if (d.by_type) {
    int t = lua_type(L, d.by_type);
    if (t == LUA_TSTRING) {
      function = uv(kTextTarget);
    } else if (t != LUA_TNUMBER) {
      log(L, "error", "%s - %s", qname(L), d.type_error);
      return push_value(L, d.fail);
    }
  }
  lua_pushvalue(L, function);
  if (lua_gettable(L, glue) != LUA_TFUNCTION && !lua::is_callable(L, -1)) {
    lua_pop(L, 1);
    log(L, "error", "%s - glue function %v is missing.", qname(L), function);
    return push_value(L, d.fail);
  }
  int n = 0;
  if (d.id_first) {
    int top = (list ? list : glue) + 1;  // the function is on top
    if (!list || !push_id_numbers(L, list, top)) {
      if (d.checked) return failed(L, d);
      lua_pushnil(L);
      lua_pushnil(L);
    }
    n = 2;
  }
  n += push_args(L, d, id, given);
  if (d.returns == Returns::Nothing) {
    lua_call(L, n, 0);
    return 0;
  }
  return finish(L, d, glue_call(L, n));
}

}  // namespace

int push_value(lua_State* L, const Value& v) {
  switch (v.kind) {
    case ValueKind::None:
      return 0;
    case ValueKind::Nil:
      lua_pushnil(L);
      return 1;
    case ValueKind::False:
      lua_pushboolean(L, 0);
      return 1;
    case ValueKind::True:
      lua_pushboolean(L, 1);
      return 1;
    case ValueKind::Number:
      push_number(L, v.number);
      return 1;
    case ValueKind::Text:
      lua_pushstring(L, v.text);
      return 1;
    case ValueKind::Member:
      push_member(L, v.text);
      return 1;
    case ValueKind::EmptyTable:
      lua_createtable(L, 0, 0);
      return 1;
  }
  return 0;
}

bool answers_true(lua_State* L, int idx, const char* member) {
  idx = lua_absindex(L, idx);
  lua::get_field(L, idx, member);
  if (lua_isnil(L, -1) || !lua::is_callable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  bool yes = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return yes;
}

void add_methods(lua_State* L, int t, const char* owner, const GlueMethod* list, std::size_t n) {
  t = lua_absindex(L, t);
  for (std::size_t i = 0; i < n; ++i) {
    const GlueMethod& d = list[i];
    const char* op = d.log_name ? d.log_name : d.name;
    lua_pushlightuserdata(L, const_cast<GlueMethod*>(&d));
    if (owner)
      lua_pushfstring(L, "ZOLK.%s.%s", owner, op);
    else
      lua_pushfstring(L, "ZOLK.%s", op);
    lua_pushstring(L, d.target);
    lua_pushstring(L, d.text_target);  // nil when there is none
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushliteral(L, "ZOLKGLUE");
    lua_pushliteral(L, "_originalData");
    lua_pushliteral(L, "_baseID");
    lua_pushcclosure(L, lua::guarded<call>, 8);
    lua::set_field(L, t, d.name);
  }
}

}  // namespace zolk::gm
