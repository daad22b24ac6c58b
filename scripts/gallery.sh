#!/usr/bin/env bash
# Makes docs/gallery.md and its pictures (docs/gallery/*.png) from `tavo ui`:
# every page of the demo printer's document and device sheets and its main
# dialogs, as a user meets them, so the pictures stay true to the code.
#   scripts/gallery.sh            (after scripts/demo.sh built build/tools/tavo)
set -euo pipefail
cd "$(dirname "$0")/.."
tavo=build/tools/tavo
[ -x "$tavo" ] || { echo "gallery.sh: build tavo first (scripts/demo.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
"$tavo" machine init "$root" >/dev/null
on_root=("$tavo" --root "$root")
shots=$work/png
mkdir -p "$shots"

# The pages each sheet offers, in tab order: its tab lines (a page the
# printer's description leaves out has none).
sheet_script() {
  "${on_root[@]}" ui sheet --printer "TAVO Demo" "$@" | awk '$1 == "tab" { print "page " $4 }'
  echo "press cancel"
}
sheet_script >"$work/document.script"
sheet_script --device >"$work/device.script"
"${on_root[@]}" ui sheet --printer "TAVO Demo" --script "$work/document.script" \
  --png "$shots" >"$work/document.out"
"${on_root[@]}" ui sheet --printer "TAVO Demo" --device --script "$work/device.script" \
  --png "$shots" >"$work/device.out"

# The main dialogs, each opened as its page opens it and cancelled.
dialogs=(1004 1007 1009 1017 1019 1021 1022 1023 1041 1042 1044 4011 4031)
echo "press cancel" >"$work/cancel.script"
for id in "${dialogs[@]}"; do
  "${on_root[@]}" ui dialog --printer "TAVO Demo" --script "$work/cancel.script" \
    --png "$shots" "$id" >/dev/null
done

# What each picture shows, one line.
declare -A what=(
  [page-1001]="Preset: the favourites, paper and print size, copies, orientation, colour and two-sided printing at a glance."
  [page-1002]="Basic: covers, the print size and the media of the job."
  [page-1003]="Edit: two-sided printing, stamps and overlays, N-up and the shift of the image."
  [page-4030]="Punching: the favourites and the punch switch."
  [page-1005]="Others: the remaining job functions of the printer."
  [page-1006]="Print quality: the user quality sets."
  [page-1010]="Initial settings: the trays' paper, the print area, the N-up and duplex types and the user ID."
  [page-1011]="Options (device sheet): the installed trays, finisher and memory."
  [page-4019]="Advanced (device sheet): the printer-wide advanced settings."
  [dialog-1004]="Finishing: the staple and punch positions, their default, and the favourites."
  [dialog-1007]="Maintenance: add, change and delete favourites."
  [dialog-1009]="TrueType fonts: the printer font that replaces each TrueType face."
  [dialog-1017]="Custom size: a free paper size and its range."
  [dialog-1019]="Print type: locked, stored and held jobs with their IDs and passwords."
  [dialog-1021]="User quality settings (nested sheet): the colour profile of a user quality set, its colour balance and other settings."
  [dialog-1022]="Text stamp: the name, text, font, size, angle and density of a stamp, on the first page only or repeated across the page."
  [dialog-1023]="Image stamp: the picture file of a stamp and its name."
  [dialog-1041]="Custom size entry: the width and length of a free paper size."
  [dialog-1042]="Covers and chapters: front and back covers, slip sheets and chapter starts."
  [dialog-1044]="Chapters: the chapter pages and their trays."
  [dialog-4011]="Add a colour profile: a profile the colour matching may use."
  [dialog-4031]="Limitation: the settings an administrator locks."
)

out=docs/gallery
rm -rf "$out"
mkdir -p "$out"
{
  echo "# Gallery"
  echo
  echo "The demo printer's sheets and main dialogs as a user meets them, drawn by"
  echo "\`tavo ui sheet --png\` and \`tavo ui dialog --png\` (made by scripts/gallery.sh;"
  echo "run it again after a change to a page)."
  for part in document device dialogs; do
    echo
    case $part in
      document) echo "## The document sheet" ;;
      device) echo "## The device sheet" ;;
      dialogs) echo "## Dialogs" ;;
    esac
    if [ "$part" = dialogs ]; then
      names=()
      for id in "${dialogs[@]}"; do names+=("dialog-$id"); done
    else
      mapfile -t names < <(grep -E '^page [0-9]+ ' "$work/$part.out" | awk '{print "page-" $2}')
    fi
    for name in "${names[@]}"; do
      [ -f "$shots/$name.png" ] || continue
      cp "$shots/$name.png" "$out/$name.png"
      echo
      echo "${what[$name]:-${name}}"
      echo
      echo "![$name](gallery/$name.png)"
    done
  done
} >docs/gallery.md.tmp
mv docs/gallery.md.tmp docs/gallery.md
echo "docs/gallery.md: $(ls "$out" | wc -l) pictures"
