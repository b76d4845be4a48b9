-- The panel: a logic object with two graphic objects, a Save button and a
-- status line. A click on Save shows "Saved" and, half a second later (one
-- delayed call), "Ready" again.
local Panel = ZOLK.OpenClassDefinition("panel", "ZOLK.Logic")

-- The text of a GUI object: the framework's operation where this build has
-- it, else the engine's glue function.
local function set_text(gui, text)
  if gui.GlueSetText then return gui:GlueSetText(text) end
  ZOLKGLUE.SetGUIText(gui._baseID[1], gui._baseID[2], text)
end

local function make_gui(foid, name, x, y)
  local props = {}
  ZOLK.MakeOnePropOfGraphicObject(props, ZOLK.FOID_BOUNDING_INTERFACE, ZOLK.FOID_RENDER_2D)
  ZOLK.MakeOnePropOfBoundingRect(props, 0, 0, 100, 30)
  ZOLK.MakeOnePropOfPosition(props, x, y, 0, 0, 0, 0, 1, 1, 1)
  local gui = ZOLK.CreateGraphic(foid, props)
  gui:GlueSetName(name)
  return gui
end

function Panel:_Constructor(init)
  self.title = init.title
  self.saves = 0
  self.status = make_gui(ZOLK.FOID_BUTTON, "status", 10, 50)
  self.save = make_gui(ZOLK.FOID_BUTTON, "saveButton", 10, 10)
  self.save:GlueSetMessageHandler(ZOLK.MSG_LBUTTON_DOWN, self, "OnSave", true)
  set_text(self.status, "Ready")
end

function Panel:OnSave(sender, data)
  self.saves = self.saves + 1
  set_text(self.status, "Saved")
  self:GlueCallMethodWithDelay("ResetStatus", 500)
  ZOLK.DebugPrint(self.title .. " - saved " .. self.saves .. " time(s)")
  return ZOLK.RESULT_OK
end

function Panel:ResetStatus()
  set_text(self.status, "Ready")
end

ZOLK.CloseClassDefinition("panel")
