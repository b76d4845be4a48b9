-- Notes kept in a SQLite database: a plain Lua module (require "notes").
local notes = {}

local function glue_connection(name, path)
  local id1, id2 = ZOLKGLUE.CreateDBConnector(name, path, "notes", "notes-password")
  if not id1 then return nil end
  return {
    GlueCreateQuery = function(_, query) return ZOLKGLUE.CreateQuery(id1, id2, query) end,
    GlueInsertQuery = function(_, query, ...) return ZOLKGLUE.DMLQuery(id1, id2, query, ...) end,
    GlueSelectQuery = function(_, query, ...) return ZOLKGLUE.SelectQuery(id1, id2, query, ...) end,
  }
end

-- Opens (and makes, the first time) the notes database at path.
function notes.open(path)
  local db
  if ZOLK.CreateDBConnector then
    db = ZOLK.CreateDBConnector("notes", path, "notes", "notes-password")
  else
    db = glue_connection("notes", path)
  end
  if db then db:GlueCreateQuery("CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, text TEXT)") end
  return db
end

function notes.add(db, text)
  local ok, changes, id = db:GlueInsertQuery("INSERT INTO notes (text) VALUES (?)", text)
  return ok and id or nil
end

-- The texts of every note, oldest first.
function notes.all(db)
  local result = { db:GlueSelectQuery("SELECT text FROM notes ORDER BY id") }
  local texts = {}
  if result[1] then
    for i = 3, #result do texts[#texts + 1] = result[i] end
  end
  return texts
end

return notes
