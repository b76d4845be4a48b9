#!/usr/bin/env bash
# The main job: set up, build, and run the shipped example application.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DZOLK_BENCH=OFF
exec "$root/build/zolk" run "$root/examples/hello/main.lua"
