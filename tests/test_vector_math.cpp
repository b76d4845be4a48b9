// Vectors and boxes through the namespace, as content scripts call them.
#include "fixture.h"

namespace zolk::test {
namespace {

using VectorMath = State;

// expr may hold several expressions, and expected is their results as text joined by ", ". An
// empty string among them leaves its place blank, as in the Vec3ToString(nil) row.
struct Case {
  const char* expr;
  const char* expected;
};

// V(...) is the text form of a vector result; K(v) the kinds of its elements.
const char kHelpers[] = R"(
  V = function(v) return ZOLK.Vec3ToString(v) end
  K = function(v) return math.type(v[1]) .. " " .. math.type(v[2]) .. " " .. math.type(v[3]) end
)";

TEST_F(VectorMath, OperationsGiveTheirResults) {
  ok(kHelpers);
  // Vec3Normalize returns the unit vector and the old length: {3, 0, 4} has length 5 and gives 0.6
  // 0 0.8 and 5.0. Vec3Equal allows a small difference, accepting 0.0009 and refusing 0.002, while
  // Vec3Compare is exact and tells '1' from 1. The cross product is worked out as 2*6-3*5,
  // 3*4-1*6, 1*5-2*4, so -3 6 -3. Texts keep 14 significant digits, so 2^53 comes out rounded.
  const Case cases[] = {
      {"V(ZOLK.Vec3Invert({1, -2, 3.5}))", "-1 2 -3.5"},
      {"V(ZOLK.Vec3Add({1, 2, 3}, {4, 5, 6}))", "5 7 9"},
      {"V(ZOLK.Vec3Subtract({5, 5, 5}, {1, 2, 3}))", "4 3 2"},
      {"V(ZOLK.Vec3Multiply({1, 2, 3}, {2, 3, 4}))", "2 6 12"},
      {"V(ZOLK.Vec3Multiply({1, 2, 3}, 2))", "2 4 6"},
      {"V(ZOLK.Vec3Multiply({1, 2, 3}, '0.5'))", "0.5 1 1.5"},
      {"V(ZOLK.Vec3Divide({2, 4, 6}, 4))", "0.5 1 1.5"},
      {"ZOLK.Vec3GetLength({3, 4, 0})", "5.0"},
      {"ZOLK.Vec3GetSquareLength({1, 2, 3})", "14"},
      {"ZOLK.Vec3GetDistance({1, 1, 1}, {4, 5, 1})", "5.0"},
      {"ZOLK.Vec3GetSquareDistance({1, 1, 1}, {4, 5, 1})", "25"},
      {"V(ZOLK.Vec3Normalize({3, 0, 4})), select(2, ZOLK.Vec3Normalize({3, 0, 4}))", "0.6 0 0.8, 5.0"},
      {"ZOLK.Vec3DotProduct({1, 2, 3}, {4, 5, 6})", "32"},
      {"V(ZOLK.Vec3CrossProduct({1, 0, 0}, {0, 1, 0}))", "0 0 1"},
      {"V(ZOLK.Vec3CrossProduct({1, 2, 3}, {4, 5, 6}))", "-3 6 -3"},
      {"V(ZOLK.Vec3Lerp({0, 0, 0}, {10, 20, 30}, 0.25))", "2.5 5 7.5"},
      {"V(ZOLK.Vec3Lerp({0, 0, 0}, {10, 20, 30}, 2))", "20 40 60"},  // not clamped
      {"ZOLK.Vec3Equal({1, 2, 3}, {1.0009, 2, 3}), ZOLK.Vec3Equal({1, 2, 3}, {1.002, 2, 3})", "true, false"},
      {"ZOLK.Vec3Equal({1, 2, 3}, nil), ZOLK.Vec3Equal({1, 2}, {1, 2})", "false, false"},
      {"ZOLK.Vec3Compare({1, 2, 3}, {1.0, 2, 3}), ZOLK.Vec3Compare({1, 2, 3}, {1, 2, 3.0001})", "true, false"},
      {"ZOLK.Vec3Compare(nil, {1, 2, 3}), ZOLK.Vec3Compare({1, 2, 3})", "false, false"},
      {"ZOLK.Vec3Compare({'a', 2, 3}, {'a', 2, 3}), ZOLK.Vec3Compare({'1', 2, 3}, {1, 2, 3})", "true, false"},
      {"ZOLK.Vec3ToString(nil), ZOLK.Vec3ToString({1 / 3, 1e15, 0.5})", ", 0.33333333333333 1e+15 0.5"},
      {"ZOLK.Vec3ToString({1, 2}), ZOLK.Vec3ToString({1e-5, -0.0, 2^53})", "1 2 nil, 1e-05 -0 9.007199254741e+15"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

// Whole numbers stay whole where script arithmetic keeps them so.
TEST_F(VectorMath, ResultsKeepTheNumberKindsOfScriptArithmetic) {
  ok(kHelpers);
  // The kind is settled per element: one float operand makes that element a float and leaves its
  // neighbours alone. A text counts as the number it spells, '1' an integer and '2.5' a float.
  // Division and length give floats even for whole results.
  const Case cases[] = {
      {"K(ZOLK.Vec3Add({1, 2, 3}, {4, 5, 6}))", "integer integer integer"},
      {"K(ZOLK.Vec3Add({1, 2.5, 3}, {4, 5, 6.0}))", "integer float float"},
      {"K(ZOLK.Vec3Multiply({1, 2, 3}, 2)), K(ZOLK.Vec3Multiply({1, 2, 3}, 2.0))",
       "integer integer integer, float float float"},
      {"K(ZOLK.Vec3Divide({2, 4, 6}, 2)), K(ZOLK.Vec3Invert({0, 1, 2}))", "float float float, integer integer integer"},
      {"K(ZOLK.Vec3Add({'1', '2.5', 3}, {1, 1, 1}))", "integer float integer"},
      {"math.type(ZOLK.Vec3DotProduct({1, 2, 3}, {1, 2, 3})), math.type(ZOLK.Vec3GetLength({1, 2, 3}))",
       "integer, float"},
      {"ZOLK.Vec3Add({math.maxinteger, 0, 0}, {1, 0, 0})[1] == math.mininteger", "true"},  // wraps as script does
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_F(VectorMath, ZeroDivisorAndZeroVectorGiveTheArgumentItself) {
  // Dividing by zero hands back the argument itself, not a copy, so writing to the result would
  // change the caller's vector.
  EXPECT_EQ(eval("(function() local a = {1, 2, 3} return ZOLK.Vec3Divide(a, 0) == a end)()"), "true");
  // A zero vector has no direction, so it too comes back as the same table, with length 0.0 to
  // tell the caller.
  EXPECT_EQ(eval("(function() local a = {0, 0, 0} local n, len = ZOLK.Vec3Normalize(a) return n == a, len end)()"),
            "true, 0.0");
  // Ordinary operations build a new list, even when both arguments are the same table.
  EXPECT_EQ(eval("(function() local a = {1, 2, 3} return ZOLK.Vec3Add(a, a) ~= a end)()"), "true");
}

TEST_F(VectorMath, SubtractWithAnAbsentArgumentLogsTheCallStack) {
  // An absent argument takes a different path from a wrong one: it gives a [log] line with the
  // call stack, not an [error] line naming the argument.
  EXPECT_EQ(eval("ZOLK.Vec3Subtract(nil, {1, 2, 3})"), "");
  EXPECT_EQ(eval("ZOLK.Vec3Subtract({1, 2, 3})"), "");
  // The lines are kept in a variable because reading the log empties it, and both the count and
  // the contents are checked.
  auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    // rfind with start 0 can match at the beginning alone, so this is a prefix test. The next
    // check looks for the calling script's own position, without which the trace would not help to
    // find the bad call.
    EXPECT_EQ(line.rfind("[log] Vec3Subtract - error stack traceback:\n\t", 0), 0u) << line;
    EXPECT_NE(line.find("test:1:"), std::string::npos) << line;
  }
}

// Vectors of two, texts where numbers go, hostile metatables: one log line and
// no result, never a raised error.
TEST_F(VectorMath, BadArgumentsLogOneLineAndGiveNothing) {
  // This table has no elements of its own, so an ordinary read of hostile[1] or its length would
  // raise 'boom'. The operations must find it unfit by raw reads.
  ok("hostile = setmetatable({}, { __index = function() error('boom') end, __len = function() error('boom') end })");
  // Each message names the argument at fault. The text '3\0' holds a zero byte after its digit,
  // and a conversion that stopped there would wrongly accept it as 3. Vec3Multiply takes a vector
  // or a number as B, which its message says.
  const Case cases[] = {
      {"ZOLK.Vec3Add({1, 2}, {1, 2, 3})", "[error] ZOLK.Vec3Add - A is not a vector of three numbers."},
      {"ZOLK.Vec3Add({1, 2, 3}, {1, 'x', 3})", "[error] ZOLK.Vec3Add - B is not a vector of three numbers."},
      {"ZOLK.Vec3Add(hostile, {1, 2, 3})", "[error] ZOLK.Vec3Add - A is not a vector of three numbers."},
      {"ZOLK.Vec3Invert(5)", "[error] ZOLK.Vec3Invert - A is not a vector of three numbers."},
      {"ZOLK.Vec3Subtract({1, 2, 3}, 'abc')", "[error] ZOLK.Vec3Subtract - B is not a vector of three numbers."},
      {"ZOLK.Vec3Multiply({1, 2, 3}, 'abc')", "[error] ZOLK.Vec3Multiply - B is not a vector or a number."},
      {"ZOLK.Vec3Divide({1, 2, 3}, nil)", "[error] ZOLK.Vec3Divide - scalar is not a number."},
      {"ZOLK.Vec3GetLength({})", "[error] ZOLK.Vec3GetLength - vec is not a vector of three numbers."},
      {"ZOLK.Vec3GetDistance({1, 2, 3}, {true, 2, 3})",
       "[error] ZOLK.Vec3GetDistance - pos2 is not a vector of three numbers."},
      {"ZOLK.Vec3Normalize(nil)", "[error] ZOLK.Vec3Normalize - vec is not a vector of three numbers."},
      {"ZOLK.Vec3Lerp({1, 2, 3}, {1, 2, 3}, {})", "[error] ZOLK.Vec3Lerp - ratio is not a number."},
      {"ZOLK.Vec3CrossProduct({1, 2, 3}, {1, 2, '3\\0'})",
       "[error] ZOLK.Vec3CrossProduct - B is not a vector of three numbers."},
      {"ZOLK.Vec3ToString(12)", "[error] ZOLK.Vec3ToString - vec is not a vector of three numbers."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(c.expr), "") << c.expr;
    EXPECT_EQ(log(), std::vector<std::string>{c.expected}) << c.expr;
  }
  // The two predicates answer instead of logging: a table without numbers is simply not equal to a
  // vector, and comparing hostile with itself runs none of its metamethods.
  EXPECT_EQ(eval("ZOLK.Vec3Compare(hostile, hostile), ZOLK.Vec3Equal(hostile, {1, 2, 3})"), "true, false");
  EXPECT_TRUE(log().empty());
}

TEST_F(VectorMath, AddBoxGrowsTheBoxInPlace) {
  // Places 1 to 3 hold the minimum and 4 to 6 the maximum. An empty box takes the first point as
  // both corners.
  ok("box = {}  same = ZOLK.Vec6AddBox(box, {1, 2, 3})");
  EXPECT_EQ(eval("same == box, table.concat(box, ' ')"), "true, 1 2 3 1 2 3");
  // Each axis is handled by itself: -1 and 0 lower the minimum of the first and third axis, and 5
  // raises the maximum of the second.
  ok("ZOLK.Vec6AddBox(box, {-1, 5, 0})");
  EXPECT_EQ(eval("table.concat(box, ' ')"), "-1 2 0 1 5 3");
  // Of a box of six, the first three numbers go against the minimum and the last three against the
  // maximum: -4 replaces 2, and 9 replaces 1.
  ok("ZOLK.Vec6AddBox(box, {0, -4, 1, 9, 1, 2})");
  EXPECT_EQ(eval("table.concat(box, ' ')"), "-1 -4 0 9 5 3");
  ok("other = {} ZOLK.Vec6AddBox(other, {1, 2, 3, 4, 5, 6})");
  EXPECT_EQ(eval("table.concat(other, ' ')"), "1 2 3 4 5 6");
  // Place 2 is min(7, 2) = 2 and place 4 is max(8, 1) = 8. The other four places are empty and
  // take 1, 3, 2 and 3 from the point.
  ok("part = {nil, 7, nil, 8} ZOLK.Vec6AddBox(part, {1, 2, 3})");  // absent elements take the new values
  EXPECT_EQ(eval("table.concat(part, ' ')"), "1 2 3 8 2 3");
  EXPECT_TRUE(log().empty());
}

TEST_F(VectorMath, AddBoxRefusesWhatIsNotABoxOrAPoint) {
  const std::string refused = "[error] ZOLK.Vec6AddBox - not (box and newBox and (#newBox == 6 or #newBox == 3)).";
  // Four numbers and none are refused by count, before their values matter.
  for (const char* expr : {"ZOLK.Vec6AddBox(nil, {1, 2, 3})", "ZOLK.Vec6AddBox({}, nil)",
                           "ZOLK.Vec6AddBox({}, {1, 2, 3, 4})", "ZOLK.Vec6AddBox({}, {})"}) {
    EXPECT_EQ(eval(expr), "") << expr;
    EXPECT_EQ(log(), std::vector<std::string>{refused}) << expr;
  }
  // The count of three is right here, so it is the text 'x' that gets the point refused, with a
  // message of its own. The box must stay as it was: the 3 would have raised its last place from
  // 1.
  ok("box = {0, 0, 0, 1, 1, 1}");
  EXPECT_EQ(eval("ZOLK.Vec6AddBox(box, {1, 'x', 3})"), "");
  EXPECT_EQ(log(), std::vector<std::string>{
                       "[error] ZOLK.Vec6AddBox - newBox is not a box of six or a point of three numbers."});
  EXPECT_EQ(eval("table.concat(box, ' ')"), "0 0 0 1 1 1");
}

// The point lies beyond the maximum of 1, so the box has to be written. The write obeys the
// protection and raises, where unfit arguments would log and return nothing.
TEST_F(VectorMath, AddBoxHonoursTheWriteRuleOfAProtectedBox) {
  ok("box = ZOLK.ProtectTable({0, 0, 0, 1, 1, 1})");
  EXPECT_NE(run("ZOLK.Vec6AddBox(box, {5, 5, 5})").find("attempting to change constant"), std::string::npos);
}

// Both names hold one function value, so the old name cannot drift from the new one.
TEST_F(VectorMath, ObsoleteNameIsTheSameOperation) { EXPECT_EQ(eval("ZOLK.CompareVec3 == ZOLK.Vec3Compare"), "true"); }

}  // namespace
}  // namespace zolk::test
