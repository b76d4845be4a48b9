// The logic and database classes on the stand-in engine: the logic tree, the
// main window and an attached graphic as the engine records them, and rows
// through a database connection in the layout the framework reads.
#include "sim_fixture.h"

namespace zolk::test {
namespace {

// Objects are driven through the Lua classes and then compared with what the engine holds: parent
// links, the main window list, attached graphics and database rows. Logic objects come from
// CreateObject, while the database tests wrap a raw base ID in a class with _SetClassToInstance.
// Log output is compared as whole lists, so an unexpected line fails a test too. lines() hands out
// only what was logged since the previous read, so each comparison covers the steps since then.
class SimLogicClasses : public Sim {
 protected:
  // The engine's log lines with the date left out: "[log] text".
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (std::string line : log()) {
      // "[log][D] x" has its first "] " at index 7, and the text two places further on is "x",
      // giving "[log] x". Lines with another prefix pass through unchanged.
      if (line.rfind("[log][", 0) == 0) {
        std::size_t end = line.find("] ", 5);
        if (end != std::string::npos) line = "[log] " + line.substr(end + 2);
      }
      out.push_back(line);
    }
    return out;
  }
};

const char kNodeClass[] = R"lua(
local Node = ZOLK.OpenClassDefinition("node", "ZOLK.Logic")
function Node:_Constructor() end
ZOLK.CloseClassDefinition("node")
)lua";

TEST_F(SimLogicClasses, LogicTreeMainWindowAndGraphicReachTheEngine) {
  write_file("node.lua", kNodeClass);
  ok(R"lua(MODE_DEBUG = true
        P = ZOLK.CreateObject("node.lua", "parent")
        C = ZOLK.CreateObject("node.lua", "child")
        P:GlueAddChild(C)
        P:GlueAddToMainWindow())lua");
  // The child has no graphic, which is logged, but the logic link is still made, as the parent
  // checks below show.
  EXPECT_EQ(lines(), std::vector<std::string>{"[log] ZOLK.Logic.GlueAddChild - no child graphic : "});
  EXPECT_EQ(eval("C:GlueGetParent() == P, P:GlueGetParent()"), "true, nil");
  // Without a loaded main script the first object gets (1, 1) and the second (2, 1).
  EXPECT_EQ(eval("P._baseID[1], P._baseID[2], C._baseID[1]"), "1, 1, 2");
  const sim::Object* child = engine().object({2, 1});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->logic_parent, (sim::BaseID{1, 1}));
  EXPECT_EQ(engine().main_window_, std::vector<sim::BaseID>{(sim::BaseID{1, 1})});

  // A graphic made without an owner, attached afterwards; this one answers
  // GlueIsGraphicObject through a class of its own.
  ok(R"lua(local K = ZOLK.OpenClassDefinition("knob", "ZOLK.Base")
        function K:GlueIsGraphicObject() return true end
        ZOLK.CloseClassDefinition("knob")
        local props = {}
        ZOLK.MakeOnePropOfGraphicObject(props, ZOLK.FOID_BOUNDING_INTERFACE, ZOLK.FOID_RENDER_2D)
        local B = ZOLK.CreateGraphic(ZOLK.FOID_BUTTON, props)
        G = ZOLK._SetClassToInstance({ _baseID = B._baseID }, ZOLK.GetClass("knob"), ZOLK.Button)
        P:GlueSetGraphic(G))lua");
  // This pointer is read again after GlueAddChild, so the test relies on the engine keeping the
  // object in place.
  const sim::Object* parent = engine().object({1, 1});
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(eval("P._graphic == G, G._baseID[1], G._baseID[2]"), "true, 3, 1");
  EXPECT_EQ(parent->graphic, (sim::BaseID{3, 1}));
  ok("P:GlueAddChild(G)");
  // A graphic added as a child goes into graphic_children, next to its role as the parent's own
  // graphic, and this time nothing is logged.
  EXPECT_EQ(parent->graphic_children, std::vector<sim::BaseID>{(sim::BaseID{3, 1})});
  EXPECT_EQ(lines(), std::vector<std::string>{});
}

TEST_F(SimLogicClasses, RowsRoundTripThroughADatabaseInstance) {
  ok(R"lua(local id1, id2 = ZOLKGLUE.CreateDBConnector("scores", ":memory:", "player", "secret")
        DB = ZOLK._SetClassToInstance({ _baseID = { id1, id2 } }, nil, ZOLK.DBConn)
        DB:GlueCreateQuery("CREATE TABLE s (name TEXT, n INTEGER)")
        DB:GlueBeginTransaction()
        DB:GlueInsertQuery("INSERT INTO s VALUES (?, ?)", "ann", 3)
        DB:GlueCommit()
        DB:GlueBeginTransaction()
        DB:GlueInsertQuery("INSERT INTO s VALUES (?, ?)", "bob", 4)
        DB:GlueRollback())lua");
  // Only the committed row is left; "bob" went with the rollback.
  EXPECT_EQ(eval("DB:GlueSelectQuery('SELECT name, n FROM s')"), "true, 2, ann, 3");
  EXPECT_EQ(eval("DB:GlueSelectQuery('SELECT n FROM s WHERE name = ?', 'ann')"), "true, 1, 3");
  // This raises ann's n from 3 to 4, which is what lets the delete with n > 3 below hit one row.
  // The affected count is compared in Lua, where 1 and 1.0 are equal.
  EXPECT_EQ(eval("select(2, DB:GlueUpdateQuery('UPDATE s SET n = n + ?', 1)) == 1"), "true");
  EXPECT_EQ(eval("select(2, DB:GlueDeleteQuery('DELETE FROM s WHERE n > ?', 3)) == 1"), "true");
  EXPECT_EQ(eval("DB:GlueDropQuery('DROP TABLE s')"), "true");
  // The extra parentheses keep only the first result, the flag, and drop whatever follows it.
  EXPECT_EQ(eval("(DB:GlueSelectQuery('SELECT * FROM s'))"), "false");
  // Even the failed select must not write to the log by itself.
  EXPECT_EQ(log(), std::vector<std::string>{});
  for (const std::string& line : engine().trace()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(SimLogicClasses, DatabaseDumpReadsTheEnginesAnswer) {
  ok(R"lua(MODE_DEBUG = true PRINT_DB = true
        local id1, id2 = ZOLKGLUE.CreateDBConnector("dump", ":memory:", "u", "p")
        DB = ZOLK._SetClassToInstance({ _baseID = { id1, id2 } }, nil, ZOLK.DBConn)
        DB:GlueCreateQuery("CREATE TABLE t (a, b)")
        DB:GlueInsertQuery("INSERT INTO t VALUES (?, ?), (?, ?)", 1, "x", 2.5, "y")
        ZOLK.DebugPrintDB("dump", DB, "t", 2))lua");
  // One insert with four parameters fills two rows, and each is printed as its own tab-indented
  // line.
  EXPECT_EQ(lines(), (std::vector<std::string>{"[log] dump - t = {", "[log] \t1, x,", "[log] \t2.5, y,", "[log] }"}));
  ok("ZOLK.DebugPrintDB('dump', DB, 'missing', 2)");
  // The database's own error text is carried into the log line.
  EXPECT_EQ(lines(), std::vector<std::string>{"[log] ZOLK.DebugPrintDB in dump - select query failed. no such table: missing"});
}

}  // namespace
}  // namespace zolk::test
