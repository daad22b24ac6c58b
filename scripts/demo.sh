#!/usr/bin/env bash
# The main job: builds the driver, creates a demo machine root with the
# "TAVO Demo" printer and shows what the driver does on it.
#   scripts/demo.sh [ROOT]      (default ROOT: out/demo-root)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build -j "$(nproc)" tavo
root=${1:-out/demo-root}
tavo=build/tools/tavo
printer="TAVO Demo"
echo "== machine root: $root"
"$tavo" machine init "$root"
echo "== installed printers"
"$tavo" --root "$root" printer list
echo "== settings tables"
"$tavo" tables
# The data file as installed, seen from this side of the machine root.
data_file=$root/c/Windows/System32/spool/drivers/x64/3/TAVODEMO.DSC
echo "== parse of the installed data file"
"$tavo" desc parse "$data_file"
echo "== compile of the installed data file (its cache file beside it)"
"$tavo" desc compile "$data_file"
echo "== folders and INI files of \"$printer\""
"$tavo" --root "$root" paths --printer "$printer"
for what in bins papers papernames resolutions duplex copies; do
  echo "== device capability: $what"
  "$tavo" --root "$root" caps --printer "$printer" "$what"
done
echo "== the printer's default devmode"
"$tavo" --root "$root" devmode new --printer "$printer" -o "$root/default.dm"
"$tavo" devmode check "$root/default.dm"
"$tavo" devmode dump "$root/default.dm" | sed -n 1,20p
echo "== the printer's default settings (a selection)"
"$tavo" --root "$root" settings show --printer "$printer" dmPaperSize dmOrientation \
  dmPrintQuality dmDuplex dmColor tdmFuncSelectDuplex tdmDuplexType tdmFuncSelectStaple \
  tdmNUPType tdmDstResolutionW tdmSrcPaperLengthDot tdmSrcPaperWidthDot
echo "== constraints: duplex, staple and quality as installed"
"$tavo" --root "$root" desc check --printer "$printer" dmDuplex tdmFuncSelectStaple dmPrintQuality
echo "== constraints: with the duplex unit and finisher installed, 2-up"
"$tavo" --root "$root" desc check --printer "$printer" \
  --set tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_ON \
  tdmSourceOptionType1Step=TDMSOURCEOPTIONTYPE1STEP_ON tdmNUPType=TDMNUPTYPE_2UP \
  dmDuplex tdmFuncSelectStaple dmPrintQuality
echo "== an application asks for A3, two-sided, stapled, 1200 dpi"
echo "   (the demo printer has no finisher installed: stapling is refused)"
"$tavo" --root "$root" settings set --printer "$printer" -o "$root/request.dm" \
  dmPaperSize=TDMPAPERSIZE_A3 dmDuplex=2 dmPrintQuality=1200 tdmFuncSelectStaple=1 || true
echo "== its devmode merged into the printer's settings: what changed"
"$tavo" --root "$root" settings merge --printer "$printer" --devmode "$root/request.dm" \
  -o "$root/merged.dm"
echo "== constraints after the merge"
"$tavo" --root "$root" desc check --printer "$printer" --devmode "$root/merged.dm" \
  dmDuplex tdmFuncSelectStaple tdmFuncSelectPunch dmPrintQuality
