/*
 * Runs framework functions with awkward arguments and judges whether each call ends in an
 * acceptable way. The Session constructor starts a memory-capped Lua state, captures the log, then
 * enumerates the callable functions and builds the value pool, in that order because the pool is
 * made from the enumerated names. draw picks pool indices for an operation; call pushes those
 * values, runs the function under lua_pcall and sorts the result into an outcome. C++ vectors hold
 * names and labels while registry tables hold the Lua values, matched by index plus one.
 */
#include "hostile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/framework_module.h"
#include "core/protect.h"
#include "pool.lua.h"

namespace zolk::hostile {
namespace {

// Registry keys of the harness's own tables.
const char kOpsKey = 0;    // index -> function
// The address of each of these variables is its registry key, not its content, so they must stay
// separate objects.
const char kPoolKey = 0;   // index -> value
const char kGlueKey = 0;   // the hostile glue table
const char kErrorKey = 0;  // the hostile error table

// What a script does with a view it was handed: the views' metamethods are
// framework entry points like any operation.
struct ViewAccess {
  const char* name;
  const char* code;
};
// Each first makes sure it was handed a framework view (they all answer
// "locked" for their metatable), so the fuzzer's free choice of values does
// not make the access itself raise.
const ViewAccess kViewAccesses[] = {
    {"views: read", "return function(v, k) if getmetatable(v) == 'locked' then return v[k] end end"},
    {"views: write", "return function(v, k, x) if getmetatable(v) == 'locked' then v[k] = x end end"},
    {"views: inspect",
     "return function(v, mt) if getmetatable(v) ~= 'locked' then return end "
     "local n = 0 for _ in pairs(v) do n = n + 1 end "
     "if mt ~= nil and type(mt) ~= 'table' then mt = nil end "
     "return #v, rawlen(v), n, setmetatable(v, mt) end"},
};

constexpr const char kCheckText[] = "zolk-hostile: state check";
constexpr int kMaxResults = 4096;

// The memory cap: past it allocations fail, so an operation that grows without
// end shows as a memory error instead of taking the machine down.
void* capped_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  // Session::Memory is read as an array of three size_t, so its members must stay in this order.
  auto* m = static_cast<std::size_t*>(ud);  // {used, cap, refused}
  // For a new block Lua passes a type tag in osize, not a size, so it must not be counted.
  std::size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    m[0] -= old;
    std::free(ptr);
    return nullptr;
  }
  // With 100 bytes used and a cap of 110, growing a block from 40 to 60 would give 100 - 40 + 60 =
  // 120 and is refused. Shrinking is never measured against the cap. The count of refusals lets
  // call tell a real hit on the cap from any other memory error.
  if (nsize > old && m[0] - old + nsize > m[1]) {
    ++m[2];
    return nullptr;
  }
  void* p = std::realloc(ptr, nsize);
  // A failed realloc leaves the old block in place, so the count must not move.
  if (p) m[0] = m[0] - old + nsize;
  return p;
}

int panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::fprintf(stderr, "zolk-hostile: unprotected Lua error: %s\n", msg ? msg : "(not a text)");
  std::abort();
}

Session* session_of(lua_State* L) { return static_cast<Session*>(lua_touserdata(L, lua_upvalueindex(1))); }

}  // namespace

// Access for the C functions the harness installs in the state.
struct SessionAccess {
  static Rng& glue_rng(Session* s) { return s->glue_rng_; }
  static std::size_t pool_size(Session* s) { return s->pool_.size(); }
};

namespace {

void push_pool_value(lua_State* L, int i) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kPoolKey);
  lua_rawgeti(L, -1, i + 1);
  lua_remove(L, -2);
}

// Raises the hostile mark, as a text or as the marked error table.
[[noreturn]] void raise_hostile(lua_State* L, bool as_table) {
  // call knows the table by identity and the text by kMark, so both forms count as the caller's
  // own error.
  if (as_table)
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kErrorKey);
  else
    lua_pushfstring(L, "%s raised by the glue", kMark);
  lua_error(L);
  __builtin_unreachable();
}

// Every glue function of the hostile glue table: its results are drawn from
// the session's glue stream.
int hostile_glue(lua_State* L) {
  Session* s = session_of(L);
  Rng& rng = SessionAccess::glue_rng(s);
  auto pool = static_cast<std::uint32_t>(SessionAccess::pool_size(s));
  // The arguments are dropped, so for a given pool the results depend on the glue stream alone and
  // the same seed gives the same answers.
  lua_settop(L, 0);
  std::uint32_t pick = rng.below(100);
  if (pick < 22) return 0;                                   // nothing
  if (pick < 44) {                                           // one value of any kind
    push_pool_value(L, static_cast<int>(rng.below(pool)));
    return 1;
  }
  if (pick < 66) {                                           // plausible numbers (an ID, a count)
    int n = 1 + static_cast<int>(rng.below(3));
    for (int i = 0; i < n; ++i) lua_pushinteger(L, static_cast<lua_Integer>(rng.below(4)));
    return n;
  }
  if (pick < 84) {                                           // many values
    int n = 4 + static_cast<int>(rng.below(37));
    luaL_checkstack(L, n, nullptr);
    for (int i = 0; i < n; ++i) push_pool_value(L, static_cast<int>(rng.below(pool)));
    return n;
  }
  // 16 picks in 100 end here: 84 to 93 raise the text and 94 to 99 the table.
  raise_hostile(L, pick >= 94);
}

// __index of the glue table: every name is a glue function, stored raw on
// first use so later raw lookups find it too.
int glue_index(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return 1;
}

// Sets the globals every call starts from: the log on and captured, the
// class guard set, no tag handlers, and the glue table as asked (argument 1).
int reset_globals(lua_State* L) {
  bool glue = lua_toboolean(L, 1);
  lua_settop(L, 0);
  if (glue)
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kGlueKey);
  else
    lua_pushnil(L);
  lua_setglobal(L, "ZOLKGLUE");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "MODE_DEBUG");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "MODE_DEBUG_INTERNAL");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "PRINT_DB");
  lua_pushboolean(L, 1);
  lua_setglobal(L, "PROTECT_CLASS");
  lua_pushliteral(L, "");
  lua_setglobal(L, "DEBUG_FILE");
  lua_pushnil(L);
  lua_setglobal(L, "DEBUG_IDENTIFIER");
  lua_pushnil(L);
  lua_setglobal(L, "_DEBUG_PRINT_HANDLER");
  return 0;
}

// Setting a global can run a metamethod left by an earlier operation or fail to allocate, so the
// reset runs under lua_pcall. The stack is back at its old height on both paths.
bool protected_reset(lua_State* L, bool glue) {
  lua_pushcfunction(L, reset_globals);
  lua_pushboolean(L, glue);
  if (lua_pcall(L, 1, 0, 0) == LUA_OK) return true;
  lua_pop(L, 1);
  return false;
}

std::string short_text(const char* s, std::size_t len) {
  std::string out;
  for (std::size_t i = 0; i < len && out.size() < 160; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n')
      out += "\\n";
    else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%u", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  if (len > 160) out += "...";
  return out;
}

struct Found {
  std::string name;
  std::string class_member;
  const void* fn;
};

// Appends the function members of the table at t (raw walk, sorted by name)
// to `out`, keeping each function in the table at `keep` by its address.
void collect_functions(lua_State* L, int t, const std::string& prefix, const std::string& member,
                       std::vector<Found>& out, int keep) {
  // Callers pass -1, which would point elsewhere once the walk pushes its keys.
  t = lua_absindex(L, t);
  std::vector<std::pair<std::string, const void*>> here;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    // The key's type is tested first because lua_tostring would turn a number key into a string in
    // place and confuse lua_next.
    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
      const void* fn = lua_topointer(L, -1);
      here.emplace_back(lua_tostring(L, -2), fn);
      lua_pushvalue(L, -1);
      // Holding the function keeps its address from being reused by a later object while addresses
      // serve as identities.
      lua_rawsetp(L, keep, fn);
    }
    lua_pop(L, 1);
  }
  // Table order can differ between runs, and the first name found for a function becomes its main
  // name.
  std::sort(here.begin(), here.end());
  for (auto& h : here) out.push_back({prefix + h.first, member, h.second});
}

// Pushes the table behind the view at idx, or the value itself.
void push_unwrapped(lua_State* L, int idx) {
  if (!push_view_target(L, idx)) lua_pushvalue(L, idx);
}

}  // namespace

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  Rng r(a ^ (b * 0x9E3779B97F4A7C15ull));
  r.next();
  return r.next();
}

std::uint64_t hash_text(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  // Going through unsigned char gives bytes above 127 the same value whether or not plain char is
  // signed; the product wraps modulo 2 to the 64.
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

const char* glue_name(Glue g) { return g == Glue::Absent ? "absent" : "hostile"; }

Session::Session(std::size_t memory_cap) {
  // Set before lua_newstate, which already allocates through capped_alloc; a cap of 0 would refuse
  // its first block.
  memory_.cap = memory_cap;
  L = lua_newstate(capped_alloc, &memory_);
  if (!L) {
    error_ = "cannot create a Lua state";
    return;
  }
  lua_atpanic(L, panic);
  luaL_openlibs(L);
  if (!start_framework(L)) {
    error_ = lua_tostring(L, -1) ? lua_tostring(L, -1) : "start-up failed";
    lua_pop(L, 1);
    return;
  }
  // A captureless lambda, so the session arrives through ctx. Every line is counted, but the text
  // is kept only when its length matches the check line, which is enough for the closing test in
  // call.
  sink_.line = [](void* ctx, const char*, const char* text, std::size_t len) {
    auto* s = static_cast<Session*>(ctx);
    ++s->lines_;
    if (len == sizeof kCheckText - 1) s->last_line_.assign(text, len);
  };
  sink_.ctx = this;
  sink_.replace_output = true;
  set_log_sink(L, &sink_);

  lua_newtable(L);
  lua_pushliteral(L, "hostile error object");
  lua_setfield(L, -2, "what");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kErrorKey);

  // The glue table: any name answers a hostile glue function.
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  // The raw address of this session goes into the state, so the object must not move while the
  // state lives.
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, hostile_glue, 1);
  lua_pushcclosure(L, glue_index, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kGlueKey);

  enumerate();
  build_pool();
}

Session::~Session() {
  // The members are still alive here, which matters because closing the state frees its blocks
  // through memory_.
  if (L) lua_close(L);
}

// Collects functions in a fixed order (namespace, own class members, superclasses, dynamic data),
// then merges equal addresses and stores the functions under kOpsKey. The pool is left as it is,
// but operation indices can shift when this runs again.
void Session::enumerate() {
  ops_.clear();
  int base = lua_gettop(L);
  lua_newtable(L);
  int keep = lua_gettop(L);
  if (push_namespace(L) != LUA_TTABLE) {
    error_ = "the namespace table is missing";
    lua_settop(L, base);
    return;
  }
  int ns = lua_gettop(L);
  std::vector<Found> found;
  collect_functions(L, ns, "ZOLK.", "", found, keep);

  // Class tables registered in CLASSMAP (open ones, or finished ones behind a
  // read-only view), by address, with their registered names.
  std::map<const void*, std::string> registered;
  lua_getfield(L, ns, "CLASSMAP");
  if (push_view_target(L, -1)) {
    int map = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, map)) {
      // Above the map now lie the key at -3, the registered value at -2 and its unwrapped table at
      // -1; popping two leaves the key for lua_next.
      push_unwrapped(L, -1);
      if (lua_type(L, -3) == LUA_TSTRING && lua_istable(L, -1))
        registered[lua_topointer(L, -1)] = lua_tostring(L, -3);
      lua_pop(L, 2);
    }
  }
  lua_settop(L, ns);

  // Framework classes: namespace members that are registered class tables.
  std::vector<std::string> members;
  lua_pushnil(L);
  while (lua_next(L, ns)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) && registered.count(lua_topointer(L, -1)))
      members.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  std::sort(members.begin(), members.end());
  classes_ = members;
  // Own members first, so a method is named after the class that holds it.
  for (const std::string& m : members) {
    lua_getfield(L, ns, m.c_str());
    collect_functions(L, -1, "ZOLK." + m + ".", m, found, keep);
    lua_pop(L, 1);
  }
  // Then the superclass chains, for whatever only a class outside the
  // namespace holds.
  for (const std::string& m : members) {
    lua_getfield(L, ns, m.c_str());
    // The limit ends the walk if a chain loops back on itself.
    for (int depth = 0; depth < 256; ++depth) {
      lua_pushliteral(L, "_superClass");
      lua_rawget(L, -2);
      push_unwrapped(L, -1);
      lua_remove(L, -2);
      if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      auto it = registered.find(lua_topointer(L, -1));
      std::string holder = it != registered.end() ? it->second : "ZOLK." + m + "._superClass";
      collect_functions(L, -1, holder + ".", m, found, keep);
      // Drops the subclass from under its superclass, so the chain takes one slot between steps
      // however long it is.
      lua_remove(L, -2);
    }
    lua_pop(L, 1);
  }
  lua_settop(L, ns);
  lua_getglobal(L, "ZOLK_DYNAMIC_DATA");
  if (push_view_target(L, -1)) collect_functions(L, -1, "ZOLK_DYNAMIC_DATA.", "", found, keep);
  lua_settop(L, keep);

  // One operation per function, named by its first name in this order.
  std::map<const void*, std::size_t> seen;
  std::vector<std::pair<Operation, const void*>> ops;
  for (const Found& f : found) {
    auto it = seen.find(f.fn);
    if (it != seen.end()) {
      Operation& o = ops[it->second].first;
      // Two members with a common superclass bring in its methods twice under the same name; that
      // repeat is not an alias.
      if (f.name != o.name && std::find(o.aliases.begin(), o.aliases.end(), f.name) == o.aliases.end())
        o.aliases.push_back(f.name);
      continue;
    }
    seen[f.fn] = ops.size();
    ops.push_back({{f.name, {}, f.class_member}, f.fn});
  }
  std::sort(ops.begin(), ops.end(), [](const auto& a, const auto& b) { return a.first.name < b.first.name; });
  lua_createtable(L, static_cast<int>(ops.size()) + 3, 0);
  int table = lua_gettop(L);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // Entry i of ops_ and slot i + 1 of the Lua table must describe the same function, as call
    // turns one index into the other.
    lua_rawgetp(L, keep, ops[i].second);
    lua_rawseti(L, table, static_cast<lua_Integer>(i + 1));
    ops_.push_back(std::move(ops[i].first));
  }
  for (const ViewAccess& a : kViewAccesses) {
    if (luaL_loadstring(L, a.code) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      error_ = lua_tostring(L, -1);
      lua_settop(L, base);
      return;
    }
    lua_rawseti(L, table, static_cast<lua_Integer>(ops_.size() + 1));
    Operation o;
    o.name = a.name;
    o.view_access = true;
    ops_.push_back(std::move(o));
  }
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kOpsKey);
  lua_settop(L, base);
}

void Session::reenumerate() { enumerate(); }

// Returns -1 for an unknown name; passed to call, that reads slot 0, which is empty, and comes
// back as not reached.
int Session::find(const std::string& name) const {
  for (std::size_t i = 0; i < ops_.size(); ++i) {
    if (ops_[i].name == name) return static_cast<int>(i);
    for (const std::string& a : ops_[i].aliases)
      if (a == name) return static_cast<int>(i);
  }
  return -1;
}

void Session::build_pool() {
  if (!error_.empty()) return;
  int base = lua_gettop(L);
  if (luaL_loadbuffer(L, kPoolChunk, sizeof kPoolChunk - 1, "=hostile-pool") != LUA_OK) {
    error_ = lua_tostring(L, -1);
    lua_settop(L, base);
    return;
  }
  // The chunk's four arguments, in order: the mark, the error table, the class names and the
  // builder names.
  lua_pushstring(L, kMark);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kErrorKey);
  const std::vector<std::string>& members = classes_;
  std::vector<std::string> builders;
  for (const Operation& op : ops_) {
    if (!op.class_member.empty()) continue;
    // Cuts off "ZOLK."; names of other kinds lose five characters too, but what remains does not
    // start with either prefix.
    std::string bare = op.name.substr(5);
    if (bare.rfind("MakePropsOf", 0) == 0 || bare.rfind("MakeOnePropOf", 0) == 0) builders.push_back(bare);
  }
  lua_createtable(L, static_cast<int>(members.size()), 0);
  for (std::size_t i = 0; i < members.size(); ++i) {
    lua_pushstring(L, members[i].c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_createtable(L, static_cast<int>(builders.size()), 0);
  for (std::size_t i = 0; i < builders.size(); ++i) {
    lua_pushstring(L, builders[i].c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  // Built with no glue table, so the pool does not depend on any glue stream.
  protected_reset(L, false);
  if (lua_pcall(L, 4, 1, 0) != LUA_OK) {
    error_ = std::string("building the value pool: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_settop(L, base);
    return;
  }
  int list = lua_gettop(L);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, list));
  lua_createtable(L, static_cast<int>(n), 0);
  int values = lua_gettop(L);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, list, i);
    int e = lua_gettop(L);
    PoolEntry p;
    lua_getfield(L, e, "label");
    p.label = lua_tostring(L, -1);
    lua_getfield(L, e, "kind");
    std::string kind = lua_tostring(L, -1);
    p.kind = kind == "hostile"    ? PoolEntry::Hostile
             : kind == "instance" ? PoolEntry::Instance
             : kind == "view"     ? PoolEntry::View
                                  : PoolEntry::Benign;
    lua_getfield(L, e, "class");
    if (lua_isstring(L, -1)) p.class_member = lua_tostring(L, -1);
    lua_getfield(L, e, "value");
    lua_rawseti(L, values, i);
    lua_settop(L, e - 1);
    int index = static_cast<int>(pool_.size());
    // The lists overlap: an instance lands in benign_, instances_ and views_, a plain view in
    // benign_ and views_.
    if (p.kind != PoolEntry::Hostile) benign_.push_back(index);
    if (p.kind == PoolEntry::Instance) instances_.push_back(index);
    if (p.kind == PoolEntry::Instance || p.kind == PoolEntry::View) views_.push_back(index);
    pool_.push_back(std::move(p));
  }
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kPoolKey);
  lua_settop(L, base);
  static const char* const kHot[] = {"0", "1", "\"Probe\"", "\"ZOLK.Logic\"", "\"\""};
  for (std::size_t i = 0; i < pool_.size(); ++i)
    for (const char* h : kHot)
      if (pool_[i].label == h) hot_.push_back(static_cast<int>(i));
  lines_ = 0;
}

// The order and number of rng draws decide all later tuples, so adding or moving one changes what
// a given seed produces.
std::vector<int> Session::draw(Rng& rng, int op) const {
  std::vector<int> t;
  int n = static_cast<int>(rng.below(9));
  bool benign = rng.below(4) == 0;
  const Operation& o = ops_[static_cast<std::size_t>(op)];
  // Needs a non-empty list, since it would read element 0 of an empty one; hence the tests on
  // hot_, views_ and instances_ below.
  auto pick = [&](const std::vector<int>& from) { return from[rng.below(static_cast<std::uint32_t>(from.size()))]; };
  std::vector<int> all(pool_.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  if (o.view_access && n == 0) n = 1;
  for (int i = 0; i < n; ++i) {
    if (i == 0 && o.view_access && !views_.empty()) {  // the accesses are written for views
      t.push_back(pick(views_));
      continue;
    }
    // Two times in three a method gets an instance first, and in half of those cases one of its
    // own class if the pool has any.
    if (i == 0 && !o.class_member.empty() && !instances_.empty() && rng.below(3) != 0) {
      // Mostly a view of the method's own class, else any instance.
      std::vector<int> own;
      for (int k : instances_)
        if (pool_[static_cast<std::size_t>(k)].class_member == o.class_member) own.push_back(k);
      t.push_back(!own.empty() && rng.below(2) == 0 ? pick(own) : pick(instances_));
      continue;
    }
    if (!hot_.empty() && rng.below(4) == 0)
      t.push_back(pick(hot_));
    else
      t.push_back(pick(benign ? benign_ : all));
  }
  return t;
}

std::string Session::describe(const std::vector<int>& tuple) const {
  std::string s = "(";
  for (std::size_t i = 0; i < tuple.size(); ++i) {
    if (i) s += ", ";
    s += pool_[static_cast<std::size_t>(tuple[i])].label;
  }
  return s + ")";
}

Fault Session::call(int op, const std::vector<int>& tuple, Glue glue, std::uint64_t glue_seed) {
  Fault f;
  // Restarted for each call, so the glue answers can be repeated from glue_seed, whatever ran
  // before.
  glue_rng_ = Rng(glue_seed);
  int base = lua_gettop(L);
  if (!protected_reset(L, glue == Glue::Hostile)) {
    f.failed = true;
    f.what = "the globals could not be reset before the call";
    return f;
  }
  lua_pushlightuserdata(L, const_cast<char*>(&kOpsKey));  // a sentinel below the call
  int sentinel = lua_gettop(L);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kOpsKey);
  lua_rawgeti(L, -1, op + 1);
  lua_remove(L, -2);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, base);
    f.failed = true;
    f.what = "not reached: the function is missing from this state";
    return f;
  }
  if (!lua_checkstack(L, static_cast<int>(tuple.size()) + 4)) {
    lua_settop(L, base);
    f.failed = true;
    f.what = "not reached: no stack space for the arguments";
    return f;
  }
  for (int v : tuple) push_pool_value(L, v);
  std::size_t refused_before = memory_.refused;
  int status = lua_pcall(L, static_cast<int>(tuple.size()), LUA_MULTRET, 0);
  // Tested before anything else is read, because the results and the error value are found
  // relative to this slot.
  if (lua_gettop(L) < sentinel || lua_touserdata(L, sentinel) != &kOpsKey) {
    f.failed = true;
    f.what = "the call corrupted the Lua stack below its frame";
  } else if (status != LUA_OK) {
    std::size_t len = 0;
    const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : nullptr;
    bool marked = false, refusal = false;
    if (msg) {
      std::string m(msg, len);
      marked = m.find(kMark) != std::string::npos;
      // A refusal is an acceptable answer to a view access; the second text is what the standard
      // setmetatable raises when the metatable has a __metatable field.
      refusal = m.find("attempting to change constant") != std::string::npos ||
                m.find("cannot change a protected metatable") != std::string::npos;
    } else if (lua_type(L, -1) == LUA_TTABLE) {
      lua_rawgetp(L, LUA_REGISTRYINDEX, &kErrorKey);
      marked = lua_rawequal(L, -1, -2);
      lua_pop(L, 1);
    }
    // A memory error that was caught and raised again can arrive as a plain text, so the message
    // is tested as well as the status. Either counts only if the cap refused a request during this
    // call.
    bool out_of_memory = (status == LUA_ERRMEM || (msg && std::strcmp(msg, "not enough memory") == 0)) &&
                         memory_.refused > refused_before;
    f.outcome = marked ? Fault::PassedHostile : refusal ? Fault::Refused : out_of_memory ? Fault::OutOfMemory : Fault::Other;
    // Frees what the failed call left, so the next one does not start at the cap.
    if (out_of_memory) lua_gc(L, LUA_GCCOLLECT);
    if (!marked && !refusal && !out_of_memory) {
      f.failed = true;
      f.what = msg ? "an unmarked error escaped: \"" + short_text(msg, len) + "\""
                   : std::string("an unmarked error value escaped: a ") + luaL_typename(L, -1);
    }
  } else if (lua_gettop(L) - sentinel > kMaxResults) {
    // Everything above the sentinel is a result: 4,096 are accepted, 4,097 are not.
    f.failed = true;
    f.what = "the call returned " + std::to_string(lua_gettop(L) - sentinel) + " results";
  } else {
    f.outcome = Fault::Returned;
  }
  lua_settop(L, base);

  // The state must still serve a plain lookup and a log line.
  if (!f.failed) {
    std::uint64_t before = lines_;
    // Cleared so that the text of an earlier check cannot pass for this one.
    last_line_.clear();
    bool reset = protected_reset(L, false);
    lua_getglobal(L, "ZOLK");
    bool usable = reset && lua_istable(L, -1) && lua_getfield(L, -1, "DebugPrint") == LUA_TFUNCTION;
    if (usable) {
      lua_pushstring(L, kCheckText);
      // Exactly one new line with the same text must reach the sink; silence or a repeated line
      // both fail.
      usable = lua_pcall(L, 1, 0, 0) == LUA_OK && lines_ == before + 1 && last_line_ == kCheckText;
    }
    if (!usable) {
      f.failed = true;
      f.what = "the state is unusable afterwards (ZOLK.DebugPrint failed)";
    }
    lua_settop(L, base);
  }
  if (lua_gettop(L) != base) {
    f.failed = true;
    f.what = "the Lua stack grew across the call";
    lua_settop(L, base);
  }
  return f;
}

}  // namespace zolk::hostile
