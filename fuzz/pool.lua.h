// The value pool, as the Lua chunk that builds it in a started state.
// Arguments: the hostile mark, the hostile error table, the namespace members
// of the framework classes, the names of the property-set builders found.
// Result: a list of {label = text, value = any, kind = "benign" | "hostile" |
// "instance" | "view", class = member}: instance views and the other views the
// framework made are benign values too.
#pragma once

namespace zolk::hostile {

// The chunk runs in a started state and returns a list whose entries are made by add. Plain Lua
// values come first, then values that raise, then tables the framework itself built, because the
// last group needs the loaded namespace and reuses the raising functions. An entry is a table even
// when its value is nil, so add("nil", nil) leaves no hole and the list length stays reliable. The
// fuzz target picks an entry as one input byte modulo the pool size, so inserting, removing or
// reordering entries changes what a saved input means, and there only the first 256 entries can be
// reached.
inline constexpr const char kPoolChunk[] = R"LUA(
local MARK, ERR, classes, builders = ...
local pool = {}
local function add(label, value, kind, class)
  pool[#pool + 1] = { label = label, value = value, kind = kind or "benign", class = class }
end
local function raise() error(MARK .. " raised by a caller's value", 0) end
local function raise_table() error(ERR, 0) end

-- Scalars.
add("nil", nil)
add("false", false)
add("true", true)
add("0", 0)
add("-0.0", -0.0)
add("-1", -1)
add("0.5", 0.5)
add("1", 1)
add("2", 2)
add("3", 3)
add("255", 255)
add("2^31", 2^31)
add("1<<31", 1 << 31)
add("2^53", 2^53)
add("-2^63", -2^63)
add("mininteger", math.mininteger)
add("maxinteger", math.maxinteger)
add("1e15", 1e15)
add("1e-5", 1e-5)
add("NaN", 0/0)
add("inf", math.huge)
add("-inf", -math.huge)

-- Texts.
add('""', "")
add('"0"', "0")
add('"42"', "42")
add('"-1.5"', "-1.5")
add('"0x10"', "0x10")
add('" 7 "', " 7 ")
add('"1e308"', "1e308")
add('"nan"', "nan")
add('"a\\0b"', "a\0b")
add('"\\0"', "\0")
add('"line\\nfeed\\r\\n"', "line\nfeed\r\n")
add('quotes', "\"double\" 'single' \\back")
add('"%"', "%")
add('"%s%d%n%v%%%"', "%s%d%n%v%%%")
add('"["', "[")
add('"[[x]]"', "[[x]]")
add('"]=]"', "]=]")
add('"a.b.c"', "a.b.c")
add('"..."', "...")
add('" x  y "', " x  y ")
add('"C:/data/tex/wood.png"', "C:/data/tex/wood.png")
add('"D:\\\\models\\\\a.x"', "D:\\models\\a.x")
add('"ZOLK.Base"', "ZOLK.Base")
add('"ZOLK.Logic"', "ZOLK.Logic")
add('"ZOLK.Button"', "ZOLK.Button")
add('"HostileProbe"', "HostileProbe")
add('"Probe"', "Probe")
add('"GlueSetText"', "GlueSetText")
add('"\\255\\254 bytes"', "\255\254 bytes")
add("text:1MB", string.rep("0123456789abcde ", 65536))

-- Tables.
add("{}", {})
add("{1,2,3}", { 1, 2, 3 })
add("holes", { 1, nil, 3, nil, 5, [10] = 10, n = 3 })
add("vec3", { 1.5, -2, 3 })
add("box6", { 0, 0, 0, 1, 1, 1 })
add("mat16", { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 })
add("colour", { 114, 255, 10, 20, 30 })
add("baseID{1,1}", { 1, 1 })
add("baseID{0,0}", { 0, 0 })
add("nested", { a = { b = { c = "d" } }, "x", { 1, { 2 } } })
add("oddkeys", { [true] = 1, [1.5] = 2, [{}] = 3, [raise] = 4, [-1] = 5, [0] = 6 })
add("looks-like-view", { _originalData = { 1 } })
local seq = {}
for i = 1, 10000 do seq[i] = i end
add("seq:10000", seq)
local deep = {}
local cur = deep
for i = 1, 10000 do
  local n = {}
  cur[1] = n
  cur.depth = i
  cur = n
end
add("nest:10000", deep)
local selfref = { 1, 2 }
selfref[3] = selfref
selfref.me = selfref
add("self-containing", selfref)
local a, b = { "a" }, { "b" }
a.next, b.next = b, a
add("cycle a<->b", a)

-- Hostile values: every error they raise carries the mark.
local every = {}
for _, m in ipairs({ "__index", "__newindex", "__len", "__tostring", "__eq", "__call", "__pairs",
                     "__lt", "__le", "__concat", "__unm", "__add", "__close" }) do
  every[m] = raise
end
add("hostile{all}", setmetatable({ 1, 2, 3, x = 1 }, every), "hostile")
for _, m in ipairs({ "__index", "__newindex", "__len", "__tostring", "__eq", "__call", "__pairs" }) do
  add("hostile{" .. m .. "}", setmetatable({ 1, 2, x = "x" }, { [m] = raise }), "hostile")
end
add("hostile{__tostring->table}", setmetatable({ 1 }, { __tostring = function() return {} end }), "hostile")
add("hostile{__index->self}", setmetatable({}, { __index = function(t) return t end }), "hostile")
add("hostile{__metatable}", setmetatable({}, { __metatable = false, __index = raise, __newindex = raise }), "hostile")
add("hostile{__gc}", setmetatable({}, { __gc = raise }), "hostile")
add("hostile{nested}", { setmetatable({}, every), key = setmetatable({}, every) }, "hostile")
add("fn:raises", raise, "hostile")
add("fn:raises-table", raise_table, "hostile")
add("fn:nothing", function() end)
add("fn:many", function() return 1, "two", {}, nil, false, setmetatable({}, every), 0/0 end, "hostile")
add("coroutine", coroutine.create(function() raise() end))
add("file:/dev/null(w)", io.open("/dev/null", "w"))
add("file:/dev/null(r)", io.open("/dev/null", "r"))

-- Values the framework made.
add("ZOLK", ZOLK, "view")
add("CLASSMAP", ZOLK.CLASSMAP, "view")
add("ZOLK_DYNAMIC_DATA", ZOLK_DYNAMIC_DATA, "view")
local function made(label, kind, class, f, ...)
  if type(f) ~= "function" then return nil end
  local ok, v = pcall(f, ...)
  if ok and type(v) == "table" then add(label, v, kind, class) return v end
end
made("view:read-only", "view", nil, ZOLK.ProtectTable, { 1, 2, k = "v" })
made("view:add-only", "view", nil, ZOLK.ProtectTableAdd, { 1, 2, k = "v" })
made("view:add-only-over-hostile", "view", nil, ZOLK.ProtectTableAdd, setmetatable({}, every))
made("class:ZOLK.Logic", "view", nil, ZOLK.GetClass, "ZOLK.Logic")

local views = {}
for i, member in ipairs(classes) do
  views[member] = made("view:" .. member, "instance", member, ZOLK._SetClassToInstance,
                       { _baseID = { 100 + i, 1 } }, nil, ZOLK[member])
end
local probe
if type(ZOLK.OpenClassDefinition) == "function" then
  local ok, C = pcall(ZOLK.OpenClassDefinition, "HostileProbe", "ZOLK.Logic")
  if ok and type(C) == "table" then
    pcall(function()
      C.Probe = raise
      C.Echo = function(self, ...) return ... end
      C.Nested = { Method = raise }
    end)
    pcall(ZOLK.CloseClassDefinition, "HostileProbe")
  end
  local okg, cls = pcall(ZOLK.GetClass, "HostileProbe")
  if okg then probe = cls end
end
made("view:HostileProbe", "instance", "Logic", ZOLK._SetClassToInstance,
     { _baseID = { 7, 1 }, _class = probe, _graphic = views.Button }, probe, ZOLK.Logic)
made("view:deleted", "instance", "Base", ZOLK._SetClassToInstance,
     { _baseID = { 9, 9 }, __ZOLK_DELETED__ = true }, nil, ZOLK.Base)
made("view:hostile-data", "instance", "Base", ZOLK._SetClassToInstance, setmetatable({}, every), nil, ZOLK.Base)
made("view:baseID{NaN,inf}", "instance", "Base", ZOLK._SetClassToInstance,
     { _baseID = { 0/0, math.huge } }, nil, ZOLK.Base)
made("view:no-baseID", "instance", "Graphic", ZOLK._SetClassToInstance, {}, nil, ZOLK.Graphic)
made("view:simple", "instance", nil, ZOLK.SetClassToInstance, { _baseID = { 8, 1 } }, probe)
add("instance-data", { _baseID = { 11, 1 } })

-- Property sets made by the builders, a few spread over the list.
local step = math.max(1, #builders // 6)
for i = 1, #builders, step do
  local f = ZOLK[builders[i]]
  if not made("props:" .. builders[i], "benign", nil, f, {}) then
    made("props:" .. builders[i], "benign", nil, f)
  end
end
return pool
)LUA";

}  // namespace zolk::hostile
