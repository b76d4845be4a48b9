// Lua values copied out of the state, so the stand-in engine can keep, compare
// and trace what a glue call received or an entry point answered without
// holding references into the state.
//
// Copying never raises: tables are read raw (no metamethod runs), functions,
// userdata and threads are kept as markers, and a table met again on the way
// down (a cycle) or past kMaxDepth levels is marked instead of followed.
// Pushing a copy back allocates, so it may raise: call push() only where no
// C++ object with a destructor is alive up to the enclosing protected call.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lua/api.h"

namespace zolk::sim {

struct TableData;

struct Value {
  enum class Kind : std::uint8_t { Nil, Boolean, Integer, Real, Text, Table, Function, Userdata, Thread, Cycle, Deep };

  Kind kind = Kind::Nil;
  bool boolean = false;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
  std::shared_ptr<const TableData> table;

  static Value of_bool(bool b);
  static Value of_int(std::int64_t i);
  static Value of_real(double d);
  static Value of_text(std::string s);
  static Value of_table(std::shared_ptr<const TableData> t);

  bool is_nil() const { return kind == Kind::Nil; }
  bool is_number() const { return kind == Kind::Integer || kind == Kind::Real; }
  bool is_text() const { return kind == Kind::Text; }
  bool is_table() const { return kind == Kind::Table; }
  // Lua's truth: everything but nil and false.
  bool truthy() const { return !(kind == Kind::Nil || (kind == Kind::Boolean && !boolean)); }
  double number() const { return kind == Kind::Integer ? static_cast<double>(integer) : real; }
  // A number with a whole value that fits 64 bits.
  bool whole(std::int64_t* out) const;

  // Table access (nullptr when this is no table or the slot is empty).
  const Value* at(std::size_t i) const;  // 1-based sequence element
  const Value* field(std::string_view key) const;
  std::size_t length() const;  // the sequence part's length
};

// A table's contents: the sequence 1..n, then every other key in the order
// the state enumerated them (which is not stable between runs: sort before
// showing them).
struct TableData {
  std::vector<Value> list;
  std::vector<std::pair<Value, Value>> keyed;
};

inline constexpr int kMaxDepth = 32;

// Copies the value at idx.
Value snapshot(lua_State* L, int idx);
// The same into an existing value, reusing its text's buffer.
void snapshot_into(lua_State* L, int idx, Value& out);

// Copies the n values ending at the top of the stack, in order.
std::vector<Value> snapshot_top(lua_State* L, int n);

// Pushes a copy (tables become new plain tables; markers become nil).
void push(lua_State* L, const Value& v);

// The equality scripts see for keys: same kind and value (numbers compare by
// value, so 1 and 1.0 are equal).
bool same_key(const Value& a, const Value& b);

}  // namespace zolk::sim
