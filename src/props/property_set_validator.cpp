// ValidatePropertySet: walks a set's records with the same declarations the
// builders write them from (record.h), reading where the writer wrote.
#include "props/property_set_validator.h"

#include "core/context.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "lua/text.h"
#include "props/record.h"

namespace zolk::props {
namespace {

// The outermost set is depth 0, so nine levels of sets are walked and a tenth is reported. The
// limit also ends the recursion when a set contains itself through a TABLE value.
constexpr int kMaxNesting = 8;

// Matches the whole mask, not single bits: only kNumber | kBool has a text as a combination, and
// other mixtures such as kNumber | kText read as "a value".
const char* kind_text(uint8_t kind) {
  switch (kind) {
    case kNumber: return "a number";
    case kBool: return "a boolean";
    case kText: return "a text";
    case kColour: return "a colour value";
    case kNested: return "a nested set (TABLE)";
    case kList: return "a table";
    case kNumber | kBool: return "a number or a boolean";
    default: return "a value";
  }
}

// Nil has no case here and would read as "a userdata", so callers deal with nil before asking.
const char* type_text(int type) {
  switch (type) {
    case LUA_TNUMBER: return "a number";
    case LUA_TSTRING: return "a text";
    case LUA_TBOOLEAN: return "a boolean";
    case LUA_TTABLE: return "a table";
    case LUA_TFUNCTION: return "a function";
    case LUA_TTHREAD: return "a thread";
    default: return "a userdata";
  }
}

// The type mark of a typed value at idx (element 1), or -1.
lua_Integer mark_of(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) return -1;
  lua_rawgeti(L, idx, 1);
  // Only an integer counts as a mark: a float such as 114.0 gives -1.
  lua_Integer m = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : -1;
  lua_pop(L, 1);
  return m;
}

// `kind` is a mask and one matching bit is enough. A table passes outright under kList; otherwise
// its mark decides, so {114, 255, 0, 0, 0} fits kColour by its first element alone. Functions,
// threads and userdata fit no kind, not even kAny.
bool fits(lua_State* L, int idx, uint8_t kind) {
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER: return kind & kNumber;
    case LUA_TBOOLEAN: return kind & kBool;
    case LUA_TSTRING: return kind & kText;
    case LUA_TTABLE: {
      if (kind & kList) return true;
      lua_Integer m = mark_of(L, idx);
      return ((kind & kColour) && m == 114) || ((kind & kNested) && m == 0);
    }
    default: return false;
  }
}

// `findings` and `layouts` are absolute stack indices. Both tables lie below everything the checks
// push, so they stay valid as long as each method restores the stack to its own starting height.
struct Checker {
  lua_State* L;
  int findings;
  int layouts;

  // Adds the text on top (popped), after the prefix at `prefix` (0: none).
  void add(int prefix) {
    if (prefix) {
      // The prefix is copied and moved under the text because lua_concat joins in stack order and
      // pops its operands; the original prefix stays for later findings.
      lua_pushvalue(L, prefix);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    lua_rawseti(L, findings, static_cast<lua_Integer>(lua_rawlen(L, findings)) + 1);
  }

  // `s` and `prefix` must be absolute indices, since both methods push values while still using
  // them. The two recurse through Walk::expect when a record holds a nested set.
  void set(int s, int prefix, int depth);
  void record(int name, int rec, int prefix, int depth);
};

// Walks one record against the ops of the variant its tag selected.
struct Walk {
  Checker& c;
  lua_State* L;
  int rec;
  int label;  // "<prefix>"<name>" ("<tag>")"
  int depth;
  lua_Integer size;  // the highest position the record holds
  lua_Integer pos = 2;
  bool strict = true;  // false once the layout cannot be followed

  // Checks one position and moves on whether or not it fitted, so one wrong value gives one
  // finding and the positions after it still line up.
  void expect(uint8_t kind) {
    lua_rawgeti(L, rec, pos);
    int v = lua_gettop(L);
    if (lua_isnil(L, v)) {
      lua::push_format(L, "%v: position %d is missing, expected %s", label, static_cast<long long>(pos), kind_text(kind));
      c.add(0);
    } else if (!fits(L, v, kind)) {
      lua::push_format(L, "%v: position %d holds %s, expected %s", label, static_cast<long long>(pos),
                       type_text(lua_type(L, v)), kind_text(kind));
      c.add(0);
    } else if ((kind & kNested) && mark_of(L, v) == 0) {
      lua::push_format(L, "%v: position %d, nested set: ", label, static_cast<long long>(pos));
      // The text just pushed is not a finding itself: it stays on the stack as the prefix for
      // whatever the nested set reports, so those findings name the outer record and position too.
      int prefix = lua_gettop(L);
      lua_rawgeti(L, v, 2);
      c.set(lua_gettop(L), prefix, depth + 1);
    }
    lua_settop(L, v - 1);
    ++pos;
  }

  // Stops following the layout: the rest of the record is not checked.
  bool lose() {
    strict = false;
    return false;
  }

  // Runs the chosen side of a Flag or When and leaves `o` on the closing End, which the loop in
  // run() then steps over. With a Flag at 5, Else at 7 and End at 9, a taken branch runs op 6 and
  // an untaken one op 8; both leave `o` at 9.
  bool branch(const Op*& o, bool taken) {
    const Op* mid = o + o->jump;
    const Op* end = mid->code == Code::Else ? mid + mid->jump : mid;
    bool go = true;
    if (taken)
      go = run(o + 1, mid);
    else if (mid != end)
      go = run(mid + 1, end);
    o = end;
    return go;
  }

  // The `when` condition as a reader sees it: a bit of an earlier number.
  int bit_set(const Op& o) {
    // The answer is 1 or 0, or -1 when the condition cannot be decided: no reader bit was
    // declared, or either number is not an integer. A record value of 6 against a constant of 4
    // gives 1, against a constant of 1 gives 0.
    if (!o.bit.member) return -1;
    lua_rawgeti(L, rec, o.bit.pos);
    push_member(L, o.bit.member);
    int r = -1;
    if (lua_isinteger(L, -1) && lua_isinteger(L, -2)) r = (lua_tointeger(L, -2) & lua_tointeger(L, -1)) != 0;
    lua_pop(L, 2);
    return r;
  }

  // Interprets the ops in [o, end), recursing for blocks. False means the layout was lost, and
  // each caller passes it up so the whole walk ends.
  bool run(const Op* o, const Op* end) {
    for (; o < end; ++o) {
      switch (o->code) {
        case Code::Lit:
        case Code::Bool:
        case Code::Sum:
        case Code::Wrap: expect(o->kind); break;
        case Code::Args:
        case Code::Elems:
        case Code::AllElems:
          // For AllElems `count` is the declared normal length, so a list written with another
          // length shows up as missing, surplus or shifted positions.
          for (uint8_t k = 0; k < o->count; ++k) expect(o->kind);
          break;
        case Code::BaseId:
          expect(kNumber);
          expect(kNumber);
          break;
        case Code::Flag: {
          lua_rawgeti(L, rec, pos);
          int t = lua_type(L, -1);
          bool on = lua_toboolean(L, -1);
          lua_pop(L, 1);
          if (t != LUA_TBOOLEAN) {
            // expect() is called here only to report the missing or wrong value. Without a boolean
            // there is no telling which branch was written, so the walk ends.
            expect(kBool);
            return lose();
          }
          ++pos;
          if (!branch(o, on)) return false;
          break;
        }
        case Code::When: {
          // A When group has no position of its own, so `pos` does not move before the branch.
          int on = bit_set(*o);
          if (on < 0) return lose();
          if (!branch(o, on == 1)) return false;
          break;
        }
        case Code::Each: {
          const Op* stop = o + o->jump;
          if (o->count) {  // a fixed number of groups, no count
            for (uint8_t k = 0; k < o->count; ++k)
              if (!run(o + 1, stop)) return false;
            o = stop;
            break;
          }
          lua_rawgeti(L, rec, pos);
          bool whole = lua_isinteger(L, -1);
          lua_Integer n = whole ? lua_tointeger(L, -1) : -1;
          lua_pop(L, 1);
          if (!whole || n < 0) {
            lua::push_format(L, "%v: position %d should hold a count", label, static_cast<long long>(pos));
            c.add(0);
            return lose();
          }
          // Bounds the loop below: a count of 1000000 in a ten-position record gives one finding
          // instead of a run of missing positions.
          if (n > size) {
            lua::push_format(L, "%v: the count %d at position %d is more than the record holds", label,
                             static_cast<long long>(n), static_cast<long long>(pos));
            c.add(0);
            return lose();
          }
          ++pos;
          for (lua_Integer k = 0; k < n; ++k)
            if (!run(o + 1, stop)) return false;
          o = stop;
          break;
        }
        case Code::Variant:
        case Code::Else:
        case Code::End: return true;
      }
    }
    return true;
  }
};

// Pushes `"1", "CGraphicObject-2"`: the tags a component's layouts carry.
void push_tag_list(lua_State* L, int comp) {
  // The buffer may keep its own values on the stack while it is filled, so `comp` has to be an
  // absolute index.
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, comp));
  for (lua_Integer k = 1; k <= n; ++k) {
    if (k > 1) luaL_addstring(&b, ", ");
    luaL_addchar(&b, '"');
    lua_rawgeti(L, comp, k);
    luaL_addvalue(&b);
    luaL_addchar(&b, '"');
  }
  luaL_pushresult(&b);
}

// Checks one record in stages, each relying on the one before: it is a table, its component is
// known, its tag selects a layout, its keys are positions, and its values fit. An early failure
// ends the check, and the stack returns to `top`.
void Checker::record(int name, int rec, int prefix, int depth) {
  int top = lua_gettop(L);
  if (lua_type(L, rec) != LUA_TTABLE) {
    lua::push_format(L, "\"%v\": the record is %s, not a table", name, type_text(lua_type(L, rec)));
    add(prefix);
    return;
  }
  lua_pushvalue(L, name);
  lua_rawget(L, layouts);
  int comp = lua_gettop(L);
  lua_rawgeti(L, rec, 1);
  int tag = lua_gettop(L);
  if (lua_type(L, comp) != LUA_TTABLE) {
    // A material is stored under its own name and starts with the
    // start-of-material values wrapped by UNPACKTABLE.
    if (mark_of(L, tag) != 2) {
      lua::push_format(L, "\"%v\" is not a component this framework writes", name);
      add(prefix);
    }
    lua_settop(L, top);
    return;
  }
  if (lua_type(L, tag) != LUA_TSTRING) {
    lua::push_format(L, "\"%v\": position 1 holds %s, expected a format tag", name,
                     lua_isnil(L, tag) ? "nothing" : type_text(lua_type(L, tag)));
    add(prefix);
    lua_settop(L, top);
    return;
  }
  lua_pushvalue(L, tag);
  lua_rawget(L, comp);
  // The layout table also holds the tags under integer keys, but the tag is known to be a string
  // here, so the lookup finds a Variant op or nil, which gives a null pointer.
  const Op* v = static_cast<const Op*>(lua_touserdata(L, -1));
  if (!v) {
    push_tag_list(L, comp);
    lua::push_format(L, "\"%v\": format tag \"%v\" is not one this framework writes (it writes %v)", name, tag, -1);
    add(prefix);
    lua_settop(L, top);
    return;
  }
  // The positions the record holds; a record has no other keys.
  lua_Integer size = 0;
  lua_pushnil(L);
  while (lua_next(L, rec)) {
    // Only the key stays on top, as the next lua_next call needs it; add() pops its text and so
    // keeps that true.
    lua_pop(L, 1);
    if (lua_isinteger(L, -1) && lua_tointeger(L, -1) >= 1) {
      // The highest key is taken instead of lua_rawlen because a record may have holes: with
      // positions 1, 2 and 4 filled, the raw length may be 2 or 4.
      if (lua_tointeger(L, -1) > size) size = lua_tointeger(L, -1);
    } else {
      lua::push_format(L, "\"%v\" (\"%v\"): key %v is not a position", name, tag, -1);
      add(prefix);
    }
  }
  if (prefix) {
    // The label already includes the prefix, so findings made with it are added with prefix 0.
    lua::push_format(L, "%v\"%v\" (\"%v\")", prefix, name, tag);
  } else {
    lua::push_format(L, "\"%v\" (\"%v\")", name, tag);
  }
  Walk w{*this, L, rec, lua_gettop(L), depth, size};
  w.run(v + 1, v + v->jump);
  // Only surplus values are reported, since missing ones were found by expect(). For a layout of a
  // tag and one number, {"1", 5, 9} ends with `pos` 3 and `size` 3, giving "3 values, expected 2".
  if (w.strict && size > w.pos - 1) {
    lua::push_format(L, "%v: %d values, expected %d", w.label, static_cast<long long>(size),
                     static_cast<long long>(w.pos - 1));
    add(0);
  }
  lua_settop(L, top);
}

// Works in two passes: the name list first, checking each record and noting its name in `listed`,
// then all keys, to find what the list did not account for.
void Checker::set(int s, int prefix, int depth) {
  int top = lua_gettop(L);
  if (depth > kMaxNesting) {
    lua::push_format(L, "sets nest deeper than %d levels", static_cast<long long>(kMaxNesting));
    add(prefix);
    return;
  }
  if (lua_type(L, s) != LUA_TTABLE) {
    lua::push_format(L, "the property set is %s, not a table", lua_isnil(L, s) ? "nothing" : type_text(lua_type(L, s)));
    add(prefix);
    return;
  }
  // Nested sets are checked while the outer levels still occupy the same Lua stack, so each level
  // asks for its own room.
  if (!lua_checkstack(L, 32)) return;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, s));
  // The size is only a hint, capped at 64 so that a very long list does not reserve a large table
  // up front.
  lua_createtable(L, 0, static_cast<int>(n < 64 ? n : 64));
  int listed = lua_gettop(L);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, s, i);
    int name = lua_gettop(L);
    if (lua_type(L, name) != LUA_TSTRING) {
      lua::push_format(L, "name list entry %d holds %s, expected a component name", static_cast<long long>(i),
                       lua_isnil(L, name) ? "nothing" : type_text(lua_type(L, name)));
      add(prefix);
    } else {
      // A name listed twice names one record: check it once.
      lua_pushvalue(L, name);
      bool seen = lua_rawget(L, listed) != LUA_TNIL;
      lua_pop(L, 1);
      if (seen) {
        lua_settop(L, listed);
        continue;
      }
      lua_pushvalue(L, name);
      lua_pushboolean(L, 1);
      // Noted before the record is looked up, so a repeated name without a record is reported
      // once.
      lua_rawset(L, listed);
      lua_pushvalue(L, name);
      if (lua_rawget(L, s) == LUA_TNIL) {
        lua::push_format(L, "\"%v\" is listed but has no record", name);
        add(prefix);
      } else {
        record(name, lua_gettop(L), prefix, depth);
      }
    }
    lua_settop(L, listed);
  }
  // Records the name list does not reach, and keys that are neither.
  lua_pushnil(L);
  while (lua_next(L, s)) {
    lua_pop(L, 1);
    int key = lua_gettop(L);
    if (lua_type(L, key) == LUA_TSTRING) {
      lua_pushvalue(L, key);
      if (lua_rawget(L, listed) == LUA_TNIL) {
        lua::push_format(L, "\"%v\" has a record but is not in the name list", key);
        add(prefix);
      }
      // Drops the looked-up value so that the key is on top again for lua_next.
      lua_settop(L, key);
    } else if (!(lua_isinteger(L, key) && lua_tointeger(L, key) >= 1 && lua_tointeger(L, key) <= n)) {
      lua::push_format(L, "key %v is neither a name list position nor a component name", key);
      add(prefix);
    }
  }
  lua_settop(L, top);
}

int ValidatePropertySet(lua_State* L) {
  // Leaves exactly one slot, so the set is at index 1 even when nothing was passed; it is then nil
  // and set() reports it.
  lua_settop(L, 1);
  int findings = lua::new_table(L);
  Checker c{L, findings, push_layouts(L)};
  c.set(1, 0, 0);
  // An empty list means success and true is returned alone; otherwise the result is false and the
  // list.
  if (lua_rawlen(L, findings) == 0) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushboolean(L, 0);
  lua_pushvalue(L, findings);
  return 2;
}

const luaL_Reg kFunctions[] = {
    {"ValidatePropertySet", lua::guarded<ValidatePropertySet>},
    {nullptr, nullptr},
};

}  // namespace

void open_property_set_validator(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk::props
