#!/usr/bin/env bash
# Fails when an include runs upward: in the settings library a floor uses
# only the floors below it (stg < dsc < env < devmode; common/format, the
# shared format headers, includes nothing of the tree), in the platform a
# room only the rooms below it (base < files < system < sync < store < spool;
# color over base and files; gdi and user above them all), and neither
# includes the modules or tools.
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

if [ $status -ne 0 ]; then
  echo "check_layers: includes run upward (see above)" >&2
fi
exit $status
