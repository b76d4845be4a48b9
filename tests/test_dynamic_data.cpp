/*
 * Drives the ZOLK_DYNAMIC_DATA table from Lua code and compares results, stored maps and log lines
 * as text. Two stores are covered: a stack of path pairs that is read at its top, and start data
 * filed under both numbers of a base ID until one pop takes it out. The tests look into PATHSTACK
 * and INITDATAMAP directly as well as through the functions, so the layout of the records is part
 * of what is fixed here. Reading log() also empties it, which lets a test check one step at a
 * time.
 */
#include "fixture.h"

namespace zolk::test {
namespace {

using DynamicData = State;
using Lines = std::vector<std::string>;

TEST_F(DynamicData, HoldsTheMapsBehindAReadOnlyTable) {
  EXPECT_EQ(eval("type(ZOLK_DYNAMIC_DATA.INSTANCEMAP), type(ZOLK_DYNAMIC_DATA.DELETEDMAP), "
                 "type(ZOLK_DYNAMIC_DATA.INITDATAMAP), type(ZOLK_DYNAMIC_DATA.PATHSTACK), GLOBALDATA"),
            "table, table, table, table, 0");
  // The table refuses both a new value for an existing key and a wholly new key, with the same
  // message, as an error raised at the caller's line.
  EXPECT_EQ(run("ZOLK_DYNAMIC_DATA.PATHSTACK = 5"), "test:1: attempting to change constant PATHSTACK to 5");
  EXPECT_EQ(run("ZOLK_DYNAMIC_DATA.Extra = 1"), "test:1: attempting to change constant Extra to 1");
  // The maps themselves stay writable.
  ok("ZOLK_DYNAMIC_DATA.INSTANCEMAP[99] = 'x'; ZOLK_DYNAMIC_DATA.INSTANCEMAP[99] = nil");
}

TEST_F(DynamicData, PathStackPushesPopsAndReportsTheTop) {
  ok("D = ZOLK_DYNAMIC_DATA; D.PushPath('/content/a.lua', 'a'); D.PushPath('/content/b.lua', 'b')");
  EXPECT_EQ(eval("D.GetCurrentPath()"), "/content/b.lua, b");
  EXPECT_EQ(eval("#D.PATHSTACK, D.PATHSTACK[1][1], D.PATHSTACK[1][2]"), "2, /content/a.lua, a");
  ok("D.PopPath()");
  EXPECT_EQ(eval("D.GetCurrentPath()"), "/content/a.lua, a");
  ok("D.PopPath()");
  EXPECT_EQ(log(), Lines{});
  // With the stack empty the result is two empty strings, which eval joins as ", ".
  EXPECT_EQ(eval("D.GetCurrentPath()"), ", ");
}

TEST_F(DynamicData, PoppingAnEmptyPathStackLogsAndLeavesItEmpty) {
  ok("ZOLK_DYNAMIC_DATA.PopPath()");
  EXPECT_EQ(log(), Lines{"[log] stack of path is broken."});
  // Counting with select shows that two values still come back, which the joined text alone would
  // not prove.
  EXPECT_EQ(eval("#ZOLK_DYNAMIC_DATA.PATHSTACK, select('#', ZOLK_DYNAMIC_DATA.GetCurrentPath())"), "0, 2");
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.GetCurrentPath() == ''"), "true");
}

TEST_F(DynamicData, InitDataIsQueuedPerBaseIdAndPoppedOnce) {
  ok("D = ZOLK_DYNAMIC_DATA; cb = function() end");
  ok("D.PushInitData({5, 3}, 2, 'first', cb)");
  ok("D.PushInitData({5, 3}, 0, 'second')");  // replaces the earlier record
  ok("D.PushInitData({5, 4}, 1, 'other')");
  // The second push replaces the whole record: type 2 becomes 0, and the callback of the first
  // push does not linger in slot 3.
  EXPECT_EQ(eval("D.INITDATAMAP[5][3][1], D.INITDATAMAP[5][3][2], D.INITDATAMAP[5][3][3]"), "0, second, nil");
  EXPECT_EQ(eval("D.PopInitData(5, 3)[2], D.PopInitData(5, 4)[2]"), "second, other");
  // The pop above removed the record, so asking again gives nil and logs nothing; an absent record
  // is no error.
  EXPECT_EQ(eval("D.PopInitData(5, 3)"), "nil");
  EXPECT_EQ(log(), Lines{});
}

TEST_F(DynamicData, RecordHoldsTypeDataAndCallback) {
  ok("D = ZOLK_DYNAMIC_DATA; cb = function() end; D.PushInitData({7, 1}, 2, {x = 1}, cb)");
  EXPECT_EQ(eval("D.INITDATAMAP[7][1][1], D.INITDATAMAP[7][1][2].x, D.INITDATAMAP[7][1][3] == cb"), "2, 1, true");
  ok("r = D.PopInitData(7, 1)");
  EXPECT_EQ(eval("r[1], r[2].x, r[3] == cb"), "2, 1, true");
}

TEST_F(DynamicData, PoppingTheLastRecordKeepsTheInnerMap) {
  // Content may index INITDATAMAP[id1][id2] after the pop; the slot's map stays.
  ok("D = ZOLK_DYNAMIC_DATA; D.PushInitData({8, 1}, 0, 'a'); D.PushInitData({8, 2}, 0, 'b')");
  ok("D.PopInitData(8, 1)");
  EXPECT_EQ(eval("type(D.INITDATAMAP[8]), D.INITDATAMAP[8][2][2]"), "table, b");
  ok("D.PopInitData(8, 2)");
  EXPECT_EQ(eval("type(D.INITDATAMAP[8]), next(D.INITDATAMAP[8])"), "table, nil");
}

TEST_F(DynamicData, MissingBaseIdsAreLogged) {
  struct Case {
    const char* code;
    const char* line;
  };
  const Case cases[] = {
      {"ZOLK_DYNAMIC_DATA.PushInitData(nil, 0, 1)", "[log] ZOLK_DYNAMIC_DATA.PushInitData - baseID is nil"},
      {"ZOLK_DYNAMIC_DATA.PushInitData({5}, 0, 1)", "[log] ZOLK_DYNAMIC_DATA.PushInitData - baseID is nil"},
      {"ZOLK_DYNAMIC_DATA.PushInitData({nil, 5}, 0, 1)", "[log] ZOLK_DYNAMIC_DATA.PushInitData - baseID is nil"},
      {"ZOLK_DYNAMIC_DATA.PushInitData({0/0, 5}, 0, 1)", "[log] ZOLK_DYNAMIC_DATA.PushInitData - baseID is nil"},
      {"ZOLK_DYNAMIC_DATA.PopInitData(5)", "[log] ZOLK_DYNAMIC_DATA.PopInitData - baseID is nil"},
      {"ZOLK_DYNAMIC_DATA.PopInitData(nil, 5)", "[log] ZOLK_DYNAMIC_DATA.PopInitData - baseID is nil"},
  };
  for (const Case& c : cases) {
    ok(c.code);
    // Exactly one line is expected per case, so the log has to be empty again before the next one.
    EXPECT_EQ(log(), Lines{c.line}) << c.code;
  }
  // A refused push must not leave even an empty inner map behind.
  EXPECT_EQ(eval("next(ZOLK_DYNAMIC_DATA.INITDATAMAP)"), "nil");
  // A missing ID returns no value at all, unlike the nil given for a complete ID without a record.
  EXPECT_EQ(eval("select('#', ZOLK_DYNAMIC_DATA.PopInitData(5))"), "0");
}

TEST_F(DynamicData, NumericTextsKeyTheSameRecords) {
  ok("ZOLK_DYNAMIC_DATA.PushInitData({'5', '3'}, 0, 'text ids')");
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.PopInitData(5, 3)[2]"), "text ids");
  // Values that are present but not numeric find nothing quietly; the log line is kept for missing
  // IDs.
  EXPECT_EQ(eval("ZOLK_DYNAMIC_DATA.PopInitData('abc', {})"), "nil");
  EXPECT_EQ(log(), Lines{});
}

}  // namespace
}  // namespace zolk::test
