/*
 * Checks the lists that the ZOLK value makers build, where place 1 holds a number mark and the
 * payload follows unchanged, and the readers that take colour channels back out of such lists.
 * Each test runs Lua expressions in the fixture's state and compares their results with expected
 * text. SetUp defines a script function, shape, which makes holes and stray keys visible in that
 * text. TearDown reads the log before the base class takes the state down, so a logged line fails
 * the test that caused it.
 */
#include <string>

#include "fixture.h"

namespace zolk::test {
namespace {

// The places 1 to 6 of a list, nil included, and the count of its keys: the
// shape a maker built, holes and all.
class TypedValues : public State {
 protected:
  // The base SetUp has to come first, because the script below needs a state to run in.
  void SetUp() override {
    State::SetUp();
    // shape counts keys with pairs because the length operator is not well defined for a list with
    // holes. The count also exposes a key outside places 1 to 6: TABLE('v') must read
    // "0,v,nil,nil,nil,nil #2", and an extra entry at place 7 would turn #2 into #3.
    ok(R"(
      function shape(t)
        local out, keys = {}, 0
        for i = 1, 6 do out[i] = tostring(t[i]) end
        for _ in pairs(t) do keys = keys + 1 end
        return table.concat(out, ",") .. " #" .. keys
      end)");
  }
  void TearDown() override {
    // This applies to every test of the class, so a case that expects a log line has to read it
    // before the test ends.
    EXPECT_TRUE(log().empty()) << "typed values never log";
    State::TearDown();
  }
};

TEST_F(TypedValues, MakersPutTheirMarkFirst) {
  struct Case {
    const char* call;
    const char* shape;
  };
  // The key count is the mark plus the arguments stored: BINARY takes two and gives #3, ARGB takes
  // four and gives #5.
  const Case cases[] = {
      {"TABLE('v')", "0,v,nil,nil,nil,nil #2"},
      {"FILE('a.png')", "1,a.png,nil,nil,nil,nil #2"},
      {"UNPACKTABLE('v')", "2,v,nil,nil,nil,nil #2"},
      {"ARGB(1, 2, 3, 4)", "114,1,2,3,4,nil #5"},
      {"INT32(7)", "100,7,nil,nil,nil,nil #2"},
      {"INT16(7)", "115,7,nil,nil,nil,nil #2"},
      {"INT8(7)", "121,7,nil,nil,nil,nil #2"},
      {"FLOAT(0.5)", "102,0.5,nil,nil,nil,nil #2"},
      {"BINARYDATA('bin')", "116,bin,nil,nil,nil,nil #2"},
      {"BINARY(2, 'ab')", "105,2,ab,nil,nil,nil #3"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(std::string("shape(ZOLK.") + c.call + ")"), c.shape) << c.call;
  // The marks from 100 up are the letters the engine reads.
  EXPECT_EQ(eval("string.char(ZOLK.INT32()[1], ZOLK.INT16()[1], ZOLK.INT8()[1], ZOLK.FLOAT()[1], "
                 "ZOLK.BINARYDATA()[1], ZOLK.BINARY()[1], ZOLK.ARGB()[1])"),
            "dsyftir");
}

TEST_F(TypedValues, PayloadsAreTakenAsGivenNotCopied) {
  // The list holds the caller's own table, so a later change to t shows through the list too.
  EXPECT_EQ(eval("(function() local t = {1} return rawequal(ZOLK.TABLE(t)[2], t), "
                 "rawequal(ZOLK.UNPACKTABLE(t)[2], t) end)()"),
            "true, true");
  // No check, no conversion: any value goes in its place.
  EXPECT_EQ(eval("math.type(ZOLK.INT8(300.5)[2]), ZOLK.INT8(300.5)[2], ZOLK.FILE(true)[2], ZOLK.FLOAT('x')[2]"),
            "float, 300.5, true, x");
  // false is a real payload and keeps its place, as #2 shows. A maker that tested its argument for
  // truth would lose it.
  EXPECT_EQ(eval("ZOLK.TABLE(false)[2], shape(ZOLK.TABLE(false))"), "false, 0,false,nil,nil,nil,nil #2");
  // Every call makes a new list.
  EXPECT_EQ(eval("rawequal(ZOLK.TABLE(1), ZOLK.TABLE(1)), rawequal(ZOLK.ARGB(1, 2, 3, 4), ZOLK.ARGB(1, 2, 3, 4))"),
            "false, false");
  // Further arguments are not part of the value.
  EXPECT_EQ(eval("shape(ZOLK.TABLE(1, 2, 3)), shape(ZOLK.XRGB(1, 2, 3, 4))"),
            "0,1,nil,nil,nil,nil #2, 114,255,1,2,3,nil #5");
}

// A nil argument leaves no key behind, so TABLE() and TABLE(nil) give the same list, with just the
// mark in it.
TEST_F(TypedValues, MissingPayloadLeavesThePlaceEmpty) {
  EXPECT_EQ(eval("shape(ZOLK.TABLE()), shape(ZOLK.TABLE(nil)), shape(ZOLK.FILE())"),
            "0,nil,nil,nil,nil,nil #1, 0,nil,nil,nil,nil,nil #1, 1,nil,nil,nil,nil,nil #1");
  // A gap does not move later arguments forward: ARGB(nil, 2, nil, 4) keeps 2 at place 3 and 4 at
  // place 5, and counts three keys with the mark.
  EXPECT_EQ(eval("shape(ZOLK.ARGB()), shape(ZOLK.ARGB(nil, 2, nil, 4)), shape(ZOLK.BINARY(nil, 'ab'))"),
            "114,nil,nil,nil,nil,nil #1, 114,nil,2,nil,4,nil #3, 105,nil,ab,nil,nil,nil #2");
  // RGBA without its fourth argument leaves alpha, place 2, empty and supplies no default. XRGB
  // writes 255 there even when called with nothing.
  EXPECT_EQ(eval("shape(ZOLK.RGBA(1, 2, 3)), shape(ZOLK.XRGB())"), "114,nil,1,2,3,nil #4, 114,255,nil,nil,nil,nil #2");
}

TEST_F(TypedValues, ColourMakersDifferOnlyInParameterOrder) {
  // The stored order is mark, alpha, red, green, blue whichever maker is used, so the 4 that RGBA
  // takes last lands at place 2.
  EXPECT_EQ(eval("shape(ZOLK.RGBA(1, 2, 3, 4)), shape(ZOLK.ARGB(4, 1, 2, 3))"),
            "114,4,1,2,3,nil #5, 114,4,1,2,3,nil #5");
  EXPECT_EQ(eval("shape(ZOLK.XRGB(10, 20, 30))"), "114,255,10,20,30,nil #5");
  EXPECT_EQ(eval("ZOLK.COLOR_MARK, ZOLK.ARGB(0, 0, 0, 0)[1] == ZOLK.COLOR_MARK"), "114, true");
}

TEST_F(TypedValues, WhiteAndBlackAreSharedListsMadeOnce) {
  EXPECT_EQ(eval("shape(ZOLK.WHITECOLOR), shape(ZOLK.BLACKCOLOR)"), "114,255,255,255,255,nil #5, 114,255,0,0,0,nil #5");
  // Both names of a colour give one and the same list, unlike ARGB, which builds a new one per
  // call. Code holding a shared colour must not treat it as a private copy.
  EXPECT_EQ(eval("rawequal(ZOLK.WHITECOLOR, ZOLK.WHITECOLOR), rawequal(ZOLK.WHITECOLOR, ZOLK.WHITERGB), "
                 "rawequal(ZOLK.BLACKCOLOR, ZOLK.BLACKRGB)"),
            "true, true, true");
  EXPECT_EQ(eval("math.type(ZOLK.WHITECOLOR[2]), math.type(ZOLK.BLACKCOLOR[5])"), "integer, integer");
}

TEST_F(TypedValues, PlainNumberMakersReturnTheirValue) {
  for (const char* op : {"INTEGER", "UNSIGNEDINTEGER", "DWORD"}) {
    std::string fn = std::string("ZOLK.") + op;
    // Despite their names these convert nothing: 7.5 and 'x' come back as they went in. Called
    // without an argument they return one nil, not an empty result, so the count is 1.
    EXPECT_EQ(eval(fn + "(7), math.type(" + fn + "(7)), " + fn + "(7.5), " + fn + "('x'), select('#', " + fn + "())"),
              "7, integer, 7.5, x, 1")
        << op;
    EXPECT_EQ(eval("(function() local t = {} return rawequal(" + fn + "(t), t) end)()"), "true") << op;
  }
}

TEST_F(TypedValues, ChannelReadersGiveZeroForMissingParts) {
  EXPECT_EQ(eval("ZOLK.COLOR_A(ZOLK.ARGB(1, 2, 3, 4)), ZOLK.COLOR_R(ZOLK.ARGB(1, 2, 3, 4)), "
                 "ZOLK.COLOR_G(ZOLK.ARGB(1, 2, 3, 4)), ZOLK.COLOR_B(ZOLK.ARGB(1, 2, 3, 4))"),
            "1, 2, 3, 4");
  // A missing colour, nil, false and a list with just its mark all read as 0, so callers can do
  // arithmetic on the reading without a check.
  EXPECT_EQ(eval("ZOLK.COLOR_R(), ZOLK.COLOR_R(nil), ZOLK.COLOR_G(false), ZOLK.COLOR_A({114})"), "0, 0, 0, 0");
  // false at a channel's place counts as missing, and so does a hole: COLOR_R reads place 3, which
  // is nil in the second list although places 4 and 5 are filled.
  EXPECT_EQ(
      eval("ZOLK.COLOR_B({114, 1, 2, 3, false}), ZOLK.COLOR_R({114, 1, nil, 3, 4}), ZOLK.COLOR_B(ZOLK.WHITECOLOR)"),
      "0, 0, 255");
  // A reading honours the list's own fall-through, as an index would.
  EXPECT_EQ(eval("ZOLK.COLOR_G(setmetatable({114}, {__index = function(_, k) return k * 10 end}))"), "40");
}

TEST_F(TypedValues, WrongKindsNeverRaise) {
  // Every value goes in alone, then five times, one more than the colour makers take, then behind
  // a nil. The reader loop stops at #spread - 1 to leave out hostile, the last entry: readers
  // honour __index, so its error would rightly come through.
  ok(R"(
    local hostile = setmetatable({}, {__index = function() error("no") end, __newindex = error,
                                       __len = error, __eq = error, __tostring = error})
    local spread = {false, true, 0, -1, 1e308, 0/0, math.mininteger, "", string.rep("x", 1 << 20), {}, print,
                    coroutine.create(print), hostile}
    local makers = {"TABLE", "FILE", "UNPACKTABLE", "ARGB", "RGBA", "XRGB", "INT32", "INT16", "INT8", "FLOAT",
                    "BINARYDATA", "BINARY", "INTEGER", "UNSIGNEDINTEGER", "DWORD"}
    for _, name in ipairs(makers) do
      for _, v in ipairs(spread) do
        ZOLK[name](v)
        ZOLK[name](v, v, v, v, v)
        ZOLK[name](nil, v)
      end
    end
    for _, name in ipairs{"COLOR_A", "COLOR_R", "COLOR_G", "COLOR_B"} do
      for i = 1, #spread - 1 do
        assert(ZOLK[name](spread[i]) == 0, name)
      end
    end
  )");
  // The list's own fall-through is the caller's: its error passes through.
  EXPECT_NE(run("ZOLK.COLOR_A(setmetatable({}, {__index = function() error('own error') end}))").find("own error"),
            std::string::npos);
}

}  // namespace
}  // namespace zolk::test
