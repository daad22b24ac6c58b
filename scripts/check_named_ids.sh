#!/usr/bin/env bash
# Fails when a setting ID, a status code or a capability ID is written by
# hand as a named number: they come by name from the generated headers
# (common/stg/setting_ids.h, kStgId...; exclude/driver/api_codes.h,
# kApiStatus... and kApiCap...), which the build makes from the data tables.
set -uo pipefail
cd "$(dirname "$0")/.."

types='(uint16_t|uint32_t|int32_t|DWORD|WORD|int|unsigned)'
status=0
ids=$(grep -rnE "constexpr $types k(Stg)?Id[A-Z0-9_][A-Za-z0-9_]* *= *[0-9]+u?;" \
        common gr64 ui64 exclude tools --include='*.h' --include='*.cc' || true)
if [ -n "$ids" ]; then
  printf '%s\n' "$ids" | sed 's/$/: a setting ID by hand (use kStgId... of common\/stg\/setting_ids.h)/'
  status=1
fi
codes=$(grep -rnE "constexpr $types k[A-Za-z0-9_]*(Code|Cap[A-Za-z0-9_]*) *= *[0-9]+u?;" \
          gr64 ui64 exclude tools --include='*.h' --include='*.cc' || true)
if [ -n "$codes" ]; then
  printf '%s\n' "$codes" |
    sed 's/$/: a status code or capability ID by hand (use kApiStatus... or kApiCap... of exclude\/driver\/api_codes.h)/'
  status=1
fi
if [ $status -ne 0 ]; then
  echo "check_named_ids: IDs written by hand (see above)" >&2
fi
exit $status
