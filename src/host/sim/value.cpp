/*
 * Copies Lua values into Value trees that outlive the Lua stack, and pushes such trees back.
 * Reading goes through Walker, whose copy and copy_table call each other for nested tables; push
 * recurses the same way in the other direction. Copied tables are held by shared pointers to const
 * data, so copying a Value shares its table. What can't be copied, such as a function or a table
 * inside itself, survives only as a kind and comes back as nil.
 */
#include "host/sim/value.h"

#include <algorithm>
#include <cmath>

namespace zolk::sim {

Value Value::of_bool(bool b) {
  Value v;
  v.kind = Kind::Boolean;
  v.boolean = b;
  return v;
}

Value Value::of_int(std::int64_t i) {
  Value v;
  v.kind = Kind::Integer;
  v.integer = i;
  return v;
}

Value Value::of_real(double d) {
  Value v;
  v.kind = Kind::Real;
  v.real = d;
  return v;
}

Value Value::of_text(std::string s) {
  Value v;
  v.kind = Kind::Text;
  v.text = std::move(s);
  return v;
}

Value Value::of_table(std::shared_ptr<const TableData> t) {
  Value v;
  v.kind = Kind::Table;
  v.table = std::move(t);
  return v;
}

// Accepts integers and reals without a fraction: 3.0 gives 3, while 3.5, NaN and infinity are
// refused and leave *out untouched.
bool Value::whole(std::int64_t* out) const {
  if (kind == Kind::Integer) {
    *out = integer;
    return true;
  }
  if (kind != Kind::Real || !std::isfinite(real) || real != std::floor(real)) return false;
  // Stays just inside the 64-bit range (about 9.22e18), since converting a real beyond it is
  // undefined.
  if (real < -9.2e18 || real > 9.2e18) return false;
  *out = static_cast<std::int64_t>(real);
  return true;
}

// Counts from 1 as Lua does. Index 0, an index past the end and a nil entry all give nullptr.
const Value* Value::at(std::size_t i) const {
  if (kind != Kind::Table || i == 0 || i > table->list.size()) return nullptr;
  const Value* v = &table->list[i - 1];
  return v->is_nil() ? nullptr : v;
}

// Scans the pairs in order and matches text keys only; a number key never matches its written
// form.
const Value* Value::field(std::string_view key) const {
  if (kind != Kind::Table) return nullptr;
  for (const auto& [k, v] : table->keyed)
    if (k.kind == Kind::Text && k.text == key) return &v;
  return nullptr;
}

std::size_t Value::length() const { return kind == Kind::Table ? table->list.size() : 0; }

bool same_key(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) {
    // Two integers are compared exactly, because as doubles 9007199254740992 and 9007199254740993
    // would be equal. A mixed pair such as 1 and 1.0 is one key, as in Lua.
    if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer) return a.integer == b.integer;
    return a.number() == b.number();
  }
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Nil:
      return true;
    case Value::Kind::Boolean:
      return a.boolean == b.boolean;
    case Value::Kind::Text:
      return a.text == b.text;
    case Value::Kind::Table:
      // Tables match by identity, not by content.
      return a.table == b.table;
    default:
      return false;
  }
}

namespace {

// The path holds just the tables being copied at this moment, from the outermost down. A table met
// inside itself becomes Cycle, while one met twice side by side is copied twice.
struct Walker {
  lua_State* L = nullptr;
  const void* path[kMaxDepth];
  int depth = 0;

  Value copy(int idx) {
    Value v;
    switch (lua_type(L, idx)) {
      case LUA_TNIL:
      case LUA_TNONE:
        return v;
      case LUA_TBOOLEAN:
        return Value::of_bool(lua_toboolean(L, idx) != 0);
      case LUA_TNUMBER:
        if (lua_isinteger(L, idx)) return Value::of_int(lua_tointeger(L, idx));
        return Value::of_real(lua_tonumber(L, idx));
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);  // a string already: no conversion
        return Value::of_text(std::string(s, len));
      }
      case LUA_TTABLE:
        return copy_table(idx);
      case LUA_TFUNCTION:
        v.kind = Value::Kind::Function;
        return v;
      case LUA_TTHREAD:
        v.kind = Value::Kind::Thread;
        return v;
      default:
        v.kind = Value::Kind::Userdata;
        return v;
    }
  }

  Value copy_table(int idx) {
    Value v;
    const void* p = lua_topointer(L, idx);
    for (int i = 0; i < depth; ++i)
      if (path[i] == p) {
        v.kind = Value::Kind::Cycle;
        return v;
      }
    // The depth test also keeps path within its array. The stack slots are for the traversal's key
    // and value.
    if (depth >= kMaxDepth || !lua_checkstack(L, 4)) {
      v.kind = Value::Kind::Deep;
      return v;
    }
    // A nested table arrives as index -1 or -2, which would point elsewhere once the traversal
    // pushes its keys.
    idx = lua_absindex(L, idx);
    path[depth++] = p;
    auto data = std::make_shared<TableData>();
    // Every entry through the raw traversal; the sequence part is then the
    // run of keys 1, 2, 3... (a border found by length could be far beyond
    // the entries a sparse table really holds).
    std::vector<std::pair<Value, Value>> entries;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      Value key = copy(-2);
      Value val = copy(-1);
      entries.emplace_back(std::move(key), std::move(val));
      // Drops the value but leaves the key, which lua_next needs to find the next entry.
      lua_pop(L, 1);
    }
    --depth;
    std::vector<std::pair<std::int64_t, std::size_t>> numbered;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].first.kind == Value::Kind::Integer && entries[i].first.integer >= 1)
        numbered.emplace_back(entries[i].first.integer, i);
    // The traversal has no set order, so the integer keys are sorted before the run is counted:
    // keys 4, 1, 2 give a run of 2, and 4 stays among the keyed entries.
    std::sort(numbered.begin(), numbered.end());
    std::int64_t run = 0;
    while (run < static_cast<std::int64_t>(numbered.size()) && numbered[run].first == run + 1) ++run;
    std::vector<bool> in_list(entries.size(), false);
    data->list.reserve(static_cast<std::size_t>(run));
    for (std::int64_t i = 0; i < run; ++i) {
      in_list[numbered[i].second] = true;
      data->list.push_back(std::move(entries[numbered[i].second].second));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!in_list[i]) data->keyed.push_back(std::move(entries[i]));
    return Value::of_table(std::move(data));
  }
};

}  // namespace

Value snapshot(lua_State* L, int idx) {
  Walker w;  // the path is filled as the walk goes down
  w.L = L;
  return w.copy(lua_absindex(L, idx));
}

// Refills an existing Value, so a text can reuse the buffer v already has. Fields of other kinds
// may keep old contents, so kind must be checked before a field is read.
void snapshot_into(lua_State* L, int idx, Value& v) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TNONE:
      v.kind = Value::Kind::Nil;
      break;
    case LUA_TBOOLEAN:
      v.kind = Value::Kind::Boolean;
      v.boolean = lua_toboolean(L, idx) != 0;
      break;
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) {
        v.kind = Value::Kind::Integer;
        v.integer = lua_tointeger(L, idx);
      } else {
        v.kind = Value::Kind::Real;
        v.real = lua_tonumber(L, idx);
      }
      break;
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      v.kind = Value::Kind::Text;
      v.text.assign(s, len);
      break;
    }
    default:
      v = snapshot(L, idx);
      return;
  }
  // Lets go of a table that v held before; the other kinds replaced v whole and have returned
  // already.
  v.table.reset();
}

// Copies the top n values, lowest first: with 5 on the stack and n 3, slots 3, 4 and 5. The stack
// must hold at least n.
std::vector<Value> snapshot_top(lua_State* L, int n) {
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(n));
  int first = lua_gettop(L) - n + 1;
  for (int i = 0; i < n; ++i) out.push_back(snapshot(L, first + i));
  return out;
}

void push(lua_State* L, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Boolean:
      lua_pushboolean(L, v.boolean);
      return;
    case Value::Kind::Integer:
      lua_pushinteger(L, v.integer);
      return;
    case Value::Kind::Real:
      lua_pushnumber(L, v.real);
      return;
    case Value::Kind::Text:
      lua_pushlstring(L, v.text.data(), v.text.size());
      return;
    case Value::Kind::Table: {
      // Room for the table, a key and a value; on failure this raises a Lua error instead of
      // returning.
      luaL_checkstack(L, 3, "value nested too deep");
      const TableData& t = *v.table;
      // The sizes are only hints, capped so that they fit an int; the table still grows to hold
      // more.
      lua_createtable(L, static_cast<int>(std::min<std::size_t>(t.list.size(), 1 << 24)),
                      static_cast<int>(std::min<std::size_t>(t.keyed.size(), 1 << 24)));
      for (std::size_t i = 0; i < t.list.size(); ++i) {
        push(L, t.list[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
      }
      for (const auto& kv : t.keyed) {
        // A nil key would make lua_rawset raise an error, and the kinds after Table have no Lua
        // value to restore. The test relies on the order of the Kind enum.
        if (kv.first.is_nil() || kv.first.kind > Value::Kind::Table) continue;
        push(L, kv.first);
        push(L, kv.second);
        lua_rawset(L, -3);
      }
      return;
    }
    default:
      lua_pushnil(L);
      return;
  }
}

}  // namespace zolk::sim
