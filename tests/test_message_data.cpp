// Decoders of the engine's message data texts.
#include "text_fixture.h"

namespace zolk::test {
namespace {

using MessageData = TextState;

const char* const kDecoders[] = {
    "GetInstanceFromMessageData",    "GetKeyCodeFromMessageData",
    "GetMouseDataFromMessageData",   "GetTouchDataFromMessageData",
    "GetDropFilesFromMessageData",   "GetCollisionDataFromMessageData",
    "GetAnimationCurrentFrameChangedDataFromMessageData", "GetListBoxDataFromMessageData",
};

TEST_F(MessageData, DataThatIsNotATextIsLogged) {
  // The last value raises from __index and __tostring, so a decoder may look at the type only. The
  // number 5 is refused too, although Lua would convert it to text elsewhere.
  const char* values[] = {"5", "{}", "nil", "true", "setmetatable({}, { __index = error, __tostring = error })"};
  for (const char* decoder : kDecoders) {
    for (const char* v : values) {
      // select('#') counts the results: 0 means nothing was returned, while a returned nil would
      // count as 1.
      EXPECT_EQ(eval(std::string("select('#', ZOLK.") + decoder + "(" + v + "))"), "0") << decoder << v;
      EXPECT_EQ(log(), (std::vector<std::string>{std::string("[error] ZOLK.") + decoder + " - data is a not string."}));
    }
  }
}

TEST_F(MessageData, KeyCodes) {
  // The code is the third field; runs of spaces count as one gap, and 0x10 is read as a Lua
  // numeral. A missing or unreadable field gives one nil. A zero byte after the 3 spoils the
  // number instead of ending the text.
  const Case cases[] = {
      {"ZOLK.GetKeyCodeFromMessageData('1 2 37')", "37"},
      {"math.type(ZOLK.GetKeyCodeFromMessageData('1 2 37'))", "integer"},
      {"ZOLK.GetKeyCodeFromMessageData('  1   2  13  ')", "13"},
      {"ZOLK.GetKeyCodeFromMessageData('1 2')", "nil"},
      {"ZOLK.GetKeyCodeFromMessageData('1 2 x')", "nil"},
      {"ZOLK.GetKeyCodeFromMessageData('1 2 0x10')", "16"},
      {"ZOLK.GetKeyCodeFromMessageData('1 2 3\\0')", "nil"},
      {"ZOLK.GetKeyCodeFromMessageData('')", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

TEST_F(MessageData, MousePositionsAreSignedWords) {
  // The second field packs two signed 16-bit words, low word first: 4294901761 is 0xFFFF0001 and
  // gives 1, -1, and 327687 = 5 * 65536 + 7 gives 7, 5. The third field is read on its own, so 'x'
  // in the second still leaves 4.
  const Case cases[] = {
      {"ZOLK.GetMouseDataFromMessageData('0 4294901761 1')", "1, -1, 1"},
      {"ZOLK.GetMouseDataFromMessageData('0 327687 2')", "7, 5, 2"},
      {"ZOLK.GetMouseDataFromMessageData('0 327687')", "7, 5, nil"},
      {"ZOLK.GetMouseDataFromMessageData('0 -1 0')", "-1, -1, 0"},
      {"ZOLK.GetMouseDataFromMessageData('0')", "nil, nil, nil"},
      {"ZOLK.GetMouseDataFromMessageData('0 x 4')", "nil, nil, 4"},
      {"math.type((ZOLK.GetMouseDataFromMessageData('0 65535 0')))", "integer"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_F(MessageData, TouchRecordsKeepTexts) {
  ok("t = ZOLK.GetTouchDataFromMessageData('2 11 10 20 1 12 30 40 2')");
  EXPECT_EQ(eval("#t, t[1].ID, t[1].x, t[1].y, t[1].tapCount"), "2, 11, 10, 20, 1");
  EXPECT_EQ(eval("t[2].ID, t[2].x, t[2].y, t[2].tapCount, type(t[2].x)"), "12, 30, 40, 2, string");
  // A count beyond the data gives records whose missing fields are absent.
  ok("t = ZOLK.GetTouchDataFromMessageData('3 11 10 20 1 12 30')");
  // Six fields follow the count of 3: four fill the first record, 12 and 30 start the second, and
  // the third is an empty table.
  EXPECT_EQ(eval("#t, t[2].ID, t[2].x, t[2].y, next(t[3])"), "3, 12, 30, nil, nil");
  EXPECT_EQ(eval("#ZOLK.GetTouchDataFromMessageData('0 1 2 3 4')"), "0");
  EXPECT_EQ(eval("#ZOLK.GetTouchDataFromMessageData('-2 1 2 3 4')"), "0");
  // A fraction is cut: 1.5 gives one record. The zero and negative counts above give an empty
  // table, not an absent result.
  EXPECT_EQ(eval("#ZOLK.GetTouchDataFromMessageData('1.5 1 2 3 4')"), "1");
  // A missing or unreadable count gives nothing; a huge one costs no more than the text.
  EXPECT_EQ(eval("select('#', ZOLK.GetTouchDataFromMessageData(''))"), "0");
  EXPECT_EQ(eval("select('#', ZOLK.GetTouchDataFromMessageData('x 1 2 3 4'))"), "0");
  // The work is bounded by the text, so 1e15 gives 5 records here and not a loop of that length.
  EXPECT_EQ(eval("#ZOLK.GetTouchDataFromMessageData('1e15 1 2 3 4')"), "5");
  EXPECT_EQ(eval("select('#', ZOLK.GetTouchDataFromMessageData('nan 1 2 3 4'))"), "0");
  EXPECT_TRUE(log().empty());
}

TEST_F(MessageData, DroppedFilesByLine) {
  // The first line is the count, which acts as an upper limit: blank lines are skipped, and a
  // count beyond the names adds no empty entries, unlike touch records. A count of 0 gives an
  // empty table, an unreadable one nothing.
  const Case cases[] = {
      {"show(ZOLK.GetDropFilesFromMessageData('2\\nC:/a b.txt\\nd.png'))", R"({"C:/a b.txt","d.png"})"},
      {"show(ZOLK.GetDropFilesFromMessageData('2\\nx.txt\\n\\ny.txt\\n'))", R"({"x.txt","y.txt"})"},
      {"show(ZOLK.GetDropFilesFromMessageData('1\\nx.txt\\ny.txt'))", R"({"x.txt"})"},
      {"show(ZOLK.GetDropFilesFromMessageData('3\\nx.txt'))", R"({"x.txt"})"},
      {"show(ZOLK.GetDropFilesFromMessageData('1e300\\nx.txt'))", R"({"x.txt"})"},
      {"show(ZOLK.GetDropFilesFromMessageData('0\\nx.txt'))", "{}"},
      {"select('#', ZOLK.GetDropFilesFromMessageData(''))", "0"},
      {"select('#', ZOLK.GetDropFilesFromMessageData('two\\nx'))", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

TEST_F(MessageData, AnimationFramesSplitOnTheBar) {
  // Empty pieces between bars are skipped, so '||a||b' gives a and b. The frame stays a text, for
  // which math.type gives nil.
  const Case cases[] = {
      {"ZOLK.GetAnimationCurrentFrameChangedDataFromMessageData('walk|12|x')", "walk, 12"},
      {"math.type(select(2, ZOLK.GetAnimationCurrentFrameChangedDataFromMessageData('walk|12')))", "nil"},
      {"ZOLK.GetAnimationCurrentFrameChangedDataFromMessageData('walk 12')", "walk 12, nil"},
      {"ZOLK.GetAnimationCurrentFrameChangedDataFromMessageData('||a||b')", "a, b"},
      {"ZOLK.GetAnimationCurrentFrameChangedDataFromMessageData('')", "nil, nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

// The decoders that name a sender find it with GetInstance: the registered
// instance first, a graphic instance view otherwise.
TEST_F(MessageData, SendersAreFoundWithGetInstance) {
  ok("inst = ZOLK.NewInstance(nil, 5, 3)");
  EXPECT_EQ(eval("ZOLK.GetInstanceFromMessageData('5 3') == inst"), "true");
  EXPECT_EQ(eval("ZOLK.GetCollisionDataFromMessageData('5 3 1') == inst, "
                 "select(2, ZOLK.GetCollisionDataFromMessageData('5 3 1'))"),
            "true, true");
  EXPECT_EQ(eval("ZOLK.GetListBoxDataFromMessageData('5 3 4') == inst, "
                 "select(2, ZOLK.GetListBoxDataFromMessageData('5 3 4'))"),
            "true, 4");
  // Unregistered: a graphic instance view of the base ID.
  ok("g = ZOLK.GetInstanceFromMessageData('7 8')");
  // rawget skips metamethods, so _frameworkClass must be stored in the view itself.
  EXPECT_EQ(eval("type(g), g._baseID[1], g._baseID[2], rawget(g, '_frameworkClass') == ZOLK.Graphic"),
            "table, 7, 8, true");
  // The ID 0 0 finds no sender but still returns one value, nil.
  EXPECT_EQ(eval("select('#', ZOLK.GetInstanceFromMessageData('0 0')), ZOLK.GetInstanceFromMessageData('0 0')"),
            "1, nil");
}

TEST_F(MessageData, CollisionFlagIsExactlyOne) {
  // The flag is compared as text, so '01' is false. It does not depend on the sender: 'x y 1'
  // gives nil, true.
  const Case cases[] = {
      {"select(2, ZOLK.GetCollisionDataFromMessageData('0 0 1'))", "true"},
      {"select(2, ZOLK.GetCollisionDataFromMessageData('0 0 0'))", "false"},
      {"select(2, ZOLK.GetCollisionDataFromMessageData('0 0 01'))", "false"},
      {"select(2, ZOLK.GetCollisionDataFromMessageData('0 0'))", "false"},
      {"ZOLK.GetCollisionDataFromMessageData('x y 1')", "nil, true"},
      {"ZOLK.GetListBoxDataFromMessageData('0 0 x')", "nil, nil"},
      {"ZOLK.GetListBoxDataFromMessageData('')", "nil, nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_F(MessageData, HugeAndOddTexts) {
  // Size and odd bytes must not matter: 100000 names come back in full, an ID of 1 << 20 digits is
  // kept as text, 400 sevens overflow to infinity and still count as a number, and a zero byte
  // stays inside the first piece.
  ok(R"(
    local files = { "100000" }
    for i = 1, 100000 do files[#files + 1] = "file" .. i end
    local t = ZOLK.GetDropFilesFromMessageData(table.concat(files, "\n"))
    assert(#t == 100000 and t[100000] == "file100000")
    local touches = ZOLK.GetTouchDataFromMessageData("1 " .. string.rep("9", 1 << 20) .. " 2 3 4")
    assert(#touches == 1 and #touches[1].ID == 1 << 20 and touches[1].tapCount == "4")
    assert(ZOLK.GetKeyCodeFromMessageData("1 2 " .. string.rep("7", 400)) == math.huge)
    assert(ZOLK.GetAnimationCurrentFrameChangedDataFromMessageData("a\0b|c") == "a\0b")
  )");
}

}  // namespace
}  // namespace zolk::test
