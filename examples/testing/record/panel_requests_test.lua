-- The panel against the recording glue instead of the stand-in:
--   zolk test --engine record --root examples/testing examples/testing/record
-- Every glue call the framework makes is recorded in `rec` (zolk.recorder),
-- which answers like an engine for object creation and script loading.

test("creating the panel loads its script into a new logic object", function()
  ZOLK.CreateObject("panel.lua", "panel", { title = "Notes" })
  local calls = rec:lines()
  expect(calls[1]).to_be('CreateLogicObject("panel", "", 0)')
  expect(calls[2]).to_be('SetProperty(2, 1, 65571, {"CScriptLoader", CScriptLoader = {"1", "panel.lua"}}, true)')
  expect(rec:lines("entries")).to_equal({
    'PushPath("panel.lua", "panel")', 'NewInstance("panel", 2, 1)', "CallConstructor(2, 1)", "PopPath()",
  })
end)

test("the constructor names its graphics and listens to the Save button", function()
  expect(rec:lines()).to_contain('SetInstanceName(3, 1, "status")')
  expect(rec:lines()).to_contain('SetInstanceName(4, 1, "saveButton")')
  local registered = rec:find("RegisterMessage2")
  expect(#registered).to_be(1)
  expect({ table.unpack(registered[1], 1, registered[1].n) })
      .to_equal({ 4, 1, ZOLK.MSG_LBUTTON_DOWN, 2, 1, "OnSave", true })
  expect(rec:lines()).to_contain('SetGUIText(3, 1, "Ready")')
end)

test("the panel's graphics are buttons at their places", function()
  local created = rec:find("CreateGraphicObject")
  expect(#created).to_be(2)
  expect(created[1][5]).to_be(ZOLK.FOID_BUTTON)
  expect(created[1][6].CPositionObject[2]).to_be(10)
  expect(created[1][6].CPositionObject[3]).to_be(50)
  expect(created[2][6].CPositionObject[3]).to_be(10)
end)

test("the stand-in's driver is not there under the recording glue", function()
  expect(function() sim.advance(10) end).to_fail("needs the stand-in engine")
end)
