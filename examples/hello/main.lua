-- A first content script: define a class, make an instance view over some
-- data, and log through the framework.
MODE_DEBUG = true
DEBUG_FILE = ""   -- log to standard output

local Greeter = ZOLK.OpenClassDefinition("Greeter", "ZOLK.Logic")
function Greeter:Greet(who)
  ZOLK.DebugPrint("hello, " .. who .. " (framework version " .. ZOLK.VERSION .. ")")
  return ZOLK.RESULT_OK
end
ZOLK.CloseClassDefinition("Greeter")

local view = ZOLK._SetClassToInstance({ _baseID = { 1, 1 } }, ZOLK.GetClass("Greeter"), ZOLK.Logic)
view:Greet(_ZOLK_ARGUMENT_ ~= "" and _ZOLK_ARGUMENT_ or "world")
