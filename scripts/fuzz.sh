#!/usr/bin/env bash
# Builds the fuzz tree and runs every fuzz target (or the ones named) for a
# time each, from the seeds and dictionaries fuzz/seeds.py makes, then prints
# a table: target, seconds, inputs, inputs a second (of the clock and of
# the processor time the run took), coverage, findings.
#
#   scripts/fuzz.sh [--time SECONDS] [--runs N] [--lanes N] [--cpus LIST]
#                   [--no-build] [--table] [TARGET...]
#
#   --time     seconds per target (600)
#   --runs     inputs per target at most (none: every run takes its time);
#              with N, a target stops at whichever comes first
#   --lanes    targets run at once (3), each under nice -n 10
#   --cpus     the runs kept to these cores (taskset -c LIST), one a lane
#   --no-build use the fuzz tree as it is
#   --table    only print the table of the last runs
#
# With FreeType built instrumented first (scripts/fuzz_freetype.sh), the
# tree links it instead of the system's.
#
# The tree is build-fuzz/ (FUZZ_BUILD_DIR). Each target keeps its corpus in
# build-fuzz/corpus/TARGET, its log in build-fuzz/fuzz-logs/TARGET.log
# (FUZZ_LOG_DIR) and what it found in build-fuzz/findings/TARGET/; a finding
# is a reproducer: build-fuzz/fuzz/TARGET FILE runs it again.
set -euo pipefail
cd "$(dirname "$0")/.."

time_per_target=600
runs=0
lanes=3
cpus=
build=1
table_only=0
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --time) time_per_target="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --lanes) lanes="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    --table) table_only=1; shift ;;
    -h|--help) sed -n '2,24s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ "$time_per_target" =~ ^[0-9]+$ && "$runs" =~ ^[0-9]+$ && "$lanes" =~ ^[1-9][0-9]*$ ]] ||
  { echo "fuzz.sh: --time, --runs and --lanes take whole numbers" >&2; exit 2; }
[[ -z "$cpus" || "$cpus" =~ ^[0-9]+([-,][0-9]+)*$ ]] ||
  { echo "fuzz.sh: --cpus takes a list of cores such as 5-7" >&2; exit 2; }

build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
log_dir="${FUZZ_LOG_DIR:-$build_dir/fuzz-logs}"
if [[ ${#targets[@]} -eq 0 ]]; then
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" .cc)"); done
fi
for t in "${targets[@]}"; do
  [[ -f "fuzz/$t.cc" ]] || { echo "fuzz.sh: no fuzz target $t" >&2; exit 2; }
done

print_table() {
  local open=0
  printf '%-28s %8s %11s %9s %9s %8s %9s\n' target seconds inputs inputs/s cpu-in/s coverage \
    findings
  for t in "${targets[@]}"; do
    local result="$log_dir/$t.result"
    if [[ -f "$result" ]]; then
      # shellcheck disable=SC1090,SC2154
      (source "$result"; printf '%-28s %8s %11s %9s %9s %8s %9s\n' "$t" "$seconds" "$inputs" \
        "${rate:--}" "${cpu_rate:--}" "$coverage" "$findings")
      open=$((open + $(sed -n 's/^findings=//p' "$result")))
    else
      printf '%-28s %8s %11s %9s %9s %8s %9s\n' "$t" - - - - - "not run"
    fi
  done
  [[ $open -eq 0 ]]
}

if [[ $table_only -eq 1 ]]; then
  print_table
  exit
fi

if [[ $build -eq 1 ]]; then
  # FreeType instrumented by scripts/fuzz_freetype.sh, when it was built.
  freetype=()
  if [[ -f "$build_dir/freetype/lib/libfreetype.a" ]]; then
    ft="$(pwd)/$build_dir/freetype"
    freetype=(-DFREETYPE_LIBRARY_RELEASE="$ft/lib/libfreetype.a"
              -DFREETYPE_INCLUDE_DIR_ft2build="$ft/include/freetype2"
              -DFREETYPE_INCLUDE_DIR_freetype2="$ft/include/freetype2")
  fi
  CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DTAVO_BUILD_FUZZ=ON \
    -DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_BENCH=OFF "${freetype[@]}" >/dev/null
  ninja -C "$build_dir" -j "${JOBS:-3}" "${targets[@]}"
fi

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
python3 fuzz/seeds.py "$seeds"
mkdir -p "$log_dir"

# child_cpu FILE: the processor time this shell's finished children took,
# in hundredths of a second, into FILE (`times` in a subshell would see
# none of them).
child_cpu() {
  times >"$1"
  awk 'NR == 2 {
    t = 0
    for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] }
    printf "%d\n", t * 100 + 0.5 }' "$1" >"$1.cpu"
  mv "$1.cpu" "$1"
}

# run_one TARGET: one target's run; its figures go to LOG_DIR/TARGET.result.
run_one() {
  local t="$1"
  local corpus="$build_dir/corpus/$t" findings="$build_dir/findings/$t"
  local log="$log_dir/$t.log" result="$log_dir/$t.result"
  mkdir -p "$corpus" "$findings"
  rm -f "$result"
  local args=(-max_total_time="$time_per_target" -timeout=120 -rss_limit_mb=2560
              -print_final_stats=1 -artifact_prefix="$findings/")
  [[ "$runs" -gt 0 ]] && args+=(-runs="$runs")
  local pin=()
  [[ -n "$cpus" ]] && pin=(taskset -c "$cpus")
  [[ -f "$seeds/$t.dict" ]] && args+=(-dict="$seeds/$t.dict")
  local seed_dir=()
  [[ -d "$seeds/$t" ]] && seed_dir=("$seeds/$t")
  local before after start status=0 scratch cpu_before cpu
  # Reproducers of crashes, leaks, timeouts and memory blow-ups; slow units
  # are only noted.
  before=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  # The machine roots a target makes go to a scratch folder in memory where
  # there is one: their files are written and synced at every input.
  if [[ -d /dev/shm && -w /dev/shm ]]; then scratch=$(mktemp -d -p /dev/shm); else scratch=$(mktemp -d); fi
  start=$(date +%s)
  child_cpu "$log_dir/$t.cpu"
  cpu_before=$(<"$log_dir/$t.cpu")
  TMPDIR="$scratch" "${pin[@]}" nice -n 10 "$build_dir/fuzz/$t" "${args[@]}" "$corpus" "${seed_dir[@]}" \
    >"$log" 2>&1 || status=$?
  child_cpu "$log_dir/$t.cpu"
  cpu=$(( $(<"$log_dir/$t.cpu") - cpu_before ))
  rm -f "$log_dir/$t.cpu"
  rm -rf "$scratch"
  after=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  local inputs coverage rate
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  local found=$((after - before))
  # A run that stopped on its own without leaving a reproducer still failed.
  [[ $status -ne 0 && $found -eq 0 ]] && found=1
  {
    echo "seconds=$(($(date +%s) - start))"
    echo "inputs=${inputs:-0}"
    echo "rate=${rate:-0}"
    # Inputs a second of processor time: the rate the target would show
    # alone on a quiet core, whatever else the machine was doing.
    echo "cpu_rate=$(( cpu > 0 ? ${inputs:-0} * 100 / cpu : 0 ))"
    echo "coverage=${coverage:-0}"
    echo "findings=$found"
    echo "status=$status"
  } >"$result"
  echo "$t: done (status $status)"
}
export -f run_one child_cpu
export build_dir log_dir seeds time_per_target runs cpus

printf '%s\n' "${targets[@]}" | xargs -P "$lanes" -I{} bash -c 'run_one {}'
print_table
