-- A content test run without an engine: the recording glue stands in for it.
-- Run it with: build/zolk run examples/recorder/counter_test.lua
local here = (arg and arg[0] or ""):match("^(.*[/\\])") or ""

local rec = require("zolk.recorder").new():install():engine()

-- Creating the object loads its script and constructs it, as the engine does.
local counter = ZOLK.CreateObject(here .. "counter.lua", "counter", { start = 10 })
assert(counter, "the counter was not constructed: " .. tostring(rec.errors[1]))
assert(counter.count == 10)

-- The engine delivers a click from some sender by the handler's name.
local id1, id2 = counter._baseID[1], counter._baseID[2]
assert(ZOLK.CallHandler("handlers.OnClick", id1, id2, 0, 0, "") == (ZOLK.RESULT_OK or 1))
assert(counter.count == 11)

-- Every glue call was recorded with all its arguments.
local lines = rec:lines()
assert(lines[1] == 'CreateLogicObject("counter", "", 0)', lines[1])
assert(rec:find("SetProperty")[1][3] == 65571)

-- Deleting goes through the engine, which calls the destructor entry.
ZOLK.SendDelete(counter._baseID)
assert(counter.__ZOLK_DELETED__)
assert(#rec.errors == 0, rec.errors[1])
print("counter_test: ok")
