// Database connections on SQLite: the result layout the framework reads,
// parameters bound and never spliced, one statement per call, nothing beyond
// the connection's own database file.
#include "sim_fixture.h"

namespace zolk::test {
namespace {

// D1 and D2 hold the base ID of an in-memory connection, and Q passes a call on to the named glue
// function with that ID in front. All three are Lua globals, so a test that replaces the engine
// has to set up again what it uses.
class SimDatabase : public Sim {
 protected:
  void SetUp() override {
    Sim::SetUp();
    ok(R"(D1, D2 = ZOLKGLUE.CreateDBConnector("db", ":memory:", "user", "pw")
          function Q(f, ...) return ZOLKGLUE[f](D1, D2, ...) end)");
  }
};

TEST_F(SimDatabase, RoundTripsRowsInTheFrameworksLayout) {
  EXPECT_EQ(eval("Q('CreateQuery', 'CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, note)')"), "true");
  // A change answers with the number of affected rows and the last inserted row ID. The later
  // UPDATE touches both rows and inserts none, so it gives 2 and still the ID 2.
  EXPECT_EQ(eval("Q('DMLQuery', 'INSERT INTO t (name, score, note) VALUES (?, ?, ?)', 'ann', 1.5, nil)"), "true, 1, 1");
  EXPECT_EQ(eval("Q('DMLQuery', 'INSERT INTO t (name, score, note) VALUES (?1, ?2, ?3)', 'bob', 7, true)"),
            "true, 1, 2");
  // The column count comes first, then all values row after row without separators. NULL arrives
  // as false, because a nil would leave a hole in the results, and the bound true comes back as 1.
  EXPECT_EQ(eval("Q('SelectQuery', 'SELECT id, name, score, note FROM t ORDER BY id')"),
            "true, 4, 1, ann, 1.5, false, 2, bob, 7, 1");
  // No match is still a success: the column count is there, but no values follow.
  EXPECT_EQ(eval("Q('SelectQuery', 'SELECT name FROM t WHERE id = ?', 9)"), "true, 1");
  EXPECT_EQ(eval("math.type(select(5, Q('SelectQuery', 'SELECT id, name, score FROM t ORDER BY id')))"), "float");
  EXPECT_EQ(eval("Q('DMLQuery', 'UPDATE t SET score = score + 1')"), "true, 2, 2");
  EXPECT_EQ(eval("Q('CreateQuery', 'DROP TABLE t')"), "true");
}

TEST_F(SimDatabase, ArgumentsAreBoundNeverSpliced) {
  ok("Q('CreateQuery', 'CREATE TABLE users (name TEXT)') Q('DMLQuery', 'INSERT INTO users VALUES (?)', 'alice')");
  // The whole text is compared with the names as one value, so nothing matches and the count is 0.
  // Spliced into the statement, it would have matched every row.
  EXPECT_EQ(eval("Q('SelectQuery', 'SELECT count(*) FROM users WHERE name = ?', \"x' OR '1'='1\")"), "true, 1, 0");
  EXPECT_EQ(eval("Q('DMLQuery', 'INSERT INTO users VALUES (?)', \"bob'); DROP TABLE users; --\")"), "true, 1, 2");
  EXPECT_EQ(eval("Q('SelectQuery', 'SELECT count(*) FROM users')"), "true, 1, 2");
}

TEST_F(SimDatabase, TransactionsCommitAndRollBack) {
  ok("Q('CreateQuery', 'CREATE TABLE t (v)')");
  EXPECT_EQ(eval("Q('BeginTransaction')"), "true");
  ok("Q('DMLQuery', 'INSERT INTO t VALUES (1)')");
  EXPECT_EQ(eval("Q('Rollback')"), "true");
  EXPECT_EQ(eval("Q('SelectQuery', 'SELECT count(*) FROM t')"), "true, 1, 0");
  ok("Q('BeginTransaction') Q('DMLQuery', 'INSERT INTO t VALUES (2)')");
  EXPECT_EQ(eval("Q('Commit')"), "true");
  EXPECT_EQ(eval("Q('SelectQuery', 'SELECT v FROM t')"), "true, 1, 2");
  // Without an open transaction, the reason is SQLite's own message.
  EXPECT_EQ(eval("Q('Commit')"), "false, cannot commit - no transaction is active");
}

TEST_F(SimDatabase, HostileStatementsFailWithTheirReason) {
  struct Case {
    const char* call;
    // A null answer means that only the refusal is checked and not its wording.
    const char* answer;
  } cases[] = {
      {"Q('SelectQuery', 'SELECT 1; SELECT 2')", "false, one statement per query"},
      {"Q('CreateQuery', 'CREATE TABLE a (x); DROP TABLE a')", "false, one statement per query"},
      {"Q('SelectQuery', 'SELECT 1; garbage')", "false, one statement per query"},
      {"Q('SelectQuery', 'SELECT 1; -- a comment')", "true, 1, 1"},
      {"Q('SelectQuery', '   ')", "false, empty query"},
      {"Q('SelectQuery', 'SELEKT 1')", "false, near \"SELEKT\": syntax error"},
      {"Q('CreateQuery', \"ATTACH 'other.db' AS o\")", "false, not authorized"},
      {"Q('CreateQuery', \"VACUUM INTO 'copy.db'\")", nullptr},
      {"Q('SelectQuery', \"SELECT load_extension('/tmp/x.so')\")", "false, not authorized"},
      {"Q('CreateQuery', \"PRAGMA temp_store_directory = '/tmp'\")", "false, not authorized"},
      {"Q('SelectQuery', 'SELECT ?', {})", "false, argument 1 is no number, text, boolean or nil"},
      {"Q('SelectQuery', 'SELECT ?', 1, 2)", "false, the query takes 1 arguments, 2 given"},
      {"Q('SelectQuery')", "false, the query is no text"},
      {"Q('SelectQuery', 42)", "false, the query is no text"},
      {"ZOLKGLUE.SelectQuery(77, 1, 'SELECT 1')", "false, no object has this base ID"},
      {"ZOLKGLUE.SelectQuery('x', nil, 'SELECT 1')", "false, arguments 1 and 2 are no base ID"},
  };
  // After the loop, the file checks make sure that the refused ATTACH and VACUUM INTO did not
  // leave a database behind.
  for (const Case& c : cases) {
    std::string got = eval(c.call);
    if (c.answer)
      EXPECT_EQ(got, c.answer) << c.call;
    else
      EXPECT_EQ(got.rfind("false, ", 0), 0u) << c.call << " -> " << got;
  }
  EXPECT_FALSE(exists("copy.db"));
  EXPECT_FALSE(exists("other.db"));
}

TEST_F(SimDatabase, TooLargeResultsAreRefused) {
  // The limit is an engine option, so the running engine is dropped first and the next ok() works
  // on a new one. With 10 cells allowed, five rows of two columns just fit, while six rows need 12
  // and are refused as a whole, with no partial result.
  engine_.reset();
  options_.db_max_cells = 10;
  ok(R"(D1, D2 = ZOLKGLUE.CreateDBConnector("db", ":memory:")
        function Q(f, ...) return ZOLKGLUE[f](D1, D2, ...) end)");
  EXPECT_EQ(eval("Q('SelectQuery', 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 5) SELECT i, i FROM n')"),
            "true, 2, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5");
  EXPECT_EQ(eval("Q('SelectQuery', 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 6) SELECT i, i FROM n')"),
            "false, result too large");
}

TEST_F(SimDatabase, FilesLiveInTheSandboxAndPathsMayNotLeaveIt) {
  ok("F1, F2 = ZOLKGLUE.CreateDBConnector('file', 'data/app.db', 'u', 'p')");
  EXPECT_EQ(eval("F1 == nil"), "true");  // the folder does not exist
  // Writing a file creates the folder, which the connector does not do by itself. The retry then
  // succeeds, with the backslash taken as a folder separator.
  write_file("data/.keep", "");
  ok(R"(F1, F2 = ZOLKGLUE.CreateDBConnector('file', 'data\\app.db', 'u', 'p')
        ZOLKGLUE.CreateQuery(F1, F2, 'CREATE TABLE kept (v)'))");
  EXPECT_EQ(eval("F1, F2"), "2, 1");
  EXPECT_TRUE(exists("data/app.db"));
  EXPECT_EQ(eval("ZOLKGLUE.FindObject('file')"), "2, 1");
  // Covers climbing out at the start and midway, an absolute path, a drive letter and an empty
  // name. Each gives no result at all and ends the trace with the status sandbox.
  for (const char* path : {"../escape.db", "/tmp/abs.db", "C:/x.db", "data/../../x.db", ""}) {
    EXPECT_EQ(eval(std::string("select('#', ZOLKGLUE.CreateDBConnector('x', '") + path + "'))"), "0") << path;
    EXPECT_NE(engine().trace().back().find("\"status\":\"sandbox\""), std::string::npos) << path;
  }
  // These names look harmless as text but lead outside through a link, once as a folder and once
  // as the file itself, so checking the spelling of the path is not enough.
  ASSERT_EQ(symlink("/tmp", (root_ + "/out").c_str()), 0);
  EXPECT_EQ(eval("select('#', ZOLKGLUE.CreateDBConnector('x', 'out/evil.db'))"), "0");
  ASSERT_EQ(symlink("/tmp/zolk-evil.db", (root_ + "/link.db").c_str()), 0);
  EXPECT_EQ(eval("select('#', ZOLKGLUE.CreateDBConnector('x', 'link.db'))"), "0");
}

TEST_F(SimDatabase, ADeletedConnectionAnswersFalse) {
  ok("ZOLKGLUE.SendMessage(0, 0, D1, D2, ZOLK.MSG_DELETE or 2, '')");
  // The deletion is a message, so the engine has to deliver it before the connection is gone. The
  // ID then answers differently from one that never existed.
  engine().advance(0);
  EXPECT_EQ(eval("Q('SelectQuery', 'SELECT 1')"), "false, the object is deleted");
  EXPECT_NE(engine().trace().back().find("\"status\":\"dead\""), std::string::npos);
}

TEST_F(SimDatabase, TimeAndRandomnessComeFromTheRun) {
  EXPECT_EQ(eval("Q('SelectQuery', \"SELECT datetime('now')\")"), "true, 1, 2026-01-01 00:00:00");
  // 90061000 milliseconds are one day, one hour, one minute and one second, which gives the time
  // expected below.
  engine().advance(90061000);
  EXPECT_EQ(eval("Q('SelectQuery', \"SELECT datetime('now')\")"), "true, 1, 2026-01-02 01:01:01");
  std::string first = eval("Q('SelectQuery', 'SELECT random()')");
  engine_.reset();
  ok(R"(D1, D2 = ZOLKGLUE.CreateDBConnector("db", ":memory:"))");
  // A new engine repeats the first random number of the old one, so runs can be reproduced. Q went
  // away with the old Lua state, hence the direct call.
  EXPECT_EQ(eval("ZOLKGLUE.SelectQuery(D1, D2, 'SELECT random()')"), first);
}

}  // namespace
}  // namespace zolk::test
