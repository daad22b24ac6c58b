#!/usr/bin/env bash
# Fails when an include runs upward: in the settings library a floor uses
# only the floors below it (stg < dsc < env < devmode; common/format, the
# shared format headers, includes nothing of the tree), in the platform a
# room only the rooms below it (base < files < system < sync < store < spool;
# color over base and files; gdi and user above them all), and neither
# includes the modules or tools. Each module's rooms run one way too, over
# the settings library and the platform, and no module includes another
# module or the tools: the graphics module base < stream < draw < text <
# device, the settings module driver < caps < status and driver < pjl, the
# user-interface module core < setup < shell < dialogs < entry, with no
# exception: the page engine reaches the dialogs' page modules only through
# the feature-module table the operations table carries
# (ui64/dialogs/dlg_module_table.h), never by an include. In the tools the
# commands stand on the machinery (core), never the other way, and the
# generators on the settings library and the platform alone.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
# check FOLDER ALLOWED-PREFIXES...: every quoted include of our own tree in
# FOLDER must start with one of the allowed prefixes.
check() {
  local folder=$1
  shift
  [ -d "$folder" ] || return 0
  local pattern
  pattern=$(printf '%s|' "$@")
  pattern=${pattern%|}
  local bad
  bad=$(grep -rnE '^#include "(common|platform|gr64|ui64|exclude|tools|host|tests)/' "$folder" \
          --include='*.h' --include='*.cc' | grep -vE "#include \"($pattern)" || true)
  if [ -n "$bad" ]; then
    printf '%s\n' "$bad" | sed 's/$/: include runs upward/'
    status=1
  fi
}

check common/stg      common/stg/ platform/
check common/dsc      common/stg/ common/dsc/ platform/
check common/env      common/stg/ common/dsc/ common/env/ platform/
check common/format   common/format/
check common/devmode  common/ platform/

check platform/base   platform/base/
check platform/files  platform/base/ platform/files/
check platform/system platform/base/ platform/files/ platform/system/
check platform/sync   platform/base/ platform/files/ platform/system/ platform/sync/
check platform/store  platform/base/ platform/files/ platform/system/ platform/sync/ platform/store/
check platform/spool  platform/base/ platform/files/ platform/system/ platform/sync/ platform/store/ \
                      platform/spool/
check platform/color  platform/base/ platform/files/ platform/color/
check platform/gdi    platform/
check platform/user   platform/

check gr64            common/ platform/ gr64/
check gr64/base       common/ platform/ gr64/base/
check gr64/stream     common/ platform/ gr64/base/ gr64/stream/
check gr64/draw       common/ platform/ gr64/base/ gr64/stream/ gr64/draw/
check gr64/text       common/ platform/ gr64/base/ gr64/stream/ gr64/draw/ gr64/text/
check gr64/device     common/ platform/ gr64/base/ gr64/stream/ gr64/draw/ gr64/text/ gr64/device/

check exclude         common/ platform/ exclude/
check exclude/driver  common/ platform/ exclude/driver/
check exclude/caps    common/ platform/ exclude/driver/ exclude/caps/
check exclude/status  common/ platform/ exclude/driver/ exclude/caps/ exclude/status/
check exclude/pjl     common/ platform/ exclude/driver/ exclude/pjl/

check ui64            common/ platform/ ui64/
check ui64/core       common/ platform/ ui64/core/
check ui64/setup      common/ platform/ ui64/core/ ui64/setup/
check ui64/shell      common/ platform/ ui64/core/ ui64/setup/ ui64/shell/
check ui64/dialogs    common/ platform/ ui64/core/ ui64/setup/ ui64/shell/ ui64/dialogs/
check ui64/entry      common/ platform/ ui64/core/ ui64/setup/ ui64/shell/ ui64/dialogs/ \
                      ui64/entry/

check tools/gen       common/ platform/ tools/gen/
check tools/core      common/ platform/ gr64/ exclude/ tools/core/
check tools/commands  common/ platform/ gr64/ exclude/ ui64/ tools/core/ tools/commands/

if [ $status -ne 0 ]; then
  echo "check_layers: includes run upward (see above)" >&2
fi
exit $status
