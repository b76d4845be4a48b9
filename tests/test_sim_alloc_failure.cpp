// The stand-in under allocation failures: for every k up to the count a run
// needs, a fresh engine fails the k-th Lua allocation after start-up (once,
// then from then on). Glue calls, entries, deliveries and ticks must end in
// success or a clean memory error inside the content, never crash or raise
// out of the stand-in, give back every byte, and leave the engine usable
// (LeakSanitizer watches the C++ side in the sanitizer build).
#include <filesystem>

#include "alloc_injector.h"
#include "sim_fixture.h"

namespace zolk::test {
namespace {

const char kScenario[] = R"lua(
  local a1, a2 = ZOLKGLUE.CreateLogicObject("a", "", 0)
  local g1, g2 = ZOLKGLUE.CreateGraphicObject("", "", 0, 0, 65565, { "CNodeObject", CNodeObject = { "1", 32 } })
  ZOLKGLUE.RegisterMessage2(a1, a2, 77, a1, a2, "OnMessage", true)
  ZOLKGLUE.SendMessage(0, 0, a1, a2, 77, string.rep("d", 40), 5)
  ZOLKGLUE.SetLoopTimer(a1, a2, "beat", 3, "OnBeat")
  ZOLKGLUE.SetGUIText(g1, g2, "some text for the button")
  local d1, d2 = ZOLKGLUE.CreateDBConnector("db", ":memory:")
  ZOLKGLUE.CreateQuery(d1, d2, "CREATE TABLE t (v)")
  ZOLKGLUE.DMLQuery(d1, d2, "INSERT INTO t VALUES (?)", "a value")
  local rows = { ZOLKGLUE.SelectQuery(d1, d2, "SELECT v, v, v FROM t") }
  ZOLKGLUE.WriteTextFile("f.txt", "contents")
  local text = ZOLKGLUE.ReadTextFile("f.txt")
  ZOLKGLUE.MD5Encode(text or "")
  ZOLKGLUE.GetObjectsAround(g1, g2, -1, -1, -1, 1, 1, 1)
  ZOLKGLUE.SendMessage(0, 0, g1, g2, ZOLK.MSG_DELETE, "")
)lua";

TEST(SimAllocFailure, EveryAllocationMayFail) {
  char dir[] = "/tmp/zolk-sim-alloc-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  long needed = 0;
  for (bool persistent : {false, true}) {
    for (long k = 0;; ++k) {
      AllocInjector a;
      {
        sim::Options o;
        o.root = dir;
        o.allocator = AllocInjector::alloc;
        o.allocator_data = &a;
        sim::Engine e(o);
        ASSERT_TRUE(e.ok()) << e.error();
        a.arm(k, persistent);
        std::string err = e.run_code(kScenario);
        if (!err.empty()) {
          EXPECT_NE(err.find("not enough memory"), std::string::npos) << "k=" << k << ": " << err;
        }
        e.advance(20);
        a.disarm();
        if (k == 0) needed = a.count;
        EXPECT_EQ(e.run_code("local x1, x2 = ZOLKGLUE.CreateLogicObject('after', '', 0) assert(x1)"), "")
            << "k=" << k << ": the engine is unusable afterwards";
        EXPECT_EQ(lua_gettop(e.state()), 0) << "k=" << k;
      }
      EXPECT_EQ(a.held, 0u) << "k=" << k << ": bytes left after closing";
      if (k > 0 && a.failures == 0) break;  // the run needed fewer allocations
      ASSERT_LT(k, 2 * needed + 64) << "no end to the failures";
    }
  }
  EXPECT_GT(needed, 50);
  std::printf("the scenario needs %ld allocations\n", needed);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zolk::test
