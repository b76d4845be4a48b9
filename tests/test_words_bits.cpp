// Words of packed values, bits by value, and the counter.
#include "text_fixture.h"

namespace zolk::test {
namespace {

using Words = TextState;
using Counter = TextState;

// The value and its subtype, so that results match what Lua's own operators give.
std::string typed(const std::string& expr) { return "(" + expr + "), math.type(" + expr + ")"; }

// HiWord rounds toward negative infinity and LoWord takes the remainder that belongs to it, so the
// low word is never negative: -65537 splits into -2 and 65535, because -2 * 65536 + 65535 =
// -65537.
TEST_F(Words, HighAndLowWords) {
  // MakeDWord takes the high word first and reduces each argument to 16 bits: (65537, 3) becomes 1
  // * 65536 + 3 = 65539. UWORD2WORD subtracts 65536 from 32768 upward and keeps the fraction, so
  // 40000.5 gives -25535.5. A result too large for an integer, as with 1e300, stays a float.
  const Case cases[] = {
      {"ZOLK.LoWord(-1)", "65535, integer"},
      {"ZOLK.HiWord(-1)", "-1, integer"},
      {"ZOLK.LoWord(1.5)", "1, integer"},
      {"ZOLK.HiWord(1.5)", "0, integer"},
      {"ZOLK.LoWord(65536 * 3 + 7)", "7, integer"},
      {"ZOLK.HiWord(65536 * 3 + 7)", "3, integer"},
      {"ZOLK.HiWord(4294901761)", "65535, integer"},
      {"ZOLK.HiWord(-65536)", "-1, integer"},
      {"ZOLK.HiWord(-65537)", "-2, integer"},
      {"ZOLK.LoWord(-0.5)", "65535, integer"},
      {"ZOLK.HiWord(math.mininteger)", "-140737488355328, integer"},
      {"ZOLK.LoWord(math.maxinteger)", "65535, integer"},
      {"ZOLK.HiWord(1e300)", "1.52587890625e+295, float"},
      {"ZOLK.LoWord('65537')", "1, integer"},
      {"ZOLK.MakeDWord(65537, 3)", "65539, integer"},
      {"ZOLK.MakeDWord(1, 2)", "65538, integer"},
      {"ZOLK.MakeDWord(-1, -1)", "4294967295, integer"},
      {"ZOLK.MakeDWord(2.5, 1.5)", "131073, integer"},
      {"ZOLK.UWORD2WORD(32767)", "32767, integer"},
      {"ZOLK.UWORD2WORD(32768)", "-32768, integer"},
      {"ZOLK.UWORD2WORD(65535)", "-1, integer"},
      {"ZOLK.UWORD2WORD(40000.5)", "-25535.5, float"},
      {"ZOLK.UWORD2WORD(0)", "0, integer"},
  };
  // typed() puts the expression in twice, so it runs twice; that suits only calls without side
  // effects.
  for (const Case& c : cases) EXPECT_EQ(eval(typed(c.expr)), c.expected) << c.expr;
  // NaN is the one value unequal to itself, so the first comparison shows that LoWord passes NaN
  // through.
  EXPECT_EQ(eval("ZOLK.LoWord(0/0) ~= ZOLK.LoWord(0/0), ZOLK.HiWord(1/0)"), "true, inf");
  // Splitting and joining must round-trip: 123456789 is 1883 * 65536 + 52501.
  EXPECT_EQ(eval("ZOLK.MakeDWord(ZOLK.HiWord(123456789), ZOLK.LoWord(123456789))"), "123456789");
  EXPECT_EQ(eval("ZOLK.WORD_SIZE, math.type(ZOLK.WORD_SIZE), ZOLK.GET_CURRENT_TIME_MAX, "
                 "math.type(ZOLK.GET_CURRENT_TIME_MAX)"),
            "65536, integer, 4294967296, integer");
}

// Bad arguments yield no results at all, not a nil; select('#', ...) tells the two apart, since a
// returned nil would count as 1.
TEST_F(Words, CheckNothingAndRaiseNothing) {
  const char* ops[] = {"HiWord(%s)", "LoWord(%s)", "UWORD2WORD(%s)", "MakeDWord(%s, 1)", "MakeDWord(1, %s)"};
  // The last table raises an error if it is indexed for a missing key or turned into text, so the
  // functions must reject it without doing either.
  const char* values[] = {"nil", "'x'", "{}", "true", "setmetatable({}, { __index = error, __tostring = error })"};
  for (const char* op : ops) {
    for (const char* v : values) {
      char call[256];
      std::snprintf(call, sizeof call, op, v);
      EXPECT_EQ(eval(std::string("select('#', ZOLK.") + call + ")"), "0") << call;
    }
  }
  EXPECT_EQ(eval("select('#', ZOLK.HiWord()), select('#', ZOLK.MakeDWord(1))"), "0, 0");
  EXPECT_TRUE(log().empty());
}

// A bit is named by its value, not its position: the answer is whether floor(value / bit) is odd.
// For 6 and 4 that is 1, so true; for 6 and 1 it is 6, so false.
TEST_F(Words, BitsByValue) {
  const Case cases[] = {
      {"ZOLK.IsBitSet(6, 4)", "true"},
      {"ZOLK.IsBitSet(6, 1)", "false"},
      {"ZOLK.IsBitSet(6, 2)", "true"},
      {"ZOLK.IsBitSet(6.5, 2)", "true"},
      {"ZOLK.IsBitSet(-1, 8)", "true"},
      {"ZOLK.IsBitSet((1 << 60) + 1, 1)", "true"},  // whole numbers are divided exactly
      {"ZOLK.IsBitSet(1 << 62, 1 << 62)", "true"},
      {"ZOLK.IsBitSet('6', '4')", "true"},
      {"ZOLK.IsBitSet(1/0, 1)", "false"},
      {"ZOLK.IsSetBit(6, 4)", "true"},
      {"ZOLK.IsSetBit == ZOLK.IsBitSet", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
  const char* refused[] = {"6, 0", "6, -1", "nil, 4", "6", "6, 0/0", "{}, 4", "6, {}", "false, 1"};
  for (const char* args : refused) {
    EXPECT_EQ(eval(std::string("ZOLK.IsBitSet(") + args + ")"), "false") << args;
    // Exactly one line is expected on each pass, so lines from an earlier pass must not linger in
    // the log. The text is the same whichever argument is refused.
    EXPECT_EQ(log(), (std::vector<std::string>{"[log] ZOLK.IsBitSet - not (value and bitValue and bitValue > 0)."}))
        << args;
  }
}

// SetBit adds the bit value only if the bit is clear, and ResetBit subtracts it only if set, so
// repeating either call changes nothing: 1 becomes 5 with bit 4, and 5 stays 5.
TEST_F(Words, SetAndResetBits) {
  const Case cases[] = {
      {"ZOLK.SetBit(5, 4)", "5, integer"},
      {"ZOLK.SetBit(1, 4)", "5, integer"},
      {"ZOLK.ResetBit(5, 4)", "1, integer"},
      {"ZOLK.ResetBit(1, 4)", "1, integer"},
      {"ZOLK.SetBit(1.0, 2)", "3.0, float"},
      {"ZOLK.SetBit(0, 1 << 62)", "4611686018427387904, integer"},
      {"ZOLK.ResetBit(-1, 1)", "-2, integer"},
      {"ZOLK.SetBit('1', 2)", "3, integer"},
      // A bit value of 0 or below names no bit.
      {"ZOLK.SetBit(5, 0)", "5, integer"},
      {"ZOLK.ResetBit(5, -4)", "5, integer"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(typed(c.expr)), c.expected) << c.expr;
  // The value comes back as it was where nothing changes.
  EXPECT_EQ(eval("ZOLK.SetBit('5', 4), math.type(ZOLK.SetBit('5', 4)), ZOLK.ResetBit('4', 1)"), "5, nil, 4");
  // Unusable arguments hand the first argument back, even nil or a table, and unlike IsBitSet this
  // leaves no log line.
  EXPECT_EQ(eval("ZOLK.SetBit(nil, 4), ZOLK.ResetBit({}, 4) ~= nil, ZOLK.SetBit(5, nil), ZOLK.ResetBit(5, 'x')"),
            "nil, true, 5, 5");
  EXPECT_TRUE(log().empty());
}

TEST_F(Counter, CountsFromItsStart) {
  // The counter is a global because later eval calls run as separate chunks and could not see a
  // local.
  ok("c = ZOLK.Counter()");
  EXPECT_EQ(eval("c.currentCount, c:GetCurrentCount()"), "0, 0");
  EXPECT_EQ(eval("c:Increase(), c:Increase(), c:GetCurrentCount(), c.currentCount"), "1, 2, 2, 2");
  EXPECT_EQ(eval("math.type(c.currentCount)"), "integer");
  ok("d = ZOLK.Counter(10)");
  // Each counter keeps its own count, and the method works on whatever table is passed as self, by
  // colon or by dot.
  EXPECT_EQ(eval("d:Increase(), c:GetCurrentCount(), d.Increase(d)"), "11, 2, 12");
  EXPECT_EQ(eval("ZOLK.Counter(false):Increase(), ZOLK.Counter(2.5):Increase()"), "1, 3.5");
  // Without a metatable, the methods have to be fields of each counter table itself.
  EXPECT_EQ(eval("getmetatable(c), ZOLK.Counter() ~= ZOLK.Counter()"), "nil, true");
  // The count is the table's own field: scripts may set it.
  ok("c.currentCount = 41");
  EXPECT_EQ(eval("c:Increase()"), "42");
}

TEST_F(Counter, OddCountsAndCallersRaiseNothing) {
  EXPECT_EQ(eval("ZOLK.Counter('7'):Increase()"), "8");
  ok("c = ZOLK.Counter({})");
  // A start value that is not a number is stored as given; Increase then returns nothing and
  // leaves it in place.
  EXPECT_EQ(eval("select('#', c:Increase()), type(c.currentCount)"), "0, table");
  EXPECT_EQ(eval("select('#', c.Increase()), select('#', c.Increase(5)), c.GetCurrentCount(5)"), "0, 0, nil");
  // Self need not come from ZOLK.Counter: a currentCount supplied through __index is enough, here
  // 3 + 1.
  EXPECT_EQ(eval("c.Increase(setmetatable({}, { __index = function() return 3 end }))"), "4");
  // Integer counts wrap around on overflow as in Lua's own addition, rather than turning into
  // floats.
  EXPECT_EQ(eval("ZOLK.Counter(math.maxinteger):Increase() == math.mininteger"), "true");
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace zolk::test
