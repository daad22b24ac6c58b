# Sourced by scripts/demo.sh and scripts/test.sh: the one configuration of
# build/ and a build that says how far it got.
#
# The main job and the tests build in the same folder with the same compile
# options: the main job builds its targets of the test build, so the tests
# only add their own objects (the test options below change no compile
# command of the driver's code).
tavo_build_options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_WERROR=ON)
# Test files in batches: a whole build compiles them in about half the CPU
# time (docs/building.md).
tavo_test_options=(-DTAVO_BUILD_TESTS=ON -DTAVO_BUILD_BENCH=ON -DTAVO_BATCH_TESTS=ON
  -DTAVO_TEST_SHARDS=16)

# tavo_build DIR LOG [TARGET...]: ninja in DIR, its whole output appended to
# LOG; a long build prints a line at every tenth of its steps.
tavo_build() {
  local dir=$1 log=$2
  shift 2
  NINJA_STATUS='[%f/%t] ' ninja -C "$dir" -j "${TAVO_JOBS:-$(nproc)}" "$@" 2>&1 |
    awk -v logfile="$log" '
      { print >>logfile; fflush(logfile) }
      /^\[[0-9]+\/[0-9]+\] / {
        split(substr($1, 2), n, "/")
        if (n[2] < 100) next
        tenth = int(10 * n[1] / n[2])
        if (tenth > shown && tenth < 10) {
          shown = tenth
          printf "  %d%% of %d steps built (output in %s)\n", 10 * tenth, n[2], logfile
          fflush()
        }
      }'
  return "${PIPESTATUS[0]}"
}
