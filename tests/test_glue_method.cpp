// The descriptor engine on declarations made for these tests: the result
// kinds, checks, argument mappings, services and forwards the classes and
// services use beyond class Base.
#include "base_fixture.h"
#include "classes/glue_method.h"

namespace zolk::test {
namespace {

using namespace gm;
using Lines = std::vector<std::string>;

// Custom mapping that yields two values for one argument, so the engine has to use the returned
// count and not assume one. The index p must be absolute: the first push would shift what a
// relative index such as -2 refers to.
int push_twice(lua_State* L, int p) {
  lua_pushvalue(L, p);
  lua_pushvalue(L, p);
  return 2;
}

// Result hook that answers with the number of glue results. Returning 1 hands Lua just the pushed
// count and leaves the results below it on the stack, so 'a', 'b', 'c' comes out as the single
// value 3.
int count_results(lua_State* L, int, int count) {
  lua_pushinteger(L, count);
  return 1;
}

// Each row but the two forwards calls the same glue name, "Answer", so one prepared reply serves
// them all. Argument 1 is the instance, and id() turns it into two values, its base ID; the
// declared arguments therefore start at 2.
constexpr GlueMethod kProbe[] = {
    method("List", "Answer", {id()}).returns_list(),
    method("ListIfFirst", "Answer", {id()}).returns_list_if_first(),
    method("FirstOr", "Answer", {id()}).returns_first_or(num(0)).fails_with(num(0)),
    method("Fixed", "Answer", {id()}).returns_value(text("done")),
    method("Hook", "Answer", {id()}).returns_via(count_results),
    method("Text", "Answer", {id(), arg(2)}).needs_text(2).says("ZOLK.Probe.Text - instance is nil. Or name is invalid."),
    method("Warn", "Answer", {id(), arg(2)}).needs(2).missing_is("instance or colorType").warns(),
    method("Named", "Answer", {id()}).logs_as("Renamed"),
    method("Detail", "Answer", {id(), arg(2)}).test_detail_of(2),
    method("Unchecked", "Answer", {id()}).unchecked(),
    method("Rest", "Answer", {id(), arg(2), rest(3)}),
    method("Mapped", "Answer",
           {custom(2, push_twice), arg_if_nil(3, kTrue), negated(4), arg_or(5, text("data")), constant(kNil),
            constant(text("x")), constant(kEmptyTable), constant(member("RESULT_OK"))}),
    method("Field", "Answer", {field(1, "builder"), arg(2), elements(3, {1, 2, 3, 4})})
        .without_base_id()
        .needs(1, 2)
        .needs_field("builder")
        .missing_is("instance or builder or path")
        .fails_with(kNil),
    method("Colour", "Answer", {id(), elements(2, {3, 4, 5, 2}, {0})}),
    method("IdLater", "Answer", {arg(2), id(), target(3)}).needs(2),
    forward("Forward", nullptr, "IsNullString", {arg(2)}),
    forward("ForwardMissing", "Nope", "Missing", {arg(1)}),
};

// Services have no instance in front, so argument 1 is already the caller's first value.
constexpr GlueMethod kServices[] = {
    service("Svc", "Answer", {args(1, 3)}).returns_glue().test_gives(num(-1)),
    service("SvcNeeds", "Answer", {arg(2), arg(1)}).needs(1, 2).says("[TEST] ZOLK.SvcNeeds - no (a and b)."),
};

// Fixture that builds a global PROBE table from the two declaration lists on top of the recording
// glue set up by BaseOps. Methods and services share that one table.
class Engine : public BaseOps {
 protected:
  void SetUp() override {
    BaseOps::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // code below would go on with a state that may not be ready.
    if (HasFatalFailure()) return;
    lua_newtable(L);
    // Index -1 means the new table here and in the next call, so add_methods must leave the stack
    // level as it found it; lua_setglobal then pops the table.
    add_methods(L, -1, "Probe", kProbe);
    // Without a class name the log lines read ZOLK.Svc and not ZOLK.Probe.Svc.
    add_methods(L, -1, nullptr, kServices);
    lua_setglobal(L, "PROBE");
  }
};

TEST_F(Engine, ResultKinds) {
  struct Case {
    const char* answer;  // what the glue function answers
    const char* call;
    // Count of returned values, a colon, then the values. For the SHOW row the outer "1: " counts
    // SHOW's own text, and the inner "3: " counts the unpacked list.
    const char* results;
  };
  // False is a real answer: FirstOr passes it on and falls back to 0 only when nothing came back.
  // ListIfFirst looks at the first result alone, so "nil, 2" gives nil even though a second value
  // exists.
  const Case cases[] = {
      {"", "PROBE.List(V)", "1: table"},
      {"1, nil, 3", "SHOW(table.unpack(PROBE.List(V), 1, 3))", "1: 3: 1, nil, 3"},
      {"", "PROBE.ListIfFirst(V)", "1: nil"},
      {"nil, 2", "PROBE.ListIfFirst(V)", "1: nil"},
      {"7", "PROBE.ListIfFirst(V)[1]", "1: 7"},
      {"", "PROBE.FirstOr(V)", "1: 0"},
      {"false", "PROBE.FirstOr(V)", "1: false"},
      {"5, 6", "PROBE.FirstOr(V)", "1: 5"},
      {"5", "PROBE.Fixed(V)", "1: done"},
      {"'a', 'b', 'c'", "PROBE.Hook(V)", "1: 3"},
      {"'a', 'b'", "PROBE.Svc(1, 2, 3, 4)", "2: a, b"},
  };
  for (const Case& c : cases) {
    // The comma is added only when there is an answer, because Lua does not accept a trailing
    // comma in a call.
    ok(std::string("REC:answer('Answer'") + (*c.answer ? ", " : "") + c.answer + ")");
    EXPECT_EQ(results(c.call), c.results) << c.call;
  }
  ok("REC:answer('Answer')");
  EXPECT_EQ(eval("#PROBE.List(V)"), "0");
  EXPECT_EQ(calls().back(), "Answer(3, 4)");
  EXPECT_EQ(results("PROBE.FirstOr()"), "1: 0");
  // Removing the glue table switches to test mode, where calls log a [TEST] line and give their
  // fallback: 0 for FirstOr, the test_gives value -1 for Svc.
  ok("ZOLKGLUE = nil");
  EXPECT_EQ(results("PROBE.FirstOr(V)"), "1: 0");
  EXPECT_EQ(results("PROBE.Svc(1, 2, 3)"), "1: -1");
  EXPECT_EQ(log(), (Lines{"[error] ZOLK.Probe.FirstOr - instance is nil.", "[log] [TEST] ZOLK.Probe.FirstOr",
                          "[log] [TEST] ZOLK.Svc"}));
}

TEST_F(Engine, MessagesChecksAndNames) {
  struct Case {
    const char* call;
    Lines log;
  };
  // needs_text refuses the number 5 as well as the empty string, and needs_field treats a field
  // holding false as missing. The log level follows the declaration: warns() turns the error into
  // a warning, while logs_as changes just the name shown.
  const Case cases[] = {
      {"PROBE.Text(V, '')", {"[error] ZOLK.Probe.Text - instance is nil. Or name is invalid."}},
      {"PROBE.Text(V, 5)", {"[error] ZOLK.Probe.Text - instance is nil. Or name is invalid."}},
      {"PROBE.Text(V, 'name')", {}},
      {"PROBE.Warn(V)", {"[warning] ZOLK.Probe.Warn - instance or colorType is nil."}},
      {"PROBE.Named()", {"[error] ZOLK.Probe.Renamed - instance is nil."}},
      {"PROBE.Field({}, 'p')", {"[error] ZOLK.Probe.Field - instance or builder or path is nil."}},
      {"PROBE.Field({builder = false}, 'p')", {"[error] ZOLK.Probe.Field - instance or builder or path is nil."}},
      {"PROBE.Field(nil, 'p')", {"[error] ZOLK.Probe.Field - instance or builder or path is nil."}},
      {"PROBE.Field({builder = 1})", {"[error] ZOLK.Probe.Field - instance or builder or path is nil."}},
      {"PROBE.SvcNeeds('a')", {"[error] [TEST] ZOLK.SvcNeeds - no (a and b)."}},
      {"PROBE.ForwardMissing(V)", {"[error] ZOLK.Probe.ForwardMissing - Missing is missing."}},
  };
  for (const Case& c : cases) {
    // An empty text from run means the call raised nothing; a failed check is reported in the log
    // alone.
    EXPECT_EQ(run(c.call), "") << c.call;
    EXPECT_EQ(log(), c.log) << c.call;
  }
  ok("ZOLKGLUE = nil");
  ok("PROBE.Named(V); PROBE.Detail(V, 'abc'); PROBE.Detail(V); PROBE.Unchecked(V); PROBE.Forward(V, '')");
  // Five calls leave three lines: Unchecked and Forward stay silent in test mode, and an absent
  // detail is written as nil.
  EXPECT_EQ(log(), (Lines{"[log] [TEST] ZOLK.Probe.Renamed", "[log] [TEST] ZOLK.Probe.Detail - abc",
                          "[log] [TEST] ZOLK.Probe.Detail - nil"}));
  EXPECT_EQ(eval("PROBE.Forward(V, ''), PROBE.Forward(V, 'x')"), "true, false");
}

TEST_F(Engine, ArgumentMappings) {
  // Mapped(V, 'a') shows the defaults: 'a' doubled by push_twice, true for the nil third argument,
  // true as the negation of nil, then "data". A given false in third place is kept, since only nil
  // is replaced. Colour reorders by index: from {114, 10, 20, 30, 40} elements 3, 4, 5, 2 give 20,
  // 30, 40, 10, and with no list each becomes 0. Rest keeps nils in the middle and at the end, so
  // the argument count survives.
  check_rows({
      {"", "PROBE.Unchecked({})", {"Answer(nil, nil)"}, "0", {}},
      {"", "PROBE.Rest(V, 1)", {"Answer(3, 4, 1)"}, "0", {}},
      {"", "PROBE.Rest(V, 1, nil, 3, nil)", {"Answer(3, 4, 1, nil, 3, nil)"}, "0", {}},
      {"", "PROBE.Mapped(V, 'a')", {"Answer(\"a\", \"a\", true, true, \"data\", nil, \"x\", {}, $(ZOLK.RESULT_OK))"}, "0",
       {}},
      {"", "PROBE.Mapped(V, 'a', false, 1, false)", {"Answer(\"a\", \"a\", false, false, \"data\", nil, \"x\", {}, 1)"},
       "0", {}},
      {"", "PROBE.Mapped(V, 'a', 0, false, 'post')", {"Answer(\"a\", \"a\", 0, true, \"post\", nil, \"x\", {}, 1)"}, "0",
       {}},
      {"", "PROBE.Field({builder = 'h'}, 'p', {1, 2})", {"Answer(\"h\", \"p\", 1, 2, nil, nil)"}, "0", {}},
      {"", "PROBE.Field(ZOLK._SetClassToInstance({builder = 'h'}, nil, ZOLK.Graphic), 'p')",
       {"Answer(\"h\", \"p\", nil, nil, nil, nil)"}, "0", {}},
      {"", "PROBE.Colour(V, {114, 10, 20, 30, 40})", {"Answer(3, 4, 20, 30, 40, 10)"}, "0", {}},
      {"", "PROBE.Colour(V)", {"Answer(3, 4, 0, 0, 0, 0)"}, "0", {}},
      {"", "PROBE.IdLater(V, 'first', T)", {"Answer(\"first\", 3, 4, 7, 8)"}, "0", {}},
      {"", "PROBE.IdLater(V, 'first', 'text')", {"Answer(\"first\", 3, 4, nil, nil)"}, "0", {}},
      {"", "PROBE.Svc(1, nil, 3)", {"Answer(1, nil, 3)"}, "0", {}},
  });
}

TEST_F(Engine, ManyFurtherArgumentsGrowTheStack) {
  // Lua guarantees a C function 20 free stack slots, so 300 further arguments work only if the
  // engine asks for more room before pushing.
  ok("local t = {} for i = 1, 300 do t[i] = i end PROBE.Rest(V, 0, table.unpack(t))");
  Lines sent = calls();
  // Fatal on purpose, because the next line reads sent[0].
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(sent[0].size() - 9), "299, 300)");
}

TEST_F(Engine, AHostileInstanceRaisesItsOwnErrorOnly) {
  // The caller's own metamethod may raise; the framework adds nothing of its own.
  ok("H = setmetatable({}, {__index = function() error('hostile', 0) end})");
  // Level 0 keeps Lua from adding a position, so the text must match exactly; a prefix from the
  // framework would show up here.
  EXPECT_EQ(run("PROBE.List(H)"), "hostile");
  EXPECT_EQ(calls(), Lines{});
}

}  // namespace
}  // namespace zolk::test
