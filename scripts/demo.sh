#!/usr/bin/env bash
# The main job: builds tavo, creates a demo machine root with the "TAVO Demo"
# printer and shows what the driver does on it. Only the job's own output is
# shown; a step that fails prints its error and stops the job.
#   scripts/demo.sh [ROOT]      (default ROOT: out/demo-root)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -G Ninja && ninja -C build -j "$(nproc)" tavo; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo.sh: the build failed" >&2
  exit 1
fi
root=${1:-out/demo-root}
tavo=build/tools/tavo
printer="TAVO Demo"
on_root=("$tavo" --root "$root")
echo "== machine root: $root"
"$tavo" machine init "$root"
echo "== installed printers"
"${on_root[@]}" printer list
echo "== settings tables"
"$tavo" tables
# The data file as installed, seen from this side of the machine root.
data_file=$root/c/Windows/System32/spool/drivers/x64/3/TAVODEMO.DSC
echo "== parse of the installed data file"
"$tavo" desc parse "$data_file"
echo "== compile of the installed data file (its cache file beside it)"
"$tavo" desc compile "$data_file"
echo "== folders and INI files of \"$printer\""
"${on_root[@]}" paths --printer "$printer"
for what in bins binnames papers papernames resolutions duplex copies; do
  echo "== device capability: $what"
  "${on_root[@]}" caps --printer "$printer" "$what"
done
echo "== the printer-wide settings the store keeps (a selection)"
"${on_root[@]}" printer show --printer "$printer" tdmTray1Paper tdmLogging tdmPrnMethod
echo "== tray 1 holds A4 (paper code 9): stored, and seen by a new context"
"${on_root[@]}" printer set --printer "$printer" tdmTray1Paper=9
"${on_root[@]}" printer show --printer "$printer" tdmTray1Paper
echo "== the printer data that holds them"
"${on_root[@]}" printer data --printer "$printer"
echo "== the printer's settings by name (* current, ! disabled, ~ grayed)"
"${on_root[@]}" options --printer "$printer"
echo "== the values dmDuplex accepts: name, number, label"
"${on_root[@]}" values --printer "$printer" dmDuplex
echo "== the printer's default devmode"
"${on_root[@]}" devmode new --printer "$printer" -o "$root/default.dm"
"$tavo" devmode check "$root/default.dm"
"$tavo" devmode dump "$root/default.dm" | sed -n 1,20p
echo "== the printer's default settings (a selection)"
"${on_root[@]}" settings show --printer "$printer" dmPaperSize dmOrientation \
  dmPrintQuality dmDuplex dmColor tdmDuplexType tdmFuncSelectStaple tdmNUPType \
  tdmDstResolutionW tdmSrcPaperLengthDot tdmSrcPaperWidthDot
echo "== with the duplex unit and the finisher installed and 2 pages per sheet"
"${on_root[@]}" options --printer "$printer" \
  --set tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_ON \
  --set tdmSourceOptionType1Step=TDMSOURCEOPTIONTYPE1STEP_ON \
  --set tdmNUPType=TDMNUPTYPE_2UP dmDuplex tdmFuncSelectStaple dmPrintQuality
echo "== the tray facts the finishing rules start from, landscape with 2 pages per sheet"
"${on_root[@]}" finish sources --printer "$printer" \
  --set tdmFuncSelectNup=1 --set tdmNUPType=TDMNUPTYPE_2UP
echo "== the finishing virtual settings the constraint programs read (a selection)"
echo "   (evaluated as model 144; the demo description does not describe the trays or"
echo "   the finisher families, so --set cannot fill them here)"
"${on_root[@]}" finish rules --printer "$printer" --model 144 \
  --set dmOrientation=2 730 731 736 787 791 819 835 842 845 846 870
echo "== an application asks for A3, two-sided, stapled, 1200 dpi"
echo "   (the demo printer has no finisher installed: stapling is refused, and why)"
"${on_root[@]}" settings set --printer "$printer" -o "$root/request.dm" \
  dmPaperSize=TDMPAPERSIZE_A3 dmDuplex=TDMDUPLEX_VERTICAL \
  dmPrintQuality=TDMPRINTQUALITY_1200 tdmFuncSelectStaple=TDMFUNCSELECTSTAPLE_ON ||
  [ $? -eq 1 ] # 1: a value was refused; the devmode is written all the same
echo "== its devmode merged into the printer's settings: what changed"
"${on_root[@]}" settings merge --printer "$printer" --devmode "$root/request.dm" \
  -o "$root/merged.dm"
echo "== the settings after the merge"
"${on_root[@]}" options --printer "$printer" --devmode "$root/merged.dm" \
  dmPaperSize dmDuplex tdmFuncSelectStaple tdmFuncSelectPunch dmPrintQuality
echo "== the owner name stored in the job-control library and read back"
"${on_root[@]}" jobcontrol store --printer "$printer" --mask 2 tdmOwnerName=Demo
"${on_root[@]}" jobcontrol read --printer "$printer" 2
echo "== a page description played by the graphics engine alone (the reference picture)"
"$tavo" render samples/pages/demo.tpd -o "$root/demo-page.png" --dpi 150
echo "   written to $root/demo-page.png"
