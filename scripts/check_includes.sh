#!/usr/bin/env bash
# Every changed C++ file compiles on its own: each source changed since BASE
# is compiled alone without the precompiled headers, and each changed header
# alone in a file that includes only it (syntax only, so a check costs
# seconds, not a build). A file that uses a name without including what
# declares it fails here even when its neighbours happen to bring it.
#   scripts/check_includes.sh [--batched] BUILD_DIR [BASE]
# BASE: a commit; without it the commit CI last passed on (out/ci-green,
# which .ci/run writes), else the parent of HEAD (for a merge, what the
# merged branch changed). BUILD_DIR: a configured and built folder (its
# compile_commands.json and generated headers).
# --batched: also every test file that BUILD_DIR compiles inside a batch,
# each alone with its binary's precompiled test framework, syntax only: what
# a build without batches compiles, so a missing include that a batch
# neighbour hides fails here whatever commit brought it.
set -euo pipefail
cd "$(dirname "$0")/.."
batched=0
if [ "${1:-}" = --batched ]; then
  batched=1
  shift
fi
usage="usage: scripts/check_includes.sh [--batched] BUILD_DIR [BASE]"
dir=${1:?$usage}
base=${2:-}
files=()
if git rev-parse --verify -q HEAD^ >/dev/null; then
  if [ -z "$base" ] && [ -f out/ci-green ]; then
    base=$(cat out/ci-green)
    git merge-base --is-ancestor "$base" HEAD 2>/dev/null || base=
  fi
  [ -n "$base" ] || base=HEAD^
  # Committed changes since BASE and those not committed yet.
  mapfile -t files < <({
    git diff --name-only --diff-filter=AMR "$base" HEAD -- '*.cc' '*.h'
    git diff --name-only --diff-filter=AMR HEAD -- '*.cc' '*.h'
  } | sort -u)
elif [ $batched -eq 0 ]; then
  echo "check_includes.sh: no history to compare with here; nothing checked"
  exit 0
fi
[ ${#files[@]} -eq 0 ] && [ $batched -eq 0 ] && exit 0
command -v python3 >/dev/null || {
  echo "check_includes.sh: needs python3 (apt-get install python3)" >&2
  exit 2
}
db=$dir/compile_commands.json
[ -f "$db" ] || {
  echo "check_includes.sh: $db missing; configure and build $dir first" >&2
  exit 2
}
python3 - "$PWD" "$dir" "$db" "$batched" "${files[@]}" <<'EOF'
import concurrent.futures, json, os, re, shlex, subprocess, sys

src, build, db_path, batched, files = (sys.argv[1], sys.argv[2], sys.argv[3],
                                       sys.argv[4] == "1", sys.argv[5:])
entries = {os.path.realpath(e["file"]): e for e in json.load(open(db_path))}
# A batched build compiles test files inside batches: each file takes its
# batch's command.
in_batches = []
for f, e in list(entries.items()):
    if "/batches/" in f and os.path.exists(f):
        for m in re.finditer(r'^#include "(/[^"]+_test\.cc)"$', open(f).read(), re.M):
            path = os.path.realpath(m.group(1))
            in_batches.append(path)
            entries.setdefault(path, dict(e, file=m.group(1)))

def alone(entry, keep_pch=False):
    # The compile command without its object and its source, syntax only;
    # without the precompiled header unless asked to keep it.
    args = shlex.split(entry["command"])
    out, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a == "-include" and keep_pch:
            out.append(a)
            continue
        if a in ("-o", "-c", "-include", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD", "-Winvalid-pch") or a == entry["file"]:
            continue
        out.append(a)
    return [args[0]] + out + ["-fsyntax-only"], entry["directory"]

# A header's flags: its own source's, else any source's of its folder, else
# the first source's (the include paths are the same everywhere).
def flags_for_header(path):
    stem = os.path.splitext(path)[0]
    for cand in (stem + ".cc",):
        if cand in entries:
            return alone(entries[cand])
    folder = os.path.dirname(path)
    for f, e in entries.items():
        if os.path.dirname(f) == folder:
            return alone(e)
    return alone(next(iter(entries.values())))

jobs = []
changed = set()
for rel in files:
    path = os.path.realpath(os.path.join(src, rel))
    if not os.path.exists(path):
        continue
    if path.endswith(".cc"):
        if path not in entries:
            continue  # not built in this configuration (fuzz targets, tools run by hand)
        cmd, cwd = alone(entries[path])
        jobs.append((rel, cmd + [path], cwd, None))
        changed.add(path)
    else:
        cmd, cwd = flags_for_header(path)
        jobs.append((rel, cmd + ["-x", "c++", "-"], cwd, '#include "%s"\n' % path))

# Every batched file not checked above, as a build without batches compiles
# it: alone, with the test framework its binary precompiles.
batched_count = 0
if batched:
    for path in sorted(set(in_batches) - changed):
        cmd, cwd = alone(entries[path], keep_pch=True)
        jobs.append((os.path.relpath(path, src), cmd + [path], cwd, None))
        batched_count += 1

def run(job):
    rel, cmd, cwd, text = job
    r = subprocess.run(cmd, cwd=cwd, input=text, capture_output=True, text=True)
    return rel, r.returncode, r.stderr

# As many compilers at once as the cores this process may run on (under
# `taskset -c 0,1`, two), not the machine's.
pool_size = int(os.environ.get("TAVO_JOBS", len(os.sched_getaffinity(0))))
failed = 0
with concurrent.futures.ThreadPoolExecutor(pool_size) as pool:
    for done in concurrent.futures.as_completed([pool.submit(run, job) for job in jobs]):
        rel, rc, err = done.result()
        if rc != 0:
            failed += 1
            sys.stderr.write(err)
            sys.stderr.write("check_includes.sh: %s does not compile on its own\n" % rel)
print("checked %d changed files on their own%s, %d failed" % (
    len(jobs) - batched_count,
    " and %d more test files outside their batches" % batched_count if batched else "",
    failed))
sys.exit(1 if failed else 0)
EOF
