/*
 * Reads single members straight from a raw devmode. Private members are reached only after the
 * library's devmode check accepts the layout; the public colour needs only sizes that cover it.
 */
#include "ui64/core/ui_devmode_access.h"

#include <cstddef>

#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"

namespace {

bool OwnLayout(const DEVMODEW* devmode, size_t size) {
  return devmode != nullptr && StgCheckDevmode(devmode, size).level >= kStgDevmodeSameSize;
}

// The devmode byte of a one-byte (or one-bit) member, placed where the item
// table places it.
BYTE PrivateByte(const DEVMODEW* devmode, size_t size, uint32_t id) {
  if (!OwnLayout(devmode, size)) return 0;
  const StgItemRow* row = StgFindEntry(StgGetStaticContext(), id);
  // The offset must lie inside both the caller's buffer and the driver's devmode part. The whole
  // byte is returned, so callers must mask out a one-bit member themselves.
  if (row == nullptr || row->offset >= size || row->offset >= kStgDevmodeSize) return 0;
  return reinterpret_cast<const BYTE*>(devmode)[row->offset];
}

}  // namespace

const BYTE* DlgGetPrivateDevmode(const DEVMODEW* devmode, size_t size) {
  if (!OwnLayout(devmode, size)) return nullptr;
  return reinterpret_cast<const BYTE*>(devmode) + kStgPublicDevmodeSize;
}

BYTE DlgGetMachineTypeBits(const DEVMODEW* devmode, size_t size) {
  return PrivateByte(devmode, size, kStgIdMachineTypeColor);
}

BYTE DlgGetNupPostKind(const DEVMODEW* devmode, size_t size) {
  return PrivateByte(devmode, size, kStgIdNUPPOSTKind);
}

int16_t DlgGetDevmodeColor(const DEVMODEW* devmode, size_t size) {
  // The end of dmColor is byte 94, so a dmSize of 93 answers 0. The buffer size is tested first,
  // which makes reading dmSize itself valid.
  constexpr size_t kEnd = offsetof(DEVMODEW, dmColor) + sizeof(SHORT);
  if (devmode == nullptr || size < kEnd || devmode->dmSize < kEnd) return 0;
  return devmode->dmColor;
}
