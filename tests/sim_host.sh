#!/usr/bin/env bash
# `zolk run --engine sim` as a user runs it: sim_host.sh ZOLK SOURCE_DIR
set -euo pipefail
zolk="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The example twice, each from a fresh copy: the same log and the same trace.
for run in a b; do
  cp -r "$src/examples/app" "$work/$run"
  "$zolk" run --engine sim --trace "$work/$run.jsonl" "$work/$run/main.lua" > "$work/$run.out" || fail "example exit $?"
done
cmp -s "$work/a.jsonl" "$work/b.jsonl" || fail "the traces differ"
cmp -s "$work/a.out" "$work/b.out" || fail "the logs differ"
grep -q "counter - click at (160, 70) on counterButton: clicks = 5" "$work/a.out" || fail "no click in the log"
grep -q "counter - deleted after 5 clicks" "$work/a.out" || fail "no deletion in the log"
grep -q "^trace summary: t=6000 ms, ended by nothing pending" "$work/a.out" || fail "no summary"
grep -q '"\*\*\*"' "$work/a.jsonl" || fail "the password is not masked"
if grep -q secret "$work/a.jsonl"; then fail "the password reached the trace"; fi
[ -f "$work/a/saves/scores.db" ] || fail "no database file in the sandbox"

expect_exit() {  # expect_exit CODE ARGS...
  local want="$1"; shift
  set +e; "$zolk" "$@" > "$work/last.out" 2>&1; local got=$?; set -e
  [ "$got" = "$want" ] || { cat "$work/last.out" >&2; fail "zolk $* exited $got, not $want"; }
}
mkdir -p "$work/s"
cat > "$work/s/boom.lua" <<'LUA'
local a1, a2 = ZOLKGLUE.CreateLogicObject("a", "", 0)
ZOLKGLUE.SetLoopTimer(a1, a2, "t", 100, "NoSuchMethod")
error("boom")
LUA
cat > "$work/s/spin.lua" <<'LUA'
local Spin = ZOLK.OpenClassDefinition("spin", "ZOLK.Logic")
function Spin:_Constructor() self:GlueSetMessageHandler(77, self, "Again") self:GlueSendMessage(77, "") end
function Spin:Again() self:GlueSendMessage(77, "") return ZOLK.RESULT_OK end
ZOLK.CloseClassDefinition("spin")
ZOLK.CreateObject("spin.lua", "spin")
LUA
cat > "$work/s/args.lua" <<'LUA'
local n = 0
print("args: " .. _ZOLK_ARGUMENT_)
local a1, a2 = ZOLKGLUE.CreateLogicObject("a", "", 0)
ZOLKGLUE.SetLoopTimer(a1, a2, "t", 100, "Tick")
LUA
expect_exit 0 run --engine sim "$work/s/boom.lua"
grep -q "^\[SIM\] error in script boom.lua: boom.lua:3: boom" "$work/last.out" || fail "no error line"
expect_exit 1 run --engine sim --strict "$work/s/boom.lua"
expect_exit 4 run --engine sim --max-events-per-instant 1000 "$work/s/spin.lua"
grep -q "^\[SIM\] livelock: more than 1000 events at t=0 ms" "$work/last.out" || fail "no livelock line"
expect_exit 0 run --engine sim --until 2.5s "$work/s/args.lua" -- one "two words"
grep -q '^args: one "two words"$' "$work/last.out" || fail "arguments not passed"
grep -q "^trace summary: t=2500 ms, ended by the --until time" "$work/last.out" || fail "--until not kept"
expect_exit 2 run --until 5 "$work/s/args.lua"
expect_exit 2 run --engine sim --until soon "$work/s/args.lua"
expect_exit 2 run --engine sim --root "$work/s/nowhere" "$work/s/args.lua"
mkdir -p "$work/other"
expect_exit 2 run --engine sim --root "$work/other" "$work/s/args.lua"
expect_exit 2 run --engine warp "$work/s/args.lua"
printf 'ZOLKGLUE.Assert(false, "no door")\n' > "$work/s/assert.lua"
printf 'ZOLKGLUE.PlaySound("a.wav")\n' > "$work/s/sound.lua"
expect_exit 0 run --engine sim "$work/s/assert.lua"
grep -q "^\[SIM\] assert failed: no door$" "$work/last.out" || fail "no assert line"
expect_exit 3 run --engine sim --strict-assert "$work/s/assert.lua"
expect_exit 0 run --engine sim "$work/s/sound.lua"
expect_exit 5 run --engine sim --strict-unsupported "$work/s/sound.lua"
printf 'local a1, a2 = ZOLKGLUE.CreateLogicObject("a", "", 0)\nZOLKGLUE.SendMessage(0, 0, a1, a2, 5, "", 10000)\n' > "$work/s/later.lua"
expect_exit 0 run --engine sim --reuse-ids --async-load --epoch 2030-01-01 --os ios --fps 30 --max-time 1s \
  --db-max-cells 10 "$work/s/later.lua"
grep -q "^trace summary: t=1000 ms, ended by the time limit" "$work/last.out" || fail "--max-time not kept"
expect_exit 2 run --engine sim --epoch tomorrow "$work/s/args.lua"
grep -q "^zolk: --epoch takes" "$work/last.out" || fail "no --epoch message"
echo "ok"
