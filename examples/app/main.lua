-- The shipped example application, run on the stand-in engine:
--   zolk run --engine sim examples/app/main.lua
-- (./scripts/main.sh runs it from a fresh copy and prints the log and a
-- summary of the trace). It is a plain chunk: it defines no class of its own.
MODE_DEBUG = true   -- write the framework's log

ZOLK.DebugPrint("main - the application starts at " .. os.date("!%Y-%m-%d %H:%M:%S") .. " (virtual time)")

-- A logic object with a script class and init data. The class file is
-- loaded, its instance registered and constructed before CreateObject returns.
local counter = ZOLK.CreateObject("counter.lua", "counter", { start = 3, label = "clicks" }, function(instance)
  ZOLK.DebugPrint("main - the counter is ready with " .. instance.count .. " " .. instance.label)
end)

-- A scripted user: two clicks on the counter's button, through the stand-in's
-- own module (a real engine gets them from the mouse).
local sim = require "zolk.sim"
local button = sim.find("counterButton")
sim.click(button, 1000)
sim.click(button, 2500)

-- The counter saves its state when asked, then goes away.
counter:GlueCallMethodWithDelay("SaveAndReport", 4000)
counter:GlueSendMessage(ZOLK.MSG_DELETE, "", 6000)
