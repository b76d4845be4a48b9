#!/usr/bin/env bash
# The main job: set up, build, and run the shipped example application on the
# stand-in engine, from a fresh copy (it writes its saves beside itself),
# printing the log as it runs and a summary of the trace at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DZOLK_BENCH=OFF
run="$root/build/example-run"
rm -rf "$run"
cp -r "$root/examples/app" "$run"
exec "$root/build/zolk" run --engine sim --trace "$run/trace.jsonl" "$run/main.lua"
