// SplitBySeparator: the splitting rule, the separator patterns, refusals and
// values of the wrong kind.
#include "text_fixture.h"

namespace zolk::test {
namespace {

using Split = TextState;

// Pieces are what lies between separators, and empty ones are dropped unless the third argument is
// true. With it, n separators give n + 1 pieces: three spaces give four empty texts. The default
// separator is a single space and not white space in general, so a tab stays inside its piece. A
// nil text gives an empty list even when empty pieces are kept, while '' then gives one empty
// piece.
TEST_F(Split, FollowsTheSplittingRule) {
  const Case cases[] = {
      {"show(ZOLK.SplitBySeparator('a  b'))", R"({"a","b"})"},
      {"show(ZOLK.SplitBySeparator('a  b', nil, true))", R"({"a","","b"})"},
      {"show(ZOLK.SplitBySeparator(' a '))", R"({"a"})"},
      {"show(ZOLK.SplitBySeparator(' a ', nil, true))", R"({"","a",""})"},
      {"show(ZOLK.SplitBySeparator(''))", "{}"},
      {"show(ZOLK.SplitBySeparator('', nil, true))", R"({""})"},
      {"show(ZOLK.SplitBySeparator(nil))", "{}"},
      {"show(ZOLK.SplitBySeparator(nil, '[.]', true))", "{}"},
      {"show(ZOLK.SplitBySeparator('Base..Init', '[.]'))", R"({"Base","Init"})"},
      {"show(ZOLK.SplitBySeparator('   '))", "{}"},
      {"show(ZOLK.SplitBySeparator('   ', nil, true))", R"({"","","",""})"},
      {"show(ZOLK.SplitBySeparator('a,,b,', '[,]', true))", R"({"a","","b",""})"},
      {"show(ZOLK.SplitBySeparator('abc', '[,]', true))", R"({"abc"})"},
      // The default applies to false as well; includeNullString false keeps nothing empty.
      {"show(ZOLK.SplitBySeparator('a b', false, false))", R"({"a","b"})"},
      {"show(ZOLK.SplitBySeparator('a\\tb c'))", R"({"a\9b","c"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  // A nil text is a normal input and leaves no log line.
  EXPECT_TRUE(log().empty());
}

TEST_F(Split, ReturnsANewListEachCall) {
  // ~= compares tables by identity, so a shared empty list for nil would fail here. Callers may
  // therefore change the list they get.
  EXPECT_EQ(eval("ZOLK.SplitBySeparator(nil) ~= ZOLK.SplitBySeparator(nil)"), "true");
  ok("local t = ZOLK.SplitBySeparator('a b') t[3] = 'c' assert(#ZOLK.SplitBySeparator('a b') == 2)");
}

// Backslashes are halved twice, first by C++ and then by Lua: four in this source are one in the
// text. The second case thus splits a\b\\c on a backslash and drops the empty piece between the
// two in a row.
TEST_F(Split, TheSetsTheFrameworkPasses) {
  const Case cases[] = {
      {"show(ZOLK.SplitBySeparator('a|b||c', '[|]'))", R"({"a","b","c"})"},
      {"show(ZOLK.SplitBySeparator('a\\\\b\\\\\\\\c', '[\\\\]'))", R"({"a","b","c"})"},
      {"show(ZOLK.SplitBySeparator('a/b/', '[/]', true))", R"({"a","b",""})"},
      {"show(ZOLK.SplitBySeparator('one\\ntwo\\n\\nthree', '[\\n]'))", R"({"one","two","three"})"},
      {"show(ZOLK.SplitBySeparator('a\"b c\"d', '[\"]', true))", R"({"a","b c","d"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

// Every single-class pattern the tokenizer matches itself must split exactly
// as the string library's own matcher would.
TEST_F(Split, SimpleSeparatorsMatchTheStringLibrary) {
  // The generator is written out with a fixed seed so that a mismatch can be repeated. Its product
  // stays below 2^62 and does not overflow Lua's 64-bit integers. From seed 7 the first state is
  // 1282168116, so random(24) gives 13 and the first text has 12 characters. The alphabet mixes
  // letters with pattern characters, control bytes and bytes above 127. The tables are global
  // because the check after the script reads mismatches.
  ok(R"(
    patterns = { "[ ]", "[%a]", "[%A]", "[a-]", "[-a]", "[a-c-e]", "[%]]", "[]]", "[^]]", "[^%s]",
      "[%w_]", "[.]", "[%.]", "[\\]", "[^^]", "[%^]", "[a%-z]", "[z-a]", "[%a-z]", "[\0]", "[^\0-\31]",
      "%p", "%S", "%s+", "%d+", "%x", "%u", "%l", "%c", "%g", "%w", "%%", "%.", "%z", "%]",
      "x", "-", "*", "?", "]", "+", "\0", ".", ".+", "[ ]+", "[^ ]+", "x+", "]+", "[a-c]+" }
    local alphabet = { "a", "b", "c", "z", "Z", "9", " ", " ", "-", "]", "[", "%", ".", "^", "\\",
      "\0", "\t", "\n", "_", "x", "+", "*", "?", "\200", "\255" }
    local seed = 7
    local function random(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n + 1 end
    texts = { "", " ", "x", "xx", "a b", "  a  b  " }
    for i = 1, 200 do
      local t = {}
      for k = 1, random(24) - 1 do t[k] = alphabet[random(#alphabet)] end
      texts[#texts + 1] = table.concat(t)
    end
    mismatches = {}
    for _, p in ipairs(patterns) do
      for _, t in ipairs(texts) do
        for _, keep in ipairs({ false, true }) do
          local got, want = show(ZOLK.SplitBySeparator(t, p, keep)), show(luaSplit(t, p, keep))
          if got ~= want then
            mismatches[#mismatches + 1] = string.format("%q %q %s: %s ~= %s", p, t, tostring(keep), got, want)
          end
        end
      end
    end
  )");
  // table.concat raises on an absent entry, so the end of the range is capped by the real count;
  // at most ten mismatches are shown.
  EXPECT_EQ(eval("#mismatches"), "0") << eval("table.concat(mismatches, '\\n', 1, math.min(#mismatches, 10))");
  EXPECT_TRUE(log().empty());
}

// The whole match is the separator and captures play no part: '(%d)%d*' removes "22" entirely, not
// just its first digit. The anchor in '^x' holds at the start of the text alone, so the second x
// of 'xaxb' stays. A lone ')' is plain text, because string.find searches plainly when a pattern
// has none of the characters it counts as special, and ')' is not among them.
TEST_F(Split, OtherPatternsUseTheStringLibrary) {
  const Case cases[] = {
      {"show(ZOLK.SplitBySeparator('a, b,c', ', ?'))", R"({"a","b","c"})"},
      {"show(ZOLK.SplitBySeparator('a ,  b', '%s*,%s*'))", R"({"a","b"})"},
      {"show(ZOLK.SplitBySeparator('oneANDtwoANDthree', 'AND'))", R"({"one","two","three"})"},
      {"show(ZOLK.SplitBySeparator('xaxb', '^x'))", R"({"axb"})"},
      {"show(ZOLK.SplitBySeparator('a(b)c', '%b()'))", R"({"a","c"})"},
      {"show(ZOLK.SplitBySeparator('a)b', ')'))", R"({"a","b"})"},
      {"show(ZOLK.SplitBySeparator('a1b22c', '(%d)%d*', true))", R"({"a","b","c"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

// A separator of no length would not move the search forward, so such a pattern gives an empty
// list and an error line. That holds for an empty text too, even when empty pieces are kept.
TEST_F(Split, RefusesPatternsThatMatchEmptyText) {
  const char* patterns[] = {"x*", "", "^", "$", "a?", ".-", "()", "[ ]*"};
  for (const char* p : patterns) {
    // Passing the pattern through a global spares it from being escaped inside Lua source.
    lua_pushstring(L, p);
    lua_setglobal(L, "p");
    EXPECT_EQ(eval("show(ZOLK.SplitBySeparator('ab cd', p)), show(ZOLK.SplitBySeparator('', p, true))"), "{}, {}")
        << p;
    std::string line = std::string("[error] ZOLK.SplitBySeparator - pattern \"") + p +
                       "\" can match empty text; it is refused as a separator.";
    // The expression above makes two calls, hence the same line twice.
    EXPECT_EQ(log(), (std::vector<std::string>{line, line})) << p;
  }
  // A frontier matches empty text only where it finds its border.
  EXPECT_EQ(eval("show(ZOLK.SplitBySeparator('ab cd', '%f[%w]')), show(ZOLK.SplitBySeparator('  ', '%f[%w]'))"),
            "{}, {\"  \"}");
  // One line for two calls: 'ab cd' has a border before its first letter, while the two spaces
  // have none and come back whole.
  EXPECT_EQ(log(), (std::vector<std::string>{"[error] ZOLK.SplitBySeparator - pattern \"%f[%w]\" can match empty "
                                             "text; it is refused as a separator."}));
}

TEST_F(Split, LogsMalformedPatterns) {
  // Case is reused here with other meanings: expr holds the bare pattern and expected the reason
  // at the end of the log line. In "[a-%]" the % escapes the bracket, so the set is left open.
  const Case cases[] = {
      {"[a", "malformed pattern (missing ']')"},
      {"%", "malformed pattern (ends with '%')"},
      {"a%", "malformed pattern (ends with '%')"},
      {"[a-%]", "malformed pattern (missing ']')"},
      {"(", "unfinished capture"},
      {"%b", "malformed pattern (missing arguments to '%b')"},
      {"%1", "invalid capture index %1"},
  };
  for (const Case& c : cases) {
    lua_pushstring(L, c.expr);
    lua_setglobal(L, "p");
    // Lua reads a pattern while it matches, so "a%" shows its fault after an a has matched; the
    // text contains one for that.
    EXPECT_EQ(eval("show(ZOLK.SplitBySeparator('xa%b', p))"), "{}") << c.expr;
    EXPECT_EQ(log(), (std::vector<std::string>{std::string("[error] ZOLK.SplitBySeparator - pattern \"") + c.expr +
                                                "\" is not usable: " + c.expected}))
        << c.expr;
  }
}

// Numbers are taken as text on both sides, so 12345 splits at its 3 and the number 2 works as a
// separator. A text of another kind gives an empty list in silence. The metatable whose methods
// raise shows that none of them is run to find that out.
TEST_F(Split, ValuesOfOtherKinds) {
  const Case cases[] = {
      {"show(ZOLK.SplitBySeparator(12345, '[3]'))", R"({"12","45"})"},
      {"show(ZOLK.SplitBySeparator(0.5, '[.]'))", R"({"0","5"})"},
      {"show(ZOLK.SplitBySeparator('1a2a3', 2))", R"({"1a","a3"})"},
      {"show(ZOLK.SplitBySeparator({}))", "{}"},
      {"show(ZOLK.SplitBySeparator(true))", "{}"},
      {"show(ZOLK.SplitBySeparator(print))", "{}"},
      {"show(ZOLK.SplitBySeparator(setmetatable({}, { __index = error, __tostring = error, __len = error })))", "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
  // A separator of the wrong kind is logged, unlike a text of the wrong kind.
  EXPECT_EQ(eval("show(ZOLK.SplitBySeparator('a b', {}))"), "{}");
  EXPECT_EQ(eval("show(ZOLK.SplitBySeparator('a b', setmetatable({}, { __tostring = error })))"), "{}");
  EXPECT_EQ(log(), (std::vector<std::string>{"[error] ZOLK.SplitBySeparator - pattern is not a string.",
                                             "[error] ZOLK.SplitBySeparator - pattern is not a string."}));
}

TEST_F(Split, KeepsNulBytesAndHugeTexts) {
  // Texts are handled by length, so a zero byte is an ordinary character and does not end the
  // text.
  EXPECT_EQ(eval("show(ZOLK.SplitBySeparator('a\\0b \\0 c'))"), R"({"a\0b","\0","c"})");
  EXPECT_EQ(eval("show(ZOLK.SplitBySeparator('a\\0b\\0\\0c', '[\\0]', true))"), R"({"a","b","","c"})");
  EXPECT_EQ(eval("show(ZOLK.SplitBySeparator('a\\0b\\0c', '\\0+'))"), R"({"a","b","c"})");
  // The sizes probe the edges: 200000 words each followed by a space give 200000 pieces, as the
  // empty tail is dropped. A text of 4194304 characters without a separator comes back as one
  // piece, and 1000 kept spaces give 1001 empty ones.
  ok(R"(
    local big = string.rep("word ", 200000)
    local t = ZOLK.SplitBySeparator(big)
    assert(#t == 200000 and t[1] == "word" and t[200000] == "word")
    local solid = string.rep("x", 1 << 22)
    t = ZOLK.SplitBySeparator(solid, "[ ]", true)
    assert(#t == 1 and t[1] == solid)
    t = ZOLK.SplitBySeparator(string.rep(" ", 1 << 20), "[ ]")
    assert(#t == 0)
    t = ZOLK.SplitBySeparator(string.rep(" ", 1000), "[ ]", true)
    assert(#t == 1001)
  )");
}

}  // namespace
}  // namespace zolk::test
