#!/usr/bin/env bash
# scripts/deps.sh against stand-ins of dpkg, apt-get and sudo: which packages
# a job asks for, and a package manager that another install keeps busy.
#   deps_test.sh SOURCE_DIR
set -uo pipefail
deps=$1/scripts/deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# dpkg -s PKG: installed when PKG is listed in $work/installed.
cat >"$work/bin/dpkg" <<'STUB'
#!/usr/bin/env bash
grep -qxF "$2" "$STUB_DIR/installed"
STUB
# apt-get: each call is logged; while $work/busy holds a number above 0 it
# counts down and answers as apt-get does when another install holds the lock.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STUB_DIR/calls"
busy=$(cat "$STUB_DIR/busy" 2>/dev/null || echo 0)
if [ "$busy" -gt 0 ]; then
  echo $((busy - 1)) >"$STUB_DIR/busy"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ -f "$STUB_DIR/broken" ]; then
  echo "E: Unable to locate package $*" >&2
  exit 100
fi
exit 0
STUB
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export STUB_DIR=$work PATH=$work/bin:$PATH TAVO_APT_POLL=1

failures=0
fail() {
  echo "FAILED: $case: $*" >&2
  failures=$((failures + 1))
}
# run CASE INSTALLED BUSY [ARGS...]: deps.sh with those packages installed and
# the lock held for BUSY tries; leaves out, err, rc and calls.
run() {
  case=$1
  printf '%s\n' $2 >"$work/installed"
  echo "$3" >"$work/busy"
  shift 3
  rm -f "$work/calls"
  rc=0
  "$deps" "$@" >"$work/out" 2>"$work/err" || rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  calls=$(cat "$work/calls" 2>/dev/null || true)
}
main="g++ cmake ninja-build libpng-dev libfreetype-dev fonts-dejavu-core"

run "all installed" "$main" 0
[ $rc -eq 0 ] || fail "exit $rc"
[ -z "$out$err$calls" ] || fail "said or ran something: $out $err $calls"

# The main job needs neither the test framework nor a benchmark's peers.
run "main job" "g++ cmake" 0
[ $rc -eq 0 ] || fail "exit $rc: $err"
grep -qx "apt-get install -y -qq ninja-build libpng-dev libfreetype-dev fonts-dejavu-core" \
  <<<"$calls" || fail "installs: $calls"
grep -q "^installing packages: ninja-build" <<<"$out" || fail "no line: $out"

run "tests and a peer" "$main" 0 --tests ghostscript
grep -qx "apt-get install -y -qq libgtest-dev libgmock-dev libbenchmark-dev python3 ghostscript" \
  <<<"$calls" || fail "installs: $calls"

# Busy for three tries: one line says so, then the install goes ahead.
run "busy, then free" "$main" 3 libcups2-dev
[ $rc -eq 0 ] || fail "exit $rc: $err"
[ "$(grep -c 'waiting for the package manager' <<<"$out")" -eq 1 ] || fail "waiting line: $out"
grep -qx "apt-get install -y -qq libcups2-dev" <<<"$calls" || fail "installs: $calls"

# Busy past the bound: the job stops with the reason, not a raw apt error.
TAVO_APT_WAIT=2 run "busy past the bound" "$main" 99 libcups2-dev
[ $rc -ne 0 ] || fail "exit 0"
grep -q "stayed busy for 2 s" <<<"$err" || fail "reason: $err"
! grep -q "install" <<<"$calls" || fail "installed while busy: $calls"

# Any other failure is shown at once, with apt's own words.
touch "$work/broken"
run "other failure" "$main" 0 nosuchpackage
rm -f "$work/broken"
[ $rc -eq 100 ] || fail "exit $rc"
grep -q "Unable to locate package" <<<"$err" || fail "apt's words: $err"
! grep -q "waiting" <<<"$out" || fail "waited: $out"

TAVO_APT_WAIT=soon run "bad bound" "$main" 0 libcups2-dev
[ $rc -eq 2 ] || fail "exit $rc: $err"
[ -z "$calls" ] || fail "ran apt-get: $calls"

exit $((failures > 0))
