-- A database round trip. The sandbox starts as a copy of examples/testing
-- (--root) with this file's fixture folder notes_test/ copied over it, so
-- seed.txt is there, and the database file is made fresh in the sandbox.
local notes = require "notes"   -- from the sandbox root

local db

test("a fresh database holds no notes", function()
  db = notes.open("notes.db")
  expect(db == nil).to_be(false)
  expect(notes.all(db)).to_equal({})
end)

test("notes written come back in order", function()
  expect(notes.add(db, "first")).to_be(1)
  expect(notes.add(db, "second")).to_be(2)
  expect(notes.all(db)).to_equal({ "first", "second" })
end)

test("the seed notes of the fixture load", function()
  for line in ZOLKGLUE.ReadTextFile("seed.txt"):gmatch("[^\n]+") do notes.add(db, line) end
  expect(notes.all(db)).to_equal({ "first", "second", "buy milk", "call Ana" })
end)

test("a query the database refuses answers false and its message", function()
  local id = sim.find("notes")
  local ok, message = ZOLKGLUE.SelectQuery(id[1], id[2], "SELECT text FROM nowhere")
  expect(ok).to_be(false)
  expect(message).to_contain("no such table")
end)
