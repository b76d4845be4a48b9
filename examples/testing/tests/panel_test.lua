-- A GUI that reacts to a click, and a delayed call that fires once.
sim.load("main.lua")

local function status()
  return sim.object("status").text
end

test("the panel starts Ready", function()
  expect(status()).to_be("Ready")
  expect(sim.object("saveButton").enabled).to_be(true)
end)

test("a click on Save shows Saved", function()
  sim.click("saveButton")
  sim.advance(0)
  expect(status()).to_be("Saved")
  expect(test.log()).to_equal({ "[log] Notes - saved 1 time(s)" })
end)

test("the status is Ready again 500 ms later, and only once", function()
  local armed = sim.trace{glue = "SetLoopTimer"}
  expect(#armed).to_be(1)
  local timer = armed[1].args[3]   -- the delayed call's timer name
  sim.advance(499)
  expect(status()).to_be("Saved")
  sim.advance(1)
  expect(status()).to_be("Ready")
  sim.advance("10s")
  expect(#sim.trace{method = timer}).to_be(1)
end)

test("a second click arms a second delayed call", function()
  sim.trace_clear()
  sim.click("saveButton", 100)   -- 100 ms from now
  sim.advance(100)
  expect(status()).to_be("Saved")
  sim.advance(500)
  expect(status()).to_be("Ready")
  expect(#sim.trace{glue = "SetLoopTimer"}).to_be(1)
end)
