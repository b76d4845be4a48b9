-- The counter: a logic object of class "counter" with a button attached. A
-- click on the button counts; a delayed call saves the settings as a table
-- and reads them back, and keeps the score in a SQLite database.
local Counter = ZOLK.OpenClassDefinition("counter", "ZOLK.Logic")

-- Operations of later framework parts where this build has them, else the
-- engine's glue function for the same job.
local WriteTextFile = ZOLK.WriteTextFile or ZOLKGLUE.WriteTextFile
local ReadTextFile = ZOLK.ReadTextFile or ZOLKGLUE.ReadTextFile

function Counter:_Constructor(init)
  self.count = init.start
  self.label = init.label

  -- The button: built with the property-set builders, created as a graphic
  -- object and attached to this logic object.
  local props = {}
  ZOLK.MakeOnePropOfGraphicObject(props, ZOLK.FOID_BOUNDING_INTERFACE, ZOLK.FOID_RENDER_2D)
  ZOLK.MakeOnePropOfBoundingRect(props, 0, 0, 120, 40)
  ZOLK.MakeOnePropOfPosition(props, 100, 50, 0, 0, 0, 0, 1, 1, 1)
  -- (Attaching asks the graphic whether it is one: GlueIsGraphicObject.)
  local attachable = ZOLK.Logic.GlueSetGraphic ~= nil and ZOLK.Graphic.GlueIsGraphicObject ~= nil
  local button = ZOLK.CreateGraphic(ZOLK.FOID_BUTTON, props, attachable and self or nil)
  if not attachable then
    ZOLKGLUE.SetGraphicObject(self._baseID[1], self._baseID[2], button._baseID[1], button._baseID[2])
    self._graphic = button
  end
  button:GlueSetName("counterButton")
  button:GlueSetMessageHandler(ZOLK.MSG_LBUTTON_DOWN, self, "OnClick", true)
  self.button = button
  self:Show()
end

function Counter:Show()
  local text = self.label .. ": " .. self.count
  if self.button.GlueSetText then
    self.button:GlueSetText(text)
  else
    ZOLKGLUE.SetGUIText(self.button._baseID[1], self.button._baseID[2], text)
  end
end

-- A class of version 2 receives the sender's instance and the message data.
function Counter:OnClick(sender, data)
  local x, y = ZOLK.GetMouseDataFromMessageData(data)
  self.count = self.count + 1
  ZOLK.DebugPrint(string.format("counter - click at (%d, %d) on %s: %s = %d", x, y, sender:GlueGetName(),
                                self.label, self.count))
  self:Show()
  return ZOLK.RESULT_OK
end

function Counter:SaveAndReport()
  -- Settings saved as a table statement and read back. (One key per table:
  -- the order of keyed entries follows the state's string hashing, which
  -- changes from run to run, and this run's trace is to repeat exactly.)
  local pieces = {}
  local file = { write = function(_, ...) for _, s in ipairs({ ... }) do pieces[#pieces + 1] = s end end }
  ZOLK.SaveTableData({ [self.label] = self.count }, "SETTINGS", file, true)
  WriteTextFile("saves/settings.lua", table.concat(pieces))
  local env = {}
  load(ReadTextFile("saves/settings.lua"), "=settings", "t", env)()
  ZOLK.DebugPrint("counter - settings read back: " .. ZOLK.TableToString(env.SETTINGS))

  -- The score kept in a SQLite database inside the sandbox.
  local db = self:OpenScores()
  db:GlueCreateQuery("CREATE TABLE IF NOT EXISTS scores (player TEXT, clicks INTEGER)")
  db:GlueInsertQuery("INSERT INTO scores VALUES (?, ?)", "player one", self.count)
  local result = { db:GlueSelectQuery("SELECT player, clicks FROM scores") }
  ZOLK.DebugPrint("counter - scores: " .. result[2] .. " columns; " .. result[3] .. " has " .. result[4])
end

-- The database connection: the framework's DBConn view where this build has
-- the database classes, else the same operations over the glue.
function Counter:OpenScores()
  if ZOLK.CreateDBConnector then return ZOLK.CreateDBConnector("scores", "saves/scores.db", "player", "secret") end
  local id1, id2 = ZOLKGLUE.CreateDBConnector("scores", "saves/scores.db", "player", "secret")
  return {
    GlueCreateQuery = function(_, query) return ZOLKGLUE.CreateQuery(id1, id2, query) end,
    GlueInsertQuery = function(_, query, ...) return ZOLKGLUE.DMLQuery(id1, id2, query, ...) end,
    GlueSelectQuery = function(_, query, ...) return ZOLKGLUE.SelectQuery(id1, id2, query, ...) end,
  }
end

function Counter:_Destructor()
  ZOLK.DebugPrint("counter - deleted after " .. self.count .. " " .. self.label)
end

ZOLK.CloseClassDefinition("counter")
