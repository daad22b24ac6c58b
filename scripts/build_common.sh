# Sourced by scripts/demo.sh and scripts/test.sh: the one configuration of
# build/ and a build that says how far it got.
#
# The main job and the tests build in the same folder with the same compile
# options: the main job builds its targets of the test build, so the tests
# only add their own objects (the test options below change no compile
# command of the driver's code).
# Line tables only (-g1): backtraces keep their functions and lines, and the
# driver's code compiles in about a sixth less time than with full debug
# information.
tavo_build_options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DTAVO_WERROR=ON)
# Test files in batches: a whole build compiles them in about half the CPU
# time (docs/building.md).
tavo_test_options=(-DTAVO_BUILD_TESTS=ON -DTAVO_BUILD_BENCH=ON -DTAVO_BATCH_TESTS=ON
  -DTAVO_TEST_SHARDS=16)

# tavo_build DIR LOG [TARGET...]: ninja in DIR, its whole output appended to
# LOG; a long build prints a line at every tenth of its steps.
tavo_build() {
  local dir=$1 log=$2
  shift 2
  NINJA_STATUS='[%f/%t] ' ninja -C "$dir" -j "${TAVO_JOBS:-$(nproc)}" "$@" 2>&1 | {
    shown=0
    while IFS= read -r line; do
      printf '%s\n' "$line" >>"$log"
      [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
      total=${BASH_REMATCH[2]}
      [ "$total" -ge 100 ] || continue
      tenth=$((10 * BASH_REMATCH[1] / total))
      if [ "$tenth" -gt "$shown" ] && [ "$tenth" -lt 10 ]; then
        shown=$tenth
        echo "  $((10 * tenth))% of $total steps built (output in $log)"
      fi
    done
  }
  return "${PIPESTATUS[0]}"
}

# tavo_took: sets took to "N s, CPU M s", the time and the processor time of
# this script's finished commands since the last call (or the script's
# start), for a stage's line. Not in a subshell: that would see no commands.
tavo_mark_wall=0
tavo_mark_cpu=0
tavo_took() {
  local file cpu
  file=$(mktemp)
  times >"$file"
  # The second line: the children's user and system time, as 1m2.345s.
  cpu=$(awk 'NR == 2 {
      n = split($0, f, " ")
      for (i = 1; i <= n; i++) { split(f[i], p, "m"); t += p[1] * 60 + p[2] }
      printf "%d", t
    }' "$file")
  rm -f "$file"
  took="$((SECONDS - tavo_mark_wall)) s, CPU $((cpu - tavo_mark_cpu)) s"
  tavo_mark_wall=$SECONDS
  tavo_mark_cpu=$cpu
}
