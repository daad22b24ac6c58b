#!/usr/bin/env bash
# The description compiler against libcups, side by side in one run
# (tavo_desc_bench): installs libcups (Debian `libcups2-dev`, needed by this
# benchmark only) and the benchmark library when missing, builds the
# benchmark in build/ and runs it; its arguments go to the benchmark.
#   bench/desc_vs_libcups.sh [--benchmark_filter=REGEX ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests libcups2-dev
mkdir -p out/logs
log=out/logs/desc-bench-build.log
echo "building tavo_desc_bench..."
if ! { cmake -S . -B build -G Ninja -DTAVO_BUILD_BENCH=ON &&
  ninja -C build -j "$(nproc)" tavo_desc_bench; } >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "$0: the build failed; its whole output is in $log" >&2
  exit 1
fi
exec build/bench/tavo_desc_bench "$@"
