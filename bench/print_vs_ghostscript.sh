#!/usr/bin/env bash
# Pages per second, CPU seconds, peak memory and output bytes of `tavo
# print` on the demo printer against Ghostscript's PCL XL printer devices on
# the same pages, side by side in one run.
#   bench/print_vs_ghostscript.sh [--pages N] [--runs R] [--cores C] KIND...
# KIND:
#   image   an A4 600-dpi colour picture (4960 x 7016 pixels, generated),
#           printed as N PNG pages (a file each) in one colour job by tavo
#           and as an N-page PDF of the same picture through `pxlcolor`.
#   mono    the same pages in a monochrome job (the devmode's dmColor
#           TDMCOLOR_MONOCHROME) against `pxlmono`.
#   text    N A4 pages of text lines (bench/text_pages.py): DejaVu Sans
#           through tavo, the same lines in Helvetica as an N-page PDF
#           through `pxlcolor`.
# Like with like: both at 600 dpi on A4, the picture placed in the same box
# (the demo printer's printable area, fitted with its aspect kept from the
# area's top-left, as tavo places a PNG page). What still differs: tavo
# stretches the picture to that box on the host and sends device pixels,
# Ghostscript sends the source pixels and lets the printer scale; their
# compression and stream formats are their own.
# Each kind runs R times (default 1), tavo and Ghostscript alternating; a
# line a run:
#   KIND pages N [cores C] ratio R tavo P pages/s CPU C s RSS M MiB bytes B | ghostscript ...
# (R = tavo's pages a second over Ghostscript's). With --cores C both are
# pinned (taskset) to the same first C processors this script may run on,
# so `taskset -c 1 bench/print_vs_ghostscript.sh --cores 1 mono` compares
# them on processor 1 alone. The tavo named by $TAVO is
# used when set, else it is built as scripts/demo.sh builds it. Ghostscript
# (Debian `ghostscript`) is installed here when missing, not by
# scripts/deps.sh. Both outputs are thrown away after each run.
set -euo pipefail
cd "$(dirname "$0")/.."
pages=3
runs=1
cores=0
kinds=()
usage="usage: $0 [--pages N] [--runs R] [--cores C] KIND..."
while [ $# -gt 0 ]; do
  case "$1" in
    --pages | --runs | --cores)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
      case "$1" in
        --pages) pages=$2 ;;
        --runs) runs=$2 ;;
        *) cores=$2 ;;
      esac
      shift 2
      ;;
    image | mono | text) kinds+=("$1"); shift ;;
    *) echo "$0: unknown kind or option '$1' (kinds: image, mono, text)" >&2; exit 2 ;;
  esac
done
[ ${#kinds[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }

# Ghostscript is this benchmark's peer alone: the main job does not need it.
scripts/deps.sh ghostscript
tavo=${TAVO:-}
if [ -z "$tavo" ]; then
  configure=(-G Ninja)
  [ -f build/CMakeCache.txt ] || configure+=(-DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_BENCH=OFF)
  mkdir -p out/logs
  log=out/logs/print-bench-build.log
  echo "building tavo..." >&2
  if ! { cmake -S . -B build "${configure[@]}" && ninja -C build -j "$(nproc)" tavo; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "$0: the build failed; its whole output is in $log" >&2
    exit 1
  fi
  tavo=build/tools/tavo
fi

# Both measured commands run under the same pinning, or none.
pin=()
label=""
if [ "$cores" -gt 0 ]; then
  allowed=$(python3 -c 'import os; print(" ".join(str(c) for c in sorted(os.sched_getaffinity(0))))')
  read -r -a allowed <<<"$allowed"
  [ "${#allowed[@]}" -ge "$cores" ] ||
    { echo "$0: --cores $cores: only ${#allowed[@]} processors may be used here" >&2; exit 2; }
  list=$(IFS=,; echo "${allowed[*]:0:$cores}")
  pin=(taskset -c "$list")
  label=" cores $cores ($list)"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tavo" machine init "$work/root" >/dev/null

# The printable area in points: its left and top offsets from the paper's
# edges and its size, as the demo printer's device gives them at 600 dpi.
area=$("$tavo" --root "$work/root" devinfo --printer "TAVO Demo" 2>/dev/null |
  awk '$1 == "ulHorzRes" { w = $2 } $1 == "ulVertRes" { h = $2 } $1 == "ulLogPixelsX" { d = $2 }
       $1 == "ptlPhysOffset" { x = $2; y = $3 }
       END { if (w && h && d) printf "%.4f %.4f %.4f %.4f", x * 72 / d, y * 72 / d, w * 72 / d, h * 72 / d }')
[ -n "$area" ] || { echo "$0: cannot read the demo printer's printable area" >&2; exit 1; }

# The picture: a smooth colour field with some noise, as a scan has, once
# as PNG and once as the image of every page of a PDF (both Flate).
python3 - "$work" "$pages" $area <<'EOF'
import struct, sys, zlib
sys.path.insert(0, "bench")
from text_pages import write_pdf
work, pages = sys.argv[1], int(sys.argv[2])
left, top, area_w, area_h = (float(v) for v in sys.argv[3:7])
w, h = 4960, 7016
rows = []
seed = 1
for y in range(h):
    row = bytearray(3 * w)
    for x in range(0, w, 8):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        n = seed >> 28
        r, g, b = (x * 255 // w + n) & 255, (y * 255 // h + n) & 255, ((x + y) * 127 // h) & 255
        row[3 * x:3 * x + 24] = bytes((r, g, b)) * min(8, w - x)
    rows.append(bytes(row))
raw = zlib.compress(b"".join(b"\0" + r for r in rows), 6)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(work + "/page.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))
pixels = zlib.compress(b"".join(rows), 6)
image = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
         b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % (w, h, len(pixels))
         + pixels + b"\nendstream")
# Placed as tavo places a PNG page: fitted to the printable area with its
# aspect kept, from the area's top-left.
scale = min(area_w / w, area_h / h)
box_w, box_h = w * scale, h * scale
place = b"q %.4f 0 0 %.4f %.4f %.4f cm /Im Do Q" % (box_w, box_h, left, 841.89 - top - box_h)
entries = b"/MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im 3 0 R >> >>"
write_pdf(work + "/pages.pdf", image, [(entries, place)] * pages)
EOF

# One measured command: "SECONDS CPU-SECONDS PEAK-KIB" of it and its
# children (the wait's resource use), its output thrown away.
measure() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
t0 = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, use = os.wait4(p.pid, 0)
t1 = time.monotonic()
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("command failed: " + " ".join(sys.argv[1:]))
print("%.4f %.4f %d" % (t1 - t0, use.ru_utime + use.ru_stime, use.ru_maxrss))
PY
}

"$tavo" --root "$work/root" settings set --printer "TAVO Demo" -o "$work/mono.dm" \
  dmColor=TDMCOLOR_MONOCHROME >/dev/null

for kind in "${kinds[@]}"; do
  inputs=()
  pdf="$work/pages.pdf"
  device=pxlcolor
  options=()
  if [ "$kind" = text ]; then
    python3 bench/text_pages.py "$work" "$pages"
    inputs=("$work/text.tpd")
    pdf="$work/text.pdf"
  else
    # A file of its own for each page: the figure is about pictures that
    # differ, each read and decoded for its page.
    for i in $(seq "$pages"); do
      cp "$work/page.png" "$work/page-$i.png"
      inputs+=("$work/page-$i.png")
    done
    if [ "$kind" = mono ]; then
      device=pxlmono
      options=(--devmode "$work/mono.dm")
    fi
  fi
  for run in $(seq "$runs"); do
    read -r t_s t_cpu t_kib < <(measure "${pin[@]}" "$tavo" --root "$work/root" print --printer "TAVO Demo" \
      "${options[@]}" -o "$work/tavo.job" "${inputs[@]}")
    t_bytes=$(stat -c %s "$work/tavo.job")
    read -r g_s g_cpu g_kib < <(measure "${pin[@]}" gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=$device -r600 \
      -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile="$work/gs.pxl" "$pdf")
    g_bytes=$(stat -c %s "$work/gs.pxl")
    rm -f "$work/tavo.job" "$work/gs.pxl"
    awk -v k="$kind" -v n="$pages" -v c="$label" -v ts="$t_s" -v tc="$t_cpu" -v tk="$t_kib" -v tb="$t_bytes" \
      -v gs="$g_s" -v gc="$g_cpu" -v gk="$g_kib" -v gb="$g_bytes" 'BEGIN {
      printf "%s pages %d%s ratio %.2f tavo %.3f pages/s CPU %.2f s RSS %.0f MiB bytes %.0f | ghostscript %.3f pages/s CPU %.2f s RSS %.0f MiB bytes %.0f\n",
        k, n, c, (n / ts) / (n / gs), n / ts, tc, tk / 1024, tb, n / gs, gc, gk / 1024, gb }'
  done
done
