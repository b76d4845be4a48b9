// The host's argument text and comma-grouped number texts.
#include "text_fixture.h"

namespace zolk::test {
namespace {

using Arguments = TextState;
using GroupedNumbers = TextState;

// A quote starts a new item even inside a word, so x"y z"w gives three items. An unmatched quote
// takes the rest of the text with its blanks, and an empty pair gives an empty item, while blanks
// alone give none.
TEST_F(Arguments, SplitsTheHostsArgumentText) {
  // The argument text as a script literal, and the list it gives.
  const Case cases[] = {
      {"'a b  c'", R"({"a","b","c"})"},
      {"'a \"b c\" d'", R"({"a","b c","d"})"},
      {"'a \"\" b'", R"({"a","","b"})"},
      {"'\"q\"'", R"({"q"})"},
      {"'x\"y z\"w'", R"({"x","y z","w"})"},
      {"'a \"unmatched  text'", R"({"a","unmatched  text"})"},
      {"'\"\"'", R"({""})"},
      {"'a\\tb'", R"({"a\9b"})"},  // only the blank separates
      {"'   '", "{}"},
      {"'one\\0two three'", R"({"one\0two","three"})"},
  };
  for (const Case& c : cases) {
    ok(std::string("_ZOLK_ARGUMENT_ = ") + c.expr);
    EXPECT_EQ(eval("show(ZOLK.GetArgumentList())"), c.expected) << c.expr;
  }
  EXPECT_TRUE(log().empty());
}

// select('#') tells no result from a nil result. A number is taken as its text, a table as absent.
// The last script shows that each call builds a new list: adding to t leaves the next one at one
// item.
TEST_F(Arguments, AbsentOrEmptyGivesNothing) {
  EXPECT_EQ(eval("select('#', ZOLK.GetArgumentList())"), "0");
  ok("_ZOLK_ARGUMENT_ = ''");
  EXPECT_EQ(eval("select('#', ZOLK.GetArgumentList())"), "0");
  ok("_ZOLK_ARGUMENT_ = {}");
  EXPECT_EQ(eval("select('#', ZOLK.GetArgumentList())"), "0");
  ok("_ZOLK_ARGUMENT_ = 12");
  EXPECT_EQ(eval("show(ZOLK.GetArgumentList())"), R"({"12"})");
  ok("_ZOLK_ARGUMENT_ = 'a' local t = ZOLK.GetArgumentList() t[2] = 'b' assert(#ZOLK.GetArgumentList() == 1)");
  EXPECT_TRUE(log().empty());
}

// The sign is not counted as a digit, so -999 gets no comma. 2^53 is a float and keeps 14
// significant digits before zeros fill it up, hence the ending 741,000.
TEST_F(GroupedNumbers, GroupsTheDigitsByThree) {
  const Case cases[] = {
      {"999", "999"},
      {"1000", "1,000"},
      {"0", "0"},
      {"1234567", "1,234,567"},
      {"-1234", "-1,234"},
      {"-999", "-999"},
      {"100000", "100,000"},
      {"99999999999999", "99,999,999,999,999"},
      {"1234567.0", "1,234,567"},
      {"'1234'", "1,234"},
      // Beyond the whole numbers the form writes in full.
      {"1e14", "100,000,000,000,000"},
      {"2^53", "9,007,199,254,741,000"},
      {"1234.5", "1,234.5"},
      {"-0.25", "-0.25"},
      {"1e-05", "0.00001"},
      {"1/0", "inf"},
      {"-1/0", "-inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(eval(std::string("ZOLK.NumberToCommaSaparatedString(") + c.expr + ")"), c.expected) << c.expr;
  EXPECT_EQ(eval("select('#', ZOLK.NumberToCommaSaparatedString()), select('#', ZOLK.NumberToCommaSaparatedString({}))"),
            "0, 0");
  EXPECT_EQ(eval("select('#', ZOLK.NumberToCommaSaparatedString('12abc'))"), "0");
  // 1e308 has 309 digits, which take 102 commas: 411 characters.
  ok("assert(#ZOLK.NumberToCommaSaparatedString(1e308) == 411 and #ZOLK.NumberToCommaSaparatedString(5e-324) > 320)");
  EXPECT_TRUE(log().empty());
}

// Only digits count: the minus sign, the point and letters are dropped, so '1.5' reads as 15.
// Thirty digits do not fit a 64-bit integer and come back as a float.
TEST_F(GroupedNumbers, ReadsTheDigitsBack) {
  const Case cases[] = {
      {"'1,234,567'", "1234567, integer"},
      {"'-1,234'", "1234, integer"},
      {"'007'", "7, integer"},
      {"'1.5'", "15, integer"},
      {"'a\\0 1 b 2'", "12, integer"},
      {"1234", "1234, integer"},
      {"'123456789012345678901234567890'", "1.2345678901235e+29, float"},
  };
  for (const Case& c : cases) {
    std::string call = std::string("ZOLK.CommaSaparatedStringToNumber(") + c.expr + ")";
    EXPECT_EQ(eval(call + ", math.type(" + call + ")"), c.expected) << c.expr;
  }
  // The last value would raise if its __tostring were called, so getting no result shows that
  // tables are turned away before any conversion.
  const char* nothing[] = {"'abc'", "''", "nil", "{}", "true", "setmetatable({}, { __tostring = error })"};
  for (const char* v : nothing)
    EXPECT_EQ(eval(std::string("select('#', ZOLK.CommaSaparatedStringToNumber(") + v + "))"), "0") << v;
  // 400 nines exceed the largest double, about 1.8e308, and become infinity.
  ok("assert(ZOLK.CommaSaparatedStringToNumber(string.rep('9,', 400)) == math.huge)");
  EXPECT_EQ(eval("ZOLK.CommaSaparatedStringToNumber(ZOLK.NumberToCommaSaparatedString(98765432109876))"),
            "98765432109876");
  EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace zolk::test
