#include "classes/glue_method.h"

#include "core/context.h"
#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"

namespace zolk::gm {
namespace {

// Upvalues of every operation's closure.
enum Upvalue { kDescriptor = 1, kQName, kTarget, kTextTarget };

inline const GlueMethod& descriptor(lua_State* L) {
  return *static_cast<const GlueMethod*>(lua_touserdata(L, lua_upvalueindex(kDescriptor)));
}

inline const char* qname(lua_State* L) { return lua_tostring(L, lua_upvalueindex(kQName)); }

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
  int room = 4 * d.nargs + rest;
  if (room > LUA_MINSTACK - 6) luaL_checkstack(L, room, nullptr);

  int n = 0;
  for (int i = 0; i < d.nargs; ++i) {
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

int call(lua_State* L) {
  const GlueMethod& d = descriptor(L);
  int given = lua_gettop(L);
  int base = d.has_rest && given > d.nparams ? given : d.nparams;
  lua_settop(L, base);
  if (d.is_forward) return call_forward(L, d, given);

  if (!push_glue_table(L)) {
    if (!d.checked) return 0;
    test_line(L, d);
    return push_value(L, d.test);
  }
  int glue = base + 1;
  int id = 0;
  if (d.is_method) {
    if (push_base_id(L, 1))
      id = glue + 1;
    else if (d.checked)
      return failed(L, d);
  }
  if (d.checked && (d.need | d.need_text | d.need_id) && !checks_pass(L, d)) return failed(L, d);

  int fn_name = lua_upvalueindex(kTarget);
  if (d.by_type) {
    int t = lua_type(L, d.by_type);
    if (t == LUA_TSTRING) {
      fn_name = lua_upvalueindex(kTextTarget);
    } else if (t != LUA_TNUMBER) {
      log(L, "error", "%s - %s", qname(L), d.type_error);
      return push_value(L, d.fail);
    }
  }
  if (!glue_fetch(L, glue, fn_name, qname(L))) return push_value(L, d.fail);
  int n = push_args(L, d, id, given);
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
    lua_pushcclosure(L, lua::guarded<call>, 4);
    lua::set_field(L, t, d.name);
  }
}

}  // namespace zolk::gm
