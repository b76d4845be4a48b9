// The interpreter that writes declared records (see record.h).
//
// A record is built completely before it is added to the set, so an error
// raised by a caller's own value (a hostile __index on an instance) leaves
// the set as it was. Lists and the set itself are read and written raw.
#include "props/record.h"

#include "core/context.h"
#include "core/glue.h"
#include "core/log.h"
#include "core/protect.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "object/instance_view.h"

namespace zolk::props {
namespace {

const char kCacheKey = 0;    // registry: literal address -> interned text
const char kLayoutsKey = 0;  // registry: component -> {tags in order..., [tag] = variant}

// The per-state table at `key`, created on first use; pushes it.
void push_registry_table(lua_State* L, const void* key) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 64);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

struct Group {
  int entry;  // stack slot of the current entry
};

// Pushes the value a source names.
void push_src(lua_State* L, const Frame& f, const Group* g, Src s) {
  if (!s.from_entry) {
    lua_pushvalue(L, f.slot(s.index));
  } else if (!g) {
    lua_pushnil(L);
  } else if (s.index == 0) {
    lua_pushvalue(L, g->entry);
  } else if (lua_type(L, g->entry) == LUA_TTABLE) {
    lua_rawgeti(L, g->entry, s.index);
  } else {
    lua_pushnil(L);
  }
}

bool test(lua_State* L, int idx, Test t) {
  switch (t) {
    case Test::Always: return true;
    case Test::IsNil: return lua_isnoneornil(L, idx);
    case Test::NotNil: return !lua_isnoneornil(L, idx);
    case Test::Truthy: return lua_toboolean(L, idx);
    case Test::NonZero:
      return lua_toboolean(L, idx) && !(lua_type(L, idx) == LUA_TNUMBER && lua_tonumber(L, idx) == 0);
    case Test::Positive: return lua_type(L, idx) == LUA_TNUMBER && lua_tonumber(L, idx) > 0;
    case Test::IsTable: return lua_type(L, idx) == LUA_TTABLE;
    case Test::NonEmpty: return lua_type(L, idx) == LUA_TTABLE && lua_rawlen(L, idx) > 0;
    case Test::IsFalse: return lua_type(L, idx) == LUA_TBOOLEAN && !lua_toboolean(L, idx);
  }
  return false;
}

bool holds_in(lua_State* L, const Frame& f, const Group* g, const Pred& p) {
  for (uint8_t k = 0; k < p.n; ++k) {
    const Term& t = p.terms[k];
    bool r;
    if (!t.src.from_entry) {
      r = test(L, f.slot(t.src.index), t.test);
    } else {
      push_src(L, f, g, t.src);
      r = test(L, -1, t.test);
      lua_pop(L, 1);
    }
    if (r == p.any) return r;
  }
  return !p.any || p.n == 0;
}

inline bool holds(lua_State* L, const Frame& f, const Group* g, const Pred& p) {
  return p.n == 0 || holds_in(L, f, g, p);
}

void push_member_value(lua_State* L, int cache, const char* name) {
  if (push_namespace(L) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  push_cached(L, cache, name);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

void push_value(lua_State* L, int cache, const Value& v) {
  switch (v.t) {
    case Value::T::None: lua_pushnil(L); break;
    case Value::T::Bool: lua_pushboolean(L, v.b); break;
    case Value::T::Int: lua_pushinteger(L, v.i); break;
    case Value::T::Real: lua_pushnumber(L, v.d); break;
    case Value::T::Text: push_cached(L, cache, v.s); break;
    case Value::T::Member: push_member_value(L, cache, v.s); break;
    case Value::T::Colour:
      lua_createtable(L, 5, 0);
      lua_pushinteger(L, 114);
      lua_rawseti(L, -2, 1);
      for (int k = 0; k < 4; ++k) {
        lua_pushinteger(L, (v.i >> (24 - 8 * k)) & 255);
        lua_rawseti(L, -2, k + 2);
      }
      break;
  }
}

// The value on top becomes the default when the rule says so.
void apply_default(lua_State* L, int cache, const Def& d) {
  if (d.rule == Rule::AsIs) return;
  bool use = d.rule == Rule::Default ? !lua_toboolean(L, -1) : lua_isnil(L, -1);
  if (!use) return;
  lua_pop(L, 1);
  push_value(L, cache, d.v);
}

void push_sum(lua_State* L, const Frame& f, const Group* g, const Op& o) {
  lua_Integer whole = 0;
  lua_Number real = 0;
  bool is_real = false;
  for (uint8_t k = 0; k < o.nterms; ++k) {
    if (!holds(L, f, g, o.terms[k].when)) continue;
    push_member_value(L, f.cache, o.terms[k].member);
    if (lua_isinteger(L, -1)) {
      whole += lua_tointeger(L, -1);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
      is_real = true;
      real += lua_tonumber(L, -1);
    }
    lua_pop(L, 1);
  }
  if (is_real)
    lua_pushnumber(L, real + static_cast<lua_Number>(whole));
  else
    lua_pushinteger(L, whole);
}

lua_Integer list_length(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TTABLE ? static_cast<lua_Integer>(lua_rawlen(L, idx)) : 0;
}

// Pushes the step's component name (k 0) or the tag of its variant k - 1.
void push_name(lua_State* L, const Frame& f, int k, const char* text) {
  if (f.names)
    lua_pushvalue(L, f.names - k);
  else
    push_cached(L, f.cache, text);
}

struct Writer {
  lua_State* L;
  const Frame& f;
  int rec;
  lua_Integer pos;

  // The value on top goes to the next position; a nil stays a hole there
  // (setting nil creates no key).
  void put() { lua_rawseti(L, rec, pos++); }

  // Argument k under the rule of d.
  void put_arg(int k, const Def& d) {
    int slot = f.slot(k);
    switch (d.rule) {
      case Rule::AsIs: lua_pushvalue(L, slot); break;
      case Rule::Default:
        if (lua_toboolean(L, slot))
          lua_pushvalue(L, slot);
        else
          push_value(L, f.cache, d.v);
        break;
      case Rule::WhenAbsent:
        if (lua_isnoneornil(L, slot))
          push_value(L, f.cache, d.v);
        else
          lua_pushvalue(L, slot);
        break;
    }
    put();
  }

  void run(const Op* o, const Op* end, const Group* g);
  const Op* branch(const Op* o, bool taken, const Group* g);
  const Op* group(const Op* o, const Group* g);
};

// Runs the branch a Flag/When selected; answers its End.
const Op* Writer::branch(const Op* o, bool taken, const Group* g) {
  const Op* mid = o + o->jump;
  const Op* end = mid->code == Code::Else ? mid + mid->jump : mid;
  if (taken)
    run(o + 1, mid, g);
  else if (mid != end)
    run(mid + 1, end, g);
  return end;
}

const Op* Writer::group(const Op* o, const Group* g) {
  const Op* end = o + o->jump;
  push_src(L, f, g, o->src);
  int list = lua_gettop(L);
  bool fixed = o->count > 0;
  lua_Integer n = fixed ? o->count : list_length(L, list);
  if (n > 0 && !lua_checkstack(L, 8)) n = 0;
  if (!fixed) {
    lua_pushinteger(L, n);
    put();
  }
  if (n > 0) {
    bool table = lua_type(L, list) == LUA_TTABLE;
    lua_pushnil(L);
    Group inner{lua_gettop(L)};
    for (lua_Integer k = 1; k <= n; ++k) {
      if (table)
        lua_rawgeti(L, list, k);
      else
        lua_pushnil(L);
      lua_replace(L, inner.entry);
      run(o + 1, end, &inner);
    }
  }
  lua_settop(L, list - 1);
  return end;
}

void Writer::run(const Op* o, const Op* end, const Group* g) {
  for (; o < end; ++o) {
    switch (o->code) {
      case Code::Lit:
        push_value(L, f.cache, o->def.v);
        put();
        break;
      case Code::Args: {
        Src s = o->src;
        if (!s.from_entry) {
          for (uint8_t k = 0; k < o->count; ++k) put_arg(s.index + k, o->def);
          break;
        }
        for (uint8_t k = 0; k < o->count; ++k, ++s.index) {
          push_src(L, f, g, s);
          apply_default(L, f.cache, o->def);
          put();
        }
        break;
      }
      case Code::Elems: {
        push_src(L, f, g, o->src);
        int t = lua_gettop(L);
        bool list = lua_type(L, t) == LUA_TTABLE;
        for (uint8_t k = 0; k < o->count; ++k) {
          if (list)
            lua_rawgeti(L, t, o->first + k);
          else
            lua_pushnil(L);
          apply_default(L, f.cache, o->def);
          put();
        }
        lua_pop(L, 1);
        break;
      }
      case Code::AllElems: {
        push_src(L, f, g, o->src);
        int t = lua_gettop(L);
        lua_Integer n = list_length(L, t);
        for (lua_Integer k = 1; k <= n; ++k) {
          lua_rawgeti(L, t, k);
          put();
        }
        lua_pop(L, 1);
        break;
      }
      case Code::Bool:
        lua_pushboolean(L, holds(L, f, g, o->pred));
        put();
        break;
      case Code::Sum:
        push_sum(L, f, g, *o);
        put();
        break;
      case Code::Wrap:
        lua_createtable(L, 2, 0);
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, 1);
        push_src(L, f, g, o->src);
        lua_rawseti(L, -2, 2);
        put();
        break;
      case Code::BaseId: {
        push_src(L, f, g, o->src);
        if (!push_base_id(L, -1)) {
          lua_pushinteger(L, 0);
          lua_pushinteger(L, 0);
        }
        lua_rawseti(L, rec, pos + 1);
        lua_rawseti(L, rec, pos);
        pos += 2;
        lua_pop(L, 1);
        break;
      }
      case Code::Flag: {
        bool c = holds(L, f, g, o->pred);
        lua_pushboolean(L, c);
        put();
        o = branch(o, c, g);
        break;
      }
      case Code::When:
        o = branch(o, holds(L, f, g, o->pred), g);
        break;
      case Code::Each:
        o = group(o, g);
        break;
      case Code::Variant:
      case Code::Else:
      case Code::End:
        return;  // not reached: the ranges given exclude them
    }
  }
}

// Positions the variant will fill: its sure ones and those of the top-level
// groups its arguments select.
int presize(lua_State* L, const Frame& f, const Op* v) {
  int n = v->width;
  if (!v->blocks) return n;
  const Op* end = v + v->jump;
  for (const Op* o = v + 1; o < end; ++o) {
    if (o->code == Code::Flag || o->code == Code::When) {
      const Op* mid = o + o->jump;
      const Op* stop = mid->code == Code::Else ? mid + mid->jump : mid;
      if (holds(L, f, nullptr, o->pred))
        n += o->width;
      else if (mid != stop)
        n += mid->width;
      o = stop;
    } else if (o->code == Code::Each) {
      push_src(L, f, nullptr, o->src);
      lua_Integer count = o->count ? o->count : list_length(L, -1);
      lua_pop(L, 1);
      if (count > 0 && count < 4096) n += static_cast<int>(count) * o->width;
      o += o->jump;
    }
  }
  return n;
}

// The first variant whose condition holds, and its index.
const Op* choose(lua_State* L, const Frame& f, const RecordRef& rec, int* index) {
  const Op* v = rec.ops.data();
  const Op* end = v + rec.ops.size();
  for (int k = 0; v < end; v += v->jump, ++k)
    if (holds(L, f, nullptr, v->pred)) {
      *index = k;
      return v;
    }
  return nullptr;
}

void register_layouts(lua_State* L, int layouts, const RecordRef& rec) {
  if (!rec.component) return;
  const Op* v = rec.ops.data();
  const Op* end = v + rec.ops.size();
  if (lua_getfield(L, layouts, rec.component) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 2, 2);
    lua_pushvalue(L, -1);
    lua_setfield(L, layouts, rec.component);
  }
  int comp = lua_gettop(L);
  for (; v < end; v += v->jump) {
    if (lua_getfield(L, comp, v->tag) != LUA_TNIL) {  // the first declaration of a tag wins
      lua_pop(L, 1);
      continue;
    }
    lua_pop(L, 1);
    lua_pushlightuserdata(L, const_cast<Op*>(v));
    lua_setfield(L, comp, v->tag);
    lua_pushstring(L, v->tag);
    lua_rawseti(L, comp, static_cast<lua_Integer>(lua_rawlen(L, comp)) + 1);
  }
  lua_pop(L, 1);
}

// Calls ZOLK.<target> with the set and the step's arguments, as a script
// would; an error it lets through (a caller's hostile value) passes on.
void invoke_builder(lua_State* L, const Frame& f, const BuilderRef& b, const Step& s) {
  if (!lua_checkstack(L, s.count + 4)) return;
  push_member_value(L, f.cache, s.target);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return;
  }
  lua_pushvalue(L, f.data);
  for (uint16_t k = s.first; k < s.first + s.count; ++k) {
    const CallArg& a = b.call_args[k];
    if (a.param > 0)
      lua_pushvalue(L, f.slot(a.param));
    else
      push_value(L, f.cache, a.v);
  }
  lua_call(L, 1 + s.count, 0);
}

// Runs the steps; with `names` (the upvalue of the first step's component
// name) each step finds its texts among the closure's upvalues.
void run_steps(lua_State* L, const BuilderRef& b, const Frame& f) {
  int names = f.names;
  for (const Step& s : b.steps) {
    if (s.refusal) {
      if (holds(L, f, nullptr, s.when)) continue;
      log(L, "error", "%s", s.refusal);
      return;
    }
    if (s.target) {
      if (holds(L, f, nullptr, s.when)) invoke_builder(L, f, b, s);
      continue;
    }
    if (holds(L, f, nullptr, s.when)) {
      Frame sf = f;
      sf.map = s.map.mapped ? &s.map : nullptr;
      sf.names = names;
      if (s.core)
        s.core(L, sf, s.rec);
      else
        write_record(L, sf, s.rec);
    }
    if (names && s.rec.component) names -= 1 + s.variants;  // upvalue pseudo-indices count down
  }
}

// The closure's upvalues after the cache and the builder: per step its
// component name, then the tag of each variant.
int push_step_names(lua_State* L, const BuilderRef& b) {
  int n = 0;
  for (const Step& s : b.steps) {
    if (!s.rec.component) continue;
    lua_pushstring(L, s.rec.component);
    ++n;
    const Op* v = s.rec.ops.data();
    const Op* end = v + s.rec.ops.size();
    for (; v < end; v += v->jump, ++n) lua_pushstring(L, v->tag);
  }
  return n;
}

// Every declared builder: upvalue 1 the string cache, 2 its BuilderRef.
int run_builder(lua_State* L) {
  const auto* b = static_cast<const BuilderRef*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (lua_type(L, 1) != LUA_TTABLE) {
    log(L, "error", "ZOLK.%s - data is not a table.", b->name);
    lua_settop(L, 1);
    return 1;
  }
  // Room for the missing arguments and the writer's temporaries (groups
  // check for their own).
  int slots = b->arity + 2 - lua_gettop(L) + 16;
  if (slots > LUA_MINSTACK && !lua_checkstack(L, slots)) {
    lua_settop(L, 1);
    return 1;
  }
  lua_settop(L, b->arity + 2);  // data, the arguments, a nil for unmapped ones
  Frame f{1, 1, b->arity + 2, nullptr, lua_upvalueindex(1), lua_upvalueindex(3)};
  run_steps(L, *b, f);
  lua_settop(L, 1);
  return 1;
}

}  // namespace

void push_cached(lua_State* L, int cache, const char* s) {
  if (lua_rawgetp(L, cache, s) == LUA_TSTRING) return;
  lua_pop(L, 1);
  lua_pushstring(L, s);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, cache, s);
}

bool holds(lua_State* L, const Frame& f, const Pred& p) { return holds(L, f, nullptr, p); }

void push_tag(lua_State* L, const Frame& f, const RecordRef& rec, int variant) {
  if (f.names) {
    lua_pushvalue(L, f.names - 1 - variant);
    return;
  }
  const Op* v = rec.ops.data();
  for (int k = 0; k < variant; ++k) v += v->jump;
  push_cached(L, f.cache, v->tag);
}

void write_record(lua_State* L, const Frame& f, const RecordRef& rec) {
  int index = 0;
  const Op* v = choose(L, f, rec, &index);
  if (!v) return;
  push_name(L, f, 0, rec.component);
  lua_pushvalue(L, -1);
  lua_createtable(L, presize(L, f, v), 0);
  int r = lua_gettop(L);
  push_name(L, f, 1 + index, v->tag);
  lua_rawseti(L, r, 1);
  Writer w{L, f, r, 2};
  w.run(v + 1, v + v->jump, nullptr);  // leaves the stack as it found it
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, f.data));
  if (ruled(L, f.data)) {
    // Name listed first, then the record stored: a refusal leaves no record.
    lua_pushvalue(L, -3);
    lua_seti(L, f.data, n + 1);
    lua_settable(L, f.data);
    lua_pop(L, 1);
    return;
  }
  // The record is complete: store it under its name, then list the name.
  // (Keyed first: a set growing by both keys then resizes less often.)
  lua_rawset(L, f.data);
  lua_rawseti(L, f.data, n + 1);
}

bool ruled(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  if (!lua_getmetatable(L, idx)) return false;
  lua_pop(L, 1);
  if (push_view_target(L, idx)) {
    lua_pop(L, 1);
    return true;
  }
  return is_instance_view(L, idx);
}

void store(lua_State* L, int t, lua_Integer k, bool through) {
  if (through)
    lua_seti(L, t, k);
  else
    lua_rawseti(L, t, k);
}

int push_record(lua_State* L, const Frame& f, const RecordRef& rec) {
  push_name(L, f, 0, rec.component);
  return ruled(L, f.data) ? lua_gettable(L, f.data) : lua_rawget(L, f.data);
}

void define_builders(lua_State* L, int ns, std::span<const BuilderRef> builders) {
  ns = lua_absindex(L, ns);
  push_registry_table(L, &kCacheKey);
  int cache = lua_gettop(L);
  push_registry_table(L, &kLayoutsKey);
  int layouts = lua_gettop(L);
  for (const BuilderRef& b : builders) {
    lua_pushvalue(L, cache);
    lua_pushlightuserdata(L, const_cast<BuilderRef*>(&b));
    int names = push_step_names(L, b);
    lua_pushcclosure(L, lua::guarded<run_builder>, 2 + names);
    lua::set_field(L, ns, b.name);
    for (const Step& s : b.steps) register_layouts(L, layouts, s.rec);
  }
  lua_settop(L, cache - 1);
}

void declare_records(lua_State* L, std::span<const RecordRef> records) {
  push_registry_table(L, &kLayoutsKey);
  int layouts = lua_gettop(L);
  for (const RecordRef& r : records) register_layouts(L, layouts, r);
  lua_pop(L, 1);
}

void run(lua_State* L, const BuilderRef& b, int data, int args_base) {
  data = lua_absindex(L, data);
  args_base = lua_absindex(L, args_base);
  if (lua_type(L, data) != LUA_TTABLE) return;
  lua_checkstack(L, 24);
  int top = lua_gettop(L);
  push_registry_table(L, &kCacheKey);
  lua_pushnil(L);
  Frame f{data, args_base, top + 2, nullptr, top + 1};
  run_steps(L, b, f);
  lua_settop(L, top);
}

int push_layouts(lua_State* L) {
  push_registry_table(L, &kLayoutsKey);
  return lua_gettop(L);
}

}  // namespace zolk::props
