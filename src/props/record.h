// Component records declared as data.
//
// A component record is a positional list: element 1 is its format tag, the
// rest are values in the order the tag defines. Each component is declared
// here once, as a flat list of operations that one small interpreter runs both
// to write a record from a builder's arguments and to check a record that
// someone hands to the validator. A plain builder is then a declaration:
//
//   constexpr auto kNodeObject = record("CNodeObject",
//       variant("1"), num(1));
//   constexpr auto kMakeNode = builder("MakeOnePropOfNodeObject", 1, write(kNodeObject));
//
// and is listed in its family's table of builders (see core_components.cpp).
//
// Arguments are numbered as the builder's parameters after `data` (1 is the
// first). The words of the argument conventions map to this vocabulary:
//   "default D"     -> def(D): the argument, or D when it is nil or false
//   "D when absent" -> when_absent(D): D only when the argument is nil
//   "no default"    -> nothing: the argument as given, nil leaving a hole
//   present  (neither absent nor false) -> truthy(a)
//   supplied (not absent; false counts)  -> not_nil(a)
//   absent                               -> is_nil(a)
// (lua::is_present and lua::is_supplied read the same way.) Further conditions: nonzero(a)
// (present and not the number 0), positive(a) (a number above 0),
// is_table(a), nonempty(a) (a table with elements), is_false(a) (exactly
// false); all_of(...) and any_of(...) join up to four.
//
// Operations, in the order they write:
//   variant(tag[, pred])   starts a layout: the first variant whose pred holds
//                          is written; the validator picks it by its tag
//   lit(v)                 a fixed value
//   num/boolean/text/colour/value(src[, def])   one value of that kind
//   nums(first, count)     `count` consecutive arguments (first, first+1, ...)
//   elems(src, i, j, kind[, def])   elements i..j of a list argument, each its
//                          own position (a missing element: the default or a hole)
//   all_elems(src, normal, kind)    every element of a list (validated as `normal`)
//   bool_of(pred)          the truth of a condition
//   sum(terms)             the sum of namespace constants whose condition holds
//   wrap(src)              the value wrapped by TABLE: {0, value}, by reference
//   base_id(src)           the two numbers of an instance's base ID (0, 0 if none)
//   flag(pred) ... [else_() ...] end_()   a has-flag: true or false, then the
//                          first branch only when true (the second when false)
//   when(pred, at(pos, "CONST")) ... end_()   a group written when pred holds,
//                          with no flag of its own; a reader knows it from the
//                          bit CONST of the number at position pos
//   each(src) ... end_()   a counted group: the length of a list, then the
//                          group once per entry; entry(k) reads element k of
//                          the current entry (entry(0): the entry itself)
//   each_of(src, n) ... end_()   the group for entries 1..n, no count written
// Runs of operations that several records share are spliced in (see Ops).
//
// A builder is a list of steps, run in order over one set:
//   write(rec[, args(...)])          writes a record (arguments passed on as mapped)
//   write_when(pred, rec[, args])    ... only when pred holds
//   call(fn, rec[, args]), call_when(pred, fn, rec[, args])
//                                    a step written by hand (merges, derived
//                                    values); rec is the record it writes
//   check(pred, "ZOLK.X - message.") refuses the call unless pred holds
//   invoke("MakeOnePropOfX", param(1), 0, member("FOID_NULL"), ...),
//   invoke_when(pred, "MakeOnePropOfX", ...)
//                                    calls another builder on the same set
//                                    (composites); its result is not used
//
// Values are held by reference: a list argument written at a position is the
// caller's table, not a copy. Bad input never raises: a value of the wrong
// kind is written as given, a list that is not a table has no elements, and
// the set and lists are read and written raw (no metamethods run; base IDs
// alone are read as scripts read them, through instance views), except a set
// or merged record that is a protected table or an instance view, which is
// written through its rules (see ruled()). A record is
// complete before it is added, so an error a caller's own value raises
// leaves the set as it was.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "lua/api.h"

namespace zolk::props {

// ---------------------------------------------------------------- kinds ----
// What the engine expects at a position; the validator checks it.
enum Kind : uint8_t {
  kNumber = 1,
  kBool = 2,
  kText = 4,
  kColour = 8,   // a colour value {114, a, r, g, b}
  kNested = 16,  // a typed value {0, property set} made by TABLE
  kList = 32,    // any table
  kAny = 63,
};

// ----------------------------------------------------- values, defaults ----
struct Value {
  enum class T : uint8_t { None, Bool, Int, Real, Text, Colour, Member };
  T t = T::None;
  bool b = false;
  long long i = 0;  // Int; Colour: 0xAARRGGBB
  double d = 0;
  const char* s = nullptr;  // Text; Member: the namespace constant's name

  constexpr Value() = default;
  constexpr Value(bool v) : t(T::Bool), b(v) {}
  constexpr Value(int v) : t(T::Int), i(v) {}
  constexpr Value(long long v) : t(T::Int), i(v) {}
  constexpr Value(double v) : t(T::Real), d(v) {}
  constexpr Value(const char* v) : t(T::Text), s(v) {}
};

// A colour value made fresh for every record (as ARGB would).
constexpr Value argb(int a, int r, int g, int b) {
  Value v;
  v.t = Value::T::Colour;
  v.i = (static_cast<long long>(a & 255) << 24) | ((r & 255) << 16) | ((g & 255) << 8) | (b & 255);
  return v;
}
constexpr Value xrgb(int r, int g, int b) { return argb(255, r, g, b); }

// The value of ZOLK.<name> at run time (the engine's constants).
constexpr Value member(const char* name) {
  Value v;
  v.t = Value::T::Member;
  v.s = name;
  return v;
}

enum class Rule : uint8_t { AsIs, Default, WhenAbsent };
struct Def {
  Rule rule = Rule::AsIs;
  Value v;
};
constexpr Def def(Value v) { return {Rule::Default, v}; }
constexpr Def when_absent(Value v) { return {Rule::WhenAbsent, v}; }

// ------------------------------------------------------------ sources ----
// Where a value comes from: argument `index`, or element `index` of the
// current group entry (index 0: the entry itself).
struct Src {
  uint8_t from_entry = 0;
  uint8_t index = 0;
  constexpr Src() = default;
  constexpr Src(int arg) : index(static_cast<uint8_t>(arg)) {}
};
constexpr Src entry(int k) {
  Src s;
  s.from_entry = 1;
  s.index = static_cast<uint8_t>(k);
  return s;
}

// --------------------------------------------------------- conditions ----
enum class Test : uint8_t { Always, IsNil, NotNil, Truthy, NonZero, Positive, IsTable, NonEmpty, IsFalse };
struct Term {
  Test test = Test::Always;
  Src src;
};
// Up to four terms, all or any of which must hold.
struct Pred {
  std::array<Term, 4> terms{};
  uint8_t n = 0;
  bool any = false;
};
constexpr Pred single(Test t, Src s) {
  Pred p;
  p.terms[0] = {t, s};
  p.n = 1;
  return p;
}
constexpr Pred always() { return {}; }
constexpr Pred is_nil(Src s) { return single(Test::IsNil, s); }
constexpr Pred not_nil(Src s) { return single(Test::NotNil, s); }
constexpr Pred truthy(Src s) { return single(Test::Truthy, s); }
constexpr Pred nonzero(Src s) { return single(Test::NonZero, s); }    // truthy and not the number 0
constexpr Pred positive(Src s) { return single(Test::Positive, s); }  // a number above 0
constexpr Pred is_table(Src s) { return single(Test::IsTable, s); }
constexpr Pred nonempty(Src s) { return single(Test::NonEmpty, s); }  // a table with an element 1..n
constexpr Pred is_false(Src s) { return single(Test::IsFalse, s); }   // exactly false

constexpr Pred combine(bool any, Pred a, Pred b, Pred c, Pred d) {
  Pred p;
  p.any = any;
  for (const Pred* q : {&a, &b, &c, &d})
    for (uint8_t k = 0; k < q->n; ++k) {
      if (p.n == 4) throw "a condition holds at most four terms";
      p.terms[p.n++] = q->terms[k];
    }
  return p;
}
constexpr Pred all_of(Pred a, Pred b, Pred c = {}, Pred d = {}) { return combine(false, a, b, c, d); }
constexpr Pred any_of(Pred a, Pred b, Pred c = {}, Pred d = {}) { return combine(true, a, b, c, d); }

// How a reader of the record learns whether a `when` group is there: the bit
// `member` of the number at position `pos`.
struct BitAt {
  uint8_t pos = 0;
  const char* member = nullptr;
};
constexpr BitAt at(int pos, const char* member) { return {static_cast<uint8_t>(pos), member}; }

// One term of a sum: the constant ZOLK.<member> counts when `when` holds.
struct SumTerm {
  Pred when;
  const char* member;
};

// ---------------------------------------------------------- operations ----
enum class Code : uint8_t { Variant, Lit, Args, Elems, AllElems, Bool, Sum, Wrap, BaseId, Flag, When, Else, End, Each };

struct Op {
  Code code = Code::Lit;
  uint8_t kind = kAny;
  Src src;
  uint8_t first = 0, count = 0;  // Args: count args from src; Elems: elements first..first+count-1; AllElems: normal count
  Def def;                       // Lit: def.v is the value
  Pred pred;                     // Variant, Bool, Flag, When
  BitAt bit;                     // When
  const SumTerm* terms = nullptr;
  uint8_t nterms = 0;
  const char* tag = nullptr;  // Variant
  // Filled by link():
  int16_t jump = 0;    // relative: Variant -> next variant (or end); Flag/When -> its Else or End; Else/Each -> End
  uint16_t width = 0;  // positions written for sure: Variant (tag included), a branch, one Each entry
  bool blocks = false;  // Variant: has top-level groups (presizing looks at them)
};

constexpr Op variant(const char* tag, Pred when = always()) {
  Op o;
  o.code = Code::Variant;
  o.tag = tag;
  o.pred = when;
  return o;
}
constexpr Op lit(Value v) {
  Op o;
  o.code = Code::Lit;
  o.def.v = v;
  switch (v.t) {
    case Value::T::Bool: o.kind = kBool; break;
    case Value::T::Int:
    case Value::T::Real: o.kind = kNumber; break;
    case Value::T::Text: o.kind = kText; break;
    case Value::T::Colour: o.kind = kColour; break;
    default: o.kind = kAny; break;
  }
  return o;
}
constexpr Op value(Src s, uint8_t kind = kAny, Def d = {}) {
  Op o;
  o.code = Code::Args;
  o.src = s;
  o.count = 1;
  o.kind = kind;
  o.def = d;
  return o;
}
constexpr Op num(Src s, Def d = {}) { return value(s, kNumber, d); }
constexpr Op boolean(Src s, Def d = {}) { return value(s, kBool, d); }
constexpr Op text(Src s, Def d = {}) { return value(s, kText, d); }
constexpr Op colour(Src s, Def d = {}) { return value(s, kColour, d); }
// `count` consecutive arguments (or entry elements) from `first`.
constexpr Op nums(Src first, int count, uint8_t kind = kNumber, Def d = {}) {
  Op o = value(first, kind, d);
  o.count = static_cast<uint8_t>(count);
  return o;
}
constexpr Op elems(Src s, int first, int last, uint8_t kind = kNumber, Def d = {}) {
  Op o;
  o.code = Code::Elems;
  o.src = s;
  o.first = static_cast<uint8_t>(first);
  o.count = static_cast<uint8_t>(last - first + 1);
  o.kind = kind;
  o.def = d;
  return o;
}
constexpr Op all_elems(Src s, int normal, uint8_t kind = kNumber) {
  Op o;
  o.code = Code::AllElems;
  o.src = s;
  o.count = static_cast<uint8_t>(normal);
  o.kind = kind;
  return o;
}
constexpr Op bool_of(Pred p) {
  Op o;
  o.code = Code::Bool;
  o.kind = kBool;
  o.pred = p;
  return o;
}
template <std::size_t N>
constexpr Op sum(const SumTerm (&terms)[N]) {
  Op o;
  o.code = Code::Sum;
  o.kind = kNumber;
  o.terms = terms;
  o.nterms = static_cast<uint8_t>(N);
  return o;
}
constexpr Op wrap(Src s) {
  Op o;
  o.code = Code::Wrap;
  o.kind = kNested;
  o.src = s;
  return o;
}
constexpr Op base_id(Src s) {
  Op o;
  o.code = Code::BaseId;
  o.kind = kNumber;
  o.src = s;
  return o;
}
constexpr Op flag(Pred p) {
  Op o;
  o.code = Code::Flag;
  o.kind = kBool;
  o.pred = p;
  return o;
}
constexpr Op when(Pred p, BitAt reader = {}) {
  Op o;
  o.code = Code::When;
  o.pred = p;
  o.bit = reader;
  return o;
}
constexpr Op else_() {
  Op o;
  o.code = Code::Else;
  return o;
}
constexpr Op end_() {
  Op o;
  o.code = Code::End;
  return o;
}
constexpr Op each(Src list) {
  Op o;
  o.code = Code::Each;
  o.kind = kNumber;
  o.src = list;
  return o;
}
// Exactly n entries of a list (1..n), with no count written: a fixed run of
// groups such as the pieces of a pattern; a missing entry reads as empty.
constexpr Op each_of(Src list, int n) {
  Op o = each(list);
  o.count = static_cast<uint8_t>(n);
  return o;
}

// Positions an operation writes in its own branch, for sure.
constexpr int op_width(const Op& o) {
  switch (o.code) {
    case Code::Lit:
    case Code::Bool:
    case Code::Sum:
    case Code::Wrap:
    case Code::Flag: return 1;
    case Code::Each: return o.count ? 0 : 1;  // the count, unless fixed
    case Code::Args:
    case Code::Elems:
    case Code::AllElems: return o.count;
    case Code::BaseId: return 2;
    default: return 0;
  }
}

// Matches blocks (relative jumps) and counts widths; refuses (at compile time)
// a list that does not start with a variant or whose blocks do not close.
constexpr void link(Op* ops, std::size_t n) {
  if (n == 0 || ops[0].code != Code::Variant) throw "a record starts with variant()";
  int open[16] = {};   // indices of open Flag/When/Else/Each
  int depth = 0;
  int current = 0;     // the variant being linked
  for (int i = 0; i < static_cast<int>(n); ++i) {
    Op& o = ops[i];
    switch (o.code) {
      case Code::Variant:
        if (depth != 0) throw "a variant starts inside a block";
        if (i > 0) ops[current].jump = static_cast<int16_t>(i - current);
        current = i;
        o.width = 1;
        break;
      case Code::Flag:
      case Code::When:
      case Code::Each:
        if (depth == 16) throw "blocks nest too deep";
        (depth == 0 ? ops[current].width : ops[open[depth - 1]].width) += static_cast<uint16_t>(op_width(o));
        if (depth == 0) ops[current].blocks = true;
        open[depth++] = i;
        break;
      case Code::Else: {
        if (depth == 0) throw "else_() outside a block";
        Op& b = ops[open[depth - 1]];
        if (b.code != Code::Flag && b.code != Code::When) throw "else_() belongs to flag() or when()";
        b.jump = static_cast<int16_t>(i - open[depth - 1]);
        open[depth - 1] = i;
        break;
      }
      case Code::End: {
        if (depth == 0) throw "end_() without a block";
        int b = open[--depth];
        ops[b].jump = static_cast<int16_t>(i - b);
        break;
      }
      default:
        (depth == 0 ? ops[current].width : ops[open[depth - 1]].width) += static_cast<uint16_t>(op_width(o));
        break;
    }
  }
  if (depth != 0) throw "a block is not closed with end_()";
  ops[current].jump = static_cast<int16_t>(static_cast<int>(n) - current);
}

// ------------------------------------------------------------- records ----
struct RecordRef {
  const char* component = nullptr;
  std::span<const Op> ops;
};

template <std::size_t N>
struct Record {
  const char* component;
  std::array<Op, N> ops;
  constexpr operator RecordRef() const { return {component, std::span<const Op>(ops)}; }
};

// A run of operations several records share (a block of text fields, say),
// made by a constexpr function from the argument numbers of each builder:
//   constexpr Ops<2> size_pair(int w, int h) { return {num(w, def(0)), num(h, def(0))}; }
// and spliced into record() like single operations.
template <std::size_t N>
using Ops = std::array<Op, N>;

template <typename T>
inline constexpr std::size_t piece_size = 1;
template <std::size_t N>
inline constexpr std::size_t piece_size<std::array<Op, N>> = N;

template <std::size_t N>
constexpr void splice(std::array<Op, N>& to, std::size_t& at, const Op& o) {
  to[at++] = o;
}
template <std::size_t N, std::size_t K>
constexpr void splice(std::array<Op, N>& to, std::size_t& at, const std::array<Op, K>& run) {
  for (const Op& o : run) to[at++] = o;
}

template <typename... P>
constexpr Record<(piece_size<P> + ...)> record(const char* component, P... pieces) {
  Record<(piece_size<P> + ...)> r{component, {}};
  std::size_t at = 0;
  (splice(r.ops, at, pieces), ...);
  link(r.ops.data(), r.ops.size());
  return r;
}

// ------------------------------------------------------------ builders ----
inline constexpr int kMaxArity = 24;

// Which of the builder's arguments a step passes on, in the step's own order
// (0: none).
struct ArgMap {
  std::array<int8_t, kMaxArity> a{};
  bool mapped = false;
};
template <typename... I>
constexpr ArgMap args(I... i) {
  static_assert(sizeof...(I) <= kMaxArity);
  ArgMap m{{static_cast<int8_t>(i)...}, true};
  return m;
}

// A stack frame of arguments: argument k of the step lives at slot(k).
struct Frame {
  int data = 0;      // the property set
  int base = 0;      // argument k at base + k unless mapped
  int nil_slot = 0;  // a slot holding nil, for arguments a map leaves out
  const ArgMap* map = nullptr;
  int cache = 0;     // the string cache (an upvalue or stack index)
  int names = 0;     // the step's texts: component name at `names`, the tag of
                     // variant k at names - 1 - k (closure upvalues); 0: from the cache

  int slot(int k) const {
    if (!map || !map->mapped) return base + k;
    int m = k >= 1 && k <= kMaxArity ? map->a[k - 1] : 0;
    return m > 0 ? base + m : nil_slot;
  }
};

// A builder step written by hand: receives the frame and the record it writes
// (declared above, so the validator knows it and fresh records are written by
// the interpreter).
using CoreFn = void (*)(lua_State* L, const Frame& f, const RecordRef& rec);

struct Step {
  Pred when;
  RecordRef rec;
  CoreFn core = nullptr;
  ArgMap map;
  uint8_t variants = 0;            // of rec
  const char* refusal = nullptr;   // a check: the builder stops unless `when` holds
  const char* target = nullptr;    // a call of the builder ZOLK.<target> ...
  uint16_t first = 0;              // ... with the builder's call arguments first..first+count-1
  uint8_t count = 0;
};
constexpr uint8_t count_variants(RecordRef rec) {
  uint8_t n = 0;
  for (std::size_t i = 0; i < rec.ops.size(); i += static_cast<std::size_t>(rec.ops[i].jump)) ++n;
  return n;
}
constexpr Step call_when(Pred when, CoreFn core, RecordRef rec, ArgMap map = {}) {
  return {when, rec, core, map, count_variants(rec)};
}
constexpr Step call(CoreFn core, RecordRef rec, ArgMap map = {}) { return call_when(always(), core, rec, map); }
constexpr Step write_when(Pred when, RecordRef rec, ArgMap map = {}) { return call_when(when, nullptr, rec, map); }
constexpr Step write(RecordRef rec, ArgMap map = {}) { return call_when(always(), nullptr, rec, map); }
// A check the builder makes before anything else: unless `must` holds it logs
// `message` with the tag "error" and returns the set unchanged.
constexpr Step check(Pred must, const char* message) {
  Step s;
  s.when = must;
  s.refusal = message;
  return s;
}

// An argument of a call to another builder: one of this builder's
// parameters, or a fixed value (a number, text, boolean, member("CONST"), or
// Value() for nothing).
struct CallArg {
  int8_t param = 0;
  Value v;
  constexpr CallArg(Value value) : v(value) {}
  constexpr CallArg(int value) : v(value) {}
  constexpr CallArg(double value) : v(value) {}
  constexpr CallArg(bool value) : v(value) {}
  constexpr CallArg(const char* value) : v(value) {}
  constexpr CallArg() = default;
};
constexpr CallArg param(int k) {
  CallArg a;
  a.param = static_cast<int8_t>(k);
  return a;
}

// A call of ZOLK.<target> on the same set, as a composite makes it:
//   invoke("MakeOnePropOfPosition", param(1), param(2), 0, 0, 0, 0, 1, 1, 1, false, param(8))
template <std::size_t K>
struct Invoke {
  Pred when;
  const char* target;
  std::array<CallArg, K> a;
};
template <typename... A>
constexpr Invoke<sizeof...(A)> invoke(const char* target, A... a) {
  return {always(), target, {CallArg(a)...}};
}
template <typename... A>
constexpr Invoke<sizeof...(A)> invoke_when(Pred when, const char* target, A... a) {
  return {when, target, {CallArg(a)...}};
}

struct BuilderRef {
  const char* name = nullptr;  // the member of ZOLK
  uint8_t arity = 0;           // parameters after data
  std::span<const Step> steps;
  std::span<const CallArg> call_args;  // of the steps that call builders
};

template <std::size_t N, std::size_t M>
struct Builder {
  const char* name;
  uint8_t arity;
  std::array<Step, N> steps;
  std::array<CallArg, M> call_args;
  constexpr operator BuilderRef() const {
    return {name, arity, std::span<const Step>(steps), std::span<const CallArg>(call_args)};
  }
};

template <typename T>
inline constexpr std::size_t call_args_of = 0;
template <std::size_t K>
inline constexpr std::size_t call_args_of<Invoke<K>> = K;

// The highest argument a record's operations read (to refuse, at compile
// time, a declaration that reads past its builder's parameters).
constexpr int max_arg(const Pred& p) {
  int m = 0;
  for (uint8_t k = 0; k < p.n; ++k)
    if (!p.terms[k].src.from_entry && p.terms[k].src.index > m) m = p.terms[k].src.index;
  return m;
}
constexpr int max_arg(RecordRef rec) {
  int m = 0;
  for (const Op& o : rec.ops) {
    int a = o.src.from_entry ? 0 : o.src.index + (o.code == Code::Args ? o.count - 1 : 0);
    if (a > m) m = a;
    if (max_arg(o.pred) > m) m = max_arg(o.pred);
    for (uint8_t k = 0; k < o.nterms; ++k)
      if (max_arg(o.terms[k].when) > m) m = max_arg(o.terms[k].when);
  }
  return m;
}

template <std::size_t N, std::size_t M>
constexpr void add_step(Builder<N, M>& b, std::size_t& step, std::size_t&, const Step& s) {
  if (max_arg(s.when) > b.arity) throw "a step's condition reads past the builder's parameters";
  if (s.map.mapped) {
    for (int8_t a : s.map.a)
      if (a > b.arity) throw "a step passes on a parameter the builder does not have";
  } else if (!s.core && s.rec.component && max_arg(s.rec) > b.arity) {
    throw "a record reads past the builder's parameters";
  }
  b.steps[step++] = s;
}
template <std::size_t N, std::size_t M, std::size_t K>
constexpr void add_step(Builder<N, M>& b, std::size_t& step, std::size_t& arg, const Invoke<K>& c) {
  if (max_arg(c.when) > b.arity) throw "a call's condition reads past the builder's parameters";
  for (const CallArg& a : c.a)
    if (a.param > b.arity) throw "a call passes on a parameter the builder does not have";
  Step s;
  s.when = c.when;
  s.target = c.target;
  s.first = static_cast<uint16_t>(arg);
  s.count = static_cast<uint8_t>(K);
  for (const CallArg& a : c.a) b.call_args[arg++] = a;
  b.steps[step++] = s;
}

template <typename... S>
constexpr Builder<sizeof...(S), (call_args_of<S> + ... + 0)> builder(const char* name, int arity, S... steps) {
  if (arity > kMaxArity) throw "too many parameters";
  Builder<sizeof...(S), (call_args_of<S> + ... + 0)> b{name, static_cast<uint8_t>(arity), {}, {}};
  std::size_t step = 0, arg = 0;
  (add_step(b, step, arg, steps), ...);
  return b;
}

// ------------------------------------------------------------- running ----

// Defines each builder as ZOLK.<name> and makes its records known to the
// validator.
void define_builders(lua_State* L, int ns, std::span<const BuilderRef> builders);

// Makes records known to the validator that no builder of this file writes
// (records that composites or other parts of the framework write).
void declare_records(lua_State* L, std::span<const RecordRef> records);

// Evaluates a condition over the frame's arguments.
bool holds(lua_State* L, const Frame& f, const Pred& p);

// Writes a fresh record of `rec` (the first variant whose condition holds)
// from the frame and adds it to the set: name appended, record stored.
void write_record(lua_State* L, const Frame& f, const RecordRef& rec);

// Whether the table at idx keeps rules of its own for writes: a read-only or
// add-only table, a class or an instance view. A set or record that is one is
// written through its rules, as a script's assignment would be (a read-only
// table refuses); any other table is written raw.
bool ruled(lua_State* L, int idx);

// t[k] = the value on top (popped), raw unless t is ruled.
void store(lua_State* L, int t, lua_Integer k, bool through);

// Pushes the interned text of a string literal, from the cache.
void push_cached(lua_State* L, int cache, const char* s);

// Runs a builder from C++ on the set at `data` with the arguments at
// args_base + 1 ... (composites and other parts of the framework).
void run(lua_State* L, const BuilderRef& b, int data, int args_base);

// Pushes the record the set holds under rec's component (raw) and answers
// its type.
int push_record(lua_State* L, const Frame& f, const RecordRef& rec);

// Pushes the format tag of rec's variant (0-based).
void push_tag(lua_State* L, const Frame& f, const RecordRef& rec, int variant);

// Pushes the per-state table of declared layouts: component name ->
// {tags in declaration order..., [tag] = light userdata of its Variant op}.
// Answers its index.
int push_layouts(lua_State* L);

}  // namespace zolk::props
