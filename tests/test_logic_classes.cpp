// Classes Logic, Space, Network and DBConn: what each operation sends to the
// glue, returns and logs, without the glue table and with missing arguments.
#include "base_fixture.h"

namespace zolk::test {
namespace {

using Lines = std::vector<std::string>;

// LO and LC are logic instances (5 1, 7 1), S a space (5 2), GR a graphic
// (6 1; it answers GlueIsGraphicObject itself), N a network connection (9 1),
// D and D2 two database instances over one channel (9 2).
class LogicClasses : public BaseOps {
 protected:
  // The views get nil as their class and differ by framework class, so a method found on LO comes
  // by way of ZOLK.Logic. D and D2 carry equal base IDs but separate data tables, which the
  // transaction tests depend on.
  void SetUp() override {
    BaseOps::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, not this one; without the
    // return the script below would run on a setup that is not complete.
    if (HasFatalFailure()) return;
    ok(R"(
      LO = ZOLK._SetClassToInstance({ _baseID = { 5, 1 } }, nil, ZOLK.Logic)
      LC = ZOLK._SetClassToInstance({ _baseID = { 7, 1 } }, nil, ZOLK.Logic)
      S = ZOLK._SetClassToInstance({ _baseID = { 5, 2 } }, nil, ZOLK.Space)
      GR = { _baseID = { 6, 1 }, GlueIsGraphicObject = function() return true end }
      N = ZOLK._SetClassToInstance({ _baseID = { 9, 1 } }, nil, ZOLK.Network)
      D = ZOLK._SetClassToInstance({ _baseID = { 9, 2 } }, nil, ZOLK.DBConn)
      D2 = ZOLK._SetClassToInstance({ _baseID = { 9, 2 } }, nil, ZOLK.DBConn)
    )");
  }
};

// The answer needs neither the glue nor self, as the call without an instance shows, and it writes
// no test line. N and D do not find the method at all, so a network or database instance cannot
// pass for a logic object.
TEST_F(LogicClasses, LogicAnswersThatItIsALogicObjectWithoutTheGlue) {
  ok("ZOLKGLUE = nil");
  EXPECT_EQ(results("LO:GlueIsLogicObject()"), "1: true");
  EXPECT_EQ(results("S:GlueIsLogicObject()"), "1: true");
  EXPECT_EQ(results("ZOLK.Logic.GlueIsLogicObject()"), "1: true");
  EXPECT_EQ(log(), Lines{});
  EXPECT_EQ(eval("N.GlueIsLogicObject, D.GlueIsLogicObject"), "nil, nil");
}

TEST_F(LogicClasses, SetGraphicAttachesAndRecordsTheGraphic) {
  // A row holds the Lua to run first, the call under test, the glue calls it must send, its
  // results as a count with the values, and its log lines. A result of "0" means that nothing was
  // returned, which differs from "1: nil".
  check_rows({
      {"", "LO:GlueSetGraphic(GR, true)", {"SetGraphicObject(5, 1, 6, 1, true)"}, "0", {}},
  });
  // The record lands in the instance data behind the view.
  EXPECT_EQ(eval("LO._graphic == GR, rawget(LO, '_graphic'), LO._originalData._graphic == GR"), "true, nil, true");
  // Recorded whatever the engine answers; a later call replaces it.
  ok("G2 = { _baseID = { 6, 2 }, GlueIsGraphicObject = function() return 1 end }");
  // One row shows three things: the engine's false neither stops the record nor becomes a result,
  // a graphic whose test answers 1 is accepted, and the omitted last argument reaches the glue as
  // nil.
  check_rows({
      {"REC:answer('SetGraphicObject', false)", "ZOLK.Logic.GlueSetGraphic(LO, G2)",
       {"SetGraphicObject(5, 1, 6, 2, nil)"}, "0", {}},
  });
  EXPECT_EQ(eval("LO._graphic == G2"), "true");
  // A plain table as the logic instance gets the field itself.
  ok("P = { _baseID = { 4, 4 } }; ZOLK.Logic.GlueSetGraphic(P, GR)");
  EXPECT_EQ(eval("P._graphic == GR"), "true");
  // Takes out the call made for P, which no row has read.
  calls();
}

TEST_F(LogicClasses, SetGraphicRefusesWhatIsNoGraphic) {
  // The string 'yes' is true as a value, so testing that the field is present would let it
  // through; it has to be called, and its answer has to be true as well.
  const char* const graphics[] = {
      "T",                                                               // no GlueIsGraphicObject
      "{ _baseID = { 6, 3 }, GlueIsGraphicObject = function() return false end }",
      "{ _baseID = { 6, 3 }, GlueIsGraphicObject = 'yes' }",            // not callable
      "LC",                                                              // a logic object
  };
  // A graphic is attached first, so a refusal that cleared or replaced _graphic would show in the
  // last check of the loop.
  ok("LO:GlueSetGraphic(GR)");
  // calls hands over what was recorded and starts afresh. Without this line the attach above would
  // turn up in the first pass of the loop.
  calls();
  for (const char* g : graphics) {
    std::string call = std::string("LO:GlueSetGraphic(") + g + ")";
    // results has to come first: it makes the call whose traces calls and log then read.
    EXPECT_EQ(results(call), "0") << call;
    EXPECT_EQ(calls(), Lines{}) << call;
    EXPECT_EQ(log(), Lines{"[error] ZOLK.Logic.GlueSetGraphic - graphicInstance is not a graphic object."}) << call;
    EXPECT_EQ(eval("LO._graphic == GR"), "true") << call;
  }
}

TEST_F(LogicClasses, AddChildChoosesByTheKindOfTheChild) {
  // LG has a graphic and LC has none. Both are attached as logic children, but LC also gets a log
  // line, which is a note and not a refusal.
  ok("LG = ZOLK._SetClassToInstance({ _baseID = { 8, 1 }, _graphic = GR }, nil, ZOLK.Logic)");
  ok("BOTH = { _baseID = { 8, 2 }, _graphic = GR, GlueIsLogicObject = function() return true end, "
     "GlueIsGraphicObject = function() return true end }");
  check_rows({
      {"", "LO:GlueAddChild(LC)", {"AddLogicChild(5, 1, 7, 1)"}, "0",
       {"[log] ZOLK.Logic.GlueAddChild - no child graphic : "}},
      {"", "LO:GlueAddChild(LG)", {"AddLogicChild(5, 1, 8, 1)"}, "0", {}},
      // The logic test comes first.
      {"", "LO:GlueAddChild(BOTH)", {"AddLogicChild(5, 1, 8, 2)"}, "0", {}},
      {"", "ZOLK.Logic.GlueAddChild(S, GR)", {"AddGraphicChild(5, 2, 6, 1)"}, "0", {}},
      {"", "LO:GlueAddChild(T)", {}, "0", {"[error] ZOLK.Logic.GlueAddChild - childInstance is not logic or graphic."}},
      // A graphic instance view answers GlueIsGraphicObject through its class.
      {"", "LO:GlueAddChild(V)", {"AddGraphicChild(5, 1, 3, 4)"}, "0", {}},
  });
}

TEST_F(LogicClasses, AddChildWithoutAnInstanceLogsTheTraceback) {
  // The first two calls lack the child or its base ID, the last two the parent or half of its base
  // ID. A pair with one number counts as missing, and the text speaks of the instance in all four
  // cases.
  for (const char* call : {"LO:GlueAddChild()", "LO:GlueAddChild({})", "ZOLK.Logic.GlueAddChild(nil, LC)",
                           "ZOLK.Logic.GlueAddChild({ _baseID = { 1 } }, LC)"}) {
    EXPECT_EQ(results(call), "0") << call;
    EXPECT_EQ(calls(), Lines{}) << call;
    Lines lines = log();
    // This check is fatal because lines[0] is read below. The traceback, line breaks included,
    // belongs to the same single entry as the message.
    ASSERT_EQ(lines.size(), 1u) << call;
    const std::string head = "[error] ZOLK.Logic.GlueAddChild - instance is nil.stack traceback:\n";
    // Only the head is compared, since the stack frames after it vary with the call.
    EXPECT_EQ(lines[0].substr(0, head.size()), head) << call;
  }
}

TEST_F(LogicClasses, GetParentAnswersTheParentsScriptInstance) {
  // NewInstance makes the instance findable under 12, 1. The comparison with PI below asks for
  // that very table, not for one with equal contents.
  ok("PI = ZOLK.NewInstance(nil, 12, 1)");
  check_rows({{"REC:answer('GetLogicParent', 12, 1)", "LO:GlueGetParent() == PI", {"GetLogicParent(5, 1)"},
               "1: true", {}}});
  // A parent without a script instance gives nil, not a graphic view.
  ok("REC:answer('GetGraphicFOID', ZOLK.FOID_BUTTON)");
  // Three ways to end up without a parent instance: a pair that no script instance was made for,
  // no answer at all, and a pair without its first number. In all of them one nil comes back, not
  // an empty result list.
  check_rows({
      {"REC:answer('GetLogicParent', 13, 1)", "LO:GlueGetParent()", {"GetLogicParent(5, 1)"}, "1: nil", {}},
      {"REC:answer('GetLogicParent')", "LO:GlueGetParent()", {"GetLogicParent(5, 1)"}, "1: nil", {}},
      {"REC:answer('GetLogicParent', nil, 1)", "LO:GlueGetParent()", {"GetLogicParent(5, 1)"}, "1: nil", {}},
  });
}

TEST_F(LogicClasses, MainWindowAndTheSpacesGrids) {
  // Omitted sizes are sent as nil, so the glue gets four values after the base ID however many
  // were given: GlueSetOctreeSize(S, 1) sends 1, nil, nil, nil.
  check_rows({
      {"", "LO:GlueAddToMainWindow()", {"AddToMainWindow(5, 1)"}, "0", {}},
      {"", "S:GlueAddToMainWindow()", {"AddToMainWindow(5, 2)"}, "0", {}},
      {"", "S:GlueSetBlockSize(100, 50, 25, 3)", {"SetClientBlockSize(5, 2, 100, 50, 25, 3)"}, "0", {}},
      {"", "S:GlueSetOctreeSize(64, 32, 16, 5)", {"SetClientOctreeSize(5, 2, 64, 32, 16, 5)"}, "0", {}},
      {"", "ZOLK.Space.GlueSetBlockSize(S)", {"SetClientBlockSize(5, 2, nil, nil, nil, nil)"}, "0", {}},
      {"", "ZOLK.Space.GlueSetOctreeSize(S, 1)", {"SetClientOctreeSize(5, 2, 1, nil, nil, nil)"}, "0", {}},
  });
  // The grid operations belong to Space, so a plain logic instance must not find them, while S
  // does find GlueAddToMainWindow from Logic.
  EXPECT_EQ(eval("LO.GlueSetBlockSize"), "nil");
}

TEST_F(LogicClasses, NetworkRequestsAndUploads) {
  // Script order and glue order differ: GlueURLRequest takes the URL first, but SendRequest gets
  // the packet right after the base ID and the URL behind it. The last value becomes "data" when
  // omitted. An upload puts 0 and the file path in the two places that a URL request leaves nil.
  check_rows({
      {"", "N:GlueRequest('packet')", {"SendRequest(9, 1, \"packet\")"}, "0", {}},
      {"", "N:GlueURLRequest('http://host/a', 'packet', 'ANSWER')",
       {"SendRequest(9, 1, \"packet\", \"http://host/a\", \"ANSWER\", nil, nil, \"data\")"}, "0", {}},
      {"", "N:GlueURLRequest('http://host/a', nil, nil, 'form')",
       {"SendRequest(9, 1, nil, \"http://host/a\", nil, nil, nil, \"form\")"}, "0", {}},
      {"", "N:GlueUploadFile('http://host/u', 'saves/a.txt', 'packet', 'UPLOADED')",
       {"SendRequest(9, 1, \"packet\", \"http://host/u\", \"UPLOADED\", 0, \"saves/a.txt\", \"data\")"}, "0", {}},
      {"", "N:GlueUploadFile('http://host/u', 'saves/a.txt', 'packet', nil, 'file')",
       {"SendRequest(9, 1, \"packet\", \"http://host/u\", nil, 0, \"saves/a.txt\", \"file\")"}, "0", {}},
      {"", "N:GlueSetCryptorKey(1234)", {"SetCryptorKey(9, 1, 1234)"}, "0", {}},
      // Answers of the engine are not passed on.
      {"REC:answer('SendRequest', true)", "N:GlueRequest('p')", {"SendRequest(9, 1, \"p\")"}, "0", {}},
  });
}

TEST_F(LogicClasses, NetworkStringIdComesFromTheEngineWhenItHasOne) {
  // The answer set in the first row stays in force for the other two. 'extra' is dropped, so one
  // result comes back. An omitted argument is sent as a single space, and the number 5 as the text
  // "5".
  check_rows({
      {"REC:answer('GetConnectionStringID', 'conn-7', 'extra')", "N:GlueGetStringID()",
       {"GetConnectionStringID(9, 1, \" \")"}, "1: conn-7", {}},
      {"", "N:GlueGetStringID(5)", {"GetConnectionStringID(9, 1, \"5\")"}, "1: conn-7", {}},
      {"", "N:GlueGetStringID('_')", {"GetConnectionStringID(9, 1, \"_\")"}, "1: conn-7", {}},
  });
  // With the glue function gone, the method has to give what ZOLK.Base gives for the same
  // argument, and do so without logging that a function is missing.
  ok("REC:remove('GetConnectionStringID')");
  // An empty d stands for a call without an argument. The call on ZOLK.Base passes N itself, so it
  // needs a comma just when an argument follows.
  for (const char* d : {"", "'_'", "0", "false"})
    EXPECT_EQ(results(std::string("N:GlueGetStringID(") + d + ")"),
              results(std::string("ZOLK.Base.GlueGetStringID(N") + (*d ? ", " : "") + d + ")"))
        << d;
  // N has the base ID 9, 1, and the two numbers are joined by a space when no other text is given.
  EXPECT_EQ(results("N:GlueGetStringID()"), "1: 9 1");
  EXPECT_EQ(calls(), Lines{});
  EXPECT_EQ(log(), Lines{});
}

TEST_F(LogicClasses, QueriesPassTheStatementAndTheAnswer) {
  // Create and drop share CreateQuery; insert, update and delete share DMLQuery. Answers come back
  // with their count intact: six values for the first select, and no result, rather than one nil,
  // once the engine answers nothing. In 1, nil, 'x' the nil keeps its place, so the values after
  // it still match their question marks.
  check_rows({
      {"REC:answer('CreateQuery', true)", "D:GlueCreateQuery('CREATE TABLE t (v)')",
       {"CreateQuery(9, 2, \"CREATE TABLE t (v)\")"}, "1: true", {}},
      {"", "D:GlueDropQuery('DROP TABLE t')", {"CreateQuery(9, 2, \"DROP TABLE t\")"}, "1: true", {}},
      {"REC:answer('SelectQuery', true, 2, 'ann', 3, 'bob', 4)", "D:GlueSelectQuery('SELECT name, n FROM s')",
       {"SelectQuery(9, 2, \"SELECT name, n FROM s\")"}, "6: true, 2, ann, 3, bob, 4", {}},
      {"REC:answer('SelectQuery', false, 'no such table: s')", "D:GlueSelectQuery('SELECT * FROM s WHERE a = ? AND b = ?', 1, nil, 'x')",
       {"SelectQuery(9, 2, \"SELECT * FROM s WHERE a = ? AND b = ?\", 1, nil, \"x\")"}, "2: false, no such table: s",
       {}},
      {"REC:answer('DMLQuery', true, 1, 7)", "D:GlueInsertQuery('INSERT INTO s VALUES (?, ?)', 'ann', 3)",
       {"DMLQuery(9, 2, \"INSERT INTO s VALUES (?, ?)\", \"ann\", 3)"}, "3: true, 1, 7", {}},
      {"", "D:GlueUpdateQuery('UPDATE s SET n = ?', false)", {"DMLQuery(9, 2, \"UPDATE s SET n = ?\", false)"},
       "3: true, 1, 7", {}},
      {"REC:answer('DMLQuery')", "D:GlueDeleteQuery('DELETE FROM s')", {"DMLQuery(9, 2, \"DELETE FROM s\")"}, "0",
       {}},
      // The statement goes as it is, whatever it is.
      {"REC:answer('CreateQuery')", "D:GlueCreateQuery(42)", {"CreateQuery(9, 2, 42)"}, "0", {}},
  });
}

TEST_F(LogicClasses, TransactionsKeepTheirOrderPerInstance) {
  // The field is set before the engine is asked.
  ok("REC:handle('BeginTransaction', function() SEEN = D._beginTransaction return false end)");
  // The engine's false is passed on but does not undo the flag, so the next begin below is
  // refused.
  check_rows({{"", "D:GlueBeginTransaction()", {"BeginTransaction(9, 2)"}, "1: false", {}}});
  // SEEN was taken inside the glue function, so true means that the flag was already set at that
  // moment.
  EXPECT_EQ(eval("SEEN"), "true");
  // SEEN reads nil after the commit row, so the flag is cleared before the engine is asked to
  // commit. From then on commit and rollback are both refused until a new begin. The begin
  // function installed above is still in place, which is why that begin answers false again.
  check_rows({
      {"", "D:GlueBeginTransaction()", {}, "1: nil",
       {"[error] ZOLK.DBConn.GlueBeginTransaction - transaction was already begun."}},
      // Another instance over the same channel has its own state.
      {"", "D2:GlueCommit()", {}, "1: nil", {"[error] ZOLK.DBConn.GlueCommit - transaction is not begun."}},
      {"REC:handle('Commit', function() SEEN = D._beginTransaction return true, 'c' end)", "D:GlueCommit()",
       {"Commit(9, 2)"}, "2: true, c", {}},
      {"", "SEEN", {}, "1: nil", {}},
      {"", "D:GlueCommit()", {}, "1: nil", {"[error] ZOLK.DBConn.GlueCommit - transaction is not begun."}},
      {"", "D:GlueRollback()", {}, "1: nil", {"[error] ZOLK.DBConn.GlueRollback - transaction is not begun."}},
      {"", "D:GlueBeginTransaction()", {"BeginTransaction(9, 2)"}, "1: false", {}},
      {"REC:answer('Rollback', 'r')", "ZOLK.DBConn.GlueRollback(D)", {"Rollback(9, 2)"}, "1: r", {}},
  });
  // The second value looks past the view: the flag is gone from the data itself, not merely
  // hidden.
  EXPECT_EQ(eval("D._beginTransaction, D._originalData._beginTransaction"), "nil, nil");
  ok("D:GlueBeginTransaction()");
  // The flag is kept in D's own data and not under the base ID, so D2 is not marked as begun
  // although both carry 9, 2.
  EXPECT_EQ(eval("D._originalData._beginTransaction, D2._beginTransaction"), "true, nil");
  calls();
}

TEST_F(LogicClasses, TransactionStateIsUntouchedWithoutTheGlueFunction) {
  // One function is taken away while the glue table stays. That gives the error about a missing
  // function, not the test line written when the whole table is absent.
  ok("REC:remove('BeginTransaction')");
  EXPECT_EQ(results("D:GlueBeginTransaction()"), "1: nil");
  EXPECT_EQ(log(), Lines{"[error] ZOLK.DBConn.GlueBeginTransaction - glue function BeginTransaction is missing."});
  // A flag left behind here would make a later begin fail as already begun, although none ever
  // reached the engine.
  EXPECT_EQ(eval("D._beginTransaction"), "nil");
}

TEST_F(LogicClasses, DebugPrintDBDumpsATableThroughTheSelectQuery) {
  ok("MODE_DEBUG = true PRINT_DB = true");
  ok("REC:answer('SelectQuery', true, 2, 'ann', 3, 'bob', 4)");
  ok("ZOLK.DebugPrintDB('dump', D, 'scores', 2)");
  // The table name travels in double quotes within the statement. The record quotes strings once
  // more, hence the two levels of escapes.
  EXPECT_EQ(calls(), Lines{"SelectQuery(9, 2, \"SELECT * FROM \\\"scores\\\"\")"});
  // The four values after true and 2 are printed as two rows of two. The outer parentheses keep
  // the macro from splitting the braced list at its commas.
  EXPECT_EQ(log(), (Lines{"[log] dump - scores = {", "[log] \tann, 3,", "[log] \tbob, 4,", "[log] }"}));
  ok("REC:answer('SelectQuery', false, 'no such table: scores')");
  ok("ZOLK.DebugPrintDB('dump', D, 'scores', 2)");
  // When the first answer is false, the second becomes the reason at the end of the line.
  EXPECT_EQ(log(), Lines{"[log] ZOLK.DebugPrintDB in dump - select query failed. no such table: scores"});
  calls();
  // Without a connection the query fails as a missing instance.
  ok("ZOLK.DebugPrintDB('dump', nil, 'scores', 2)");
  EXPECT_EQ(calls(), Lines{});
  // GlueSelectQuery writes its own error line first and returns a single nil, so the reason at the
  // end of the second line is the text nil.
  EXPECT_EQ(log(), (Lines{"[error] ZOLK.DBConn.GlueSelectQuery - instance or query is nil.",
                          "[log] ZOLK.DebugPrintDB in dump - select query failed. nil"}));
}

// Without the glue table: the test line (GlueRequest's under the name
// GlueSendRequest) and nil for the operations that return a value.
TEST_F(LogicClasses, TestModeWritesTheLineAndReturnsTheFailureResult) {
  ok("ZOLKGLUE = nil");
  // logged_as is filled in where the log uses another name than the method; left null, op serves
  // for both the call and the expected line.
  struct Case {
    const char* cls;
    const char* op;
    const char* results;
    const char* logged_as = nullptr;
  };
  const Case cases[] = {
      {"Logic", "GlueSetGraphic", "0"},
      {"Logic", "GlueAddChild", "0"},
      {"Logic", "GlueGetParent", "1: nil"},
      {"Logic", "GlueAddToMainWindow", "0"},
      {"Space", "GlueSetBlockSize", "0"},
      {"Space", "GlueSetOctreeSize", "0"},
      {"Network", "GlueRequest", "0", "GlueSendRequest"},
      {"Network", "GlueURLRequest", "0"},
      {"Network", "GlueUploadFile", "0"},
      {"Network", "GlueSetCryptorKey", "0"},
      {"Network", "GlueGetStringID", "1: nil"},
      {"DBConn", "GlueCreateQuery", "1: nil"},
      {"DBConn", "GlueDropQuery", "1: nil"},
      {"DBConn", "GlueSelectQuery", "1: nil"},
      {"DBConn", "GlueInsertQuery", "1: nil"},
      {"DBConn", "GlueUpdateQuery", "1: nil"},
      {"DBConn", "GlueDeleteQuery", "1: nil"},
      {"DBConn", "GlueBeginTransaction", "1: nil"},
      {"DBConn", "GlueCommit", "1: nil"},
      {"DBConn", "GlueRollback", "1: nil"},
  };
  for (const Case& c : cases) {
    // The first pass gives a full set of arguments, the second none, and the line and result stay
    // the same: the absent glue is noticed before the arguments are looked at. For the same reason
    // D can serve as the instance for all four classes.
    for (const char* args : {"GR, 'a', 'b', 'c', 'd', 'e'", ""}) {
      // D goes in front just in the first pass, so the second one has empty parentheses, as in
      // ZOLK.Logic.GlueSetGraphic().
      std::string call = std::string("ZOLK.") + c.cls + "." + c.op + "(" + (*args ? "D, " : "") + args + ")";
      EXPECT_EQ(results(call), c.results) << call;
      EXPECT_EQ(log(), Lines{std::string("[log] [TEST] ZOLK.") + c.cls + "." + (c.logged_as ? c.logged_as : c.op)})
          << call;
    }
  }
  ok("D:GlueBeginTransaction()");
  // A begin in test mode must not mark the data as having an open transaction.
  EXPECT_EQ(eval("D._beginTransaction"), "nil");
  log();
}

// A missing instance, base ID or required argument: the row's text, nothing
// sent, the failure result.
TEST_F(LogicClasses, MissingArgumentsAreLoggedAndNothingIsSent) {
  struct Case {
    const char* cls;
    const char* op;
    const char* instance;
    Lines args;           // valid arguments after the instance
    // Position k describes args[k], so this text may be shorter than args but never longer.
    std::string need;     // per argument: 'p' must be present, 'i' an instance with a base ID, '-' optional
    const char* missing;  // the text between " - " and " is nil."
    const char* results;
    const char* logged_as = nullptr;
  };
  // The message lists all that an operation requires, so it is the same whichever of them is
  // missing. GlueAddChild has its own test because of the traceback in its message, and commit and
  // rollback follow after the loop.
  const Case cases[] = {
      {"Logic", "GlueSetGraphic", "LO", {"GR", "true"}, "i-", "instance", "0"},
      {"Logic", "GlueGetParent", "LO", {}, "", "instance", "1: nil"},
      {"Logic", "GlueAddToMainWindow", "LO", {}, "", "instance", "0"},
      {"Space", "GlueSetBlockSize", "S", {"1", "2", "3", "4"}, "----", "instance", "0"},
      {"Space", "GlueSetOctreeSize", "S", {"1", "2", "3", "4"}, "----", "instance", "0"},
      {"Network", "GlueRequest", "N", {"'p'"}, "p", "instance or packetData", "0", "GlueSendRequest"},
      {"Network", "GlueURLRequest", "N", {"'u'", "'p'", "'M'", "'v'"}, "p---", "instance or url", "0"},
      {"Network", "GlueUploadFile", "N", {"'u'", "'f'", "'p'", "'M'", "'v'"}, "ppp--",
       "instance or uploadFilePath or url or packetData", "0"},
      {"Network", "GlueSetCryptorKey", "N", {"7"}, "p", "instance or numberKey", "0"},
      {"Network", "GlueGetStringID", "N", {"'-'"}, "-", "instance", "1: nil"},
      {"DBConn", "GlueCreateQuery", "D", {"'q'"}, "p", "instance or query", "1: nil"},
      {"DBConn", "GlueDropQuery", "D", {"'q'"}, "p", "instance or query", "1: nil"},
      {"DBConn", "GlueSelectQuery", "D", {"'q'", "1"}, "p-", "instance or query", "1: nil"},
      {"DBConn", "GlueInsertQuery", "D", {"'q'", "1"}, "p-", "instance or query", "1: nil"},
      {"DBConn", "GlueUpdateQuery", "D", {"'q'", "1"}, "p-", "instance or query", "1: nil"},
      {"DBConn", "GlueDeleteQuery", "D", {"'q'", "1"}, "p-", "instance or query", "1: nil"},
      {"DBConn", "GlueBeginTransaction", "D", {}, "", "instance", "1: nil"},
  };
  // Besides nil and false there are a table without a base ID, pairs that lack one half, and
  // values that are not tables at all. These last must be logged like the others and not raise a
  // Lua error.
  const char* const bad_instances[] = {"nil", "false", "{}", "{_baseID = {1}}", "{_baseID = {nil, 2}}", "'text'",
                                       "42"};
  // Arguments are pieces of Lua source, not values: for GlueRequest with the instance nil and the
  // argument 'p' this builds ZOLK.Network.GlueRequest(nil, 'p').
  auto call_of = [](const Case& c, const std::string& instance, const Lines& args) {
    std::string call = std::string("ZOLK.") + c.cls + "." + c.op + "(" + instance;
    for (const std::string& a : args) call += ", " + a;
    return call + ")";
  };
  for (const Case& c : cases) {
    std::string line = std::string("[error] ZOLK.") + c.cls + "." + (c.logged_as ? c.logged_as : c.op) + " - " +
                       c.missing + " is nil.";
    // Collects calls that have one thing wrong at a time. GlueUploadFile with "ppp--" gives 7 bad
    // instances plus 3 arguments in 2 absent forms, 13 calls; GlueSetGraphic with "i-" gives 7 + 2
    // + 3 = 12.
    std::vector<std::string> failing;
    for (const char* bad : bad_instances) failing.push_back(call_of(c, bad, c.args));
    for (std::size_t k = 0; k < c.need.size(); ++k) {
      if (c.need[k] == '-') continue;
      // For a required argument false counts as absent, just like nil.
      for (const char* gone : {"nil", "false"}) {
        // A new copy is made for each call, so the other arguments stay valid and the one at k is
        // the sole cause of the error.
        Lines args = c.args;
        args[k] = gone;
        failing.push_back(call_of(c, c.instance, args));
      }
      // An instance argument has to carry a full base ID, so being present is not enough.
      if (c.need[k] == 'i')
        for (const char* bad : {"{}", "'text'", "{_baseID = {7}}"}) {
          Lines args = c.args;
          args[k] = bad;
          failing.push_back(call_of(c, c.instance, args));
        }
    }
    for (const std::string& call : failing) {
      EXPECT_EQ(results(call), c.results) << call;
      EXPECT_EQ(calls(), Lines{}) << call;
      EXPECT_EQ(log(), Lines{line}) << call;
    }
    // The counter-check: with valid arguments nothing is logged, so the errors above came from the
    // altered one. For GlueBeginTransaction this call also sets D's flag, and a second begin row
    // on D would be refused here.
    ok(call_of(c, c.instance, c.args));
    EXPECT_EQ(log(), Lines{}) << c.op;
    // Drops what the valid call sent, which the first check of the next row would otherwise find.
    calls();
  }
  // Commit and rollback check the instance before the transaction order.
  for (const char* op : {"GlueCommit", "GlueRollback"}) {
    // The flag is present but the base ID is not, so the missing instance is the one ground for
    // refusal.
    EXPECT_EQ(results(std::string("ZOLK.DBConn.") + op + "({ _beginTransaction = true })"), "1: nil");
    EXPECT_EQ(log(), Lines{std::string("[error] ZOLK.DBConn.") + op + " - instance is nil."});
  }
}

TEST_F(LogicClasses, OperationsAreFoundThroughTheirClassViews) {
  // Comparing functions with == asks for the same function object, so a view that wrapped
  // inherited methods in new functions would fail here.
  EXPECT_EQ(eval("S.GlueSetGraphic == ZOLK.Logic.GlueSetGraphic, S.GlueSetName == ZOLK.Base.GlueSetName"),
            "true, true");
  EXPECT_EQ(eval("N.GlueGetStringID == ZOLK.Network.GlueGetStringID, D.GlueSetName == ZOLK.Base.GlueSetName"),
            "true, true");
  EXPECT_EQ(eval("ZOLK.GetClass('ZOLK.Space')._className, ZOLK.GetClass('ZOLK.DBConn')._className"),
            "ZOLK.Space, ZOLK.DBConn");
}

}  // namespace
}  // namespace zolk::test
