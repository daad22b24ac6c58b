#!/usr/bin/env bash
# The main job: builds the driver, creates a demo machine root with the
# "TAVO Demo" printer and shows what the driver does on it.
#   scripts/demo.sh [ROOT]      (default ROOT: out/demo-root)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DTAVO_BUILD_TESTS=OFF >/dev/null
ninja -C build -j "$(nproc)" tavo
root=${1:-out/demo-root}
tavo=build/tools/tavo
echo "== machine root: $root"
"$tavo" machine init "$root"
echo "== installed printers"
"$tavo" --root "$root" printer list
