-- A small application to show content tests (see docs/testing.md): a panel
-- with a Save button and a status line. Run it on the stand-in with
--   zolk run --engine sim examples/testing/main.lua
-- and its tests with
--   zolk test --root examples/testing examples/testing/tests
MODE_DEBUG = true
ZOLK.CreateObject("panel.lua", "panel", { title = "Notes" })
