// Objects, the scene tree, GUI state and deletion on the stand-in, checked
// through the glue a content script calls and the engine's own view of the
// resulting state.
#include "sim_fixture.h"

namespace zolk::test {
namespace {

// Every test here starts with plain_entries() already run, because most of them read calls(), the
// recorded lines such as "CallHandler Down 1 1 2 1 ...". Reading calls() also empties it, so a
// later check in the same test sees just what happened since the last read.
class SimObjects : public Sim {
 protected:
  void SetUp() override {
    Sim::SetUp();
    plain_entries();
  }
  // Looks up {id1, 1}, the first holder of a slot. That is enough here because no test in this
  // class turns slot reuse on. Deleted objects are still found, which is how the tests can read
  // alive == false. An unknown ID fails the test through EXPECT_NE, and the empty static object
  // then lets the caller carry on instead of following a null pointer.
  const sim::Object& object(std::int64_t id1) {
    const sim::Object* o = engine().object({id1, 1});
    EXPECT_NE(o, nullptr);
    static sim::Object none;
    return o ? *o : none;
  }
};

TEST_F(SimObjects, IssuesSequentialIDsAndFindsTheLatestLiveHolderOfAName) {
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('hero', '', 0)"), "1, 1");
  // Graphic and logic objects draw on one counter, so this nameless graphic takes 2 and the second
  // 'hero' becomes 3.
  EXPECT_EQ(eval("ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65565, {})"), "2, 1");
  EXPECT_EQ(eval("ZOLKGLUE.CreateLogicObject('hero', '', 2)"), "3, 1");
  EXPECT_EQ(eval("ZOLKGLUE.FindObject('hero')"), "3, 1");
  EXPECT_EQ(object(3).logic_type, 2);
  // MSG_DELETE is only queued by this call; object 3 goes when advance(0) delivers what is due
  // now. Without that step FindObject would still answer 3. The "or 2" supplies the number when
  // the framework defines no such constant.
  ok("ZOLKGLUE.SendMessage(0, 0, 3, 1, ZOLK.MSG_DELETE or 2, '')");
  engine().advance(0);
  EXPECT_EQ(eval("ZOLKGLUE.FindObject('hero')"), "1, 1");
  ok("ZOLKGLUE.SetInstanceName(1, 1, 'villain')");
  // select('#', ...) counts the returned values, so "0" means nothing at all came back, which a
  // printed nil could not show. The rename must also take effect in the name lookup, not just in
  // GetInstanceName.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.FindObject('hero')), ZOLKGLUE.GetInstanceName(1, 1)"), "0, villain");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.FindObject(nil)), select('#', ZOLKGLUE.FindObject(''))"), "0, 0");
}

TEST_F(SimObjects, AnswersGraphicFOIDsOnlyForLiveGraphicObjects) {
  ok("ZOLKGLUE.CreateLogicObject('l', '', 0) ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65567, {})");
  EXPECT_EQ(eval("ZOLKGLUE.GetGraphicFOID(2, 1)"), "65567");
  // The refusals differ in cause: object 1 is a logic object, {2, 2} is a used slot with the wrong
  // second number, {0, 0} names no object, and a class given as text creates nothing.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetGraphicFOID(1, 1))"), "0");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetGraphicFOID(2, 2))"), "0");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetGraphicFOID(0, 0))"), "0");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 'x', {}))"), "0");
}

// A property set lists its component names in the array part and holds each record under that
// name. In the position record the tag comes first, then three numbers each for position, rotation
// and scale, so rotation[2] is the seventh entry, 90.
TEST_F(SimObjects, StoresRecordsAndReadsTransformFlagsTextAndHitArea) {
  ok(R"(
    local set = { "CGraphicObject", "CPositionObject", "CNodeObject", "CRender2D", "CBoundingInterface",
      CGraphicObject = { "1", 65538, 65545 },
      CPositionObject = { "CPositionObject-2", 10, 20, 0, 0, 0, 90, 2, 2, 1, false, false, false },
      CNodeObject = { "1", 33 },
      CRender2D = { "CRender2D-4", {114, 255, 0, 0, 0}, true, true, "Play", {114, 255, 10, 20, 30} },
      CBoundingInterface = { "1", 0, 0, 100, 40 } }
    ZOLKGLUE.CreateGraphicObject("", "", 0, 0, 65565, set)
  )");
  const sim::Object& o = object(1);
  EXPECT_EQ(o.records.size(), 5u);
  EXPECT_EQ(o.transform.position[0], 10);
  EXPECT_EQ(o.transform.rotation[2], 90);
  EXPECT_EQ(o.transform.scale[1], 2);
  EXPECT_EQ(o.flags, 33);
  EXPECT_EQ(o.gui.text, "Play");
  // The text colour comes from the second colour list of CRender2D, {114, 255, 10, 20, 30}, whose
  // fourth entry is 20. The first list has 0 there, so mixing up the two would show.
  EXPECT_EQ(value_text(o.gui.green), "20");
  EXPECT_TRUE(o.hit.set);
  EXPECT_EQ(o.hit.right, 100);
  EXPECT_EQ(eval("ZOLKGLUE.GetGUIText(1, 1)"), "Play");
  ok("ZOLKGLUE.SetProperty(1, 1, 65537, { 'CPositionObject', CPositionObject = { 'CPositionObject-2', 1, 2, 3 } })");
  EXPECT_EQ(object(1).transform.position[2], 3);
  EXPECT_EQ(object(1).transform.scale[0], 2);  // positions left out keep their values
}

TEST_F(SimObjects, StoresMalformedSetsAsFarAsTheyGoAndNotesThem) {
  // Three faults in one set: CNodeObject has a record that is text, CMissing is listed without a
  // record, and the third entry is a number instead of a name. The call still reports ok, and the
  // notes follow the order of the list.
  ok("ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65551, { 'CNodeObject', 'CMissing', 7, CNodeObject = 'x' })");
  std::string line = trace_with("CreateGraphicObject")[0];
  EXPECT_NE(line.find("\"status\":\"ok\",\"note\":\"warn: the record of CNodeObject is no list; warn: no record for "
                      "CMissing; warn: component 3 has no name\""),
            std::string::npos)
      << line;
  // The record that is no list is kept as it came, so a reader of records must not assume that
  // each one is a list.
  EXPECT_EQ(object(1).records.count("CNodeObject"), 1u);
  ok("ZOLKGLUE.SetProperty(1, 1, 65537, 'not a set')");
  EXPECT_NE(engine().trace().back().find("warn: the property set is no table"), std::string::npos);
}

// Creation order gives P1 = 1, C1 = 2, G1 = 3 and H1 = 4; the globals take just the first of the
// two returned numbers. The last AddLogicChild would put P1 under its own child C1 and must leave
// the tree as it was.
TEST_F(SimObjects, KeepsTheSceneTreeInInsertionOrderAndRefusesCycles) {
  ok(R"(
    P1 = ZOLKGLUE.CreateLogicObject('p', '', 0)
    C1 = ZOLKGLUE.CreateLogicObject('c', '', 0)
    G1 = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65555, {})
    H1 = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65555, {})
    ZOLKGLUE.AddLogicChild(P1, 1, C1, 1)
    ZOLKGLUE.SetGraphicObject(P1, 1, G1, 1)
    ZOLKGLUE.AddGraphicChild(G1, 1, H1, 1)
    ZOLKGLUE.AddLogicChild(C1, 1, P1, 1)
  )");
  EXPECT_EQ(eval("ZOLKGLUE.GetLogicParent(C1, 1)"), "1, 1");
  // P1 still has no parent, so the refused call changed neither end of the link.
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetLogicParent(P1, 1))"), "0");
  EXPECT_NE(trace_with("AddLogicChild").back().find("the child holds the parent"), std::string::npos);
  // SetGraphicObject writes both directions: the logic object's graphic and the graphic's owner.
  EXPECT_EQ(object(1).graphic, (sim::BaseID{3, 1}));
  EXPECT_EQ(object(3).owner, (sim::BaseID{1, 1}));
  EXPECT_EQ(object(3).graphic_children, (std::vector<sim::BaseID>{{4, 1}}));
  // RemoveNode detaches H1 from G1 but does not delete it.
  ok("ZOLKGLUE.RemoveNode(H1, 1)");
  EXPECT_TRUE(object(3).graphic_children.empty());
  EXPECT_TRUE(object(4).alive);
  // The mask can carry several bits: 1 + 32 sets 33, and clearing 1 leaves 32.
  ok("ZOLKGLUE.SetNodeFlag(G1, 1, 1 + 32, true) ZOLKGLUE.SetNodeFlag(G1, 1, 1, false)");
  EXPECT_EQ(object(3).flags, 32);
  EXPECT_EQ(eval("select('#', ZOLKGLUE.AddLogicChild(P1, 1, G1, 1))"), "0");  // a graphic is no logic child
}

TEST_F(SimObjects, FindsObjectsAroundByTheirWorldPositionInIDOrder) {
  ok(R"(
    local function at(x, y, z)
      return ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65551,
        { 'CPositionObject', CPositionObject = { 'CPositionObject-2', x, y, z } })
    end
    A = at(0, 0, 0) B = at(5, 5, 0) C = at(50, 0, 0) D = at(1, 1, 1)
    ZOLKGLUE.AddGraphicChild(C, 1, D, 1)   -- D sits at 51, 1, 1
  )");
  // B at 5, 5, 0 is inside. D's own numbers 1, 1, 1 would be too, but its parent C moves it to 51,
  // 1, 1, so it stays out. A, the object asked about, is not in its own answer.
  EXPECT_EQ(eval("ZOLKGLUE.GetObjectsAround(A, 1, -10, -10, -10, 10, 10, 10)"), "2 1");
  EXPECT_EQ(eval("ZOLKGLUE.GetObjectsAround(A, 1, 0, 0, 0, 100, 100, 100)"), "2 1 3 1 4 1");
  // A box of no size placed exactly on D still finds it, so both bounds are inclusive.
  EXPECT_EQ(eval("ZOLKGLUE.GetObjectsAround(A, 1, 51, 1, 1, 51, 1, 1)"), "4 1");
  EXPECT_EQ(eval("ZOLKGLUE.GetObjectsAround(A, 1, 900, 0, 0, 901, 1, 1)"), "");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetObjectsAround(A, 1, 0, 0))"), "0");
}

// The IDs are P = 1, C = 2, G = 3, I = 4, K = 5 and O = 6. Putting the first four into INSTANCEMAP
// is what makes the engine call destructors for them. The observer's handler on P's deletion runs
// before any destructor; then come C, the list item I, its list G, and last P, so an object goes
// after what it holds.
TEST_F(SimObjects, DeletionRunsOwnHandlersThenDestructorsInPostOrder) {
  ok(R"(
    P = ZOLKGLUE.CreateLogicObject('p', '', 0)
    C = ZOLKGLUE.CreateLogicObject('c', '', 0)
    G = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65562, {})
    I = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65565, {})
    K = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65565, {})
    O = ZOLKGLUE.CreateLogicObject('observer', '', 0)
    ZOLKGLUE.AddLogicChild(P, 1, C, 1)
    ZOLKGLUE.SetGraphicObject(P, 1, G, 1)
    ZOLKGLUE.AppendListItem(G, 1, I, 1, true)
    ZOLKGLUE.AppendListItem(G, 1, K, 1, false)
    for _, id in ipairs({P, C, G, I}) do ZOLK_DYNAMIC_DATA.INSTANCEMAP[id] = { _baseID = { id, 1 } } end
    ZOLKGLUE.RegisterMessage2(P, 1, ZOLK.MSG_DELETE or 2, O, 1, 'OnParentDeleted', true)
    ZOLKGLUE.RegisterMessage2(O, 1, 5, C, 1, 'Gone', false)
    ZOLKGLUE.SetLoopTimer(C, 1, 't', 10, 'Tick')
    ZOLKGLUE.SendMessage(0, 0, P, 1, ZOLK.MSG_DELETE or 2, '')
  )");
  engine().advance(0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler OnParentDeleted 6 1 1 1 ", "CallDestructor 2 1",
                                               "CallDestructor 4 1", "CallDestructor 3 1", "CallDestructor 1 1"}));
  // Streaming the ID into the check names the object that failed, since all four share one line.
  for (std::int64_t id : {1, 2, 3, 4}) EXPECT_FALSE(object(id).alive) << id;
  EXPECT_TRUE(object(5).alive);  // not marked for deletion with the list
  EXPECT_TRUE(object(6).alive);
  // C had a 10 ms loop timer; it must go with its object or it would fire for a dead receiver.
  EXPECT_TRUE(engine().timers_.empty());
  ok("ZOLKGLUE.SendMessage(0, 0, O, 1, 5, '')");
  // Going on by 100 ms also passes the moment the 10 ms timer would have fired, so a leftover
  // timer would show up here as well as a leftover registration.
  engine().advance(100);
  EXPECT_TRUE(calls().empty());  // the dead receiver's registration went with it
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetGUIText(G, 1))"), "0");
  EXPECT_NE(engine().trace().back().find("\"status\":\"dead\""), std::string::npos);
  // Four deletions are traced: P, C, G and I. K and O are not among them.
  EXPECT_EQ(trace_with("\"event\":\"deleted\"").size(), 4u);
}

// L is 1 and the items A, B, C are 2, 3, 4. Append gives A; inserting B at 99 is held to the end,
// giving A, B; inserting C at -4 is held to the front, giving C, A, B. Positions count from 0, so
// selecting 2 picks B, and the handler receives its base ID and position, "3 1 2".
TEST_F(SimObjects, KeepsGUIStateAndListsAndPostsSelections) {
  ok(R"(
    L = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65562, {})
    A = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65565, {})
    B = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65565, {})
    C = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65565, {})
    ZOLKGLUE.SetGUIText(L, 1, 'List', 1, 2, 3)
    ZOLKGLUE.AppendListItem(L, 1, A, 1, false)
    ZOLKGLUE.InsertListItem(L, 1, B, 1, 99, false)
    ZOLKGLUE.InsertListItem(L, 1, C, 1, -4, true)
    ZOLKGLUE.RegisterMessage2(L, 1, ZOLK.MSG_LISTBOX_ITEM_SELECTED or 0x410, L, 1, 'OnSelect', true)
    ZOLKGLUE.SelectListItem(L, 1, 2, true, true)
  )");
  EXPECT_EQ(eval("ZOLKGLUE.GetGUIText(L, 1)"), "List");
  EXPECT_EQ(eval("ZOLKGLUE.GetTotalListItem(L, 1)"), "3");
  EXPECT_EQ(eval("ZOLKGLUE.GetListItemID(L, 1, 0)"), "4, 1");
  // An object that is not in the list answers -1, while a position past the end, as in the next
  // check, answers no value at all.
  EXPECT_EQ(eval("ZOLKGLUE.GetListItemIndex(L, 1, B, 1), ZOLKGLUE.GetListItemIndex(L, 1, 99, 1)"), "2, -1");
  EXPECT_EQ(eval("select('#', ZOLKGLUE.GetListItemID(L, 1, 3))"), "0");
  engine().advance(0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler OnSelect 1 1 1 1 3 1 2"}));
  // C was inserted with its last argument true, which marks it for deletion with the list. The
  // deletion is a queued message, so it needs advance(0) before alive turns false.
  ok("ZOLKGLUE.RemoveListItem(L, 1, C, 1)");
  engine().advance(0);
  EXPECT_FALSE(object(4).alive);  // removing a flagged item deletes it
  ok("ZOLKGLUE.RemoveAllListItems(L, 1)");
  EXPECT_EQ(eval("ZOLKGLUE.GetTotalListItem(L, 1)"), "0");
  EXPECT_TRUE(object(2).alive);
}

// Three calls give four messages: focusing B first takes the focus from A, so "Unfocused 1" comes
// before "Focused 2". Clearing B then posts its own loss of focus.
TEST_F(SimObjects, FocusChangesPostUnfocusedThenFocused) {
  ok(R"(
    A = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65567, {})
    B = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65567, {})
    for _, id in ipairs({A, B}) do
      ZOLKGLUE.RegisterMessage2(id, 1, ZOLK.MSG_FOCUSED or 7, id, 1, 'Focused', true)
      ZOLKGLUE.RegisterMessage2(id, 1, ZOLK.MSG_UNFOCUSED or 8, id, 1, 'Unfocused', true)
    end
    ZOLKGLUE.SetFocus(A, 1, true)
    ZOLKGLUE.SetFocus(B, 1, true)
    ZOLKGLUE.SetFocus(B, 1, false)
  )");
  engine().advance(0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler Focused 1 1 1 1 ", "CallHandler Unfocused 1 1 1 1 ",
                                               "CallHandler Focused 2 1 2 1 ", "CallHandler Unfocused 2 1 2 1 "}));
}

TEST_F(SimObjects, ClicksCarryThePositionAndStopAtDisabledObjectsAndTheModal) {
  ok(R"(
    W = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65555, {})
    B = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65565,
      { 'CPositionObject', 'CBoundingInterface', CPositionObject = { 'CPositionObject-2', 100, 40, 0 },
        CBoundingInterface = { '1', 0, 0, 20, 10 } })
    M = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65555, {})
    ZOLKGLUE.RegisterMessage2(B, 1, ZOLK.MSG_LBUTTON_DOWN or 0x201, W, 1, 'Down', true)
    ZOLKGLUE.RegisterMessage2(B, 1, ZOLK.MSG_LBUTTON_UP or 0x202, W, 1, 'Up', true)
  )");
  // One click posts a button-down and a button-up. B sits at 100, 40 with a hit area of 20 by 10,
  // so the centre is 110, 45 and the packed value is 45 * 65536 + 110 = 2949230.
  engine().click({2, 1});
  engine().advance(0);
  // Centre (110, 45): y * 65536 + x, then VK_LBUTTON.
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler Down 1 1 2 1 0 2949230 1", "CallHandler Up 1 1 2 1 0 2949230 1"}));
  EXPECT_EQ(eval("ZOLKGLUE.GetCurrPoint()"), "110, 45");
  ok("ZOLKGLUE.DoModal(M, 1)");
  engine().click({2, 1});
  engine().advance(0);
  EXPECT_TRUE(calls().empty());
  // The down and the up are each turned away and traced, hence two lines for one click.
  EXPECT_EQ(trace_with("outside the modal object").size(), 2u);
  // The modal state is lifted first, so that the disabled button alone is what stops the next
  // click.
  ok("ZOLKGLUE.DoModal(0, 0) ZOLKGLUE.EnableButton(B, 1, false)");
  engine().click({2, 1});
  engine().advance(0);
  EXPECT_TRUE(calls().empty());
  ok("ZOLKGLUE.EnableButton(B, 1, true) ZOLKGLUE.AddGraphicChild(M, 1, B, 1) ZOLKGLUE.DoModal(M, 1)");
  engine().click({2, 1});
  engine().advance(0);
  EXPECT_EQ(calls().size(), 2u);  // inside the modal object's subtree
}

TEST_F(SimObjects, KeysAndTypedTextReachTheContent) {
  ok(R"(E = ZOLKGLUE.CreateGraphicObject('', '', 0, 0, 65567, {})
        ZOLKGLUE.RegisterMessage2(E, 1, ZOLK.MSG_EDITBOX_SUBMITTED or 0x420, E, 1, 'Submitted', true))");
  // The key state changes at once, without advance(). Key 66 was not pressed and shows that the
  // answer depends on the code.
  engine().key(65, true);
  EXPECT_EQ(eval("ZOLKGLUE.IsKeyDown(65), ZOLKGLUE.IsKeyDown(66)"), "true, false");
  // Typing both sets the object's text and posts the submission with that text as its argument.
  engine().type({1, 1}, "hello");
  engine().advance(0);
  EXPECT_EQ(eval("ZOLKGLUE.GetGUIText(E, 1)"), "hello");
  EXPECT_EQ(calls(), (std::vector<std::string>{"CallHandler Submitted 1 1 1 1 hello"}));
}

}  // namespace
}  // namespace zolk::test
