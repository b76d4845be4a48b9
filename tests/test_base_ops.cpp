// Every operation of class Base: what it sends to the glue, what it returns,
// what it logs without the glue table and when an argument is missing.
#include "base_fixture.h"

namespace zolk::test {
namespace {

using Lines = std::vector<std::string>;

// Each row holds setup code, the call, the glue calls it must record, its results and its log
// lines. V has the base ID 3, 4 and T has 7, 8. Results read as a count and the values, so "0"
// means no result at all and "1: nil" a single nil. $(...) stands for the value of a Lua
// expression.
TEST_F(BaseOps, MessagesAndDeletion) {
  // The type of the message ID picks the glue function: a number goes to SendMessage, a text to
  // SendStringMessage, even when the text is all digits. Omitted trailing arguments are still sent
  // as nil, except for the delete message, which carries none.
  check_rows({
      {"", "ZOLK.Base.GlueSendMessage(V, 5, 'd', 10)", {"SendMessage(0, 0, 3, 4, 5, \"d\", 10)"}, "0", {}},
      // A string of digits is a string ID: no conversion between the two forms.
      {"", "ZOLK.Base.GlueSendMessage(V, '5')", {"SendStringMessage(0, 0, 3, 4, \"5\", nil, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueSendMessage(V, 5.5)", {"SendMessage(0, 0, 3, 4, 5.5, nil, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueSetMessageHandler(V, 100, T, 'OnClick', true)",
       {"RegisterMessage2(3, 4, 100, 7, 8, \"OnClick\", true)"}, "0", {}},
      {"", "ZOLK.Base.GlueSetMessageHandler(V, 'ANSWER', T, 'OnAnswer')",
       {"RegisterStringMessage2(3, 4, \"ANSWER\", 7, 8, \"OnAnswer\", nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueResetMessageHandler(V, 100, T)", {"UnregisterMessage(3, 4, 100, 7, 8)"}, "0", {}},
      {"", "ZOLK.Base.GlueResetMessageHandler(V, 'ANSWER', T)", {"UnregisterStringMessage(3, 4, \"ANSWER\", 7, 8)"},
       "0", {}},
      {"", "ZOLK.Base.GlueNotifyAllChilds(V, 9, 'text')", {"NotifyAllChilds(3, 4, 9, \"text\")"}, "0", {}},
      {"", "ZOLK.Base.GlueDelete(V)", {"SendMessage(0, 0, 3, 4, $(ZOLK.MSG_DELETE))"}, "0", {}},
      {"", "ZOLK.Base.GlueRemoveNode(V)", {"RemoveNode(3, 4)"}, "0", {}},
      // Results of the engine are not passed on.
      {"REC:answer('SendMessage', 1)", "ZOLK.Base.GlueSendMessage(V, 5)", {"SendMessage(0, 0, 3, 4, 5, nil, nil)"},
       "0", {}},
  });
}

// Crosses three wrong ID types with the three operations that take an ID. The valid arguments
// around the ID make sure that its type is the only reason for the refusal.
TEST_F(BaseOps, MessageIdOfAnotherTypeIsRefusedByEachMessageOperation) {
  const char* const ids[] = {"{}", "true", "function() end"};
  const char* const ops[][2] = {
      {"GlueSendMessage", "V, %s, 'd'"},
      {"GlueSetMessageHandler", "V, %s, T, 'F'"},
      {"GlueResetMessageHandler", "V, %s, T"},
  };
  for (const auto& op : ops) {
    for (const char* id : ids) {
      // The longest text built here, for the handler operation with a function as the ID, is well
      // below 64 characters; a longer pattern would be cut off.
      char args[64];
      std::snprintf(args, sizeof args, op[1], id);
      std::string call = std::string("ZOLK.Base.") + op[0] + "(" + args + ")";
      EXPECT_EQ(results(call), "0") << call;
      // Both lists are emptied as they are read, so each call is judged alone.
      EXPECT_EQ(calls(), Lines{}) << call;
      EXPECT_EQ(log(), Lines{std::string("[error] ZOLK.Base.") + op[0] +
                             " - MSG_TypeIDorString is not number or string."})
          << call;
    }
  }
}

// Some of these operations hand back a value. GlueSetTimer returns the timer name it was given,
// even when that is nil, and GlueGetName and GlueLoadManually pass on whatever the engine
// answered, including several results or none.
TEST_F(BaseOps, TimersNamingAndLoading) {
  // The permanent flag is translated: true becomes ZOLK.LOAD_MANUALLY_PERMANENT, false and nil
  // become 0. The loaders for models, animations and images put their own resource kind second and
  // add their extra values before the flag. Missing image ratios are filled one by one with 1, so
  // {0.5, nil, 0.25} is sent as 0.5, 1, 0.25, 1.
  check_rows({
      {"", "ZOLK.Base.GlueSetTimer(V, 'tick', 100, 'OnTick', 2)",
       {"SetLoopTimer(3, 4, \"tick\", 100, \"OnTick\", 2)"}, "1: tick", {}},
      {"", "ZOLK.Base.GlueSetTimer(V, nil, nil, 'OnTick')", {"SetLoopTimer(3, 4, nil, nil, \"OnTick\", nil)"},
       "1: nil", {}},
      {"", "ZOLK.Base.GlueResetTimer(V, 'tick')", {"ResetLoopTimer(3, 4, \"tick\")"}, "0", {}},
      {"", "ZOLK.Base.GlueSetName(V, 'door')", {"SetInstanceName(3, 4, \"door\")"}, "0", {}},
      {"REC:answer('GetInstanceName', 'door', 2)", "ZOLK.Base.GlueGetName(V)", {"GetInstanceName(3, 4)"},
       "2: door, 2", {}},
      {"REC:answer('LoadManually', 'ok', 7)", "ZOLK.Base.GlueLoadManually(V, 'a.x', 9, 'OnLoad', true, 'OnFail')",
       {"LoadManually(\"a.x\", 9, 3, 4, \"OnLoad\", $(ZOLK.LOAD_MANUALLY_PERMANENT), \"OnFail\")"}, "2: ok, 7", {}},
      {"REC:answer('LoadManually')", "ZOLK.Base.GlueLoadManually(V, 'a.x', 9, 'OnLoad', false)",
       {"LoadManually(\"a.x\", 9, 3, 4, \"OnLoad\", 0, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueLoadManually(V, 'a.x', 9, 'OnLoad')", {"LoadManually(\"a.x\", 9, 3, 4, \"OnLoad\", 0, nil)"},
       "0", {}},
      // Any other flag value passes unchanged.
      {"", "ZOLK.Base.GlueLoadManually(V, 'a.x', 9, 'OnLoad', 16)",
       {"LoadManually(\"a.x\", 9, 3, 4, \"OnLoad\", 16, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueLoadTambloreExternModelManually(V, 'm.x', 0, 'OnLoad', true, 'OnFail')",
       {"LoadManually(\"m.x\", $(ZOLK.RESOURCE_TAMBLORE_EXTERN_MODEL_RESOURCE), 3, 4, \"OnLoad\", 0, "
        "$(ZOLK.LOAD_MANUALLY_PERMANENT), \"OnFail\")"},
       "0", {}},
      {"", "ZOLK.Base.GlueLoadTambloreExternAnimationManually(V, 'a.ani', 2, 'OnLoad')",
       {"LoadManually(\"a.ani\", $(ZOLK.RESOURCE_TAMBLORE_EXTERN_ANIMATION_RESOURCE), 3, 4, \"OnLoad\", 2, 0, nil)"},
       "0", {}},
      {"", "ZOLK.Base.GlueLoadImageManually(V, 'i.png', 'OnLoad', 3, 'a.png', {0.5, nil, 0.25}, true, 'OnFail')",
       {"LoadManually(\"i.png\", $(ZOLK.RESOURCE_BITMAPIMAGE), 3, 4, \"OnLoad\", 3, \"a.png\", 0.5, 1, 0.25, 1, "
        "$(ZOLK.LOAD_MANUALLY_PERMANENT), \"OnFail\")"},
       "0", {}},
      {"", "ZOLK.Base.GlueLoadImageManually(V, 'i.png', 'OnLoad')",
       {"LoadManually(\"i.png\", $(ZOLK.RESOURCE_BITMAPIMAGE), 3, 4, \"OnLoad\", nil, nil, 1, 1, 1, 1, 0, nil)"}, "0",
       {}},
  });
}

// Several operations reorder or complete their arguments before the glue sees them, so these rows
// fix the positions as much as the values. A changed default or a swapped pair shows up as a
// different recorded line.
TEST_F(BaseOps, MotionAnimationAndBones) {
  // GlueSetMoveTarget sends six vectors, filled component by component: the third and the sixth
  // default to 1, the others to 0. So {4} becomes 4, 0, 0 and {nil, 2} in third place becomes 1,
  // 2, 1. In GlueSetAnimation the value given after 'alias' moves ahead of 'abs', and false as the
  // interpolation time also gives 200. A billboard kind is cut to 16 bits, so 65537 acts as 1. Of
  // the five values in the list for GlueAttachBillboard only the last three are sent.
  check_rows({
      {"", "ZOLK.Base.GlueSetMoveTarget(V, T, 'hand')",
       {"SetMoveTarget(3, 4, 7, 8, \"hand\", 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1)"}, "0", {}},
      {"", "ZOLK.Base.GlueSetMoveTarget(V, T, nil, {1, 2, 3}, {4}, {nil, 2}, {7, 8, 9}, {}, {5, 5, 5})",
       {"SetMoveTarget(3, 4, 7, 8, nil, 1, 2, 3, 4, 0, 0, 1, 2, 1, 7, 8, 9, 0, 0, 0, 5, 5, 5)"}, "0", {}},
      {"", "ZOLK.Base.GlueResetMoveTarget(V, T)", {"ResetMoveTarget(3, 4, 7, 8)"}, "0", {}},
      // The restart flag goes negated, the interpolation time defaults to 200.
      {"", "ZOLK.Base.GlueSetAnimation(V, 1, 'walk.ani', 30, true)",
       {"SetAnimation(3, 4, 1, \"walk.ani\", 30, true, true, 200, nil, nil, nil, nil, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueSetAnimation(V, 1, 'walk.ani', 30, false, true, 50, 'abs', 'alias', 2, 10, 20)",
       {"SetAnimation(3, 4, 1, \"walk.ani\", 30, false, false, 50, 2, \"abs\", \"alias\", 10, 20)"}, "0", {}},
      {"", "ZOLK.Base.GlueSetAnimation(V, 1, 'walk.ani', 30, false, false, false)",
       {"SetAnimation(3, 4, 1, \"walk.ani\", 30, false, true, 200, nil, nil, nil, nil, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueResetAnimation(V, 1)", {"StopAnimation(3, 4, 1)"}, "0", {}},
      {"", "ZOLK.Base.GluePauseAnimation(V, true)", {"PauseAnimation(3, 4, true)"}, "0", {}},
      {"", "ZOLK.Base.GlueSetAnimationNotification(V, 'walk.ani', 12)",
       {"SetAnimationNotification(3, 4, \"walk.ani\", 12, true)"}, "0", {}},
      {"", "ZOLK.Base.GlueResetAnimationNotification(V, 'walk.ani')",
       {"SetAnimationNotification(3, 4, \"walk.ani\", nil, false)"}, "0", {}},
      {"REC:answer('GetCurrentAnimationFrameTime', 2.5)", "ZOLK.Base.GlueGetCurrentAnimationFrameTime(V, 1)",
       {"GetCurrentAnimationFrameTime(3, 4, 1)"}, "1: 2.5", {}},
      {"", "ZOLK.Base.GlueSetAnimationFrameTime(V, 1, 2.5, true)", {"SetAnimationFrameTime(3, 4, 1, 2.5, true)"}, "0",
       {}},
      {"", "ZOLK.Base.GlueSetMotionByContentsTime(V, true)",
       {"SetMotionByContentsTime(3, 4, true, $(ZOLK.CONTENTS_TIME_APPLY_MOTION))"}, "0", {}},
      {"", "ZOLK.Base.GlueSetMotionByContentsTime(V, false, ZOLK.CONTENTS_TIME_APPLY_ANIMATION)",
       {"SetMotionByContentsTime(3, 4, false, $(ZOLK.CONTENTS_TIME_APPLY_ANIMATION))"}, "0", {}},
      // applyBefore is true when absent; false stays false.
      {"", "ZOLK.Base.GlueSetBoneCustomizingData(V, 'grow', 'arm', 3, {1, 2, 3})",
       {"SetBoneCustomizingData(3, 4, \"grow\", \"arm\", 3, 1, 2, 3, nil, true)"}, "0", {}},
      {"", "ZOLK.Base.GlueSetBoneCustomizingData(V, 'grow', nil, 3, {1}, true, false)",
       {"SetBoneCustomizingData(3, 4, \"grow\", nil, 3, 1, nil, nil, true, false)"}, "0", {}},
      {"", "ZOLK.Base.GlueResetBoneCustomizingData(V, 'grow')", {"ResetBoneCustomizingData(3, 4, \"grow\")"}, "0", {}},
      // The billboard kind in the high word, the billboard marker in the low one.
      {"", "ZOLK.Base.GlueSetBillboard(V, 'head', 3, {0, 0, 1}, {0, 1, 0})",
       {"SetBoneCustomizingData(3, 4, \"head\", \"head\", $(3 * 65536 + ZOLK.BONE_CUSTOM_BILLBOARD % 65536), 0, 0, 1, "
        "false, true, 0, 1, 0)"},
       "0", {}},
      {"", "ZOLK.Base.GlueSetBillboard(V, 'head', 65537, {0, 0, 1}, {0, 1, 0})",
       {"SetBoneCustomizingData(3, 4, \"head\", \"head\", $(ZOLK.MakeDWord(1, ZOLK.BONE_CUSTOM_BILLBOARD)), 0, 0, 1, "
        "false, true, 0, 1, 0)"},
       "0", {}},
      {"", "ZOLK.Base.GlueResetBillboard(V, 'head')", {"ResetBoneCustomizingData(3, 4, \"head\")"}, "0", {}},
      {"", "ZOLK.Base.GlueAttachBillboard(V, {1, 2, 3})",
       {"AttachBillboard(3, 4, 1, 2, 3, 1, 1, nil, nil, nil, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueAttachBillboard(V, {1, 2, 3}, 5, 6, {114, 10, 20, 30, 40}, 'mat')",
       {"AttachBillboard(3, 4, 1, 2, 3, 5, 6, 20, 30, 40, \"mat\")"}, "0", {}},
  });
}

// Base IDs are compared as Lua values: 3.0 equals 3, but the text '3' does not. The separator for
// the text form defaults to a blank, also for false, while 0 is used as given: 3, 0, 4 gives 304.
// Whole floats lose their fraction, so 5.0, 1.25 and 0.5 join to 51.250.5.
TEST_F(BaseOps, IdentityNeedsOnlyTheBaseId) {
  check_rows({
      {"", "ZOLK.Base.GlueIsSame(V, {_baseID = {3, 4}})", {}, "1: true", {}},
      {"", "ZOLK.Base.GlueIsSame(V, ZOLK._SetClassToInstance({_baseID = {3.0, 4}}, nil, ZOLK.Button))", {},
       "1: true", {}},
      {"", "ZOLK.Base.GlueIsSame(V, T)", {}, "1: false", {}},
      {"", "ZOLK.Base.GlueIsSame(V, {_baseID = {3, 5}})", {}, "1: false", {}},
      {"", "ZOLK.Base.GlueIsSame(V, {_baseID = {'3', 4}})", {}, "1: false", {}},
      {"", "ZOLK.Base.GlueGetStringID(V)", {}, "1: 3 4", {}},
      {"", "ZOLK.Base.GlueGetStringID(V, 0)", {}, "1: 304", {}},
      {"", "ZOLK.Base.GlueGetStringID(V, '_')", {}, "1: 3_4", {}},
      {"", "ZOLK.Base.GlueGetStringID(V, false)", {}, "1: 3 4", {}},
      {"", "ZOLK.Base.GlueGetStringID({_baseID = {5.0, 0.5}}, 1.25)", {}, "1: 51.250.5", {}},
      {"", "ZOLK.Base.GlueIsDeleted(V)", {}, "1: nil", {}},
      {"", "ZOLK.Base.GlueIsDeleted({__ZOLK_DELETED__ = true})", {}, "1: true", {}},
      {"", "ZOLK.Base.GlueIsDeleted()", {}, "1: nil", {}},
      {"", "ZOLK.Base.GlueIsDeleted('text')", {}, "1: nil", {}},
  });
}

// This operation only reads a field, so it works without ZOLKGLUE and writes no test line. The
// mark sits in the table the view was made from and is still found, whether the function or the
// method form is used.
TEST_F(BaseOps, IsDeletedReadsTheMarkThroughTheViewWithoutTheGlue) {
  ok("ZOLKGLUE = nil; D = ZOLK._SetClassToInstance({_baseID = {3, 4}, __ZOLK_DELETED__ = true}, nil, ZOLK.Logic)");
  EXPECT_EQ(results("ZOLK.Base.GlueIsDeleted(D)"), "1: true");
  EXPECT_EQ(results("D:GlueIsDeleted()"), "1: true");
  EXPECT_EQ(log(), Lines{});
}

TEST_F(BaseOps, ObjectsAroundResolvesEachPairAndSkipsTheUnknown) {
  // Without GetGraphicFOID an unregistered pair cannot be resolved as a graphic object, so 9 9
  // stays unknown.
  ok("A = ZOLK.NewInstance(nil, 5, 1); B = ZOLK.NewInstance(nil, 6, 2); REC:remove('GetGraphicFOID')");
  // Read in pairs this is 5 1, 9 9 and 6 2. The double blank does not shift the pairs, and the 7
  // without a partner is dropped.
  ok("REC:answer('GetObjectsAround', '5 1  9 9 6 2 7')");
  ok("L_ = ZOLK.Base.GlueGetObjectsAround(V, {0, 1, 2}, {3, 4, 5})");
  EXPECT_EQ(calls(), Lines{"GetObjectsAround(3, 4, 0, 1, 2, 3, 4, 5)"});
  // The skipped pair leaves no hole: B moves up to index 2, so the list can be walked with ipairs.
  EXPECT_EQ(eval("#L_, L_[1] == A, L_[2] == B"), "2, true, true");
  EXPECT_EQ(log(), Lines{"[log] ZOLK.Base.GlueGetObjectsAround - [9][9] is not found."});
  // An empty or absent answer gives an empty list; the corners' components
  // pass as they are.
  for (const char* answer : {"REC:answer('GetObjectsAround', '')", "REC:answer('GetObjectsAround')"}) {
    ok(answer);
    ok("L_ = ZOLK.Base.GlueGetObjectsAround(V, {1, 2}, {})");
    // Missing corner components are sent as nil; no default replaces them, unlike in
    // GlueSetMoveTarget.
    EXPECT_EQ(calls(), Lines{"GetObjectsAround(3, 4, 1, 2, nil, nil, nil, nil)"});
    // Callers can loop over the result without a nil check, since an absent answer gives an empty
    // table too.
    EXPECT_EQ(eval("type(L_), #L_"), "table, 0");
    EXPECT_EQ(log(), Lines{});
  }
}

// The pair 12 1 was not registered by this test. The view is made from the FOID the engine
// reports, which selects ZOLK.Button, and it carries the pair as its base ID.
TEST_F(BaseOps, ObjectsAroundFindsGraphicViewsThroughTheEngine) {
  ok("REC:answer('GetObjectsAround', '12 1')");
  ok("REC:answer('GetGraphicFOID', ZOLK.FOID_BUTTON)");
  ok("L_ = ZOLK.Base.GlueGetObjectsAround(V, {0, 0, 0}, {1, 1, 1})");
  EXPECT_EQ(eval("#L_, L_[1]._frameworkClass == ZOLK.Button, L_[1]._baseID[1], L_[1]._baseID[2]"),
            "1, true, 12, 1");
}

// Property sets go to the object's own base ID; the five manager and effect
// kinds of a logic object with an attached graphic go to the graphic.
TEST_F(BaseOps, SetPropertyRedirectsTheGraphicKindsOfALogicObject) {
  // LG is a logic object with the graphic G attached, LN one without. Both get GlueIsLogicObject
  // from their class, which is the test the redirect relies on.
  ok(R"(
    local C = ZOLK.OpenClassDefinition("PropLogic", "ZOLK.Logic")
    function C:GlueIsLogicObject() return true end
    ZOLK.CloseClassDefinition("PropLogic")
    G = ZOLK._SetClassToInstance({ _baseID = { 6, 1 } }, nil, ZOLK.Graphic)
    LG = ZOLK._SetClassToInstance({ _baseID = { 5, 1 }, _graphic = G }, ZOLK.GetClass("PropLogic"), ZOLK.Logic)
    LN = ZOLK._SetClassToInstance({ _baseID = { 5, 2 } }, ZOLK.GetClass("PropLogic"), ZOLK.Logic)
    P = { "CPositionObject" }
  )");
  for (const char* kind : {"FOID_ENVMAP_MANAGER", "FOID_SHADOWMAP_MANAGER", "FOID_POST_EFFECTOR",
                           "FOID_RENDER_CUBEMAP", "FOID_PROJECTION_SHADOW"}) {
    // k is a Lua expression and is used twice: as the argument in the call, and inside $(...) so
    // that the expected line shows its value.
    std::string k = std::string("ZOLK.") + kind;
    // LG has the base ID 5, 1, but the recorded call names 6, 1, the graphic. The method form
    // below must redirect in the same way, and its absent flag arrives as nil.
    EXPECT_EQ(results("ZOLK.Base.GlueSetProperty(LG, " + k + ", P, true)"), "0");
    EXPECT_EQ(calls(), expand(Lines{"SetProperty(6, 1, $(" + k + "), {\"CPositionObject\"}, true)"})) << kind;
    ok("LG:GlueSetProperty(" + k + ", P)");
    EXPECT_EQ(calls(), expand(Lines{"SetProperty(6, 1, $(" + k + "), {\"CPositionObject\"}, nil)"})) << kind;
    // Without an attached graphic, or on an instance that is no logic object,
    // the set goes to the instance itself.
    ok("ZOLK.Base.GlueSetProperty(LN, " + k + ", P)");
    // This plain table has a _graphic but no GlueIsLogicObject, so an attached graphic alone does
    // not redirect: the set stays with 4, 4.
    ok("ZOLK.Base.GlueSetProperty({_baseID = {4, 4}, _graphic = G}, " + k + ", P)");
    EXPECT_EQ(calls(), expand(Lines{"SetProperty(5, 2, $(" + k + "), {\"CPositionObject\"}, nil)",
                                    "SetProperty(4, 4, $(" + k + "), {\"CPositionObject\"}, nil)"}))
        << kind;
  }
  // FOID_POSITION is not one of the five kinds and stays with 5, 1 even though a graphic is
  // attached. The two calls after it show that a missing set and false are both sent as an empty
  // table, while the flag keeps false apart from nil.
  ok("ZOLK.Base.GlueSetProperty(LG, ZOLK.FOID_POSITION, P)");
  ok("ZOLK.Base.GlueSetProperty(LG, ZOLK.FOID_POST_EFFECTOR)");
  ok("ZOLK.Base.GlueSetProperty(LG, ZOLK.FOID_POST_EFFECTOR, false, false)");
  EXPECT_EQ(calls(), expand(Lines{"SetProperty(5, 1, $(ZOLK.FOID_POSITION), {\"CPositionObject\"}, nil)",
                                  "SetProperty(6, 1, $(ZOLK.FOID_POST_EFFECTOR), {}, nil)",
                                  "SetProperty(6, 1, $(ZOLK.FOID_POST_EFFECTOR), {}, false)"}));
  EXPECT_EQ(log(), Lines{});
}

TEST_F(BaseOps, SetPropertySendsAnEmptySetForAbsentData) {
  EXPECT_EQ(results("ZOLK.Base.GlueSetProperty(V, ZOLK.FOID_POSITION)"), "0");
  EXPECT_EQ(calls(), expand(Lines{"SetProperty(3, 4, $(ZOLK.FOID_POSITION), {}, nil)"}));
}

// Without the glue table: the test line, and the failure result of the row.
TEST_F(BaseOps, TestModeWritesTheLineAndReturnsTheFailureResult) {
  // Removing the global is what switches the operations to test mode.
  ok("ZOLKGLUE = nil");
  // logged_as is needed where an operation does its work through another one and the line carries
  // that one's name, as with GlueResetBillboard, which logs as GlueResetBoneCustomizingData.
  struct Case {
    const char* op;
    const char* logged_as;  // nullptr: the operation's own name
    const char* results;
  };
  // The failure result differs by operation and callers may depend on it: most give no result, the
  // loaders and GlueIsSame give false, and the getters and GlueSetTimer mostly give nil.
  // GlueGetName is a getter that gives none.
  const Case cases[] = {
      {"GlueSetProperty", "SetProperty", "0"},
      {"GlueSendMessage", nullptr, "0"},
      {"GlueSetMessageHandler", nullptr, "0"},
      {"GlueResetMessageHandler", nullptr, "0"},
      {"GlueNotifyAllChilds", nullptr, "0"},
      {"GlueDelete", nullptr, "0"},
      {"GlueRemoveNode", nullptr, "0"},
      {"GlueSetTimer", nullptr, "1: nil"},
      {"GlueResetTimer", nullptr, "0"},
      {"GlueCallFunctionWithDelay", nullptr, "0"},
      {"GlueCallMethodWithDelay", "GlueCallMethodWithDelayNFlag", "0"},
      {"GlueCallMethodWithDelayNFlag", nullptr, "0"},
      {"GlueSetName", nullptr, "0"},
      {"GlueGetName", nullptr, "0"},
      {"GlueIsSame", nullptr, "1: false"},
      {"GlueGetStringID", nullptr, "1: nil"},
      {"GlueGetObjectsAround", nullptr, "1: nil"},
      {"GlueLoadManually", nullptr, "1: false"},
      {"GlueLoadTambloreExternModelManually", nullptr, "1: false"},
      {"GlueLoadTambloreExternAnimationManually", nullptr, "1: false"},
      {"GlueLoadImageManually", nullptr, "1: false"},
      {"GlueSetMoveTarget", nullptr, "0"},
      {"GlueResetMoveTarget", nullptr, "0"},
      {"GlueSetAnimation", nullptr, "0"},
      {"GlueResetAnimation", nullptr, "0"},
      {"GluePauseAnimation", nullptr, "0"},
      {"GlueSetAnimationNotification", nullptr, "0"},
      {"GlueResetAnimationNotification", nullptr, "0"},
      {"GlueGetCurrentAnimationFrameTime", nullptr, "1: nil"},
      {"GlueSetAnimationFrameTime", nullptr, "0"},
      {"GlueSetMotionByContentsTime", nullptr, "0"},
      {"GlueSetBoneCustomizingData", nullptr, "0"},
      {"GlueResetBoneCustomizingData", nullptr, "0"},
      {"GlueSetBillboard", nullptr, "0"},
      {"GlueResetBillboard", "GlueResetBoneCustomizingData", "0"},
      {"GlueAttachBillboard", nullptr, "0"},
  };
  for (const Case& c : cases) {
    // Valid arguments and none at all: test mode comes before every check.
    for (const char* args : {"V, 'a', T, 'b', {1, 2, 3}, {1, 2, 3}, 'c'", ""}) {
      // With the empty argument list even the instance is absent. The expected line is the same,
      // so the test for the glue table has to stay ahead of the argument checks.
      std::string call = std::string("ZOLK.Base.") + c.op + "(" + args + ")";
      EXPECT_EQ(results(call), c.results) << call;
      EXPECT_EQ(log(), Lines{std::string("[log] [TEST] ZOLK.Base.") + (c.logged_as ? c.logged_as : c.op)}) << call;
    }
  }
  // Three delayed-call operations ran twice each without taking a number, so the counter still has
  // its first value.
  EXPECT_EQ(eval("__TEMP_TIMER_INDEX"), "1");
  EXPECT_EQ(results("ZOLK.Base.GlueIsDeleted(V)"), "1: nil");
  EXPECT_EQ(log(), Lines{});
}

// A missing instance, base ID or required argument: the row's text, nothing
// sent, the failure result. Wrong kinds that no check names (a text or a
// number where an instance goes, an incomplete base ID) count as missing.
TEST_F(BaseOps, MissingArgumentsAreLoggedAndNothingIsSent) {
  // need has one letter for each entry of args, in the same order, because the loop below uses one
  // index for both. missing is the fixed text of the operation: it names every checked argument,
  // whichever of them is absent.
  struct Case {
    const char* op;
    Lines args;           // valid arguments after the instance
    std::string need;     // per argument: 'p' must be present, 'i' an instance with a base ID, '-' optional
    const char* missing;  // the text between " - " and " is nil."
    const char* results;
    const char* logged_as = nullptr;
  };
  // A '-' marks an argument that may be nil without an error line. GlueSetTimer, for instance,
  // insists on the function name but accepts a missing timer name or period.
  const Case cases[] = {
      {"GlueSetProperty", {"65537", "{}", "true"}, "---", "instance", "0", "SetProperty"},
      {"GlueSendMessage", {"5", "'d'", "10"}, "p--", "targetInstance or MSG_TypeIDorString", "0"},
      {"GlueSetMessageHandler", {"5", "T", "'F'", "true"}, "pi--", "senderInstance or MSG_TypeIDorString or receiverInstance", "0"},
      {"GlueResetMessageHandler", {"'m'", "T"}, "pi", "senderInstance or MSG_TypeIDorString or receiverInstance", "0"},
      {"GlueNotifyAllChilds", {"9", "'s'"}, "p-", "instance or MSG_TypeID", "0"},
      {"GlueDelete", {}, "", "instance", "0"},
      {"GlueRemoveNode", {}, "", "instance", "0"},
      {"GlueSetTimer", {"'t'", "100", "'F'", "2"}, "--p-", "instance or functionName", "1: nil"},
      {"GlueResetTimer", {"'t'"}, "-", "instance", "0"},
      {"GlueCallFunctionWithDelay", {"'F'", "1", "100"}, "p--", "targetInstance", "0"},
      {"GlueCallMethodWithDelayNFlag", {"'F'", "2", "100", "'x'"}, "p---", "targetInstance", "0"},
      {"GlueCallMethodWithDelay", {"'F'", "100", "'x'"}, "p--", "targetInstance", "0", "GlueCallMethodWithDelayNFlag"},
      {"GlueSetName", {"'n'"}, "-", "instance", "0"},
      {"GlueGetName", {}, "", "instance", "0"},
      {"GlueIsSame", {"T"}, "i", "instance or targetInstance data", "1: false"},
      {"GlueGetStringID", {"'-'"}, "-", "instance", "1: nil"},
      {"GlueGetObjectsAround", {"{0, 0, 0}", "{1, 1, 1}"}, "pp", "instance", "1: nil"},
      {"GlueLoadManually", {"'p'", "7", "'F'", "true", "'G'"}, "pp---", "instance or loading data", "1: false"},
      {"GlueLoadTambloreExternModelManually", {"'p'", "0", "'F'", "true", "'G'"}, "ppp--", "instance or loading data", "1: false"},
      {"GlueLoadTambloreExternAnimationManually", {"'p'", "0", "'F'", "true", "'G'"}, "ppp--", "instance or loading data", "1: false"},
      {"GlueLoadImageManually", {"'p'", "'F'", "3", "'a'", "{1, 1, 1, 1}", "true", "'G'"}, "pp-----", "instance or loading data or funcName", "1: false"},
      {"GlueSetMoveTarget", {"T", "'b'"}, "i-", "instance", "0"},
      {"GlueResetMoveTarget", {"T"}, "i", "instance", "0"},
      {"GlueSetAnimation", {"1", "'f'", "30"}, "---", "instance", "0"},
      {"GlueResetAnimation", {"1"}, "-", "instance", "0"},
      {"GluePauseAnimation", {"true"}, "-", "instance", "0"},
      {"GlueSetAnimationNotification", {"'f'", "10"}, "pp", "(instance or animFile or frameTime)", "0"},
      {"GlueResetAnimationNotification", {"'f'", "10"}, "p-", "(instance or animFile)", "0"},
      {"GlueGetCurrentAnimationFrameTime", {"1"}, "-", "instance", "1: nil"},
      {"GlueSetAnimationFrameTime", {"1", "2", "true"}, "---", "instance", "0"},
      {"GlueSetMotionByContentsTime", {"true"}, "-", "instance", "0"},
      {"GlueSetBoneCustomizingData", {"'c'", "'b'", "3", "{1, 2, 3}"}, "p-pp", "instance or customizingName or BONE_CUSTOM_TypeID or vec3", "0"},
      {"GlueResetBoneCustomizingData", {"'c'"}, "p", "instance or customizingName", "0"},
      {"GlueSetBillboard", {"'b'", "3", "{0, 0, 1}", "{0, 1, 0}"}, "-ppp", "instance or BILLBOARD_TypeID or normalVector or axisOrUpVector", "0"},
      {"GlueResetBillboard", {"'b'"}, "p", "instance or customizingName", "0", "GlueResetBoneCustomizingData"},
      {"GlueAttachBillboard", {"{1, 2, 3}", "1", "1"}, "p--", "instance or  pos", "0"},
  };
  // Besides absent values, these cover a base ID with only one of its two numbers, a base ID that
  // is a text, values that are no table, and a view whose data has no base ID.
  const char* const bad_instances[] = {"nil", "false", "{}", "{_baseID = {1}}", "{_baseID = {nil, 2}}",
                                       "{_baseID = 'x'}", "'text'", "42", "ZOLK._SetClassToInstance({}, nil, ZOLK.Graphic)"};
  // Builds the call from Lua source texts, so an argument can be swapped for a bad one simply by
  // replacing its text.
  auto call_of = [](const Case& c, const std::string& instance, const Lines& args) {
    std::string call = std::string("ZOLK.Base.") + c.op + "(" + instance;
    for (const std::string& a : args) call += ", " + a;
    return call + ")";
  };
  for (const Case& c : cases) {
    std::string line = std::string("[error] ZOLK.Base.") + (c.logged_as ? c.logged_as : c.op) + " - " + c.missing +
                       " is nil.";
    // Collects the calls that must fail: nine with a bad instance, two for each 'p' and five for
    // each 'i'. GlueSetMessageHandler with "pi--" gives 9 + 2 + 5 = 16.
    std::vector<std::string> failing;
    for (const char* bad : bad_instances) failing.push_back(call_of(c, bad, c.args));
    for (std::size_t k = 0; k < c.need.size(); ++k) {
      if (c.need[k] == '-') continue;
      // false counts as missing just like nil, also where the message only speaks of nil.
      for (const char* gone : {"nil", "false"}) {
        // A fresh copy each time, so exactly one argument is wrong and the others cannot be the
        // cause of the failure.
        Lines args = c.args;
        args[k] = gone;
        failing.push_back(call_of(c, "V", args));
      }
      // An instance argument must also have a complete base ID, so a table without one, a text and
      // a half-filled ID are tried as well.
      if (c.need[k] == 'i')
        for (const char* bad : {"{}", "'text'", "{_baseID = {7}}"}) {
          Lines args = c.args;
          args[k] = bad;
          failing.push_back(call_of(c, "V", args));
        }
    }
    // Each failure must log exactly one line and send nothing; a second line would mean that the
    // operation went on after its check.
    for (const std::string& call : failing) {
      EXPECT_EQ(results(call), c.results) << call;
      EXPECT_EQ(calls(), Lines{}) << call;
      EXPECT_EQ(log(), Lines{line}) << call;
    }
    // The valid arguments pass the checks.
    ok(call_of(c, "V", c.args));
    // Without this a check that refuses everything would pass the loop above.
    EXPECT_EQ(log(), Lines{}) << c.op;
    // Drops what the valid call sent, or the next operation's first failing call would seem to
    // have sent it.
    calls();
  }
  // A failed check does not advance the delayed-call counter.
  EXPECT_EQ(eval("__TEMP_TIMER_INDEX"), "4");
}

// Wrong kinds that no check covers travel on as absent values instead of
// raising inside the framework.
TEST_F(BaseOps, WrongKindsOfOptionalArgumentsNeverRaise) {
  // What an unsuitable value turns into depends on the operation. GlueSetMoveTarget and
  // GlueLoadImageManually fall back to their defaults, while GlueAttachBillboard and
  // GlueGetObjectsAround send nil for each component. Plain values such as 'w' or 'data' are
  // handed to the engine as they are.
  check_rows({
      {"", "ZOLK.Base.GlueSetMoveTarget(V, T, 'b', 'text', 5, true)",
       {"SetMoveTarget(3, 4, 7, 8, \"b\", 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1)"}, "0", {}},
      {"", "ZOLK.Base.GlueAttachBillboard(V, 'pos', 'w', nil, 'red')",
       {"AttachBillboard(3, 4, nil, nil, nil, \"w\", 1, nil, nil, nil, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueAttachBillboard(V, {1, 2}, nil, nil, {114, 1})",
       {"AttachBillboard(3, 4, 1, 2, nil, 1, 1, nil, nil, nil, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueGetObjectsAround(V, 7, 'corner')",
       {"GetObjectsAround(3, 4, nil, nil, nil, nil, nil, nil)"}, "1: table", {}},
      {"", "ZOLK.Base.GlueLoadImageManually(V, 'i', 'F', nil, nil, 'ratios')",
       {"LoadManually(\"i\", $(ZOLK.RESOURCE_BITMAPIMAGE), 3, 4, \"F\", nil, nil, 1, 1, 1, 1, 0, nil)"}, "0", {}},
      {"", "ZOLK.Base.GlueSetProperty(V, 'kind', 'data')", {"SetProperty(3, 4, \"kind\", \"data\", nil)"}, "0", {}},
  });
  // Only the type is compared, because the text of a table contains its address and differs from
  // run to run.
  EXPECT_EQ(eval("type(ZOLK.Base.GlueGetStringID({_baseID = {{}, true}}))"), "string");
}

// Here the glue table exists but lacks a function, so this is an error and not test mode: the line
// names both the operation and the glue function. The results equal those of a failed check, and
// GlueSetTimer gives nil instead of the name it was passed.
TEST_F(BaseOps, AGlueTableWithoutTheFunctionIsLoggedAndCallsNothing) {
  ok("REC:remove('SetInstanceName'); REC:remove('SetProperty'); REC:remove('SetLoopTimer')");
  EXPECT_EQ(results("ZOLK.Base.GlueSetName(V, 'n')"), "0");
  EXPECT_EQ(results("ZOLK.Base.GlueSetProperty(V, 1)"), "0");
  EXPECT_EQ(results("ZOLK.Base.GlueSetTimer(V, 't', 1, 'F')"), "1: nil");
  EXPECT_EQ(results("ZOLK.Base.GlueCallFunctionWithDelay(V, 'F', 1, 1)"), "0");
  EXPECT_EQ(log(), (Lines{"[error] ZOLK.Base.GlueSetName - glue function SetInstanceName is missing.",
                          "[error] ZOLK.Base.SetProperty - glue function SetProperty is missing.",
                          "[error] ZOLK.Base.GlueSetTimer - glue function SetLoopTimer is missing.",
                          "[error] ZOLK.Base.GlueCallFunctionWithDelay - glue function SetLoopTimer is missing."}));
  // The glue function is looked up before a number is taken, so the failed delayed call leaves the
  // counter at 1. A name that is already taken, in contrast, does use up its number.
  EXPECT_EQ(eval("__TEMP_TIMER_INDEX"), "1");
}

// A button view reaches the operations of Base with method syntax and sends its own base ID. The
// comparison below shows that both classes give the very same function, so a change in Base
// reaches Button as well.
TEST_F(BaseOps, OperationsAreFoundThroughEveryFrameworkClassView) {
  ok("B = ZOLK._SetClassToInstance({_baseID = {9, 1}}, nil, ZOLK.Button)");
  ok("B:GlueSetName('ok'); B:GlueRemoveNode()");
  EXPECT_EQ(calls(), (Lines{"SetInstanceName(9, 1, \"ok\")", "RemoveNode(9, 1)"}));
  EXPECT_EQ(eval("ZOLK.Base.GlueSetName == ZOLK.Button.GlueSetName, ZOLK.GetClass('ZOLK.Base')._className"),
            "true, ZOLK.Base");
}

}  // namespace
}  // namespace zolk::test
