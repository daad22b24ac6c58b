#!/usr/bin/env bash
# Pages per second of `tavo print` on the demo printer against Ghostscript's
# pxlcolor printer device on the same pages, side by side in one run.
#   bench/print_vs_ghostscript.sh [--pages N] KIND...
# KIND:
#   image   an A4 600-dpi colour picture (4960 x 7016 pixels, generated),
#           printed as N PNG pages (a file each) in one job by tavo and as an N-page PDF
#           of the same picture by Ghostscript at 600 dpi.
#   text    N A4 pages of text lines (bench/text_pages.py): DejaVu Sans
#           through tavo, the same lines in Helvetica as an N-page PDF
#           through Ghostscript.
# One line a kind: `KIND ratio R tavo P ghostscript G` (pages a second of
# each; R = P / G). The tavo named by $TAVO is used when set, else it is
# built as scripts/demo.sh builds it; Ghostscript (Debian `ghostscript`) is
# installed when missing. Both outputs are thrown away after the timing.
set -euo pipefail
cd "$(dirname "$0")/.."
pages=3
kinds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --pages)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [--pages N] KIND..." >&2; exit 2; }
      pages=$2
      shift 2
      ;;
    image | text) kinds+=("$1"); shift ;;
    *) echo "$0: unknown kind or option '$1' (kinds: image, text)" >&2; exit 2 ;;
  esac
done
[ ${#kinds[@]} -gt 0 ] || { echo "usage: $0 [--pages N] KIND..." >&2; exit 2; }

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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tavo" machine init "$work/root" >/dev/null

# The picture: a smooth colour field with some noise, as a scan has, once
# as PNG and once as the image of every page of a PDF (both Flate).
python3 - "$work" "$pages" <<'EOF'
import struct, sys, zlib
sys.path.insert(0, "bench")
from text_pages import write_pdf
work, pages = sys.argv[1], int(sys.argv[2])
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
entries = b"/MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im 3 0 R >> >>"
write_pdf(work + "/pages.pdf", image, [(entries, b"q 595.28 0 0 841.89 0 0 cm /Im Do Q")] * pages)
EOF

seconds() { date +%s.%N; }
for kind in "${kinds[@]}"; do
  inputs=()
  pdf="$work/pages.pdf"
  if [ "$kind" = text ]; then
    python3 bench/text_pages.py "$work" "$pages"
    inputs=("$work/text.tpd")
    pdf="$work/text.pdf"
  else
    # A file of its own for each page: tavo reads a file named again only
    # once, and the figure is about pictures that differ.
    for i in $(seq "$pages"); do
      cp "$work/page.png" "$work/page-$i.png"
      inputs+=("$work/page-$i.png")
    done
  fi
  t0=$(seconds)
  "$tavo" --root "$work/root" print --printer "TAVO Demo" -o "$work/tavo.job" "${inputs[@]}" >/dev/null
  t1=$(seconds)
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pxlcolor -r600 -sPAPERSIZE=a4 -dFIXEDMEDIA \
    -sOutputFile="$work/gs.pxl" "$pdf"
  t2=$(seconds)
  rm -f "$work/tavo.job" "$work/gs.pxl"
  awk -v k="$kind" -v n="$pages" -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
    p = n / (b - a); g = n / (c - b);
    printf "%s ratio %.2f tavo %.3f ghostscript %.3f\n", k, p / g, p, g }'
done
