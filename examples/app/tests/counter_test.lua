-- The example application on the stand-in. Its scripted user (../main.lua)
-- clicks the counter's button at 1 s and 2.5 s, asks for a save at 4 s and
-- deletes the counter at 6 s; these tests add a click of their own at 0 s.
-- Tests run in order and share one run: each picks up where the last ended.

local function button_text()
  return sim.object("counterButton").text
end

test("loading the application builds the counter and its button", function()
  local app = sim.load("main.lua")
  expect(sim.object(app).kind).to_be("logic")
  local button = sim.object("counterButton")
  expect(button.kind).to_be("graphic")
  expect(button.foid).to_be(ZOLK.FOID_BUTTON)
  expect(button.text).to_be("clicks: 3")
  expect(button.owner).to_equal(sim.find("counter"))
  expect(test.log()).to_contain("[log] main - the counter is ready with 3 clicks")
end)

test("a click on the button counts once", function()
  sim.click("counterButton")
  sim.advance(0)
  expect(button_text()).to_be("clicks: 4")
  expect(#sim.trace{method = "OnClick"}).to_be(1)
  expect(test.log()).to_equal({ "[log] counter - click at (160, 70) on counterButton: clicks = 4" })
end)

test("the scripted clicks arrive on time", function()
  sim.advance(999)
  expect(button_text()).to_be("clicks: 4")
  sim.advance(1)
  expect(button_text()).to_be("clicks: 5")
  sim.run_until("2.5s")
  expect(sim.now()).to_be(2500)
  expect(button_text()).to_be("clicks: 6")
end)

test("the delayed save runs once, at 4 s", function()
  sim.trace_clear()
  local armed = sim.object("counter").timers
  expect(#armed).to_be(1)
  sim.run_until(3999)
  expect(#sim.trace{method = armed[1]}).to_be(0)
  sim.advance(1)
  local calls = sim.trace{method = armed[1]}
  expect(#calls).to_be(1)
  expect(calls[1].t).to_be(4000)
  expect(calls[1].ret).to_equal({ ZOLK.RESULT_NOT_FOUND })  -- which ends the engine's timer
  expect(sim.object("counter").timers).to_equal({})
  expect(test.log()).to_equal({
    "[log] counter - settings read back: {clicks=6}",
    "[log] counter - scores: 2 columns; player one has 6",
  })
end)

test("the score round-trips through the database in the sandbox", function()
  local id1, id2 = ZOLKGLUE.CreateDBConnector("check", "saves/scores.db", "tester", "secret")
  expect(id1).to_be(sim.find("check")[1])
  expect({ ZOLKGLUE.SelectQuery(id1, id2, "SELECT player, clicks FROM scores") })
      .to_equal({ true, 2, "player one", 6 })
  local inserts = sim.trace{glue = "DMLQuery"}
  expect(#inserts).to_be(1)
  local scores = sim.find("scores")
  expect(inserts[1].args).to_equal({ scores[1], scores[2], "INSERT INTO scores VALUES (?, ?)", "player one", 6 })
  -- the password never reaches the trace
  for _, call in ipairs(sim.trace{glue = "CreateDBConnector"}) do
    expect(call.args[4]).to_be("***")
  end
end)

test("the settings file holds the saved table", function()
  local text = ZOLKGLUE.ReadTextFile("saves/settings.lua")
  expect(text).to_contain("SETTINGS")
  expect(text).to_contain("clicks")
end)

test("deleting the counter runs its destructor and takes the button along", function()
  local counter, button = sim.find("counter"), sim.find("counterButton")
  sim.run_until(6000)
  expect(test.log()).to_equal({ "[log] counter - deleted after 6 clicks" })
  expect(sim.object(counter).alive).to_be(false)
  expect(sim.object(button).alive).to_be(false)
  expect(sim.find("counterButton")).to_be_nil()
  expect(function() sim.click(button) end).to_fail("no live object")
end)
