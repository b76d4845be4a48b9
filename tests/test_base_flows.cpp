// Whole requests through the recording glue answering like the engine: a
// button that reacts to a click, and a delayed call that fires once.
#include "base_fixture.h"

namespace zolk::test {
namespace {

using Lines = std::vector<std::string>;

class Flows : public BaseOps {
 protected:
  void SetUp() override {
    BaseOps::SetUp();
    if (HasFatalFailure()) return;
    engine();
    // The content: a panel whose class answers clicks and timer calls.
    ok(R"(
      CLICKS, RUNS = {}, {}
      REC:script("panel.lua", [[
        local C = ZOLK.OpenClassDefinition("Panel", "ZOLK.Logic")
        function C:OnClick(sender, data)
          local x, y, flags = ZOLK.GetMouseDataFromMessageData(data)
          CLICKS[#CLICKS + 1] = { sender = sender, x = x, y = y, flags = flags }
          sender:GlueSetName("clicked at " .. x .. "," .. y)
          return ZOLK.RESULT_OK
        end
        function C:Blink(times) RUNS[#RUNS + 1] = times end
        ZOLK.CloseClassDefinition("Panel")
        return "Panel"
      ]])
      PANEL = ZOLK.CreateObject("panel.lua", "panel")
    )");
    calls();
    entries();
    log();
  }
};

TEST_F(Flows, AButtonReactsToAClick) {
  ok(R"(
    SET = { "CGraphicObject", "CButton", CGraphicObject = { "CGraphicObject-v001" }, CButton = { "CButton-v001" } }
    BUTTON = ZOLK.CreateGraphic(ZOLK.FOID_BUTTON, SET)
    BUTTON:GlueSetMessageHandler(ZOLK.MSG_LBUTTON_UP, PANEL, "OnClick")
    B1, B2 = BUTTON._baseID[1], BUTTON._baseID[2]
    P1, P2 = PANEL._baseID[1], PANEL._baseID[2]
  )");
  EXPECT_EQ(eval("BUTTON._frameworkClass == ZOLK.Button, PANEL._frameworkClass == ZOLK.Logic"), "true, true");
  Lines sent = calls();
  ASSERT_EQ(sent.size(), 2u);
  // The set goes to the engine as it was built.
  std::string created = expand("CreateGraphicObject(\"\", \"\", 0, 0, $(ZOLK.FOID_BUTTON), {\"CGraphicObject\", \"CButton\"");
  EXPECT_EQ(sent[0].substr(0, created.size()), created);
  EXPECT_EQ(sent[1], expand("RegisterMessage2($(B1), $(B2), $(ZOLK.MSG_LBUTTON_UP), $(P1), $(P2), \"OnClick\", nil)"));

  // The user clicks at 7, 5: the engine calls the handler entry, which finds
  // the sender's view through the engine's FOID.
  EXPECT_EQ(eval("ZOLK.CallHandler('OnClick', P1, P2, B1, B2, '0 327687 1') == ZOLK.RESULT_OK"), "true");
  EXPECT_EQ(eval("#CLICKS, CLICKS[1].x, CLICKS[1].y, CLICKS[1].flags"), "1, 7, 5, 1");
  EXPECT_EQ(eval("ZOLK.Base.GlueIsSame(CLICKS[1].sender, BUTTON), CLICKS[1].sender._frameworkClass == ZOLK.Button"),
            "true, true");
  EXPECT_EQ(calls(), expand(Lines{"GetGraphicFOID($(B1), $(B2))",
                                  "SetInstanceName($(B1), $(B2), \"clicked at 7,5\")"}));
  EXPECT_EQ(log(), Lines{});

  // Unregistering routes nothing further.
  ok("BUTTON:GlueResetMessageHandler(ZOLK.MSG_LBUTTON_UP, PANEL)");
  EXPECT_EQ(calls(), expand(Lines{"UnregisterMessage($(B1), $(B2), $(ZOLK.MSG_LBUTTON_UP), $(P1), $(P2))"}));
}

TEST_F(Flows, ADelayedCallFiresOnceAndNeverAgain) {
  ok("NAME = PANEL:GlueCallMethodWithDelay('Blink', 250, 3)");
  // The engine's loop timer: it calls the handler every period until the
  // handler answers RESULT_NOT_FOUND.
  ok(R"(
    local t = REC.calls[#REC.calls]
    assert(t.name == "SetLoopTimer")
    TICKS = 0
    repeat
      TICKS = TICKS + 1
      local code = ZOLK.CallHandler(t[5], t[1], t[2], 0, 0, "")
    until code == ZOLK.RESULT_NOT_FOUND or TICKS == 10
    TIMER = t
  )");
  EXPECT_EQ(eval("TICKS, #RUNS, RUNS[1], TIMER[3] == NAME, TIMER[4], TIMER[5] == NAME"), "1, 1, 3, true, 250, true");
  EXPECT_EQ(eval("PANEL[NAME]"), "nil");
  EXPECT_EQ(log(), Lines{});
  // Were the engine to fire the name again, nothing would run.
  EXPECT_EQ(eval("ZOLK.CallHandler(TIMER[5], TIMER[1], TIMER[2], 0, 0, '') == ZOLK.RESULT_NOT_FOUND, #RUNS"),
            "true, 1");
  EXPECT_EQ(log().back(), "[log] ZOLK.CallHandler - can not find the function.");
}

}  // namespace
}  // namespace zolk::test
