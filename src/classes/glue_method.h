// Glue-method descriptors: operations that check their arguments, call one
// glue function with the arguments in a fixed order and return nothing, the
// glue's results or a fixed value, declared as data and run by one engine.
//
//   constexpr GlueMethod kMethods[] = {
//       method("GlueSetName", "SetInstanceName", {id(), arg(2)}),
//       method("GlueNotifyAllChilds", "NotifyAllChilds", {id(), arg(2), arg(3)})
//           .needs(2).missing_is("instance or MSG_TypeID"),
//       method("GlueGetName", "GetInstanceName", {id()}).returns_glue(),
//   };
//   add_methods(L, cls, "Base", kMethods);   // ZOLK.Base.GlueSetName, ...
//
// Parameters are numbered as the Lua function sees them: for a method, 1 is
// the instance and 2 the first parameter after it. Each operation becomes one
// C closure holding its descriptor; a call allocates nothing of its own.
//
// What a checked operation does, in order:
//  1. Test mode: without the glue table ZOLKGLUE, log "[TEST] <qname>" (no
//     tag; " - <parameter>" when test_detail is set) and return `test`.
//  2. Checks: the instance's base ID (methods), then `needs` (present: not nil
//     and not false), `needs_text` (a non-empty text), `needs_id` (an instance
//     with a base ID) and `needs_field`. A failure logs
//     "<qname> - <missing> is nil." (or the whole text of `says`) with tag
//     "error" (or "warning") and returns `fail`. Message operations choose
//     their glue function by the type of one parameter (`by_message_type`).
//  3. Fetches the glue function (a glue table without it is logged as an error
//     and answers `fail`), calls it with the argument mapping and returns per
//     `returns`.
//
// A forward() is another member called with the mapped arguments: it has no
// test line or check of its own and returns the member's results.
//
// qname, the name in log texts, is "ZOLK.<class>.<name>" for methods and
// "ZOLK.<name>" for services; logs_as() replaces the name part.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "lua/api.h"

namespace zolk::gm {

// A value fixed at declaration: a constant argument, a default, a failure or
// test-mode result. `None` is no value at all (an operation returns nothing).
enum class ValueKind : std::uint8_t { None, Nil, False, True, Number, Text, Member, EmptyTable };

struct Value {
  ValueKind kind = ValueKind::None;
  double number = 0;
  const char* text = nullptr;  // Text: the text; Member: the namespace member read at call time
};

inline constexpr Value kNothing{};
inline constexpr Value kNil{ValueKind::Nil};
inline constexpr Value kFalse{ValueKind::False};
inline constexpr Value kTrue{ValueKind::True};
inline constexpr Value kEmptyTable{ValueKind::EmptyTable};
constexpr Value num(double v) { return {ValueKind::Number, v, nullptr}; }
constexpr Value text(const char* s) { return {ValueKind::Text, 0, s}; }
// ZOLK.<name>, read when the operation runs (constants whose values are the engine's).
constexpr Value member(const char* name) { return {ValueKind::Member, 0, name}; }

// Pushes the value(s) one custom argument stands for, made from parameter
// `param`; answers how many it pushed. It may call back into Lua.
using Pusher = int (*)(lua_State* L, int param);

enum class ArgKind : std::uint8_t {
  Id,        // the instance's base ID: two numbers
  TargetId,  // the base ID of an instance parameter; two nils when it has none
  Param,     // a parameter unchanged, absent included
  Or,        // a parameter, or a value when it is absent or false
  IfNil,     // a parameter, or a value when it is absent (false stays false)
  Not,       // the logical negation of a parameter
  Const,     // a fixed value
  Spread,    // elements of a list parameter as separate values, each with its default
  Range,     // parameters first..last unchanged
  Rest,      // every parameter from `param` on, as many as were given
  Custom,    // what a Pusher makes of a parameter
  Field,     // a member of a parameter, read through its lookup (`value.text` names it)
};

inline constexpr std::int8_t kNoDefault = -128;

struct Arg {
  ArgKind kind = ArgKind::Const;
  std::uint8_t param = 0;  // the parameter; Range: the first one
  std::uint8_t count = 0;  // Spread: elements; Range: the last parameter
  std::uint8_t index[4]{};  // Spread: list positions of the elements
  std::int8_t def[4]{kNoDefault, kNoDefault, kNoDefault, kNoDefault};  // Spread: defaults
  Value value{};           // Or, IfNil: the default; Const: the value
  Pusher push = nullptr;   // Custom
};

constexpr Arg id() { return {.kind = ArgKind::Id}; }
constexpr Arg target(int p) { return {.kind = ArgKind::TargetId, .param = std::uint8_t(p)}; }
constexpr Arg arg(int p) { return {.kind = ArgKind::Param, .param = std::uint8_t(p)}; }
constexpr Arg arg_or(int p, Value v) { return {.kind = ArgKind::Or, .param = std::uint8_t(p), .value = v}; }
constexpr Arg arg_or(int p, double v) { return arg_or(p, num(v)); }
constexpr Arg arg_if_nil(int p, Value v) { return {.kind = ArgKind::IfNil, .param = std::uint8_t(p), .value = v}; }
constexpr Arg negated(int p) { return {.kind = ArgKind::Not, .param = std::uint8_t(p)}; }
constexpr Arg constant(Value v) { return {.kind = ArgKind::Const, .value = v}; }
constexpr Arg constant(double v) { return constant(num(v)); }
constexpr Arg args(int first, int last) {
  return {.kind = ArgKind::Range, .param = std::uint8_t(first), .count = std::uint8_t(last)};
}
constexpr Arg rest(int from) { return {.kind = ArgKind::Rest, .param = std::uint8_t(from)}; }
constexpr Arg custom(int p, Pusher f) { return {.kind = ArgKind::Custom, .param = std::uint8_t(p), .push = f}; }
// p.name (nothing when p is no table).
constexpr Arg field(int p, const char* name) {
  return {.kind = ArgKind::Field, .param = std::uint8_t(p), .value = {ValueKind::Text, 0, name}};
}

// Elements i1, i2... of list parameter p; each absent (nil or false) element,
// and every element of an absent or non-list value, is replaced by its
// default, or stays absent where the default is kNoDefault.
constexpr Arg elements(int p, std::initializer_list<int> at, std::initializer_list<int> defaults = {}) {
  Arg a{.kind = ArgKind::Spread, .param = std::uint8_t(p)};
  if (at.size() > 4) throw "a spread takes at most four elements";
  int i = 0;
  for (int k : at) a.index[i++] = std::uint8_t(k);
  a.count = std::uint8_t(i);
  i = 0;
  for (int d : defaults) a.def[i++] = std::int8_t(d);
  if (defaults.size() == 1)
    for (int j = 1; j < a.count; ++j) a.def[j] = a.def[0];
  return a;
}
// vec.xyz, without defaults or with one default for all three / one each.
constexpr Arg xyz(int p) { return elements(p, {1, 2, 3}); }
constexpr Arg xyz(int p, int d) { return elements(p, {1, 2, 3}, {d}); }
constexpr Arg xyz(int p, int dx, int dy, int dz) { return elements(p, {1, 2, 3}, {dx, dy, dz}); }
constexpr Arg xyzw(int p, int d) { return elements(p, {1, 2, 3, 4}, {d}); }
// Red, green and blue of a colour value {114, alpha, red, green, blue}.
constexpr Arg rgb(int p) { return elements(p, {3, 4, 5}); }

enum class Returns : std::uint8_t {
  Nothing,      // no results
  Glue,         // every glue result, unchanged
  List,         // every glue result gathered in one list (empty when none)
  ListIfFirst,  // that list when the first result is present, otherwise nil
  FirstOr,      // the first glue result, or `result` when it is absent
  Param,        // parameter `result_param`
  Fixed,        // `result`
  Hook,         // what `hook` makes of the glue results
};

// Receives the glue results at first..first+count-1 (the top of the stack),
// pushes the operation's results and answers how many.
using ResultHook = int (*)(lua_State* L, int first, int count);

inline constexpr int kMaxArgs = 10;

struct GlueMethod {
  const char* name = nullptr;     // member name
  const char* target = nullptr;   // glue function, or the member a forward calls
  Arg arg[kMaxArgs]{};
  std::uint8_t nargs = 0;
  std::uint8_t nparams = 0;       // parameters read (computed)
  std::uint8_t pushes = 0;        // values pushed for the call, without Rest (computed)
  bool has_rest = false;          // computed
  bool id_first = false;          // the glue call starts with the instance's base ID (computed)
  bool is_method = true;          // parameter 1 is the instance
  bool uses_id = true;            // the instance's base ID is required (methods)
  const char* need_field = nullptr;  // a member the instance must hold (not nil or false)
  bool checked = true;            // test mode and checks; otherwise the glue is called as it is
  const char* forward_class = nullptr;  // forward: ZOLK.<forward_class>.<target>, or ZOLK.<target>
  bool is_forward = false;
  const char* log_name = nullptr;  // operation name in log texts when it differs from `name`
  const char* missing = "instance";
  bool missing_whole = false;      // `missing` is the whole message
  const char* tag = "error";
  std::uint32_t need = 0, need_id = 0, need_text = 0;  // bit p: parameter p
  std::uint8_t by_type = 0;        // parameter choosing between `target` (number) and `text_target` (text)
  const char* text_target = nullptr;
  const char* type_error = nullptr;  // "<qname> - <type_error>" when it is neither
  std::uint8_t test_detail = 0;    // parameter appended to the test line
  Returns returns = Returns::Nothing;
  std::uint8_t result_param = 0;
  Value result{};
  ResultHook hook = nullptr;
  Value fail{};                    // result when a check fails
  Value test{};                    // result in test mode

  // Declaration modifiers, each answering a changed copy.
  template <class... P>
  constexpr GlueMethod needs(P... p) const {
    GlueMethod m = *this;
    ((m.need |= 1u << p), ...);
    return m.counted();
  }
  template <class... P>
  constexpr GlueMethod needs_id(P... p) const {
    GlueMethod m = *this;
    ((m.need_id |= 1u << p), ...);
    return m.counted();
  }
  template <class... P>
  constexpr GlueMethod needs_text(P... p) const {
    GlueMethod m = *this;
    ((m.need_text |= 1u << p), ...);
    return m.counted();
  }
  // For classes whose instances carry fields instead of a base ID: the
  // instance is checked with needs(1) and needs_field().
  constexpr GlueMethod without_base_id() const {
    GlueMethod m = *this;
    m.uses_id = false;
    return m.counted();
  }
  constexpr GlueMethod needs_field(const char* name) const {
    GlueMethod m = *this;
    m.need_field = name;
    return m;
  }
  constexpr GlueMethod missing_is(const char* what) const {
    GlueMethod m = *this;
    m.missing = what;
    m.missing_whole = false;
    return m;
  }
  constexpr GlueMethod says(const char* whole_message) const {
    GlueMethod m = *this;
    m.missing = whole_message;
    m.missing_whole = true;
    return m;
  }
  constexpr GlueMethod warns() const {
    GlueMethod m = *this;
    m.tag = "warning";
    return m;
  }
  constexpr GlueMethod logs_as(const char* op_name) const {
    GlueMethod m = *this;
    m.log_name = op_name;
    return m;
  }
  constexpr GlueMethod by_message_type(int p, const char* glue_for_text, const char* error) const {
    GlueMethod m = *this;
    m.by_type = std::uint8_t(p);
    m.text_target = glue_for_text;
    m.type_error = error;
    return m.counted();
  }
  constexpr GlueMethod test_detail_of(int p) const {
    GlueMethod m = *this;
    m.test_detail = std::uint8_t(p);
    return m.counted();
  }
  constexpr GlueMethod unchecked() const {
    GlueMethod m = *this;
    m.checked = false;
    return m;
  }
  constexpr GlueMethod returns_glue() const { return returning(Returns::Glue); }
  constexpr GlueMethod returns_list() const { return returning(Returns::List); }
  constexpr GlueMethod returns_list_if_first() const { return returning(Returns::ListIfFirst); }
  constexpr GlueMethod returns_first_or(Value v) const {
    GlueMethod m = returning(Returns::FirstOr);
    m.result = v;
    return m;
  }
  constexpr GlueMethod returns_param(int p) const {
    GlueMethod m = returning(Returns::Param);
    m.result_param = std::uint8_t(p);
    return m.counted();
  }
  constexpr GlueMethod returns_value(Value v) const {
    GlueMethod m = returning(Returns::Fixed);
    m.result = v;
    return m;
  }
  constexpr GlueMethod returns_via(ResultHook h) const {
    GlueMethod m = returning(Returns::Hook);
    m.hook = h;
    return m;
  }
  // The result of a failed check and of test mode alike.
  constexpr GlueMethod fails_with(Value v) const {
    GlueMethod m = *this;
    m.fail = v;
    m.test = v;
    return m;
  }
  constexpr GlueMethod test_gives(Value v) const {
    GlueMethod m = *this;
    m.test = v;
    return m;
  }

  constexpr GlueMethod returning(Returns r) const {
    GlueMethod m = *this;
    m.returns = r;
    return m;
  }
  // Recomputes the parameters the operation reads.
  constexpr GlueMethod counted() const {
    GlueMethod m = *this;
    int n = m.is_method ? 1 : 0;
    int pushes = 0;
    auto see = [&n](int p) { n = p > n ? p : n; };
    for (int i = 0; i < m.nargs; ++i) {
      const Arg& a = m.arg[i];
      pushes += a.kind == ArgKind::Id || a.kind == ArgKind::TargetId ? 2
                : a.kind == ArgKind::Spread                         ? a.count
                : a.kind == ArgKind::Range                          ? a.count - a.param + 1
                : a.kind == ArgKind::Rest                           ? 0
                : a.kind == ArgKind::Custom                         ? 4
                                                                    : 1;
      if (a.kind == ArgKind::Range)
        see(a.count);
      else if (a.kind == ArgKind::Rest)
        see(a.param - 1), m.has_rest = true;
      else if (a.kind != ArgKind::Id && a.kind != ArgKind::Const)
        see(a.param);
    }
    for (int p = 31; p > 0; --p)
      if ((m.need | m.need_id | m.need_text) & (1u << p)) {
        see(p);
        break;
      }
    see(m.by_type);
    see(m.test_detail);
    see(m.result_param);
    m.nparams = std::uint8_t(n);
    m.pushes = std::uint8_t(pushes);
    // The base ID is checked before the type of a message ID; both orders
    // give the same result only when nothing runs between the checks.
    m.id_first = m.is_method && m.uses_id && m.nargs > 0 && m.arg[0].kind == ArgKind::Id && !m.by_type;
    return m;
  }
};

constexpr GlueMethod declare(const char* name, const char* target, std::initializer_list<Arg> mapping, bool is_method) {
  GlueMethod m{.name = name, .target = target};
  if (mapping.size() > kMaxArgs) throw "too many glue arguments: group parameters with args(first, last)";
  for (const Arg& a : mapping) m.arg[m.nargs++] = a;
  m.is_method = is_method;
  return m.counted();
}

// An operation of a class: parameter 1 is the instance.
constexpr GlueMethod method(const char* name, const char* glue, std::initializer_list<Arg> mapping) {
  return declare(name, glue, mapping, true);
}
// A global service: no instance.
constexpr GlueMethod service(const char* name, const char* glue, std::initializer_list<Arg> mapping) {
  return declare(name, glue, mapping, false);
}
// An operation that is another member (ZOLK.<cls>.<member>, or ZOLK.<member>
// when cls is nullptr) called with the mapped parameters: no test line or check
// of its own, the member's results unchanged (or none with .returning(Nothing)).
constexpr GlueMethod forward(const char* name, const char* cls, const char* member_name,
                             std::initializer_list<Arg> mapping) {
  GlueMethod m = declare(name, member_name, mapping, false);
  m.forward_class = cls;
  m.is_forward = true;
  m.returns = Returns::Glue;
  return m;
}

// Sets one closure per descriptor into the table at t. `owner` is the class
// name in qualified names ("ZOLK.<owner>.<name>"), or nullptr for namespace
// services ("ZOLK.<name>"). The descriptors must outlive the state (static data).
void add_methods(lua_State* L, int t, const char* owner, const GlueMethod* list, std::size_t n);

template <std::size_t N>
void add_methods(lua_State* L, int t, const char* owner, const GlueMethod (&list)[N]) {
  add_methods(L, t, owner, list, N);
}

// Pushes a declared value; answers how many values it pushed (0 for kNothing).
int push_value(lua_State* L, const Value& v);

// Whether the instance at idx answers `member` (GlueIsLogicObject,
// GlueIsGraphicObject) with a true value: the member, read through the
// instance's lookup, is called with the instance and its first result decides.
// An absent or uncallable member, or an instance that is no table, answers
// false. An error the member raises passes through.
bool answers_true(lua_State* L, int idx, const char* member);

}  // namespace zolk::gm
