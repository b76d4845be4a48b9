// Reads through the two-level view reach the instance data, whatever the key.
#include "fixture.h"

namespace zolk::test {
namespace {

using SimpleViewReads = State;

TEST_F(SimpleViewReads, ReachTheInstanceDataAfterTheClass) {
  ok("C = ZOLK.OpenClassDefinition('ReadProbe') C.fromClass = 'c' "
     "s = ZOLK.SetClassToInstance({ 10, own = 'd' }, C) s.written = 'w'");
  EXPECT_EQ(eval("s.fromClass, s.own, s.written, s._originalData.written"), "c, d, w, w");
}

TEST_F(SimpleViewReads, NumberKeysAndTextMethodNamesReadTheData) {
  // The data is asked, never the key itself: a number key does not raise and
  // a name of a text method ("len") is not answered by the text library.
  ok("s = ZOLK.SetClassToInstance({ 10, 20 }, nil)");
  EXPECT_EQ(eval("s[1], s[2], s[3], s.len, s.rep"), "10, 20, nil, nil, nil");
  ok("s2 = ZOLK.SetClassToInstance({ 7 }, ZOLK.OpenClassDefinition('ReadProbe2'))");
  EXPECT_EQ(eval("s2[1], s2.format"), "7, nil");
}

}  // namespace
}  // namespace zolk::test
