#!/usr/bin/env bash
# Builds the libFuzzer target of the hostile-argument harness with clang
# (ASan+UBSan) in build-fuzz/ and runs it: scripts/fuzz.sh [SECONDS] [libFuzzer options...]
# Not part of the test suite; findings land in build-fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"; shift || true
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZOLK_FUZZER=ON -DZOLK_SANITIZE=ON -DZOLK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-fuzz" -j"$(nproc)" --target zolk_hostile_fuzzer
mkdir -p "$root/build-fuzz/corpus" "$root/build-fuzz/findings"
cd "$root/build-fuzz"
exec ./fuzz/zolk_hostile_fuzzer -max_total_time="$seconds" -artifact_prefix=findings/ -rss_limit_mb=4096 "$@" corpus
