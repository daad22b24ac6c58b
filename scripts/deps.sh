#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any is missing.
#   scripts/deps.sh                  what the main job (scripts/demo.sh) needs
#   scripts/deps.sh --tests          that and what the tests need
#   scripts/deps.sh [--tests] PKG... that and the packages named (a benchmark's peers)
# A package manager that another install keeps busy (its lock held) is waited
# for, at most TAVO_APT_WAIT seconds (default 900), with a line saying so.
set -euo pipefail
# libfreetype-dev and fonts-dejavu-core give the engine its fonts.
pkgs=(g++ cmake ninja-build libpng-dev libfreetype-dev fonts-dejavu-core)
if [ "${1:-}" = "--tests" ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev python3)
  shift
fi
pkgs+=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

limit=${TAVO_APT_WAIT:-900}
poll=${TAVO_APT_POLL:-5}
[[ "$limit" =~ ^[0-9]+$ && "$poll" =~ ^[1-9][0-9]*$ ]] || {
  echo "deps.sh: TAVO_APT_WAIT and TAVO_APT_POLL take whole seconds" >&2
  exit 2
}
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# apt-get with its arguments; while another package manager holds the lock,
# waits and tries again until the bound, so a busy machine costs time, not
# the job.
apt_get() {
  local waited=0 out rc
  while :; do
    rc=0
    out=$("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>&1) || rc=$?
    [ $rc -eq 0 ] && return 0
    if ! grep -qiE 'could not get lock|unable to acquire|unable to lock' <<<"$out"; then
      printf '%s\n' "$out" >&2
      echo "deps.sh: apt-get $1 failed (exit $rc)" >&2
      return $rc
    fi
    if [ "$waited" -ge "$limit" ]; then
      printf '%s\n' "$out" | tail -n 2 >&2
      echo "deps.sh: the package manager stayed busy for ${limit} s (another install holds" \
        "its lock); run the job again when that install is done" >&2
      return $rc
    fi
    [ "$waited" -eq 0 ] &&
      echo "waiting for the package manager: another install holds its lock (at most ${limit} s)..."
    sleep "$poll"
    waited=$((waited + poll))
  done
}

echo "installing packages: ${missing[*]}..."
apt_get update -qq
apt_get install -y -qq "${missing[@]}"
