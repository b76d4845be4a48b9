// Faults the hostile-argument harness found, kept as plain cases.
#include "fixture.h"

namespace zolk::test {
namespace {

using HostileRegressions = State;

TEST_F(HostileRegressions, ASuperclassEntryThatIsNoTableIsNotFound) {
  // CLASSMAP accepts any value under a new name; a class opened on such an
  // entry is a root class, and reads of it do not raise.
  ok("ZOLK.CLASSMAP.NotAClass = 5 ZOLK.CLASSMAP[0] = 'text'");
  EXPECT_EQ(eval("type(ZOLK.OpenClassDefinition('OnNumber', 'NotAClass'))"), "table");
  EXPECT_EQ(eval("type(ZOLK.StartClassDefinition('OnZero', 0))"), "table");
  EXPECT_EQ(eval("ZOLK.GetClass('OnNumber').missing, ZOLK.GetClass('OnNumber')._superClass"), "nil, nil");
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "[error] ZOLK.OpenClassDefinition - can not find superClass [NotAClass] of [OnNumber]",
                       "[error] ZOLK.OpenClassDefinition - can not find superClass [0] of [OnZero]"}));
}

}  // namespace
}  // namespace zolk::test
