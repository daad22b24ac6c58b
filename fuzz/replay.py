#!/usr/bin/env python3
"""Replays every fuzz target's seeds through the target's plain build.

  fuzz/replay.py BIN_DIR TARGET...

Makes the seeds with fuzz/seeds.py, runs BIN_DIR/TARGET over its seeds
(fuzz/replay_main.cc) for each TARGET, two at a time, each with a scratch
TMPDIR of its own, and fails when a target fails or when a fuzz/*_fuzz.cc
is not among the targets (every target is built and replayed). A failing
target's output is printed whole; the last input it names stopped it.
"""

import concurrent.futures
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: fuzz/replay.py BIN_DIR TARGET...\n")
        return 2
    bin_dir, targets = sys.argv[1], sys.argv[2:]
    sources = {os.path.basename(p)[:-3] for p in glob.glob(os.path.join(HERE, "*_fuzz.cc"))}
    missing = sorted(sources - set(targets))
    if missing:
        sys.stderr.write("fuzz targets not built for the replay (fuzz/CMakeLists.txt): %s\n"
                         % " ".join(missing))
        return 1
    work = tempfile.mkdtemp(prefix="tavo-replay-")
    try:
        seeds = os.path.join(work, "seeds")
        subprocess.run([sys.executable, os.path.join(HERE, "seeds.py"), seeds], check=True)

        def run(target):
            scratch = os.path.join(work, "scratch", target)
            os.makedirs(scratch)
            args = [os.path.join(bin_dir, target)]
            if os.path.isdir(os.path.join(seeds, target)):
                args.append(os.path.join(seeds, target))
            start = time.monotonic()
            r = subprocess.run(args, cwd=scratch, env=dict(os.environ, TMPDIR=scratch),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               errors="replace")
            # The scratch folders of a target grow with every input.
            shutil.rmtree(scratch, ignore_errors=True)
            return target, r.returncode, r.stdout, time.monotonic() - start

        failed = []
        jobs = int(os.environ.get("TAVO_REPLAY_JOBS", "2"))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for target, rc, out, seconds in pool.map(run, targets):
                lines = out.splitlines()
                if rc != 0:
                    failed.append(target)
                    sys.stdout.write(out)
                    print("%s: FAILED (exit %d)" % (target, rc))
                else:
                    print("%s: %s (%.1f s)" % (target, lines[-1] if lines else "", seconds))
                sys.stdout.flush()
        print("%d fuzz targets replayed their seeds, %d failed%s"
              % (len(targets), len(failed), (": " + " ".join(failed)) if failed else ""))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
