-- A logic object that counts clicks on its button.
local Counter = ZOLK.OpenClassDefinition("Counter", "ZOLK.Logic")

function Counter:_Constructor(init)
  self.count = init and init.start or 0
end

Counter.handlers = {}
function Counter.handlers.OnClick(self, sender, data)
  self.count = self.count + 1
  return ZOLK.RESULT_OK or 1
end

ZOLK.CloseClassDefinition("Counter")
return "Counter"
