#!/usr/bin/env bash
# The main job: builds tavo, creates a demo machine root with the "TAVO Demo"
# printer and shows what the driver does on it. Only the job's own output is
# shown; a step that fails prints its error and stops the job.
#   scripts/demo.sh [ROOT]      (default ROOT: out/demo-root, made afresh on
#                                every run so the job shows the same lists)
set -euo pipefail
cd "$(dirname "$0")/.."
echo "checking the packages the build needs..."
scripts/deps.sh
. scripts/build_common.sh
# The test build's configuration (scripts/test.sh adds the tests to it and
# reuses what this job built); a first configure leaves the tests out, so the
# main job needs no test framework.
configure=("${tavo_build_options[@]}")
[ -f build/CMakeCache.txt ] || configure+=(-DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_BENCH=OFF)
mkdir -p out/logs
log=out/logs/demo-build.log
: >"$log"
# What a first build of tavo took on two and on four free cores, as
# docs/building.md ("CI on two cores") gives it with its machine and load.
took_first_build="about 10 minutes on two cores, 7 on four"
first=
[ -n "$took_first_build" ] && [ ! -f build/CMakeCache.txt ] && first=" ($took_first_build the first time)"
tavo_took
echo "building tavo$first..."
if ! { cmake -S . -B build "${configure[@]}" >>"$log" 2>&1 && tavo_build build "$log" tavo; }; then
  grep -E 'error|FAILED' "$log" | tail -n 20 >&2 || tail -n 20 "$log" >&2
  echo "demo.sh: the build failed; its whole output is in $log" >&2
  exit 1
fi
tavo_took
echo "running the demo (the build took $took)..."
root=${1:-}
if [ -z "$root" ]; then
  root=out/demo-root
  rm -rf "$root"
fi
tavo=build/tools/tavo
printer="TAVO Demo"
on_root=("$tavo" --root "$root")
echo "== machine root: $root"
"$tavo" machine init "$root"
echo "== installed printers"
"${on_root[@]}" printer list
echo "== installed drivers"
"${on_root[@]}" driver list
echo "== a second printer \"Office\" of the demo driver, added and removed through the spooler"
"${on_root[@]}" printer remove --printer Office 2>/dev/null || true
"${on_root[@]}" printer add Office
"${on_root[@]}" printer list
echo "== what setup left for \"Office\" (its data folder, printer data, HKLM values, private INI keys, model database)"
"${on_root[@]}" setup show --printer Office
echo "== the preset and quality lists setup gave \"Office\" from the model bundle"
"${on_root[@]}" presets list --printer Office
"${on_root[@]}" quality list --printer Office
echo "== a display entry an administrator prepares for \"Office\" (TavoInstDone 0: loaded once by its setup)"
printf '[Office]\r\nTavoInstDone=0\r\nDispLang=1\r\nDefPaper=1\r\nDefUnit=1\r\n' >"$root/c/_tavo/KV00C170.ini"
"${on_root[@]}" setup show --printer Office | grep -E '^(user|bidi)-ini '
"${on_root[@]}" printer remove --printer Office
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
echo "== a user custom paper size in slot 0, listed and offered"
"${on_root[@]}" sizes add --printer "$printer" 0 --name Poster --width 2100 --length 2970
"${on_root[@]}" sizes list --printer "$printer"
"${on_root[@]}" caps --printer "$printer" papersizes
echo "== the custom-size range of tray 4 upright, in the printer's display unit"
"${on_root[@]}" sizes range --printer "$printer" --tray 4 --orientation 1
echo "== the printer-wide settings the store keeps (a selection)"
"${on_root[@]}" printer show --printer "$printer" tdmTray1Paper tdmLogging tdmPrnMethod
echo "== tray 1 holds A4 (paper code 9): stored, and seen by a new context"
"${on_root[@]}" printer set --printer "$printer" tdmTray1Paper=9
"${on_root[@]}" printer show --printer "$printer" tdmTray1Paper
echo "== a stamp (watermark) saved in the private INI, and the stamp list"
"${on_root[@]}" stamps add --printer "$printer" tdmWmKind=1 wdmWmChar=DRAFT
"${on_root[@]}" stamps list --printer "$printer"
echo "== the preset list setup made from the bundle, refreshed against the bundle"
"${on_root[@]}" presets install --printer "$printer"
echo "== the demo printer's settings with two copies saved as a preset, and applied"
"${on_root[@]}" settings set --printer "$printer" -o "$root/two.dm" dmCopies=2
"${on_root[@]}" presets save --printer "$printer" --devmode "$root/two.dm" --name "Two copies" 'C:\_tavo\two.ksd'
"${on_root[@]}" presets list --printer "$printer"
"${on_root[@]}" presets apply --printer "$printer" 2 -o "$root/preset.dm"
echo "== the administrator locks the paper source: the presets keep their own under a Lock key"
"${on_root[@]}" printer set --printer "$printer" tdmLock000InfoBitTray=1
"${on_root[@]}" presets locks --printer "$printer"
echo "== and unlocks it again"
"${on_root[@]}" printer set --printer "$printer" tdmLock000InfoBitTray=0
"${on_root[@]}" presets locks --printer "$printer"
echo "== a colour profile added to the colour-matching list, and the list"
cp samples/ui/proof.icc "$root/c/_tavo/office.kcm"
entry=$("${on_root[@]}" cmm add --printer "$printer" --name Office --file 'C:\_tavo\office.kcm')
echo "$entry"
"${on_root[@]}" cmm list --printer "$printer"
echo "== the profile removed again (so the demo can run again on the same root)"
"${on_root[@]}" cmm delete --printer "$printer" "${entry%%$'\t'*}"
echo "== chapters: the page list 1,3-5 from tray 2 (tray value 3), pages 8-12 as a range, 2,10 refused (10 lies in the range)"
"${on_root[@]}" chapters clear --printer "$printer"
"${on_root[@]}" chapters add --printer "$printer" 1,3-5 --kind 0 --tray 3 --print 1
"${on_root[@]}" chapters add --printer "$printer" 8-12
"${on_root[@]}" chapters add --printer "$printer" 2,10 || echo "(refused, exit $?)"
"${on_root[@]}" chapters list --printer "$printer"
mkdir -p "$root/chapters"
"${on_root[@]}" ui dialog --printer "$printer" 1044 --script samples/ui/chapters.script \
  --png "$root/chapters" | grep "^closed "
echo "   the chapter dialog's list rows written to $root/chapters/dialog-1044.png"
echo "== covers and chapters from the document sheet: Basic page, Covers...; Cover... takes tray 3,"
echo "   Chapters... pages 1,3-5 from tray 2 with Add"
"${on_root[@]}" chapters clear --printer "$printer" >/dev/null
mkdir -p "$root/chapters-sheet"
"${on_root[@]}" ui sheet --printer "$printer" --script samples/ui/chapters-sheet.script \
  --png "$root/chapters-sheet" | grep -E '^(opened|closed|result|tdmCoverInputTray) '
"${on_root[@]}" chapters list --printer "$printer"
echo "   the cover and chapter dialogs written to $root/chapters-sheet/dialog-1030.png and dialog-1044.png"
echo "== the font tables the first load seeded from the description"
"${on_root[@]}" printer fonts --printer "$printer"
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
  dmPrintQuality dmDuplex dmColor tdmDuplexType tdmFuncSelectFold tdmFuncSelectStaple tdmNUPType \
  tdmDstResolutionW tdmSrcPaperLengthDot tdmSrcPaperWidthDot
echo "== with the duplex unit and the folding unit installed and 2 pages per sheet"
"${on_root[@]}" options --printer "$printer" \
  --set tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_ON \
  --set tdmSourceOptionType1Step=TDMSOURCEOPTIONTYPE1STEP_ON \
  --set tdmNUPType=TDMNUPTYPE_2 dmDuplex tdmFuncSelectFold dmPrintQuality
echo "== stapling and punching on the finisher: the positions a portrait sheet allows"
"${on_root[@]}" options --printer "$printer" tdmFuncSelectStaple tdmStapleType \
  tdmFuncSelectPunch tdmPunchType
# The trays as the administrator set them up for the finishing rules: tray 1
# holds A4 fed with orientation 0, tray 2 (source 3) A3 with orientation 1;
# the job prints on its own paper (output paper 1024).
trays=(--set tdmOutPaperSize=1024 --set tdmTray1Paper=9 --set tdmTray2Paper=8
  --set tdmTrayOrient1=1)
echo "== the tray facts the finishing rules start from, landscape with 2 pages per sheet"
"${on_root[@]}" finish sources --printer "$printer" "${trays[@]}" \
  --set tdmFuncSelectNup=1 --set tdmNUPType=TDMNUPTYPE_2
echo "== the finishing virtual settings the constraint programs read (a selection),"
echo "   as model 144 with the finisher FIN4 NA2 installed: A4 fits it fed with"
echo "   orientation 0 from tray 1"
"${on_root[@]}" finish rules --printer "$printer" --model 144 "${trays[@]}" \
  --set tdmOutputOption2TypeFIN4NA2=TDMOUTPUTOPTION2TYPEFIN4NA2_ON \
  730 731 732 735 736 787 791 819 820 821 822 835 842 843 845 846 870
echo "== the staple and punch codes each finisher family allows there"
"${on_root[@]}" finish positions --printer "$printer" --model 144 "${trays[@]}" \
  --set tdmOutputOption2TypeFIN4NA2=TDMOUTPUTOPTION2TYPEFIN4NA2_ON
echo "== an application asks for A3, two-sided, folded, stapled at A, punched, 1200 dpi"
echo "   (the demo printer has no folding unit installed: folding is refused, and why;"
echo "   a refused value writes nothing)"
request=(dmPaperSize=TDMPAPERSIZE_A3 dmDuplex=TDMDUPLEX_VERTICAL
  dmPrintQuality=TDMPRINTQUALITY_1200
  tdmFuncSelectStaple=TDMFUNCSELECTSTAPLE_ON tdmStapleType=TDMSTAPLETYPE_A
  tdmFuncSelectPunch=TDMFUNCSELECTPUNCH_ON tdmPunchType=TDMPUNCHTYPE_1)
"${on_root[@]}" settings set --printer "$printer" -o "$root/request.dm" \
  "${request[@]}" tdmFuncSelectFold=TDMFUNCSELECTFOLD_ON ||
  [ $? -eq 1 ] # 1: a value was refused
echo "== the same request without folding: what it changes"
"${on_root[@]}" settings set --printer "$printer" -o "$root/request.dm" "${request[@]}"
echo "== the stapled, punched, two-sided job's PJL (its job-start text)"
"${on_root[@]}" jobtext --printer "$printer" --devmode "$root/request.dm" JobStart
echo "== the finishing rules on that job with a FIN4 NA2 finisher: staple A and punch 1 lie"
echo "   at the first edge of the portrait sheet (position class 1)"
"${on_root[@]}" finish positions --printer "$printer" --devmode "$root/request.dm" \
  --set tdmOutPaperSize=1024 --set tdmOutputOption2TypeFIN4NA2=1 | tail -n 1
echo "== the media of the inserted sheets: command 305 spreads the inserter's media to the"
echo "   covers and chapter sheets"
"${on_root[@]}" settings command --printer "$printer" --set tdmMPInputMediaType=3 305
echo "== its devmode merged into the printer's settings: what changed"
"${on_root[@]}" settings merge --printer "$printer" --devmode "$root/request.dm" \
  -o "$root/merged.dm"
echo "== the same devmode merged as the graphics module merges it when a job starts"
"${on_root[@]}" settings merge --printer "$printer" --devmode "$root/request.dm" \
  -o "$root/merged-gr.dm" --graphics
echo "== the settings after the merge"
"${on_root[@]}" options --printer "$printer" --devmode "$root/merged.dm" \
  dmPaperSize dmDuplex tdmFuncSelectFold tdmFuncSelectStaple tdmFuncSelectPunch dmPrintQuality
echo "== described switches keep what the description offers; the booklet switch, which"
echo "   it does not describe, is put back to off by its repair row"
"${on_root[@]}" settings show --printer "$printer" --devmode "$root/merged.dm" \
  tdmFuncSelectStaple tdmFuncSelectPunch tdmFuncSelectBooklet tdmStapleType tdmPunchType
echo "== the printer's settings saved into a settings file, and what the file holds (a selection)"
"${on_root[@]}" settings save --printer "$printer" 'C:\_tavo\office.ksd'
"${on_root[@]}" settings inspect 'C:\_tavo\office.ksd' |
  grep -E '^(section|header|dmCopies=|dmPaperSize=|dmOrientation=)'
echo "== the file changed by hand (3 copies, landscape) and restored into a devmode"
sed -i -e 's/^dmCopies=.*/dmCopies=3\r/' -e 's/^dmOrientation=.*/dmOrientation=2\r/' \
  "$root/c/_tavo/office.ksd"
"${on_root[@]}" settings restore --printer "$printer" 'C:\_tavo\office.ksd' \
  -o "$root/restored.dm"
echo "== the owner name stored in the job-control library and read back"
"${on_root[@]}" jobcontrol store --printer "$printer" --mask 2 tdmOwnerName=Demo
"${on_root[@]}" jobcontrol read --printer "$printer" 2
echo "== the printer asked for its configuration over the bidi library, and where the result is kept"
"${on_root[@]}" bidi query --printer "$printer"
"${on_root[@]}" bidi show --printer "$printer"
echo "== the trays the device reported, as the printer keeps them, and its default trays in a job"
"${on_root[@]}" printer show --printer "$printer" tdmTrayField0 tdmTrayField1 tdmTray1Paper \
  tdmTray2Paper tdmTray1Media tdmCoverDefTray tdmPrinterMemory tdmSourceOptionTypeDuplex
"${on_root[@]}" bidi trays --printer "$printer" -o "$root/trays.dm"
echo "== the companion interface: TAVOEXC.DLL loaded as a tool, at the tool's level and at level 5"
"${on_root[@]}" api level --printer "$printer"
"${on_root[@]}" api level --printer "$printer" --level 5
echo "== capabilities a companion tool asks: the paper sources and their names, the most copies, the colour model"
"${on_root[@]}" api caps --printer "$printer" sources source-names max-copies colour-machine
echo "== every capability in one record: its size, the status bitmap and the first fields"
cp samples/ui/proof.icc "$root/c/_tavo/vivid.icm"
cp samples/ui/proof.icc "$root/c/_tavo/soft.icm"
"${on_root[@]}" cmm add --printer "$printer" --name Vivid --file 'C:\_tavo\vivid.icm'
"${on_root[@]}" cmm add --printer "$printer" --name 'Soft proof' --file 'C:\_tavo\soft.icm'
"${on_root[@]}" api caps --record --printer "$printer" > "$root/record.txt"
head -n 12 "$root/record.txt"
echo "... $(wc -l < "$root/record.txt") lines in all, ending:"
tail -n 1 "$root/record.txt"
echo "== the demo printer's devmode from the companion interface: printer, defaults, current, merged"
"${on_root[@]}" api devmode --printer "$printer" --flags 1 -o "$root/api-printer.dm"
"${on_root[@]}" api devmode --printer "$printer" --flags 2 -o "$root/api-defaults.dm"
"${on_root[@]}" api devmode --printer "$printer" -o "$root/api-current.dm"
"${on_root[@]}" api devmode --printer "$printer" --merge "$root/api-current.dm" \
  -o "$root/api-merged.dm"
echo "== status records through the companion interface: copies read and set, sets refused by the colour gate and by the rules, with their last errors, and the devmode after the sets"
"${on_root[@]}" api fields 9
"${on_root[@]}" api status --printer "$printer" get 9 set 9 dmCopies=3 get 9 \
  -o "$root/api-status.dm"
"${on_root[@]}" api status --printer "$printer" set 38 tdmAdjustMode=1 \
  set 23 tdmExtOutputOrderly=1 || echo "(refused, exit $?)"
"${on_root[@]}" devmode dump "$root/api-status.dm" | grep -E "^dm(Fields|Copies|Orientation)="
echo "== two-sided printing with margins of 5 and 6 mm through the companion interface: its record, then the set and the record read back"
echo "   (the device reported its duplex unit over the bidi channel above, so the set is taken)"
"${on_root[@]}" api fields 15
"${on_root[@]}" api status --printer "$printer" set 15 tdmDuplexType=2 tdmMarginOdd=50 \
  tdmMarginEven=60 tdmFuncSelectDuplex=1 get 15
echo "== a custom paper of 297 x 210 mm through the companion interface (a version-1 record: the demo has no"
echo "   node that would allow the custom size's orientation of version 2): kept upright where it is taken"
# The size is in 0.1 mm, as the devmode holds it, whatever the display unit.
"${on_root[@]}" api status --printer "$printer" set 7.1 dmPaperSize=256 dmPaperWidth=2970 \
  dmPaperLength=2100 get 7.1
echo "== a text watermark in DejaVu Sans defined through the companion interface: kept as stamp 256 and read back"
"${on_root[@]}" api status --printer "$printer" set 16 tdmWmKind=1 wdmWmColor=1 wdmWmDensity=50 \
  size=36 wdmWmChar=DRAFT 'wdmWmFontName=DejaVu Sans' get 16 |
  grep -E " (result|last-error|tdmWmKind|wdmWmColor|size|wdmWmChar|wdmWmFontName) "
echo "== print method 1 (a proof job) with a user ID and a job password through the companion interface, the password shown as <secret>; then the brightness of images alone under the user-macro quality"
"${on_root[@]}" api status --printer "$printer" set 10 tdmPrnMethod=1 flags=3 tdmUserID=Demo01 \
  tdmJOBPassword=4711 get 10.1
"${on_root[@]}" settings set --printer "$printer" -o "$root/api-macro.dm" tdmUseUserMacro=1 \
  tdmUserPrintMacro=160
"${on_root[@]}" api status --printer "$printer" --devmode "$root/api-macro.dm" set 38 \
  tdmAdjustMode=1 set 257 tdmAdjustObject=2 set 40 tdmBrightness=20 get 40
echo "== the job identity (the description's and the core's versions), the bypass tray's information (its ranges in 0.1 mm) and folding turned off, through the companion interface"
"${on_root[@]}" api status --printer "$printer" get 50 subcode=0 get 63 tray=4 \
  set 79 tdmFoldingType=255 get 79
echo "== the graphics driver TAVOGR.DLL enabled on the printer as the graphics engine enables it"
"${on_root[@]}" devinfo --printer "$printer"
echo "== a document of six pages (shapes, pens, brushes and clips, then images and bit-block fills, then text in two fonts) printed on \"$printer\" through TAVOGR.DLL and KV3FC124.DLL"
"${on_root[@]}" print --printer "$printer" -o "$root/job.tavo" samples/pages/job.tpd
echo "== the job stream it left in the spooler's job: summary and head"
"$tavo" dump --summary "$root/job.tavo"
"$tavo" dump "$root/job.tavo" >"$root/job.dump"
sed -n 1,26p "$root/job.dump"
echo "== after the device reset before page 3 (two copies): the job-start text again, without JOBNAME"
awk '/^block .* 0xF3 /{n++} n==3 && /^block/ && !/ 0xF3 /{exit} n==3' "$root/job.dump"
echo "== the text page's font records and first text runs"
"$tavo" dump --page 6 "$root/job.tavo" | grep -E '^record [0-9]+ 0x5[02] ' | sed -n 1,4p
echo "== a PNG as a page of its own, on a device that draws in bands (tdmImagePrint=1, 300 dpi): every page leaves as band images"
"${on_root[@]}" settings set --printer "$printer" -o "$root/bands.dm" tdmImagePrint=1 \
  dmPrintQuality=300
"${on_root[@]}" print --printer "$printer" --devmode "$root/bands.dm" -o "$root/bands.tavo" \
  samples/pages/logo.png
"$tavo" dump --summary "$root/bands.tavo"
rm -f "$root/bands.tavo"
echo "== the job text the graphics driver writes at job start, page start and page end, for a landscape job on plain paper"
"${on_root[@]}" settings set --printer "$printer" -o "$root/landscape.dm" dmOrientation=2 dmMediaType=1
"${on_root[@]}" jobtext --printer "$printer" --devmode "$root/landscape.dm"
echo "== the PJL-command interface: installed options, a printer value, the private INI and the ANSI devmode"
"${on_root[@]}" pjl --printer "$printer" option TRAY option OUTBIN option DUPLEX option PAPER \
  value TRAYPAPER1
"${on_root[@]}" pjl ini --printer "$printer"
"${on_root[@]}" pjl devmode --printer "$printer" -o "$root/ansi.dm"
echo "== the PJL-command interface: a base text, the change the rules make, an update, the merged base and selectable values"
"${on_root[@]}" pjl --printer "$printer" base-set APLPAGESIZE=A4 APLPAGELAYOUT=PORTRAIT PAPER=SAME \
  TRAY=TRAY1 NUP=OFF COPIES=1 change update NUP=4IN1P2 change text values NUP selectable COPIES
echo "== the PJL-command interface: the rules refuse two-sided printing on A5 (the change they make), and the stored stamps as PJL lines"
"${on_root[@]}" pjl --printer "$printer" base-set APLPAGESIZE=A5 APLPAGELAYOUT=PORTRAIT PAPER=SAME \
  TRAY=TRAY1 DUPLEX=ON change text stamps text stamps image
echo "== a page description played by the graphics engine alone (the reference picture)"
"${on_root[@]}" render samples/pages/demo.tpd -o "$root/demo-page.png" --dpi 150
echo "   written to $root/demo-page.png"
echo "== the sample dialog run under its script, pictured as it stood when OK closed it (classic look, DejaVu)"
"${on_root[@]}" ui template samples/ui/sample.txt 100 --script samples/ui/sample-script.txt \
  --png "$root/sample-dialog.png"
echo "   written to $root/sample-dialog.png"
echo "== the basic page as a user sees it: its template from the printer's resource library, filled by the page engine in the printer's settings"
"${on_root[@]}" ui page 1002 --printer "$printer" --png "$root/basic.png" | sed -n 1,3p
echo "   written to $root/basic.png"
echo "== the edit page's duplex choice with the duplex unit, then without it (its live columns; the pictures show it greyed)"
"${on_root[@]}" ui page 1003 --printer "$printer" --png "$root/edit.png" | grep '^control 2086 '
"${on_root[@]}" ui page 1003 --printer "$printer" \
  --set tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_OFF --png "$root/edit-no-duplex-unit.png" |
  grep '^control 2086 '
echo "   written to $root/edit.png and $root/edit-no-duplex-unit.png"
echo "== the watermark preview over the page frame: DRAFT turned 45 degrees (its turned text box)"
"${on_root[@]}" ui picture --printer "$printer" --preview watermark --set wdmWmChar=DRAFT \
  --set wdmWmAngle=45 --set wdmWmFontPoint=144 --set wdmWmDensity=100 -o "$root/watermark.png"
echo "   written to $root/watermark.png"
echo "== a page picture composed from layers: the base picture, and the image library's mark over it (its key colour transparent)"
"${on_root[@]}" ui picture --printer "$printer" --layer 6001 --layer 6801 -o "$root/layers.png"
echo "   written to $root/layers.png"
echo "== a document starts: the option texts of the help-name library go to the graphics module (escape 122)"
"${on_root[@]}" printer docevent --printer "$printer" startdoc
echo "== two-sided printing asked for without the duplex unit: the rule's message, answered Cancel, then OK"
for answer in cancel ok; do
  printf 'answer %s\n' "$answer" >"$root/answer-$answer.txt"
  "${on_root[@]}" ui change --printer "$printer" --script "$root/answer-$answer.txt" \
    tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_OFF dmDuplex=TDMDUPLEX_VERTICAL
done
echo "== a terminal server: \"Office\" set up by the administrator, then alice's first entry fills her own copy of its private INI (her profile folder made first, as a real machine has it)"
"${on_root[@]}" machine facts TerminalServer=1 LocalTime=20270101120000
"${on_root[@]}" printer remove --printer Office 2>/dev/null || true
"${on_root[@]}" printer add Office | tail -n 1
mkdir -p "$root/c/Users/alice"
"${on_root[@]}" --user alice --admin 0 printer docprops --printer Office | tail -n 1
"${on_root[@]}" --user alice setup show --printer Office --user-copy | grep -E 'file|DrvInst|Correct'
echo "== alice's second entry changes nothing: the same stamps"
"${on_root[@]}" --user alice --admin 0 printer docprops --printer Office | tail -n 1
"${on_root[@]}" --user alice setup show --printer Office --user-copy | grep -E 'DrvInst(Time|Type)'
echo "== a section a deleted \"\\\\CSR|\" printer left in the preferences INI, cut when the next printer is set up (Vista or later); the other sections stay"
printf '[\\\\CSR|SRV\\P1]\r\nUserCode=7\r\n[Office]\r\nDispLang=1\r\n' >>"$root/c/_tavo/KV00C170.ini"
grep '^\[' "$root/c/_tavo/KV00C170.ini"
"${on_root[@]}" printer remove --printer Office
"${on_root[@]}" printer add Office | tail -n 1
grep '^\[' "$root/c/_tavo/KV00C170.ini"
"${on_root[@]}" machine facts TerminalServer=0
echo "== a printer set up from the administrator's TAVO.ini section (samples/TAVO.ini.example): the bundle"
echo "   and the owner name applied once, the directives deleted, the markers left"
"${on_root[@]}" printer remove --printer Sales 2>/dev/null || true
cp samples/TAVO.ini.example "$root/c/Windows/System32/TAVO.ini"
"${on_root[@]}" printer add Sales | tail -n 1
"${on_root[@]}" setup show --printer Sales | grep -E '^bundle-ini '
"${on_root[@]}" jobcontrol read --printer Sales 2
grep -v '^;' "$root/c/Windows/System32/TAVO.ini" | grep -v '^[[:space:]]*$'
rm "$root/c/Windows/System32/TAVO.ini"
echo "== the device sheet of \"Office\" opened and applied: its preset list is brought in line with"
echo "   its bundle once (message 7004), and the next open finds it done"
"${on_root[@]}" ui sheet --printer Office --device --script samples/ui/refresh-ok.script |
  grep -E '^(msgbox|sheet|result) '
"${on_root[@]}" setup show --printer Office | grep -E 'PresetRefresh'
"${on_root[@]}" presets list --printer Office
"${on_root[@]}" ui sheet --printer Office --device --script samples/ui/sheet-ok.script |
  grep -E '^(msgbox|sheet|result) '
echo "== the driver's document sheet on an A3 request, played to OK (each visited page pictured)"
mkdir -p "$root/sheet"
"${on_root[@]}" ui sheet --printer "$printer" --devmode samples/ui/a3.dm \
  --script samples/ui/a3-ok.script --png "$root/sheet" -o "$root/a3-sheet.dm" | grep -E '^(sheet|page|result) '
echo "   written to $root/sheet/page-1001.png and $root/sheet/page-1002.png"
echo "== A3 in the Preset page's paper combo, two-sided printing in the Edit page's duplex box"
mkdir -p "$root/a3-duplex"
"${on_root[@]}" ui sheet --printer "$printer" --script samples/ui/a3-duplex.script \
  --png "$root/a3-duplex" -o "$root/a3-duplex.dm" | grep -E '^(dmPaperSize|dmDuplex|result) '
echo "   written to $root/a3-duplex/page-1001.png and $root/a3-duplex/page-1003.png"
echo "== presets on the document sheet: a preset saved and taken off the list comes back through the"
echo "   maintenance dialog's import and moves up; the read-only \"Standard\" is not overwritten"
"${on_root[@]}" presets save --printer "$printer" --name Weekly 'C:\_tavo\weekly.ksd' >/dev/null
"${on_root[@]}" presets delete --printer "$printer" "$("${on_root[@]}" presets list --printer "$printer" | tail -n 1 | cut -f1)" >/dev/null
mkdir -p "$root/presets"
"${on_root[@]}" ui sheet --printer "$printer" --script samples/ui/presets.script --png "$root/presets" |
  grep -E '^(opened|closed|msgbox|result) '
"${on_root[@]}" presets list --printer "$printer"
printf 'type 2452 "Standard"\npress ok\nanswer ok\npress cancel\n' >"$root/standard.script"
"${on_root[@]}" ui dialog --printer "$printer" 1032 --script "$root/standard.script" |
  grep -E '^(msgbox|closed) '
echo "== a preset saved from the document sheet: the change button's nested sheet and its"
echo "   save-as-new button, then picked on the Basic page; the Delete button asks first"
"${on_root[@]}" ui sheet --printer "$printer" --script samples/ui/save-preset.script |
  grep -E '^(opened|closed|msgbox|tdmPresetNo|result) '
"${on_root[@]}" presets list --printer "$printer"
count=$("${on_root[@]}" presets list --printer "$printer" | head -n 1 | cut -d' ' -f2)
printf 'select 2139 #%s\npress 2140\nanswer cancel\npress 2140\nanswer ok\npress ok\n' \
  "$((count - 1))" >"$root/delete.script"
"${on_root[@]}" ui dialog --printer "$printer" 1007 --script "$root/delete.script" |
  grep -E '^(msgbox|closed) '
"${on_root[@]}" presets list --printer "$printer"
echo "== the device sheet of a printer assigned to the plug-in stand-in: the plug-in's page is the"
echo "   sheet's last (registered in TAVOPLUG.ini, assigned in printer data)"
drivers="$root/c/Windows/System32/spool/drivers/x64/3"
printf '[NerimUI]\nCount=1\nPluginID0=org.tavo-project.nerimui\n[org.tavo-project.nerimui]\nInstallPath=NERIMUI.DLL\n' \
  >"$drivers/TAVOPLUG.ini"
"${on_root[@]}" plugins assign --printer "$printer" org.tavo-project.nerimui | head -n 2
mkdir -p "$root/device-sheet"
"${on_root[@]}" ui sheet --printer "$printer" --device --script samples/ui/plugin-page.script \
  --png "$root/device-sheet" | grep -E '^(sheet|page|result) '
grep '^record ' "$drivers/nerimui.log" | tail -n 1
echo "   written to $root/device-sheet/page-7100.png"
"${on_root[@]}" plugins unassign --printer "$printer" org.tavo-project.nerimui | head -n 1
rm "$drivers/TAVOPLUG.ini"
echo "== a settings file saved through the settings-file page (4002) takes its settings package along:"
echo "   a bundle and one file a preset and quality set in the data folder"
"${on_root[@]}" ui dialog --printer "$printer" 4002 --script samples/ui/save-office.script |
  grep -E '^(closed|file|saved) '
ls "$root/c/_tavo/tavo/"*office/
echo "== an administrator locks the resolution: the device sheet's Advanced page opens the"
echo "   limitation dialog (4031), its OK asks first, the sheet's OK stores the lock"
mkdir -p "$root/limitation"
"${on_root[@]}" ui sheet --printer "$printer" --device --script samples/ui/lock-resolution.script \
  --png "$root/limitation" | grep -E '^(opened|msgbox|closed|tdmLock|result)'
"${on_root[@]}" printer show --printer "$printer" | grep -E '^tdmLock000InfoBitResolution='
echo "   written to $root/limitation/dialog-4031.png"
echo "== a text stamp made on the edit page: its dependent dialog (the display unit, 1013) first, then"
echo "   its dialog (1022); the stamp list shows it chosen, and the stamp list in the private INI holds it"
"${on_root[@]}" ui sheet --printer "$printer" --script samples/ui/new-stamp.script |
  grep -E '^(opened|closed|control 2089|result) '
"${on_root[@]}" stamps list --printer "$printer"
echo "== a TrueType face given another printer font on the substitution page (1009): the changed row"
echo "   and the table the run leaves (subst lines; the devmode's bytes do not carry it)"
"${on_root[@]}" ui dialog --printer "$printer" 1009 --script samples/ui/ttf-substitute.script |
  grep -E '^(closed|control 2385|tdmFontTableNum|subst)'
echo "== print quality: a user quality set put in use on the print-quality page (1006), whose"
echo "   owner-drawn list shows each set's bitmap and name; the colour balance's brightness"
echo "   moved in the dialogs of its user button; a colour profile added through its dialog (4011),"
echo "   where a display profile is refused and a printer profile taken"
mkdir -p "$root/quality"
"${on_root[@]}" ui sheet --printer "$printer" --script samples/ui/quality.script --png "$root/quality" |
  grep -E '^(control 213[34]|control 2264 scrollbar|opened|closed|tdmUseUserMacro|tdmUserPrintMacro|tdmBrightness|result) '
echo "   written to $root/quality/page-1006.png and page-1038.png"
cp samples/pages/display.icc samples/ui/proof.icc "$root/c/_tavo/"
"${on_root[@]}" ui dialog --printer "$printer" 4011 --script samples/ui/add-profile.script |
  grep -E '^(msgbox|closed|wdm)'
"${on_root[@]}" cmm list --printer "$printer"
echo "== the options page (1011): tray 2 chosen in the tray list view and given B5 (paper code 13);"
echo "   each opening of the device sheet stores the printer's report (bidi lines), OK or Cancel,"
echo "   and the demo device reports A3 (8) in tray 2, so the next opening puts A3 back"
"${on_root[@]}" ui sheet --printer "$printer" --device --script samples/ui/tray-paper.script |
  grep -E '^(control 2166|bidi |tdm|result )'
"${on_root[@]}" ui sheet --printer "$printer" --device | grep -E '^(bidi |result )'
echo "   B5 loaded into tray 2 of the demo device (its answers: bidi-device.ini in the driver"
echo "   folder, B5 is its size code 11): the next opening stores the printer's B5, and it stays"
sed -i 's/^TrayPaper=9,5,/TrayPaper=9,11,/' "$drivers/bidi-device.ini"
"${on_root[@]}" ui sheet --printer "$printer" --device | grep -E '^(bidi |result )'
"${on_root[@]}" ui sheet --printer "$printer" --device | grep -E '^(bidi |result )'
"${on_root[@]}" printer show --printer "$printer" | grep -E '^tdm(Tray2Paper|Other)='
# The pictures of the run, where a reader finds them (the machine's own
# files under c/ are not among them).
pictures=$(find "$root" -path "$root/c" -prune -o -name '*.png' -print | wc -l)
echo "== $pictures pictures of pages, dialogs and sheets are in $root and its folders (ls $root/*.png $root/*/*.png)"
