#!/usr/bin/env bash
# Builds everything and runs every test, one line a stage; the build's and
# the tests' output go to logs under out/logs/, named when a stage fails.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build with clang in
#                                build-asan/, whose UBSan also checks calls
#                                through function pointers
# The build treats compiler warnings as errors, so it stays free of them.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "checking the packages the tests need..."
scripts/deps.sh --tests
echo "checking the layers and the named IDs..."
scripts/check_layers.sh
scripts/check_named_ids.sh
. scripts/build_common.sh
dir=build
# The main job's configuration of build/ with the tests added: after
# scripts/demo.sh only the tests' own objects are compiled. Each test binary
# runs as 16 shards rather than once a test case: starting a binary costs
# more than most of its cases.
flags=("${tavo_build_options[@]}" "${tavo_test_options[@]}")
# A shard's limit: it runs a sixteenth of its binary's cases.
timeout=600
if [ "${1:-}" = "--sanitize" ]; then
  # clang: its sanitizers add -fsanitize=function, so a call through a
  # pointer of another type than the callee's (an export taken by name) stops
  # the test, which gcc's cannot see; and it compiles the unoptimised tree in
  # about two thirds of gcc's time.
  scripts/deps.sh clang
  dir=build-asan
  export CC=clang CXX=clang++
  # Unoptimised: the sanitizers check the same, and the build is much faster.
  flags+=(-DTAVO_SANITIZE=ON -DTAVO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1")
  # The leak check's record of modules' dynamic thread-local blocks goes
  # stale when a module is unloaded (the tests load and free the driver's
  # modules hundreds of times), and reading a stale record crashes the check
  # at exit: it is not kept.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The command-line tests run the tool hundreds of times, each instrumented.
  timeout=1500
fi
jobs=$(nproc)
mkdir -p out/logs
build_log=out/logs/$dir.log
test_log=out/logs/$dir-tests.log
: >"$build_log"
# Each stage's line after the build names the time and CPU time the last
# one took (docs/building.md gives the figures for CI on two cores).
tavo_took
# The stages' measured figures, as docs/building.md ("CI on two cores")
# gives them with the run, the machine and its load. The first build's is
# said only of a first build: after scripts/demo.sh, or in a built folder,
# less is built.
figure_build="about 12 minutes on two cores"
figure_tests="about 3 minutes on two cores"
if [ "$dir" = build-asan ]; then
  figure_build="about 10 minutes on two cores"
  figure_tests="about 12 minutes on two cores"
fi
first=
[ -f "$dir/CMakeCache.txt" ] || first=" ($figure_build the first time)"
echo "building everything with the tests in $dir/$first..."
if ! { cmake -S . -B "$dir" "${flags[@]}" >>"$build_log" 2>&1 && tavo_build "$dir" "$build_log"; }; then
  grep -E 'error|FAILED' "$build_log" | tail -n 20 >&2 || true
  echo "test.sh: the build failed; its whole output is in $build_log" >&2
  exit 1
fi
tavo_took
echo "running the tests (each test binary in 16 shards, $figure_tests; the build took $took)..."
if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout "$timeout" >"$test_log" 2>&1; then
  sed -n '/tests passed/,$p' "$test_log" >&2
  echo "test.sh: tests failed; their output is in $test_log" >&2
  exit 1
fi
tavo_took
echo "$(grep 'tests passed' "$test_log") (in $took)"
